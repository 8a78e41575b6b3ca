// libFuzzer over the GUI and CGI request handlers of kbd_core. An input is a sequence
// of requests, each record a channel byte (bit 0: 0 GUI, 1 CGI), the request type, a
// 16-bit little-endian payload length and the payload. Each request is written on a
// socket pair the way the accept loop hands a connection over, and handled by the
// main loop's and the CGI server's own code with the real settings files and device
// database under a device root of its own (shell commands are only recorded).
// Properties: every known request gets exactly one well-formed answer of its type (a
// GUI request too short for its record may get none; requests without an answer and
// unknown ones get nothing), every connection is closed, and after every request
// both settings files and the device database still read.
#include "cgi_server.h"
#include "config_xml.h"
#include "device_path.h"
#include "device_files.h"
#include "gui_msg_codes.h"
#include "gui_server.h"
#include "main_thread.h"
#include "test_root.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sqlite3.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TestRoot> root;
std::string pristineCurrent;
std::string pristineDefault;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// The services as the main thread holds them, without their threads: no network
// module and no front end (their work would only be queued).
struct Services {
    Services()
    {
        main.mDb = new Database();
        check(main.getSystemConfig() == 0, "the settings of the device root read");
        main.mGuiServer = new GuiServer();
    }
    MainThread main;
    CgiServer cgi;
};

// Requests whose handlers sleep a second before a reboot; every run would take that long.
bool slowRequest(bool cgi, int type)
{
    if (cgi)
        return type == CGI_CMD_IMPORT || type == CGI_CMD_SET_BOOT_LOGO;
    return type == GUI_MSG_SYS_FACTORY_RESET || type == GUI_MSG_SYS_REBOOT;
}

// The least payload with which the main loop acts on a request of this kind.
size_t neededPayload(GuiPayloadKind kind)
{
    static const struct {
        GuiPayloadKind kind;
        size_t length;
    } records[] = {{GUI_PAYLOAD_SYSTEM, sizeof(SystemSetting)},   {GUI_PAYLOAD_NETWORK, sizeof(NetworkInfo)},
                   {GUI_PAYLOAD_NUMBER, sizeof(int32_t)},         {GUI_PAYLOAD_TOUR, sizeof(OnvifPresetTour)},
                   {GUI_PAYLOAD_JOYSTICK, sizeof(JoystickSpeed)}};
    for (const auto &record : records) {
        if (record.kind == kind)
            return record.length;
    }
    return 0;
}

// Everything the server end wrote; the handlers are done by now, so the end must
// already be closed.
std::string readToEnd(int fd)
{
    std::string answer;
    char piece[65536];
    for (;;) {
        pollfd waiter = {fd, POLLIN, 0};
        check(::poll(&waiter, 1, 0) == 1, "the request's connection is closed once it is answered");
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got <= 0)
            return answer;
        answer.append(piece, size_t(got));
    }
}

template <typename Header> Header headerOf(const std::string &answer, size_t length)
{
    Header header;
    check(answer.size() >= length, "an answer holds its whole header");
    std::memcpy(&header, answer.data(), sizeof header);
    check(header.len == int32_t(answer.size()), "an answer is one message, as long as its header says");
    check(header.result == 0 || header.result == 1, "the result is 0 or 1");
    return header;
}

std::string guiRequest(Services &services, int type, const uint8_t *payload, size_t length)
{
    int pair[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "socket pair");
    // As the accept loop leaves the connection.
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    GuiMessageHeader header = makeGuiHeader(type, int32_t(length));
    std::vector<char> message(sizeof header + length);
    std::memcpy(message.data(), &header, sizeof header);
    if (length)
        std::memcpy(message.data() + sizeof header, payload, length);
    GuiServer *server = services.main.mGuiServer;
    GuiServerHandle(pair[0], message.data(), int(message.size()), server);
    services.main.handleGuiMsg();
    check(getListQueueCount(server->recvQueue) == 0, "each request is handled at once");
    while (getListQueueCount(server->sendQueue) > 0) {
        GuiMsgNode *node = static_cast<GuiMsgNode *>(popListQueue(server->sendQueue));
        const GuiSendInfo *info = guiSendInfo(node->message);
        check(info != nullptr && !info->isNotify, "the main loop queues only known replies for the send thread");
        sendGuiReply(node);
        releaseGuiMsgNode(node);
    }
    while (getListQueueCount(server->notifyQueue) > 0) {
        GuiMsgNode *node = static_cast<GuiMsgNode *>(popListQueue(server->notifyQueue));
        const GuiSendInfo *info = guiSendInfo(node->message);
        check(info != nullptr && info->isNotify, "the notify thread gets only notifications");
        releaseGuiMsgNode(node);
    }
    std::string answer = readToEnd(pair[1]);
    ::close(pair[1]);

    const GuiRequestInfo *request = guiRequestByType(type);
    if (!request || !request->hasReply) {
        check(answer.empty(), "no answer to a request without one");
    } else if (answer.empty()) {
        check(length < neededPayload(request->payload), "a request with its whole record is answered");
    } else {
        check(headerOf<GuiMessageHeader>(answer, GUI_HEADER_LEN).type == type, "the answer is of the request's type");
    }
    return answer;
}

void waitForWorkers(const CgiServer &server)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.getUpgradeState() == UPGRADE_STATE_UPDATING || server.getExportState() == EXPORT_STATE_RUNNING) {
        check(std::chrono::steady_clock::now() < deadline, "an upgrade or export ends");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string cgiRequest(Services &services, int type, const uint8_t *payload, size_t length)
{
    int pair[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "socket pair");
    CgiMessageHeader header = makeCgiHeader(type, int32_t(length));
    std::vector<char> message(sizeof header + length);
    std::memcpy(message.data(), &header, sizeof header);
    if (length)
        std::memcpy(message.data() + sizeof header, payload, length);
    CgiServer::cgiServerFunctionHandle(pair[0], message.data(), int(message.size()), &services.cgi);
    ::close(pair[0]); // as the server thread does after the handler
    waitForWorkers(services.cgi);
    std::string answer = readToEnd(pair[1]);
    ::close(pair[1]);

    if (type < CGI_CMD_UPGRADE_UPLOAD || type > CGI_CMD_SET_BOOT_LOGO) {
        check(answer.empty(), "no answer to an unknown command");
        return answer;
    }
    CgiMessageHeader reply = headerOf<CgiMessageHeader>(answer, CGI_HEADER_LEN);
    check(reply.type == type, "the answer is of the command's type");
    check(reply.errorCode == 0 || (reply.errorCode <= CGI_ERR_FAIL && reply.errorCode >= CGI_ERR_UPGRADE_FAILED),
          "the state code is one of the protocol's");
    return answer;
}

void checkFilesRead()
{
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        NetworkInfo network;
        SystemSetting setting;
        check(getNetworkInfo(path, &network) == 0 && getSystemInfo(path, &setting) == 0, "both settings files read");
    }
    std::string database = devicePath(DEVICES_DB_PATH);
    if (!fs::exists(database))
        return;
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "the database opens");
    sqlite3_stmt *rows = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM DEVICES;", -1, &rows, nullptr) == SQLITE_OK, "the table is there");
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
    }
    check(step == SQLITE_DONE, "every row reads");
    sqlite3_finalize(rows);
    sqlite3_close(db);
}

// Every input starts from the device root as it was made.
void resetRoot()
{
    root->writeFile(CONFIG_FILE_PATH, pristineCurrent);
    root->writeFile(DEFAULT_CONFIG_FILE_PATH, pristineDefault);
    std::error_code ignored;
    for (const char *path : {DEVICES_DB_PATH, LAST_CONNECT_DEV_PATH, DEFAULT_CONFIG_BACKUP_DIR, "/tmp/upload",
                             "/mnt/mtd/oem/update"})
        fs::remove_all(root->path(path), ignored);
    fs::remove(root->commandLog(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    root = std::make_unique<TestRoot>();
    setenv("KBD_COMMAND_RUN", "none", 1);
    pristineCurrent = root->readFile(CONFIG_FILE_PATH);
    pristineDefault = root->readFile(DEFAULT_CONFIG_FILE_PATH);
    std::atexit([] { root.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetRoot();
    Services services;
    size_t at = 0;
    while (at + 4 <= size) {
        bool cgi = data[at] & 1;
        int type = data[at + 1];
        size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        at += 4;
        size_t most = cgi ? size_t(CGI_MAX_PAYLOAD_LEN) : size_t(GUI_MAX_PAYLOAD_LEN);
        length = std::min({length, size - at, most});
        const uint8_t *payload = data + at;
        at += length;
        if (slowRequest(cgi, type))
            continue;
        if (cgi)
            cgiRequest(services, type, payload, length);
        else
            guiRequest(services, type, payload, length);
        checkFilesRead();
    }
    return 0;
}
