// The device list in the real programs: kbd_core (in a network namespace of the test's
// own) starts the real kbd_gui, the keypad is a pseudo-terminal, and the core's device
// database holds a camera under every number. The menu key opens the device list with
// all of them, from camera 1 on the first row to camera 999 on the last; camera 1 is
// deleted from the keypad.
#include "device_files.h"
#include "net_namespace.h"
#include "real_programs.h"
#include "saved_cameras.h"

using namespace ControllerKeys;

namespace {

using Shown = std::map<std::string, ProbedWidget>;

std::string cell(int row, int column)
{
    return "MainDlg/tableWidget/" + std::to_string(row) + "," + std::to_string(column);
}

} // namespace

TEST(DeviceListEndToEnd, EverySavedCameraIsListedAndTheLowestDeleted)
{
    NetNamespace net;
    if (!net.ready())
        GTEST_SKIP() << "no network namespaces here";
    RealPrograms programs;
    std::vector<SavedCameraRow> cameras = numberedCameras(1, 999);
    ASSERT_TRUE(writeSavedCameras(programs.root.path(DEVICES_DB_PATH), cameras));
    ASSERT_TRUE(programs.start(net.device()));
    Shown &shown = programs.shown;

    // Menu key: the menu on the device list; right: read and entered, the first row marked.
    ASSERT_TRUE(programs.line.send(menu + steps(RIGHT)));
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now[cell(998, 1)].shown; }, 20000))
        << programs.core->log();
    EXPECT_EQ(shown[cell(0, 1)].text, "1");
    EXPECT_EQ(shown[cell(0, 2)].text, cameras.front().ip);
    EXPECT_EQ(shown[cell(998, 1)].text, "999");
    EXPECT_EQ(shown[cell(998, 2)].text, cameras.back().ip);
    EXPECT_EQ(shown.count(cell(999, 1)), 0u);
    programs.saveScreenshot("MainDlg", "device_list_end_to_end_full");

    // OK ticks the first row; right to select-all, down twice to delete, OK; OK on the answer.
    ASSERT_TRUE(programs.line.send(confirm + steps(RIGHT) + steps(DOWN, 2) + confirm));
    ASSERT_TRUE(programs.answerMessageBox("Delete successfully!", 20000));

    std::vector<SavedCameraRow> saved = readSavedCameras(programs.root.path(DEVICES_DB_PATH));
    ASSERT_EQ(saved.size(), 998u) << programs.core->log();
    EXPECT_EQ(saved.front().id, 2);
    EXPECT_EQ(saved.back().id, 999);
    // The list read again.
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now[cell(0, 1)].text == "2"; }, 20000));
    EXPECT_EQ(shown[cell(997, 1)].text, "999");
    EXPECT_EQ(shown.count(cell(998, 1)), 0u);
}
