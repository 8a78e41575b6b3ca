// The menu and its system settings page against the real kbd_core under a temporary
// root, worked from the keypad's pseudo-terminal: a save changes the core's
// configuration files, and a restart ends in the core's "reboot" (recorded only).
#include "device_files.h"
#include "gui_test_support.h"
#include "kbd_core_process.h"
#include "maindlg.h"
#include "menu_test_support.h"
#include "systemsetupdlg.h"
#include "test_root.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

TEST(MenuWithTheCore, SavingFromTheKeypadChangesTheConfigurationAndRestartIsRecorded)
{
    ProgramStartModules start;
    TestRoot root;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    WindowStack windows;
    MessageBoxRecorder boxes;
    KeypadKeys keys;
    ASSERT_TRUE(keys.ready());
    MainDlg menu;
    LiveViewRelay live(menu, keys, keys.link());
    live.setlanguage(0);
    auto *page = menu.systemSetupPage();
    auto *language = page->findChild<QComboBox *>(QStringLiteral("langCombo"));
    auto *sound = page->findChild<QComboBox *>(QStringLiteral("soundCombo"));

    // The shipped settings: English, sound on.
    menu.gettomod(4);
    EXPECT_EQ(language->currentIndex(), 1);
    EXPECT_EQ(sound->currentIndex(), 0);
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("versionLabel"))->text().startsWith(QLatin1String("v0.1.6_")));
    EXPECT_EQ(live.languages, std::vector<int>{1});

    // Into the page; Russian, sound off; down to Save; OK in the answer.
    std::string typing = "right centre confirm down centre confirm down centre confirm down centre confirm";
    ASSERT_TRUE(keys.press(typing + " " + KeyFeed::steps("down down down down") + " confirm confirm", 30000));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Modified successfully!"));
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        std::string config = root.readFile(path);
        EXPECT_NE(config.find("<language>RUSSIAN</language>"), std::string::npos) << path << "\n" << config;
        EXPECT_NE(config.find("<sound>OFF</sound>"), std::string::npos) << path;
    }
    EXPECT_EQ(live.languages, (std::vector<int>{1, 2})) << "the reload switched the program to Russian";
    EXPECT_EQ(live.sounds, (std::vector<int>{0, 1}));

    // Up to upgrade, left to restart, OK, OK to the question, OK to the answer.
    ASSERT_TRUE(keys.press("up centre left centre confirm confirm confirm", 30000));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("Перезапустить?"));
    EXPECT_EQ(boxes.shown[2].text, QStringLiteral("Перезапуск выполнен!"));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            std::vector<std::string> commands = root.commands();
            return std::find(commands.begin(), commands.end(), "reboot") != commands.end();
        },
        5000))
        << "the core restarts the device a second after its answer";
}
