// The RTSP client library against the RTSP camera double on loopback: the request
// sequence and headers on the wire, authentication, keep-alive, each event, frames.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gst_rtsp_peer.h"
#include "my_rtsp_client.h"
#include "my_rtsp_client_internal.h"
#include "process_use.h"
#include "rtsp_camera.h"
#include "rtsp_recorder.h"
#include "test_deadline.h"

namespace {
using Clock = std::chrono::steady_clock;
typedef std::vector<uint8_t> Bytes;
// Compared against the whole User-Agent header of each request in the ordering test, so a change
// to the client's string must be made here too.
const char userAgent[] = "zandor rtsp client v0.0.2_20181115";

// The clip name is joined to the fixture directory. The codec must match what the clip holds,
// since it is passed on separately; options not set here keep the camera double's defaults.
RtspCameraOptions clipOptions(const std::string &clip, const std::string &codec = "H264")
{
    RtspCameraOptions options;
    options.clipPath = std::string(KBD_RTSP_FIXTURE_DIR) + "/" + clip;
    options.codec = codec;
    return options;
}

// Signed: b minus a, so the earlier time goes first.
double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Holds one camera double, one client handle and one recorder. A test starts the camera first,
// because its URL is needed to open the client, then waits on the recorder, then closes the client
// before reading the camera's request log. The client is given the recorder's address, so it must
// be closed before the recorder is rebuilt or destroyed.
class RtspClientTest : public ::testing::Test {
protected:
    // Neither setting takes a handle, so they cover the clients of all these tests. The case in
    // which DESCRIBE is never answered needs the reply timeout to run out within its 4 s wait.
    static void SetUpTestSuite()
    {
        MyRtspClientSetRealtimePriority(false);
        myRtspSetReplyTimeout(1500000);
    }
    void startCamera(const RtspCameraOptions &options)
    {
        // The new camera is built before reset() deletes the old one, but start() runs only once
        // the old one is gone. A loop may therefore call this again without resetting the camera
        // itself.
        camera.reset(new RtspCamera(options));
        ASSERT_TRUE(camera->start());
    }
    // Overwrites the handle, so an earlier client must have been closed first. A maxFrameBytes of
    // 0 skips the size call and leaves the library's default in force. A failed ASSERT here
    // returns from this helper only; the test goes on to its next line.
    void open(const std::string &url, const char *user = "admin", const char *password = "secret",
              uint32_t keepAlive = MY_RTSP_KEEP_ALIVE_GET_PARAMETER, uint32_t maxFrameBytes = 0)
    {
        handle = MyRtspClientCreate();
        ASSERT_NE(handle, nullptr);
        if (maxFrameBytes) {
            ASSERT_EQ(MyRtspClientSetMaxFrameSize(handle, maxFrameBytes), 0);
        }
        // Registered before the stream is opened, so that the first frame or event already finds
        // the recorder.
        ASSERT_EQ(MyRtspClientSetCallback(handle, RtspRecorder::callback, &recorder), 0);
        // Makes the camera send RTP inside the RTSP connection, which is why the tests expect a
        // Transport header with interleaved channels.
        ASSERT_EQ(MyRtspClientSetParam(handle, MY_RTSP_PARAM_STREAM_USING_TCP, 1), 0);
        ASSERT_EQ(MyRtspClientSetParam(handle, MY_RTSP_PARAM_VERBOSITY, 0), 0);
        ASSERT_EQ(MyRtspClientSetParam(handle, MY_RTSP_PARAM_KEEP_ALIVE, keepAlive), 0);
        ASSERT_EQ(MyRtspClientOpenStream(handle, url.c_str(), user, password), 0);
    }
    // A recorder with nothing recorded, for the next stream of the same test.
    void freshRecorder()
    {
        // Destroys and rebuilds the recorder in place, so its address stays the same. No client
        // may be open meanwhile, as its thread could be inside the callback. Without this, the
        // events and frames of an earlier stream would satisfy the next stream's waits at once.
        recorder.~RtspRecorder();
        new (&recorder) RtspRecorder();
    }
    void closeClient()
    {
        // The null check and the reset below let a test close the client itself and TearDown call
        // this again without effect. EXPECT rather than ASSERT lets the destroy run even when the
        // close reports an error.
        if (handle) {
            EXPECT_EQ(MyRtspClientCloseStream(handle), 0);
            EXPECT_EQ(MyRtspClientDestroy(handle), 0);
            handle = nullptr;
        }
    }
    void TearDown() override
    {
        // Also reached when an ASSERT ended the test early. The client goes first, while the
        // camera is still there to receive its TEARDOWN.
        closeClient();
        camera.reset();
    }
    // Gaps in seconds between keep-alive requests, the first one measured from PLAY. With PLAY at
    // 0 s and GET_PARAMETER at 1.0 s and 2.0 s the result is {1.0, 1.0}.
    std::vector<double> intervalsOf(const std::string &method) const
    {
        std::vector<double> result;
        // The clock's zero value stands for "no request seen yet".
        Clock::time_point previous{};
        for (const auto &request : camera->requests()) {
            if (request.method == "PLAY" || request.method == method) {
                // For OPTIONS, the request that opens the session finds no previous time and adds
                // nothing; PLAY then replaces it as the starting point, so the set-up time never
                // counts as an interval.
                if (previous != Clock::time_point{} && request.method == method) {
                    result.push_back(secondsBetween(previous, request.time));
                }
                previous = request.time;
            }
        }
        return result;
    }

    std::unique_ptr<RtspCamera> camera;
    MyRtspClient *handle = nullptr;
    // Declared last and so destroyed first among the members, which is one more reason why
    // TearDown has to end the client before destruction begins.
    RtspRecorder recorder;
};
} // namespace

// Calls on a null handle must return -1 rather than crash, and a handle that was never opened must
// still close and destroy normally.
TEST(MyRtspClientApi, NullHandleAndUnknownParameters)
{
    EXPECT_EQ(MyRtspClientSetParam(nullptr, MY_RTSP_PARAM_KEEP_ALIVE, 2), -1);
    EXPECT_EQ(MyRtspClientSetCallback(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(MyRtspClientOpenStream(nullptr, "rtsp://127.0.0.1/", "", ""), -1);
    EXPECT_EQ(MyRtspClientCloseStream(nullptr), -1);
    EXPECT_EQ(MyRtspClientDestroy(nullptr), -1);
    MyRtspClient *handle = MyRtspClientCreate();
    ASSERT_NE(handle, nullptr);
    // The accepted ids run from 256 to 261; 255 and 262 probe just outside each end.
    struct {
        uint32_t id;
        int result;
    } cases[] = {{255, -1}, {256, 0}, {257, 0}, {258, 0}, {259, 0}, {260, 0}, {261, 0}, {262, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(MyRtspClientSetParam(handle, c.id, 7), c.result) << c.id;
    }
    // The loop wrote 7 to each accepted id, so reading 7 back shows that the keep-alive mode is
    // stored as given, even though it is not one of the modes used elsewhere here.
    EXPECT_EQ(getMyRtspKeepAliveMode(handle), 7u);
    // A missing URL is refused without starting a stream, which the close below depends on.
    EXPECT_EQ(MyRtspClientOpenStream(handle, nullptr, "", ""), -1);
    // Closed without ever opening: nothing to join, no client.
    EXPECT_EQ(MyRtspClientCloseStream(handle), 0);
    EXPECT_EQ(MyRtspClientDestroy(handle), 0);
}

TEST_F(RtspClientTest, RequestsInOrderWithTheirHeadersAndOneFramePerPicture)
{
    startCamera(clipOptions("h264_slices_320x240.h264"));
    open(camera->url());
    ASSERT_TRUE(recorder.waitForFrames(30, 5000));
    closeClient();
    // The camera logs requests on its own side of the connection, so the list is compared only
    // after TEARDOWN has had time to arrive.
    EXPECT_TRUE(camera->waitForRequests("TEARDOWN", 1, 1000));
    EXPECT_EQ(camera->methods(), (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"}));
    for (const auto &request : camera->requests()) {
        EXPECT_EQ(request.header("User-Agent"), userAgent) << request.method;
        EXPECT_EQ(request.header("Authorization"), "") << request.method;
    }
    auto requests = camera->requests();
    // The indices follow the order just compared: 0 OPTIONS, 1 DESCRIBE, 2 SETUP, 3 PLAY, 4
    // TEARDOWN.
    EXPECT_EQ(requests[0].uri, camera->url());
    EXPECT_EQ(requests[1].header("Accept"), "application/sdp");
    EXPECT_EQ(requests[2].uri, camera->url() + "/track1");
    EXPECT_EQ(requests[2].header("Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1");
    // The id comes from the camera's answer to SETUP, so PLAY is the first request here that can
    // carry it.
    EXPECT_EQ(requests[3].header("Session"), "12345678");
    EXPECT_EQ(requests[3].header("Range"), "npt=0.000-");
    EXPECT_EQ(requests[4].header("Session"), "12345678");
    EXPECT_TRUE(recorder.events().empty());

    auto frames = recorder.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].info.kind, unsigned(MY_RTSP_FRAME_IDR));
    size_t keys = 0;
    for (const auto &frame : frames) {
        EXPECT_EQ(frame.info.codec, unsigned(MY_RTSP_CODEC_H264));
        EXPECT_EQ(frame.info.width, 320);
        EXPECT_EQ(frame.info.height, 240);
        EXPECT_EQ(frame.info.length, frame.data.size());
        // Guards the reads of bytes 3 and 4 below: the last byte of the four-byte start code and
        // the NAL header after it.
        ASSERT_GE(frame.data.size(), 5u);
        EXPECT_EQ(frame.data[3], 1);
        if (frame.info.kind == MY_RTSP_FRAME_IDR) {
            keys++;
            // The low five bits of an H.264 NAL header are its type: 0x67 & 0x1F is 7, an SPS.
            EXPECT_EQ(frame.data[4] & 0x1F, 7); // SPS first
            // The length includes the four-byte start code, so only a value above 4 means that the
            // set has content.
            EXPECT_GT(frame.info.spsLength, 4u);
            EXPECT_GT(frame.info.ppsLength, 4u);
        }
    }
    // Four slices per picture, still one frame each.
    EXPECT_LE(frames.size(), camera->picturesSent());
    // Leaves room for two pictures sent but not delivered by the time of the close: with 32 sent,
    // 30 to 32 frames pass. One frame per slice would give about 128 and break the upper bound
    // above.
    EXPECT_GE(frames.size() + 2, camera->picturesSent());
    EXPECT_GE(keys, 1u);
}

// Basic only when it is the only scheme offered: never the password in the clear
// to a camera that also takes Digest.
TEST_F(RtspClientTest, BasicAndDigestCredentialsAreAnsweredOnce)
{
    // The third round offers both schemes and must be answered with Digest, as the prefix check
    // below expects for everything but plain Basic.
    for (auto auth : {RtspCameraOptions::AUTH_BASIC, RtspCameraOptions::AUTH_DIGEST,
                      RtspCameraOptions::AUTH_BASIC_AND_DIGEST}) {
        RtspCameraOptions options = clipOptions("h264_320x240.h264");
        options.auth = auth;
        freshRecorder();
        startCamera(options);
        open(camera->url());
        ASSERT_TRUE(recorder.waitForFrames(3, 5000)) << auth;
        closeClient();
        EXPECT_TRUE(camera->waitForRequests("TEARDOWN", 1, 1000));
        // OPTIONS is challenged and sent again; the rest carry the credentials at once.
        EXPECT_EQ(camera->methods(),
                  (std::vector<std::string>{"OPTIONS", "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"}));
        auto requests = camera->requests();
        EXPECT_EQ(requests[0].header("Authorization"), "");
        // Starts at 1 because request 0 goes out before the camera has sent any challenge.
        for (size_t i = 1; i < requests.size(); i++) {
            // rfind with position 0 can match only at the start of the header, so a result of 0
            // means "begins with this scheme" and a missing header gives npos.
            EXPECT_EQ(requests[i].header("Authorization").rfind(auth == RtspCameraOptions::AUTH_BASIC ? "Basic " : "Digest ", 0), 0u)
                << requests[i].method;
        }
        EXPECT_TRUE(recorder.events().empty());
    }
}

TEST_F(RtspClientTest, WrongPasswordGivesEventThreeAndNothingElse)
{
    RtspCameraOptions options = clipOptions("h264_320x240.h264");
    options.auth = RtspCameraOptions::AUTH_DIGEST;
    startCamera(options);
    open(camera->url(), "admin", "wrong");
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_USERNAME_PASSWORD_ERROR, 3000));
    // Time for a second event to show up; the comparison of the whole list then proves that there
    // was just one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(recorder.events(), (std::vector<uint32_t>{MY_RTSP_EVENT_USERNAME_PASSWORD_ERROR}));
    closeClient();
    // Checks which methods occur, not how often, so the number of retries stays open. What it
    // rules out is a SETUP or PLAY after the refusal.
    for (const auto &method : camera->methods()) {
        EXPECT_TRUE(method == "OPTIONS" || method == "DESCRIBE") << method;
    }
}

TEST_F(RtspClientTest, RefusedConnectionGivesEventFive)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then reads
    // back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd); // a port nobody listens on
    // The port is held in network byte order and has to be converted before it goes into the URL.
    // No camera is started in this test.
    open("rtsp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/stream");
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_DESCRIBE_FAILED, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(recorder.events(), (std::vector<uint32_t>{MY_RTSP_EVENT_DESCRIBE_FAILED}));
}

TEST_F(RtspClientTest, ScriptedFailuresGiveTheirEvents)
{
    // One scripted fault per case, with the single event it must produce and the exact requests
    // that must have been sent by then.
    struct Case {
        const char *name;
        RtspCameraOptions options;
        uint32_t event;
        std::vector<std::string> methods; // before TEARDOWN, if any
    };
    std::vector<Case> cases;
    {
        Case c{"DESCRIBE 404", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_DESCRIBE_FAILED, {"OPTIONS", "DESCRIBE"}};
        c.options.failStatus["DESCRIBE"] = 404;
        cases.push_back(c);
    }
    {
        Case c{"DESCRIBE never answered", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_DESCRIBE_FAILED,
               {"OPTIONS", "DESCRIBE"}};
        // Nothing comes back at all, so the event can only follow from the reply timeout set for
        // the suite.
        c.options.silentMethods = {"DESCRIBE"};
        cases.push_back(c);
    }
    {
        Case c{"hang-up on DESCRIBE", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_DESCRIBE_FAILED,
               {"OPTIONS", "DESCRIBE"}};
        // Here the connection closes instead of staying silent, yet the event is the same as for
        // an error status.
        c.options.closeOnMethods = {"DESCRIBE"};
        cases.push_back(c);
    }
    {
        Case c{"SDP without media", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_DESCRIBE_FAILED,
               {"OPTIONS", "DESCRIBE"}};
        // A well-formed session description without an m= line: DESCRIBE itself succeeds, but
        // there is nothing to set up, and this counts as a failed DESCRIBE.
        c.options.sdpOverride = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\n";
        cases.push_back(c);
    }
    {
        Case c{"no SDP at all", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_DESCRIBE_FAILED, {"OPTIONS", "DESCRIBE"}};
        c.options.sdpOverride = "hello";
        cases.push_back(c);
    }
    {
        // PLAY still follows a failed SETUP.
        Case c{"SETUP 454", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_SETUP_FAILED,
               {"OPTIONS", "DESCRIBE", "SETUP", "PLAY"}};
        c.options.failStatus["SETUP"] = 454;
        cases.push_back(c);
    }
    {
        Case c{"PLAY 500", clipOptions("h264_320x240.h264"), MY_RTSP_EVENT_STREAM_ENDED,
               {"OPTIONS", "DESCRIBE", "SETUP", "PLAY"}};
        // A refused PLAY has no event of its own: it is reported as the end of the stream.
        c.options.failStatus["PLAY"] = 500;
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshRecorder();
        startCamera(c.options);
        open(camera->url());
        EXPECT_TRUE(recorder.waitForEvent(c.event, 4000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(recorder.events(), (std::vector<uint32_t>{c.event}));
        closeClient();
        auto methods = camera->methods();
        // TEARDOWN is not waited for here and may or may not have been logged, so it is taken off
        // before the comparison.
        if (!methods.empty() && methods.back() == "TEARDOWN") {
            methods.pop_back();
        }
        EXPECT_EQ(methods, c.methods);
        camera.reset();
    }
}

TEST_F(RtspClientTest, RtcpByeAndTheEndOfThePlayRangeEndTheStream)
{
    startCamera(clipOptions("h264_320x240.h264"));
    open(camera->url());
    ASSERT_TRUE(recorder.waitForFrames(5, 5000));
    camera->sendBye();
    EXPECT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_STREAM_ENDED, 2000));
    // The first stream is closed before the recorder is renewed below; otherwise its STREAM_ENDED
    // would satisfy the second wait immediately.
    closeClient();
    camera.reset();

    RtspCameraOptions options = clipOptions("h264_320x240.h264");
    // The camera announces a stream 1.2 s long, and the client must end it on its own when that
    // time is up, without a BYE.
    options.sdpRange = "npt=0-1.2";
    startCamera(options);
    freshRecorder();
    // Taken before the open, so the measured time also includes the handshake. That can only
    // lengthen it: 1.2 s stays a firm lower bound, and the upper one, 2.5 s at a time scale of 1,
    // leaves room for the set-up.
    Clock::time_point opened = Clock::now();
    open(camera->url());
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_STREAM_ENDED, 3000));
    double after = secondsBetween(opened, recorder.firstEventTime());
    EXPECT_GE(after, 1.2);
    EXPECT_LT(after, 1.2 + 1.3 * testTimeScale());
}

TEST_F(RtspClientTest, KeepAliveAtHalfTheSessionTimeoutByTheListedMethod)
{
    // GET_PARAMETER is used only when it is both asked for and listed by the camera. Not listed,
    // the client falls back to OPTIONS; with mode 1 it uses OPTIONS even though the other is
    // listed.
    struct Case {
        bool listed;
        uint32_t mode;
        const char *method;
    } cases[] = {{true, MY_RTSP_KEEP_ALIVE_GET_PARAMETER, "GET_PARAMETER"},
                 {false, MY_RTSP_KEEP_ALIVE_GET_PARAMETER, "OPTIONS"},
                 {true, 1, "OPTIONS"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        RtspCameraOptions options = clipOptions("h264_320x240.h264");
        // Half of 2 s gives the 1.0 s interval checked below and keeps the test short.
        options.sessionTimeout = 2;
        options.listGetParameter = c.listed;
        startCamera(options);
        open(camera->url(), "admin", "secret", c.mode);
        // One OPTIONS already belongs to the opening of the session, so three must be seen for two
        // keep-alives; for GET_PARAMETER two are enough.
        size_t before = std::string(c.method) == "OPTIONS" ? 1 : 0;
        ASSERT_TRUE(camera->waitForRequests(c.method, before + 2, 4000)) << ::testing::PrintToString(camera->methods());
        closeClient();
        auto intervals = intervalsOf(c.method);
        ASSERT_GE(intervals.size(), 2u);
        for (double interval : intervals) {
            EXPECT_NEAR(interval, 1.0, 0.25);
        }
        for (const auto &request : camera->requests()) {
            // Request 3 is PLAY. Only later requests are keep-alives that must name the session;
            // the opening OPTIONS was sent before there was one.
            if (request.method == c.method && request.time > camera->requests()[3].time) {
                EXPECT_EQ(request.header("Session"), "12345678");
            }
        }
        camera.reset();
    }
}

TEST_F(RtspClientTest, NoKeepAliveWhenTurnedOff)
{
    RtspCameraOptions options = clipOptions("h264_320x240.h264");
    // A keep-alive at half of this would fall due every 0.5 s, so the 1.5 s wait below would catch
    // one in the exact list of methods.
    options.sessionTimeout = 1;
    startCamera(options);
    open(camera->url(), "admin", "secret", MY_RTSP_KEEP_ALIVE_OFF);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    closeClient();
    EXPECT_TRUE(camera->waitForRequests("TEARDOWN", 1, 1000));
    EXPECT_EQ(camera->methods(), (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"}));
}

TEST_F(RtspClientTest, SilenceWhileStreamingGivesEventEightOnceThenCloseTearsDown)
{
    startCamera(clipOptions("h264_320x240.h264"));
    open(camera->url());
    ASSERT_TRUE(recorder.waitForFrames(3, 5000));
    camera->stopSending();
    Clock::time_point silent = Clock::now();
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_RECV_TIMEOUT, 8000));
    double after = secondsBetween(silent, recorder.firstEventTime());
    // Slightly under five seconds, because the last frame arrived a little before the clock was
    // read.
    EXPECT_GT(after, 4.9);
    EXPECT_LT(after, 6.0 + 0.5 * testTimeScale()); // counted in whole seconds of the last frame
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.events(), (std::vector<uint32_t>{MY_RTSP_EVENT_RECV_TIMEOUT}));
    closeClient();
    // The timeout is only a report: the session still exists on the camera, so the close must
    // still send TEARDOWN.
    EXPECT_TRUE(camera->waitForRequests("TEARDOWN", 1, 1000)) << ::testing::PrintToString(camera->methods());
}

// The end of the connection is the end of the stream, reported as it is read,
// not five seconds later by the watchdog.
TEST_F(RtspClientTest, DroppedConnectionEndsTheStreamAtOnce)
{
    startCamera(clipOptions("h264_320x240.h264"));
    open(camera->url());
    ASSERT_TRUE(recorder.waitForFrames(3, 5000));
    // Read before the drop, so the measured delay cannot come out too short.
    Clock::time_point dropped = Clock::now();
    camera->dropConnections();
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_STREAM_ENDED, 3000));
    EXPECT_LT(secondsBetween(dropped, recorder.firstEventTime()), 1.0 * testTimeScale());
    EXPECT_EQ(recorder.events(), (std::vector<uint32_t>{MY_RTSP_EVENT_STREAM_ENDED}));
    closeClient();
    EXPECT_EQ(camera->connections(), 1) << "no new connection after the drop";
}

TEST_F(RtspClientTest, CloseRightAfterOpenEndsAtOnce)
{
    RtspCameraOptions options = clipOptions("h264_320x240.h264");
    // Leaves the client waiting for its very first answer, so the close has to interrupt a pending
    // reply rather than sit out its timeout.
    options.silentMethods = {"OPTIONS"};
    startCamera(options);
    open(camera->url());
    ASSERT_TRUE(camera->waitForRequests("OPTIONS", 1, 2000));
    EXPECT_EQ(MyRtspClientOpenStream(handle, camera->url().c_str(), "", ""), -1); // one stream per handle
    Clock::time_point start = Clock::now();
    closeClient();
    EXPECT_LT(secondsBetween(start, Clock::now()), 0.2 * testTimeScale());
    // A close asked for by the owner is not a failure and must not be reported as one.
    EXPECT_TRUE(recorder.events().empty());
}

// A waiting client thread wakes for a socket, a due task or a close, never just to
// look at the clock: with the camera silent while streaming (the watchdog five
// seconds away) and after the camera dropped the connection (nothing due at all).
TEST_F(RtspClientTest, WaitingClientThreadWakesOnlyForWorkAndACloseEndsTheWaitAtOnce)
{
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped connection" : "silent stream");
        startCamera(clipOptions("h264_320x240.h264"));
        freshRecorder();
        open(camera->url());
        ASSERT_TRUE(recorder.waitForFrames(3, 5000));
        if (dropped) {
            camera->dropConnections();
            ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_STREAM_ENDED, 3000));
        } else {
            camera->stopSending();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // what was on its way
        // The recorder notes the thread its callback ran on, which is the client's own thread. At
        // least one callback must have come first, hence the wait for frames above.
        pid_t clientThread = recorder.callingThread();
        // Takes a reading of the whole process and removes every thread but the client's, so the
        // camera's and the test's own threads do not count towards the wakes.
        auto clientThreadUse = [clientThread] {
            ProcessUse use = processUse(getpid());
            use.threads.erase(std::remove_if(use.threads.begin(), use.threads.end(),
                                             [&](const ThreadUse &thread) { return thread.tid != clientThread; }),
                              use.threads.end());
            return use;
        };
        ProcessUse before = clientThreadUse();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ProcessUse used = usedBetween(before, clientThreadUse());
        // A thread that had exited would show no wakes and pass the limit below for the wrong
        // reason.
        ASSERT_EQ(used.threads.size(), 1u) << "the client thread still runs";
        // A 10-ms scheduler step would be 100 wakes.
        EXPECT_LT(used.switches(), 5) << perMinuteTable(used, 1.0);

        Clock::time_point closing = Clock::now();
        closeClient();
        EXPECT_LT(secondsBetween(closing, Clock::now()), 0.2 * testTimeScale());
        // The silent round ends well before the five-second watchdog, so it must have no event at
        // all.
        EXPECT_EQ(recorder.events(), dropped ? std::vector<uint32_t>{MY_RTSP_EVENT_STREAM_ENDED} : std::vector<uint32_t>{});
        camera.reset();
    }
}

// The owner restarts its reconnect delay on every report: after the dropped connection
// ended the stream, the watchdog does not report the same end five seconds later.
TEST_F(RtspClientTest, DroppedConnectionIsReportedOnceAndNotAgainByTheWatchdog)
{
    startCamera(clipOptions("h264_320x240.h264"));
    open(camera->url());
    ASSERT_TRUE(recorder.waitForFrames(3, 5000));
    camera->dropConnections();
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_STREAM_ENDED, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(6500)); // past the watchdog's 6 s
    EXPECT_EQ(recorder.events(), (std::vector<uint32_t>{MY_RTSP_EVENT_STREAM_ENDED}));
}

TEST_F(RtspClientTest, AudioIsSetUpAndPlayedButOnlyVideoIsDelivered)
{
    RtspCameraOptions options = clipOptions("h264_320x240.h264");
    options.audioTrack = true;
    startCamera(options);
    open(camera->url());
    // Ten frames, so that audio packets have had a chance to be delivered by mistake before the
    // codecs are checked.
    ASSERT_TRUE(recorder.waitForFrames(10, 5000));
    closeClient();
    EXPECT_TRUE(camera->waitForRequests("TEARDOWN", 1, 1000));
    EXPECT_EQ(camera->methods(),
              (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY", "TEARDOWN"}));
    // Request 3 is the second SETUP. The first track took channels 0-1, so this one gets 2-3, and
    // it names the session that the first SETUP created.
    EXPECT_EQ(camera->requests()[3].header("Transport"), "RTP/AVP/TCP;unicast;interleaved=2-3");
    EXPECT_EQ(camera->requests()[3].header("Session"), "12345678");
    for (const auto &frame : recorder.frames()) {
        EXPECT_EQ(frame.info.codec, unsigned(MY_RTSP_CODEC_H264));
    }
}

// The sets from the SDP (H.264's sprop-parameter-sets, H.265's sprop-vps, -sps and
// -pps) in front of every key picture, each behind its start code, and the picture
// size read from the SDP's SPS.
TEST_F(RtspClientTest, ParameterSetsOnlyInTheSdpStillLeadEveryKeyPicture)
{
    struct Case {
        const char *clip;
        const char *codec;
    } cases[] = {{"h264_320x240.h264", "H264"}, {"h265_320x240.h265", "H265"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        bool h265 = std::string(c.codec) == "H265";
        RtspCameraOptions options = clipOptions(c.clip, c.codec);
        // Removes the sets from the RTP stream, so those found in the frames can only have come
        // from the SDP.
        options.inBandParameterSets = false;
        freshRecorder();
        startCamera(options);
        open(camera->url());
        ASSERT_TRUE(recorder.waitForFrames(30, 5000));
        closeClient();
        size_t keys = 0;
        for (const auto &frame : recorder.frames()) {
            if (frame.info.kind != MY_RTSP_FRAME_IDR) {
                continue;
            }
            keys++;
            EXPECT_EQ(frame.info.vpsLength > 0, h265);
            // The sets lie in the frame in this order. H.264 has no VPS, so its first length is 0
            // and that slot is skipped below.
            uint32_t lengths[3] = {frame.info.vpsLength, frame.info.spsLength, frame.info.ppsLength};
            unsigned types[3] = {32, h265 ? 33u : 7u, h265 ? 34u : 8u};
            size_t at = 0;
            for (int i = 0; i < 3; i++) {
                if (lengths[i] == 0) {
                    continue;
                }
                ASSERT_GT(lengths[i], 4u);
                EXPECT_EQ(Bytes(frame.data.begin() + long(at), frame.data.begin() + long(at) + 4), (Bytes{0, 0, 0, 1}));
                uint8_t header = frame.data[at + 4];
                // H.265 keeps the type in bits 1 to 6 of the first header byte, H.264 in the low
                // five: 0x40 >> 1 is 32, a VPS, and 0x68 & 0x1F is 8, a PPS.
                EXPECT_EQ(h265 ? (header >> 1) & 0x3F : header & 0x1F, types[i]) << i;
                // Each length includes its start code, so the sum lands exactly on the start code
                // of the next set.
                at += lengths[i];
            }
            EXPECT_EQ(frame.info.width, 320);
            EXPECT_EQ(frame.info.height, 240);
        }
        EXPECT_GE(keys, 1u);
        camera.reset();
    }
}

// A stream from its IDR picture (IDR_N_LP), and one joined at a CRA picture (x265's open GOP),
// whose two RASL pictures follow it marked as leading.
TEST_F(RtspClientTest, H265StreamKeysOnItsRandomAccessPictureWithAllThreeSets)
{
    // Slice type 20 is IDR_N_LP and 21 is CRA; leading is the number of frames right after the key
    // picture that must be marked as such.
    struct Case {
        const char *clip;
        unsigned keySliceType;
        size_t leading;
    } cases[] = {{"h265_320x240.h265", 20, 0}, {"h265_cra_start_320x240.h265", 21, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clip);
        freshRecorder();
        startCamera(clipOptions(c.clip, "H265"));
        open(camera->url());
        ASSERT_TRUE(recorder.waitForFrames(30, 5000));
        closeClient();
        auto frames = recorder.frames();
        // Holds for the CRA clip too: a stream joined there reports its first picture as a key
        // frame although it is not an IDR picture.
        EXPECT_EQ(frames[0].info.kind, unsigned(MY_RTSP_FRAME_IDR));
        EXPECT_EQ(frames[0].info.codec, unsigned(MY_RTSP_CODEC_H265));
        EXPECT_GT(frames[0].info.vpsLength, 4u);
        EXPECT_EQ((frames[0].data[4] >> 1) & 0x3F, 32);
        // The three sets fill the front of the frame, so their lengths add up to the offset of the
        // slice's start code, and its header follows four bytes later.
        size_t slice = frames[0].info.vpsLength + frames[0].info.spsLength + frames[0].info.ppsLength;
        EXPECT_EQ((frames[0].data[slice + 4] >> 1) & 0x3F, c.keySliceType);
        EXPECT_EQ(frames[0].info.width, 320);
        // For the CRA clip frames 1 and 2 must be leading and 3 to 7 ordinary; for the other clip,
        // with leading at 0, all seven must be ordinary.
        for (size_t i = 1; i < 8; i++) {
            EXPECT_EQ(frames[i].info.kind, unsigned(i <= c.leading ? MY_RTSP_FRAME_LEADING : MY_RTSP_FRAME_NON_IDR))
                << i;
        }
        EXPECT_GE(frames.size() + 2, camera->picturesSent() > 30 ? 30u : camera->picturesSent());
        camera.reset();
    }
}

// A picture is delivered whole when the frame size allows it, and dropped whole
// (never cut) when it does not; the pictures around it still come.
TEST_F(RtspClientTest, PicturesUpToTheFrameSizeArriveWholeLargerOnesNotAtAll)
{
    std::string clip = std::string(KBD_MEDIA_CLIP_DIR) + "/h264_2592x1944_intra.h264";
    auto pictures = RtspCamera::loadClip(clip, false);
    // The size a delivered key frame must have, worked out from the clip: each NAL unit of the
    // first picture plus a four-byte start code, without SEI.
    size_t keyBytes = 0;
    for (const auto &nal : pictures[0].nalUnits) {
        if ((nal[0] & 0x1F) != 6) { // SEI is not passed on
            keyBytes += 4 + nal.size();
        }
    }
    // The premise of the last case: if the picture fitted the default limit, a size of 0 could not
    // show it being dropped.
    ASSERT_GT(keyBytes, size_t(MY_RTSP_DEFAULT_MAX_FRAME_BYTES));
    EXPECT_EQ(MyRtspClientSetMaxFrameSize(nullptr, 1000), -1);
    // 8 MiB must let the key picture through and 100 KiB must not. 0 makes open() skip the size
    // call, which tests the default limit.
    struct Case {
        uint32_t maxFrameBytes;
        bool keyDelivered;
    } cases[] = {{8 * 1024 * 1024, true}, {100 * 1024, false}, {0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxFrameBytes);
        RtspCameraOptions options;
        options.clipPath = clip;
        freshRecorder();
        startCamera(options);
        open(camera->url(), "admin", "secret", MY_RTSP_KEEP_ALIVE_GET_PARAMETER, c.maxFrameBytes);
        // Has to succeed in the dropping cases too, which shows that losing the large picture does
        // not stop the stream.
        ASSERT_TRUE(recorder.waitForFrames(6, 5000));
        closeClient();
        uint32_t limit = c.maxFrameBytes ? c.maxFrameBytes : uint32_t(MY_RTSP_DEFAULT_MAX_FRAME_BYTES);
        size_t keys = 0;
        for (const auto &frame : recorder.frames()) {
            // The limit covers the picture alone. The parameter sets put in front of it are not
            // counted, so a frame's total length may exceed the limit by their size.
            EXPECT_LE(frame.info.length - frame.info.spsLength - frame.info.ppsLength, limit);
            if (frame.info.kind == MY_RTSP_FRAME_IDR) {
                keys++;
                // An exact match, so a picture that was cut short would fail even though it stays
                // under the limit.
                EXPECT_EQ(frame.info.length, keyBytes);
            }
        }
        EXPECT_EQ(keys > 0, c.keyDelivered);
        camera.reset();
    }
}

TEST_F(RtspClientTest, ClientThreadAskingForRealtimePriorityStillStreams)
{
    startCamera(clipOptions("h264_320x240.h264"));
    // The setting belongs to the process, not to a handle. It has to be on before the client is
    // opened and is switched off right after, so later tests do not inherit it. Only streaming is
    // checked, not which priority was granted.
    MyRtspClientSetRealtimePriority(true);
    open(camera->url());
    MyRtspClientSetRealtimePriority(false);
    EXPECT_TRUE(recorder.waitForFrames(3, 5000));
}

namespace {
// acceptBasic decides whether the server lets a client in with Basic credentials; the server
// offers both schemes in its challenge.
GstRtspPeer::Options peerOptions(bool acceptBasic)
{
    GstRtspPeer::Options options;
    options.clipPath = std::string(KBD_RTSP_FIXTURE_DIR) + "/h264_320x240.h264";
    options.acceptBasic = acceptBasic;
    return options;
}
} // namespace

// Against GStreamer's RTSP server, which challenges with Basic first and Digest
// second: it takes only Digest here, so a stream at all shows the choice.
TEST_F(RtspClientTest, GstreamerServerOfferingBasicAndDigestIsAnsweredWithDigest)
{
    // With Basic refused, a client that answered the first scheme offered would get no frames.
    GstRtspPeer peer(peerOptions(false));
    std::string error;
    ASSERT_TRUE(peer.start(&error)) << error;
    open(peer.url());
    ASSERT_TRUE(recorder.waitForFrames(10, 5000)) << ::testing::PrintToString(recorder.events());
    EXPECT_TRUE(recorder.events().empty());
    size_t keys = 0;
    for (const auto &frame : recorder.frames()) {
        keys += frame.info.kind == MY_RTSP_FRAME_IDR;
        EXPECT_EQ(frame.info.width, 320);
    }
    EXPECT_GE(keys, 1u);
    // The peer is local to the test and is gone before TearDown runs, so the client is closed here
    // while the server still exists.
    closeClient();
}

TEST_F(RtspClientTest, GstreamerServerDroppingTheClientEndsTheStreamAtOnce)
{
    GstRtspPeer peer(peerOptions(true));
    std::string error;
    ASSERT_TRUE(peer.start(&error)) << error;
    open(peer.url());
    ASSERT_TRUE(recorder.waitForFrames(10, 5000));
    Clock::time_point dropped = Clock::now();
    peer.dropClients();
    ASSERT_TRUE(recorder.waitForEvent(MY_RTSP_EVENT_STREAM_ENDED, 3000));
    // Well short of the watchdog's five seconds, so the event must come from the closed connection
    // itself.
    EXPECT_LT(secondsBetween(dropped, recorder.firstEventTime()), 1.0 * testTimeScale());
    closeClient();
}

