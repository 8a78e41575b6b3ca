/*
 * Exchanges messages with the GUI program over local sockets. One thread accepts requests and
 * queues them for the main loop; a second writes replies on the requests' own connections, and a
 * third sends each notification on a new connection. A queued node owns its payload and its
 * connection, so whoever takes it must release it. Factory reset and reboot bypass the main loop
 * and are carried out on the accepting thread. The socket has to listen and the senders have to
 * run before the GUI program is started.
 */
#include "gui_server.h"

#include "command_runner.h"
#include "device_files.h"
#include "device_path.h"
#include "gui_msg_codes.h"
#include "local_request_server.h"
#include "local_socket.h"
#include "log.h"
#include "pthread_detached.h"
#include "safe_strncpy.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A client that connects and then sends nothing, or only part of its request, is
// given up after this long, so it cannot hold the server.
const std::chrono::seconds requestReadTimeout(5);
// The longest a reply write may wait for a GUI program that does not read.
const int sendTimeoutSeconds = 2;
// The longest one notification may take, connection included.
const std::chrono::seconds notifyTimeout(2);

// Works only on a blocking socket, which is why sendSocketMessage() clears O_NONBLOCK as well. The
// limit holds for each single write, not for the whole reply, so a client that keeps reading
// slowly may take longer than two seconds in all.
void setSendTimeout(int fd)
{
    timeval timeout = {sendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}


void *guiServerThreadBody(void *arg);
void *guiServerWorkThread(void *arg);
void *guiServerNotifyThread(void *arg);

} // namespace

// The node's code must be known, since the lookup is used unchecked; guiServerWorkThread() sees to
// that. Afterwards the node holds neither connection nor payload, and releaseGuiMsgNode() has only
// the node itself left to free.
void sendGuiReply(GuiMsgNode *node)
{
    const GuiSendInfo *info = guiSendInfo(node->message);
    // The header announces exactly the bytes that follow: a code without payload goes out with
    // length 0 even if its node carries data.
    int length = info->hasPayload && node->data ? node->dataLength : 0;
    GuiMessageHeader header = makeGuiHeader(info->type, length, info->result);
    if (sendSocketMessage(node->fd, &header, node->data, length) != 0)
        KBD_LOG_ERR("sendSocketMessage failed");
    // If the number stayed, releaseGuiMsgNode() would close it a second time, and by then it could
    // belong to a newly accepted connection.
    node->fd = -1; // closed by sendSocketMessage
    std::free(node->data);
    node->data = nullptr;
}

namespace {

// One deadline covers connecting, header and payload: if connecting takes 1.5 of the 2 seconds,
// 0.5 is left for writing. The lookup needs no check because postSendMessage() puts only codes
// known as notifications in this queue.
void sendGuiNotify(GuiMsgNode *node)
{
    const GuiSendInfo *info = guiSendInfo(node->message);
    auto deadline = std::chrono::steady_clock::now() + notifyTimeout;
    // Nobody listening drops the notification silently; a GUI program that listens but
    // does not take it loses it once its time is up.
    int fd = connectGuiClientSocket(deadline);
    // errno has to be read directly after the failed connect, before another call can change it.
    if (fd < 0 && errno == EAGAIN)
        KBD_LOG_ERR("notification %d not taken: kbd_gui does not accept", info->type);
    if (fd >= 0) {
        int length = info->hasPayload && node->data ? node->dataLength : 0;
        if (sendGuiSocketMessage(fd, info->type, node->data, length, deadline) != 0)
            KBD_LOG_ERR("notification %d not taken: sendGuiSocketMessage failed", info->type);
        closeGuiClientSocket(fd);
    }
    std::free(node->data);
    node->data = nullptr;
}

// Logs what the copied payload carries; passwords never reach the log.
void logPayload(int type, const char *payload, int length)
{
    switch (type) {
    case GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES:
    case GUI_MSG_ONVIF_ADD_DEVICES:
        // The division drops a trailing part of a record: two and a half records print two lines.
        // Each is copied out first because the buffer need not be aligned for the struct, and the
        // precisions in the format keep an unterminated text within its field.
        for (int i = 0; i < length / int(sizeof(GuiDevice)); ++i) {
            GuiDevice device;
            std::memcpy(&device, payload + i * sizeof(GuiDevice), sizeof device);
            std::printf("[%2d]id=%d type=%d ip=%.16s port=%d username=%.32s\n", i, device.id, device.type, device.ip,
                        device.port, device.username);
        }
        break;
    case GUI_MSG_ONVIF_DELETE_SAVED_DEVICES:
        for (int i = 0; i < length / int(sizeof(GuiDevice)); ++i) {
            GuiDevice device;
            std::memcpy(&device, payload + i * sizeof(GuiDevice), sizeof device);
            std::printf("[%2d]id=%d\n", i, device.id);
        }
        break;
    case GUI_MSG_SYS_SET_SYSTEM:
        // Short payloads do get here: GuiServerHandle() logs before anyone has compared the size,
        // and handleGuiMsg() refuses them only later.
        if (length >= int(sizeof(SystemSetting))) {
            SystemSetting setting;
            std::memcpy(&setting, payload, sizeof setting);
            std::printf("language=%d\n", setting.language);
            std::printf("sound   =%d\n", setting.sound);
            std::printf("version =%.32s\n", setting.version);
        }
        break;
    case GUI_MSG_SYS_SET_NETWORK:
        if (length >= int(sizeof(NetworkInfo))) {
            NetworkInfo info;
            std::memcpy(&info, payload, sizeof info);
            std::printf("type    =%d\n", info.type);
            std::printf("ip      =%.16s\n", info.ip);
            std::printf("netmask =%.32s\n", info.mask);
            std::printf("gateway =%.32s\n", info.gateway);
            std::printf("dns     =%.32s\n", info.dns);
            std::printf("mac     =%.32s\n", info.mac);
        }
        break;
    default:
        break;
    }
}

// The descriptors are closed on this same thread once serving has ended, so none is closed while
// the accept loop still uses it.
void *guiServerThreadBody(void *arg)
{
    GuiServer *server = static_cast<GuiServer *>(arg);
    if (waitLocalTcpServerMsg(server) != 0) {
        KBD_LOG_ERR("waitLocalTcpServerMsg failed");
        return nullptr;
    }
    closeGuiLocalServer(server);
    return nullptr;
}

// Sends the nodes of one queue in order while the server runs.
void sendQueued(GuiServer *server, ListQueue *queue, void (*send)(GuiMsgNode *))
{
    // Empties the queue before it waits, and after each wait looks at both the flag and the queue
    // again, so waking up for nothing does no harm. The flag is read only between nodes: a message
    // being sent is finished first.
    while (server->running) {
        GuiMsgNode *node = static_cast<GuiMsgNode *>(popListQueue(queue));
        if (!node) {
            waitListQueue(queue);
            continue;
        }
        send(node);
        // Releases whatever the send function left in the node. For a reply with an unknown code
        // that includes the connection, so the GUI program sees it close instead of waiting.
        releaseGuiMsgNode(node);
    }
}

void *guiServerWorkThread(void *arg)
{
    GuiServer *server = static_cast<GuiServer *>(arg);
    // Unknown codes do arrive here, because postSendMessage() puts everything that is not a known
    // notification in this queue.
    sendQueued(server, server->sendQueue, [](GuiMsgNode *node) {
        if (!guiSendInfo(node->message))
            KBD_LOG_ERR("unknown message %d", node->message);
        else
            sendGuiReply(node);
    });
    return nullptr;
}

void *guiServerNotifyThread(void *arg)
{
    GuiServer *server = static_cast<GuiServer *>(arg);
    sendQueued(server, server->notifyQueue, sendGuiNotify);
    return nullptr;
}

} // namespace

// Takes a void pointer so that the queues can call it for nodes they drop. Both -1 and the 0 of a
// zeroed node count as no connection.
void releaseGuiMsgNode(void *pointer)
{
    GuiMsgNode *node = static_cast<GuiMsgNode *>(pointer);
    if (!node)
        return;
    // Only a node that still waits for its reply holds a connection (notifications
    // and requests without a reply carry none).
    if (node->fd > 0)
        ::close(node->fd);
    std::free(node->data);
    std::free(node);
}

// Replies and notifications have a queue and a thread each, so a GUI program that is slow to
// accept notifications does not hold up replies.
GuiServer::GuiServer()
    : running(0), listenFd(-1), clientFds(), callback(nullptr),
      sendQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1, releaseGuiMsgNode)),
      notifyQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1, releaseGuiMsgNode)),
      recvQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1, releaseGuiMsgNode)), workThread(), notifyThread()
{
}

// The threads are detached and cannot be joined here, so they must be done with the queues before
// the object is destroyed.
GuiServer::~GuiServer()
{
    destroyListQueue(sendQueue);
    destroyListQueue(notifyQueue);
    destroyListQueue(recvQueue);
}

// The callback comes first because initServer() starts the accept thread, which gives up at once
// without one.
int GuiServer::run()
{
    if (setGuiServerCallback(this, GuiServerHandle) != 0) {
        KBD_LOG_ERR("setGuiServerCallback failed");
        return -1;
    }
    if (initServer(this) != 0) {
        KBD_LOG_ERR("initServer failed");
        return -1;
    }
    running = 1;
    // The running flag must be set before either sender starts, as sendQueued() returns
    // immediately when it finds 0.
    if (createDetachedThread(&workThread, this, guiServerWorkThread) != 0) {
        KBD_LOG_ERR("create workThread failed");
        return -1;
    }
    if (createDetachedThread(&notifyThread, this, guiServerNotifyThread) != 0) {
        KBD_LOG_ERR("create notifyThread failed");
        return -1;
    }
    // The socket listens already, so the GUI program's first requests cannot be lost.
    runCommand("source " GUI_PROFILE_PATH);
    // The & puts the GUI program in the background, so the command returns and run() can finish.
    runCommand(GUI_PROGRAM_PATH "&");
    return 0;
}

// Copies the node but not its payload: the copy points to the same memory. On success the queue
// owns payload and connection; on -1 both still belong to the caller, who has to free and close
// them.
static int postCopy(ListQueue *queue, const GuiMsgNode &node)
{
    GuiMsgNode *copy = static_cast<GuiMsgNode *>(std::malloc(sizeof(GuiMsgNode)));
    if (!copy) {
        KBD_LOG_ERR("malloc GuiMsgNode failed");
        return -1;
    }
    *copy = node;
    if (pushListQueue(queue, copy) != 0) {
        KBD_LOG_ERR("pushListQueue failed");
        // Frees the copy alone. releaseGuiMsgNode() would also take the payload and connection
        // that the caller is about to clean up.
        std::free(copy);
        return -1;
    }
    return 0;
}

int GuiServer::postSendMessage(const GuiMsgNode &node)
{
    const GuiSendInfo *info = guiSendInfo(node.message);
    return postCopy(info && info->isNotify ? notifyQueue : sendQueue, node);
}

int GuiServer::postRecvMessage(const GuiMsgNode &node)
{
    return postCopy(recvQueue, node);
}

// Returns nullptr on an empty queue instead of waiting, so the main loop can go on. The caller
// releases the node with releaseGuiMsgNode().
GuiMsgNode *GuiServer::takeRecvMessage()
{
    if (getListQueueCount(recvQueue) < 1)
        return nullptr;
    return static_cast<GuiMsgNode *>(popListQueue(recvQueue));
}

// A null callback is refused and the one already set stays.
int setGuiServerCallback(GuiServer *server, GuiServerCallback callback)
{
    if (!callback)
        return -1;
    server->callback = callback;
    return 0;
}

int initServer(GuiServer *server)
{
    if (createGuiServer(server) != 0) {
        KBD_LOG_ERR("createGuiServer failed");
        return -1;
    }
    return 0;
}

int createGuiServer(GuiServer *server)
{
    server->listenFd = createLocalTcpServer(GUI_SERVER_SOCKET_PATH);
    if (server->listenFd < 0) {
        KBD_LOG_ERR("createLocalTcpServer failed");
        return -1;
    }
    // Set before the thread exists; otherwise the accept loop could read 0 and end before the
    // first client.
    server->running = 1;
    if (createDetachedThread(nullptr, server, guiServerThreadBody) != 0) {
        KBD_LOG_ERR("createDetachedThread failed");
        ::close(server->listenFd);
        server->listenFd = -1;
        return -1;
    }
    return 0;
}

// Makes a Unix domain stream socket, whatever the name says. The old socket file is unlinked
// before bind(), which would otherwise fail with "address in use" after an earlier run.
int createLocalTcpServer(const char *path)
{
    std::string socketPath = devicePath(path);
    // SOCK_CLOEXEC keeps the listening socket out of programs the service starts, such as the GUI
    // program.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        KBD_LOG_SYSERR("create socket failed");
        return -1;
    }
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // With >= there is room for the terminating zero: a field of 108 bytes takes a path of at most
    // 107 characters.
    if (socketPath.size() >= sizeof address.sun_path) {
        KBD_LOG_ERR("bind socket failed: path too long %s", socketPath.c_str());
        ::close(fd);
        return -1;
    }
    safeStrncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path);
    ::unlink(socketPath.c_str());
    // Created for the service's own user from the start, not opened up and then narrowed.
    mode_t oldMask = ::umask(0077);
    int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::umask(oldMask);
    // The mask applies to the whole process, so it is put back before the result is even looked
    // at. umask() does not touch errno, and the log still shows the error of bind().
    if (bound != 0) {
        KBD_LOG_SYSERR("bind socket failed");
        ::close(fd);
        return -1;
    }
    if (::listen(fd, 10) != 0) {
        KBD_LOG_SYSERR("listen socket failed");
        ::close(fd);
        return -1;
    }
    return fd;
}

int waitLocalTcpServerMsg(GuiServer *server)
{
    if (!server->callback)
        return -1;
    const LocalRequestOptions options = {GUI_HEADER_LEN, RECV_BUFFER_LEN, 1000, requestReadTimeout,
                                         "error: recvLen > RECV_BUFFER_LEN", "select failed"};
    // The handler's return value is dropped here, so GuiServerHandle() has to close the connection
    // or pass it on in every path itself.
    return serveLocalRequests(server->listenFd, &server->running, server->clientFds, GUI_MAX_CLIENTS, options,
                              [server](int fd, char *buffer, int len) { server->callback(fd, buffer, len, server); });
}

void closeGuiLocalServer(GuiServer *server)
{
    // In this table 0 marks a free slot, while the listening socket uses -1. Both are reset, so a
    // second call closes nothing.
    for (int &fd : server->clientFds) {
        if (fd > 0)
            ::close(fd);
        fd = 0;
    }
    if (server->listenFd >= 0)
        ::close(server->listenFd);
    server->listenFd = -1;
}

// Turns one request into a node for the main loop. The buffer must hold at least a whole header.
// The connection is this function's to settle: it is closed here or travels on in the node until
// the reply is written.
int GuiServerHandle(int fd, char *buffer, int len, GuiServer *server)
{
    GuiMessageHeader header;
    std::memcpy(&header, buffer, sizeof header);
    KBD_LOG_DEBUG("--type=%d result=%d len=%d fd=%d", header.type, header.result, header.len, fd);

    GuiMsgNode node;
    std::memset(&node, 0, sizeof node);
    node.fd = fd;

    const GuiRequestInfo *request = guiRequestByType(header.type);
    if (!request) {
        std::printf("unknown type %d\n", header.type);
        ::close(fd);
        return -1;
    }
    if (header.type == GUI_MSG_SYS_FACTORY_RESET || header.type == GUI_MSG_SYS_REBOOT) {
        node.message = header.type == GUI_MSG_SYS_FACTORY_RESET ? GUI_REPLY_FACTORY_RESET : GUI_REPLY_REBOOT;
        // A reply that cannot be queued only closes the connection; the reset or reboot goes ahead
        // all the same. The reply is written by the sender thread during the pause below, while
        // this thread accepts no other request.
        if (server->postSendMessage(node) != 0)
            ::close(fd);
        // Answer first, so the GUI program can tell the user before the device goes down.
        sleep(1);
        if (header.type == GUI_MSG_SYS_FACTORY_RESET)
            factoryReset();
        else
            systemReboot();
        return 0;
    }
    if (header.type == GUI_MSG_KEY_SET_RECALL)
        KBD_LOG_DEBUG("GUI_MSG_KEY_SET_RECALL\n");
    if (header.type == GUI_MSG_KEY_GOTO_RECALL)
        KBD_LOG_DEBUG("GUI_MSG_KEY_GOTO_RECALL\n");

    node.message = request->code;
    // Counted from the bytes received, not from the length that the header claims.
    int payloadLength = len - GUI_HEADER_LEN;
    bool keep = request->payload != GUI_PAYLOAD_NONE && payloadLength > 0;
    // Less than one device record counts as no payload. Two records and three more bytes are kept
    // whole, and payloadDevices() later takes two from them.
    if (request->payload == GUI_PAYLOAD_DEVICES && payloadLength < int(sizeof(GuiDevice)))
        keep = false;
    if (keep) {
        node.data = std::malloc(size_t(payloadLength));
        if (!node.data) {
            KBD_LOG_ERR("malloc node->data failed");
            ::close(fd);
            return -1;
        }
        std::memcpy(node.data, buffer + GUI_HEADER_LEN, size_t(payloadLength));
        node.dataLength = payloadLength;
        logPayload(header.type, buffer + GUI_HEADER_LEN, payloadLength);
    }
    // Nobody will answer, so the connection is closed before the node is queued, and -1 tells
    // later owners that there is none.
    if (!request->hasReply) {
        ::close(fd);
        node.fd = -1;
    }
    // A failed post leaves payload and connection with this function, so both are given up here.
    if (server->postRecvMessage(node) != 0) {
        std::free(node.data);
        if (node.fd >= 0)
            ::close(node.fd);
        return -1;
    }
    return 0;
}

// Closes the connection whether or not the write succeeds, so the caller must forget the number. A
// number below 1 means there is nobody to answer and counts as success.
int sendSocketMessage(int fd, const GuiMessageHeader *header, const void *payload, int length)
{
    if (fd < 1)
        return 0;
    // The accept loop made the connection non-blocking: a reply larger than the socket
    // buffer waits for the GUI program to read it, as long as it keeps reading.
    int flags = ::fcntl(fd, F_GETFL);
    // If the flags could not be read they are -1, and writing that back would set nearly every
    // flag.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    setSendTimeout(fd);
    int result = 0;
    // The payload follows only a complete header; otherwise the reader would take payload bytes
    // for header bytes.
    if (writeAllToSocket(fd, header, sizeof *header) != 0) {
        KBD_LOG_SYSERR("write header socket failed");
        result = -1;
    } else if (length > 0 && writeAllToSocket(fd, payload, size_t(length)) != 0) {
        KBD_LOG_SYSERR("write msgData socket failed");
        result = -1;
    }
    ::close(fd);
    return result;
}

int connectGuiClientSocket(std::chrono::steady_clock::time_point deadline)
{
    return connectLocalSocket(GUI_CLIENT_SOCKET_PATH, deadline);
}

// Leaves the connection open, unlike sendSocketMessage(): the caller closes it after success and
// failure alike. A negative length is sent as 0.
int sendGuiSocketMessage(int fd, int type, const void *payload, int length,
                         std::chrono::steady_clock::time_point deadline)
{
    GuiMessageHeader header = makeGuiHeader(type, length > 0 ? length : 0);
    if (writeAllToSocket(fd, &header, sizeof header, deadline) != 0)
        return -1;
    if (length > 0 && writeAllToSocket(fd, payload, size_t(length), deadline) != 0)
        return -1;
    return 0;
}

void closeGuiClientSocket(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// The reboot must come last, after the files are in place. Results are not checked, so a file that
// is already gone does not stop the later steps.
void factoryReset()
{
    runCommand("rm " LAST_CONNECT_DEV_PATH);
    // The default folder holds no camera list to copy over the saved one.
    runCommand("rm " DEVICES_DB_PATH);
    runCommand("cp /mnt/mtd/param/default/* /mnt/mtd/param/config/");
    runCommand("reboot");
}

// Unlike factoryReset(), leaves the settings, the camera list and the last connected camera as
// they are.
void systemReboot()
{
    runCommand("reboot");
}
