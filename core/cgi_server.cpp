#include "cgi_server.h"

#include "cgi_protocol.h"
#include "command_runner.h"
#include "device_path.h"
#include "gui_server.h"
#include "local_socket.h"
#include "local_request_server.h"
#include "log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A client that connects and then sends nothing, or only part of its request, is
// given up after this long, so it cannot hold the server.
const std::chrono::seconds requestReadTimeout(CGI_REPLY_TIMEOUT_SECONDS);
// The longest the accept loop waits before it looks at `running` again.
const int pollPeriodMs = 500;
// A reply to a client that does not read is given up after this long.
const int replySendTimeoutSeconds = 5;

// Hands a whole request to the callback on a blocking connection with a bounded send.
void handleRequest(int fd, char *buffer, int len, LocalTcpServer *handle, CgiServer *server)
{
    int flags = ::fcntl(fd, F_GETFL);
    // F_GETFL gives -1 on failure; masking that value would set nearly every flag, so the
    // connection is then left as it is.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval timeout = {replySendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // The result is dropped: the connection is closed after success and failure alike, so a
    // handler must send its reply before it returns and must not close fd itself.
    handle->callback(fd, buffer, len, server);
    ::close(fd);
}

// The accept loop: every readable connection is read, and each whole request is
// carried out on this thread, one after the other.
int waitCgiServerMsg(LocalTcpServer *handle, CgiServer *server)
{
    if (!handle || !handle->callback)
        return -1;
    const LocalRequestOptions options = {CGI_HEADER_LEN, CGI_RECV_BUFFER_LEN, pollPeriodMs, requestReadTimeout,
                                         "error: recvLen > CGI_RECV_BUFFER_LEN\n", "select fail"};
    return serveLocalRequests(handle->listenFd, &handle->running, handle->clientFds, CGI_MAX_CLIENTS, options,
                              [handle, server](int fd, char *buffer, int len) {
                                  handleRequest(fd, buffer, len, handle, server);
                              });
}

int tcpServerInit(LocalTcpServer *handle)
{
    handle->listenFd = createLocalTcpServer(CGI_SERVER_SOCKET_PATH);
    if (handle->listenFd < 0)
        return -1;
    // Mode 0600 leaves the socket file to its owner: on Linux, connecting to a local socket needs
    // write permission on its file.
    if (::chmod(devicePath(CGI_SERVER_SOCKET_PATH).c_str(), 0600) != 0) {
        KBD_LOG_ERR("chmod fail - %s\n", std::strerror(errno));
        ::close(handle->listenFd);
        handle->listenFd = -1;
        return -1;
    }
    return 0;
}

// The two kinds of descriptor mark "none" differently: 0 is a free client slot, -1 a missing
// listening socket. Both are reset here, so a second call closes nothing twice.
void closeLocalTcpServer(LocalTcpServer *handle)
{
    for (int &fd : handle->clientFds) {
        if (fd > 0)
            ::close(fd);
        fd = 0;
    }
    if (handle->listenFd >= 0)
        ::close(handle->listenFd);
    handle->listenFd = -1;
}

} // namespace

LocalTcpServer *cgiServerInit()
{
    // Value-initialised: every field zero, as the slots and flags expect.
    LocalTcpServer *handle = new (std::nothrow) LocalTcpServer();
    // Zero is a valid descriptor number, so the listening socket needs -1 to count as not open.
    if (handle)
        handle->listenFd = -1;
    return handle;
}

int setCgiServerCallback(LocalTcpServer *handle, CgiServerCallback callback)
{
    if (!handle || !callback)
        return -1;
    handle->callback = callback;
    return 0;
}

CgiServer::CgiServer() : mUpgradeState(UPGRADE_STATE_IDLE), mUpgradeFileName(), mExportState(EXPORT_STATE_IDLE),
                         mHandle(nullptr), mWorkers(0)
{
    pthread_mutex_init(&mUpgradeMutex, nullptr);
    pthread_mutex_init(&mMutex, nullptr);
}

// The order matters: deinit() joins the server thread first, so no further command can start a
// worker while the count runs down to zero. The mutexes go last, when no thread is left to lock
// them.
CgiServer::~CgiServer()
{
    deinit();
    // The upgrade and export threads work on this object until they end.
    while (mWorkers > 0)
        usleep(10 * 1000);
    pthread_mutex_destroy(&mUpgradeMutex);
    pthread_mutex_destroy(&mMutex);
}

int CgiServer::init()
{
    ScopedMutex lock(&mMutex);
    deinitLocked();
    mHandle = cgiServerInit();
    if (!mHandle) {
        KBD_LOG_ERR("cgiServerInit fail\n");
        deinitLocked();
        return -1;
    }
    if (setCgiServerCallback(mHandle, cgiServerFunctionHandle) != 0) {
        KBD_LOG_ERR("setCgiServerCallback fail\n");
        deinitLocked();
        return -1;
    }
    if (run() != 0) {
        KBD_LOG_DEBUG("run fail\r\n");
        deinitLocked();
        return -1;
    }
    runCommand(WEB_SERVER_PATH);
    return 0;
}

int CgiServer::deinit()
{
    ScopedMutex lock(&mMutex);
    return deinitLocked();
}

// The caller holds mMutex. The stop command runs even without a handle, which lets init() clear
// away a web server still running from before.
int CgiServer::deinitLocked()
{
    if (mHandle) {
        stop();
        delete mHandle;
        mHandle = nullptr;
    }
    runCommand(WEB_SERVER_STOP_COMMAND);
    return 0;
}

int CgiServer::run()
{
    if (!mHandle) {
        KBD_LOG_ERR("mHandle = NULL\n");
        return -1;
    }
    if (mHandle->running)
        return 0;
    // Set before the thread starts, so a stop that follows at once still ends it.
    mHandle->running = 1;
    // Listening before run returns: the CGI programs of the web server, which init
    // starts next, find the socket. Without it the service goes on without them.
    if (tcpServerInit(mHandle) != 0) {
        KBD_LOG_ERR("tcpServerInit fail\n");
        return 0;
    }
    if (pthread_create(&mHandle->thread, nullptr, cgiServerThread, this) != 0) {
        mHandle->running = 0;
        closeLocalTcpServer(mHandle);
        KBD_LOG_ERR("pthread_create fail\n");
        return -1;
    }
    mHandle->threadStarted = true;
    return 0;
}

// Blocks until the accept loop notices the cleared flag and any command in progress has returned.
// A handler must not call this, since it runs on the very thread being joined.
int CgiServer::stop()
{
    if (!mHandle) {
        KBD_LOG_ERR("mHandle = NULL\n");
        return -1;
    }
    mHandle->running = 0;
    // A thread may be joined only once; clearing threadStarted makes a repeated stop harmless.
    if (mHandle->threadStarted) {
        pthread_join(mHandle->thread, nullptr);
        mHandle->threadStarted = false;
    }
    return 0;
}

void *CgiServer::cgiServerThread(void *arg)
{
    CgiServer *server = static_cast<CgiServer *>(arg);
    LocalTcpServer *handle = server ? server->mHandle : nullptr;
    if (!handle) {
        KBD_LOG_ERR("cgiServerThreadBody fail\n");
        return nullptr;
    }
    if (waitCgiServerMsg(handle, server) != 0) {
        KBD_LOG_ERR("waitLocalTcpServerMsg fail\n");
        KBD_LOG_ERR("waitTcpServerMsg fail\n");
    }
    closeLocalTcpServer(handle);
    return nullptr;
}

// The header goes out as given, so the caller must have set its length field to match `length`.
// With a length below 1 the payload is not touched and may be null.
int CgiServer::sendSocketMessage(int fd, const CgiMessageHeader *header, const void *payload, int length)
{
    if (writeAllToSocket(fd, header, sizeof *header) != 0 ||
        (length >= 1 && writeAllToSocket(fd, payload, size_t(length)) != 0)) {
        KBD_LOG_ERR("write socket fail\n");
        return -1;
    }
    return 0;
}

int CgiServer::reply(int fd, int type, int result, int errorCode)
{
    CgiMessageHeader header = makeCgiHeader(type, 0, result, errorCode);
    return sendSocketMessage(fd, &header, nullptr, 0);
}

namespace {

typedef int (CgiServer::*CgiHandler)(int fd, const char *payload, int length);

struct CgiCommandInfo {
    int type;
    CgiHandler handler;
    int payloadLength; // the least payload the command needs
    int failureCode;   // the errorCode of the refusal of a shorter payload
};

// The first entry with a matching type wins, so each type belongs here once. A least payload of 0
// lets an empty request through, and such a handler must check `length` before reading; the others
// may rely on their minimum.
const CgiCommandInfo cgiCommands[] = {
    {CGI_CMD_UPGRADE_UPLOAD, &CgiServer::handleUpgradeUpload, 0, 0},
    {CGI_CMD_UPGRADE, &CgiServer::handleUpgrade, CGI_FILE_NAME_LEN, CGI_ERR_UPGRADE_FAILED},
    {CGI_CMD_GET_UPGRADE_STATUS, &CgiServer::handleGetUpgradeStatus, 0, 0},
    {CGI_CMD_IMPORT_UPLOAD, &CgiServer::handleImportUpload, 0, 0},
    {CGI_CMD_QUERY_5, &CgiServer::handleQuery5, 0, 0},
    {CGI_CMD_EXPORT_DOWNLOAD, &CgiServer::handleExportDownload, 0, 0},
    {CGI_CMD_IMPORT, &CgiServer::handleImport, 0, 0},
    {CGI_CMD_EXPORT, &CgiServer::handleExport, 0, 0},
    {CGI_CMD_SET_PARAM, &CgiServer::handleSetParam, int(sizeof(CgiParamRecord)), CGI_ERR_FAIL},
    {CGI_CMD_SET_MAC, &CgiServer::handleOnCgiSetMac, CGI_MAC_TEXT_LEN, 0},
    {CGI_CMD_SET_BOOT_LOGO, &CgiServer::handleSetBootLogo, 0, 0},
};

} // namespace

int CgiServer::cgiServerFunctionHandle(int fd, char *message, int len, CgiServer *server)
{
    if (!message || !server)
        return -1;
    CgiMessageHeader header;
    // Copied out because a char buffer need not be aligned for the header's int fields.
    std::memcpy(&header, message, sizeof header);
    KBD_LOG_INFO("------CGI type=%d result=%d len=%d\n", header.type, header.result, header.len);
    for (const CgiCommandInfo &command : cgiCommands) {
        if (command.type != header.type)
            continue;
        // A request of exactly CGI_HEADER_LEN bytes gives 0 here: CGI_CMD_GET_UPGRADE_STATUS
        // accepts that, while CGI_CMD_SET_PARAM, needing a whole CgiParamRecord, is refused with
        // CGI_ERR_FAIL.
        int payloadLength = len - CGI_HEADER_LEN;
        if (payloadLength < command.payloadLength) {
            KBD_LOG_ERR("command %d: payload of %d bytes, %d needed", header.type, payloadLength,
                        command.payloadLength);
            server->reply(fd, header.type, 0, command.failureCode);
            return -1;
        }
        return (server->*command.handler)(fd, message + CGI_HEADER_LEN, payloadLength);
    }
    // An unknown type gets no reply; the client just sees the connection close.
    return 0;
}
