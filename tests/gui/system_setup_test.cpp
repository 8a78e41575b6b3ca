// The system settings page against the core double: what opening it reads and
// announces, the save of language and sound (request 7), cancel and leave, restart and
// factory reset behind their confirmations, the upgrade button, failed, short and late
// replies, the focus table, and screenshots in each language.
#include "page_fixture.h"
#include "pagekeys.h"
#include "systemsetupdlg.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <cstring>

namespace {

// Builds a record that can be compared with a saved one over its whole size: the same five values
// give the same bytes, because whatever the arguments don't cover is zero.
SystemSetting systemSetting(int language, int sound, int pt, int zoom, const char *version)
{
    SystemSetting setting;
    // Clears the padding and the unused tail of the version too. Without this, stack leftovers
    // could make two equal settings differ when they are compared as sizeof setting bytes.
    std::memset(&setting, 0, sizeof setting);
    setting.language = language;
    setting.sound = sound;
    setting.ptspeedgrade = pt;
    setting.zoomspeedgrade = zoom;
    // Copies one byte less than the array holds, so the zero from the memset stays as terminator
    // even when the text is too long and strncpy adds none.
    std::strncpy(setting.version, version, sizeof setting.version - 1);
    return setting;
}

// The last byte is the sum of the bytes between it and the leading 0xFF. Sound 0, which is on,
// gives FF 84 00 00 00 84; sound 1, off, gives FF 84 01 00 00 85.
std::string soundFrame(int sound)
{
    return keypadBytes({0xFF, 0x84, sound, 0x00, 0x00, 0x84 + sound});
}

// Keys decides how presses reach the program. The keypad variant also has a line from which a test
// can read the bytes sent back, so the tests that check sound frames use that one. The base class
// depends on Keys, so its members are reached through this->; a bare name would not be looked up
// there.
template <class Keys> class SystemPage : public PageFixture<Keys> {
protected:
    SystemPage() { this->scope = this->menu.systemSetupPage(); }
    // Costs one settings read, which later request counts must include, and ends with the module
    // "systemset" and the focus on the language box. Module 4 is the number the tests also pass to
    // gettomod.
    void enterPage() { this->openAndEnter(4, "systemset", "langCombo"); }
    systemSetupDlg *page() { return this->menu.systemSetupPage(); }
};

using SystemOnTheKeypad = SystemPage<KeypadKeys>;
using SystemPageTest = SystemPage<QueuedKeys>;

} // namespace

TEST_F(SystemOnTheKeypad, OpeningShowsAndAnnouncesTheStoredSettings)
{
    ASSERT_TRUE(keys.ready());
    // Language 1 is English and sound 0 is on; both values are also the indexes of the entries in
    // their boxes.
    core->setSystemSetting(1, 0);
    menu.gettomod(4);
    // Takes the read out of the double's list, so the check for an empty list at the end of this
    // test proves that stepping into the page reads nothing more.
    std::optional<GuiWireMessage> read = core->takeRequest(GUI_MSG_SYS_GET_SYSTEM);
    ASSERT_TRUE(read);
    expectWireRequest(*read, GUI_MSG_SYS_GET_SYSTEM);
    EXPECT_EQ(combo("langCombo")->currentIndex(), 1);
    EXPECT_EQ(combo("soundCombo")->currentIndex(), 0);
    EXPECT_EQ(label("versionLabel")->text(), QStringLiteral("v0.1.6_230229"));
    EXPECT_EQ(live.languages, std::vector<int>{1});
    EXPECT_EQ(live.sounds, std::vector<int>{0});
    EXPECT_EQ(keys.line.read(6), soundFrame(0)) << "the keypad sound follows";
    // The whole program has switched, without a save.
    EXPECT_EQ(label("titleLabel")->text(), QStringLiteral("System"));
    EXPECT_EQ(button("systemSetupBtn")->text(), QStringLiteral("System Set"));
    EXPECT_EQ(combo("langCombo")->currentText(), QStringLiteral("English"));
    // Opening leaves the keys with the menu column; only the step to the right hands them to the
    // page.
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));

    // One step to the right: the page's module, the focus on its first field.
    ASSERT_TRUE(keys.press("right centre"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset"));
    EXPECT_EQ(focusedName(), QStringLiteral("langCombo"));
    EXPECT_TRUE(core->requests().empty()) << "opened already: no second read";
}

TEST_F(SystemOnTheKeypad, SavingEnglishSendsTheSettingsAndSwitchesTheProgram)
{
    ASSERT_TRUE(keys.ready());
    core->setSystemSetting(0, 1);
    enterPage();
    // Entering the page has already sent a frame for the stored sound, here off. It has to be read
    // now, or the same check at the end would find this old frame instead of the one the reload
    // causes.
    EXPECT_EQ(keys.line.read(6), soundFrame(1));
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_TRUE(comboListHasFocus(combo("langCombo"))) << "OK opens the list";
    // Down moves the choice from 0 to 1, centre ends the deflection, and confirm closes the list.
    ASSERT_TRUE(keys.press("down centre confirm"));
    EXPECT_EQ(combo("langCombo")->currentIndex(), 1);
    EXPECT_EQ(focusedName(), QStringLiteral("langCombo")) << "OK closed the list";
    EXPECT_TRUE(requestsOfType(GUI_MSG_SYS_SET_SYSTEM).empty()) << "not stored before Save";

    boxes.screenshotName = QStringLiteral("system_setup_saved");
    // Five steps from the language box: sound, factory reset, restart, upgrade, save.
    ASSERT_TRUE(keys.press(KeyFeed::steps("down down down down down")));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    ASSERT_TRUE(keys.press("confirm confirm")); // Save, then OK in the box
    std::vector<GuiWireMessage> saves = requestsOfType(GUI_MSG_SYS_SET_SYSTEM);
    ASSERT_EQ(saves.size(), 1u);
    // Only the language differs from what was read. The two speed grades and the version must come
    // back unchanged, since a save sends the whole record and a lost value would overwrite the
    // stored one.
    SystemSetting expected = systemSetting(1, 1, 4, 4, "v0.1.6_230229");
    expectWireRequest(saves[0], GUI_MSG_SYS_SET_SYSTEM, &expected, sizeof expected);
    EXPECT_EQ(saves[0].header.len, 132);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("修改成功!"));
    EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("success"));
    EXPECT_TRUE(boxes.shown[0].ok && !boxes.shown[0].cancel);
    // The module as it was while the box was open; the check further down shows that the page has
    // it again after OK.
    EXPECT_EQ(boxes.shown[0].moudle, QStringLiteral("message"));
    // The reload announced the stored language: the program is in English now.
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_SYSTEM).size(), 2u);
    // The 0 comes from entering the page and the 1 from the reload after the save. Choosing
    // English in the list added nothing, so a choice that isn't saved never reaches the rest of
    // the program.
    EXPECT_EQ(live.languages, (std::vector<int>{0, 1}));
    EXPECT_EQ(button("deviceListBtn")->text(), QStringLiteral("Device List"));
    EXPECT_EQ(button("saveBtn")->text(), QStringLiteral("Save"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset"));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    // The sound did not change, yet the reload announces it again, so a second frame with the same
    // bytes arrives.
    EXPECT_EQ(keys.line.read(6), soundFrame(1));
}

TEST_F(SystemOnTheKeypad, RestartOnlyAfterOkAndFactoryResetLikewise)
{
    ASSERT_TRUE(keys.ready());
    enterPage();
    // Language to sound, to factory reset, to restart.
    ASSERT_TRUE(keys.press(KeyFeed::steps("down down down")));
    EXPECT_EQ(focusedName(), QStringLiteral("resetBtn"));
    // Drops the read made on entering, so from here the list holds only what the buttons send.
    core->clearRequests();

    boxes.screenshotName = QStringLiteral("system_setup_restart");
    // The question opens with OK focused, which is why Cancel needs a step down and a plain
    // confirm accepts.
    ASSERT_TRUE(keys.press("confirm down confirm")); // the question, down to Cancel, press
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("是否重启设备?"));
    EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("question"));
    EXPECT_TRUE(boxes.shown[0].ok && boxes.shown[0].cancel);
    EXPECT_TRUE(core->requests().empty()) << "Cancel sends nothing";
    EXPECT_EQ(focusedName(), QStringLiteral("resetBtn"));

    ASSERT_TRUE(keys.press("confirm confirm confirm")); // the question, OK, then OK on the answer
    ASSERT_EQ(core->requests().size(), 1u);
    expectWireRequest(core->requests()[0], GUI_MSG_SYS_REBOOT);
    // Three boxes so far: the cancelled question, the question asked again and its answer, which
    // is therefore at index 2.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, QStringLiteral("重启成功!"));
    EXPECT_EQ(boxes.shown[2].icon, QStringLiteral("success"));
    EXPECT_EQ(focusedName(), QStringLiteral("resetBtn")) << "a restart leaves the focus alone";

    boxes.screenshotName.clear();
    // Up goes from restart to factory reset; the three presses are the button, OK on the question
    // and OK on the answer. This adds two boxes, at indexes 3 and 4.
    ASSERT_TRUE(keys.press("up centre confirm confirm confirm"));
    ASSERT_EQ(core->requests().size(), 2u);
    expectWireRequest(core->requests()[1], GUI_MSG_SYS_FACTORY_RESET);
    ASSERT_EQ(boxes.shown.size(), 5u);
    EXPECT_EQ(boxes.shown[3].text, QStringLiteral("是否恢复出厂?"));
    EXPECT_EQ(boxes.shown[4].text, QStringLiteral("正在恢复出厂!"));
    EXPECT_EQ(boxes.shown[4].icon, QStringLiteral("information"));
    EXPECT_EQ(focusedName(), QStringLiteral("langCombo")) << "after a factory reset the focus goes to the first field";
    EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset"));
}

// Runs both buttons through three kinds of trouble: a reply that reports failure, a connection
// closed without a reply, and no core. The first and the last show an error box; the closed
// connection shows nothing after the question.
TEST_F(SystemPageTest, RestartAndFactoryResetWhenTheCoreFailsOrIsSilent)
{
    struct Case {
        const char *button;
        std::optional<CoreReply> reply; // none: no core at all
        std::vector<const char *> texts;
        // Where the focus must end. Restart keeps it on its button throughout. Factory reset moves
        // it to the language box after an error box, but leaves it on the button when no reply
        // came and so no second box was shown.
        const char *focus;
    };
    const Case cases[] = {
        {"resetBtn", coreReply(GUI_MSG_SYS_REBOOT, 0), {"是否重启设备?", "重启失败!"}, "resetBtn"},
        {"factoryResetBtn", coreReply(GUI_MSG_SYS_FACTORY_RESET, 0), {"是否恢复出厂?", "恢复出厂失败!"}, "langCombo"},
        {"resetBtn", CoreReply(), {"是否重启设备?"}, "resetBtn"}, // closed without a reply
        {"factoryResetBtn", CoreReply(), {"是否恢复出厂?"}, "factoryResetBtn"},
        {"resetBtn", std::nullopt, {"是否重启设备?", "连接失败!"}, "resetBtn"},
        {"factoryResetBtn", std::nullopt, {"是否恢复出厂?", "连接失败!"}, "langCombo"},
    };
    enterPage();
    for (const Case &c : cases) {
        // Both request types get the same scripted reply, so a case need not say which of them its
        // button sends.
        scriptCore(c.reply, {GUI_MSG_SYS_REBOOT, GUI_MSG_SYS_FACTORY_RESET});
        boxes.shown.clear();
        // The focus is set anew in each round because a factory reset case may have left it on the
        // language box.
        button(c.button)->setFocus(Qt::OtherFocusReason);
        // One press for the button and one for each expected box: two texts give "confirm confirm
        // confirm", one text gives "confirm confirm".
        std::string presses = "confirm"; // the button, then OK in each box
        for (size_t box = 0; box < c.texts.size(); ++box)
            presses += " confirm";
        ASSERT_TRUE(keys.press(presses)) << c.button;
        // Has to stop the test on a mismatch, since the loop below indexes the shown boxes by the
        // number of expected texts.
        ASSERT_EQ(boxes.shown.size(), c.texts.size()) << c.button;
        for (size_t index = 0; index < c.texts.size(); ++index)
            EXPECT_EQ(boxes.shown[index].text, QString::fromUtf8(c.texts[index])) << c.button;
        // With a single text the last box is the question itself, which has no error icon.
        if (c.texts.size() > 1) {
            EXPECT_EQ(boxes.shown.back().icon, QStringLiteral("error")) << c.button;
        }
        EXPECT_EQ(focusedName(), QLatin1String(c.focus)) << c.button << " " << c.texts.size();
        EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset"));
    }
}

TEST_F(SystemPageTest, UpgradeIsNotSupportedWhicheverButtonClosesTheBox)
{
    enterPage();
    button("upgradeBtn")->setFocus(Qt::OtherFocusReason);
    core->clearRequests();
    boxes.screenshotName = QStringLiteral("system_setup_upgrade");
    // Two rounds: open and OK, then open, down to Cancel and press. The third confirm can only
    // reopen the box if the focus came back to the upgrade button after the first round.
    ASSERT_TRUE(keys.press("confirm confirm confirm down confirm"));
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const ShownBox &box : boxes.shown) {
        EXPECT_EQ(box.text, QStringLiteral("暂不支持!"));
        EXPECT_EQ(box.icon, QStringLiteral("question"));
        EXPECT_TRUE(box.ok && box.cancel);
    }
    EXPECT_TRUE(core->requests().empty());
}

TEST_F(SystemPageTest, CancelAndLeavingShowTheStoredChoiceAgain)
{
    core->setSystemSetting(0, 1);
    enterPage();
    // OK, two steps down, OK: Russian chosen, the list closed.
    ASSERT_TRUE(keys.press("confirm down centre down centre confirm"));
    EXPECT_EQ(combo("langCombo")->currentText(), QStringLiteral("俄语"));
    EXPECT_FALSE(combo("langCombo")->view()->isVisible());
    // Six steps from the language box, one past Save.
    ASSERT_TRUE(keys.press(KeyFeed::steps("down down down down down down")));
    EXPECT_EQ(focusedName(), QStringLiteral("cancelBtn"));
    // Cancel reads the settings again instead of just closing something; this is the second of the
    // three reads counted at the end.
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_EQ(combo("langCombo")->currentIndex(), 0) << "the stored language again";

    // Leaving with the back key and coming back does the same.
    button("cancelBtn")->clearFocus();
    combo("soundCombo")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm up centre confirm")); // sound: off to on
    EXPECT_EQ(combo("soundCombo")->currentIndex(), 0);
    // Going back to the column reopens the page there, and that third read is what puts the sound
    // box back from 0 to the stored 1.
    ASSERT_TRUE(keys.press("back"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(focusedName(), QStringLiteral("systemSetupBtn"));
    EXPECT_EQ(combo("soundCombo")->currentIndex(), 1);
    EXPECT_TRUE(requestsOfType(GUI_MSG_SYS_SET_SYSTEM).empty());
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_SYSTEM).size(), 3u) << "open, cancel, back in the column";
}

TEST_F(SystemPageTest, TheFocusTable)
{
    enterPage();
    // Each row is a start, a direction and the expected end. A row that ends where it starts marks
    // an edge: the focus stops there and does not wrap round. Among the lower buttons left and
    // right follow the same order as up and down, but left stops at restart and right stops at
    // upgrade and at cancel.
    checkFocusSteps({
        {"cancelBtn", "up", "saveBtn"},            {"saveBtn", "up", "upgradeBtn"},
        {"upgradeBtn", "up", "resetBtn"},          {"resetBtn", "up", "factoryResetBtn"},
        {"factoryResetBtn", "up", "soundCombo"},   {"soundCombo", "up", "langCombo"},
        {"langCombo", "up", "langCombo"},          {"langCombo", "down", "soundCombo"},
        {"soundCombo", "down", "factoryResetBtn"}, {"factoryResetBtn", "down", "resetBtn"},
        {"resetBtn", "down", "upgradeBtn"},        {"upgradeBtn", "down", "saveBtn"},
        {"saveBtn", "down", "cancelBtn"},          {"cancelBtn", "down", "cancelBtn"},
        {"upgradeBtn", "left", "resetBtn"},        {"resetBtn", "left", "resetBtn"},
        {"saveBtn", "left", "upgradeBtn"},         {"cancelBtn", "left", "saveBtn"},
        {"langCombo", "left", "langCombo"},        {"factoryResetBtn", "left", "factoryResetBtn"},
        {"resetBtn", "right", "upgradeBtn"},       {"upgradeBtn", "right", "upgradeBtn"},
        {"saveBtn", "right", "cancelBtn"},         {"cancelBtn", "right", "cancelBtn"},
        {"soundCombo", "right", "soundCombo"},
    });
    // One deflection, one step: without the centre in between the second does nothing.
    widget("cancelBtn")->setFocus(Qt::OtherFocusReason);
    // Only the first up counts and leads from Cancel to Save. Had the other two counted as well,
    // the focus would have gone on to upgrade and then to restart.
    ASSERT_TRUE(keys.press("up up left"));
    EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    // Ends the deflection, so that the next direction pressed counts as a new step.
    ASSERT_TRUE(keys.press("centre"));

    // The lists step their box at once and stop at their ends.
    widget("soundCombo")->setFocus(Qt::OtherFocusReason);
    // Two steps down in a list of two entries: the second finds the end and the choice stays at 1.
    ASSERT_TRUE(keys.press("confirm down centre down centre"));
    EXPECT_EQ(combo("soundCombo")->currentIndex(), 1);
    EXPECT_EQ(combo("soundCombo")->view()->currentIndex().row(), 1);
    // The second up stops at 0 in the same way. Right changes nothing while the list is open, and
    // confirm closes it with the focus back on the box.
    ASSERT_TRUE(keys.press("up centre up centre right centre confirm"));
    EXPECT_EQ(combo("soundCombo")->currentIndex(), 0);
    EXPECT_EQ(focusedName(), QStringLiteral("soundCombo"));

    // The back key leaves from a list too, and no list stays open over the menu.
    ASSERT_TRUE(keys.press("confirm back"));
    EXPECT_FALSE(combo("soundCombo")->view()->isVisible());
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
}

TEST_F(SystemPageTest, FailedShortAndLateReads)
{
    core->setSystemSetting(1, 0);
    enterPage(); // English, sound on: the page's copy
    // Cancel is the trigger for every read in this test, since it reloads the settings without
    // leaving the page.
    widget("cancelBtn")->setFocus(Qt::OtherFocusReason);
    // Every field differs from what the page holds, so even a partly accepted record would show.
    SystemSetting russian = systemSetting(2, 1, 3, 5, "v9");
    GuiMessageHeader header = makeGuiHeader(GUI_MSG_SYS_GET_SYSTEM, sizeof russian, 1);
    CoreReply late;
    // Header and record go out as two separate writes, so the page must go on waiting for the
    // record after the header has come.
    late.writes = {
        {1500, std::vector<char>(reinterpret_cast<char *>(&header), reinterpret_cast<char *>(&header + 1))},
        {1000, std::vector<char>(reinterpret_cast<char *>(&russian), reinterpret_cast<char *>(&russian + 1))}};
    CoreReply cutHeader;
    cutHeader.writes = {
        {0, std::vector<char>(reinterpret_cast<char *>(&header), reinterpret_cast<char *>(&header) + 40)}};
    // Only the first 20 bytes of the record are sent. The header is replaced below because the
    // shortage must show against the length it announces.
    CoreReply cutRecord = coreReply(GUI_MSG_SYS_GET_SYSTEM, 1, &russian, 20);
    cutRecord.writes[0].bytes = late.writes[0].bytes; // the header promises all 48 bytes

    struct Case {
        const char *what;
        std::optional<CoreReply> reply; // none: no core
        bool readFailedBox;
        int language; // of the page afterwards
        // The whole history since the page was entered, as the list is not cleared between cases:
        // the leading 1 comes from entering, and only the late answer adds its 2.
        std::vector<int> announced;
    };
    // The late case has to stay last. It is the one that succeeds and replaces the page's copy
    // with Russian, while the cases before it expect English to come back. The "failed" case
    // carries a complete record on purpose: with a failure result it must be ignored.
    const Case cases[] = {
        {"failed", coreReply(GUI_MSG_SYS_GET_SYSTEM, 0, &russian, sizeof russian), false, 1, {1}},
        {"no record", coreReply(GUI_MSG_SYS_GET_SYSTEM, 1), true, 1, {1}},
        {"record cut", cutRecord, true, 1, {1}},
        {"header cut", cutHeader, false, 1, {1}},
        {"no core", std::nullopt, false, 1, {1}},
        {"late", late, false, 2, {1, 2}},
    };
    for (const Case &c : cases) {
        scriptCore(c.reply, {GUI_MSG_SYS_GET_SYSTEM});
        // Set to an entry that neither the page's copy nor the late answer holds, so the final
        // index shows that the box was really refilled.
        combo("langCombo")->setCurrentIndex(0); // an unsaved choice, to be undone
        boxes.shown.clear();
        // The second press closes the error box. Without a box it would press Cancel again and
        // cause another read.
        ASSERT_TRUE(keys.press(c.readFailedBox ? "confirm confirm" : "confirm")) << c.what;
        ASSERT_EQ(boxes.shown.size(), c.readFailedBox ? 1u : 0u) << c.what;
        if (c.readFailedBox) {
            EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Read failed!")) << c.what;
            EXPECT_EQ(boxes.shown[0].icon, QStringLiteral("error"));
            EXPECT_EQ(boxes.shown[0].moudle, QStringLiteral("message"))
                << "the box takes the keys, so it can be closed";
            // Closing the error box moves the focus to the first field, so it is put back on
            // Cancel for the next case.
            EXPECT_EQ(focusedName(), QStringLiteral("langCombo")) << c.what;
            widget("cancelBtn")->setFocus(Qt::OtherFocusReason);
        }
        EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset")) << c.what;
        EXPECT_EQ(live.languages, c.announced) << c.what << ": nothing announced without an answer";
        EXPECT_EQ(combo("langCombo")->currentIndex(), c.language) << c.what;
    }
    // The late answer was taken as a whole, including the speed grade.
    EXPECT_EQ(page()->settings().ptspeedgrade, 3);
    EXPECT_STREQ(page()->settings().version, "v9");
    EXPECT_EQ(label("versionLabel")->text(), QStringLiteral("v9"));
}

TEST_F(SystemPageTest, AReadFailedInTheColumnGivesTheKeysBackToTheColumn)
{
    // The reply reports success but brings no record, which counts as a failed read.
    core->setReply(GUI_MSG_SYS_GET_SYSTEM, coreReply(GUI_MSG_SYS_GET_SYSTEM, 1));
    menu.gettomod(1);
    // Three steps from module 1 to module 4. Walking past the entries only selects them; if it
    // read, the error box would already be open here.
    ASSERT_TRUE(keys.press("down centre down centre down centre")); // walk to the page: no read yet
    EXPECT_TRUE(boxes.shown.empty());
    // A single step to the right both opens the page and moves into it, so the box appears during
    // that step and the keys must go to the page once it closes.
    ASSERT_TRUE(keys.press("right confirm")); // open it: the read fails, OK closes the box
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].moudle, QStringLiteral("message"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset")) << "the step went on to the page";
    EXPECT_EQ(focusedName(), QStringLiteral("langCombo"));
    EXPECT_TRUE(live.languages.empty());

    // Opened from the column (the back key re-opens it): the box returns the keys to "main".
    ASSERT_TRUE(keys.press("centre back confirm"));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(focusedName(), QStringLiteral("systemSetupBtn")) << "the column keeps the focus";
    // Proves that the column really receives the keys again, beyond the module name being right.
    ASSERT_TRUE(keys.press("down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("netInfoBtn"));
}

TEST_F(SystemPageTest, SaveOutcomes)
{
    enterPage();
    widget("saveBtn")->setFocus(Qt::OtherFocusReason);
    // Only a confirmed save is followed by a reload; after a failure, a closed connection or no
    // core the page reads nothing.
    struct Case {
        std::optional<CoreReply> reply;
        const char *text; // nullptr: nothing shown
        size_t reads;     // requests 6 after the save
    } cases[] = {
        {coreReply(GUI_MSG_SYS_SET_SYSTEM, 0), "修改失败!", 0},
        {CoreReply(), nullptr, 0},
        {std::nullopt, "连接失败!", 0},
        {coreReply(GUI_MSG_SYS_SET_SYSTEM, 1), "修改成功!", 1},
    };
    for (const Case &c : cases) {
        scriptCore(c.reply, {GUI_MSG_SYS_SET_SYSTEM});
        // There is no double to ask in the case without a core. In the others this drops earlier
        // requests, so the count covers this save alone.
        if (core)
            core->clearRequests();
        boxes.shown.clear();
        ASSERT_TRUE(keys.press(c.text ? "confirm confirm" : "confirm"));
        ASSERT_EQ(boxes.shown.size(), c.text ? 1u : 0u) << (c.text ? c.text : "nothing");
        if (c.text) {
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.text));
        }
        if (core) {
            EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_SYSTEM).size(), c.reads) << (c.text ? c.text : "nothing");
        }
        // Also a condition for the next round, because the focus is set on Save only once, before
        // the loop.
        EXPECT_EQ(focusedName(), QStringLiteral("saveBtn"));
    }
}

TEST_F(SystemPageTest, ScreenshotsInEachLanguage)
{
    for (int language : {0, 1, 2}) {
        // English runs with the sound on, the other two with it off, so the pictures show both
        // entries of the sound box.
        core->setSystemSetting(language, language == 1 ? 0 : 1);
        // Opens the page again for each language; the read announces it, which switches the whole
        // program before the pictures are taken.
        menu.gettomod(4);
        ASSERT_TRUE(keys.press("right centre"));
        saveScreenshot(&menu, QStringLiteral("menu_system_setup_%1").arg(languageName(language)));
        ASSERT_TRUE(keys.press("confirm"));
        // The open list is a window of its own and would be missing from a picture of the menu, so
        // the window of its view is saved.
        saveScreenshot(combo("langCombo")->view()->window(),
                       QStringLiteral("system_setup_language_list_%1").arg(languageName(language)));
        ASSERT_TRUE(keys.press("confirm"));
        // The boxes: restart asked and answered, upgrade.
        boxes.screenshotName = QStringLiteral("system_setup_boxes_%1").arg(languageName(language));
        boxes.shown.clear();
        button("resetBtn")->setFocus(Qt::OtherFocusReason);
        // The restart button, OK on the question, OK on the answer: two boxes. The upgrade box
        // below makes the third.
        ASSERT_TRUE(keys.press("confirm confirm confirm"));
        button("upgradeBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press("confirm confirm"));
        EXPECT_EQ(boxes.shown.size(), 3u);
        // Returns the keys to the column, from where the next round opens the page.
        ASSERT_TRUE(keys.press("back"));
        EXPECT_EQ(combo("langCombo")->currentIndex(), language);
        EXPECT_EQ(label("titleLabel")->text(), QString::fromUtf8(language == 0   ? "系统设置"
                                                                 : language == 1 ? "System"
                                                                                 : "Система"));
    }
}

// The program runs in English with the sound on (the listener read that at start-up),
// and the page's reads fail before any succeeds: it shows no language or sound of its
// own making, and a save sends only what it has read, with the user's choice on top.
TEST_F(SystemPageTest, BeforeAnyReadThePageShowsAndSavesNothingItHasNotRead)
{
    // Switches the program without the page's doing; the announcements checked below must still be
    // empty after it.
    live.setlanguage(1);
    // The core has to be gone before the page is entered, or that first read would succeed and
    // give the page a copy.
    scriptCore(std::nullopt, {});
    enterPage();
    saveScreenshot(&menu, QStringLiteral("menu_system_setup_unread"));
    struct Case {
        const char *what;
        std::optional<CoreReply> reply; // to reads; none: no core
        const char *saveText;           // the box after Save; nullptr: none
    };
    // With nothing read yet, Save has to read first, so these replies to the read decide its box:
    // a missing core gives the connection error, a failed or empty answer the save error, and a
    // closed connection no box.
    const Case cases[] = {
        {"no core", std::nullopt, "连接失败!"},
        {"failed", coreReply(GUI_MSG_SYS_GET_SYSTEM, 0), "修改失败!"},
        {"no record", coreReply(GUI_MSG_SYS_GET_SYSTEM, 1), "修改失败!"},
        {"no reply", CoreReply(), nullptr},
    };
    for (const Case &c : cases) {
        scriptCore(c.reply, {GUI_MSG_SYS_GET_SYSTEM});
        if (core)
            core->clearRequests();
        boxes.shown.clear();
        button("saveBtn")->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(keys.press(c.saveText ? "confirm confirm" : "confirm")) << c.what;
        ASSERT_EQ(boxes.shown.size(), c.saveText ? 1u : 0u) << c.what;
        if (c.saveText) {
            // The program runs in English here, so the Chinese source text is translated before it
            // is compared.
            EXPECT_EQ(boxes.shown[0].text, QCoreApplication::translate("systemSetupDlg", c.saveText)) << c.what;
        }
        if (core) {
            EXPECT_TRUE(requestsOfType(GUI_MSG_SYS_SET_SYSTEM).empty()) << c.what << ": nothing read, nothing saved";
        }
        // In a QComboBox index -1 means that no entry is chosen; 0 would claim Chinese, or sound
        // on, without having read it.
        EXPECT_EQ(combo("langCombo")->currentIndex(), -1) << c.what;
        EXPECT_EQ(combo("soundCombo")->currentIndex(), -1) << c.what;
        EXPECT_TRUE(live.languages.empty() && live.sounds.empty()) << c.what;
        EXPECT_EQ(focusedName(), QStringLiteral("saveBtn")) << c.what;
    }
    EXPECT_EQ(button("saveBtn")->text(), QStringLiteral("Save")) << "the program's language stays";

    // The core answers again: Russian chosen on top of what the save reads first.
    SystemSetting stored = systemSetting(1, 0, 3, 6, "v0.1.7_240101");
    scriptCore(coreReply(GUI_MSG_SYS_GET_SYSTEM, 1, &stored, sizeof stored), {GUI_MSG_SYS_GET_SYSTEM});
    core->clearRequests();
    combo("langCombo")->setFocus(Qt::OtherFocusReason);
    // One step more than from Chinese: the box starts with no entry chosen, and three steps end on
    // Russian, index 2.
    ASSERT_TRUE(keys.press("confirm down centre down centre down centre confirm"));
    EXPECT_EQ(combo("langCombo")->currentIndex(), 2);
    EXPECT_TRUE(core->requests().empty()) << "a choice alone reads nothing";
    button("saveBtn")->setFocus(Qt::OtherFocusReason);
    boxes.shown.clear();
    ASSERT_TRUE(keys.press("confirm confirm"));
    std::vector<GuiWireMessage> saves = requestsOfType(GUI_MSG_SYS_SET_SYSTEM);
    ASSERT_EQ(saves.size(), 1u);
    // Language 2 is the user's choice; sound 0, grades 3 and 6 and the version come from the
    // record read just before. The read must not overwrite the choice already made in the box.
    SystemSetting expected = systemSetting(2, 0, 3, 6, "v0.1.7_240101");
    expectWireRequest(saves[0], GUI_MSG_SYS_SET_SYSTEM, &expected, sizeof expected);
    ASSERT_EQ(core->requests().size(), 3u) << "read, save, reload";
    EXPECT_EQ(core->requests()[0].header.type, GUI_MSG_SYS_GET_SYSTEM);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // Still English although Russian was saved: the scripted reply answers the reload with the
    // same record as before, whose language is 1.
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Modified successfully!"));
}
