#include "customevent.h"

#include "messagebox.h"
#include "ui_customevent.h"

#include <QCoreApplication>
#include <QDebug>

QString customEvent::moudle;

namespace {

// Keys whose event is the same in every module, indexed by key value; 0 marks the
// keys of the table below.
const int fixedKeyEvents[KEY_VALUE_MAX + 1] = {
    0,                                                        // no key 0
    257, 258, 0,   260, 261, 262, 263, 264, 265, 272,         // 1 to 10
    273, 274, 275, 276, 277, 278, 279, 280, 281, 288,         // 11 to 20
    289, 290, 291, 292, 293, 294, 295, 296, 297, 304,         // 21 to 30
    305, 306, 307, 308, 309, 310, 311, 356, 312, 357,         // 31 to 40
    313, 320, 321, 322, 323, 0,   325, 326, 327, 0,           // 41 to 50
    0,   0,   0,   338, 339, 340, 341, 0,   343, 344,         // 51 to 60
    342, 352, 353, 354, 355,                                  // 61 to 65
};

struct ModuleKeyEvent {
    int key;
    int realtime; // the live view
    int message;  // a page's message box
    int other;    // the menu window and its pages
};

const ModuleKeyEvent moduleKeyEvents[] = {
    {3, 259, EVENT_BACK, EVENT_BACK},                         // back
    {46, 324, EVENT_MESSAGE_PRESS, EVENT_CONFIRM},            // key code 38
    {50, 336, EVENT_FOCUS_LEFT, EVENT_FOCUS_LEFT},            // joystick left
    {51, 337, EVENT_FOCUS_RIGHT, EVENT_FOCUS_RIGHT},          // joystick right
    {52, 328, EVENT_MESSAGE_UP, EVENT_FOCUS_UP},              // joystick up
    {53, 329, EVENT_MESSAGE_DOWN, EVENT_FOCUS_DOWN},          // joystick down
    {58, 345, EVENT_MESSAGE_PRESS, EVENT_CONFIRM},            // joystick button
};

} // namespace

int keyEventType(int key, const QString &module)
{
    if (key < KEY_VALUE_MIN || key > KEY_VALUE_MAX)
        return 0;
    for (const ModuleKeyEvent &entry : moduleKeyEvents) {
        if (entry.key != key)
            continue;
        if (module == QLatin1String("realtime"))
            return entry.realtime;
        if (module == QLatin1String("message"))
            return entry.message;
        return entry.other;
    }
    return fixedKeyEvents[key];
}

customEvent::customEvent(QWidget *parent) : QDialog(parent), ui(new Ui::customEvent)
{
    ui->setupUi(this);
}

customEvent::~customEvent()
{
    delete ui;
}

void customEvent::getKey(int key)
{
    // A key read in the same batch as the one that closed a box comes while the box's
    // loop is still on the stack: it belongs to the page the box returns to, after the
    // box's caller has gone on, and so does every key behind it. Keys that come while
    // the held ones are taken (a box one of them opened) go to that box at once.
    if (messageBox::closing() || (!mHeldKeys.isEmpty() && !mTakingHeldKeys)) {
        mHeldKeys.append(key);
        if (mHeldKeys.size() == 1 && !mTakingHeldKeys)
            QMetaObject::invokeMethod(this, &customEvent::takeHeldKeys, Qt::QueuedConnection);
        return;
    }
    sendKey(key);
}

void customEvent::takeHeldKeys()
{
    mTakingHeldKeys = true;
    while (!mHeldKeys.isEmpty())
        sendKey(mHeldKeys.takeFirst());
    mTakingHeldKeys = false;
}

void customEvent::sendKey(int key)
{
    int type = keyEventType(key, moudle);
    if (type == 0)
        return;
    // Sent, not posted: the filters (the newest first) have handled the key before
    // the next one is taken from the queue.
    MyEvent event(static_cast<QEvent::Type>(type));
    QCoreApplication::sendEvent(this, &event);
}

void customEvent::reTranslateAllUi(int language)
{
    qDebug() << "custom language:" << language;
    static const int languageEvents[] = {EVENT_LANGUAGE_CHINESE, EVENT_LANGUAGE_ENGLISH, EVENT_LANGUAGE_RUSSIAN};
    if (language < 0 || language > 2)
        return;
    MyEvent event(static_cast<QEvent::Type>(languageEvents[language]));
    QCoreApplication::sendEvent(this, &event);
}
