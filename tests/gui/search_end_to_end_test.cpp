// The search page in the real programs: kbd_core, in the keyboard's network namespace
// of the test's own, starts the real kbd_gui (keypad on a pseudo-terminal); the ONVIF
// camera double answers WS-Discovery in the camera's namespace. From the keypad: the
// menu, the search page, a search that lists two cameras, both ticked and saved with
// the default login, a new one under the first free number and one saved before (on
// another port) under its own; kbd_core's database holds them, the device list shows them.
#include "device_files.h"
#include "onvif_camera.h"
#include "onvif_camera_netns.h"
#include "real_programs.h"
#include "saved_cameras.h"

using namespace ControllerKeys;

namespace {

using Shown = std::map<std::string, ProbedWidget>;

} // namespace

TEST(SearchEndToEnd, TheCameraFoundIsSavedFromTheKeypadAndListed)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    OnvifDiscoveryResponder responder;
    responder.setMatches({{"http://10.203.0.2:8899/onvif/device_service",
                           "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"},
                          {"http://10.203.0.20:8000/onvif/device_service", "onvif://www.onvif.org/name/Gate",
                           "tds:Device"}});
    ASSERT_TRUE(network.startResponder(responder));
    RealPrograms programs;
    // The gate camera is saved already, as number 7 on its former port with a former login.
    SavedCameraRow gate;
    gate.id = 7;
    gate.ip = "10.203.0.20";
    gate.port = 80;
    gate.username = "former";
    gate.password = "former-pass";
    ASSERT_TRUE(writeSavedCameras(programs.root.path(DEVICES_DB_PATH), {gate}));
    ASSERT_TRUE(programs.start(network.keyboardNamespace()));
    Shown &shown = programs.shown;

    // The menu key: the menu on the device list (empty). Down: the search page; right:
    // into it, on the search button; OK: the search.
    ASSERT_TRUE(programs.line.send(menu + steps(DOWN) + steps(RIGHT) + confirm));
    ASSERT_TRUE(programs.showsUntil(
        [](Shown &now) {
            bool popup = false;
            for (const auto &widget : now)
                popup = popup || widget.first.rfind("searchDlg/", 0) == 0;
            return !popup && now["MainDlg/searchTable/0,2"].text == "10.203.0.2";
        },
        20000))
        << programs.core->log();
    EXPECT_EQ(shown["MainDlg/searchTable/0,1"].text, "1");
    EXPECT_EQ(shown["MainDlg/searchTable/0,3"].text, "8899");
    EXPECT_EQ(shown["MainDlg/searchTable/0,4"].text, "Yard");
    EXPECT_EQ(shown["MainDlg/searchTable/1,2"].text, "10.203.0.20");
    EXPECT_EQ(shown["MainDlg/searchTable/1,3"].text, "8000");
    EXPECT_EQ(shown.count("MainDlg/searchTable/2,2"), 0u) << "two cameras";
    EXPECT_EQ(shown["MainDlg/subTitleLabel"].text, "Results") << "the shipped language, English";
    programs.saveScreenshot("MainDlg", "search_end_to_end_results");

    // OK ticks the first row, down and OK the second; right to the search button, down
    // to Add, OK: the login page with the default login; down twice to Save, OK; OK on
    // the answer.
    ASSERT_TRUE(programs.line.send(confirm + steps(DOWN) + confirm + steps(RIGHT) + steps(DOWN, 3) + confirm));
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now["MainDlg/usernameText"].shown; }, 10000));
    EXPECT_EQ(shown["MainDlg/usernameText"].text, "admin");
    ASSERT_TRUE(programs.line.send(steps(DOWN, 2) + confirm));
    ASSERT_TRUE(programs.answerMessageBox("Added successfully!", 10000));

    std::vector<SavedCameraRow> saved = readSavedCameras(programs.root.path(DEVICES_DB_PATH));
    ASSERT_EQ(saved.size(), 2u) << programs.core->log();
    EXPECT_EQ(saved[0].id, 1);
    EXPECT_EQ(saved[0].ip, "10.203.0.2");
    EXPECT_EQ(saved[0].port, 8899);
    EXPECT_EQ(saved[0].username, "admin");
    EXPECT_EQ(saved[0].password, "pelvo");
    EXPECT_EQ(saved[0].type, 0);
    EXPECT_EQ(saved[1].id, 7) << "the camera saved before keeps its number";
    EXPECT_EQ(saved[1].ip, "10.203.0.20");
    EXPECT_EQ(saved[1].port, 8000) << "and takes the port it was found on";
    EXPECT_EQ(saved[1].username, "admin");
    EXPECT_EQ(saved[1].password, "pelvo");

    // Back to the column, up to the device list, right: read and entered.
    ASSERT_TRUE(programs.line.send(back + steps(UP) + steps(RIGHT)));
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now["MainDlg/tableWidget/1,2"].shown; }, 10000))
        << programs.core->log();
    EXPECT_EQ(shown["MainDlg/tableWidget/0,1"].text, "1");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,2"].text, "10.203.0.2");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,3"].text, "8899");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,4"].text, "Onvif");
    EXPECT_EQ(shown["MainDlg/tableWidget/1,1"].text, "7");
    EXPECT_EQ(shown["MainDlg/tableWidget/1,3"].text, "8000");
    EXPECT_EQ(shown.count("MainDlg/tableWidget/2,2"), 0u);
    programs.saveScreenshot("MainDlg", "search_end_to_end_device_list");
}
