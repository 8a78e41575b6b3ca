// The message box driven by key events as a page drives it, and the search popup.
#include "customevent.h"
#include "gui_test_support.h"
#include "keypad_keys.h"
#include "messagebox.h"
#include "pagemessage.h"
#include "searchdlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A page as the message box sees it: a widget with the signal msgCloseSig().
class Page : public QWidget {
    Q_OBJECT
signals:
    void msgCloseSig();
};

QPushButton *button(messageBox *box, const char *name)
{
    return box->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Presses the keys named (as the keypad gives them) once the box runs, screenshotting
// it first, and returns what the box returned.
int runBox(QWidget *parent, MessageType type, MessageButtonType buttons, const std::string &keys,
           const QString &screenshot = QString())
{
    customEvent dispatcher;
    customEvent::moudle = QStringLiteral("message");
    QTimer::singleShot(50, [&] {
        auto *box = parent->findChild<messageBox *>();
        if (!screenshot.isEmpty())
            saveScreenshot(box, screenshot);
        for (int key : keypadKeyValues(keys))
            dispatcher.getKey(key);
    });
    return messageBox::showMessageBox(parent, QStringLiteral("保存成功!"), type, buttons, true);
}

// Hands a key to the dispatcher, queued as the keypad's thread does, when the box it
// watches closes.
class KeyOnClose : public QObject {
public:
    KeyOnClose(::customEvent *dispatcher, int key) : mDispatcher(dispatcher), mKey(key) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(mDispatcher, "getKey", Qt::QueuedConnection, Q_ARG(int, mKey));
        return false;
    }

private:
    ::customEvent *mDispatcher;
    int mKey;
};

} // namespace

TEST(MessageBox, ButtonsIconsAndFocusByType)
{
    struct Case {
        MessageButtonType buttons;
        bool ok, cancel;
        const char *focus;
        QPoint okAt, cancelAt;
    };
    const Case cases[] = {
        {MESSAGE_BUTTON_OK, true, false, "btn_ok", {230, 140}, {360, 140}},
        {MESSAGE_BUTTON_OK_CANCEL, true, true, "btn_ok", {150, 140}, {360, 140}},
        {MESSAGE_BUTTON_CANCEL, false, true, "btn_cancel", {150, 140}, {230, 140}},
        {MESSAGE_BUTTON_NONE, false, false, "messageBox", {150, 140}, {360, 140}},
        {MessageButtonType(9), true, true, "btn_ok", {150, 140}, {360, 140}},
    };
    for (const Case &c : cases) {
        messageBox box;
        box.setButtonType(c.buttons);
        box.show();
        EXPECT_EQ(box.size(), QSize(625, 220));
        EXPECT_EQ(!button(&box, "btn_ok")->isHidden(), c.ok) << c.buttons;
        EXPECT_EQ(!button(&box, "btn_cancel")->isHidden(), c.cancel) << c.buttons;
        ASSERT_TRUE(box.focusWidget()) << c.buttons;
        EXPECT_EQ(box.focusWidget()->objectName(), QString::fromLatin1(c.focus)) << c.buttons;
        EXPECT_TRUE(box.focusWidget()->isVisible()) << c.buttons << ": the focus is on something that can take it";
        EXPECT_EQ(button(&box, "btn_ok")->pos(), c.okAt) << c.buttons;
        EXPECT_EQ(button(&box, "btn_cancel")->pos(), c.cancelAt) << c.buttons;
    }
    const char *icons[] = {"information", "warning", "question", "success", "error"};
    for (int type = 0; type <= 7; ++type) {
        messageBox box;
        box.setMessageType(MessageType(type));
        box.setContentText(QStringLiteral("text"));
        QPixmap icon = box.findChild<QLabel *>(QStringLiteral("content_icon"))->pixmap(Qt::ReturnByValue);
        if (type <= 4) {
            ASSERT_FALSE(icon.isNull()) << icons[type];
            EXPECT_EQ(icon.size(), QSize(48, 48));
        } else {
            EXPECT_TRUE(icon.isNull()) << type;
        }
        EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("content_text"))->text(), QStringLiteral("text"));
    }
}

TEST(MessageBox, KeysMoveTheFocusAndPressTheFocusedButton)
{
    Page page;
    // Question with both buttons: down to Cancel, up back to OK and down again, press.
    EXPECT_EQ(runBox(&page, MESSAGE_QUESTION, MESSAGE_BUTTON_OK_CANCEL, "down up down confirm",
                     QStringLiteral("messagebox_question")),
              MESSAGE_RESULT_CANCEL);
    EXPECT_FALSE(messageBox::isTrue);
    EXPECT_EQ(runBox(&page, MESSAGE_QUESTION, MESSAGE_BUTTON_OK_CANCEL, "down down up button"), MESSAGE_RESULT_OK);

    // One button: up and down are not the box's and reach the filters behind it.
    EventRecorder behind;
    EXPECT_EQ(runBox(&page, MESSAGE_SUCCESS, MESSAGE_BUTTON_OK, "up down confirm",
                     QStringLiteral("messagebox_success")),
              MESSAGE_RESULT_OK);
    EXPECT_EQ(behind.types, (std::vector<int>{528, 529}));
    EXPECT_EQ(runBox(&page, MESSAGE_ERROR, MESSAGE_BUTTON_CANCEL, "confirm", QStringLiteral("messagebox_error")),
              MESSAGE_RESULT_CANCEL);
    EXPECT_TRUE(page.findChildren<messageBox *>().isEmpty()) << "every box is released";
}

TEST(MessageBox, APageClosesItsBoxAsOk)
{
    Page page;
    // No buttons: a key press finds nothing to press, the page's signal closes it.
    QTimer::singleShot(300, &page, [&] { emit page.msgCloseSig(); });
    EXPECT_EQ(runBox(&page, MESSAGE_INFORMATION, MESSAGE_BUTTON_NONE, "confirm down",
                     QStringLiteral("messagebox_no_buttons")),
              MESSAGE_RESULT_OK);

    QWidget plain; // no msgCloseSig(): only its buttons close the box
    EXPECT_EQ(runBox(&plain, MESSAGE_WARNING, MESSAGE_BUTTON_OK, "confirm", QStringLiteral("messagebox_warning")),
              MESSAGE_RESULT_OK);
}

TEST(MessageBox, KeysQueuedBehindTheClosingKeyReachThePageItReturnsTo)
{
    Page page;
    customEvent dispatcher;
    customEvent::moudle = QStringLiteral("autosearch");
    EventRecorder behind;
    std::vector<int> whileTheBoxRan;
    // Back is handed over by the keypad's thread while the box closes, after OK and down.
    KeyOnClose backOnClose(&dispatcher, keypadKeyNamed("back")->keyValue);
    QTimer::singleShot(50, [&] {
        page.findChild<messageBox *>()->installEventFilter(&backOnClose);
        for (int key : keypadKeyValues("confirm down"))
            QMetaObject::invokeMethod(&dispatcher, "getKey", Qt::QueuedConnection, Q_ARG(int, key));
    });
    EXPECT_EQ(showPageMessage(&page, QStringLiteral("添加成功!"), MESSAGE_SUCCESS, MESSAGE_BUTTON_OK), MESSAGE_RESULT_OK);
    whileTheBoxRan = behind.types;
    QCoreApplication::processEvents();
    EXPECT_TRUE(whileTheBoxRan.empty()) << "no key of the batch went to the closed box's module";
    EXPECT_EQ(behind.types, (std::vector<int>{EVENT_FOCUS_DOWN, EVENT_BACK}));
    EXPECT_EQ(customEvent::moudle, QStringLiteral("autosearch"));
    EXPECT_FALSE(messageBox::closing());
}

TEST(MessageBox, WithoutARunningBoxItsFilterTakesNoKeys)
{
    EventRecorder behind; // installed first, so it runs after the box's filter
    messageBox box;
    box.setButtonType(MESSAGE_BUTTON_OK_CANCEL);
    customEvent dispatcher;
    customEvent::moudle = QStringLiteral("message");
    for (int key : keypadKeyValues("down confirm"))
        dispatcher.getKey(key);
    EXPECT_EQ(behind.types, (std::vector<int>{529, 530}));
}

TEST(SearchPopup, ClosesItselfAfterFourSeconds)
{
    QWidget page;
    QElapsedTimer clock;
    clock.start();
    QPointer<searchDlg> popup = new searchDlg(&page);
    popup->setWindowModality(Qt::ApplicationModal);
    popup->show();
    EXPECT_EQ(popup->size(), QSize(526, 226));
    saveScreenshot(popup, QStringLiteral("searchdlg"));
    ASSERT_TRUE(processEventsUntil([&] { return popup.isNull(); }, 8000)) << "closed and released";
    EXPECT_GE(clock.elapsed(), 4000);
}

#include "message_box_test.moc"
