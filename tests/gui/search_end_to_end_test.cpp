// The search page in the real programs: kbd_core, in the keyboard's network namespace
// of the test's own, starts the real kbd_gui (keypad on a pseudo-terminal); the ONVIF
// camera double answers WS-Discovery in the camera's namespace. From the keypad: the
// menu, the search page, a search that lists the camera, the camera ticked and saved
// with the default login; kbd_core's database holds it, and the device list shows it.
#include "device_files.h"
#include "onvif_camera.h"
#include "onvif_camera_netns.h"
#include "real_programs.h"

#include <sqlite3.h>

using namespace ControllerKeys;

namespace {

struct SavedRow {
    int id = -1, port = 0, type = -1;
    std::string ip, username, password;
};

std::vector<SavedRow> savedCameras(const std::string &database)
{
    std::vector<SavedRow> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ID, IP, PORT, USERNAME, PASSWORD, TYPE FROM DEVICES ORDER BY ID;", -1,
                           &statement, nullptr) == SQLITE_OK) {
        auto text = [&](int column) {
            const unsigned char *value = sqlite3_column_text(statement, column);
            return value ? std::string(reinterpret_cast<const char *>(value)) : std::string();
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            SavedRow row;
            row.id = sqlite3_column_int(statement, 0);
            row.ip = text(1);
            row.port = sqlite3_column_int(statement, 2);
            row.username = text(3);
            row.password = text(4);
            row.type = sqlite3_column_int(statement, 5);
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

using Shown = std::map<std::string, ProbedWidget>;

} // namespace

TEST(SearchEndToEnd, TheCameraFoundIsSavedFromTheKeypadAndListed)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    OnvifDiscoveryResponder responder;
    responder.setMatches({{"http://10.203.0.2:8899/onvif/device_service",
                           "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"}});
    ASSERT_TRUE(network.startResponder(responder));
    RealPrograms programs;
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
    EXPECT_EQ(shown.count("MainDlg/searchTable/1,2"), 0u) << "one camera";
    EXPECT_EQ(shown["MainDlg/subTitleLabel"].text, "Results") << "the shipped language, English";
    programs.saveScreenshot("MainDlg", "search_end_to_end_results");

    // OK ticks the first row; right to the search button, down to Add, OK: the login
    // page with the default login; down twice to Save, OK; OK on the answer.
    ASSERT_TRUE(programs.line.send(confirm + steps(RIGHT) + steps(DOWN, 3) + confirm));
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now["MainDlg/usernameText"].shown; }, 10000));
    EXPECT_EQ(shown["MainDlg/usernameText"].text, "admin");
    ASSERT_TRUE(programs.line.send(steps(DOWN, 2) + confirm));
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now["messageBox/content_text"].shown; }, 10000))
        << programs.core->log();
    EXPECT_EQ(shown["messageBox/content_text"].text, "Added successfully!");
    ASSERT_TRUE(programs.line.send(confirm));

    std::vector<SavedRow> saved = savedCameras(programs.root.path(DEVICES_DB_PATH));
    ASSERT_EQ(saved.size(), 1u) << programs.core->log();
    EXPECT_EQ(saved[0].id, 1);
    EXPECT_EQ(saved[0].ip, "10.203.0.2");
    EXPECT_EQ(saved[0].port, 8899);
    EXPECT_EQ(saved[0].username, "admin");
    EXPECT_EQ(saved[0].password, "pelvo");
    EXPECT_EQ(saved[0].type, 0);

    // Back to the column, up to the device list, right: read and entered.
    ASSERT_TRUE(programs.line.send(back + steps(UP) + steps(RIGHT)));
    ASSERT_TRUE(programs.showsUntil([](Shown &now) { return now["MainDlg/tableWidget/0,2"].shown; }, 10000))
        << programs.core->log();
    EXPECT_EQ(shown["MainDlg/tableWidget/0,1"].text, "1");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,2"].text, "10.203.0.2");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,3"].text, "8899");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,4"].text, "Onvif");
    EXPECT_EQ(shown.count("MainDlg/tableWidget/1,2"), 0u);
    programs.saveScreenshot("MainDlg", "search_end_to_end_device_list");
}
