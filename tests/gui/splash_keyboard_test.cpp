// The start-up splash and the on-screen keyboard: the splash's window and its hand-over
// to the keyboard four seconds on; the keyboard walked with the joystick, its capitals
// and symbol page, Enter with and without a line or a field to send it to, the key
// module given back, and nothing typed in the log; screenshots in each language.
#include "gui_test_support.h"
#include "keyboard.h"
#include "menu_test_support.h"
#include "multitapentry.h"
#include "startuidlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

const char *const qmFiles[] = {":/language/tr_zh.qm", ":/language/tr_en.qm", ":/language/tr_ru.qm"};

class KeyboardTest : public ::testing::Test {
protected:
    KeyboardTest()
    {
        customEvent::moudle = QStringLiteral("device");
        board = std::make_unique<keyBoard>();
        board->show();
    }
    ~KeyboardTest() override { qApp->removeTranslator(&translator); }
    QPushButton *key(const char *name) { return board->findChild<QPushButton *>(QLatin1String(name)); }
    QLineEdit *line() { return board->findChild<QLineEdit *>(QStringLiteral("lineEdit")); }
    // Presses keys by name: the focus set on each, then the confirm key.
    void type(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            key(name)->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(keys.press("confirm")) << name;
        }
    }
    void setLanguage(int language)
    {
        translator.load(QString::fromLatin1(qmFiles[language]));
        qApp->removeTranslator(&translator);
        qApp->installTranslator(&translator);
    }
    QString texts(std::initializer_list<const char *> names)
    {
        QStringList shown;
        for (const char *name : names)
            shown << (key(name)->isHidden() ? QStringLiteral("-") : key(name)->text());
        return shown.join(QLatin1Char(' '));
    }

    ProgramStartModules start;
    WindowStack windows;
    QueuedKeys keys;
    QTranslator translator;
    std::unique_ptr<keyBoard> board;
};

} // namespace

TEST(Splash, OpensTheKeyboardFourSecondsOnAndCloses)
{
    ProgramStartModules start;
    WindowStack windows;
    customEvent::moudle = QStringLiteral("realtime");
    QElapsedTimer clock;
    clock.start();
    startUiDlg splash;
    splash.show();
    EXPECT_EQ(splash.size(), QSize(1280, 720));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    QLabel *text = splash.findChild<QLabel *>(QStringLiteral("loadingText"));
    QLabel *animation = splash.findChild<QLabel *>(QStringLiteral("loadingImg"));
    EXPECT_EQ(text->text(), QStringLiteral("正在初始化..."));
    EXPECT_EQ(text->styleSheet(), QStringLiteral("font-size: 16px; color: #ffffff; text-align: center"));
    ASSERT_TRUE(animation->movie());
    EXPECT_EQ(animation->movie()->state(), QMovie::Running);
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width()) << "the text fits";
    EXPECT_LT(text->geometry().right(), animation->geometry().left()) << "the text ends before the animation";
    processEventsFor(100);
    saveScreenshot(&splash, QStringLiteral("splash_zh"));
    EXPECT_FALSE(splash.keyboard());

    ASSERT_TRUE(processEventsUntil([&] { return splash.keyboard() != nullptr; }, 6000));
    EXPECT_GE(clock.elapsed(), 3950);
    EXPECT_TRUE(splash.keyboard()->isVisible());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(customEvent::moudle, QStringLiteral("key"));
    // Nobody named a field: Close gives the keys back to the window that had them.
    splash.keyboard()->findChild<QPushButton *>(QStringLiteral("btn_close"))->click();
    EXPECT_EQ(customEvent::moudle, QStringLiteral("realtime"));
    EXPECT_FALSE(splash.keyboard()->isVisible());
}

TEST(Splash, ScreenshotsInEachLanguage)
{
    QTranslator translator;
    for (int language : {1, 2}) {
        translator.load(QString::fromLatin1(qmFiles[language]));
        qApp->removeTranslator(&translator);
        qApp->installTranslator(&translator);
        startUiDlg splash;
        splash.show();
        QLabel *text = splash.findChild<QLabel *>(QStringLiteral("loadingText"));
        EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width()) << language;
        processEventsFor(100);
        saveScreenshot(&splash, QStringLiteral("splash_%1").arg(languageName(language)));
    }
    qApp->removeTranslator(&translator);
}

TEST_F(KeyboardTest, TheWindowAndTheJoystick)
{
    EXPECT_EQ(board->size(), QSize(1015, 350));
    EXPECT_EQ(board->pos(), QPoint(100, 0));
    EXPECT_TRUE(board->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("key"));
    ASSERT_TRUE(processEventsUntil([&] { return focusedName() == QLatin1String("btn_1"); }));
    // Up on the first key stays; down walks the keys in their order, up walks back.
    ASSERT_TRUE(keys.press("up centre"));
    EXPECT_EQ(focusedName(), QStringLiteral("btn_1"));
    std::string downs;
    for (int step = 0; step < 11; ++step)
        downs += " down";
    ASSERT_TRUE(keys.press(downs));
    EXPECT_EQ(focusedName(), QStringLiteral("btn_Q")) << "past the digits and Close";
    ASSERT_TRUE(keys.press("up"));
    EXPECT_EQ(focusedName(), QStringLiteral("btn_close"));
    key("btn_enter")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("down"));
    EXPECT_EQ(focusedName(), QStringLiteral("btn_enter")) << "down on the last key stays";
    // OK presses the focused key.
    key("btn_M")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(keys.press("confirm up confirm"));
    EXPECT_EQ(line()->text(), QStringLiteral("mn"));
    // Another window's keys are not the keyboard's.
    customEvent::moudle = QStringLiteral("device");
    ASSERT_TRUE(keys.press("down confirm"));
    EXPECT_EQ(focusedName(), QStringLiteral("btn_N"));
    EXPECT_EQ(line()->text(), QStringLiteral("mn"));
}

TEST_F(KeyboardTest, CapitalsSymbolsAndDelete)
{
    type({"btn_H", "btn_1", "btn_change", "btn_I"});
    EXPECT_EQ(line()->text(), QStringLiteral("h1I"));
    EXPECT_EQ(key("btn_change")->text(), QStringLiteral("abc"));
    EXPECT_EQ(texts({"btn_Q", "btn_A", "btn_M"}), QStringLiteral("Q A M"));
    // The symbol page: the ampersand key inserts one "&"; M is hidden, the case key off.
    type({"btn_symbol", "btn_J", "btn_1", "btn_Q", "btn_L"});
    EXPECT_EQ(line()->text(), QStringLiteral("h1I&[_\""));
    EXPECT_EQ(texts({"btn_1", "btn_0", "btn_W", "btn_P", "btn_A", "btn_Z", "btn_N", "btn_M", "btn_symbol"}),
              QStringLiteral("[ - \\ · / . ` - ..."));
    EXPECT_FALSE(key("btn_change")->isEnabled());
    saveScreenshot(board.get(), QStringLiteral("keyboard_symbols"));
    // Back to the letters: lower case, though the case key still reads "abc"; one
    // press of it keeps lower case and reads "ABC".
    type({"btn_symbol"});
    EXPECT_EQ(texts({"btn_1", "btn_Q", "btn_M", "btn_change", "btn_symbol"}), QStringLiteral("1 q m abc #+="));
    EXPECT_TRUE(key("btn_change")->isEnabled());
    type({"btn_change"});
    EXPECT_EQ(texts({"btn_Q", "btn_change"}), QStringLiteral("q ABC"));
    type({"btn_del", "btn_del"});
    EXPECT_EQ(line()->text(), QStringLiteral("h1I&["));
}

TEST_F(KeyboardTest, EnterSendsTheLineOnlyToTheFieldItWasOpenedFor)
{
    LogRecorder log;
    MultiTapEntry entry("deviceListDlg", nullptr);
    QLineEdit field;
    field.setText(QStringLiteral("old"));
    QObject::connect(board.get(), &keyBoard::sendData, &entry, &MultiTapEntry::reciData);
    int sent = 0;
    QObject::connect(board.get(), &keyBoard::sendData, [&] { ++sent; });

    // No field named: Enter sends nothing, closes, and the keys go back.
    type({"btn_P", "btn_W"});
    type({"btn_enter"});
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(board->isVisible());
    EXPECT_EQ(customEvent::moudle, QStringLiteral("device"));
    EXPECT_TRUE(line()->text().isEmpty()) << "nothing typed stays";

    // Named, with an empty line: nothing sent.
    board->getParentObjName(QStringLiteral("manual"), &field);
    board->show();
    board->initKeyBoard();
    type({"btn_enter"});
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(field.text(), QStringLiteral("old"));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("manual"));

    // Named, with a line: the field gets it, no page is made for it.
    board->show();
    board->initKeyBoard();
    int windowsBefore = QApplication::topLevelWidgets().size();
    type({"btn_S", "btn_3", "btn_C", "btn_R", "btn_E", "btn_T", "btn_enter"});
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(field.text(), QStringLiteral("s3cret"));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(customEvent::moudle, QStringLiteral("manual"));
    // The field gone before Enter: nothing sent to it.
    auto *gone = new QLineEdit;
    board->getParentObjName(QStringLiteral("manual"), gone);
    delete gone;
    board->show();
    board->initKeyBoard();
    type({"btn_X", "btn_enter"});
    EXPECT_EQ(sent, 1);

    QString written = log.text();
    EXPECT_FALSE(written.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(written.contains(QStringLiteral("btn_S"))) << "which key was typed is not logged either";
    EXPECT_TRUE(written.contains(QStringLiteral("btn_enter")));
}

TEST_F(KeyboardTest, ScreenshotsInEachLanguage)
{
    for (int language : {0, 1, 2}) {
        setLanguage(language);
        keyBoard shown;
        shown.show();
        shown.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("admin"));
        shown.findChild<QPushButton *>(QStringLiteral("btn_change"))->click();
        shown.findChild<QPushButton *>(QStringLiteral("btn_G"))->setFocus(Qt::OtherFocusReason);
        processEventsFor(50);
        saveScreenshot(&shown, QStringLiteral("keyboard_%1").arg(languageName(language)));
        if (language == 2) {
            EXPECT_EQ(shown.findChild<QPushButton *>(QStringLiteral("btn_close"))->text(), QStringLiteral("закрыть"));
            EXPECT_EQ(shown.findChild<QPushButton *>(QStringLiteral("btn_enter"))->text(), QStringLiteral("войти"));
        }
    }
}
