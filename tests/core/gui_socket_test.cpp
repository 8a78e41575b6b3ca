// The GUI socket protocol as kbd_core speaks it: framing, replies, malformed input.
#include "gui_double.h"
#include "kbd_core_process.h"
#include "test_deadline.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The length in the header counts the header itself, so a reply without payload says 84. The
// reserved bytes are checked one by one, which would show leftover memory sent to the client.
void expectCleanHeader(const GuiWireMessage &message, int type, int result)
{
    EXPECT_EQ(message.header.type, type);
    EXPECT_EQ(message.header.result, result);
    EXPECT_EQ(message.header.len, int(GUI_HEADER_LEN + message.payload.size()));
    EXPECT_EQ(message.header.reserved0, 0);
    for (uint8_t byte : message.header.reserved)
        EXPECT_EQ(byte, 0);
}

// Sends raw bytes on a new connection; returns the connection for reading.
int sendRaw(const std::vector<char> &bytes)
{
    int fd = guiConnect();
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(guiWriteAll(fd, bytes.data(), bytes.size()));
    return fd;
}

// makeGuiHeader() adds the header length to the payload length it is given, so it is subtracted
// here first and the header says exactly len. For len 83 that means a payload length of -1. The
// bytes that follow the header are zeros, as many as payloadBytes, whatever len claims.
std::vector<char> requestBytes(int type, int len, size_t payloadBytes)
{
    // A length of the test's choosing, also one that does not match the payload.
    GuiMessageHeader header = makeGuiHeader(type, len - GUI_HEADER_LEN);
    std::vector<char> bytes(sizeof header + payloadBytes, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// True when the service closed the connection without writing anything.
bool closedWithoutReply(int fd, int timeoutMs = 8000)
{
    std::optional<GuiWireMessage> reply = guiReadMessage(fd, timeoutMs);
    close(fd);
    return !reply;
}

// Each test gets its own root and service process. Members are built in the order of declaration
// and destroyed in reverse, so root must stay above core, which is constructed from it.
class GuiSocket : public ::testing::Test {
protected:
    TestRoot root;
    KbdCoreProcess core{root};
};

} // namespace

TEST_F(GuiSocket, RepliesCarryTheRequestTypeResultAndZeroedReserved)
{
    ASSERT_TRUE(core.serving());
    std::optional<GuiWireMessage> system = guiRequest(GUI_MSG_SYS_GET_SYSTEM);
    ASSERT_TRUE(system);
    expectCleanHeader(*system, GUI_MSG_SYS_GET_SYSTEM, 1);
    ASSERT_EQ(system->payload.size(), sizeof(SystemSetting));

    std::optional<GuiWireMessage> network = guiRequest(GUI_MSG_SYS_GET_NETWORK);
    ASSERT_TRUE(network);
    expectCleanHeader(*network, GUI_MSG_SYS_GET_NETWORK, 1);
    EXPECT_EQ(network->payload.size(), sizeof(NetworkInfo));

    std::optional<GuiWireMessage> devices = guiRequest(GUI_MSG_ONVIF_ONVIF_GET_DEVICES);
    ASSERT_TRUE(devices);
    expectCleanHeader(*devices, GUI_MSG_ONVIF_ONVIF_GET_DEVICES, 1);
    EXPECT_TRUE(devices->payload.empty()); // no camera saved: a bare 84-byte reply

    // A GET request with a payload is served, the payload ignored.
    char junk[20] = {1, 2, 3};
    // The payload must equal the first reply byte for byte, so the junk may not leak into the
    // answer.
    std::optional<GuiWireMessage> again = guiRequest(GUI_MSG_SYS_GET_SYSTEM, junk, sizeof junk);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, system->payload);
}

TEST_F(GuiSocket, MalformedRequestsAreClosedWithoutHarm)
{
    ASSERT_TRUE(core.serving());
    // The rows fail at different points: the type, the length field alone, a payload that breaks
    // off (184 announced, 94 sent), and complete messages whose payload is too short for the
    // record they should carry.
    struct Case {
        const char *what;
        int type, len;
        size_t payload;
    } cases[] = {
        {"unknown type", 63, 84, 0},
        {"negative type", -1, 84, 0},
        {"len below the header", GUI_MSG_SYS_GET_SYSTEM, 83, 0},
        {"len above the buffer", GUI_MSG_SYS_GET_SYSTEM, RECV_BUFFER_LEN + 1, 0},
        {"payload shorter than len", GUI_MSG_SYS_GET_SYSTEM, 84 + 100, 10},
        {"set system without a whole record", GUI_MSG_SYS_SET_SYSTEM, 84 + 20, 20},
        {"set network without a whole record", GUI_MSG_SYS_SET_NETWORK, 84 + 100, 100},
    };
    for (const Case &c : cases) {
        int fd = sendRaw(requestBytes(c.type, c.len, c.payload));
        // Only the broken-off row is half-closed, which tells the service that no more bytes will
        // come. The row with a length above the buffer stays open, so it has to be refused by its
        // length field alone.
        if (c.payload && size_t(c.len) > GUI_HEADER_LEN + c.payload)
            shutdown(fd, SHUT_WR); // the rest never comes
        EXPECT_TRUE(closedWithoutReply(fd)) << c.what;
    }
    // Still serving, and nothing was changed.
    std::optional<GuiWireMessage> system = guiRequest(GUI_MSG_SYS_GET_SYSTEM);
    // The short set-system request carried only zeros, so a language of 1 shows that no part of it
    // was stored.
    ASSERT_TRUE(system);
    SystemSetting setting;
    std::memcpy(&setting, system->payload.data(), sizeof setting);
    EXPECT_EQ(setting.language, 1);
    EXPECT_STREQ(setting.version, "v0.1.6_230229_n");
}

TEST_F(GuiSocket, LargestMessageIsServed)
{
    ASSERT_TRUE(core.serving());
    // The limit is inclusive: a message of exactly RECV_BUFFER_LEN bytes is answered, and one byte
    // more is closed without a reply in the malformed cases. The log line below is expected at
    // this size too, although the request is served.
    int fd = sendRaw(requestBytes(GUI_MSG_SYS_GET_SYSTEM, RECV_BUFFER_LEN, RECV_BUFFER_LEN - GUI_HEADER_LEN));
    std::optional<GuiWireMessage> reply = guiReadMessage(fd, 8000);
    close(fd);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.result, 1);
    EXPECT_TRUE(core.waitForLog("error: recvLen > RECV_BUFFER_LEN"));
}

TEST_F(GuiSocket, RequestsWithoutReplyAreClosedAtOnce)
{
    ASSERT_TRUE(core.serving());
    int32_t id = 3;
    std::vector<char> bytes = requestBytes(GUI_MSG_KEY_CHANGE_CAMERA, 88, 4);
    std::memcpy(bytes.data() + GUI_HEADER_LEN, &id, sizeof id);
    int fd = sendRaw(bytes);
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(closedWithoutReply(fd));
    EXPECT_LT(std::chrono::steady_clock::now() - started, testDeadline(std::chrono::seconds(2)));
}

TEST_F(GuiSocket, StalledClientsDoNotBlockOthers)
{
    ASSERT_TRUE(core.serving());
    // Eleven connections that send nothing, and one that sends half a header.
    std::vector<int> idle;
    for (int i = 0; i < 11; ++i)
        idle.push_back(guiConnect());
    std::vector<char> half = requestBytes(GUI_MSG_SYS_GET_SYSTEM, 84, 0);
    half.resize(40);
    idle.push_back(sendRaw(half));
    auto started = std::chrono::steady_clock::now();
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_GET_SYSTEM);
    ASSERT_TRUE(reply);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testDeadline(std::chrono::seconds(2)));
    EXPECT_TRUE(core.waitForLog("too many clients"));
    // The stalled ones are given up in the end.
    for (int fd : idle)
        EXPECT_TRUE(closedWithoutReply(fd, 10000));
}

TEST_F(GuiSocket, ReplyToAClientThatLeftIsLoggedAndServiceGoesOn)
{
    ASSERT_TRUE(core.serving());
    int fd = sendRaw(requestBytes(GUI_MSG_SYS_GET_SYSTEM, 84, 0));
    close(fd);
    // The reply to the client that left goes to a closed socket. An unhandled SIGPIPE would end
    // the service there, and these requests would then find nobody.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(guiRequest(GUI_MSG_SYS_GET_NETWORK));
}

TEST_F(GuiSocket, SocketIsOnlyForTheServiceUser)
{
    ASSERT_TRUE(core.serving());
    struct stat info;
    ASSERT_EQ(stat(root.path(GUI_SERVER_SOCKET_PATH).c_str(), &info), 0);
    // 077 covers the permissions of group and others: mode 0600 gives 0, while 0755 would give
    // 055.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(GuiSocket, AGuiThatTakesNoNotificationsHoldsNoReply)
{
    ASSERT_TRUE(core.serving());
    // kbd_gui listens for its notifications but never takes one: one connection fits
    // in its backlog, the next cannot connect.
    int stuck = listenGuiSocket(GUI_CLIENT_SOCKET_PATH, 0);
    ASSERT_GE(stuck, 0);
    // An unknown camera number: the camera shown and the failure are notified.
    int32_t missing = 9;
    guiRequest(GUI_MSG_KEY_CHANGE_CAMERA, &missing, sizeof missing, false);
    ASSERT_TRUE(core.waitForLog("FRONT_END_MSG_ONVIF_CONNECT_FAILED"));
    for (int i = 0; i < 3; ++i) {
        auto asked = std::chrono::steady_clock::now();
        std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_GET_SYSTEM, nullptr, 0, true, 5000);
        ASSERT_TRUE(reply) << i;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, testDeadline(std::chrono::seconds(1))) << i;
    }
    // The notification that cannot be delivered is given up in its own time...
    EXPECT_TRUE(core.waitForLog("notification 1 not taken", 10000)) << core.log();
    // ...and once kbd_gui takes them again, the next ones arrive.
    ::close(stuck);
    GuiDouble gui;
    guiRequest(GUI_MSG_KEY_CHANGE_CAMERA, &missing, sizeof missing, false);
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE, 10000));
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED, 10000));
}
