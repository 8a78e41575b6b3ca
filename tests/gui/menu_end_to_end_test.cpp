// The menu in the real programs: kbd_core (in a network namespace of the test's own)
// starts the real kbd_gui, the keypad is a pseudo-terminal. The menu key opens the
// menu from the live view, the joystick walks to the system settings, and Russian and
// sound off chosen and saved there reach the core's configuration file.
#include "device_files.h"
#include "net_namespace.h"
#include "real_programs.h"
#include "wait_until.h"

using namespace ControllerKeys;

TEST(MenuEndToEnd, TheSystemSettingsSavedFromTheKeypadReachTheCoresFile)
{
    NetNamespace net;
    if (!net.ready())
        GTEST_SKIP() << "no network namespaces here";
    RealPrograms programs;
    ASSERT_TRUE(programs.start(net.device()));
    TestRoot &root = programs.root;

    // Menu key: the menu on the device list. Down three times: the system settings
    // (walked past, not read). Right: read and entered.
    ASSERT_TRUE(programs.line.send(menu + steps(DOWN, 3) + steps(RIGHT)));
    ASSERT_TRUE(programs.showsUntil(
        [&](std::map<std::string, ProbedWidget> &shown) {
            return shown["MainDlg/versionLabel"].shown && !shown["MainDlg/versionLabel"].text.empty();
        },
        15000))
        << programs.core->log();
    EXPECT_EQ(programs.shown["MainDlg/titleLabel"].text, "System") << "the shipped language, English";

    // The language list: down to Russian, closed; down to Save past the sound (off),
    // OK, then OK on the answer.
    std::string keys = confirm + steps(DOWN) + confirm;
    keys += steps(DOWN) + confirm + steps(DOWN) + confirm;
    keys += steps(DOWN, 4) + confirm + confirm;
    ASSERT_TRUE(programs.line.send(keys));
    EXPECT_TRUE(waitUntil(
        [&] {
            std::string config = root.readFile(CONFIG_FILE_PATH);
            return config.find("<language>RUSSIAN</language>") != std::string::npos &&
                   config.find("<sound>OFF</sound>") != std::string::npos;
        },
        20000))
        << root.readFile(CONFIG_FILE_PATH) << programs.core->log();
    EXPECT_TRUE(programs.showsUntil(
        [&](std::map<std::string, ProbedWidget> &shown) { return shown["MainDlg/titleLabel"].text == "Система"; },
        10000))
        << "the reload switched the program to Russian: " << programs.shown["MainDlg/titleLabel"].text;
}
