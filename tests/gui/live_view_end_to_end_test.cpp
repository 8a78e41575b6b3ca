// The whole road once, with real programs: kbd_core (in a network namespace of the
// test's own) starts the real kbd_gui; the ONVIF and RTSP camera doubles serve on the
// namespace's loopback; the keypad is a pseudo-terminal. A camera number typed on the
// keypad brings its video to the media stand-in and its number to the overlay; the
// joystick moves the camera and its release stops it.
#include "gui_double.h"
#include "gui_probe.h"
#include "gui_test_support.h"
#include "kbd_core_process.h"
#include "kbd_gui_process.h"
#include "keypad_line.h"
#include "net_namespace.h"
#include "onvif_camera.h"
#include "rtsp_camera.h"
#include "test_root.h"
#include "wait_until.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});

// Key frames of the controller: camera key, digit 3, confirm (key codes 35, 13, 38).
const std::string cameraKey = keypadFrame(1, 35, 1);
const std::string digitThree = keypadFrame(1, 13, 1);
const std::string confirmKey = keypadFrame(1, 38, 1);

} // namespace

TEST(LiveViewEndToEnd, ACameraTypedOnTheKeypadIsShownAndMovedByTheJoystick)
{
    NetNamespace net;
    if (!net.ready())
        GTEST_SKIP() << "no network namespaces here";
    TestRoot root;
    ASSERT_TRUE(installGuiForCore(root));
    KeypadLine line;
    ASSERT_TRUE(line.ready());

    // The cameras answer on the loopback of the device's namespace, where kbd_core runs.
    OnvifCamera onvif;
    RtspCameraOptions clip;
    clip.clipPath = std::string(KBD_RTSP_FIXTURE_DIR) + "/h264_320x240.h264";
    RtspCamera rtsp(clip);
    ASSERT_TRUE(net.enter());
    bool started = onvif.start() && rtsp.start();
    net.leave();
    ASSERT_TRUE(started);
    onvif.setAnswer("GetStreamUri", OnvifCamera::streamUriAnswer(rtsp.url()));

    std::string probe = root.path("/tmp/kbd_gui_probe.sock");
    KbdCoreOptions options;
    options.netns = net.device();
    options.environment = guiProbeEnvironment(probe);
    options.environment.push_back({"KBD_MPP_JOURNAL", root.path("/mpp.journal")});
    KbdCoreProcess core(root, options);
    ASSERT_TRUE(core.serving());
    ASSERT_EQ(line.read(6, 10000), hello) << core.log();
    GuiDevice camera = makeGuiDevice(3, "127.0.0.1", onvif.port());
    ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera));
    // The keypad counts two seconds after the start. No DHCP server answers in the
    // namespace: the network set-up that the announcement started ends in a failure,
    // which changes nothing on the overlay.
    ASSERT_TRUE(core.waitForLog("initialized set to 2", 10000)) << core.log();
    ASSERT_TRUE(core.waitForLog("NETWORK_MSG_SET_NETWORK_FAIL", 15000)) << core.log();
    auto overlay = [&] { return probeGui(probe, root.path("/tmp")); };
    std::map<std::string, ProbedWidget> shown = overlay();
    EXPECT_EQ(shown["RealtimeDialog/devnumber"].text, "ID:") << "the probe answers";

    ASSERT_TRUE(line.send(cameraKey + digitThree + confirmKey));
    EXPECT_TRUE(rtsp.waitForRequests("PLAY", 1, 15000)) << core.log();
    EXPECT_TRUE(waitUntil([&] { return countFileLines(root.path("/mpp.journal"), "HI_MPI_VDEC_SendStream") >= 5; }, 10000))
        << "the video reaches the decoder";
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = overlay();
            return shown["RealtimeDialog/devnumber"].text == "ID:3" && shown["RealtimeDialog/devvalue"].text == "127.0.0.1";
        },
        10000))
        << shown["RealtimeDialog/devnumber"].text << " " << shown["RealtimeDialog/devvalue"].text << "\n"
        << core.log();
    EXPECT_TRUE(shown["RealtimeDialog/devnumber"].shown);
    saveOverlayScreenshot(QImage(QString::fromStdString(root.path("/tmp/RealtimeDialog.png"))),
                          QStringLiteral("liveview_end_to_end_connected"));

    // Right at pan speed 8, then back to the centre.
    onvif.clearRequests();
    ASSERT_TRUE(line.send(keypadFrame(2, 1, 2, 0x80)));
    ASSERT_TRUE(waitUntil([&] { return !onvif.requests("ContinuousMove").empty(); }, 5000)) << core.log();
    std::string move = onvif.lastBody("ContinuousMove");
    EXPECT_NE(move.find("x=\"0.5\""), std::string::npos) << move; // speed 8 at grade 4: half the maximum
    EXPECT_TRUE(onvif.requests("Stop").empty());
    ASSERT_TRUE(line.send(keypadFrame(2, 1, 0, 0x00)));
    EXPECT_TRUE(waitUntil([&] { return !onvif.requests("Stop").empty(); }, 5000)) << core.log();
}

