// kbd_core with saved cameras and none shown: each thread waits on its queue, socket or
// timer, and none wakes to look at a queue that is empty.
#include "gui_double.h"
#include "kbd_core_process.h"
#include "process_use.h"
#include "test_deadline.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(KbdCoreIdle, NoThreadWakesToLookAtAnEmptyQueue)
{
    TestRoot root;
    GuiDouble gui;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    GuiDevice cameras[] = {makeGuiDevice(1, "127.0.0.1", 1), makeGuiDevice(2, "127.0.0.2", 2)};
    ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, cameras, sizeof cameras));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the start-up's last work

    const double seconds = 1.5;
    ProcessUse before = processUse(core.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ProcessUse used = usedBetween(before, processUse(core.pid()));
    // Only the two accept loops look at their stop flags, a few times a second; a
    // worker that looked at its queue every 10 ms would add 150 wakes.
    EXPECT_LT(used.switches(), 15) << perMinuteTable(used, seconds);

    // The waits end for work: the main loop and the send thread answer at once.
    auto asked = std::chrono::steady_clock::now();
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_ONVIF_ONVIF_GET_DEVICES);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload.size(), sizeof cameras);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, testDeadline(std::chrono::seconds(1)));
}

} // namespace
