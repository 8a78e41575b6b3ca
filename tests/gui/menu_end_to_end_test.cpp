// The menu in the real programs: kbd_core (in a network namespace of the test's own)
// starts the real kbd_gui, the keypad is a pseudo-terminal. The menu key opens the
// menu from the live view, the joystick walks to the system settings, and Russian and
// sound off chosen and saved there reach the core's configuration file.
#include "device_files.h"
#include "gui_probe.h"
#include "kbd_core_process.h"
#include "kbd_gui_process.h"
#include "keypad_line.h"
#include "net_namespace.h"
#include "test_root.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});
const std::string menuKey = keypadFrame(1, 5, 1);    // key value 5
const std::string confirmKey = keypadFrame(1, 38, 1); // key value 46
const std::string centre = keypadFrame(2, 1, 0, 0x00);

std::string steps(int direction, int count)
{
    std::string frames;
    for (int step = 0; step < count; ++step)
        frames += keypadFrame(2, 1, direction, 0x11) + centre;
    return frames;
}

const int right = 2, down = 4;

} // namespace

TEST(MenuEndToEnd, TheSystemSettingsSavedFromTheKeypadReachTheCoresFile)
{
    NetNamespace net;
    if (!net.ready())
        GTEST_SKIP() << "no network namespaces here";
    TestRoot root;
    ASSERT_TRUE(installGuiForCore(root));
    KeypadLine line;
    ASSERT_TRUE(line.ready());
    std::string probe = root.path("/tmp/kbd_gui_probe.sock");
    KbdCoreOptions options;
    options.netns = net.device();
    options.environment = guiProbeEnvironment(probe);
    KbdCoreProcess core(root, options);
    ASSERT_TRUE(core.serving());
    ASSERT_EQ(line.read(6, 10000), hello) << core.log();
    ASSERT_TRUE(core.waitForLog("initialized set to 2", 10000)) << core.log();

    // Menu key: the menu on the device list. Down three times: the system settings
    // (walked past, not read). Right: read and entered.
    ASSERT_TRUE(line.send(menuKey + steps(down, 3) + steps(right, 1)));
    std::map<std::string, ProbedWidget> shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = probeGui(probe, root.path("/tmp"));
            return shown["MainDlg/versionLabel"].shown && !shown["MainDlg/versionLabel"].text.empty();
        },
        15000))
        << core.log();
    EXPECT_EQ(shown["MainDlg/titleLabel"].text, "System") << "the shipped language, English";

    // The language list: down to Russian, closed; down to Save past the sound (off),
    // OK, then OK on the answer.
    std::string keys = confirmKey + steps(down, 1) + confirmKey;
    keys += steps(down, 1) + confirmKey + steps(down, 1) + confirmKey;
    keys += steps(down, 4) + confirmKey + confirmKey;
    ASSERT_TRUE(line.send(keys));
    EXPECT_TRUE(waitUntil(
        [&] {
            std::string config = root.readFile(CONFIG_FILE_PATH);
            return config.find("<language>RUSSIAN</language>") != std::string::npos &&
                   config.find("<sound>OFF</sound>") != std::string::npos;
        },
        20000))
        << root.readFile(CONFIG_FILE_PATH) << core.log();
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = probeGui(probe, root.path("/tmp"));
            return shown["MainDlg/titleLabel"].text == "Система";
        },
        10000))
        << "the reload switched the program to Russian: " << shown["MainDlg/titleLabel"].text;
}
