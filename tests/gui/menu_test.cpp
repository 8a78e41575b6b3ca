// The menu window: opening on a page, walking the side column (wraps, one step per
// deflection), the hand-over of the keys to a page and back, leaving the menu, the
// language of its buttons and the screenshots of the menu in each language.
#include "core_double.h"
#include "gui_test_support.h"
#include "maindlg.h"
#include "menu_test_support.h"
#include "page_fixture.h"
#include "netinfodlg.h"
#include "autosearchdlg.h"
#include "devicelistdlg.h"
#include "manualadddlg.h"
#include "systemsetupdlg.h"
#include "test_root.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

const char sideStyle[] = "QPushButton:hover,QPushButton:focus{background: url(:/static/images/sidebar_on_bg.jpg)}";
const char selectedStyle[] = "QPushButton{background: url(:/static/images/sidebar_on_bg.jpg)}";
const char *const sideButtons[] = {"deviceListBtn",  "autoSearchBtn", "manualAddBtn",
                                   "systemSetupBtn", "netInfoBtn",    "exitBtn"};

class MenuTest : public ::testing::Test {
protected:
    QPushButton *button(const char *name) { return menu.findChild<QPushButton *>(QLatin1String(name)); }
    QWidget *currentPage()
    {
        return menu.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget();
    }
    // A search page opened afresh hides its results' title, one opened again keeps it:
    // shown before each opening, it tells the two apart.
    QLabel *searchSubtitle() { return menu.autoSearchPage()->findChild<QLabel *>(QStringLiteral("subTitleLabel")); }
    size_t requestsOfType(int type)
    {
        size_t count = 0;
        for (const GuiWireMessage &request : core.requests())
            count += request.header.type == type;
        return count;
    }

    ProgramStartModules start;
    TestRoot root;
    CoreDouble core;
    WindowStack windows;
    QueuedKeys keys;
    MainDlg menu;
    LiveViewRelay live{menu, keys};
};

} // namespace

TEST_F(MenuTest, TheWindowAndItsColumn)
{
    EXPECT_EQ(menu.size(), QSize(1280, 720));
    EXPECT_EQ(menu.pos(), QPoint(0, 0));
    EXPECT_TRUE(menu.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(currentPage(), menu.deviceListPage());
    EXPECT_TRUE(MainDlg::currentMoudle.isNull());
    for (int index = 0; index < 6; ++index) {
        QPushButton *side = button(sideButtons[index]);
        EXPECT_EQ(side->geometry(), QRect(0, 100 * index, 210, 100)) << sideButtons[index];
        EXPECT_TRUE(side->isCheckable());
        EXPECT_EQ(side->font().letterSpacing(), 4.0);
        EXPECT_EQ(side->font().letterSpacingType(), QFont::AbsoluteSpacing);
    }
    EXPECT_EQ(button("deviceListBtn")->text(), QStringLiteral("设备列表"));
    EXPECT_EQ(button("exitBtn")->text(), QStringLiteral("退出"));
    EXPECT_TRUE(button("deviceListBtn")->isDefault());
    EXPECT_EQ(menu.focusWidget(), button("deviceListBtn"));
}

TEST_F(MenuTest, OpensOnThePageTheLiveViewAsksFor)
{
    menu.gettomod(1);
    EXPECT_TRUE(menu.isVisible());
    ASSERT_TRUE(processEventsUntil([&] { return menu.isActiveWindow(); }));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(MainDlg::currentMoudle, QStringLiteral("device"));
    EXPECT_EQ(currentPage(), menu.deviceListPage());
    EXPECT_EQ(focusedName(), QStringLiteral("deviceListBtn"));
    EXPECT_EQ(requestsOfType(GUI_MSG_ONVIF_ONVIF_GET_DEVICES), 1u) << "read again";
    EXPECT_EQ(button("deviceListBtn")->styleSheet(), QLatin1String(selectedStyle));

    menu.gettomod(4);
    EXPECT_EQ(currentPage(), menu.systemSetupPage());
    EXPECT_EQ(focusedName(), QStringLiteral("systemSetupBtn"));
    EXPECT_TRUE(core.takeRequest(GUI_MSG_SYS_GET_SYSTEM, 100)) << "the page read its settings";
    EXPECT_EQ(button("deviceListBtn")->styleSheet(), QLatin1String(sideStyle));

    // Pages 0 and 6 do not exist: the module is set, nothing is shown.
    menu.hideMain();
    for (int page : {0, 6}) {
        menu.getMoudle(QStringLiteral("main"), page);
        EXPECT_FALSE(menu.isVisible()) << page;
        EXPECT_FALSE(button("deviceListBtn")->hasFocus());
    }
    menu.getMoudle(QStringLiteral("elsewhere"), 0);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("elsewhere"));
}

TEST_F(MenuTest, TheColumnWrapsAndOneDeflectionMovesOneStep)
{
    menu.gettomod(1);
    processEventsFor(20);
    struct Step {
        const char *direction;
        const char *focus;
        QWidget *page;
        const char *current;
    } walk[] = {
        {"down", "autoSearchBtn", menu.autoSearchPage(), "autosearch"},
        {"down", "manualAddBtn", menu.manualAddPage(), "manual"},
        {"down", "systemSetupBtn", menu.systemSetupPage(), "systemset"},
        {"down", "netInfoBtn", menu.netInfoPage(), "netinfo"},
        {"down", "exitBtn", menu.netInfoPage(), "netinfo"}, // not clicked: nothing opens
        {"down", "deviceListBtn", menu.deviceListPage(), "device"},
        {"up", "exitBtn", menu.deviceListPage(), "device"},
        {"up", "netInfoBtn", menu.netInfoPage(), "netinfo"},
        {"up", "systemSetupBtn", menu.systemSetupPage(), "systemset"},
    };
    for (const Step &step : walk) {
        ASSERT_TRUE(keys.press(KeyFeed::steps(step.direction)));
        EXPECT_EQ(focusedName(), QLatin1String(step.focus)) << step.focus;
        EXPECT_EQ(currentPage(), step.page) << step.focus;
        EXPECT_EQ(MainDlg::currentMoudle, QLatin1String(step.current)) << step.focus;
    }
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));

    // Without the joystick back in the centre a second step does nothing.
    ASSERT_TRUE(keys.press("up up down"));
    EXPECT_EQ(focusedName(), QStringLiteral("manualAddBtn"));
    ASSERT_TRUE(keys.press("centre down centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("systemSetupBtn"));

    // On exitBtn a step to the right does nothing; OK leaves the menu.
    ASSERT_TRUE(keys.press("down centre down centre right centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("exitBtn"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    ASSERT_TRUE(keys.press("confirm"));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(live.reshows, 1);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("realtime"));
    EXPECT_EQ(button("deviceListBtn")->styleSheet(), QLatin1String(selectedStyle)) << "the device list stays selected";
    for (int index = 1; index < 5; ++index)
        EXPECT_EQ(button(sideButtons[index])->styleSheet(), QLatin1String(sideStyle)) << sideButtons[index];
    EXPECT_TRUE(button("deviceListBtn")->isDefault());
}

TEST_F(MenuTest, WalkingTheColumnReadsNothingUntilAPageIsOpened)
{
    menu.gettomod(1);
    processEventsFor(20);
    core.clearRequests();
    searchSubtitle()->setHidden(false);
    QLineEdit *manualAddress = menu.manualAddPage()->findChild<QLineEdit *>(QStringLiteral("ipText"));
    manualAddress->setText(QStringLiteral("10.1.1.1"));
    ASSERT_TRUE(keys.press(KeyFeed::steps("down down down down up down up")));
    EXPECT_EQ(currentPage(), menu.systemSetupPage());
    EXPECT_TRUE(core.requests().empty()) << "the focus passed over the settings pages";
    EXPECT_FALSE(searchSubtitle()->isHidden()) << "the search page was not opened on the way";
    EXPECT_EQ(menu.autoSearchPage()->busyPopup(), nullptr) << "no search started on the way";
    EXPECT_EQ(manualAddress->text(), QStringLiteral("10.1.1.1")) << "the manual add page was not cleared";

    // The step to the right opens the page: it reads, takes the keys and its first
    // field takes the focus, all in that one event.
    ASSERT_TRUE(keys.press("right"));
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_SYSTEM), 1u);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset"));
    EXPECT_EQ(focusedName(), QStringLiteral("langCombo"));

    // Given back with the back key, the page is opened again, with the focus in the column.
    ASSERT_TRUE(keys.press("centre back"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_EQ(focusedName(), QStringLiteral("systemSetupBtn"));
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_SYSTEM), 2u);
    // Opened already: the next step to the right does not read again.
    ASSERT_TRUE(keys.press("right"));
    EXPECT_EQ(requestsOfType(GUI_MSG_SYS_GET_SYSTEM), 2u);
    EXPECT_EQ(focusedName(), QStringLiteral("langCombo"));
}

TEST_F(MenuTest, WithNoPageChosenYetTheDeviceListTakesTheStep)
{
    // Program start: module and page both null, the menu's filter takes the keys.
    ASSERT_TRUE(keys.press("right"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("device"));
    EXPECT_EQ(MainDlg::currentMoudle, QStringLiteral("device"));
    EXPECT_EQ(currentPage(), menu.deviceListPage());

    // The page gives the keys back: the menu opens on it.
    ASSERT_TRUE(keys.press("back"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("main"));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(focusedName(), QStringLiteral("deviceListBtn"));
}

TEST_F(MenuTest, TheSearchStartsAfreshOnlyAfterItsButtonWasLeftInTheColumn)
{
    searchSubtitle()->setHidden(false);
    menu.gettomod(2);
    processEventsFor(20);
    EXPECT_TRUE(searchSubtitle()->isHidden()) << "the first opening starts afresh";
    // Down and up again, then into the page: a new search.
    searchSubtitle()->setHidden(false);
    ASSERT_TRUE(keys.press(KeyFeed::steps("down up right")));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("autosearch"));
    EXPECT_TRUE(searchSubtitle()->isHidden()) << "afresh after its button was left";
    // Back into the column and out of the menu: the results are kept.
    searchSubtitle()->setHidden(false);
    ASSERT_TRUE(keys.press("back"));
    EXPECT_FALSE(searchSubtitle()->isHidden()) << "opened again by the keys coming back";
    ASSERT_TRUE(keys.press("back"));
    EXPECT_FALSE(menu.isVisible());
    menu.gettomod(2);
    EXPECT_FALSE(searchSubtitle()->isHidden()) << "opened again from the live view";
}

TEST_F(MenuTest, KeysThatDoNothingHere)
{
    menu.gettomod(1);
    processEventsFor(20);
    ASSERT_TRUE(keys.press("confirm left delete"));
    EXPECT_TRUE(menu.isVisible()) << "OK on a page button does nothing";
    EXPECT_EQ(focusedName(), QStringLiteral("deviceListBtn"));
    EXPECT_EQ(requestsOfType(GUI_MSG_ONVIF_ONVIF_GET_DEVICES), 1u);

    // Another module's keys are not the menu's.
    customEvent::moudle = QStringLiteral("manual");
    ASSERT_TRUE(keys.press("down"));
    EXPECT_EQ(focusedName(), QStringLiteral("deviceListBtn"));
}

TEST_F(MenuTest, TheButtonsFollowTheLanguageInEveryModule)
{
    customEvent::moudle = QStringLiteral("realtime");
    const char *const english[] = {"Device List", "Search Device", "Manually Add", "System Set", "Network Set", "Exit"};
    const char *const russian[] = {"Устройства", "Поиск", "Добавить", "Система", "Сеть", "Выход"};
    const char *const chinese[] = {"设备列表", "搜索设备", "手动添加", "系统设置", "网络设置", "退出"};
    const char *const *texts[] = {chinese, english, russian};
    menu.gettomod(1);
    customEvent::moudle = QStringLiteral("realtime");
    for (int language : {1, 2, 0}) {
        live.setlanguage(language);
        for (int index = 0; index < 6; ++index) {
            QPushButton *side = button(sideButtons[index]);
            EXPECT_EQ(side->text(), QString::fromUtf8(texts[language][index])) << language;
            EXPECT_EQ(side->font().letterSpacing(), language == 0 ? 4.0 : -2.0) << language;
        }
        saveScreenshot(&menu, QStringLiteral("menu_device_list_%1").arg(languageName(language)));
    }
    EXPECT_EQ(customEvent::moudle, QStringLiteral("realtime"));
    live.setlanguage(7); // unknown: the fonts stay, the texts are set again
    EXPECT_EQ(button("deviceListBtn")->font().letterSpacing(), 4.0);
}

TEST_F(MenuTest, SoundAndLanguageArePassedOn)
{
    std::vector<int> sounds, languages;
    QObject::connect(&menu, &MainDlg::soundSig, [&](int sound) { sounds.push_back(sound); });
    QObject::connect(&menu, &MainDlg::languageSig, [&](int language) { languages.push_back(language); });
    menu.setsound(1);
    menu.changelanguage(2);
    EXPECT_EQ(sounds, std::vector<int>{1});
    EXPECT_EQ(languages, std::vector<int>{2});
    EXPECT_EQ(button("exitBtn")->text(), QStringLiteral("Выход")) << "the relay translated the menu before it returned";
    live.setlanguage(0);
}

// Nothing in the program activates a window the moment it is shown: the platform does,
// after the keys already queued (on a busy device, keys pressed quickly after the menu
// key wait while the menu is drawn). No test helper activates the menu here: the
// opening and the keys behind it are handled in one pass, before the activation.
TEST(MenuNotYetActive, KeysQueuedBehindTheOpeningWalkTheColumnAndReachThePage)
{
    ProgramStartModules start;
    TestRoot root;
    CoreDouble core;
    customEvent dispatcher;
    MainDlg menu;
    auto queue = [&](std::function<void()> call) { QMetaObject::invokeMethod(&menu, call, Qt::QueuedConnection); };
    queue([&] {
        customEvent::moudle = QStringLiteral("main"); // the live view's menu key
        menu.gettomod(1);
    });
    auto queueKeys = [&](const std::string &names) {
        for (int key : keypadKeyValues(names))
            queue([&dispatcher, key] { dispatcher.getKey(key); });
    };
    // Down three times to the system settings, right into the page, down to the sound.
    queueKeys(KeyFeed::steps("down down down right down"));
    bool activeMeanwhile = true;
    queue([&] { activeMeanwhile = menu.isActiveWindow(); });
    // OK opens the sound list, down to off, OK closes it.
    queueKeys("confirm down centre confirm");
    bool handled = false;
    queue([&] { handled = true; });
    ASSERT_TRUE(processEventsUntil([&] { return handled; }));
    ASSERT_FALSE(activeMeanwhile) << "the keys were to come before the activation";

    EXPECT_EQ(menu.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget(),
              menu.systemSetupPage());
    EXPECT_EQ(MainDlg::currentMoudle, QStringLiteral("systemset"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("systemset"));
    EXPECT_TRUE(core.takeRequest(GUI_MSG_SYS_GET_SYSTEM, 100)) << "the page read its settings";
    auto *sound = menu.findChild<QComboBox *>(QStringLiteral("soundCombo"));
    EXPECT_EQ(sound->currentIndex(), 1);
    EXPECT_FALSE(sound->view()->isVisible());
    EXPECT_EQ(menu.focusWidget(), sound);
}

using MenuOnTheKeypad = PageFixture<KeypadKeys>;

// The read that stepping into a page makes fails: the joystick comes back to the centre
// while the box is up, under the box's module, and the page that has the keys once OK
// closes it takes the next step. Read at once, each key comes on its own; read slowly,
// the keys behind the step wait and come in one batch with the box.
TEST_F(MenuOnTheKeypad, AReadFailedOnSteppingIntoAPageLosesNoStep)
{
    ASSERT_TRUE(keys.ready());
    const struct {
        int page; // in the column
        int read;
        const char *first, *next;
    } pages[] = {
        {4, GUI_MSG_SYS_GET_SYSTEM, "langCombo", "soundCombo"},
        {5, GUI_MSG_SYS_GET_NETWORK, "typeCombo", "saveBtn"}, // DHCP: past the greyed fields
    };
    for (const auto &page : pages) {
        for (int delayMs : {0, 1000}) {
            CoreReply noRecord = coreReply(page.read, 1);
            noRecord.writes[0].delayMs = delayMs;
            core->setReply(page.read, noRecord);
            menu.gettomod(1);
            std::string walk;
            for (int step = 1; step < page.page; ++step)
                walk += " down";
            ASSERT_TRUE(keys.press(KeyFeed::steps(walk))); // walking the column reads nothing
            boxes.shown.clear();
            // Into the page, the joystick back, OK in the box, a step down.
            ASSERT_TRUE(keys.press("right centre confirm down centre"));
            ASSERT_EQ(boxes.shown.size(), 1u) << page.first << " " << delayMs;
            EXPECT_EQ(boxes.shown[0].text, QStringLiteral("读取失败!"));
            EXPECT_EQ(focusedName(), QLatin1String(page.next)) << page.first << " " << delayMs;
            ASSERT_TRUE(keys.press("up centre"));
            EXPECT_EQ(focusedName(), QLatin1String(page.first)) << page.first << " " << delayMs;
        }
    }
}
