// The manual add page against the core double: key sequences on the keypad that type a
// camera and the record each sends; the checks before anything is sent (addresses and
// ports as kbd_core takes them, numbers 1 to 999); the answers; the focus table;
// screenshots in each language.
#include "manualadddlg.h"
#include "page_fixture.h"

#include <QAbstractItemView>
#include <QApplication>

namespace {

// Drives the manual add page inside the menu with named keys and compares what the form shows,
// which messages reached the core double and which answer boxes came up. One fixture serves both
// key sources: the keypad for typing a whole camera, queued keys for tests that put the fields in
// directly. A test enters the page first, so that its widgets are visible and the keys go to it,
// and then works Save or Cancel with OK. The rows of a table share one page and one core, so a row
// clears the records it is about to count and starts from what the row before left behind.
template <class Keys> class ManualPage : public PageFixture<Keys> {
protected:
    // Base members need this-> throughout the template: the base depends on Keys, and a plain name
    // would not be looked up in it.
    ManualPage() { this->scope = this->menu.manualAddPage(); }
    void enterPage() { this->openAndEnter(3, "manual", "ipText"); }
    void fill(const char *ip, const char *port, const char *username, const char *password, const char *id)
    {
        // setText bypasses any validator and leaves the focus alone, so a test can enter values
        // that the keys might not be able to type.
        this->lineEdit("ipText")->setText(QString::fromUtf8(ip));
        this->lineEdit("portText")->setText(QString::fromUtf8(port));
        this->lineEdit("usernameText")->setText(QString::fromUtf8(username));
        this->lineEdit("passwordText")->setText(QString::fromUtf8(password));
        this->lineEdit("idText")->setText(QString::fromUtf8(id));
    }
    // The five line edits, one text.
    QString form()
    {
        QStringList texts;
        for (const char *name : {"ipText", "portText", "usernameText", "passwordText", "idText"})
            texts << this->lineEdit(name)->text();
        // Five texts give four bars, so an empty form reads "||||".
        return texts.join(QLatin1Char('|'));
    }
    // One entry for each field in the order of form(), with "-" for a hidden warning. isVisible()
    // also needs every parent to be shown, so on a page that is not open all five would read "-"
    // whatever the checks decided.
    std::vector<QString> warnings()
    {
        std::vector<QString> shown;
        for (const char *name : {"ipWarn", "portWarn", "usernameWarn", "passwordWarn", "idWarn"}) {
            QLabel *warning = this->label(name);
            shown.push_back(warning->isVisible() ? warning->text() : QStringLiteral("-"));
        }
        return shown;
    }
};

using ManualOnTheKeypad = ManualPage<KeypadKeys>;
using ManualPageTest = ManualPage<QueuedKeys>;

std::string join(std::initializer_list<std::string> parts)
{
    std::string keys;
    // The brackets around the choice matter: without them the first part would be dropped, because
    // the empty string alone would be added.
    for (const std::string &part : parts)
        keys += (keys.empty() ? "" : " ") + part;
    return keys;
}

// One step down. The return to the centre belongs to it, since a second step in the same
// deflection is ignored.
const std::string down = "down centre";

} // namespace

TEST_F(ManualOnTheKeypad, KeySequencesAndTheRecordsTheySend)
{
    ASSERT_TRUE(keys.ready());
    enterPage();
    struct Case {
        const char *what;
        std::string keys; // from the address field; ending with OK on the answer
        std::vector<char> record;
    };
    // The second row relies on the first: it starts on Save, where the answer left the focus, and
    // on "Onvif", so one up in the list gives "Other". Six ups reach the address; the seventh
    // stays there. The second argument of deviceRecord is the list's index, 1 for "Onvif" and 0
    // for "Other". In both rows the first of the last two OKs saves and the second closes the
    // answer.
    const Case cases[] = {
        {"every field typed, \"Onvif\" chosen",
         // "admin": 2 twice, 3 twice, 6 twice, 4 four times, 6 three times. "12#": 1, 2,
         // then 1 four times (key 1 cycles in a password). The list: OK, down, OK.
         join({keypadNumberKeys("192.168.1.57"), down, keypadNumberKeys("8899"), down, "2 2 3 3 6 6 4 4 4 4 6 6 6",
               down, "1 2 1 1 1 1", down, keypadNumberKeys("7"), down, "confirm down centre confirm", down,
               "confirm confirm"}),
         deviceRecord(7, 1, "192.168.1.57", 8899, "admin", "12#")},
        {"no password, number 999, \"Other\" chosen again",
         // Up from Save to the address; "op": 6 four times, 7 twice; the password left empty.
         join({KeyFeed::steps("up up up up up up up"), keypadNumberKeys("10.0.0.5"), down, keypadNumberKeys("80"), down,
               "6 6 6 6 7 7", down, down, keypadNumberKeys("999"), down, "confirm up centre confirm", down,
               "confirm confirm"}),
         deviceRecord(999, 0, "10.0.0.5", 80, "op", "")},
    };
    for (const Case &c : cases) {
        core->clearRequests();
        boxes.shown.clear();
        ASSERT_TRUE(keys.press(c.keys, 30000)) << c.what;
        std::vector<GuiWireMessage> sent = requestsOfType(GUI_MSG_ONVIF_ADD_DEVICES);
        // An ASSERT, because sent[0] is read next and would be out of bounds in an empty vector.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        expectWireRequest(sent[0], GUI_MSG_ONVIF_ADD_DEVICES, c.record.data(), c.record.size());
        // The length is the same for both rows, although the second has an empty password and
        // shorter texts.
        EXPECT_EQ(sent[0].header.len, 176) << c.what;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes.shown[0].text, QStringLiteral("添加成功!")) << c.what;
        EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("success")) << c.what;
        EXPECT_EQ(form(), QStringLiteral("||||")) << c.what << ": the form is empty after the answer";
        EXPECT_EQ(focusedName(), QStringLiteral("saveBtn")) << c.what;
        EXPECT_EQ(customEvent::moudle, QStringLiteral("manual")) << c.what;
    }
    EXPECT_EQ(combo("protocolCombo")->currentIndex(), 0) << "the protocol stays as chosen";
    // Clearing the requests between the rows does not remove saved devices, so numbers 7 and 999
    // are both there.
    EXPECT_EQ(core->savedDevices().size(), 2u);
}

TEST_F(ManualPageTest, EntriesAreCheckedBeforeAnythingIsSent)
{
    enterPage();
    // Must outlive the table, which keeps only its c_str(). Of the 40 letters 31 arrive in the
    // record; the name is cut, not refused.
    const std::string longName(40, 'u');
    struct Case {
        const char *ip, *port, *username, *password, *id;
        std::vector<const char *> warnings; // ip, port, user name, password, number; "-" hidden
        std::vector<char> record;            // empty: nothing sent
    };
    // The limits are tried from both sides: ports 0 and 65536 are refused, 1 and 65535 sent;
    // numbers 0 and 1000 are refused, 1 and 999 sent. The first row shows that the checks do not
    // stop at the first bad field, and that an empty password is allowed. "1.5" counts as out of
    // range and is not cut to 1.
    const Case cases[] = {
        {"", "", "", "", "", {"IP地址不能为空!", "端口不能为空!", "用户名不能为空!", "-", "编号不能为空!"}, {}},
        {"192.168.1.256", "80", "admin", "", "1", {"IP地址格式不正确!", "-", "-", "-", "-"}, {}},
        {"192.168.1", "80", "admin", "", "1", {"IP地址格式不正确!", "-", "-", "-", "-"}, {}},
        // kbd_core reads addresses with inet_pton, which takes no leading zeros.
        {"010.001.000.001", "80", "admin", "", "1", {"IP地址格式不正确!", "-", "-", "-", "-"}, {}},
        {"10.0.0.1", "0", "admin", "", "1", {"-", "端口超出范围!", "-", "-", "-"}, {}},
        {"10.0.0.1", "65536", "admin", "", "1", {"-", "端口超出范围!", "-", "-", "-"}, {}},
        {"10.0.0.1", "80", "admin", "", "0", {"-", "-", "-", "-", "编号超出范围!"}, {}},
        {"10.0.0.1", "80", "admin", "", "1000", {"-", "-", "-", "-", "编号超出范围!"}, {}},
        {"10.0.0.1", "80", "admin", "", "1.5", {"-", "-", "-", "-", "编号超出范围!"}, {}},
        {"10.0.0.1", "65535", "admin", "", "1", {"-", "-", "-", "-", "-"},
         deviceRecord(1, 0, "10.0.0.1", 65535, "admin", "")},
        {"10.0.0.2", "1", longName.c_str(), "pass", "999", {"-", "-", "-", "-", "-"},
         deviceRecord(999, 0, "10.0.0.2", 1, std::string(31, 'u').c_str(), "pass")},
    };
    for (const Case &c : cases) {
        fill(c.ip, c.port, c.username, c.password, c.id);
        core->clearRequests();
        boxes.shown.clear();
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        bool sent = !c.record.empty();
        // The second OK closes the answer's box. A refused form gets only one, as the focus is on
        // Save and another would press it again.
        ASSERT_TRUE(keys.press(sent ? "confirm confirm" : "confirm")) << c.ip;
        std::vector<QString> expected;
        for (const char *warning : c.warnings)
            expected.push_back(QString::fromUtf8(warning));
        // Compares hidden warnings too, so a warning left from the row before fails here: after
        // the first row's four, the second may show only the address's.
        EXPECT_EQ(warnings(), expected) << c.ip << " " << c.port << " " << c.id;
        std::vector<GuiWireMessage> added = requestsOfType(GUI_MSG_ONVIF_ADD_DEVICES);
        ASSERT_EQ(added.size(), sent ? 1u : 0u) << c.ip << " " << c.port << " " << c.id;
        if (sent)
            expectWireRequest(added[0], GUI_MSG_ONVIF_ADD_DEVICES, c.record.data(), c.record.size());
        else
            EXPECT_EQ(form(), QStringList({QString::fromUtf8(c.ip), QString::fromUtf8(c.port),
                                           QString::fromUtf8(c.username), QString::fromUtf8(c.password),
                                           QString::fromUtf8(c.id)})
                                  .join(QLatin1Char('|')))
                << "a refused form keeps what was typed";
        // Only the first row has an empty address; it is the one with four warnings at once.
        if (std::strlen(c.ip) == 0)
            saveScreenshot(&menu, QStringLiteral("manual_add_refused_zh"));
    }
}

TEST_F(ManualPageTest, TheAnswers)
{
    enterPage();
    // Not the first entry, so that a form reset to index 0 after an answer would be noticed.
    combo("protocolCombo")->setCurrentIndex(1);
    struct Case {
        const char *what;
        std::optional<CoreReply> reply; // none: no core
        const char *box;
        const char *icon;
        bool cleared;
    };
    // Any answer empties the form, even a refusal, so a refused camera has to be typed again.
    // Without an answer, whether the core is silent or absent, no box comes up and the entries
    // stay.
    const Case cases[] = {
        {"taken", coreReply(5, 1), "添加成功!", "success", true},
        {"refused", coreReply(5, 0), "添加失败!", "error", true},
        {"unanswered", CoreReply(), nullptr, nullptr, false},
        {"no core", std::nullopt, nullptr, nullptr, false},
    };
    for (const Case &c : cases) {
        scriptCore(c.reply, {GUI_MSG_ONVIF_ADD_DEVICES});
        // Filled for every row, since an answered row leaves the form empty and an empty form
        // would be refused before anything is sent.
        fill("10.0.0.1", "80", "admin", "x", "5");
        boxes.shown.clear();
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press(c.box ? "confirm confirm" : "confirm")) << c.what;
        ASSERT_EQ(boxes.shown.size(), c.box ? 1u : 0u) << c.what;
        if (c.box) {
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.box)) << c.what;
            EXPECT_EQ(boxes.shown[0].icon, QLatin1String(c.icon)) << c.what;
            // While the box is up the keys belong to module "message"; the check of
            // customEvent::moudle below shows that the page has them again afterwards.
            EXPECT_EQ(boxes.shown[0].moudle, QStringLiteral("message")) << c.what;
        }
        EXPECT_EQ(form() == QStringLiteral("||||"), c.cleared) << c.what;
        EXPECT_EQ(combo("protocolCombo")->currentIndex(), 1) << c.what;
        EXPECT_EQ(customEvent::moudle, QStringLiteral("manual")) << c.what;
    }
    // Cancel empties the form and hides the warnings, and stays on the page.
    fill("1", "", "", "", "");
    // Brings up four warnings for Cancel to hide: "1" is no address, and the port, user name and
    // number are empty.
    button("saveBtn")->click();
    button("cancelBtn")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_EQ(form(), QStringLiteral("||||"));
    EXPECT_EQ(warnings(), std::vector<QString>(5, QStringLiteral("-")));
    EXPECT_EQ(combo("protocolCombo")->currentIndex(), 1);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("manual"));
}

TEST_F(ManualPageTest, TheFocusTable)
{
    enterPage();
    // Each row reads from, key, to. The ends do not wrap as the menu's column does: up on the
    // address and down on Cancel stay. Left and right are listed only for the buttons and the
    // list, because in a line edit they move the cursor.
    checkFocusSteps({
        {"ipText", "down", "portText"},              {"portText", "down", "usernameText"},
        {"usernameText", "down", "passwordText"},    {"passwordText", "down", "idText"},
        {"idText", "down", "protocolCombo"},         {"protocolCombo", "down", "saveBtn"},
        {"saveBtn", "down", "cancelBtn"},            {"cancelBtn", "down", "cancelBtn"},
        {"cancelBtn", "up", "saveBtn"},              {"saveBtn", "up", "protocolCombo"},
        {"protocolCombo", "up", "idText"},           {"idText", "up", "passwordText"},
        {"passwordText", "up", "usernameText"},      {"usernameText", "up", "portText"},
        {"portText", "up", "ipText"},                {"ipText", "up", "ipText"},
        {"saveBtn", "right", "cancelBtn"},           {"cancelBtn", "right", "cancelBtn"},
        {"cancelBtn", "left", "saveBtn"},            {"saveBtn", "left", "protocolCombo"},
        {"protocolCombo", "right", "protocolCombo"},
    });
    // Left on the combo box does nothing and leaves the joystick free: the next up acts.
    combo("protocolCombo")->setFocus(Qt::OtherFocusReason);
    // There is no centre between the two: had left counted as a step, up would be ignored and the
    // focus would stay on the list.
    ASSERT_TRUE(keys.press("left up"));
    EXPECT_EQ(focusedName(), QStringLiteral("idText"));
    // One deflection, one step.
    ASSERT_TRUE(keys.press("centre up up centre"));
    // The first centre releases the up still held from before. The next up goes from the number to
    // the password, and the one after it is ignored.
    EXPECT_EQ(focusedName(), QStringLiteral("passwordText"));
    // The cursor walks round; delete and the point key.
    QLineEdit *port = lineEdit("portText");
    // setText leaves the cursor at the end, position 3, so the step to the right has to wrap to 0.
    port->setText(QStringLiteral("554"));
    port->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(port->cursorPosition(), 0);
    // Left wraps from 0 back to 3, the point is not taken, and delete removes the 4. Without the
    // wrap delete would find nothing before the cursor and "554" would stay.
    ASSERT_TRUE(keys.press("left centre point delete"));
    EXPECT_EQ(port->text(), QStringLiteral("55")) << "no point in a port; delete before the cursor";
    // The list: OK opens, down chooses "Onvif", OK closes.
    combo("protocolCombo")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm down centre confirm"));
    EXPECT_EQ(combo("protocolCombo")->currentText(), QStringLiteral("Onvif"));
    // While the list is open, down moves in the list and not on to Save.
    EXPECT_EQ(focusedName(), QStringLiteral("protocolCombo"));
    // Back, with the list open: closed, the keys to the menu.
    ASSERT_TRUE(keys.press("confirm back"));
    EXPECT_FALSE(combo("protocolCombo")->view()->isVisible());
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(focusedName(), QStringLiteral("manualAddBtn"));
    // Back in: the address takes the focus; a left step from nowhere does too.
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("ipText"));
    QApplication::focusWidget()->clearFocus();
    ASSERT_TRUE(keys.press("left centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("ipText"));
}

TEST_F(ManualPageTest, ScreenshotsInEachLanguage)
{
    enterPage();
    // Russian has to come last: the checks after the loop expect its texts.
    for (int language : {0, 1, 2}) {
        live.setlanguage(language);
        QString name = languageName(language);
        menu.manualAddPage()->initManual();
        fill("192.168.1.57", "8899", "admin", "Yard4821", "12");
        combo("protocolCombo")->setCurrentIndex(1);
        lineEdit("idText")->setFocus(Qt::OtherFocusReason);
        saveScreenshot(&menu, QStringLiteral("manual_add_%1").arg(name));
        // Four warnings in one picture; the empty password adds none.
        fill("192.168.1.300", "70000", "", "", "1000");
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm"));
        saveScreenshot(&menu, QStringLiteral("manual_add_warnings_%1").arg(name));
        // A refused form keeps its entries, so they are replaced here. The focus is still on Save,
        // and the keys below need no new setFocus.
        fill("192.168.1.57", "8899", "admin", "Yard4821", "12");
        // Set only around this one answer and cleared after it, so that no other box goes under
        // this name.
        boxes.screenshotName = QStringLiteral("manual_add_box_%1").arg(name);
        ASSERT_TRUE(keys.press("confirm confirm"));
        boxes.screenshotName.clear();
    }
    EXPECT_EQ(label("titleLabel")->text(), QStringLiteral("Добавление"));
    EXPECT_EQ(label("id")->text(), QStringLiteral("Номер"));
    // The number's warnings, in Russian too.
    const struct {
        const char *id, *warning;
    } numbers[] = {{"", "Введите номер!"}, {"1000", "Номер вне диапазона!"}};
    // An empty number and one out of range have different texts. Neither form is sent, so one OK
    // is enough and no box has to be closed.
    for (const auto &number : numbers) {
        fill("192.168.1.57", "8899", "admin", "", number.id);
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm"));
        EXPECT_EQ(label("idWarn")->text(), QString::fromUtf8(number.warning)) << number.id;
    }
}
