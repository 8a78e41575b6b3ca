// The search page in the real programs: kbd_core, in the keyboard's network namespace
// of the test's own, starts the real kbd_gui (keypad on a pseudo-terminal); the ONVIF
// camera double answers WS-Discovery in the camera's namespace. From the keypad: the
// menu, the search page, a search that lists the camera, the camera ticked and saved
// with the default login; kbd_core's database holds it, and the device list shows it.
#include "device_files.h"
#include "gui_test_support.h"
#include "gui_probe.h"
#include "kbd_core_process.h"
#include "kbd_gui_process.h"
#include "keypad_line.h"
#include "onvif_camera.h"
#include "onvif_camera_netns.h"
#include "test_root.h"
#include "wait_until.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});
const std::string menuKey = keypadFrame(1, 5, 1);    // key value 5
const std::string confirmKey = keypadFrame(1, 38, 1); // key value 46
const std::string backKey = keypadFrame(1, 3, 1);     // key value 3
const std::string centre = keypadFrame(2, 1, 0, 0x00);

const int right = 2, up = 3, down = 4;

std::string steps(int direction, int count = 1)
{
    std::string frames;
    for (int step = 0; step < count; ++step)
        frames += keypadFrame(2, 1, direction, 0x11) + centre;
    return frames;
}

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

} // namespace

TEST(SearchEndToEnd, TheCameraFoundIsSavedFromTheKeypadAndListed)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    OnvifDiscoveryResponder responder;
    responder.setMatches({{"http://10.203.0.2:8899/onvif/device_service",
                           "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"}});
    bool started = false;
    std::thread([&] {
        started = OnvifDiscoveryNetwork::enter(network.cameraNamespace()) &&
                  responder.start("0.0.0.0", OnvifDiscoveryNetwork::cameraIp);
    }).join();
    ASSERT_TRUE(started);

    TestRoot root;
    ASSERT_TRUE(installGuiForCore(root));
    KeypadLine line;
    ASSERT_TRUE(line.ready());
    std::string probe = root.path("/tmp/kbd_gui_probe.sock");
    KbdCoreOptions options;
    options.netns = network.keyboardNamespace();
    options.environment = guiProbeEnvironment(probe);
    KbdCoreProcess core(root, options);
    ASSERT_TRUE(core.serving());
    ASSERT_EQ(line.read(6, 10000), hello) << core.log();
    ASSERT_TRUE(core.waitForLog("initialized set to 2", 10000)) << core.log();

    std::map<std::string, ProbedWidget> shown;
    auto showsUntil = [&](const std::function<bool()> &condition, int timeoutMs) {
        return waitUntil(
            [&] {
                shown = probeGui(probe, root.path("/tmp"));
                return condition();
            },
            timeoutMs);
    };
    // The menu key: the menu on the device list (empty). Down: the search page; right:
    // into it, on the search button; OK: the search.
    ASSERT_TRUE(line.send(menuKey + steps(down) + steps(right) + confirmKey));
    ASSERT_TRUE(showsUntil(
        [&] {
            bool popup = false;
            for (const auto &widget : shown)
                popup = popup || widget.first.rfind("searchDlg/", 0) == 0;
            return !popup && shown["MainDlg/searchTable/0,2"].text == "10.203.0.2";
        },
        20000))
        << core.log();
    EXPECT_EQ(shown["MainDlg/searchTable/0,1"].text, "1");
    EXPECT_EQ(shown["MainDlg/searchTable/0,3"].text, "8899");
    EXPECT_EQ(shown["MainDlg/searchTable/0,4"].text, "Yard");
    EXPECT_EQ(shown.count("MainDlg/searchTable/1,2"), 0u) << "one camera";
    EXPECT_EQ(shown["MainDlg/subTitleLabel"].text, "Results") << "the shipped language, English";
    QImage::fromData(QByteArray::fromStdString(root.readFile("/tmp/MainDlg.png")))
        .save(QStringLiteral(KBD_SCREENSHOT_DIR "/search_end_to_end_results.png"));

    // OK ticks the first row; right to the search button, down to Add, OK: the login
    // page with the default login; down twice to Save, OK; OK on the answer.
    ASSERT_TRUE(line.send(confirmKey + steps(right) + steps(down, 3) + confirmKey));
    ASSERT_TRUE(showsUntil([&] { return shown["MainDlg/usernameText"].shown; }, 10000));
    EXPECT_EQ(shown["MainDlg/usernameText"].text, "admin");
    ASSERT_TRUE(line.send(steps(down, 2) + confirmKey));
    ASSERT_TRUE(showsUntil([&] { return shown["messageBox/content_text"].shown; }, 10000)) << core.log();
    EXPECT_EQ(shown["messageBox/content_text"].text, "Added successfully!");
    ASSERT_TRUE(line.send(confirmKey));

    std::vector<SavedRow> saved = savedCameras(root.path(DEVICES_DB_PATH));
    ASSERT_EQ(saved.size(), 1u) << core.log();
    EXPECT_EQ(saved[0].id, 1);
    EXPECT_EQ(saved[0].ip, "10.203.0.2");
    EXPECT_EQ(saved[0].port, 8899);
    EXPECT_EQ(saved[0].username, "admin");
    EXPECT_EQ(saved[0].password, "pelvo");
    EXPECT_EQ(saved[0].type, 0);

    // Back to the column, up to the device list, right: read and entered.
    ASSERT_TRUE(line.send(backKey + steps(up) + steps(right)));
    ASSERT_TRUE(showsUntil([&] { return shown["MainDlg/tableWidget/0,2"].shown; }, 10000)) << core.log();
    EXPECT_EQ(shown["MainDlg/tableWidget/0,1"].text, "1");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,2"].text, "10.203.0.2");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,3"].text, "8899");
    EXPECT_EQ(shown["MainDlg/tableWidget/0,4"].text, "Onvif");
    EXPECT_EQ(shown.count("MainDlg/tableWidget/1,2"), 0u);
    QImage::fromData(QByteArray::fromStdString(root.readFile("/tmp/MainDlg.png")))
        .save(QStringLiteral(KBD_SCREENSHOT_DIR "/search_end_to_end_device_list.png"));
}
