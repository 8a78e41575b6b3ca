// The network settings page against the core double: loading DHCP and static
// settings, typing addresses on the keypad, the address checks (as kbd_core makes
// them) before request 9, failed and short replies, the focus and cursor table, and
// screenshots in each language.
#include "netinfodlg.h"
#include "page_fixture.h"
#include "pagekeys.h"

#include <QAbstractItemView>
#include <cstring>

namespace {

// Builds the record both as the double's stored settings and as the expected payload of a save, so
// the two uses agree on how unused bytes look. Without a mac argument that field stays all zero.
NetworkInfo networkInfo(int type, const char *ip, const char *mask, const char *gateway, const char *dns,
                        const char *mac = "")
{
    NetworkInfo info;
    // Clears padding and the bytes behind each string as well. The record is later handed to
    // expectWireRequest() with its full size, so a stray byte there would count as a difference.
    std::memset(&info, 0, sizeof info);
    info.type = type;
    // Copying one byte less than the array holds keeps the last zero from memset, so a text that
    // is too long is cut but still terminated.
    std::strncpy(info.ip, ip, sizeof info.ip - 1);
    std::strncpy(info.mask, mask, sizeof info.mask - 1);
    std::strncpy(info.gateway, gateway, sizeof info.gateway - 1);
    std::strncpy(info.dns, dns, sizeof info.dns - 1);
    std::strncpy(info.mac, mac, sizeof info.mac - 1);
    return info;
}

// The order ip, mask, gateway, dns is shared by both name arrays, fill(), warnings() and the rows
// of the tests; index 3 is the DNS field in all of them.
const char *const fieldNames[] = {"ipText", "netmaskText", "getwayText", "dnsText"};
const char *const warningNames[] = {"ipWarn", "netmaskWarn", "getwayWarn", "dnsWarn"};
// Compared with styleSheet() as text, so even a changed space in the page's style makes the tests
// fail.
const char grey[] = "background: rgb(229, 229, 229);";
const char white[] = "background: #fff;";

// The fixture for this page with the key feed as a parameter: the same helpers serve keys that are
// queued and keys that come through the keypad's pseudo-terminal.
template <class Keys> class NetPage : public PageFixture<Keys> {
protected:
    // With scope set, widget() looks in this page before it falls back to the menu window. The
    // base class depends on Keys, so its members need this-> to be found.
    NetPage() { this->scope = this->menu.netInfoPage(); }
    void enterPage() { this->openAndEnter(5, "netinfo", "typeCombo"); }
    // What the four warnings say; "-" for a hidden one.
    std::vector<QString> warnings()
    {
        // A label that is visible but empty gives "", which differs from "-". isVisible() also
        // needs the label's parents to be shown, so on a page that is not open every entry is "-".
        std::vector<QString> shown;
        for (const char *name : warningNames) {
            QLabel *warning = this->label(name);
            shown.push_back(warning->isVisible() ? warning->text() : QStringLiteral("-"));
        }
        return shown;
    }
    // Sets the texts directly instead of through the keypad, so a field can hold spaces and
    // letters, and a field disabled by DHCP can be filled too.
    void fill(const char *ip, const char *mask, const char *gateway, const char *dns)
    {
        const char *texts[] = {ip, mask, gateway, dns};
        for (int index = 0; index < 4; ++index)
            this->lineEdit(fieldNames[index])->setText(QString::fromUtf8(texts[index]));
    }
};

using NetOnTheKeypad = NetPage<KeypadKeys>;
using NetPageTest = NetPage<QueuedKeys>;

} // namespace

TEST_F(NetPageTest, OpeningShowsStaticAndDhcpSettings)
{
    core->setNetworkInfo(networkInfo(1, "10.20.0.7", "255.255.255.0", "10.20.0.1", "10.20.0.2", "02:11:22:33:44:55"));
    menu.gettomod(5);
    std::optional<GuiWireMessage> read = core->takeRequest(GUI_MSG_SYS_GET_NETWORK);
    ASSERT_TRUE(read);
    expectWireRequest(*read, GUI_MSG_SYS_GET_NETWORK);
    EXPECT_EQ(combo("typeCombo")->currentText(), QStringLiteral("STATIC"));
    const char *texts[] = {"10.20.0.7", "255.255.255.0", "10.20.0.1", "10.20.0.2"};
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(lineEdit(fieldNames[index])->text(), QLatin1String(texts[index]));
        EXPECT_TRUE(lineEdit(fieldNames[index])->isEnabled());
        EXPECT_EQ(lineEdit(fieldNames[index])->styleSheet(), QLatin1String(index == 3 ? grey : white)) << index;
    }
    EXPECT_EQ(warnings(), std::vector<QString>(4, QStringLiteral("-")));
    saveScreenshot(&menu, QStringLiteral("menu_net_info_static"));

    core->setNetworkInfo(networkInfo(0, "192.168.1.100", "255.255.255.0", "192.168.1.1", "192.168.1.1"));
    ASSERT_TRUE(keys.press("right centre")); // into the page: opened already, nothing read
    EXPECT_EQ(lineEdit("ipText")->text(), QStringLiteral("10.20.0.7"));
    button("cancelBtn")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm")); // Cancel reads again
    EXPECT_EQ(combo("typeCombo")->currentText(), QStringLiteral("DHCP"));
    for (const char *name : fieldNames) {
        EXPECT_FALSE(lineEdit(name)->isEnabled()) << name;
        EXPECT_EQ(lineEdit(name)->styleSheet(), QLatin1String(grey)) << name;
    }
    EXPECT_EQ(lineEdit("ipText")->text(), QStringLiteral("192.168.1.100"));
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_NETWORK).size(), 1u) << "the first one was taken above";
}

TEST_F(NetOnTheKeypad, AStaticAddressTypedOnTheKeypadIsSaved)
{
    ASSERT_TRUE(keys.ready());
    enterPage(); // the double holds DHCP and no addresses yet
    EXPECT_FALSE(lineEdit("ipText")->isEnabled());
    ASSERT_TRUE(keys.press("confirm down centre confirm")); // the list: STATIC
    EXPECT_EQ(combo("typeCombo")->currentIndex(), 1);
    EXPECT_TRUE(lineEdit("ipText")->isEnabled());
    std::string typing = "down centre";
    for (const char *text : {"10.0.0.77", "255.0.0.0", "10.0.0.1", "10.0.0.2"}) {
        typing += " " + keypadNumberKeys(text);
        if (std::strcmp(text, "10.0.0.77") == 0)
            typing += " delete"; // the last 7 goes
        typing += " down centre";
    }
    ASSERT_TRUE(keys.press(typing, 30000));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    boxes.screenshotName = QStringLiteral("net_info_saved");
    ASSERT_TRUE(keys.press("confirm confirm"));

    std::vector<GuiWireMessage> saves = requestsOfType(GUI_MSG_SYS_SET_NETWORK);
    ASSERT_EQ(saves.size(), 1u);
    NetworkInfo expected = networkInfo(1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2");
    expectWireRequest(saves[0], GUI_MSG_SYS_SET_NETWORK, &expected, sizeof expected);
    EXPECT_EQ(saves[0].header.len, 232);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("修改成功!"));
    EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("success"));
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_NETWORK).size(), 2u) << "reloaded after the save";
    EXPECT_EQ(lineEdit("ipText")->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(focusedName(), QStringLiteral("typeCombo"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("netinfo"));
}

TEST_F(NetPageTest, AddressesAreCheckedAsTheCoreChecksThem)
{
    enterPage();
    const QString none = QStringLiteral("-"), cleared = QString();
    struct Case {
        int type;
        const char *ip, *mask, *gateway, *dns;
        std::vector<const char *> warnings; // "-" hidden, "" shown and cleared
        bool sent;
    };
    const Case cases[] = {
        {1, "", "", "", "", {"IP地址不能为空!", "子网掩码不能为空!", "网关不能为空!", "DNS不能为空!"}, false},
        {1, "192.168.1.256", "255.255.255.0", "192.168.1.1", "8.8.8.8", {"IP地址格式不正确!", "", "", ""}, false},
        {1, "010.001.000.001", "255.255.255.0", "10.0.0.1", "8.8.8.8", {"IP地址格式不正确!", "", "", ""}, false},
        {1, "10.0.0.7", "255.255.255.255", "10.0.0.1", "8.8.8.8", {"", "子网掩码格式不正确!", "", ""}, false},
        {1, "10.0.0.7", "255.255.0.255", "10.0.0.1", "8.8.8.8", {"", "子网掩码格式不正确!", "", ""}, false},
        {1, "10.0.0.7", "255.255.255.0 ", "10.0.0.1", "8.8.8.8", {"", "子网掩码格式不正确!", "", ""}, false},
        {1, "10.0.0.7", "255.0.0.0", "10.0.0", "8.8.8.8", {"", "", "网关格式不正确!", ""}, false},
        {1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "dns.example", {"", "", "", "DNS格式不正确!"}, false},
        {1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "8.8 .8.8", {"", "", "", "DNS格式不正确!"}, false},
        {1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "a_b", {"", "", "", "DNS格式不正确!"}, false},
        // DHCP: the greyed fields are checked only as kbd_core checks them: an empty one
        // keeps the value in force, one that is not an address is refused.
        {0, "192.168.1.256", "255.0.0.0", "10.0.0.1", "dns.example", {"IP地址格式不正确!", "", "", "DNS格式不正确!"},
         false},
        {0, "10.0.0.7", "255.255.0.255", "10.0.0.1", "", {"-", "-", "-", "-"}, true}, // an empty DNS stored
        {0, "", "", "", "", {"-", "-", "-", "-"}, true},
        {1, "10.0.0.7", "0.0.0.0", "10.0.0.1", "8.8.8.8", {"-", "-", "-", "-"}, true}, // hidden by the reload
        {0, "192.168.1.100", "255.255.255.0", "192.168.1.1", "192.168.1.1", {"-", "-", "-", "-"}, true},
        {1, "10.0.0.7", "255.255.255.0", "10.0.0.1", "10.0.0.2", {"-", "-", "-", "-"}, true},
    };
    for (const Case &c : cases) {
        combo("typeCombo")->setCurrentIndex(c.type);
        fill(c.ip, c.mask, c.gateway, c.dns);
        core->clearRequests();
        boxes.shown.clear();
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press(c.sent ? "confirm confirm" : "confirm"));
        std::vector<GuiWireMessage> saves = requestsOfType(GUI_MSG_SYS_SET_NETWORK);
        ASSERT_EQ(saves.size(), c.sent ? 1u : 0u) << c.ip << " " << c.mask << " " << c.gateway << " " << c.dns;
        std::vector<QString> expected;
        for (const char *warning : c.warnings)
            expected.push_back(QString::fromUtf8(warning));
        EXPECT_EQ(warnings(), expected) << c.ip << " " << c.mask << " " << c.gateway << " " << c.dns;
        if (c.sent) {
            NetworkInfo record = networkInfo(c.type, c.ip, c.mask, c.gateway, c.dns);
            expectWireRequest(saves[0], GUI_MSG_SYS_SET_NETWORK, &record, sizeof record);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, QStringLiteral("修改成功!"));
            EXPECT_EQ(focusedName(), QStringLiteral("typeCombo"));
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(focusedName(), QStringLiteral("saveBtn")) << "a refused save leaves the focus";
        }
        if (c.type == 1 && std::strcmp(c.ip, "192.168.1.256") == 0)
            saveScreenshot(&menu, QStringLiteral("menu_net_info_refused"));
    }
    EXPECT_EQ(core->networkInfo().type, 1) << "the double stored the last record";
}

TEST_F(NetPageTest, TheFocusAndCursorTable)
{
    core->setNetworkInfo(networkInfo(1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2"));
    enterPage();
    checkFocusSteps({
        {"typeCombo", "down", "ipText"},    {"ipText", "down", "netmaskText"},   {"netmaskText", "down", "getwayText"},
        {"getwayText", "down", "dnsText"},  {"dnsText", "down", "saveBtn"},      {"saveBtn", "down", "cancelBtn"},
        {"cancelBtn", "down", "cancelBtn"}, {"cancelBtn", "up", "saveBtn"},      {"saveBtn", "up", "dnsText"},
        {"dnsText", "up", "getwayText"},    {"getwayText", "up", "netmaskText"}, {"netmaskText", "up", "ipText"},
        {"ipText", "up", "typeCombo"},      {"typeCombo", "up", "typeCombo"},    {"cancelBtn", "left", "saveBtn"},
        {"saveBtn", "left", "dnsText"},     {"saveBtn", "right", "cancelBtn"},   {"cancelBtn", "right", "cancelBtn"},
        {"typeCombo", "left", "typeCombo"}, {"typeCombo", "right", "typeCombo"},
    });

    // In a field: the cursor walks and wraps; delete takes the character before it.
    QLineEdit *ip = lineEdit("ipText");
    ip->setFocus(Qt::OtherFocusReason);
    ip->setCursorPosition(ip->text().size());
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(ip->cursorPosition(), 0) << "from the end to the start";
    ASSERT_TRUE(keys.press("left centre"));
    EXPECT_EQ(ip->cursorPosition(), ip->text().size()) << "from the start to the end";
    ASSERT_TRUE(keys.press("left centre delete"));
    EXPECT_EQ(ip->text(), QStringLiteral("10.0.07"));
    ip->setCursorPosition(0);
    ASSERT_TRUE(keys.press("delete"));
    EXPECT_EQ(ip->text(), QStringLiteral("0.0.07")) << "at the start the first character goes";
    ASSERT_TRUE(keys.press(keypadNumberKeys("12")));
    EXPECT_EQ(ip->text(), QStringLiteral("120.0.07")) << "digits at the cursor, never letters";
    ASSERT_TRUE(keys.press("2 2 2"));
    EXPECT_EQ(ip->text(), QStringLiteral("122220.0.07"));

    // DHCP: the fields cannot take the focus; the steps go round them.
    widget("typeCombo")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm up centre"));
    EXPECT_EQ(combo("typeCombo")->currentIndex(), 0) << "up in the list: DHCP";
    EXPECT_FALSE(ip->isEnabled());
    EXPECT_EQ(ip->text(), QStringLiteral("122220.0.07")) << "disabled, not cleared";
    ASSERT_TRUE(keys.press("confirm down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("typeCombo"));
    ASSERT_TRUE(keys.press("left down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn")) << "left on the combo box leaves the joystick free";
    ASSERT_TRUE(keys.press("left centre 2"));
    EXPECT_EQ(focusedName(), QStringLiteral("typeCombo"));

    // Holding the joystick moves one step.
    ASSERT_TRUE(keys.press("down down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    // The back key leaves from the open list too, and closes it.
    widget("typeCombo")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm back"));
    EXPECT_FALSE(combo("typeCombo")->view()->isVisible());
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(focusedName(), QStringLiteral("netInfoBtn"));
}

TEST_F(NetPageTest, FailedAndShortRepliesAndTheSaveOutcomes)
{
    core->setNetworkInfo(networkInfo(1, "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2"));
    enterPage();
    NetworkInfo other = networkInfo(1, "10.9.9.9", "255.0.0.0", "10.9.9.1", "10.9.9.2");
    CoreReply cut = coreReply(GUI_MSG_SYS_GET_NETWORK, 1, &other, 100, 0, GUI_HEADER_LEN + int(sizeof other));
    struct Case {
        const char *what;
        int type;
        std::optional<CoreReply> reply; // none: no core
        const char *text;               // the box; nullptr: none
        const char *focus;
    };
    const Case cases[] = {
        {"read failed", GUI_MSG_SYS_GET_NETWORK, coreReply(GUI_MSG_SYS_GET_NETWORK, 0, &other, sizeof other),
         "读取失败!", "typeCombo"},
        {"read without record", GUI_MSG_SYS_GET_NETWORK, coreReply(GUI_MSG_SYS_GET_NETWORK, 1), "读取失败!",
         "typeCombo"},
        {"read cut", GUI_MSG_SYS_GET_NETWORK, cut, "读取失败!", "typeCombo"},
        {"read unanswered", GUI_MSG_SYS_GET_NETWORK, CoreReply(), nullptr, "cancelBtn"},
        {"read without core", GUI_MSG_SYS_GET_NETWORK, std::nullopt, nullptr, "cancelBtn"},
        {"save failed", GUI_MSG_SYS_SET_NETWORK, coreReply(GUI_MSG_SYS_SET_NETWORK, 0), "修改失败!", "typeCombo"},
        {"save unanswered", GUI_MSG_SYS_SET_NETWORK, CoreReply(), nullptr, "saveBtn"},
        {"save without core", GUI_MSG_SYS_SET_NETWORK, std::nullopt, nullptr, "saveBtn"},
    };
    for (const Case &c : cases) {
        scriptCore(c.reply, {c.type});
        boxes.shown.clear();
        button(c.type == GUI_MSG_SYS_GET_NETWORK ? "cancelBtn" : "saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press(c.text ? "confirm confirm" : "confirm")) << c.what;
        ASSERT_EQ(boxes.shown.size(), c.text ? 1u : 0u) << c.what;
        if (c.text) {
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.text)) << c.what;
            EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("error")) << c.what;
            EXPECT_EQ(boxes.shown[0].moudle, QStringLiteral("message")) << c.what;
        }
        EXPECT_EQ(focusedName(), QLatin1String(c.focus)) << c.what;
        EXPECT_EQ(lineEdit("ipText")->text(), QStringLiteral("10.0.0.7"))
            << c.what << ": the fields keep what they show";
        EXPECT_EQ(customEvent::moudle, QStringLiteral("netinfo")) << c.what;
    }
}

TEST_F(NetPageTest, ScreenshotsInEachLanguage)
{
    core->setNetworkInfo(networkInfo(1, "10.20.0.7", "255.255.255.0", "10.20.0.1", "10.20.0.2"));
    enterPage();
    for (int language : {0, 1, 2}) {
        live.setlanguage(language);
        fill("10.20.0.256", "255.255.255.255", "", "dns.example");
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm")); // refused: every warning shown
        saveScreenshot(&menu, QStringLiteral("menu_net_info_warnings_%1").arg(languageName(language)));
        combo("typeCombo")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm"));
        saveScreenshot(combo("typeCombo")->view()->window(),
                       QStringLiteral("net_info_type_list_%1").arg(languageName(language)));
        ASSERT_TRUE(keys.press("up centre confirm")); // DHCP
        saveScreenshot(&menu, QStringLiteral("menu_net_info_dhcp_%1").arg(languageName(language)));
        ASSERT_TRUE(keys.press("confirm down centre confirm")); // STATIC again
    }
    EXPECT_EQ(label("titleLabel")->text(), QStringLiteral("Сеть"));
}
