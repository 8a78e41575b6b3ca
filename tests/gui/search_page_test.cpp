// The search page against the core double: the search with its busy popup and the
// second's delay, with no answer, an empty one, one and many cameras, failed and cut
// replies; key sequences on the keypad that tick cameras and save them with the
// default or a typed login, and the records that go out (new cameras under numbers no
// saved camera holds, a saved camera under its own); refused and failed saves; the
// focus table; screenshots in each language.
#include "autosearchdlg.h"
#include "checktable.h"
#include "page_fixture.h"

#include <QElapsedTimer>
#include <QStackedWidget>
#include <chrono>
#include <thread>

namespace {

template <class Keys> class SearchPage : public PageFixture<Keys> {
protected:
    SearchPage() { this->scope = this->menu.autoSearchPage(); }
    autoSearchDlg *page() { return this->menu.autoSearchPage(); }
    QTableWidget *table() { return this->template widget<QTableWidget>("searchTable"); }
    int subPage() { return this->template widget<QStackedWidget>("SearchWidget")->currentIndex(); }
    void enterPage() { this->openAndEnter(2, "autosearch", "freshBtn"); }
    // OK on the search button: the busy popup at once, the request a second later;
    // then until the popup has closed itself. A box at the end of the search (it opens
    // a second after the key) is answered with OK.
    void search()
    {
        this->boxes.answer = [this] { this->keys.dispatcher.getKey(keypadKeyNamed("confirm")->keyValue); };
        bool withCore = this->core != nullptr;
        size_t before = withCore ? this->requestsOfType(GUI_MSG_ONVIF_SEARCH_DEVICES).size() : 0;
        auto pressed = std::chrono::steady_clock::now();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(this->keys.press("confirm"));
        ASSERT_TRUE(page()->busyPopup());
        EXPECT_TRUE(page()->busyPopup()->isVisible());
        EXPECT_TRUE(page()->busyPopup()->isModal());
        ASSERT_TRUE(this->keys.press("down centre")) << "a direction while the search is on its way";
        processEventsFor(500);
        if (withCore) {
            ASSERT_TRUE(processEventsUntil(
                [&] { return this->requestsOfType(GUI_MSG_ONVIF_SEARCH_DEVICES).size() > before; }, 5000));
            // Not before the second is up, timed where the core double took it in.
            std::chrono::steady_clock::duration after =
                this->requestsOfType(GUI_MSG_ONVIF_SEARCH_DEVICES)[before].receivedAt - pressed;
            EXPECT_GE(after, std::chrono::milliseconds(950)) << "not yet";
            EXPECT_GE(clock.elapsed(), 950);
        }
        ASSERT_TRUE(processEventsUntil([&] { return !page()->busyPopup(); }, 5000)) << "the popup closes itself";
        processEventsFor(100);
        this->boxes.answer = nullptr;
    }
    // One search per case, each against a core scripted for it, and what the page shows after it.
    struct SearchCase {
        const char *what;
        std::optional<CoreReply> reply; // none: no core; one without writes: the double's answer
        std::vector<GuiSearchResult> found;
        const char *box;
        size_t rows;
        const char *focus;
    };
    void checkSearches(const std::vector<SearchCase> &cases)
    {
        for (const SearchCase &c : cases) {
            this->core.reset();
            if (c.reply) {
                this->core = std::make_unique<CoreDouble>();
                if (!c.reply->writes.empty())
                    this->core->setReply(GUI_MSG_ONVIF_SEARCH_DEVICES, *c.reply);
                this->core->setFoundCameras(c.found);
            }
            this->boxes.shown.clear();
            this->button("freshBtn")->setFocus(Qt::OtherFocusReason);
            search();
            ASSERT_EQ(this->boxes.shown.size(), c.box ? 1u : 0u) << c.what;
            if (c.box) {
                EXPECT_EQ(this->boxes.shown[0].text, QString::fromUtf8(c.box)) << c.what;
                EXPECT_EQ(this->boxes.shown[0].icon, QStringLiteral("success")) << c.what;
            }
            TableState state = tableState(table());
            EXPECT_EQ(state.rows.size(), c.rows) << c.what;
            EXPECT_EQ(focusedName(), QLatin1String(c.focus)) << c.what;
            EXPECT_EQ(state.marked, c.rows ? std::vector<int>{0} : std::vector<int>{}) << c.what;
            EXPECT_EQ(this->label("titleLabel_2")->text(), QStringLiteral("搜索设备>")) << c.what;
            EXPECT_TRUE(this->label("subTitleLabel")->isVisible()) << c.what;
            EXPECT_EQ(subPage(), 1) << c.what;
        }
    }
};

using SearchOnTheKeypad = SearchPage<KeypadKeys>;
using SearchPageTest = SearchPage<QueuedKeys>;

const std::vector<GuiSearchResult> threeFound = {makeSearchResult("192.168.1.10", 80, "Gate"),
                                                 makeSearchResult("192.168.1.20", 80, "Yard"),
                                                 makeSearchResult("192.168.1.30", 8899, "Hall")};

std::vector<std::string> rows(std::initializer_list<const char *> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}

// From the marked first row: the keys that tick rows, then right to the search
// button, down to Add, OK; then the keys on the user page.
std::string toUserPage(const std::string &ticking, const std::string &then = "")
{
    return ticking + " right centre down centre down centre down centre confirm " + then;
}

} // namespace

TEST_F(SearchOnTheKeypad, KeySequencesAndTheRecordsTheySave)
{
    ASSERT_TRUE(keys.ready());
    core->setSavedDevices({makeGuiDevice(1, "10.0.0.9", 80, "u", "p"), makeGuiDevice(2, "192.168.1.20", 80, "u", "p")});
    core->setFoundCameras(threeFound);
    enterPage();
    search();
    ASSERT_EQ(tableState(table()).rows,
              rows({"1 192.168.1.10 80 Gate", "2 192.168.1.20 80 Yard", "3 192.168.1.30 8899 Hall"}));
    struct Case {
        const char *what;
        std::string keys; // from the first row, marked; ending with OK on the answer
        std::vector<char> records;
    };
    const Case cases[] = {
        {"all three with the default login: new ones under free numbers, a saved one under its own",
         toUserPage("confirm down centre confirm down centre confirm", "down centre down centre confirm confirm"),
         deviceRecords({deviceRecord(3, 0, "192.168.1.10", 80, "admin", "pelvo"),
                        deviceRecord(2, 0, "192.168.1.20", 80, "admin", "pelvo"),
                        deviceRecord(4, 0, "192.168.1.30", 8899, "admin", "pelvo")})},
        {"the last one with a typed login",
         // Five deletes and "op" (6 four times, 7 twice); five deletes and "a1" (2 twice, 1).
         toUserPage("down centre down centre confirm",
                    "delete delete delete delete delete 6 6 6 6 7 7 down centre "
                    "delete delete delete delete delete 2 2 1 down centre confirm confirm"),
         deviceRecord(4, 0, "192.168.1.30", 8899, "op", "a1")},
    };
    for (const Case &c : cases) {
        core->clearRequests();
        boxes.shown.clear();
        ASSERT_EQ(focusedName(), QStringLiteral("searchTable")) << c.what;
        ASSERT_TRUE(keys.press(c.keys, 30000)) << c.what;
        std::vector<GuiWireMessage> sent = core->requests();
        ASSERT_EQ(sent.size(), 2u) << c.what;
        expectWireRequest(sent[0], GUI_MSG_ONVIF_ONVIF_GET_DEVICES);
        expectWireRequest(sent[1], GUI_MSG_ONVIF_ADD_DEVICES, c.records.data(), c.records.size());
        ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes.shown[0].text, QStringLiteral("添加成功!")) << c.what;
        EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("success")) << c.what;
        EXPECT_EQ(subPage(), 1) << c.what;
        TableState state = tableState(table());
        EXPECT_TRUE(state.ticked.empty()) << c.what;
        EXPECT_EQ(state.marked, std::vector<int>{0}) << c.what;
        EXPECT_EQ(customEvent::moudle, QStringLiteral("autosearch")) << c.what;
    }
    std::vector<GuiDevice> saved = core->savedDevices();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_STREQ(saved[0].ip, "10.0.0.9") << "the camera saved before is still there";
    EXPECT_STREQ(saved[3].username, "op");
    EXPECT_EQ(lineEdit("usernameText")->text(), QStringLiteral("op")) << "the fields keep what was typed";
}

TEST_F(SearchOnTheKeypad, OneSearchAtATime)
{
    ASSERT_TRUE(keys.ready());
    core->setFoundCameras(threeFound, 2000); // the search holds the page two seconds
    enterPage();
    // OK on the search button three times within its first second, and once more
    // while the request is on its way (the GUI thread waits for the answer).
    size_t before = keys.handled();
    core->clearRequests();
    std::thread whileSearching([&] {
        if (core->waitForRequests(1, 10000))
            keys.line.send(keypadFrame(1, 38, 1));
    });
    ASSERT_TRUE(keys.press("confirm confirm confirm"));
    EXPECT_TRUE(page()->busyPopup());
    bool handled = processEventsUntil([&] { return keys.handled() == before + 4 && !page()->busyPopup(); }, 15000);
    whileSearching.join();
    ASSERT_TRUE(handled);
    processEventsFor(100);
    EXPECT_EQ(requestsOfType(GUI_MSG_ONVIF_SEARCH_DEVICES).size(), 1u);
    TableState state = tableState(table());
    EXPECT_EQ(state.rows.size(), 3u);
    EXPECT_TRUE(state.ticked.empty()) << "the OK pressed during the search ticks no row";
    EXPECT_EQ(state.marked, std::vector<int>{0});
    // Once the search is over, OK acts again.
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_EQ(tableState(table()).ticked, std::vector<int>{0});
}

TEST_F(SearchPageTest, ManyTickedCamerasAreSavedInAsManyRequestsAsTheyNeed)
{
    // More cameras than one request of kbd_core's buffer holds, one of them saved
    // already (number 7, at its address on another port).
    std::vector<GuiSearchResult> found;
    for (int index = 1; index <= 500; ++index) {
        std::string ip = "10.1." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
        found.push_back(makeSearchResult(ip.c_str(), 80, ("Camera " + std::to_string(index)).c_str()));
    }
    core->setFoundCameras(found);
    core->setSavedDevices({makeGuiDevice(7, "10.1.1.201", 8000, "old", "old")}); // found #450
    enterPage();
    search();
    ASSERT_EQ(tableState(table()).rows.size(), found.size());
    // Right to the search button, down to select all, OK; down twice to Add, OK; down
    // twice to Save, OK; OK on the answer.
    ASSERT_TRUE(keys.press("right centre down centre confirm down centre down centre confirm "
                           "down centre down centre confirm confirm",
                           60000));
    std::vector<GuiWireMessage> added = requestsOfType(GUI_MSG_ONVIF_ADD_DEVICES);
    ASSERT_EQ(added.size(), 2u);
    for (const GuiWireMessage &request : added)
        EXPECT_LE(request.header.len, int(RECV_BUFFER_LEN));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("添加成功!"));
    std::vector<GuiDevice> saved = core->savedDevices();
    ASSERT_EQ(saved.size(), found.size());
    for (const GuiDevice &camera : saved) {
        EXPECT_STREQ(camera.username, "admin") << camera.id;
        EXPECT_EQ(camera.port, 80) << camera.id;
    }
    EXPECT_STREQ(saved[6].ip, "10.1.1.201") << "the saved camera under its own number";
    EXPECT_EQ(saved.back().id, 500);
}

TEST_F(SearchPageTest, SearchesThatFindNothing)
{
    enterPage();
    EXPECT_EQ(label("titleLabel_2")->text(), QStringLiteral("自动搜索")) << "the Chinese catalogue's title";
    EXPECT_TRUE(label("subTitleLabel")->isHidden());
    checkSearches({
        {"no core", std::nullopt, {}, nullptr, 0, "freshBtn"},
        {"nothing found", CoreReply(), {}, "未找到设备!", 0, "freshBtn"},
        {"refused", coreReply(4, 0), {}, nullptr, 0, "freshBtn"},
        {"a cut list", coreReply(4, 1, threeFound.data(), 300, 0, 84 + 3 * 280), {}, nullptr, 0, "freshBtn"},
    });
}

TEST_F(SearchPageTest, SearchesThatFindOneOrMany)
{
    enterPage();
    std::vector<GuiSearchResult> twelve;
    for (int index = 1; index <= 12; ++index)
        twelve.push_back(makeSearchResult(QStringLiteral("10.0.1.%1").arg(index).toLatin1().constData(), 80,
                                          QStringLiteral("IPC-%1").arg(index).toLatin1().constData()));
    checkSearches({{"one camera", CoreReply(), {threeFound[1]}, nullptr, 1, "searchTable"},
                   {"twelve cameras", CoreReply(), twelve, nullptr, 12, "searchTable"}});
    TableState state = tableState(table());
    EXPECT_EQ(state.rows[11], "12 10.0.1.12 80 IPC-12");
    // Up on the first row stays; up from the search button: the last row, paged into view.
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(table()->currentRow(), 0);
    button("freshBtn")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(tableState(table()).marked, std::vector<int>{11});
    EXPECT_TRUE(table()->viewport()->rect().contains(table()->visualItemRect(table()->item(11, 1))));
    saveScreenshot(&menu, QStringLiteral("search_last_row_zh"));
    ASSERT_TRUE(keys.press("down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("freshBtn")) << "down on the last row";
    EXPECT_TRUE(tableState(table()).selected.empty());

    checkSearches({{"three cameras", CoreReply(), threeFound, nullptr, 3, "searchTable"}});
    EXPECT_EQ(tableState(table()).rows,
              rows({"1 192.168.1.10 80 Gate", "2 192.168.1.20 80 Yard", "3 192.168.1.30 8899 Hall"}));

    // Back to the menu and in again: the same rows, the focus on the first.
    ASSERT_TRUE(keys.press("confirm back"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_TRUE(tableState(table()).ticked.empty());
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(tableState(table()).rows.size(), 3u);
    EXPECT_EQ(focusedName(), QStringLiteral("searchTable"));
    // Opened afresh from the column, the page starts over.
    ASSERT_TRUE(keys.press("back down centre up centre right centre"));
    EXPECT_TRUE(tableState(table()).rows.empty());
    EXPECT_EQ(focusedName(), QStringLiteral("freshBtn"));
}

TEST_F(SearchPageTest, SavesThatAreRefusedOrFail)
{
    core->setFoundCameras({threeFound[0], makeSearchResult("192.168.1.40", 0, "Broken"), threeFound[2]});
    core->setSavedDevices({makeGuiDevice(1, "10.0.0.1", 80), makeGuiDevice(3, "10.0.0.3", 80)});
    enterPage();
    search();
    // Add with nothing ticked.
    ASSERT_TRUE(keys.press(toUserPage("", "confirm")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("请选择设备!"));
    EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("warning"));
    EXPECT_EQ(focusedName(), QStringLiteral("searchTable"));
    EXPECT_EQ(subPage(), 1);
    // An empty user name: the warning, nothing sent; Save again with one hides it.
    ASSERT_TRUE(keys.press(toUserPage("confirm")));
    ASSERT_EQ(subPage(), 2);
    EXPECT_EQ(focusedName(), QStringLiteral("usernameText"));
    EXPECT_EQ(lineEdit("passwordText")->text(), QStringLiteral("pelvo"));
    lineEdit("usernameText")->clear();
    core->clearRequests();
    button("saveBtn")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_EQ(label("usernameWarn")->text(), QStringLiteral("用户名不能为空!"));
    EXPECT_TRUE(label("usernameWarn")->isVisible());
    EXPECT_TRUE(core->requests().empty());
    saveScreenshot(&menu, QStringLiteral("search_user_refused_zh"));
    lineEdit("usernameText")->setText(QStringLiteral("admin"));
    // Cancelled and opened again for the ticked cameras: no warning left of the last save.
    button("cancelBtn_2")->click();
    ASSERT_TRUE(keys.press(toUserPage("confirm")));
    ASSERT_EQ(subPage(), 2);
    EXPECT_FALSE(label("usernameWarn")->isVisible());

    struct Case {
        const char *what;
        int scripted; // the request whose reply is scripted, 0: none
        std::optional<CoreReply> reply;
        std::vector<int> ticks; // rows
        std::vector<char> added; // request 5's records; empty: none sent
        const char *box;
        int subPageAfter;
    };
    const Case cases[] = {
        {"no core", GUI_MSG_ONVIF_ADD_DEVICES, std::nullopt, {0}, {}, nullptr, 2},
        {"the add unanswered", GUI_MSG_ONVIF_ADD_DEVICES, CoreReply(), {0},
         deviceRecord(2, 0, "192.168.1.10", 80, "admin", "pelvo"), nullptr, 2},
        {"the saved cameras unreadable", GUI_MSG_ONVIF_ONVIF_GET_DEVICES, coreReply(1, 0), {0}, {}, "添加失败!", 1},
        {"the add refused", GUI_MSG_ONVIF_ADD_DEVICES, coreReply(5, 0), {0},
         deviceRecord(2, 0, "192.168.1.10", 80, "admin", "pelvo"), "添加失败!", 1},
        {"a camera with port 0 is left out, and the answer says so", 0, CoreReply(), {0, 1, 2},
         deviceRecords({deviceRecord(2, 0, "192.168.1.10", 80, "admin", "pelvo"),
                        deviceRecord(4, 0, "192.168.1.30", 8899, "admin", "pelvo")}),
         "添加失败!", 1},
        {"only the one with port 0", 0, CoreReply(), {1}, {}, "添加失败!", 1},
    };
    for (const Case &c : cases) {
        if (!c.reply) {
            core.reset();
        } else {
            core.reset();
            core = std::make_unique<CoreDouble>();
            core->setSavedDevices({makeGuiDevice(1, "10.0.0.1", 80), makeGuiDevice(3, "10.0.0.3", 80)});
            if (c.scripted)
                core->setReply(c.scripted, *c.reply);
        }
        boxes.shown.clear();
        CheckTable::tickAll(table(), false);
        for (int row : c.ticks)
            CheckTable::toggleTick(table(), row);
        if (subPage() != 2) {
            table()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(keys.press(toUserPage(""))) << c.what;
        }
        ASSERT_EQ(subPage(), 2) << c.what;
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press(c.box ? "confirm confirm" : "confirm")) << c.what;
        ASSERT_EQ(boxes.shown.size(), c.box ? 1u : 0u) << c.what;
        if (c.box) {
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.box)) << c.what;
            EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("error")) << c.what;
        }
        EXPECT_FALSE(label("usernameWarn")->isVisible()) << c.what;
        if (core) {
            std::vector<GuiWireMessage> added = requestsOfType(GUI_MSG_ONVIF_ADD_DEVICES);
            ASSERT_EQ(added.size(), c.added.empty() ? 0u : 1u) << c.what;
            if (!c.added.empty())
                expectWireRequest(added[0], GUI_MSG_ONVIF_ADD_DEVICES, c.added.data(), c.added.size());
        }
        EXPECT_EQ(subPage(), c.subPageAfter) << c.what;
        EXPECT_EQ(tableState(table()).ticked.empty(), c.subPageAfter == 1) << c.what << ": ticks cleared after an answer";
    }
    // Cancel on the user page: the results, no tick.
    CheckTable::toggleTick(table(), 0);
    table()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press(toUserPage("", "down centre down centre right centre confirm")));
    EXPECT_EQ(subPage(), 1);
    EXPECT_TRUE(tableState(table()).ticked.empty());
    EXPECT_EQ(focusedName(), QStringLiteral("searchTable"));
}

TEST_F(SearchPageTest, TheFocusTable)
{
    core->setFoundCameras(threeFound);
    enterPage();
    // Before any search: the buttons, and the table takes no step.
    checkFocusSteps({
        {"freshBtn", "up", "freshBtn"},         {"freshBtn", "left", "freshBtn"},
        {"freshBtn", "down", "selectAllBtn"},   {"selectAllBtn", "down", "cancelBtn"},
        {"cancelBtn", "down", "insertBtn"},     {"insertBtn", "down", "insertBtn"},
        {"insertBtn", "up", "cancelBtn"},       {"cancelBtn", "up", "selectAllBtn"},
        {"selectAllBtn", "up", "freshBtn"},     {"freshBtn", "right", "selectAllBtn"},
        {"selectAllBtn", "right", "cancelBtn"}, {"cancelBtn", "right", "insertBtn"},
        {"insertBtn", "right", "insertBtn"},    {"insertBtn", "left", "cancelBtn"},
        {"cancelBtn", "left", "selectAllBtn"},  {"selectAllBtn", "left", "freshBtn"},
    });
    button("freshBtn")->setFocus(Qt::OtherFocusReason);
    search();
    checkFocusSteps(
        {{"freshBtn", "left", "searchTable"}, {"searchTable", "right", "freshBtn"}, {"freshBtn", "up", "searchTable"}});
    EXPECT_EQ(tableState(table()).marked, std::vector<int>{2}) << "up from the search button: the last row";
    // One deflection, one step; OK ticks; select all and cancel.
    table()->setFocus(Qt::OtherFocusReason);
    CheckTable::selectAndMark(table(), 0);
    ASSERT_TRUE(keys.press("down down down centre confirm"));
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_EQ(tableState(table()).ticked, std::vector<int>{1});
    button("selectAllBtn")->click();
    EXPECT_EQ(tableState(table()).ticked.size(), 3u);
    button("cancelBtn")->click();
    EXPECT_TRUE(tableState(table()).ticked.empty());

    // The user page and its fields.
    CheckTable::toggleTick(table(), 0);
    ASSERT_TRUE(keys.press(toUserPage("")));
    checkFocusSteps({
        {"usernameText", "down", "passwordText"}, {"passwordText", "down", "saveBtn"},
        {"saveBtn", "down", "cancelBtn_2"},       {"cancelBtn_2", "down", "cancelBtn_2"},
        {"cancelBtn_2", "up", "saveBtn"},         {"saveBtn", "up", "passwordText"},
        {"passwordText", "up", "usernameText"},   {"usernameText", "up", "usernameText"},
        {"saveBtn", "right", "cancelBtn_2"},      {"cancelBtn_2", "right", "cancelBtn_2"},
        {"cancelBtn_2", "left", "saveBtn"},       {"saveBtn", "left", "passwordText"},
    });
    QLineEdit *user = lineEdit("usernameText");
    user->setFocus(Qt::OtherFocusReason);
    user->setCursorPosition(0);
    ASSERT_TRUE(keys.press("left centre"));
    EXPECT_EQ(user->cursorPosition(), user->text().size()) << "from the start round to the end";
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(user->cursorPosition(), 0);
    // Both fields cycle on every digit key, key 1 through its symbols.
    user->clear();
    ASSERT_TRUE(keys.press("1 1 1 0 point"));
    EXPECT_EQ(user->text(), QStringLiteral("@0."));
    ASSERT_TRUE(keys.press("delete"));
    EXPECT_EQ(user->text(), QStringLiteral("@0"));
    // The password shows only while it is edited.
    QLineEdit *password = lineEdit("passwordText");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    // A language change puts the default login back.
    live.setlanguage(1);
    EXPECT_EQ(user->text(), QStringLiteral("admin"));
    EXPECT_EQ(label("subTitleLabel_2")->text(), QStringLiteral("Adduser"));
    // Back from the user page: no tick, the keys to the menu, the results kept.
    ASSERT_TRUE(keys.press("back"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(subPage(), 1);
    EXPECT_TRUE(tableState(table()).ticked.empty());
    EXPECT_EQ(tableState(table()).rows.size(), 3u);
    // With the focus elsewhere, left is not the page's.
    customEvent::moudle = QStringLiteral("autosearch");
    ASSERT_TRUE(keys.press("left centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("autoSearchBtn"));
}

TEST_F(SearchPageTest, ScreenshotsInEachLanguage)
{
    core->setFoundCameras({makeSearchResult("192.168.1.31", 80, "Lobby dome, east entrance"),
                           makeSearchResult("192.168.1.57", 80, "Car park bullet, level 2"),
                           makeSearchResult("192.168.1.120", 8899, "IPC-Yard"),
                           makeSearchResult("192.168.1.201", 2000, "PTZ Gate"),
                           makeSearchResult("10.20.30.40", 8080, "Hall camera")});
    enterPage();
    for (int language : {0, 1, 2}) {
        live.setlanguage(language);
        QString name = languageName(language);
        button("freshBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm"));
        ASSERT_TRUE(page()->busyPopup());
        saveScreenshot(page()->busyPopup(), QStringLiteral("search_busy_%1").arg(name));
        ASSERT_TRUE(processEventsUntil([&] { return !page()->busyPopup(); }, 6000));
        ASSERT_TRUE(keys.press("confirm down centre down centre confirm"));
        saveScreenshot(&menu, QStringLiteral("search_results_%1").arg(name));
        ASSERT_TRUE(keys.press("right centre down centre down centre down centre confirm down centre"));
        saveScreenshot(&menu, QStringLiteral("search_user_%1").arg(name));
        lineEdit("usernameText")->clear();
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm"));
        saveScreenshot(&menu, QStringLiteral("search_user_warning_%1").arg(name));
        button("cancelBtn_2")->click();
        boxes.screenshotName = QStringLiteral("search_box_add_%1").arg(name);
        button("insertBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm confirm"));
        boxes.screenshotName.clear();
    }
    // The box of a search that found nothing.
    core->setFoundCameras({});
    boxes.screenshotName = QStringLiteral("search_box_none_ru");
    button("freshBtn")->setFocus(Qt::OtherFocusReason);
    search();
    EXPECT_EQ(label("titleLabel_2")->text(), QStringLiteral("Поиск>"));
}
