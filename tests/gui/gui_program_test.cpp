// The real kbd_gui binary, on the offscreen platform with the keypad on a
// pseudo-terminal: against the core double, and started by the real kbd_core.
#include "core_double.h"
#include "kbd_core_process.h"
#include "kbd_gui_process.h"
#include "keypad_line.h"
#include "net_namespace.h"
#include "test_root.h"
#include "wait_until.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A frame is six bytes: the start byte 0xFF, four bytes of content, and the low byte of the sum of
// those four. In soundOff that is 0x84 + 0x01 = 0x85.
const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});
const std::string soundOn = keypadBytes({0xFF, 0x84, 0x00, 0x00, 0x00, 0x84});
const std::string soundOff = keypadBytes({0xFF, 0x84, 0x01, 0x00, 0x00, 0x85});
const std::string query = keypadBytes({0xFF, 0x11, 0x00, 0x00, 0x00, 0x11});

} // namespace

TEST(GuiProgram, GreetsTheKeypadThenTakesLanguageAndSoundFromTheCore)
{
    TestRoot root;
    KeypadLine line;
    ASSERT_TRUE(line.ready());
    CoreDouble core;
    // Set before the GUI starts, because it asks during start-up. Both values differ from what it
    // uses without a core (language 0, sound on), so the checks below show that the reply was
    // really applied.
    core.setSystemSetting(1, 1);
    KbdGuiProcess gui(root);
    EXPECT_EQ(line.read(6, 10000), hello) << "the first bytes on the line";
    EXPECT_EQ(line.read(6, 10000), soundOff);
    // An assertion rather than an expectation, since the first two entries are indexed below.
    ASSERT_TRUE(core.waitForRequests(2, 10000));
    std::vector<GuiWireMessage> requests = core.requests();
    EXPECT_EQ(requests[0].header.type, GUI_MSG_SYS_GET_SYSTEM);
    EXPECT_EQ(requests[1].header.type, GUI_MSG_INIT);
    EXPECT_TRUE(gui.waitForLog("real language: 1"));
    EXPECT_TRUE(gui.waitForLog("kbd_gui is Ready!"));

    struct stat status;
    ASSERT_EQ(::stat(root.path(GUI_CLIENT_SOCKET_PATH).c_str(), &status), 0);
    // No permission bit may be set for group or others: 0600 passes, while 0755 leaves 055 and
    // fails.
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_TRUE(sendNotification(GUI_NOTIFY_TYPE_NO_DEVICE));
    EXPECT_TRUE(gui.running());
}

TEST(GuiProgram, WithoutTheCoreTheSoundStaysOn)
{
    TestRoot root;
    KeypadLine line;
    ASSERT_TRUE(line.ready());
    KbdGuiProcess gui(root);
    EXPECT_EQ(line.read(6, 10000), hello);
    EXPECT_EQ(line.read(6, 10000), soundOn);
    EXPECT_TRUE(gui.waitForLog("real language: 0"));
}

TEST(GuiProgram, KeypadInputCountsTwoSecondsAfterStartUp)
{
    TestRoot root;
    KeypadLine line;
    ASSERT_TRUE(line.ready());
    CoreDouble core;
    // Taken before the process is launched, so the span also covers its start-up and cannot come
    // out shorter than the wait inside the program. The limit of 1900 ms leaves 100 ms of
    // tolerance.
    auto started = Clock::now();
    KbdGuiProcess gui(root);
    ASSERT_EQ(line.read(6, 10000), hello);
    ASSERT_TRUE(line.send(query)); // waits in the port until the input is released
    EXPECT_EQ(line.read(6, 10000), soundOn);
    // The answer has the same bytes as the greeting, so the greeting must be read off the line
    // first or it would pass for the answer.
    EXPECT_EQ(line.read(6, 10000), hello) << "the query is answered";
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(1900));
    EXPECT_TRUE(gui.waitForLog("initialized set to 2"));
}

TEST(GuiProgram, StartedByTheCoreItMakesTheCoreSetUpTheNetwork)
{
    NetNamespace net;
    if (!net.ready())
        GTEST_SKIP() << "no network namespaces here";
    TestRoot root;
    // Has to come before the core is started, as the core is what launches the GUI here.
    ASSERT_TRUE(installGuiForCore(root));
    KeypadLine line;
    ASSERT_TRUE(line.ready());
    KbdCoreOptions options;
    options.netns = net.device();
    KbdCoreProcess core(root, options);
    ASSERT_TRUE(core.serving());
    EXPECT_EQ(line.read(6, 10000), hello);
    EXPECT_EQ(line.read(6, 10000), soundOn) << "the shipped configuration has the sound on";
    // The network is set up only once the GUI program has announced itself.
    EXPECT_TRUE(waitUntil(
        [&] {
            std::vector<std::string> commands = root.commands();
            // A prefix test: a command that begins with udhcpc counts, one that merely mentions it
            // further on does not.
            return std::any_of(commands.begin(), commands.end(),
                               [](const std::string &c) { return c.rfind("udhcpc", 0) == 0; });
        },
        10000))
        << core.log();
}
