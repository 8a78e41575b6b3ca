// The main road through the real kbd_core: a saved camera chosen by number is
// connected over ONVIF, its stream reaches the decoder, and the joystick moves it;
// a search over multicast inside network namespaces of the test's own.
#include "device_files.h"
#include "gui_double.h"
#include "kbd_core_process.h"
#include "list_queue.h"
#include "onvif_camera.h"
#include "onvif_camera_netns.h"
#include "rtsp_camera.h"
#include "test_deadline.h"
#include "wait_until.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

template <typename Condition> bool eventually(Condition condition, int timeoutMs = 8000)
{
    return waitUntil(condition, timeoutMs);
}

GuiDevice guiDevice(int id, const char *ip, int port)
{
    return makeGuiDevice(id, ip, port);
}

void sendNumber(int type, int32_t number)
{
    guiRequest(type, &number, sizeof number, false);
}

class KbdCoreCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onvifCamera.start());
        ASSERT_NO_FATAL_FAILURE(serveStream("h264_320x240.h264"));
    }

    // The RTSP camera serving a clip, as the stream of every profile of the ONVIF camera.
    void serveStream(const std::string &clip)
    {
        RtspCameraOptions options;
        options.clipPath = std::string(KBD_RTSP_FIXTURE_DIR) + "/" + clip;
        rtspCamera = std::make_unique<RtspCamera>(options);
        ASSERT_TRUE(rtspCamera->start());
        onvifCamera.setAnswer("GetStreamUri", "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://127.0.0.1:" +
                                                  std::to_string(rtspCamera->port()) +
                                                  "/stream</tt:Uri><tt:Timeout>PT60S</tt:Timeout></trt:MediaUri>"
                                                  "</trt:GetStreamUriResponse>");
    }

    // Saves the camera and chooses it by its number, as the GUI program does.
    static void chooseSaved(const GuiDevice &camera)
    {
        ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera));
        sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, camera.id);
    }

    // The camera's server hangs (its TCP stack still takes every connection) while
    // a joystick move to it waits for its answer.
    void hangWithAMoveWaiting()
    {
        onvifCamera.setSilent(true);
        onvifCamera.clearRequests();
        JoystickSpeed speed = {8, 0};
        guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
        ASSERT_TRUE(eventually([&] { return onvifCamera.requests("ContinuousMove").size() == 1; }, 2000));
    }

    // The stand-in camera saved as camera 3, chosen and connected.
    void connectCameraThree(const KbdCoreProcess &core)
    {
        ASSERT_TRUE(core.serving());
        chooseSaved(guiDevice(3, "127.0.0.1", onvifCamera.port()));
        ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 10000)) << core.log();
    }

    KbdCoreOptions options() const
    {
        KbdCoreOptions options;
        options.environment = {{"KBD_MPP_JOURNAL", root.path("/mpp.journal")}};
        return options;
    }

    TestRoot root;
    GuiDouble gui;
    OnvifCamera onvifCamera;
    std::unique_ptr<RtspCamera> rtspCamera;
};

} // namespace

TEST_F(KbdCoreCamera, CameraChosenByNumberIsConnectedShownAndMoved)
{
    KbdCoreProcess core(root, options());
    ASSERT_TRUE(core.serving());
    GuiDevice camera = guiDevice(3, "127.0.0.1", onvifCamera.port());
    ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera));

    sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, 3);
    std::optional<GuiWireMessage> current = gui.takeNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE);
    ASSERT_TRUE(current);
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 10000)) << core.log();
    ASSERT_TRUE(rtspCamera->waitForRequests("PLAY", 1, 5000));
    // Frames reach the chip's decoder.
    EXPECT_TRUE(eventually([&] { return countFileLines(root.path("/mpp.journal"), "HI_MPI_VDEC_SendStream") >= 5; }))
        << root.readFile("/mpp.journal").substr(0, 2000);
    EXPECT_EQ(root.readFile(LAST_CONNECT_DEV_PATH).size(), sizeof(SavedDevice));

    // The joystick turns the camera right, then stops it (once the move is out: a stop
    // that comes while the move still waits to go makes it pointless, and it is dropped).
    onvifCamera.clearRequests();
    JoystickSpeed speed = {8, 0};
    guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
    ASSERT_TRUE(eventually([&] { return !onvifCamera.requests("ContinuousMove").empty(); }));
    guiRequest(GUI_MSG_KEY_PTZ_STOP, &speed, sizeof speed, false);
    ASSERT_TRUE(eventually([&] { return !onvifCamera.requests("Stop").empty(); }));
    std::vector<OnvifCameraRequest> moves = onvifCamera.requests("ContinuousMove");
    ASSERT_GE(moves.size(), 1u);
    // Speed 8 at the start grade 4: half the node's maximum.
    EXPECT_NE(moves.front().body.find("x=\"0.5\""), std::string::npos) << moves.front().body;
    EXPECT_EQ(core.log().find("admin123"), std::string::npos); // no password in the log
}

TEST_F(KbdCoreCamera, NumberOfACameraNotSavedClosesTheCameraShownBefore)
{
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));
    ASSERT_TRUE(rtspCamera->waitForPictures(5, 5000));
    std::string journal = root.path("/mpp.journal");
    ASSERT_TRUE(eventually([&] { return countFileLines(journal, "HI_MPI_VDEC_SendStream") >= 1; }));

    // Request 59 with camera 9 while camera 3 streams; then request 62 connects camera
    // 3 again and names camera 9.
    for (int type : {GUI_MSG_KEY_CHANGE_CAMERA, GUI_MSG_ONVIF_CONNECT_DEVICE}) {
        gui.clearNotifications();
        if (type == GUI_MSG_ONVIF_CONNECT_DEVICE) {
            int32_t three = 3;
            ASSERT_TRUE(guiRequest(type, &three, sizeof three));
            ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 10000)) << core.log();
            ASSERT_TRUE(rtspCamera->waitForPictures(rtspCamera->picturesSent() + 5, 5000));
            gui.clearNotifications();
        }
        int32_t missing = 9;
        if (type == GUI_MSG_KEY_CHANGE_CAMERA)
            sendNumber(type, missing);
        else
            ASSERT_TRUE(guiRequest(type, &missing, sizeof missing));
        ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED)) << type;
        gui.clearNotifications();
        // The stream of the camera before ends: no more frames to the decoder, and the
        // joystick no longer reaches that camera.
        ASSERT_TRUE(rtspCamera->waitForRequests("TEARDOWN", type == GUI_MSG_KEY_CHANGE_CAMERA ? 1 : 2, 3000)) << type;
        // Frames already queued may still reach the decoder until its channel goes.
        auto calls = [&](const char *name) { return countFileLines(journal, name); };
        ASSERT_TRUE(eventually([&] { return calls("HI_MPI_VDEC_DestroyChn") == calls("HI_MPI_VDEC_CreateChn"); }))
            << type;
        size_t frames = countFileLines(journal, "HI_MPI_VDEC_SendStream");
        onvifCamera.clearRequests();
        JoystickSpeed speed = {8, 0};
        guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(countFileLines(journal, "HI_MPI_VDEC_SendStream"), frames) << type;
        EXPECT_TRUE(onvifCamera.requests("ContinuousMove").empty()) << type;
        // Nothing to reconnect: no timer, no second failure.
        EXPECT_TRUE(onvifCamera.requests("GetCapabilities").empty()) << type;
        EXPECT_EQ(gui.notifications().size(), 0u) << type;
    }
}

TEST_F(KbdCoreCamera, CameraThatStopsAnsweringHoldsNeitherTheGuiNorTheStop)
{
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));

    ASSERT_NO_FATAL_FAILURE(hangWithAMoveWaiting());
    JoystickSpeed speed = {8, 0};
    auto stopSent = std::chrono::steady_clock::now();
    guiRequest(GUI_MSG_KEY_PTZ_STOP, &speed, sizeof speed, false);
    // Twenty taps more while the first move waits for its answer.
    for (int i = 0; i < 20; ++i) {
        guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
        guiRequest(GUI_MSG_KEY_PTZ_STOP, &speed, sizeof speed, false);
    }
    // The GUI socket answers at once all the while.
    for (int i = 0; i < 5; ++i) {
        auto asked = std::chrono::steady_clock::now();
        std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_GET_SYSTEM, nullptr, 0, true, 3000);
        ASSERT_TRUE(reply) << i;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, testDeadline(std::chrono::seconds(1))) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // The stop went out behind the one move that hung, not behind the taps queued
    // after it; the taps' moves were not sent to a camera that does not answer.
    ASSERT_TRUE(eventually([&] { return !onvifCamera.requests("Stop").empty(); }, 8000));
    // The move's own 5-s time-out, and a moment.
    EXPECT_LT(std::chrono::steady_clock::now() - stopSent,
              std::chrono::seconds(5) + testDeadline(std::chrono::seconds(1)));
    EXPECT_LE(onvifCamera.requests("ContinuousMove").size(), 3u); // the move, and the stop's own zero move

    // Answering again, the camera takes the next tap at once, in order.
    onvifCamera.setSilent(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    onvifCamera.clearRequests();
    guiRequest(GUI_MSG_KEY_PTZ_STOP, &speed, sizeof speed, false);
    ASSERT_TRUE(eventually([&] { return !onvifCamera.requests("Stop").empty(); }, 8000)) << core.log();
    onvifCamera.clearRequests();
    guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
    ASSERT_TRUE(eventually([&] { return !onvifCamera.requests("ContinuousMove").empty(); }, 3000));
    guiRequest(GUI_MSG_KEY_PTZ_STOP, &speed, sizeof speed, false);
    ASSERT_TRUE(eventually([&] { return !onvifCamera.requests("Stop").empty(); }, 3000));
    std::vector<OnvifCameraRequest> requests = onvifCamera.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.front().operation, "ContinuousMove");
    EXPECT_NE(requests.front().body.find("x=\"0.5\""), std::string::npos) << requests.front().body;
    EXPECT_EQ(requests.back().operation, "Stop");
}

TEST_F(KbdCoreCamera, ChangeFromACameraHungInACommandDoesNotWaitForIt)
{
    OnvifCamera next; // another camera: another address, as the list keeps one camera per address
    ASSERT_TRUE(next.start(0, "127.0.0.2"));
    next.setAnswer("GetStreamUri", OnvifCamera::streamUriAnswer(""));
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));
    GuiDevice four = guiDevice(4, "127.0.0.2", next.port());
    ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &four, sizeof four));

    // Camera 3 stops answering while it turns right.
    ASSERT_NO_FATAL_FAILURE(hangWithAMoveWaiting());
    auto chosen = std::chrono::steady_clock::now();
    sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, 4);
    ASSERT_TRUE(eventually([&] { return !next.requests().empty(); }, 10000)) << core.log();
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - chosen).count();
    EXPECT_LT(after, 1.0 * testTimeScale()) << "camera 4 asked first " << after << " s after its number";
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 10000)) << core.log();
    // Camera 3, left turning, is sent its stop once the move has waited out its time.
    EXPECT_TRUE(eventually([&] { return !onvifCamera.requests("Stop").empty(); }, 10000)) << core.log();
    EXPECT_NE(onvifCamera.lastBody("Stop").find("PanTilt>true"), std::string::npos) << onvifCamera.lastBody("Stop");
    onvifCamera.setSilent(false);
}

TEST_F(KbdCoreCamera, EveryKindOfKeyReachesTheCameraAsItsRequest)
{
    onvifCamera.setAnswer("GetPresets", "<tptz:GetPresetsResponse><tptz:Preset token=\"tok1\"><tt:Name>1</tt:Name>"
                                        "</tptz:Preset></tptz:GetPresetsResponse>");
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));

    OnvifPresetTour tour;
    std::memset(&tour, 0, sizeof tour);
    tour.num = 2;
    tour.presetNumInTour = 1;
    tour.spots[0].stayTime = 3;
    tour.spots[0].speed = 5.0f;
    std::strcpy(tour.spots[0].presetToken, "1");
    int32_t one = 1;
    struct Case {
        int type;
        const void *payload;
        size_t length;
        const char *operation;
        const char *inBody;
    } cases[] = {
        {GUI_MSG_KEY_ZOOM_PLUS, nullptr, 0, "ContinuousMove", "Zoom x=\"0.5\""},
        {GUI_MSG_KEY_ZOOM_PLUS_STOP, nullptr, 0, "Stop", "Zoom>true"},
        {GUI_MSG_KEY_FOCUS_PLUS, nullptr, 0, "Move", "Speed>7"},
        {GUI_MSG_KEY_FOCUS_PLUS_STOP, nullptr, 0, "Stop", ""},
        {GUI_MSG_KEY_AUTO_IRIS, nullptr, 0, "SetImagingSettings", "Mode>AUTO"},
        {GUI_MSG_KEY_IRIS_PLUS, nullptr, 0, "SetImagingSettings", "Iris>-2"},
        {GUI_MSG_KEY_GOTO_PRESET, &one, sizeof one, "GotoPreset", "tok1"},
        {GUI_MSG_KEY_SET_CRUISE, &tour, sizeof tour, "ModifyPresetTour", "M03S<"},
        {GUI_MSG_KEY_GOTO_CRUISE, &tour.num, sizeof tour.num, "OperatePresetTour", ">2<"},
        {GUI_MSG_KEY_GOTO_PATTERN, &one, sizeof one, "RunPattern", "pattern1"},
        {GUI_MSG_KEY_SET_RECALL, nullptr, 0, "SetHomePosition", ""},
    };
    for (const Case &c : cases) {
        onvifCamera.clearRequests();
        guiRequest(c.type, c.payload, c.length, false);
        ASSERT_TRUE(eventually([&] { return !onvifCamera.requests(c.operation).empty(); }, 5000))
            << c.type << " sent no " << c.operation;
        std::string body = onvifCamera.lastBody(c.operation);
        EXPECT_NE(body.find(c.inBody), std::string::npos) << c.type << ": " << body;
    }
}

TEST_F(KbdCoreCamera, TourWithAStayTimeBeyondTheCameraDurationIsRefused)
{
    onvifCamera.setAnswer("GetPresets", "<tptz:GetPresetsResponse>"
                                        "<tptz:Preset token=\"PresetToken_1\"><tt:Name>1</tt:Name></tptz:Preset>"
                                        "<tptz:Preset token=\"PresetToken_2\"><tt:Name>2</tt:Name></tptz:Preset>"
                                        "</tptz:GetPresetsResponse>");
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));

    OnvifPresetTour tour;
    std::memset(&tour, 0, sizeof tour);
    tour.num = 1;
    tour.presetNumInTour = 2;
    std::strcpy(tour.spots[0].presetToken, "1");
    std::strcpy(tour.spots[1].presetToken, "2");
    tour.spots[0].stayTime = 5;
    onvifCamera.clearRequests();
    // The camera's duration holds milliseconds in 64 bits: seconds beyond that, in
    // either direction and in any spot, refuse the whole tour.
    const int64_t largest = INT64_MAX / 1000;
    for (int64_t stay : {largest + 1, INT64_MAX, -largest - 1, INT64_MIN}) {
        tour.spots[1].stayTime = stay;
        guiRequest(GUI_MSG_KEY_SET_CRUISE, &tour, sizeof tour, false);
    }
    // Requests are carried out in order: once this one arrived, the others were refused.
    tour.spots[1].stayTime = 7;
    guiRequest(GUI_MSG_KEY_SET_CRUISE, &tour, sizeof tour, false);
    ASSERT_TRUE(eventually([&] { return onvifCamera.lastBody("ModifyPresetTour").find("M07S<") != std::string::npos; },
                           5000))
        << core.log();
    std::vector<OnvifCameraRequest> sent = onvifCamera.requests("ModifyPresetTour");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("M05S<"), std::string::npos) << sent[0].body;
    EXPECT_NE(sent[0].body.find(">PresetToken_2<"), std::string::npos) << sent[0].body;
}

TEST_F(KbdCoreCamera, BrokenStreamIsReportedAndTheCameraReconnected)
{
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));
    ASSERT_TRUE(rtspCamera->waitForPictures(5, 5000));
    struct stat saved;
    ASSERT_EQ(stat(root.path(LAST_CONNECT_DEV_PATH).c_str(), &saved), 0);
    rtspCamera->dropConnections();
    // Once the client has seen the break, the reconnect step reports it five seconds
    // later and connects again.
    EXPECT_TRUE(core.waitForLog("Device Disconnect...", 15000));
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED, 8000)) << core.log();
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 8000));
    EXPECT_TRUE(rtspCamera->waitForRequests("PLAY", 2, 5000));
    // The same camera again: the last connected camera stays as it was saved, and is
    // not logged as saved once more.
    struct stat again;
    ASSERT_EQ(stat(root.path(LAST_CONNECT_DEV_PATH).c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, saved.st_ino);
    EXPECT_EQ(countFileLines(root.path("/kbd_core.log"), "Save LastConnectDev"), 1u);
}

// A camera that falls silent and hangs up later: the break is reported once, so the
// reconnect step comes five seconds after the break, not five seconds after a second
// report of the same end by the no-frame watchdog.
TEST_F(KbdCoreCamera, StreamThatFallsSilentBeforeItBreaksIsReconnectedFiveSecondsAfterTheBreak)
{
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));
    ASSERT_TRUE(rtspCamera->waitForPictures(5, 5000));
    rtspCamera->stopSending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto broken = std::chrono::steady_clock::now();
    rtspCamera->dropConnections();
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED, 12000)) << core.log();
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - broken).count();
    EXPECT_GT(after, 4.5);
    EXPECT_LT(after, 5.0 + 2.0 * testTimeScale()) << core.log();
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 8000));
}

// Both profiles' streams larger than the decoder takes: after the second profile was
// tried, the camera is told failed once, with the size and the limits in the log, and
// tried again at the reconnect interval, not every two seconds.
TEST_F(KbdCoreCamera, CameraWhoseEveryProfileIsTooLargeIsToldFailedOnceAndTriedAgainAtTheReconnectInterval)
{
    const std::string bothProfiles = OnvifCamera::defaultAnswer("GetProfiles", "127.0.0.1", onvifCamera.port());
    const std::string secondProfile = "<trt:Profiles token=\"Profile_2\"";
    ASSERT_NE(bothProfiles.find(secondProfile), std::string::npos);
    const std::string firstProfileOnly =
        bothProfiles.substr(0, bothProfiles.find(secondProfile)) + "</trt:GetProfilesResponse>";
    struct Case {
        const char *name;
        bool oneProfile;
        const char *log;
    };
    for (const Case &c : {Case{"two profiles", false, "H264 stream of the second profile too large: 3840x2160, the limits "},
                          Case{"one profile", true, "H264 stream of the only profile too large: 3840x2160, the limits "}}) {
        SCOPED_TRACE(c.name);
        if (c.oneProfile)
            onvifCamera.setAnswer("GetProfiles", firstProfileOnly);
        ASSERT_NO_FATAL_FAILURE(serveStream("h264_3840x2160.h264"));
        gui.clearNotifications();
        KbdCoreProcess core(root, options());
        ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));
        // The first profile's stream is too large: the second profile's (or, on a camera
        // with one, the same) is opened a moment later.
        ASSERT_TRUE(rtspCamera->waitForRequests("PLAY", 2, 15000)) << core.log();
        gui.clearNotifications();
        EXPECT_TRUE(core.waitForLog(c.log, 8000)) << core.log();
        ASSERT_TRUE(rtspCamera->waitForRequests("PLAY", 3, 15000)) << core.log();
        std::vector<RtspCameraRequest> plays;
        for (const RtspCameraRequest &request : rtspCamera->requests()) {
            if (request.method == "PLAY")
                plays.push_back(request);
        }
        double between = std::chrono::duration<double>(plays[2].time - plays[1].time).count();
        EXPECT_GT(between, 5.0);
        int failed = 0;
        for (const GuiWireMessage &notification : gui.notifications())
            failed += notification.header.type == GUI_NOTIFY_TYPE_CONNECT_FAILED;
        EXPECT_EQ(failed, 1);
    }
}

TEST_F(KbdCoreCamera, UnreachableCameraIsReportedAndRetriedByTheTimer)
{
    KbdCoreProcess core(root, options());
    ASSERT_TRUE(core.serving());
    int port = onvifCamera.port();
    onvifCamera.stop();
    GuiDevice camera = guiDevice(4, "127.0.0.1", port);
    auto chosen = std::chrono::steady_clock::now(); // before the failure that arms the timer
    chooseSaved(camera);
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED, 10000)) << core.log();
    // One second later the timer's reconnect step reports the failure again and retries.
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - chosen, std::chrono::seconds(1));
    EXPECT_TRUE(core.waitForLog("Recive Device Disconnect Msg..."));
    EXPECT_TRUE(core.waitForLog("updateDev failed!", 5000));
}

TEST_F(KbdCoreCamera, ReconnectionTakesThePasswordStoredSinceTheSelection)
{
    onvifCamera.setAuth(OnvifCamera::Auth::Wsse);
    KbdCoreProcess core(root, options());
    ASSERT_TRUE(core.serving());
    GuiDevice camera = makeGuiDevice(5, "127.0.0.1", onvifCamera.port(), "admin", "wrong");
    chooseSaved(camera);
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED, 10000)) << core.log();
    // The user corrects the password while the reconnect cycle runs.
    GuiDevice corrected = makeGuiDevice(5, "127.0.0.1", onvifCamera.port(), "admin", "admin123");
    ASSERT_EQ(guiRequest(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, &corrected, sizeof corrected)->header.result, 1);
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 10000)) << core.log();
    // Stored just after the success is posted.
    SavedDevice last;
    ASSERT_TRUE(eventually([&] { return root.readFile(LAST_CONNECT_DEV_PATH).size() == sizeof last; }, 2000));
    std::memcpy(&last, root.readFile(LAST_CONNECT_DEV_PATH).data(), sizeof last);
    EXPECT_STREQ(last.password, "admin123");
}

TEST_F(KbdCoreCamera, SavedRecordOfTheCameraShownThatChangesItsLoginOrAddressReopensIt)
{
    onvifCamera.setAuth(OnvifCamera::Auth::Wsse);
    OnvifCamera moved; // where camera 3's record is moved at last
    ASSERT_TRUE(moved.start(0, "127.0.0.2"));
    moved.setAnswer("GetStreamUri", OnvifCamera::streamUriAnswer(""));
    KbdCoreProcess core(root, options());
    ASSERT_NO_FATAL_FAILURE(connectCameraThree(core));
    GuiDevice other = guiDevice(6, "127.0.0.9", 80);
    ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &other, sizeof other));
    onvifCamera.clearRequests();

    GuiDevice otherMoved = guiDevice(6, "127.0.0.9", 81);
    GuiDevice same = guiDevice(3, "127.0.0.1", onvifCamera.port());
    GuiDevice newPassword = makeGuiDevice(3, "127.0.0.1", onvifCamera.port(), "admin", "n3w-secret");
    GuiDevice newAddress = makeGuiDevice(3, "127.0.0.2", moved.port(), "admin", "n3w-secret");
    struct Case {
        const GuiDevice *saved;
        OnvifCamera *opened; // the camera opened again with the saved record, or none
    } cases[] = {
        {&otherMoved, nullptr}, // another camera's record
        {&same, nullptr},       // saved as it was
        {&newPassword, &onvifCamera},
        {&newAddress, &moved},
    };
    // The camera's password is changed on the camera first: moves are refused.
    onvifCamera.setCredentials("admin", "n3w-secret");
    for (const Case &c : cases) {
        gui.clearNotifications();
        std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, c.saved, sizeof *c.saved);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->header.result, 1);
        if (!c.opened)
            continue;
        // Reopened once, and only now: the records before changed nothing of camera 3's.
        ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 10000)) << c.saved->port << core.log();
        EXPECT_EQ(c.opened->requests("GetCapabilities").size(), 1u) << c.saved->port;
        c.opened->clearRequests();
        JoystickSpeed speed = {8, 0};
        guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
        ASSERT_TRUE(eventually([&] { return !c.opened->requests("ContinuousMove").empty(); })) << c.saved->port;
        EXPECT_TRUE(c.opened->requests("ContinuousMove").front().answered) << c.saved->port;
    }
    SavedDevice last;
    ASSERT_TRUE(eventually([&] {
        std::string file = root.readFile(LAST_CONNECT_DEV_PATH);
        if (file.size() != sizeof last)
            return false;
        std::memcpy(&last, file.data(), sizeof last);
        return std::strcmp(last.ip, "127.0.0.2") == 0;
    }));
    EXPECT_EQ(last.port, moved.port());
}

TEST_F(KbdCoreCamera, SearchFindsCamerasAndRefusesASecondSearchMeanwhile)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    OnvifDiscoveryResponder responder;
    // Three cameras behind one responder, answering out of address order, one twice.
    responder.setMatches({
        {"http://10.203.0.20:8899/onvif/device_service", "onvif://www.onvif.org/name/Gate", "tds:Device"},
        {"http://10.203.0.2:8899/onvif/device_service",
         "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"},
        {"http://10.203.0.100:80/onvif/device_service", "onvif://www.onvif.org/name/Hall", "tds:Device"},
        {"http://10.203.0.20:8899/onvif/device_service", "onvif://www.onvif.org/name/Gate", "tds:Device"},
    });
    ASSERT_TRUE(network.startResponder(responder));
    KbdCoreOptions inKeyboardNamespace = options();
    inKeyboardNamespace.netns = network.keyboardNamespace();
    KbdCoreProcess core(root, inKeyboardNamespace);
    ASSERT_TRUE(core.serving());

    std::optional<GuiWireMessage> first;
    std::thread search([&] { first = guiRequest(GUI_MSG_ONVIF_SEARCH_DEVICES, nullptr, 0, true, 20000); });
    ASSERT_TRUE(core.waitForLog("setFrontEndWorkEvent"));
    std::optional<GuiWireMessage> second = guiRequest(GUI_MSG_ONVIF_SEARCH_DEVICES, nullptr, 0, true, 3000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header.result, 0);
    search.join();
    responder.stop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->header.type, GUI_MSG_ONVIF_SEARCH_DEVICES);
    EXPECT_EQ(first->header.result, 1);
    ASSERT_EQ(first->payload.size(), 3 * sizeof(GuiSearchResult));
    GuiSearchResult found[3];
    std::memcpy(found, first->payload.data(), sizeof found);
    EXPECT_STREQ(found[0].ip, "10.203.0.2");
    EXPECT_EQ(found[0].port, 8899);
    EXPECT_STREQ(found[0].name, "Yard");
    EXPECT_STREQ(found[1].ip, "10.203.0.20");
    EXPECT_STREQ(found[2].ip, "10.203.0.100");
    EXPECT_EQ(found[2].port, 80);
    EXPECT_STREQ(found[2].name, "Hall");
}

TEST_F(KbdCoreCamera, SearchAnswerCarriesEveryCameraFound)
{
    OnvifDiscoveryNetwork network;
    if (!network.create() || !network.addCameraAddresses("10.203.4.0/24"))
        GTEST_SKIP() << "network namespaces are not available here";
    // More cameras than one message of the request buffer's size holds, each answering
    // from its own address.
    const int cameras = 146;
    std::vector<OnvifDiscoveryResponder::Match> matches;
    for (int host = 1; host <= cameras; ++host) {
        std::string ip = "10.203.4." + std::to_string(host);
        matches.push_back({"http://" + ip + "/onvif/device_service",
                           "onvif://www.onvif.org/name/Camera" + std::to_string(host), "tds:Device", ip});
    }
    OnvifDiscoveryResponder responder;
    responder.setMatches(matches);
    ASSERT_TRUE(network.startResponder(responder));
    KbdCoreOptions inKeyboardNamespace = options();
    inKeyboardNamespace.netns = network.keyboardNamespace();
    KbdCoreProcess core(root, inKeyboardNamespace);
    ASSERT_TRUE(core.serving());

    std::optional<GuiWireMessage> found = guiRequest(GUI_MSG_ONVIF_SEARCH_DEVICES, nullptr, 0, true, 20000);
    responder.stop();
    ASSERT_TRUE(found) << core.log();
    EXPECT_EQ(found->header.result, 1);
    EXPECT_EQ(found->header.len, int(GUI_HEADER_LEN + cameras * sizeof(GuiSearchResult)));
    ASSERT_EQ(found->payload.size(), cameras * sizeof(GuiSearchResult));
    std::vector<GuiSearchResult> results(cameras);
    std::memcpy(results.data(), found->payload.data(), found->payload.size());
    for (int host = 1; host <= cameras; ++host) {
        EXPECT_EQ(results[size_t(host - 1)].ip, "10.203.4." + std::to_string(host));
        EXPECT_EQ(results[size_t(host - 1)].name, "Camera" + std::to_string(host));
    }
}

TEST_F(KbdCoreCamera, SearchDroppedByAFullWorkQueueIsAnsweredAndTheNextOneTaken)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    // In the keyboard's own namespace, a camera that takes connections and never
    // answers: the front end's worker waits on it while work queues up.
    OnvifCamera hung;
    bool started = false;
    std::thread([&] { started = OnvifDiscoveryNetwork::enter(network.keyboardNamespace()) && hung.start(); }).join();
    ASSERT_TRUE(started);
    hung.setSilent(true);
    KbdCoreOptions inKeyboardNamespace = options();
    inKeyboardNamespace.netns = network.keyboardNamespace();
    KbdCoreProcess core(root, inKeyboardNamespace);
    ASSERT_TRUE(core.serving());
    GuiDevice camera = guiDevice(3, "127.0.0.1", hung.port());
    chooseSaved(camera);
    ASSERT_TRUE(eventually([&] { return !hung.requests().empty(); }));

    auto workItems = [&] { return countFileLines(root.path("/kbd_core.log"), "] setFrontEndWorkEvent"); };
    const size_t chosen = workItems(); // those of the saving and the choice
    std::optional<GuiWireMessage> first;
    std::thread search([&] { first = guiRequest(GUI_MSG_ONVIF_SEARCH_DEVICES, nullptr, 0, true, 8000); });
    ASSERT_TRUE(eventually([&] { return workItems() == chosen + 1; }));
    // A full queue of camera changes behind the search pushes it out; each is handed
    // on before the next comes, so only the front end's queue overflows.
    for (size_t i = 1; i <= LIST_QUEUE_MAX_COUNT; ++i) {
        sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, 9);
        ASSERT_TRUE(eventually([&] { return workItems() == chosen + 1 + i; })) << i;
    }
    search.join();
    ASSERT_TRUE(first) << "the dropped search was never answered";
    EXPECT_EQ(first->header.type, GUI_MSG_ONVIF_SEARCH_DEVICES);
    EXPECT_EQ(first->header.result, 0);
    // The next search is taken, not refused at once: its answer waits for the worker.
    std::optional<GuiWireMessage> next = guiRequest(GUI_MSG_ONVIF_SEARCH_DEVICES, nullptr, 0, true, 1000);
    EXPECT_FALSE(next) << "refused at once with result " << next->header.result;
}
