// The live view against the core double: the connection displays and their delayed
// forms, switching cameras, the key table before and after a connection, the menu and
// the relays of sound and language.
#include "gui_double.h"
#include "gui_test_support.h"
#include "live_view_support.h"
#include "maindlg.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <cstring>
#include <functional>

namespace {

// Tests compare these with the whole style sheet text of a widget, so even a changed space in the
// window's sheet makes them fail.
const QString white = QStringLiteral("background-color:transparent;font-size:30px;color:rgb(255, 255, 255);");
const QString red = QStringLiteral("background-color:transparent;font-size:30px;color:rgb(204, 0, 0);");

QString zh(const char *text)
{
    // Decodes the literal as UTF-8 explicitly, so the result does not depend on the locale the
    // test runs in.
    return QString::fromUtf8(text);
}

} // namespace

// ---- Connection displays ----

TEST_F(LiveViewTest, StartUpWithTheLastCameraShowsSuccessThenItsNumberAndAddress)
{
    // The state before any notification: bare prefixes, no value, and the entry fields hidden.
    EXPECT_EQ(text("devnumber"), "ID:");
    EXPECT_EQ(text("devstate"), "IP:");
    EXPECT_EQ(text("devvalue"), "");
    EXPECT_FALSE(view->cameraReady());
    for (const char *hidden : {"function", "funvalue", "presetpoint", "presetnum", "presetspeed", "speedvalue",
                               "presettime", "timevalue"})
        EXPECT_FALSE(shown(hidden)) << hidden;

    SavedDevice camera = savedDevice(3, "192.168.1.31");
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &camera);
    EXPECT_EQ(text("devvalue"), "") << "the device is only stored";
    EXPECT_EQ(delayedDisplaysPending(), 0);
    notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
    EXPECT_EQ(text("devvalue"), zh("连接成功"));
    EXPECT_EQ(styleOf("devvalue"), white);
    EXPECT_TRUE(view->cameraReady());
    // The success makes the camera ready at once, but its number becomes the current one with the
    // delayed display: 0 here, 3 after runDelayedDisplays(). Code that reads currentDeviceId() in
    // between still sees the old number.
    EXPECT_EQ(view->currentDeviceId(), 0);
    EXPECT_EQ(delayedDisplaysPending(), 1);
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_connect_succeeded"));

    runDelayedDisplays();
    EXPECT_EQ(text("devnumber"), "ID:3");
    EXPECT_EQ(text("devvalue"), "192.168.1.31");
    for (const char *status : {"devnumber", "devstate", "devvalue"})
        EXPECT_EQ(styleOf(status), white) << status;
    EXPECT_EQ(view->currentDeviceId(), 3);
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_connected"));
}

TEST_F(LiveViewTest, NoCameraToConnectTurnsRedLater)
{
    notify(GUI_NOTIFY_TYPE_NO_DEVICE);
    EXPECT_EQ(text("devvalue"), zh("无设备连接!"));
    EXPECT_EQ(styleOf("devvalue"), white);
    // The text stays the same and the colour is what changes: white at once, red once the delayed
    // display has run.
    runDelayedDisplays();
    EXPECT_EQ(text("devnumber"), "ID:");
    EXPECT_EQ(text("devvalue"), zh("无设备连接!"));
    for (const char *status : {"devnumber", "devstate", "devvalue"})
        EXPECT_EQ(styleOf(status), red) << status;
    // Having no device is a steady state, unlike a failed connection, so the blink timer stays
    // off.
    EXPECT_FALSE(view->findChild<QTimer *>(QStringLiteral("connFailTimer"))->isActive());
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_no_device"));
}

TEST_F(LiveViewTest, ACameraNumberWithoutSavedCameraConnectsThenBlinksNoDevice)
{
    // The camera key opens the entry, the digit fills it and confirm sends it. Nothing is written
    // to the core before the confirm, hence the single request.
    keys({KEY_CAMERA, digitKey(7), KEY_CONFIRM});
    expectRequests(sent(), {{GUI_MSG_KEY_CHANGE_CAMERA, int32Bytes(7)}}, "camera 7");
    EXPECT_EQ(text("devnumber"), "ID:7");
    EXPECT_EQ(text("devvalue"), zh("设备连接中..."));
    // A typed number becomes current at the confirm, without waiting for a report from the core. A
    // camera that the core announces itself has to wait for its delayed display.
    EXPECT_EQ(view->currentDeviceId(), 7);
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_connecting"));

    SavedDevice unknown = savedDevice(7, "");
    // The report has to precede the result, because the failure notification carries no device.
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &unknown);
    notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
    EXPECT_EQ(text("devvalue"), zh("连接失败!"));
    EXPECT_EQ(styleOf("devvalue"), red);
    runDelayedDisplays();
    EXPECT_EQ(text("devnumber"), "ID:7");
    EXPECT_EQ(text("devvalue"), zh("无此设备!"));
    QTimer *blink = view->findChild<QTimer *>(QStringLiteral("connFailTimer"));
    EXPECT_TRUE(blink->isActive());
    EXPECT_EQ(blink->interval(), 1000);
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_failed"));
    // Called directly in place of a tick of the one-second timer, so the test need not wait. The
    // first call writes the text that already stands there, the second swaps it for the failure
    // message.
    view->setConnFail();
    EXPECT_EQ(text("devvalue"), zh("无此设备!"));
    view->setConnFail();
    EXPECT_EQ(text("devvalue"), zh("连接失败!"));
    saveOverlayScreenshot(view.get(), QStringLiteral("liveview_failed_blink"));
}

TEST_F(LiveViewTest, AFailedCameraBlinksItsOwnAddressUntilANewConnectionSucceeds)
{
    // This camera has an address, so the blink alternates between that address and the failure
    // message.
    SavedDevice camera = savedDevice(4, "10.0.0.4");
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &camera);
    notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
    runDelayedDisplays();
    EXPECT_EQ(text("devnumber"), "ID:4");
    EXPECT_EQ(text("devvalue"), "10.0.0.4");
    // The core announces another camera: until its result the blink stays with the
    // camera whose number is shown.
    SavedDevice next = savedDevice(5, "10.0.0.5");
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &next);
    view->setConnFail();
    view->setConnFail();
    view->setConnFail();
    EXPECT_EQ(text("devvalue"), "10.0.0.4");
    notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
    runDelayedDisplays();
    // The blink timer has to stop with the success, or its next tick would write over the address
    // of camera 5.
    EXPECT_FALSE(view->findChild<QTimer *>(QStringLiteral("connFailTimer"))->isActive());
    EXPECT_EQ(text("devnumber"), "ID:5");
    EXPECT_EQ(text("devvalue"), "10.0.0.5");
    EXPECT_EQ(styleOf("devnumber"), white);
}

TEST_F(LiveViewTest, TheStatusLineShowsTheNumberAndAddressOfTheCameraTheCoreReports)
{
    makeReady(3, "10.0.0.3");
    // Typed 5, but the core reports camera 6 (its reconnection of another camera).
    keys({KEY_CAMERA, digitKey(5), KEY_CONFIRM});
    // Takes the change request for camera 5 away; this test is about what is displayed.
    sent();
    SavedDevice other = savedDevice(6, "10.0.0.6");
    // From here three numbers are in play: 5 was typed, 6 is reported and connects, and 8 is
    // announced before the display of 6 has run. The status line and currentDeviceId() must both
    // settle on 6.
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &other);
    notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
    // A newer camera is announced before the delayed display runs: it still shows the
    // camera that connected.
    SavedDevice newer = savedDevice(8, "10.0.0.8");
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &newer);
    runDelayedDisplays();
    EXPECT_EQ(text("devnumber"), "ID:6");
    EXPECT_EQ(text("devvalue"), "10.0.0.6");
    EXPECT_EQ(view->currentDeviceId(), 6);

    // An address that fills its field shows as the 15 characters it can hold.
    SavedDevice full = savedDevice(9, "");
    // Fills the field to its last byte, so no zero ends the text inside it. Whoever reads the
    // address has to stop at the size of the field, or it would run on into the bytes behind it.
    std::memset(full.ip, '1', sizeof full.ip);
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &full);
    notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
    runDelayedDisplays();
    EXPECT_EQ(text("devvalue"), QString(15, QLatin1Char('1')));
}

TEST_F(LiveViewTest, TheLaterDelayedDisplayWins)
{
    // Both results arrive before either display has run. If the timer of the success survived
    // beside that of the failure, two displays would be pending and each would write the same
    // status line.
    SavedDevice camera = savedDevice(3, "10.0.0.3");
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &camera);
    notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
    notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
    EXPECT_EQ(delayedDisplaysPending(), 1) << "the newer result's display replaces the older one's";
    runDelayedDisplays();
    EXPECT_EQ(styleOf("devvalue"), red);
    EXPECT_EQ(text("devvalue"), "10.0.0.3");
    // The failure also takes back the readiness that the success had given a moment earlier.
    EXPECT_FALSE(view->cameraReady());
    EXPECT_TRUE(view->findChild<QTimer *>(QStringLiteral("connFailTimer"))->isActive());
}

TEST_F(LiveViewTest, ANewerStateEndsTheDisplayAndBlinkOfAnOlderFailure)
{
    // shownAtOnce is the text right after the newer notification, shownLater the text once its
    // delayed display has run. style refers to the constants above and copies nothing.
    struct Case {
        int newer;
        const char *shownAtOnce, *shownLater;
        const QString &style;
    } cases[] = {
        {GUI_NOTIFY_TYPE_NO_DEVICE, "无设备连接!", "无设备连接!", red},
        {GUI_NOTIFY_TYPE_CONNECT_SUCCESS, "连接成功", "10.0.0.12", white},
    };
    // Looked up once for all runs, which holds because no run here rebuilds the window. The four
    // runs, two states by two timings, therefore also start from whatever the previous run left.
    QTimer *blink = view->findChild<QTimer *>(QStringLiteral("connFailTimer"));
    for (const Case &c : cases) {
        // The newer state before the failure's delayed display, and after it.
        for (bool failureShown : {false, true}) {
            std::string what = std::to_string(c.newer) + (failureShown ? " while blinking" : " at once");
            SavedDevice camera = savedDevice(12, "10.0.0.12");
            notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &camera);
            notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
            if (failureShown) {
                runDelayedDisplays();
                ASSERT_TRUE(blink->isActive()) << what;
            }
            notify(c.newer);
            EXPECT_EQ(text("devvalue"), zh(c.shownAtOnce)) << what;
            EXPECT_FALSE(blink->isActive()) << what;
            // In the runs where the failure's display has not been shown yet, its timer must have
            // been replaced. Two pending displays here would mean that the failure can still come
            // back over the newer state.
            EXPECT_EQ(delayedDisplaysPending(), 1) << what;
            runDelayedDisplays();
            EXPECT_EQ(text("devvalue"), zh(c.shownLater)) << what;
            EXPECT_EQ(styleOf("devvalue"), c.style) << what;
            // Checked again after the display, since that is the moment at which an older failure
            // would have started its blink.
            EXPECT_FALSE(blink->isActive()) << what << ": nothing writes over it";
            if (c.newer == GUI_NOTIFY_TYPE_NO_DEVICE && failureShown)
                saveOverlayScreenshot(view.get(), QStringLiteral("liveview_no_device_after_failure"));
        }
    }
}

// ---- Previous and next camera ----

TEST_F(LiveViewTest, PreviousAtTheLowestNumberAndNextAtTheHighestSendNothing)
{
    // 1 and 999 are the ends of the number range. The window refuses to go past them by itself,
    // with a caption and without asking the core.
    struct Case {
        int id;
        int key;
        const char *caption;
    } cases[] = {{1, KEY_PREVIOUS, "ID MIN"}, {999, KEY_NEXT, "ID MAX"}};
    for (const Case &c : cases) {
        // A new window for each case, so that the caption of the first cannot satisfy the checks
        // of the second.
        makeView();
        makeReady(c.id, "10.0.0.1");
        key(c.key);
        expectRequests(sent(), {}, c.caption);
        EXPECT_EQ(text("function"), c.caption);
        EXPECT_TRUE(shown("function"));
        if (c.id == 1)
            saveOverlayScreenshot(view.get(), QStringLiteral("liveview_id_min"));
        // The caption is taken down by a delayed display as well.
        runDelayedDisplays();
        EXPECT_FALSE(shown("function")) << c.caption;
        // A refused switch leaves the camera ready. An accepted one withdraws that at once, so
        // keys for the camera would be refused until the next result.
        EXPECT_TRUE(view->cameraReady());
    }
}

TEST_F(LiveViewTest, ASecondSwitchBeforeTheAnswerSendsNothing)
{
    makeReady(3, "10.0.0.3");
    key(KEY_NEXT);
    // The payload is the number the search starts from, 3, and not the number wanted. Which camera
    // comes next is for the core to say, and it answers with a notification below.
    expectRequests(sent(), {{GUI_MSG_KEY_NEXT_DEVICE, int32Bytes(3)}}, "next");
    EXPECT_EQ(text("function"), zh("后一设备"));
    EXPECT_FALSE(view->cameraReady());
    // One pending switch blocks both directions, not just a repeat of the same key.
    keys({KEY_NEXT, KEY_PREVIOUS});
    expectRequests(sent(), {}, "while the switch is pending");

    SavedDevice chosen = savedDevice(4, "10.0.0.4");
    notify(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &chosen);
    EXPECT_EQ(text("devnumber"), "ID:4");
    EXPECT_EQ(text("devvalue"), zh("设备连接中..."));
    // The answer names the camera but does not end the switch; the connection result does. Up to
    // then a further press must not reach the core.
    key(KEY_PREVIOUS);
    expectRequests(sent(), {}, "until the connection result");
    notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
    runDelayedDisplays();
    EXPECT_EQ(text("devvalue"), "10.0.0.4");
    // The payload is now 4, which shows that the chosen camera has become the starting point of
    // the next search.
    key(KEY_PREVIOUS);
    expectRequests(sent(), {{GUI_MSG_KEY_PREVIOUS_DEVICE, int32Bytes(4)}}, "previous");
}

TEST_F(LiveViewTest, NoOtherCameraKeepsTheCurrentOneAsReadyAsItWas)
{
    // connected decides what the camera was before the key, and the answer must bring back exactly
    // that: ready after a success, refused after a failure.
    struct Case {
        bool connected;
        int key;
        const char *notice;
    } cases[] = {{true, KEY_PREVIOUS, "已是最前设备"}, {false, KEY_NEXT, "已是最后设备"}};
    for (const Case &c : cases) {
        makeView();
        SavedDevice camera = savedDevice(3, "10.0.0.3");
        notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &camera);
        notify(c.connected ? GUI_NOTIFY_TYPE_CONNECT_SUCCESS : GUI_NOTIFY_TYPE_CONNECT_FAILED);
        runDelayedDisplays();
        key(c.key);
        // Drops the switch request, so that the comparison after the zoom key sees the zoom alone.
        sent();
        // The core answers with the camera that is already current, 3 for 3. That is how it says
        // there is none further on, and the key pressed decides which of the two notices appears.
        notify(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &camera);
        EXPECT_EQ(text("presetpoint"), zh(c.notice));
        EXPECT_TRUE(shown("presetpoint"));
        // A failed camera stays refused for the lens keys; a connected one works again.
        EXPECT_EQ(view->cameraReady(), c.connected) << c.notice;
        key(KEY_ZOOM_PLUS);
        expectRequests(sent(),
                       c.connected ? std::vector<ExpectedRequest>{{GUI_MSG_KEY_ZOOM_PLUS, ""}}
                                   : std::vector<ExpectedRequest>{},
                       c.notice);
        if (c.connected)
            saveOverlayScreenshot(view.get(), QStringLiteral("liveview_first_device"));
        runDelayedDisplays();
        EXPECT_FALSE(shown("presetpoint"));
        // One more press must send again. A switch still marked as pending would swallow it, and
        // the keypad could then no longer leave this camera.
        key(c.key);
        EXPECT_EQ(sent().size(), 1u) << "the switch is no longer pending";
    }
}

TEST_F(LiveViewTest, ANoSwitchAnswerWhileAnotherCameraConnectsLeavesItNotReady)
{
    makeReady(3, "10.0.0.3");
    // Previous is accepted although camera 5 has not connected: a pending switch blocks the key,
    // missing readiness does not. Its payload is 5, since the typed number is current from the
    // confirm on.
    keys({KEY_CAMERA, digitKey(5), KEY_CONFIRM, KEY_PREVIOUS});
    expectRequests(sent(),
                   {{GUI_MSG_KEY_CHANGE_CAMERA, int32Bytes(5)}, {GUI_MSG_KEY_PREVIOUS_DEVICE, int32Bytes(5)}},
                   "camera 5, then previous");
    SavedDevice five = savedDevice(5, "10.0.0.5");
    notify(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &five);
    EXPECT_EQ(text("presetpoint"), zh("已是最前设备"));
    // The answer restores the readiness from just before the switch. That was already lost when 5
    // was confirmed, so the earlier success of camera 3 must not come back.
    EXPECT_FALSE(view->cameraReady()) << "camera 5 has not connected yet";
}

TEST_F(LiveViewTest, AChosenCameraWithoutPendingSwitchIsOnlyStored)
{
    makeReady(3, "10.0.0.3");
    SavedDevice other = savedDevice(4, "10.0.0.4");
    // With no switch pending, this answer has nothing to complete. Showing it would put the number
    // of camera 4 on the status line while camera 3 stays connected.
    notify(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &other);
    EXPECT_EQ(text("devnumber"), "ID:3");
    EXPECT_EQ(text("devvalue"), "10.0.0.3");
    EXPECT_FALSE(shown("presetpoint"));
    EXPECT_EQ(delayedDisplaysPending(), 0);
}

TEST_F(LiveViewTest, ACaptionThatGoesLeavesAnEntryOpenedMeanwhile)
{
    makeReady(3, "10.0.0.3");
    // The next key shows a caption that a delayed display takes down later. The camera entry then
    // opens in the same widget, so a timer that hid it blindly would wipe an entry the user is
    // typing.
    key(KEY_NEXT);
    keys({KEY_CAMERA, digitKey(1)});
    runDelayedDisplays();
    EXPECT_EQ(view->entryMode(), ENTRY_CAMERA);
    EXPECT_EQ(text("function"), zh("摄像机"));
    EXPECT_EQ(text("funvalue"), "1");
    EXPECT_TRUE(shown("funvalue"));

    // The same for the home caption and the speed grade.
    makeView();
    makeReady(3, "10.0.0.3");
    // The home caption and the speed grade each leave a timer behind, and the tour entry opened
    // last uses their widgets. The 3 typed there must outlive both timers.
    keys({KEY_SET_HOME, KEY_CALL_PRESET, digitKey(2), KEY_PT_SPEED_PLUS, KEY_CALL_TOUR, digitKey(3)});
    runDelayedDisplays();
    // This timer has another name than the delayed displays, so runDelayedDisplays() passes it by
    // and the test makes it fire itself.
    view->findChild<QTimer *>(QStringLiteral("funvalueHideTimer"))->start(0);
    // The expected outcome is that nothing changes, so there is no condition to wait for, just a
    // short time in which the timer can fire.
    processEventsFor(20);
    EXPECT_EQ(view->entryMode(), ENTRY_CALL_TOUR);
    EXPECT_EQ(text("funvalue"), "3");
}

// ---- The key table ----

TEST_F(LiveViewTest, BeforeTheFirstConnectionOnlyTheKeysThatNeedNoCameraWork)
{
    // Plain numbers are keys that have no name in LiveKey. The requests are read after every key,
    // so a stray one is reported with the key that caused it.
    for (int refused : std::initializer_list<int>{KEY_ZOOM_PLUS, 9, KEY_FOCUS_PLUS, 19, 27, KEY_IRIS_MINUS,
                        KEY_AUTO_FOCUS, 39, KEY_SET_HOME, KEY_CALL_HOME, KEY_F1, 48,
                        KEY_JOYSTICK_LEFT, KEY_JOYSTICK_RIGHT, KEY_JOYSTICK_UP, 53, 54, 55, 56, 57, KEY_ROCKER_PLUS,
                        60, KEY_SET_PRESET, KEY_CALL_PRESET, KEY_SET_TOUR, KEY_CALL_TOUR, KEY_SET_PATTERN,
                        KEY_CALL_PATTERN}) {
        key(refused);
        expectRequests(sent(), {}, "key " + std::to_string(refused));
        // The preset, tour and pattern keys send nothing when pressed anyway; for them the refusal
        // shows in the entry that does not open.
        EXPECT_EQ(view->entryMode(), ENTRY_IDLE) << refused;
        EXPECT_FALSE(shown("function")) << refused;
    }
    // These keys work without a ready camera. Next sends 0 as its starting point, the value of the
    // current number while no camera has been displayed.
    keys({KEY_PRESET_1, KEY_PRESET_2, KEY_JOYSTICK_BUTTON, KEY_PT_SPEED_PLUS, KEY_ZOOM_SPEED_MINUS, KEY_NEXT});
    expectRequests(sent(),
                   {{GUI_MSG_KEY_GOTO_PRESET_1, ""},
                    {GUI_MSG_KEY_GOTO_PRESET_2, ""},
                    {GUI_MSG_KEY_JOYSTICK_BUTTON, ""},
                    {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(5)},
                    {GUI_MSG_KEY_ZOOM_SPEED_MINUS, int32Bytes(3)},
                    {GUI_MSG_KEY_NEXT_DEVICE, int32Bytes(0)}},
                   "keys that need no camera");
    key(KEY_CAMERA);
    EXPECT_EQ(view->entryMode(), ENTRY_CAMERA) << "the camera key works without a camera";
}

TEST_F(LiveViewTest, AReleaseStopsItsMoveWhateverTheConnection)
{
    // A move has no time-out: its release must reach the core even while the camera is
    // not taken as ready, or the camera keeps moving.
    struct Release {
        // The key value that starts the move and the one that ends it. The rocker has a single
        // release, 61, for both of its directions.
        int press, release;
        int stop; // -1: the key sends nothing when it goes
        std::string payload;
    };
    // Pan and tilt differ on purpose: with equal values a swapped pair in the payload would go
    // unnoticed.
    const std::string speeds = joystickBytes(4, 9);
    const Release releases[] = {
        {KEY_JOYSTICK_UP, KEY_JOYSTICK_CENTRE, GUI_MSG_KEY_PTZ_STOP, speeds},
        {KEY_ROCKER_PLUS, 61, GUI_MSG_KEY_JOYSTICK_ZOOM_STOP, ""},
        {60, 61, GUI_MSG_KEY_JOYSTICK_ZOOM_STOP, ""},
        {KEY_ZOOM_PLUS, KEY_ZOOM_PLUS_STOP, GUI_MSG_KEY_ZOOM_PLUS_STOP, ""},
        {9, 10, GUI_MSG_KEY_ZOOM_MINUS_STOP, ""},
        {KEY_FOCUS_PLUS, 18, GUI_MSG_KEY_FOCUS_PLUS_STOP, ""},
        {19, 20, GUI_MSG_KEY_FOCUS_MINUS_STOP, ""},
        {27, 28, GUI_MSG_KEY_IRIS_PLUS_STOP, ""},
        {KEY_IRIS_MINUS, 30, GUI_MSG_KEY_IRIS_MINUS_STOP, ""},
        {KEY_AUTO_FOCUS, 38, -1, ""},
        {39, 40, -1, ""},
    };
    // The ways a moving camera stops being taken as ready.
    struct Loss {
        const char *what;
        std::function<void()> lose;
    };
    // The first two come from the core, the last two from the user's own keys. Each has to end
    // with cameraReady() false.
    const Loss losses[] = {
        {"the stream was lost", [this] { notify(GUI_NOTIFY_TYPE_CONNECT_FAILED); }},
        {"no camera any more", [this] { notify(GUI_NOTIFY_TYPE_NO_DEVICE); }},
        {"another camera typed", [this] { keys({KEY_CAMERA, digitKey(5), KEY_CONFIRM}); }},
        {"the next camera asked for", [this] { key(KEY_NEXT); }},
    };
    // Four losses by eleven keys make 44 rounds on one window. makeReady() connects the camera
    // anew in each, because the loss before has just taken it away.
    for (const Loss &loss : losses) {
        for (const Release &r : releases) {
            std::string what = std::string(loss.what) + ", key " + std::to_string(r.release);
            makeReady(3, "10.0.0.3");
            view->dealspeed(4, 9);
            key(r.press);
            sent();
            // Read before the loss, because asking for the next camera puts a caption of its own
            // into the same widget. Joystick moves show none, so for them there is nothing to
            // check later.
            bool captioned = shown("function");
            loss.lose();
            ASSERT_FALSE(view->cameraReady()) << what;
            // Takes away what the loss itself has sent, such as the change to camera 5, so that
            // the stop stands alone in the comparison.
            sent();
            key(r.release);
            std::vector<ExpectedRequest> expected;
            // With -1 the expected list stays empty, and the release must then send nothing at
            // all.
            if (r.stop >= 0)
                expected.push_back({r.stop, r.payload});
            expectRequests(sent(), expected, what);
            if (captioned) {
                EXPECT_FALSE(shown("function")) << what << ": the move's caption goes";
            }
        }
    }
}

TEST_F(LiveViewTest, EveryCameraKeySendsItsRequestAndShowsItsCaption)
{
    makeReady(3, "10.0.0.3");
    // The rows run in order on one window. Each release row stands behind a row that shows a
    // caption, so finding it hidden proves that the release took it down. Keep that order when
    // adding keys.
    struct Case {
        int key;
        int request; // -1: none
        std::string payload;
        const char *caption; // "": the caption is hidden; nullptr: left as it is
    };
    // These are the two values given to dealspeed() below; the joystick rows expect them back as
    // pan and tilt, eight bytes in all.
    const std::string speeds = joystickBytes(5, 10);
    const Case cases[] = {
        {KEY_ZOOM_PLUS, GUI_MSG_KEY_ZOOM_PLUS, "", "变倍 +"},
        {KEY_ZOOM_PLUS_STOP, GUI_MSG_KEY_ZOOM_PLUS_STOP, "", ""},
        {9, GUI_MSG_KEY_ZOOM_MINUS, "", "变倍 -"},
        {10, GUI_MSG_KEY_ZOOM_MINUS_STOP, "", ""},
        {KEY_FOCUS_PLUS, GUI_MSG_KEY_FOCUS_PLUS, "", "聚焦 +"},
        {18, GUI_MSG_KEY_FOCUS_PLUS_STOP, "", ""},
        {19, GUI_MSG_KEY_FOCUS_MINUS, "", "聚焦 -"},
        {20, GUI_MSG_KEY_FOCUS_MINUS_STOP, "", ""},
        {27, GUI_MSG_KEY_IRIS_PLUS, "", "光圈 +"},
        {28, GUI_MSG_KEY_IRIS_PLUS_STOP, "", ""},
        {KEY_IRIS_MINUS, GUI_MSG_KEY_IRIS_MINUS, "", "光圈 -"},
        {30, GUI_MSG_KEY_IRIS_MINUS_STOP, "", ""},
        {KEY_AUTO_FOCUS, GUI_MSG_KEY_AUTO_FOCUS, "", "自动聚焦"},
        {38, -1, "", ""},
        {39, GUI_MSG_KEY_AUTO_IRIS, "", "自动光圈"},
        {40, -1, "", ""},
        {KEY_ROCKER_PLUS, GUI_MSG_KEY_JOYSTICK_ZOOM_PLUS, "", "变倍 +"},
        {60, GUI_MSG_KEY_JOYSTICK_ZOOM_MINUS, "", "变倍 -"},
        {61, GUI_MSG_KEY_JOYSTICK_ZOOM_STOP, "", ""},
        {KEY_SET_HOME, GUI_MSG_KEY_SET_RECALL, "", "设守望"},
        {KEY_CALL_HOME, GUI_MSG_KEY_GOTO_RECALL, "", "调守望"},
        {KEY_F1, GUI_MSG_KEY_F1, "", nullptr},
        {48, GUI_MSG_KEY_F2, "", nullptr},
        {KEY_PRESET_1, GUI_MSG_KEY_GOTO_PRESET_1, "", nullptr},
        {KEY_PRESET_2, GUI_MSG_KEY_GOTO_PRESET_2, "", nullptr},
        {KEY_JOYSTICK_BUTTON, GUI_MSG_KEY_JOYSTICK_BUTTON, "", nullptr},
        {KEY_JOYSTICK_UP, GUI_MSG_KEY_PTZ_UP, speeds, nullptr},
        {53, GUI_MSG_KEY_PTZ_DOWN, speeds, nullptr},
        {KEY_JOYSTICK_LEFT, GUI_MSG_KEY_PTZ_LEFT, speeds, nullptr},
        {KEY_JOYSTICK_RIGHT, GUI_MSG_KEY_PTZ_RIGHT, speeds, nullptr},
        {54, GUI_MSG_KEY_PTZ_LEFT_UP, speeds, nullptr},
        {55, GUI_MSG_KEY_PTZ_RIGHT_UP, speeds, nullptr},
        {56, GUI_MSG_KEY_PTZ_LEFT_DOWN, speeds, nullptr},
        {57, GUI_MSG_KEY_PTZ_RIGHT_DOWN, speeds, nullptr},
        {KEY_JOYSTICK_CENTRE, GUI_MSG_KEY_PTZ_STOP, speeds, nullptr},
        {45, -1, "", nullptr}, // the point key writes its debug lines only
    };
    view->dealspeed(5, 10);
    for (const Case &c : cases) {
        key(c.key);
        std::string what = "key " + std::to_string(c.key);
        std::vector<ExpectedRequest> expected;
        if (c.request >= 0)
            expected.push_back({c.request, c.payload});
        expectRequests(sent(), expected, what);
        // Three cases: a text must be shown, an empty text means the widget must be hidden, and a
        // null pointer leaves the caption unchecked.
        if (c.caption && *c.caption) {
            EXPECT_EQ(text("function"), zh(c.caption)) << what;
            EXPECT_TRUE(shown("function")) << what;
        } else if (c.caption) {
            EXPECT_FALSE(shown("function")) << what;
        }
        if (c.key == KEY_ZOOM_PLUS)
            saveOverlayScreenshot(view.get(), QStringLiteral("liveview_caption_zoom"));
    }
    // None of the keys in the table may have opened an entry on the way.
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
}

TEST_F(LiveViewTest, KeysAreTheLiveViewsOnlyInItsOwnModuleAndLanguageEventsAlwaysPassOn)
{
    // The window from SetUp goes first, since Qt calls the event filter installed last before the
    // older ones. The recorder therefore has to be in place before the window is built, and it
    // sees just what the window lets through.
    view.reset();
    EventRecorder behind; // installed first, so it runs after the live view
    makeView();
    makeReady(3, "10.0.0.3");
    EXPECT_EQ(behind.types, (std::vector<int>{592})) << "the start-up language, passed on";
    behind.types.clear();
    // The module name is a static member that decides who owns the keys. It belongs to no window,
    // so the test has to set it back itself further down.
    customEvent::moudle = QStringLiteral("main");
    keys({KEY_PRESET_1, KEY_ZOOM_PLUS, KEY_SET_PRESET});
    expectRequests(sent(), {}, "module main");
    EXPECT_EQ(view->entryMode(), ENTRY_IDLE);
    // Event types are no fixed offset from the key values: 1 arrives as 257 and 7 as 263, but 11
    // as 273. Take them from the dispatcher and do not calculate them.
    EXPECT_EQ(behind.types, (std::vector<int>{257, 263, 273})) << "passed on untouched";

    behind.types.clear();
    // Sent while the module is still "main": the keys are refused there, but the fonts must follow
    // the language all the same.
    dispatcher.reTranslateAllUi(1);
    auto *function = view->findChild<QLabel *>(QStringLiteral("function"));
    auto *devvalue = view->findChild<QLabel *>(QStringLiteral("devvalue"));
    auto *presetnum = view->findChild<QWidget *>(QStringLiteral("presetnum"));
    EXPECT_FALSE(function->font().bold());
    // With absolute spacing the value is in pixels, so -2 draws the letters closer together. The
    // preset number keeps its spacing of 1 in this language.
    EXPECT_EQ(function->font().letterSpacing(), -2);
    EXPECT_EQ(function->font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_TRUE(devvalue->font().bold());
    EXPECT_EQ(devvalue->font().letterSpacing(), -2);
    EXPECT_TRUE(presetnum->font().bold());
    EXPECT_EQ(presetnum->font().letterSpacing(), 1);
    customEvent::moudle = QStringLiteral("realtime");
    dispatcher.reTranslateAllUi(0);
    EXPECT_TRUE(function->font().bold());
    EXPECT_EQ(function->font().letterSpacing(), 1);
    EXPECT_EQ(devvalue->font().letterSpacing(), 1);
    // Language 1 came first and language 0 second, hence 593 before 592. Swallowing either would
    // leave windows behind this one in the old language.
    EXPECT_EQ(behind.types, (std::vector<int>{593, 592})) << "the language events go on to every window";
    view->refreshUi(5);
    EXPECT_EQ(function->font().letterSpacing(), 1) << "an unknown language changes nothing";
}

// ---- Menu, sound and language ----

TEST_F(LiveViewTest, TheMenuKeysHandTheKeypadToTheMenuWhichGivesItBack)
{
    makeReady(3, "10.0.0.3");
    QSignalSpy pages(view.get(), &RealtimeDialog::moudleshow);
    // page is the argument the window emits with moudleshow.
    struct Case {
        int key;
        int page;
    } cases[] = {{KEY_MENU, 1}, {KEY_SEARCH_MENU, 2}, {KEY_MENU_ALWAYS, 1}};
    for (const Case &c : cases) {
        key(c.key);
        EXPECT_FALSE(view->isVisible()) << c.key;
        EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
        ASSERT_EQ(pages.size(), 1);
        // Taking the entry out empties the spy, so the next round can expect exactly one signal
        // again.
        EXPECT_EQ(pages.takeFirst().at(0).toInt(), c.page);
        EXPECT_TRUE(view->menu()->isVisible());
        // In the live view this key sends a preset request. Here the menu owns the keypad, so no
        // such request may turn up.
        key(KEY_PRESET_1);
        // The device list reads the saved cameras when the menu opens on it; the key sends nothing.
        std::vector<ExpectedRequest> opening;
        if (c.page == 1)
            opening.push_back({GUI_MSG_ONVIF_ONVIF_GET_DEVICES, ""});
        expectRequests(sent(), opening, "keys belong to the menu now");
        // Closing the menu is what brings the window back and returns the module name; without
        // that, the keys of the next round would not reach the live view.
        view->menu()->close();
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(customEvent::moudle, QStringLiteral("realtime"));
    }

    // The tour form is busy: only key 6 opens the menu, and the form waits for the user.
    keys({KEY_SET_TOUR, digitKey(1), KEY_CONFIRM, KEY_MENU, KEY_SEARCH_MENU});
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(pages.size(), 0);
    key(KEY_MENU_ALWAYS);
    EXPECT_FALSE(view->isVisible());
    // Opening the menu hides the form without ending it: the entry mode holds while the menu is
    // open and after it has closed.
    EXPECT_EQ(view->entryMode(), ENTRY_TOUR_SPOT);
    dispatcher.reTranslateAllUi(1);
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("function"))->font().bold())
        << "the fonts follow the language while the menu is open";
    view->menu()->close();
    EXPECT_EQ(view->entryMode(), ENTRY_TOUR_SPOT);
    EXPECT_TRUE(shown("presetnum"));
}

TEST_F(LiveViewTest, TheMenusSoundAndLanguageReachTheLiveViewsRelays)
{
    QSignalSpy sounds(view.get(), &RealtimeDialog::soundSig);
    QSignalSpy languages(view.get(), &RealtimeDialog::languageSig);
    // Emitted on the menu and counted on the window. A count of one also shows that the relay is
    // connected just once.
    emit view->menu()->soundSig(1);
    emit view->menu()->languageSig(1);
    ASSERT_EQ(sounds.size(), 1);
    EXPECT_EQ(sounds.at(0).at(0).toInt(), 1);
    ASSERT_EQ(languages.size(), 1);
    EXPECT_EQ(languages.at(0).at(0).toInt(), 1);
    makeReady(3, "10.0.0.3");
    // The pattern key needs a ready camera, hence makeReady() before it. Its caption then proves
    // that the language signal went past the relay and changed the texts.
    key(KEY_SET_PATTERN);
    EXPECT_EQ(text("function"), "SET PATTERN") << "the English translation is installed";
    // A translator acts on the whole application and not on one window, so the test goes back to
    // language 0 before it ends.
    view->setlanguage(0);
}

// ---- Screenshots ----

namespace {

// The texts of the status line that do not fit their widget (or the line's end).
QStringList cutTexts(RealtimeDialog &view)
{
    QStringList cut;
    QWidget *line = view.findChild<QWidget *>(QStringLiteral("statusbar"));
    for (QWidget *widget : line->findChildren<QWidget *>()) {
        // A hidden field cannot be cut off, whatever text it still holds.
        if (!widget->isVisible())
            continue;
        auto *label = qobject_cast<QLabel *>(widget);
        auto *edit = qobject_cast<QLineEdit *>(widget);
        // A widget that is neither label nor line edit counts as empty, needs no width and so is
        // not reported.
        QString shownText = label ? label->text() : edit ? edit->text() : QString();
        // The smaller of the widget's own width and what is left up to the end of the line. A
        // widget 300 wide at x 700 in a line of 900 has room for 200.
        int room = qMin(widget->width(), line->width() - widget->x());
        // 10 pixels of padding on either side and 2 for the border: a line edit loses 22 pixels of
        // its width.
        if (edit)
            room -= 2 * 10 + 2; // the style sheet's padding and border
        if (widget->fontMetrics().horizontalAdvance(shownText) > room)
            cut << widget->objectName() + QStringLiteral(": ") + shownText;
    }
    return cut;
}

} // namespace

TEST_F(LiveViewTest, ScreenshotsOfEveryStateAndEntryInEachLanguage)
{
    const char *const languages[] = {"zh", "en", "ru"};
    // The index is also the number given to setlanguage(), so the order of the names matters: 0 is
    // zh, 1 is en and 2 is ru.
    for (int language = 0; language < 3; ++language) {
        makeView();
        view->setlanguage(language);
        // Saves the picture and fails the test if a visible text is cut, so a translation that
        // grows too long shows up here with its language and state.
        auto shot = [&](const char *state) {
            saveOverlayScreenshot(view.get(),
                                  QStringLiteral("liveview_%1_%2").arg(QLatin1String(languages[language]), QLatin1String(state)));
            EXPECT_EQ(cutTexts(*view).join(QStringLiteral(" | ")).toStdString(), "") << languages[language] << " " << state;
        };
        keys({KEY_CAMERA, digitKey(1), digitKey(2)});
        shot("entry_camera");
        key(KEY_CONFIRM);
        shot("connecting");
        // Three digits in every part give 15 characters, the longest a dotted address can be,
        // which makes this the hardest case for the width check.
        SavedDevice camera = savedDevice(12, "192.168.100.200");
        notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &camera);
        notify(GUI_NOTIFY_TYPE_CONNECT_FAILED);
        shot("connect_failed");
        runDelayedDisplays();
        shot("failed");
        notify(GUI_NOTIFY_TYPE_NO_DEVICE);
        shot("no_device");
        runDelayedDisplays();
        shot("no_device_later");
        // No new device report comes before this success, so it shows camera 12, still stored from
        // above.
        notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
        shot("connect_succeeded");
        runDelayedDisplays();
        shot("connected");

        struct Entry {
            int key;
            const char *digits;
            const char *state;
        } entries[] = {{KEY_SET_PRESET, "255", "entry_set_preset"},     {KEY_CALL_PRESET, "128", "entry_call_preset"},
                       {KEY_SET_TOUR, "4", "entry_set_tour"},           {KEY_CALL_TOUR, "4", "entry_call_tour"},
                       {KEY_SET_PATTERN, "4", "entry_set_pattern"},     {KEY_CALL_PATTERN, "4", "entry_call_pattern"}};
        for (const Entry &entry : entries) {
            key(entry.key);
            // Each character becomes a key press of its own: "255" is sent as the digits 2, 5 and
            // 5.
            for (const char *digit = entry.digits; *digit; ++digit)
                key(digitKey(*digit - '0'));
            shot(entry.state);
            // Four presses, one more than the longest entry has digits, before the next entry key
            // is tried.
            key(KEY_DELETE);
            key(KEY_DELETE);
            key(KEY_DELETE);
            key(KEY_DELETE);
        }
        keys({KEY_SET_TOUR, digitKey(1), KEY_CONFIRM, digitKey(2), digitKey(2), digitKey(0)});
        shot("entry_tour_form");
        keys({KEY_JOYSTICK_CENTRE, KEY_JOYSTICK_RIGHT});
        keys({KEY_DELETE, digitKey(1), digitKey(0)});
        shot("entry_tour_form_speed");
        // Leaves the tour form, which would otherwise keep the entry busy when the pattern key
        // comes.
        key(KEY_CANCEL);
        keys({KEY_SET_PATTERN, digitKey(3), KEY_CONFIRM});
        shot("entry_pattern_recording");
        // The first confirm accepted the pattern number; this second one ends the recording before
        // the lens keys.
        key(KEY_CONFIRM);
        for (int lens : std::initializer_list<int>{KEY_ZOOM_PLUS, 9, KEY_FOCUS_PLUS, 19, 27, KEY_IRIS_MINUS,
                                                   KEY_AUTO_FOCUS, 39, KEY_SET_HOME, KEY_CALL_HOME}) {
            key(lens);
            // The temporary string lives until the call has returned, so the pointer stays valid
            // while the picture is saved.
            shot(("caption_" + std::to_string(lens)).c_str());
        }
        keys({KEY_PT_SPEED_PLUS});
        shot("speed_pan_tilt");
        keys({KEY_ZOOM_SPEED_PLUS});
        shot("speed_zoom");
        key(KEY_NEXT);
        shot("next");
        // Camera 12 is already the current one, so naming it again as the answer to next brings up
        // the notice for the last camera.
        notify(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &camera);
        shot("last_device");
        // Clears the notice, so that the picture for the previous key shows its own caption
        // without the old one beside it.
        runDelayedDisplays();
        key(KEY_PREVIOUS);
        shot("previous");
        notify(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &camera);
        shot("first_device");
        runDelayedDisplays();
        // 999 is the highest number, so next shows its limit caption here and sends nothing.
        makeReady(999, "192.168.100.201");
        key(KEY_NEXT);
        shot("id_max");
        // No request is compared in this test; the call just collects what the whole round has
        // sent.
        sent();
    }
}
