// The key-event dispatcher: every key value of the keypad becomes a custom event that
// the windows' application-wide event filters see, most recently installed first.
#pragma once

#include <QDialog>
#include <QList>
#include <QEvent>
#include <QString>

namespace Ui {
class customEvent;
}

// An event that carries nothing but its type.
class MyEvent : public QEvent {
public:
    explicit MyEvent(Type type) : QEvent(type) {}
};

// Event types whose meaning every window shares; the key-only types (257 to 357) are
// named by the windows' own key tables.
enum CustomEventType {
    EVENT_FOCUS_UP = 512,
    EVENT_FOCUS_DOWN = 513,
    EVENT_FOCUS_LEFT = 514,
    EVENT_FOCUS_RIGHT = 515,
    EVENT_CONFIRM = 516,
    EVENT_BACK = 517,
    EVENT_SHOW = 518,
    EVENT_MESSAGE_UP = 528,
    EVENT_MESSAGE_DOWN = 529,
    EVENT_MESSAGE_PRESS = 530,
    EVENT_LANGUAGE_CHINESE = 592,
    EVENT_LANGUAGE_ENGLISH = 593,
    EVENT_LANGUAGE_RUSSIAN = 594,
};

// Key-only types that the menu and its pages share (the digits and the point are
// MultiTapEntry's).
enum PageKeyEventType {
    EVENT_KEY_DELETE = 310,       // key value 36
    EVENT_JOYSTICK_CENTRED = 327, // key value 49: the joystick back in the centre
};

enum { KEY_VALUE_MIN = 1, KEY_VALUE_MAX = 65 };

// The event type of a key value while `module` owns the keypad; 0 for a value outside 1..65.
int keyEventType(int key, const QString &module);

class customEvent : public QDialog {
    Q_OBJECT

public:
    explicit customEvent(QWidget *parent = nullptr);
    ~customEvent() override;

    // Which window owns the keypad: "realtime", "main", "device", "autosearch",
    // "manual", "systemset", "netinfo", or "message" while a page's box is open.
    static QString moudle;

public slots:
    void getKey(int key);
    void reTranslateAllUi(int language);

private:
    void sendKey(int key);
    void takeHeldKeys();

    Ui::customEvent *ui;
    // Keys read behind the key that closed a message box, in the order they came; taken
    // once the box's caller has gone on.
    QList<int> mHeldKeys;
    bool mTakingHeldKeys = false;
};
