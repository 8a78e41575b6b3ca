// The front end connecting, changing, reconnecting and closing a camera, against a
// stand-in ONVIF camera and a stand-in RTSP camera on loopback, with the media kit
// stand-in decoding what arrives.
#include "camera_commands.h"
#include "device_files.h"
#include "front_end.h"
#include "mpp_stand_in.h"
#include "my_rtsp_client.h"
#include "onvif.h"
#include "onvif_camera.h"
#include "profile_select.h"
#include "reconnect_timer.h"
#include "rtsp_camera.h"
#include "sdk_medi_system.h"
#include "test_root.h"
#include "video_limits.h"
#include "wait_until.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Waits for a condition that another thread or the camera doubles bring about, giving up after
// five seconds unless the caller names another limit; the result is asserted on, so a timeout
// fails the test at the line that waited.
template <typename Condition> bool eventually(Condition condition, int timeoutMs = 5000)
{
    return waitUntil(condition, timeoutMs);
}

class FrontEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MyRtspClientSetRealtimePriority(false); }
    void SetUp() override
    {
        // SIGALRM ends a process by default, so an expiry in the middle of a test would kill the
        // whole run.
        signal(SIGALRM, SIG_IGN); // the reconnect timer is really armed
        mppStandInReset();
        videoLimits = videoLimitsForMemory(256);
        // Paired with SDKDeinitSystem in TearDown; it has to come before a test connects a camera
        // whose stream is to be decoded.
        ASSERT_EQ(SDKInitSystem(), 0);
        *getProfileSelect() = ProfileSelect{1, 0};
        // Zero cancels the timer and is also what reconnectTimerLastArmed then reports, so a 1 or
        // a 5 read later comes from the test itself.
        reconnectTimerArm(0);
        ASSERT_TRUE(onvifCamera.start());
        RtspCameraOptions options;
        // The clip is 320 pixels wide, which the first test checks on the decoded pictures.
        options.clipPath = std::string(KBD_RTSP_FIXTURE_DIR) + "/h264_320x240.h264";
        rtspCamera = std::make_unique<RtspCamera>(options);
        // The port is asked for in the URI reported below, so the camera has to be started first.
        ASSERT_TRUE(rtspCamera->start());
        // The camera reports its stream on an address the keyboard cannot reach.
        reportStream("rtsp://192.0.2.10:" + std::to_string(rtspCamera->port()) + "/stream");
    }
    // The camera is closed first, while the media system and both doubles still exist. Closing may
    // arm or leave a timer, so the timer is cancelled after it. A test may already have called
    // closeDev itself, so a second call has to be harmless.
    void TearDown() override
    {
        frontEnd.closeDev();
        reconnectTimerArm(0);
        SDKDeinitSystem();
    }

    // Replaces the double's whole GetStreamUri answer. The front end asks for it while connecting,
    // so a test has to call this before changeDev. An empty URI stands for a camera that offers no
    // stream.
    void reportStream(const std::string &uri)
    {
        onvifCamera.setAnswer("GetStreamUri", "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + uri +
                                                  "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                                                  "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>"
                                                  "<tt:Timeout>PT60S</tt:Timeout></trt:MediaUri>"
                                                  "</trt:GetStreamUriResponse>");
    }

    // The memset clears padding and the unused tails of the strings as well, because the saved
    // file is later compared with this structure byte by byte. Tests that need a different camera
    // change the id from 7 to 8.
    SavedDevice device(int port) const
    {
        SavedDevice d;
        std::memset(&d, 0, sizeof d);
        d.id = 7;
        d.port = port;
        std::strcpy(d.ip, "127.0.0.1");
        std::strcpy(d.username, "admin");
        std::strcpy(d.password, "admin123");
        return d;
    }

    // Empties the event queue and returns the types in order. takeEvent hands over a message that
    // the caller must free, and null ends the loop. Since the events are consumed, a second call
    // reports just what came after the first: the failed change and the failed reconnection below
    // each show a single event.
    std::vector<int> events()
    {
        std::vector<int> types;
        while (FrontEndMsg *event = frontEnd.takeEvent()) {
            types.push_back(event->type);
            std::free(event);
        }
        return types;
    }

    // The lambda's value passes through withConnectedCamera, which gives -1 when no camera is
    // connected, so a lost connection fails the comparison instead of dereferencing a missing
    // client.
    int32_t authType()
    {
        return frontEnd.withConnectedCamera([](Onvif &camera) { return camera.mOvifClient->authType; });
    }

    // Members are destroyed in reverse order: the front end goes before the cameras it talks to,
    // and the test root, which holds the saved files, goes last.
    TestRoot root;
    OnvifCamera onvifCamera;
    std::unique_ptr<RtspCamera> rtspCamera;
    FrontEnd frontEnd;
};

} // namespace

TEST_F(FrontEndTest, ChangeToAReachableCameraShowsItsVideo)
{
    SavedDevice camera = device(onvifCamera.port());
    ASSERT_EQ(frontEnd.changeDev(camera), 0);
    // changeDev does its work in the calling thread here, as run() was not called, so its event is
    // already queued when it returns.
    EXPECT_EQ(events(), (std::vector<int>{FRONT_END_MSG_ONVIF_CONNECT_SUCCESS}));
    EXPECT_EQ(reconnectTimerLastArmed(), 0u);
    EXPECT_TRUE(frontEnd.hasConnectedCamera());
    EXPECT_EQ(authType(), ONVIF_AUTH_WSSE_DIGEST);

    // The stream is opened on the camera's own address.
    ASSERT_TRUE(rtspCamera->waitForRequests("PLAY", 1, 5000));
    EXPECT_NE(rtspCamera->requests().front().uri.find("rtsp://127.0.0.1:"), std::string::npos);
    // Pictures are received and decoded while this thread waits, hence the polling and the longer
    // limit.
    EXPECT_TRUE(eventually([] { return mppStandInPictures().shown >= 5; }, 10000));
    EXPECT_EQ(mppStandInPictures().lastWidth, 320u);

    // The last connected camera, for the service's own eyes only.
    std::string saved = root.readFile(LAST_CONNECT_DEV_PATH);
    // The size is asserted first so that memcmp cannot read past a shorter file.
    ASSERT_EQ(saved.size(), sizeof(SavedDevice));
    EXPECT_EQ(std::memcmp(saved.data(), &camera, sizeof camera), 0);
    struct stat info;
    ASSERT_EQ(stat(root.path(LAST_CONNECT_DEV_PATH).c_str(), &info), 0);
    // The mask keeps the permission bits of group and others: mode 0600 gives 0 and passes, while
    // 0644 gives 044 and fails.
    EXPECT_EQ(info.st_mode & 077, 0u);

    frontEnd.closeDev();
    EXPECT_FALSE(frontEnd.hasConnectedCamera());
    EXPECT_TRUE(rtspCamera->waitForRequests("TEARDOWN", 1, 5000));
}

TEST_F(FrontEndTest, FailedChangeArmsOneSecondAndFailedReconnectFive)
{
    // Starting a double and stopping it yields a port that was free a moment ago, so the
    // connection is refused at once instead of running into a timeout. The port is read before the
    // stop.
    OnvifCamera refusing;
    ASSERT_TRUE(refusing.start());
    int port = refusing.port();
    refusing.stop(); // nobody answers there now
    ASSERT_EQ(frontEnd.changeDev(device(port)), -1);
    EXPECT_EQ(events(), (std::vector<int>{FRONT_END_MSG_ONVIF_CONNECT_FAILED}));
    EXPECT_EQ(reconnectTimerLastArmed(), 1u);
    EXPECT_FALSE(frontEnd.hasConnectedCamera());
    // The file records cameras that did connect, so a failed change must leave it unwritten.
    EXPECT_TRUE(root.readFile(LAST_CONNECT_DEV_PATH).empty());

    // updateDev takes no camera: it works on the one in mCurrentDev. Its failure arms five seconds
    // where a failed change armed one.
    EXPECT_EQ(frontEnd.updateDev(), -1);
    EXPECT_EQ(events(), (std::vector<int>{FRONT_END_MSG_ONVIF_CONNECT_FAILED}));
    EXPECT_EQ(reconnectTimerLastArmed(), 5u);

    // The camera comes back: the reconnection takes the current camera and cancels the timer.
    *frontEnd.mCurrentDev = device(onvifCamera.port());
    EXPECT_EQ(frontEnd.updateDev(), 0);
    EXPECT_EQ(events(), (std::vector<int>{FRONT_END_MSG_ONVIF_CONNECT_SUCCESS}));
    EXPECT_EQ(reconnectTimerLastArmed(), 0u);
}

TEST_F(FrontEndTest, HttpDigestWhenTheCameraRefusesWsSecurity)
{
    // The change to the other scheme happens within the one changeDev call, which still returns 0;
    // no reconnection is needed for it.
    onvifCamera.setAuth(OnvifCamera::Auth::HttpDigest);
    ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0);
    EXPECT_EQ(authType(), ONVIF_AUTH_HTTP_DIGEST);
}

TEST_F(FrontEndTest, CameraWithoutStreamOrPtzNodesIsConnectedWithDefaults)
{
    reportStream("");
    onvifCamera.setFault("GetNodes", "Sender", "not supported");
    // Set beforehand so that the check after connecting proves the flag was cleared, not merely
    // that it had been zero.
    getProfileSelect()->oversizeReconnectArmed = 1;
    ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0);
    EXPECT_EQ(getProfileSelect()->oversizeReconnectArmed, 0);
    // The checks on the client run inside the lambda, and just a plain number leaves it. Had the
    // lambda not run, the result would be -1 and not 254.
    int presets = frontEnd.withConnectedCamera([](Onvif &camera) {
        EXPECT_EQ(camera.mRtsp, nullptr);
        EXPECT_FLOAT_EQ(camera.mOvifClient->ptzNodes.continuousMovePanTiltY.yMax, 3.0f);
        return camera.mOvifClient->ptzNodes.maxPresetNumber;
    });
    EXPECT_EQ(presets, 254);
    // With an empty URI the front end does not even try the stream: the RTSP double saw no
    // connection.
    EXPECT_EQ(rtspCamera->connections(), 0);
}

// The order shows in the end state: the close is queued last, so had it run before the change, the
// camera would stay connected and the final wait would fail. The unknown item must neither stop
// the worker nor add an event to the one expected.
TEST_F(FrontEndTest, WorkItemsRunOnTheWorkerInOrder)
{
    ASSERT_EQ(frontEnd.run(), 0);
    FrontEndMsg work;
    std::memset(&work, 0, sizeof work);
    work.type = 999; // unknown: dropped
    frontEnd.setFrontEndWorkEvent(work);
    work.type = FRONT_END_WORK_CHANGE_DEV;
    work.device = device(onvifCamera.port());
    frontEnd.setFrontEndWorkEvent(work);
    work.type = FRONT_END_WORK_CLOSE_DEV;
    frontEnd.setFrontEndWorkEvent(work);
    std::vector<int> seen;
    // Each poll consumes the events it finds, so they are gathered in seen across polls.
    ASSERT_TRUE(eventually([&] {
        std::vector<int> more = events();
        seen.insert(seen.end(), more.begin(), more.end());
        return !seen.empty();
    }));
    EXPECT_EQ(seen, (std::vector<int>{FRONT_END_MSG_ONVIF_CONNECT_SUCCESS}));
    // The success event can be read while the close is still queued, so the disconnection is
    // waited for too.
    EXPECT_TRUE(eventually([&] { return !frontEnd.hasConnectedCamera(); }));
    frontEnd.stop();
}

TEST_F(FrontEndTest, CameraCommandsWaitForNothingWhenNoCameraIsConnected)
{
    // The lambda would return 0, so -1 shows that it was not called.
    EXPECT_EQ(frontEnd.withConnectedCamera([](Onvif &) { return 0; }), -1);
    ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0);
    // Connecting sends requests of its own; dropping them leaves the move as the one request
    // counted.
    onvifCamera.clearRequests();
    PtzControlParam param;
    std::memset(&param, 0, sizeof param);
    param.inputPanSpeed = 0.5f;
    EXPECT_EQ(frontEnd.withConnectedCamera([&](Onvif &camera) { return camera.ptzControl(ONVIF_CMD_PTZ_RIGHT, &param); }),
              0);
    EXPECT_EQ(onvifCamera.requests("ContinuousMove").size(), 1u);
}

TEST_F(FrontEndTest, CameraCommandsKeepTheirOrderAndOnlyTheLatestWaitingMotionOfAnAxis)
{
    // Commands name a preset by number while the camera wants a token, so the worker looks the
    // number up among these names: preset 2 becomes tok2.
    onvifCamera.setAnswer("GetPresets", "<tptz:GetPresetsResponse>"
                                        "<tptz:Preset token=\"tok1\"><tt:Name>1</tt:Name></tptz:Preset>"
                                        "<tptz:Preset token=\"tok2\"><tt:Name>2</tt:Name></tptz:Preset>"
                                        "</tptz:GetPresetsResponse>");
    ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0);
    CameraCommands commands(&frontEnd);
    ASSERT_EQ(commands.run(), 0);
    PtzControlParam move;
    std::memset(&move, 0, sizeof move);
    move.inputPanSpeed = move.inputTiltSpeed = move.inputZoomSpeed = 0.5f;
    auto preset = [](int number) {
        PtzControlParam param;
        std::memset(&param, 0, sizeof param);
        param.inputPresetNum = number;
        return param;
    };
    // The worker waits on a move the camera holds unanswered meanwhile.
    onvifCamera.setSilent(true);
    onvifCamera.clearRequests();
    ASSERT_EQ(commands.post(ONVIF_CMD_PTZ_UP, false, move), 0);
    // Once the camera has this move, the worker is known to be busy, so the commands posted next
    // really pile up in the queue. Without this wait some could be sent before a later one
    // replaces them.
    ASSERT_TRUE(eventually([&] { return onvifCamera.requests("ContinuousMove").size() == 1; }));
    // What should be left of these eight: preset 1, the pan stop (right and left before it are
    // dropped), the zoom stop (the zoom move is dropped), preset 2 and the last left. That left
    // stays because it was posted after the stop.
    struct Posted {
        int code;
        PtzControlParam param;
    } posted[] = {
        {ONVIF_CMD_PTZ_GOTO_PRESET, preset(1)}, {ONVIF_CMD_PTZ_RIGHT, move},        {ONVIF_CMD_PTZ_LEFT, move},
        {ONVIF_CMD_PTZ_STOP, move},            {ONVIF_CMD_PTZ_ZOOM_PLUS, move},    {ONVIF_CMD_PTZ_ZOOM_STOP, move},
        {ONVIF_CMD_PTZ_GOTO_PRESET, preset(2)}, {ONVIF_CMD_PTZ_LEFT, move},
    };
    for (const Posted &command : posted)
        ASSERT_EQ(commands.post(command.code, false, command.param), 0);
    // Drops the held move from the log. This has to precede the release, or requests sent right
    // after it could be erased too.
    onvifCamera.clearRequests();
    onvifCamera.setSilent(false);
    // Three moves are expected though one move command survives: a stop goes out as a
    // ContinuousMove followed by a Stop, and there are two stops. The last left makes the third.
    ASSERT_TRUE(eventually([&] { return onvifCamera.requests("GotoPreset").size() == 2 &&
                                        onvifCamera.requests("ContinuousMove").size() == 3; }));
    // Gives a move that should have been dropped time to show up in the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> operations;
    for (const OnvifCameraRequest &request : onvifCamera.requests())
        operations.push_back(request.operation);
    // The pan moves before the stop were never sent, nor the zoom move before its stop.
    EXPECT_EQ(operations, (std::vector<std::string>{"GetPresets", "GotoPreset", "ContinuousMove", "Stop",
                                                     "ContinuousMove", "Stop", "GetPresets", "GotoPreset",
                                                     "ContinuousMove"}));
    std::vector<OnvifCameraRequest> moves = onvifCamera.requests("ContinuousMove");
    // The first move belongs to the pan stop and so has speed zero; the third is the left, with
    // the pan speed 0.5 negated.
    EXPECT_NE(moves[0].body.find("x=\"0\""), std::string::npos) << moves[0].body;
    EXPECT_NE(moves[2].body.find("x=\"-0.5\""), std::string::npos) << moves[2].body;
    EXPECT_NE(onvifCamera.lastBody("GotoPreset").find("tok2"), std::string::npos);
    // The worker uses the front end through the pointer it was given, so it is stopped before
    // TearDown closes the camera.
    commands.stop();
}

TEST_F(FrontEndTest, ProfileSelectionFollowsTheCamera)
{
    // The second profile chosen for an earlier camera's over-size stream.
    getProfileSelect()->profileNumber = 2;
    ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0);
    EXPECT_EQ(getProfileSelect()->profileNumber, 1); // another camera than the current one
    EXPECT_NE(onvifCamera.lastBody("GetStreamUri").find("Profile_1"), std::string::npos)
        << onvifCamera.lastBody("GetStreamUri");

    // The same camera again keeps the second profile while it has one...
    getProfileSelect()->profileNumber = 2;
    // The reconnection keeps the current camera, so the choice of profile survives, unlike in the
    // change above.
    ASSERT_EQ(frontEnd.updateDev(), 0);
    EXPECT_EQ(getProfileSelect()->profileNumber, 2);
    // ...and falls back to the first when it has only one.
    onvifCamera.setAnswer("GetProfiles", "<trt:GetProfilesResponse><trt:Profiles token=\"Profile_1\" fixed=\"true\">"
                                         "<tt:Name>main</tt:Name></trt:Profiles></trt:GetProfilesResponse>");
    ASSERT_EQ(frontEnd.updateDev(), 0);
    EXPECT_EQ(getProfileSelect()->profileNumber, 1);
}

// The inode number tells a replaced file from one left alone, which equal contents could not.
// Reconnecting camera 7 must keep the inode; changing to camera 8 alters the id, so the file must
// be replaced.
TEST_F(FrontEndTest, LastConnectedCameraIsRewrittenOnlyWhenItChanges)
{
    ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0);
    struct stat first;
    ASSERT_EQ(stat(root.path(LAST_CONNECT_DEV_PATH).c_str(), &first), 0);
    ASSERT_EQ(frontEnd.updateDev(), 0);
    struct stat again;
    ASSERT_EQ(stat(root.path(LAST_CONNECT_DEV_PATH).c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino); // not replaced
    SavedDevice other = device(onvifCamera.port());
    other.id = 8;
    ASSERT_EQ(frontEnd.changeDev(other), 0);
    ASSERT_EQ(stat(root.path(LAST_CONNECT_DEV_PATH).c_str(), &again), 0);
    EXPECT_NE(again.st_ino, first.st_ino);
    // The length is passed because the structure holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(root.readFile(LAST_CONNECT_DEV_PATH), std::string(reinterpret_cast<const char *>(&other), sizeof other));
}

TEST_F(FrontEndTest, ACameraLeftWhileItMovesIsSentItsStop)
{
    OnvifCamera other;
    ASSERT_TRUE(other.start());
    // Without a stream the second camera adds no RTSP traffic; it serves just as somewhere to
    // change to.
    other.setAnswer("GetStreamUri", OnvifCamera::streamUriAnswer(""));
    SavedDevice otherCamera = device(other.port());
    otherCamera.id = 8;
    enum Leave { CHANGE, RECONNECT, CLOSE };
    // Each case moves the first camera, leaves it in one of three ways and lists the Stops due. A
    // diagonal move plus a zoom needs two, pan and tilt first, while axes already stopped by
    // command need none.
    struct Case {
        std::vector<int> commands;
        Leave leave;
        std::vector<const char *> stops; // what each Stop the camera gets on leaving stops
    } cases[] = {
        {{ONVIF_CMD_PTZ_RIGHT}, CHANGE, {"PanTilt>true"}},
        {{ONVIF_CMD_PTZ_ZOOM_PLUS}, RECONNECT, {"Zoom>true"}},
        {{ONVIF_CMD_PTZ_LEFT_UP, ONVIF_CMD_PTZ_ZOOM_MINUS}, CLOSE, {"PanTilt>true", "Zoom>true"}},
        {{ONVIF_CMD_PTZ_RIGHT, ONVIF_CMD_PTZ_STOP, ONVIF_CMD_PTZ_ZOOM_PLUS, ONVIF_CMD_PTZ_ZOOM_STOP}, CHANGE, {}},
    };
    PtzControlParam param;
    std::memset(&param, 0, sizeof param);
    param.inputPanSpeed = param.inputTiltSpeed = param.inputZoomSpeed = 0.5f;
    // Counts from one and is printed with failures to tell which case broke.
    int index = 0;
    for (const Case &c : cases) {
        ++index;
        // Every round begins by connecting the first camera again, whichever way the previous
        // round left it.
        ASSERT_EQ(frontEnd.changeDev(device(onvifCamera.port())), 0) << index;
        for (int code : c.commands)
            ASSERT_EQ(frontEnd.withConnectedCamera([&](Onvif &camera) { return camera.ptzControl(code, &param); }), 0)
                << index;
        // Forgets the moves and the commanded Stops, so what is counted below was caused by
        // leaving. In the fourth case this removes two Stops that would otherwise be counted.
        onvifCamera.clearRequests();
        switch (c.leave) {
        case CHANGE: ASSERT_EQ(frontEnd.changeDev(otherCamera), 0); break;
        case RECONNECT: ASSERT_EQ(frontEnd.updateDev(), 0); break;
        case CLOSE: frontEnd.closeDev(); break;
        }
        // Waits for at least the expected number; the exact comparison after it catches a surplus.
        // With no Stop expected the wait ends at once.
        ASSERT_TRUE(eventually([&] { return onvifCamera.requests("Stop").size() >= c.stops.size(); })) << index;
        std::vector<OnvifCameraRequest> stops = onvifCamera.requests("Stop");
        ASSERT_EQ(stops.size(), c.stops.size()) << index;
        for (size_t i = 0; i < stops.size(); ++i)
            EXPECT_NE(stops[i].body.find(c.stops[i]), std::string::npos) << index << ": " << stops[i].body;
        // The camera left is still after the last request it got.
        std::vector<OnvifCameraRequest> sent = onvifCamera.requests();
        // Positions count from one so that zero can mean none seen. A move followed by a Stop as
        // the first two requests gives 1 and 2, which passes; a move after the last Stop would
        // fail, and no request of either kind gives 0 and 0, which passes.
        size_t lastMove = 0, lastStop = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].operation == "ContinuousMove")
                lastMove = i + 1;
            if (sent[i].operation == "Stop")
                lastStop = i + 1;
        }
        EXPECT_GE(lastStop, lastMove) << index;
    }
}
