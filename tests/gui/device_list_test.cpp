// The device list page against the core double: key sequences on the keypad that edit
// one camera, two at once and delete two, with the records they send; the list as the
// core gives it (order, protocol, empty, failed and cut replies); the checks of the
// edit form; paging and selection at both ends of a long list; a table without rows;
// the masked password; screenshots in each language.
#include "devicelistdlg.h"
#include "page_fixture.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <set>

namespace {

const char markedStyle[] = "background:#e20000;";

template <class Keys> class DevicePage : public PageFixture<Keys> {
protected:
    DevicePage() { this->scope = this->menu.deviceListPage(); }
    QTableWidget *table() { return this->template widget<QTableWidget>("tableWidget"); }
    int subPage() { return this->template widget<QStackedWidget>("deviceWidget")->currentIndex(); }
    // Opens the menu on the list and hands it the keys: the first row is marked.
    void enterPage() { this->openAndEnter(1, "device", "tableWidget"); }
    // The four warnings of the edit form; "-" for a hidden one.
    std::vector<QString> warnings()
    {
        std::vector<QString> shown;
        for (const char *name : {"ipWarn", "portWarn", "usernameWarn", "idWarn"}) {
            QLabel *warning = this->label(name);
            shown.push_back(warning->isVisible() ? warning->text() : QStringLiteral("-"));
        }
        return shown;
    }
};

using DeviceOnTheKeypad = DevicePage<KeypadKeys>;
using DevicePageTest = DevicePage<QueuedKeys>;

std::vector<GuiDevice> threeCameras()
{
    return {makeGuiDevice(3, "192.168.1.5", 80, "admin", "admin123"), makeGuiDevice(7, "192.168.1.9", 80, "", ""),
            makeGuiDevice(12, "10.0.0.21", 8899, "operator", "secret")};
}

std::vector<std::string> rows(std::initializer_list<const char *> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}

// From the marked first row: the keys that tick rows, then right to select-all, down to
// edit, OK; then the keys on the edit form.
std::string toEditButton(const std::string &ticking, const std::string &then = "")
{
    return ticking + " right centre down centre down centre down centre confirm " + then;
}

} // namespace

TEST_F(DeviceOnTheKeypad, KeySequencesAndTheRecordsTheySend)
{
    ASSERT_TRUE(keys.ready());
    core->setSavedDevices(threeCameras());
    enterPage();
    ASSERT_EQ(tableState(table()).rows,
              rows({"3 192.168.1.5 80 Onvif", "7 192.168.1.9 80 Onvif", "12 10.0.0.21 8899 Onvif"}));
    struct Case {
        const char *what;
        std::string keys; // from the first row, marked; ending on the answer's box
        int type;
        std::vector<char> records;
        const char *answer;
        std::vector<std::string> listed; // the list read again afterwards
    };
    const Case cases[] = {
        {"one camera: address, port, password and protocol changed",
         // Tick the first row, to the edit form: "192.168.1.5" with the cursor at its end.
         // Delete, 7; down, two deletes, 8080; down past the user name; three deletes and
         // 9 (a multi-tap field: its first press is the digit); the protocol list up to
         // "Other"; down to Save.
         toEditButton("confirm", "delete 7 down centre delete delete 8 0 8 0 down centre down centre "
                                 "delete delete delete 9 down centre confirm up centre confirm down centre "
                                 "confirm confirm"),
         GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, deviceRecord(3, 0, "192.168.1.7", 8080, "admin", "admin9"),
         "修改成功!", rows({"3 192.168.1.7 8080 Onvif", "7 192.168.1.9 80 Onvif", "12 10.0.0.21 8899 Onvif"})},
        {"a camera saved without a login gets the default one; \"Onvif\" is sent as 1",
         toEditButton("down centre confirm", KeyFeed::steps("down down down down down") + " confirm confirm"),
         GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, deviceRecord(7, 1, "192.168.1.9", 80, "admin", "pelvo"), "修改成功!",
         rows({"3 192.168.1.7 8080 Onvif", "7 192.168.1.9 80 Onvif", "12 10.0.0.21 8899 Onvif"})},
        {"two cameras at once: one port and login for both, each keeps its address",
         // Rows 1 and 2 ticked; the form starts on the port (the address is not edited):
         // 554; "op" (6 four times, 7 twice); "x1" (9 three times, 1).
         toEditButton("confirm down centre confirm", "5 5 4 down centre 6 6 6 6 7 7 down centre 9 9 9 1 down centre "
                                                     "down centre confirm confirm"),
         GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES,
         deviceRecords({deviceRecord(3, 0, "192.168.1.7", 554, "op", "x1"),
                        deviceRecord(7, 0, "192.168.1.9", 554, "op", "x1")}),
         "修改成功!", rows({"3 192.168.1.7 554 Onvif", "7 192.168.1.9 554 Onvif", "12 10.0.0.21 8899 Onvif"})},
        {"two cameras deleted: the first and the last row",
         "confirm down centre down centre confirm right centre down centre down centre confirm confirm",
         GUI_MSG_ONVIF_DELETE_SAVED_DEVICES,
         deviceRecords({deviceRecord(3, 0, "", 0, "", ""), deviceRecord(12, 0, "", 0, "", "")}), "删除成功!",
         rows({"7 192.168.1.9 554 Onvif"})},
    };
    for (const Case &c : cases) {
        core->clearRequests();
        boxes.shown.clear();
        ASSERT_EQ(focusedName(), QStringLiteral("tableWidget")) << c.what;
        ASSERT_TRUE(keys.press(c.keys, 30000)) << c.what;
        std::vector<GuiWireMessage> sent = requestsOfType(c.type);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        expectWireRequest(sent[0], c.type, c.records.data(), c.records.size());
        EXPECT_EQ(sent[0].header.len, int(84 + c.records.size())) << c.what;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.answer)) << c.what;
        EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("success")) << c.what;
        EXPECT_EQ(boxes.shown[0].moudle, QStringLiteral("message")) << c.what;
        EXPECT_EQ(requestsOfType(GUI_MSG_ONVIF_ONVIF_GET_DEVICES).size(), 1u) << c.what << ": read again";
        TableState state = tableState(table());
        EXPECT_EQ(state.rows, c.listed) << c.what;
        EXPECT_TRUE(state.ticked.empty()) << c.what;
        EXPECT_EQ(state.marked, std::vector<int>{0}) << c.what;
        EXPECT_EQ(subPage(), 0) << c.what;
        EXPECT_EQ(customEvent::moudle, QStringLiteral("device")) << c.what;
    }
    std::vector<GuiDevice> saved = core->savedDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_STREQ(saved[0].username, "op");
}

TEST_F(DevicePageTest, AFullListIsShownWholeAndChangedWhole)
{
    // One camera under every number: more than one request of kbd_core's buffer holds.
    std::vector<GuiDevice> full;
    for (int id = GUI_CAMERA_NUMBER_MIN; id <= GUI_CAMERA_NUMBER_MAX; ++id) {
        std::string ip = "10.0." + std::to_string(id / 250) + "." + std::to_string(id % 250 + 1);
        full.push_back(makeGuiDevice(id, ip.c_str(), 80));
    }
    core->setSavedDevices(full);
    enterPage();
    std::vector<std::string> shown = tableState(table()).rows;
    ASSERT_EQ(shown.size(), full.size());
    EXPECT_EQ(shown.front(), "1 10.0.0.2 80 Onvif");
    EXPECT_EQ(shown.back(), "999 10.0.3.250 80 Onvif");

    // Select all, then the edit form (a port and a login for all) or delete.
    const std::string selectAll = "right centre confirm";
    struct Case {
        const char *what;
        std::string keys; // from select-all, ending with OK on the answer
        int type;
        const char *answer;
        size_t savedAfter;
    } cases[] = {
        {"every camera edited: port 554, login op / x1",
         "down centre down centre down centre confirm 5 5 4 down centre 6 6 6 6 7 7 down centre 9 9 9 1 down centre "
         "down centre confirm confirm",
         GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, "修改成功!", full.size()},
        {"every camera deleted", "down centre down centre confirm confirm", GUI_MSG_ONVIF_DELETE_SAVED_DEVICES,
         "删除成功!", 0},
    };
    for (const Case &c : cases) {
        core->clearRequests();
        boxes.shown.clear();
        ASSERT_TRUE(keys.press(selectAll + " " + c.keys, 60000)) << c.what;
        // As many requests as kbd_core's buffer needs, each record in one of them.
        std::vector<GuiWireMessage> sent = requestsOfType(c.type);
        ASSERT_EQ(sent.size(), 3u) << c.what;
        std::set<int> numbers;
        for (const GuiWireMessage &request : sent) {
            EXPECT_LE(request.header.len, int(RECV_BUFFER_LEN)) << c.what;
            for (size_t offset = 0; offset < request.payload.size(); offset += sizeof(GuiDevice)) {
                GuiDevice record;
                std::memcpy(&record, request.payload.data() + offset, sizeof record);
                numbers.insert(record.id);
            }
        }
        EXPECT_EQ(numbers.size(), full.size()) << c.what;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.answer)) << c.what;
        std::vector<GuiDevice> saved = core->savedDevices();
        EXPECT_EQ(saved.size(), c.savedAfter) << c.what;
        for (const GuiDevice &camera : saved) {
            EXPECT_EQ(camera.port, 554) << camera.id;
            EXPECT_STREQ(camera.username, "op") << camera.id;
        }
        EXPECT_EQ(tableState(table()).rows.size(), c.savedAfter) << c.what << ": the list read again";
    }
}

TEST_F(DevicePageTest, EditingTwoRowsShowsBothAddressesAndChecksNone)
{
    core->setSavedDevices({makeGuiDevice(3, "192.168.1.5", 80), makeGuiDevice(7, "192.168.1.9", 80)});
    enterPage();
    ASSERT_TRUE(keys.press(toEditButton("confirm down centre confirm")));
    EXPECT_EQ(subPage(), 1);
    QLineEdit *ip = lineEdit("ipText");
    EXPECT_EQ(ip->text(), QStringLiteral("192.168.1.5...192.168.1.9"));
    EXPECT_FALSE(ip->isEnabled());
    for (const char *name : {"portText", "usernameText", "passwordText", "idText"})
        EXPECT_TRUE(lineEdit(name)->text().isEmpty()) << name;
    EXPECT_EQ(combo("protocolCombo")->currentText(), QStringLiteral("Other"));
    EXPECT_EQ(widget<QPlainTextEdit>("hideIdList")->toPlainText(), QStringLiteral("3,7,"));
    EXPECT_EQ(focusedName(), QStringLiteral("portText"));
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("portText")) << "up to the disabled address stays";
    saveScreenshot(&menu, QStringLiteral("device_list_edit_two_zh"));

    // Cancel on the form: nothing sent, the list back with no tick.
    button("cancelBtn_2")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_EQ(subPage(), 0);
    EXPECT_TRUE(tableState(table()).ticked.empty());
    EXPECT_TRUE(requestsOfType(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES).empty());
    EXPECT_EQ(focusedName(), QStringLiteral("tableWidget")) << "the list takes the focus of the form's button";
    for (const char *name : {"ipText", "portText", "usernameText", "passwordText", "idText"})
        EXPECT_TRUE(lineEdit(name)->text().isEmpty()) << name;
}

TEST_F(DevicePageTest, TheListAsTheCoreGivesIt)
{
    EXPECT_EQ(subPage(), 1) << "the form shows until a list has been read";
    // Three records A, B, C in that order: C on the first row; type 0 is "Onvif".
    std::vector<GuiDevice> abc = {makeGuiDevice(4, "10.1.0.4", 80, "a", "pa"),
                                  makeGuiDevice(2, "10.1.0.2", 81, "b", "pb"),
                                  makeGuiDevice(9, "10.1.0.9", 82, "c", "pc")};
    abc[1].type = 1;
    core->setReply(GUI_MSG_ONVIF_ONVIF_GET_DEVICES,
                   coreReply(GUI_MSG_ONVIF_ONVIF_GET_DEVICES, 1, abc.data(), abc.size() * sizeof(GuiDevice)));
    enterPage();
    EXPECT_EQ(subPage(), 0);
    EXPECT_EQ(tableState(table()).rows, rows({"9 10.1.0.9 82 Onvif", "2 10.1.0.2 81 Other", "4 10.1.0.4 80 Onvif"}));
    auto editedLogin = [&](int row) {
        table()->setFocus(Qt::OtherFocusReason);
        table()->setCurrentCell(row, 1);
        EXPECT_TRUE(keys.press("confirm right centre down centre down centre down centre confirm"));
        QString login = lineEdit("usernameText")->text() + QLatin1Char('/') + lineEdit("passwordText")->text();
        button("cancelBtn_2")->click();
        return login;
    };
    EXPECT_EQ(editedLogin(1), QStringLiteral("b/pb")) << "each row its own login";
    EXPECT_EQ(lineEdit("idText")->text(), QString()) << "cancel empties the form";

    struct Case {
        const char *what;
        std::optional<CoreReply> reply; // none: no core
        std::vector<std::string> listed;
        QString loginOfRow1; // the logins stay with their rows
    };
    std::vector<GuiDevice> one = {makeGuiDevice(5, "10.1.0.5", 80, "e", "pe")};
    const Case cases[] = {
        {"a failed read", coreReply(1, 0, one.data(), sizeof(GuiDevice)),
         rows({"9 10.1.0.9 82 Onvif", "2 10.1.0.2 81 Other", "4 10.1.0.4 80 Onvif"}), QStringLiteral("b/pb")},
        {"a cut list", coreReply(1, 1, abc.data(), 100, 0, 84 + 3 * 92),
         rows({"9 10.1.0.9 82 Onvif", "2 10.1.0.2 81 Other", "4 10.1.0.4 80 Onvif"}), QStringLiteral("b/pb")},
        {"a length beyond what the core can send",
         coreReply(1, 1, abc.data(), abc.size() * 92, 0, GUI_DEVICE_LIST_REPLY_MAX_LEN + 92),
         rows({"9 10.1.0.9 82 Onvif", "2 10.1.0.2 81 Other", "4 10.1.0.4 80 Onvif"}), QStringLiteral("b/pb")},
        {"no core", std::nullopt, rows({"9 10.1.0.9 82 Onvif", "2 10.1.0.2 81 Other", "4 10.1.0.4 80 Onvif"}),
         QStringLiteral("b/pb")},
        {"an empty list", coreReply(1, 1), {}, QString()},
        {"one camera", coreReply(1, 1, one.data(), sizeof(GuiDevice)), rows({"5 10.1.0.5 80 Onvif"}), QString()},
    };
    for (const Case &c : cases) {
        scriptCore(c.reply, {GUI_MSG_ONVIF_ONVIF_GET_DEVICES});
        menu.deviceListPage()->initDeviceList();
        EXPECT_EQ(tableState(table()).rows, c.listed) << c.what;
        if (!c.loginOfRow1.isEmpty()) {
            EXPECT_EQ(editedLogin(1), c.loginOfRow1) << c.what;
        }
    }
    EXPECT_EQ(editedLogin(0), QStringLiteral("e/pe"));
}

TEST_F(DevicePageTest, AFormWithoutACameraSendsNothing)
{
    // Before the first list read the edit form is what shows, and it holds no camera:
    // a save would send number 0, which kbd_core would store as a new camera.
    ASSERT_EQ(subPage(), 1);
    menu.showMain(); // shown, no page opened
    customEvent::moudle = QStringLiteral("device");
    lineEdit("ipText")->setText(QStringLiteral("192.168.1.5"));
    lineEdit("portText")->setText(QStringLiteral("80"));
    lineEdit("usernameText")->setText(QStringLiteral("admin"));
    button("saveEditBtn")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm confirm"));
    EXPECT_TRUE(core->requests().empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("请选择设备!"));
    EXPECT_EQ(focusedName(), QStringLiteral("ipText")) << "the form keeps the keys";
}

TEST_F(DevicePageTest, TheEditFormIsCheckedBeforeAnythingIsSent)
{
    core->setSavedDevices({makeGuiDevice(3, "192.168.1.5", 80)});
    enterPage();
    ASSERT_TRUE(keys.press(toEditButton("confirm")));
    ASSERT_EQ(subPage(), 1);
    EXPECT_EQ(lineEdit("idText")->text(), QStringLiteral("3"));
    EXPECT_TRUE(lineEdit("idText")->isReadOnly());
    const QString none = QStringLiteral("-");
    struct Case {
        const char *ip, *port, *username;
        std::vector<const char *> warnings; // "-" hidden
        bool sent;
    };
    const Case cases[] = {
        // The Chinese catalogue drops the "!" of the first.
        {"", "", "", {"IP地址不能为空", "端口不能为空!", "用户名不能为空!", "-"}, false},
        {"192.168.1.300", "80", "admin", {"IP地址格式不正确!", "-", "-", "-"}, false},
        {"192.168.001.5", "80", "admin", {"IP地址格式不正确!", "-", "-", "-"}, false},
        {"192.168.1", "80", "admin", {"IP地址格式不正确!", "-", "-", "-"}, false},
        {"192.168.1.5", "0", "admin", {"-", "端口超出范围!", "-", "-"}, false},
        {"192.168.1.5", "65536", "admin", {"-", "端口超出范围!", "-", "-"}, false},
        {"192.168.1.5", "80", "", {"-", "-", "用户名不能为空!", "-"}, false},
        {"192.168.1.5", "65535", "admin", {"-", "-", "-", "-"}, true},
        {"192.168.1.6", "1", "a", {"-", "-", "-", "-"}, true},
    };
    for (const Case &c : cases) {
        if (subPage() == 0) { // a save went through: edit the camera again
            ASSERT_TRUE(keys.press(toEditButton("confirm")));
        }
        lineEdit("ipText")->setText(QString::fromUtf8(c.ip));
        lineEdit("portText")->setText(QString::fromUtf8(c.port));
        lineEdit("usernameText")->setText(QString::fromUtf8(c.username));
        core->clearRequests();
        button("saveEditBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press(c.sent ? "confirm confirm" : "confirm"));
        std::vector<QString> expected;
        for (const char *warning : c.warnings)
            expected.push_back(QString::fromUtf8(warning));
        EXPECT_EQ(requestsOfType(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES).size(), c.sent ? 1u : 0u) << c.ip << " " << c.port;
        if (!c.sent) {
            EXPECT_EQ(warnings(), expected) << c.ip << " " << c.port << " " << c.username;
            EXPECT_EQ(subPage(), 1);
        }
        if (std::strcmp(c.ip, "") == 0)
            saveScreenshot(&menu, QStringLiteral("device_list_edit_refused_zh"));
    }
    EXPECT_EQ(core->savedDevices()[0].port, 1);
}

TEST_F(DevicePageTest, PagingAndSelectionAtBothEndsOfTheList)
{
    std::vector<GuiDevice> many;
    for (int id = 1; id <= 12; ++id)
        many.push_back(makeGuiDevice(id, QStringLiteral("10.0.0.%1").arg(id).toLatin1().constData(), 80));
    core->setSavedDevices(many);
    enterPage();
    QTableWidget *list = table();
    auto rowShown = [&](int row) {
        QRect cell = list->visualItemRect(list->item(row, 1));
        return list->viewport()->rect().contains(cell);
    };
    EXPECT_EQ(tableState(list).marked, std::vector<int>{0});
    EXPECT_FALSE(rowShown(11)) << "twelve rows do not fit: the list pages";
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(list->currentRow(), 0) << "up on the first row stays";
    EXPECT_EQ(tableState(list).selected, std::vector<int>{0});
    // Down eleven times, one row per deflection: a second step without the centre does nothing.
    ASSERT_TRUE(keys.press("down down centre"));
    EXPECT_EQ(list->currentRow(), 1);
    std::string downs;
    for (int step = 0; step < 10; ++step)
        downs += " down";
    ASSERT_TRUE(keys.press(KeyFeed::steps(downs)));
    TableState last = tableState(list);
    EXPECT_EQ(list->currentRow(), 11);
    EXPECT_EQ(last.marked, std::vector<int>{11});
    EXPECT_EQ(last.selected, std::vector<int>{11});
    EXPECT_TRUE(rowShown(11)) << "the last row scrolled into view";
    EXPECT_FALSE(rowShown(0));
    saveScreenshot(&menu, QStringLiteral("device_list_last_row_zh"));
    // Down on the last row: no selection, no mark, the focus on select-all.
    ASSERT_TRUE(keys.press("down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("selectAllBtn"));
    EXPECT_TRUE(tableState(list).selected.empty());
    EXPECT_TRUE(tableState(list).marked.empty());
    EXPECT_EQ(list->cellWidget(11, 0)->styleSheet(),
              QStringLiteral("background:#fff;border-left:1px solid #959595;border-right:1px solid #959595;"));
    // Up from select-all: the last row again.
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("tableWidget"));
    EXPECT_EQ(tableState(list).marked, std::vector<int>{11});
    // Select all, then left on the table leaves like back and frees the joystick.
    button("selectAllBtn")->click();
    EXPECT_EQ(tableState(list).ticked.size(), 12u);
    ASSERT_TRUE(keys.press("left"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_TRUE(tableState(list).ticked.empty());
    EXPECT_TRUE(tableState(list).marked.empty());
    EXPECT_EQ(focusedName(), QStringLiteral("deviceListBtn"));
    ASSERT_TRUE(keys.press("right"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("device")) << "the step back in acts at once";
    EXPECT_EQ(tableState(list).marked, std::vector<int>{0});
}

TEST_F(DevicePageTest, TheFocusTableOfTheListAndTheForm)
{
    core->setSavedDevices({makeGuiDevice(3, "192.168.1.5", 80)});
    enterPage();
    checkFocusSteps({
        {"selectAllBtn", "down", "cancelBtn"},    {"cancelBtn", "down", "deleteBtn"},
        {"deleteBtn", "down", "editBtn"},         {"editBtn", "down", "editBtn"},
        {"editBtn", "up", "deleteBtn"},           {"deleteBtn", "up", "cancelBtn"},
        {"cancelBtn", "up", "selectAllBtn"},      {"selectAllBtn", "right", "cancelBtn"},
        {"editBtn", "right", "editBtn"},          {"editBtn", "left", "deleteBtn"},
        {"cancelBtn", "left", "selectAllBtn"},    {"selectAllBtn", "left", "tableWidget"},
        {"tableWidget", "right", "selectAllBtn"},
    });
    table()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press(toEditButton("", "confirm"))) << "no row ticked";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("请选择设备!"));
    EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("error"));
    ASSERT_TRUE(processEventsUntil([&] { return focusedName() == QLatin1String("tableWidget"); }));
    EXPECT_EQ(tableState(table()).marked, std::vector<int>{0});

    // The form.
    ASSERT_TRUE(keys.press(toEditButton("confirm")));
    checkFocusSteps({
        {"ipText", "down", "portText"},             {"portText", "down", "usernameText"},
        {"usernameText", "down", "passwordText"},   {"passwordText", "down", "protocolCombo"},
        {"protocolCombo", "down", "saveEditBtn"},   {"saveEditBtn", "down", "cancelBtn_2"},
        {"cancelBtn_2", "down", "cancelBtn_2"},     {"cancelBtn_2", "up", "saveEditBtn"},
        {"saveEditBtn", "up", "protocolCombo"},     {"protocolCombo", "up", "passwordText"},
        {"passwordText", "up", "usernameText"},     {"usernameText", "up", "portText"},
        {"portText", "up", "ipText"},               {"ipText", "up", "ipText"},
        {"saveEditBtn", "right", "cancelBtn_2"},    {"cancelBtn_2", "right", "cancelBtn_2"},
        {"cancelBtn_2", "left", "saveEditBtn"},     {"saveEditBtn", "left", "protocolCombo"},
        {"protocolCombo", "left", "protocolCombo"}, {"protocolCombo", "right", "protocolCombo"},
    });
    // The cursor walks round; delete takes the character before it and is passed on;
    // the point key types nothing into the port.
    QLineEdit *port = lineEdit("portText");
    port->setFocus(Qt::OtherFocusReason);
    port->setCursorPosition(2);
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(port->cursorPosition(), 0);
    ASSERT_TRUE(keys.press("left centre"));
    EXPECT_EQ(port->cursorPosition(), 2);
    EXPECT_EQ(port->text(), QStringLiteral("80"));
    ASSERT_TRUE(keys.press("point delete 2 2"));
    EXPECT_EQ(port->text(), QStringLiteral("822")) << "digits only, never letters, in the port";
    // The protocol list: OK opens it, up and down switch, OK closes it with the choice.
    combo("protocolCombo")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm down centre up centre"));
    EXPECT_EQ(combo("protocolCombo")->currentIndex(), 0);
    ASSERT_TRUE(keys.press("down centre confirm"));
    EXPECT_EQ(combo("protocolCombo")->currentIndex(), 1);
    EXPECT_EQ(focusedName(), QStringLiteral("protocolCombo"));
    // Back from the form gives the keys back; the menu reads the list again, which shows it.
    core->clearRequests();
    ASSERT_TRUE(keys.press("back"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(subPage(), 0);
    EXPECT_EQ(requestsOfType(GUI_MSG_ONVIF_ONVIF_GET_DEVICES).size(), 1u);
    EXPECT_EQ(focusedName(), QStringLiteral("deviceListBtn"));
    // A language event reaches the page in the menu's module.
    live.setlanguage(1);
    EXPECT_EQ(button("editBtn")->text(), QStringLiteral("Edit"));
    live.setlanguage(2);
    EXPECT_EQ(label("id")->text(), QStringLiteral("Номер"));
    EXPECT_EQ(label("port")->text(), QStringLiteral("Порт"));
}

TEST_F(DevicePageTest, AnEmptyTableAndRowsThatAreNotThere)
{
    openAndEnter(1, "device", "selectAllBtn"); // nothing saved: no row to mark
    EXPECT_EQ(subPage(), 0);
    ASSERT_TRUE(keys.press("up centre left centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("selectAllBtn")) << "up and left find no row";
    // Every button on an empty table.
    for (const char *name : {"selectAllBtn", "cancelBtn", "deleteBtn", "editBtn"}) {
        boxes.shown.clear();
        button(name)->setFocus(Qt::OtherFocusReason);
        bool asks = std::strcmp(name, "deleteBtn") == 0 || std::strcmp(name, "editBtn") == 0;
        ASSERT_TRUE(keys.press(asks ? "confirm confirm" : "confirm")) << name;
        EXPECT_EQ(boxes.shown.size(), asks ? 1u : 0u) << name;
    }
    // The table focused without rows, and cells of rows that are not there.
    table()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm up centre down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("selectAllBtn"));
    for (int row : {-1, 0, 5})
        EXPECT_TRUE(QMetaObject::invokeMethod(menu.deviceListPage(), "on_tableWidget_cellClicked", Q_ARG(int, row),
                                              Q_ARG(int, 0)));
    // A row whose cells went missing reads as empty.
    core->setSavedDevices({makeGuiDevice(3, "192.168.1.5", 80)});
    menu.deviceListPage()->initDeviceList();
    delete table()->takeItem(0, 2);
    table()->removeCellWidget(0, 0);
    table()->setFocus(Qt::OtherFocusReason);
    table()->setCurrentCell(0, 1);
    ASSERT_TRUE(keys.press("confirm up centre down centre"));
    button("selectAllBtn")->click();
    boxes.shown.clear();
    button("editBtn")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm confirm"));
    EXPECT_EQ(boxes.shown.size(), 1u) << "a row without its tick box is not ticked";
    EXPECT_TRUE(requestsOfType(GUI_MSG_ONVIF_DELETE_SAVED_DEVICES).empty());
}

TEST_F(DevicePageTest, FailedAndUnansweredSavesAndDeletes)
{
    core->setSavedDevices(threeCameras());
    enterPage();
    struct Case {
        const char *what;
        int type;
        std::optional<CoreReply> reply; // none: no core
        const char *text;               // the box; nullptr: none
        size_t rowsAfter;
        int subPageAfter;
    };
    const Case cases[] = {
        {"save refused", GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, coreReply(2, 0), "修改失败!", 3, 0},
        {"save unanswered", GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, CoreReply(), nullptr, 3, 1},
        {"save without core", GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, std::nullopt, nullptr, 3, 1},
        {"delete refused", GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, coreReply(3, 0), "删除失败!", 3, 0},
        {"delete unanswered", GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, CoreReply(), nullptr, 3, 0},
        {"delete without core", GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, std::nullopt, nullptr, 3, 0},
    };
    for (const Case &c : cases) {
        core.reset(); // one double at a time on the socket
        core = std::make_unique<CoreDouble>();
        core->setSavedDevices(threeCameras());
        menu.deviceListPage()->initDeviceList();
        menu.deviceListPage()->setChildFocus();
        bool save = c.type == GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES;
        // The first row ticked, then the edit form's Save or the delete button.
        ASSERT_TRUE(keys.press(save ? toEditButton("confirm") : "confirm right centre down centre down centre"))
            << c.what;
        if (save)
            button("saveEditBtn")->setFocus(Qt::OtherFocusReason);
        scriptCore(c.reply, {c.type});
        boxes.shown.clear();
        ASSERT_TRUE(keys.press(c.text ? "confirm confirm" : "confirm")) << c.what;
        ASSERT_EQ(boxes.shown.size(), c.text ? 1u : 0u) << c.what;
        if (c.text) {
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.text)) << c.what;
            EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("error")) << c.what;
        }
        EXPECT_EQ(tableState(table()).rows.size(), c.rowsAfter) << c.what;
        EXPECT_EQ(subPage(), c.subPageAfter) << c.what;
        if (subPage() == 1)
            button("cancelBtn_2")->click();
    }
}

TEST_F(DevicePageTest, PasswordsStayMaskedAndOutOfTheLog)
{
    LogRecorder log;
    core->setSavedDevices({makeGuiDevice(3, "192.168.1.5", 80, "admin", "s3cretPass")});
    enterPage();
    ASSERT_TRUE(keys.press(toEditButton("confirm")));
    QLineEdit *password = lineEdit("passwordText");
    EXPECT_EQ(password->text(), QStringLiteral("s3cretPass"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(keys.press("down centre down centre down centre"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal) << "shown while it is edited";
    ASSERT_TRUE(keys.press("down centre"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    saveScreenshot(&menu, QStringLiteral("device_list_edit_one_zh"));
    ASSERT_TRUE(keys.press("down centre confirm confirm"));
    ASSERT_EQ(requestsOfType(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES).size(), 1u);
    EXPECT_FALSE(log.text().contains(QStringLiteral("s3cretPass"))) << log.text().toStdString();
}

TEST_F(DevicePageTest, ScreenshotsInEachLanguage)
{
    core->setSavedDevices({makeGuiDevice(1, "192.168.1.31", 80), makeGuiDevice(2, "192.168.1.32", 80),
                           makeGuiDevice(3, "192.168.1.57", 8899, "admin", "Yard4821"),
                           makeGuiDevice(5, "10.20.30.40", 8080, "operator", "op"),
                           makeGuiDevice(12, "172.16.0.201", 2000, "root", "root"),
                           makeGuiDevice(40, "192.168.100.250", 65535, "admin", "")});
    enterPage();
    for (int language : {0, 1, 2}) {
        live.setlanguage(language);
        QString name = languageName(language);
        menu.deviceListPage()->initDeviceList();
        menu.deviceListPage()->setChildFocus();
        ASSERT_TRUE(keys.press("down centre confirm down centre confirm"));
        saveScreenshot(&menu, QStringLiteral("device_list_%1").arg(name));
        button("cancelBtn")->click();
        menu.deviceListPage()->setChildFocus();
        ASSERT_TRUE(keys.press(toEditButton("down centre down centre confirm")));
        saveScreenshot(&menu, QStringLiteral("device_list_edit_%1").arg(name));
        lineEdit("ipText")->setText(QStringLiteral("192.168.1.256"));
        lineEdit("portText")->setText(QStringLiteral("70000"));
        lineEdit("usernameText")->clear();
        button("saveEditBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm"));
        saveScreenshot(&menu, QStringLiteral("device_list_warnings_%1").arg(name));
        button("cancelBtn_2")->click();
        ASSERT_TRUE(keys.press(toEditButton("confirm down centre confirm down centre confirm")));
        saveScreenshot(&menu, QStringLiteral("device_list_edit_three_%1").arg(name));
        button("cancelBtn_2")->click();
        boxes.screenshotName = QStringLiteral("device_list_box_%1").arg(name);
        button("editBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm confirm"));
        boxes.screenshotName.clear();
    }
    EXPECT_EQ(label("titleLabel")->text(), QStringLiteral("Камеры"));
}
