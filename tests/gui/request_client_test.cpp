// The request client against the core double: what goes on the wire, and how short,
// long, wrong-typed, failed and late replies come back.
#include "core_double.h"
#include "requestmainprocess.h"
#include "test_deadline.h"
#include "test_root.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Records carry the numbers 1 to count and share one address. extraBytes adds a tail too short to
// be a record: devices(2, 10) gives 2 * 92 + 10 = 194 bytes.
std::vector<char> devices(int count, int extraBytes = 0)
{
    std::vector<char> bytes;
    for (int i = 0; i < count; ++i) {
        GuiDevice device = makeGuiDevice(i + 1, "10.0.0.1", 80);
        // The struct is copied byte for byte, so the reply holds it exactly as it lies in memory,
        // padding included.
        const char *raw = reinterpret_cast<const char *>(&device);
        bytes.insert(bytes.end(), raw, raw + sizeof device);
    }
    // The tail is 'x' and not zero, so it cannot pass for the zero padding of a record.
    bytes.resize(bytes.size() + size_t(extraBytes), 'x');
    return bytes;
}

} // namespace

// Neither variant gets a scripted reply here: Sent already stands for the written message.
TEST(RequestClient, WritesOneWholeMessageOnAConnectionOfItsOwn)
{
    TestRoot root;
    CoreDouble core;
    QLocalSocket socket;
    JoystickSpeed speed = {5, 10};
    QByteArray payload(reinterpret_cast<const char *>(&speed), sizeof speed);
    EXPECT_EQ(requestMainProcess(socket, GUI_MSG_KEY_PTZ_UP, payload, RequestVariant::Command).outcome,
              RequestOutcome::Sent);
    EXPECT_EQ(requestMainProcess(socket, GUI_MSG_INIT, QByteArray(), RequestVariant::Notice).outcome,
              RequestOutcome::Sent);
    // Sent says nothing about what the double has read, so the test waits for both messages. The
    // indexing below needs two entries, hence the assertion.
    ASSERT_TRUE(core.waitForRequests(2));
    std::vector<GuiWireMessage> requests = core.requests();
    GuiMessageHeader expected = makeGuiHeader(GUI_MSG_KEY_PTZ_UP, sizeof speed);
    // Comparing the raw bytes covers every header field, including those the test does not name.
    EXPECT_EQ(std::memcmp(&requests[0].header, &expected, sizeof expected), 0) << "all zero but type and len";
    // len counts the header too: 84 bytes of header and 8 of speed make 92, and a message without
    // payload is 84.
    EXPECT_EQ(requests[0].header.len, 92);
    EXPECT_EQ(requests[0].payload, std::vector<char>(payload.begin(), payload.end()));
    EXPECT_EQ(requests[1].header.type, GUI_MSG_INIT);
    EXPECT_EQ(requests[1].header.len, 84);
    EXPECT_TRUE(requests[1].payload.empty());
}

// No core double is created, so nothing listens under the test root.
TEST(RequestClient, WithoutTheCoreNothingIsSentAndTheCallerGoesOn)
{
    TestRoot root;
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(requestMainProcess(socket, GUI_MSG_KEY_ZOOM_PLUS, QByteArray(), RequestVariant::Command).outcome,
              RequestOutcome::NotConnected);
    EXPECT_EQ(requestMainProcess(socket, GUI_MSG_SYS_GET_SYSTEM, QByteArray(), RequestVariant::Query,
                                 ReplyPayload::SystemSetting)
                  .outcome,
              RequestOutcome::NotConnected);
    // The limit covers both calls together, so a long wait for a connection in either of them
    // fails the test.
    EXPECT_LT(clock.elapsed(), testDeadlineMs(2500));
}

// Outcome and completeness are separate answers: the outcome follows the result in the header,
// while payloadComplete tells whether the records may be used. A reply can therefore be Succeeded
// and still carry nothing usable.
TEST(RequestClient, RepliesAreReadAsFarAsTheyAreWhole)
{
    struct Case {
        const char *name;
        CoreReply reply;
        ReplyPayload shape;
        RequestOutcome outcome;
        bool complete;
        int records; // list replies; -1: a fixed record of its size
    };
    SystemSetting setting;
    // Zeroing the whole struct also sets its padding, which the memcmp at the end of the loop
    // compares.
    std::memset(&setting, 0, sizeof setting);
    // A value other than zero tells the real record from a buffer that was merely cleared.
    setting.language = 2;
    std::vector<char> two = devices(2, 10);
    std::vector<char> three = devices(3);
    std::vector<char> longSetting(sizeof setting + 20, 'y');
    std::memcpy(longSetting.data(), &setting, sizeof setting);
    // The last argument of coreReply is the len the header claims, whatever is really sent. 132 is
    // 84 + 48 and promises a whole setting, of which 0 or 20 bytes arrive. 84 + 3 * 92 = 360
    // promises three devices; the 100 payload bytes sent would hold one whole device, yet the
    // expected count is 0, since a cut list is not taken in part.
    std::vector<Case> cases = {
        {"empty list", coreReply(1, 1), ReplyPayload::DeviceList, RequestOutcome::Succeeded, true, 0},
        {"two devices and a remainder", coreReply(1, 1, two.data(), two.size()), ReplyPayload::DeviceList,
         RequestOutcome::Succeeded, true, 2},
        {"payload after a pause", coreReply(1, 1, three.data(), three.size(), 300), ReplyPayload::DeviceList,
         RequestOutcome::Succeeded, true, 3},
        {"failure with a payload", coreReply(1, 0, three.data(), three.size()), ReplyPayload::DeviceList,
         RequestOutcome::Failed, false, 0},
        {"result 2 is no success", coreReply(7, 2), ReplyPayload::None, RequestOutcome::Failed, false, 0},
        {"wrong type accepted", coreReply(99, 1, &setting, sizeof setting), ReplyPayload::SystemSetting,
         RequestOutcome::Succeeded, true, -1},
        {"fixed record with more behind it", coreReply(6, 1, longSetting.data(), longSetting.size()),
         ReplyPayload::SystemSetting, RequestOutcome::Succeeded, true, -1},
        {"record missing", coreReply(6, 1, nullptr, 0, 0, 132), ReplyPayload::SystemSetting, RequestOutcome::Succeeded,
         false, 0},
        {"record cut short", coreReply(6, 1, &setting, 20, 0, 132), ReplyPayload::SystemSetting,
         RequestOutcome::Succeeded, false, 0},
        {"list promised but cut short", coreReply(1, 1, three.data(), 100, 0, 84 + 3 * 92), ReplyPayload::DeviceList,
         RequestOutcome::Succeeded, false, 0},
        {"len below the header", coreReply(1, 1, three.data(), three.size(), 0, 10), ReplyPayload::DeviceList,
         RequestOutcome::Succeeded, false, 0},
        {"negative len", coreReply(1, 1, three.data(), three.size(), 0, -92), ReplyPayload::DeviceList,
         RequestOutcome::Succeeded, false, 0},
        {"fixed record, len above the buffer", coreReply(6, 1, &setting, sizeof setting, 0, 40961),
         ReplyPayload::SystemSetting, RequestOutcome::Succeeded, false, 0},
        {"header cut short", CoreReply{{{0, std::vector<char>(40, 0)}}, 0}, ReplyPayload::None,
         RequestOutcome::NoReply, false, 0},
        {"no reply at all", CoreReply(), ReplyPayload::None, RequestOutcome::NoReply, false, 0},
    };
    TestRoot root;
    CoreDouble core;
    QLocalSocket socket; // reused, as a window's
    for (const Case &c : cases) {
        // All cases use one request type, so each reply replaces the one before and has to be set
        // before the request goes out.
        core.setReply(GUI_MSG_ONVIF_ONVIF_GET_DEVICES, c.reply);
        RequestResult result =
            requestMainProcess(socket, GUI_MSG_ONVIF_ONVIF_GET_DEVICES, QByteArray(), RequestVariant::Query, c.shape);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.payloadComplete, c.complete) << c.name;
        // An incomplete list must leave both the count and the payload empty. For two devices and
        // a remainder the payload is 2 * 92 = 184 of the 194 bytes sent.
        if (c.records >= 0) {
            EXPECT_EQ(result.recordCount, c.records) << c.name;
            EXPECT_EQ(result.payload.size(), c.complete ? c.records * 92 : 0) << c.name;
        } else {
            // The size has to be right before memcmp reads that many bytes. The longer record,
            // sent with 20 bytes of 'y' behind it, must come back cut to the size of the struct.
            ASSERT_EQ(result.payload.size(), int(sizeof setting)) << c.name;
            EXPECT_EQ(std::memcmp(result.payload.constData(), &setting, sizeof setting), 0) << c.name;
        }
    }
    // An equal count also shows that the cases ending in NoReply were not sent a second time.
    EXPECT_EQ(core.requests().size(), cases.size()) << "one connection per request";
}

TEST(RequestClient, ListRepliesAreTakenUpToWhatTheCoreSends)
{
    // A list reply is not held to the request buffer: the whole device list (one camera
    // per number) and the whole list of a search; one record more is not trusted.
    std::vector<char> search(size_t(GUI_SEARCH_RESULTS_MAX + 1) * sizeof(GuiSearchResult), 0);
    for (size_t offset = 0; offset < search.size(); offset += sizeof(GuiSearchResult)) {
        GuiSearchResult found = makeSearchResult("10.0.0.1", 80, "Hall camera");
        std::memcpy(&search[offset], &found, sizeof found);
    }
    // One record over the limit, so that the same vector serves the accepted and the refused
    // cases.
    std::vector<char> saved = devices(GUI_CAMERA_NUMBER_MAX + 1);
    struct Case {
        const char *name;
        ReplyPayload shape;
        // A reference, so the large vectors are not copied per case; they are declared before the
        // table and outlive it.
        const std::vector<char> &records;
        // How many records from the front of the vector are sent. 445 devices make 84 + 445 * 92 =
        // 41024 bytes and 146 search results 84 + 146 * 280 = 40964, both above the len of 40961
        // that is refused for a fixed record.
        int count;
        bool taken;
    } cases[] = {
        {"a device list over the request buffer", ReplyPayload::DeviceList, saved, 445, true},
        {"every camera number", ReplyPayload::DeviceList, saved, GUI_CAMERA_NUMBER_MAX, true},
        {"one camera more", ReplyPayload::DeviceList, saved, GUI_CAMERA_NUMBER_MAX + 1, false},
        {"a search list over the request buffer", ReplyPayload::SearchList, search, 146, true},
        {"a full search list", ReplyPayload::SearchList, search, GUI_SEARCH_RESULTS_MAX, true},
        {"one camera found more", ReplyPayload::SearchList, search, GUI_SEARCH_RESULTS_MAX + 1, false},
    };
    TestRoot root;
    CoreDouble core;
    QLocalSocket socket;
    for (const Case &c : cases) {
        // The two shapes differ in record size, and the byte count sent and the one expected back
        // both depend on it.
        size_t size = c.shape == ReplyPayload::DeviceList ? sizeof(GuiDevice) : sizeof(GuiSearchResult);
        core.setReply(GUI_MSG_ONVIF_ONVIF_GET_DEVICES, coreReply(1, 1, c.records.data(), size_t(c.count) * size));
        RequestResult result =
            requestMainProcess(socket, GUI_MSG_ONVIF_ONVIF_GET_DEVICES, QByteArray(), RequestVariant::Query, c.shape);
        EXPECT_EQ(result.outcome, RequestOutcome::Succeeded) << c.name;
        EXPECT_EQ(result.payloadComplete, c.taken) << c.name;
        // A list over the limit is dropped whole, not cut down to the limit.
        EXPECT_EQ(result.recordCount, c.taken ? c.count : 0) << c.name;
        EXPECT_EQ(size_t(result.payload.size()), c.taken ? size_t(c.count) * size : 0u) << c.name;
    }
}

TEST(RequestClient, TwoRequestsInARowEachOpenTheirOwnConnection)
{
    TestRoot root;
    CoreDouble core;
    CoreReply held = coreReply(GUI_MSG_SYS_SET_SYSTEM, 1);
    // The hold outlasts the first call, so the second one starts on a socket whose former
    // connection is still open at the other end.
    held.holdMs = 500; // the core has not closed the first one yet
    core.setReply(GUI_MSG_SYS_SET_SYSTEM, held);
    QLocalSocket socket;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(requestMainProcess(socket, GUI_MSG_SYS_SET_SYSTEM, QByteArray(48, 0), RequestVariant::Query).outcome,
                  RequestOutcome::Succeeded);
    // The loop below would pass on an empty list, so the arrival of both requests is asserted
    // first.
    ASSERT_TRUE(core.waitForRequests(2));
    for (const GuiWireMessage &request : core.requests())
        EXPECT_EQ(request.payload.size(), 48u);
}
