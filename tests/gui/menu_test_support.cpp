/*
 * Feeds keypad keys to the GUI from a test and records what the menu does in response. Both key
 * feeds end in KeyFeed::handle(), which dispatches on the GUI thread and counts, and press() spins
 * the event loop until that count reaches its target. LiveViewRelay listens to the menu's signals
 * and passes them on to the translator, the dispatcher and the serial link. MessageBoxRecorder
 * watches the whole application for boxes being shown, so it must exist before the box it is to
 * record.
 */
#include "menu_test_support.h"

#include "gui_test_support.h"
#include "maindlg.h"
#include "messagebox.h"
#include "serialport.h"
#include "test_deadline.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Indexed by the menu's language number: 0 is zh, 1 is en, 2 is ru, the same order as in
// languageName().
const char *const qmFiles[] = {":/language/tr_zh.qm", ":/language/tr_en.qm", ":/language/tr_ru.qm"};

} // namespace

ProgramStartModules::ProgramStartModules()
{
    customEvent::moudle = QString();
    MainDlg::currentMoudle = QString();
}

void expectWireRequest(const GuiWireMessage &request, int type, const void *payload, size_t length)
{
    GuiMessageHeader expected = makeGuiHeader(type, int32_t(length));
    EXPECT_EQ(std::memcmp(&request.header, &expected, sizeof expected), 0)
        << "type " << request.header.type << " len " << request.header.len << " result " << request.header.result;
    std::vector<char> bytes;
    if (length)
        bytes.assign(static_cast<const char *>(payload), static_cast<const char *>(payload) + length);
    EXPECT_EQ(request.payload, bytes) << "payload of type " << type;
}

QString focusedName()
{
    QWidget *widget = QApplication::focusWidget();
    return widget ? widget->objectName() : QString();
}

QString languageName(int language)
{
    static const char *const names[] = {"zh", "en", "ru"};
    // No range check here: the language must be 0, 1 or 2.
    return QString::fromLatin1(names[language]);
}

bool KeyFeed::press(const std::string &names, int timeoutMs)
{
    std::vector<const KeypadKey *> keys = keypadKeysNamed(names);
    if (keys.empty()) {
        ADD_FAILURE() << "\"" << names << "\" names no keys, or not only keys";
        return false;
    }
    // Counted from the total before sending: with 5 keys handled and 3 sent, the wait ends at 8. A
    // key that arrives by another way during the wait counts towards the target too.
    size_t target = mHandled + keys.size();
    send(keys);
    bool handled = processEventsUntil([&] { return mHandled >= target; }, timeoutMs);
    processEventsFor(30);
    return handled;
}

std::string KeyFeed::steps(const std::string &directions)
{
    std::istringstream words(directions);
    std::string names;
    for (std::string direction; words >> direction;)
        names += (names.empty() ? "" : " ") + direction + " centre";
    return names;
}

void KeyFeed::handle(int key)
{
    dispatcher.getKey(key);
    // Counted only once getKey() returns. When a key opens a box that runs its own event loop, the
    // keys that work the box are counted first, so press() also waits for the box to close.
    ++mHandled;
}

void QueuedKeys::send(const std::vector<const KeypadKey *> &keys)
{
    for (const KeypadKey *key : keys)
        mQueue.push_back(key->keyValue);
    // One timer chain at a time: while it runs, a further send() only lengthens the queue, which
    // keeps the keys in order and spaced.
    if (!mRunning) {
        mRunning = true;
        QTimer::singleShot(10, &dispatcher, [this] { next(); });
    }
}

void QueuedKeys::next()
{
    if (mQueue.empty()) {
        mRunning = false;
        return;
    }
    int key = mQueue.front();
    // Taken off before handle(), because next() can run again inside it and would otherwise
    // deliver the same key twice.
    mQueue.pop_front();
    QTimer::singleShot(10, &dispatcher, [this] { next(); });
    handle(key);
}

KeypadKeys::KeypadKeys()
{
    if (!line.ready())
        return;
    mLink = std::make_unique<serialport>();
    QObject::connect(mLink.get(), &serialport::sendSignal, &dispatcher, [this](int key) { handle(key); });
    // A short greeting drops the link, so ready() is false and a test can tell that no keys will
    // arrive.
    if (line.read(6).size() != 6) { // the greeting
        mLink.reset();
        return;
    }
    mLink->setInputState(KEYPAD_INPUT_RELEASED);
    // The stick starts in the centre, so a first "centre" counts as an unchanged frame.
    mJoystick = keypadPressFrame(*keypadKeyNamed("centre"));
}

// Defined here because the header only declares serialport, and unique_ptr needs the complete type
// to delete it.
KeypadKeys::~KeypadKeys() = default;

void KeypadKeys::send(const std::vector<const KeypadKey *> &keys)
{
    std::string bytes;
    for (const KeypadKey *key : keys) {
        std::string frame = keypadPressFrame(*key);
        if (key->type == KEYPAD_FRAME_JOYSTICK) {
            // "down down" fails here; steps("down down") puts a centre after each step, so
            // neighbouring frames differ.
            EXPECT_NE(frame, mJoystick) << "an unchanged joystick frame gives no key " << key->name;
            mJoystick = frame;
        }
        bytes += frame;
    }
    EXPECT_TRUE(line.send(bytes));
}

LiveViewRelay::LiveViewRelay(MainDlg &menu, KeyFeed &keys, serialport *link) : mKeys(keys), mLink(link)
{
    QObject::connect(&menu, &MainDlg::languageSig, this, [this](int language) {
        languages.push_back(language);
        setlanguage(language);
    });
    QObject::connect(&menu, &MainDlg::soundSig, this, [this](int sound) {
        sounds.push_back(sound);
        // Queued, so setSound runs from the link's event loop and not inside the menu's signal.
        if (mLink)
            QMetaObject::invokeMethod(mLink, "setSound", Qt::QueuedConnection, Q_ARG(int, sound));
    });
    QObject::connect(&menu, &MainDlg::reshow, this, [this] {
        ++reshows;
        customEvent::moudle = QStringLiteral("realtime");
    });
}

LiveViewRelay::~LiveViewRelay()
{
    qApp->removeTranslator(&mTranslator);
}

void LiveViewRelay::setlanguage(int language)
{
    // Any other number keeps the translation loaded before, yet the windows are still told of the
    // change below.
    if (language >= 0 && language <= 2)
        mTranslator.load(QString::fromLatin1(qmFiles[language]));
    // Taken out first so that repeated changes don't enter the same translator twice. The windows
    // are retranslated last, when the new texts can already be looked up.
    qApp->removeTranslator(&mTranslator);
    qApp->installTranslator(&mTranslator);
    mKeys.dispatcher.reTranslateAllUi(language);
}

MessageBoxRecorder::MessageBoxRecorder()
{
    qApp->installEventFilter(this);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    qApp->removeEventFilter(this);
}

std::vector<QString> MessageBoxRecorder::texts() const
{
    std::vector<QString> all;
    for (const ShownBox &box : shown)
        all.push_back(box.text);
    return all;
}

bool MessageBoxRecorder::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<messageBox *>(watched);
    if (!box || event->type() != QEvent::Show)
        return false;
    ShownBox seen;
    seen.text = box->findChild<QLabel *>(QStringLiteral("content_text"))->text();
    QImage icon = box->findChild<QLabel *>(QStringLiteral("content_icon"))
                      ->pixmap(Qt::ReturnByValue)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32);
    for (const char *name : {"information", "warning", "question", "success", "error"}) {
        // Through a pixmap as the box's own, so both lose the same precision.
        QImage image = QPixmap(QStringLiteral(":/static/images/%1.png").arg(QLatin1String(name)))
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
        // Two null images compare equal, so without the null check a box with no icon would match
        // a picture that failed to load.
        if (!icon.isNull() && icon == image)
            seen.icon = QLatin1String(name);
    }
    // isHidden() tells whether the button itself was hidden, whatever the visibility of its
    // parents.
    seen.ok = !box->findChild<QWidget *>(QStringLiteral("btn_ok"))->isHidden();
    seen.cancel = !box->findChild<QWidget *>(QStringLiteral("btn_cancel"))->isHidden();
    seen.moudle = customEvent::moudle;
    shown.push_back(seen);
    // The box may be deleted before the timers below fire; the guarded pointer then reads null and
    // they do nothing.
    QPointer<messageBox> open(box);
    if (!screenshotName.isEmpty()) {
        // Once it is up and its button has the focus.
        QString name = QStringLiteral("%1_%2").arg(screenshotName).arg(shown.size());
        QTimer::singleShot(1, this, [open, name] {
            if (open && open->isVisible())
                saveScreenshot(open, name);
        });
    }
    if (answer) {
        QTimer::singleShot(50, this, [this, open] {
            // Checked again because the test may have cleared the answer during the 50 ms.
            if (open && open->isVisible() && answer)
                answer();
        });
    }
    QString text = seen.text;
    QTimer::singleShot(testDeadlineMs(10000), this, [open, text] {
        if (!open || !open->isVisible())
            return;
        ADD_FAILURE() << "the box \"" << text.toStdString() << "\" was left open";
        // Cancelling lets a test blocked in the box's event loop go on after the failure.
        open->onCancelClicked();
    });
    // The recorder only looks: the event still reaches the box.
    return false;
}
