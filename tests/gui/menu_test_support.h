// What the tests of the menu and its pages share: keys fed as the serial link feeds
// them (from an in-process queue or over the keypad's pseudo-terminal), the live
// view's part in the language and sound relay, and a look at open message boxes.
#pragma once

#include "customevent.h"
#include "keypad_line.h"

#include <QObject>
#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

class MainDlg;
class serialport;
class QWidget;

// Key values 1 to 65, each dispatched on the GUI thread as the serial link's signal
// is: one after the other, a key that opens a message box worked by the next ones.
class KeyFeed {
public:
    virtual ~KeyFeed() = default;
    // Sends the keys and runs the GUI thread until every one has been handled.
    bool press(const std::vector<int> &keys, int timeoutMs = 15000);
    // A joystick step: the direction (50 left, 51 right, 52 up, 53 down), then the
    // joystick back in the centre (49).
    static std::vector<int> steps(std::initializer_list<int> directions);

    customEvent dispatcher;

protected:
    virtual void send(const std::vector<int> &keys) = 0;
    void handle(int key);

private:
    size_t mHandled = 0;
};

// Keys queued to the GUI thread directly: the fast way for long sequences.
class QueuedKeys : public KeyFeed {
protected:
    void send(const std::vector<int> &keys) override;
};

// Keys as frames of the controller on the keypad's pseudo-terminal, read by the real
// serial link (one frame per 100 ms poll). Needs the test's device root.
class KeypadKeys : public KeyFeed {
public:
    KeypadKeys();
    ~KeypadKeys() override;
    bool ready() const { return mLink != nullptr; }
    serialport *link() const { return mLink.get(); }
    KeypadLine line;

protected:
    void send(const std::vector<int> &keys) override;

private:
    std::unique_ptr<serialport> mLink;
    std::string mJoystick; // the last joystick frame: an unchanged one gives no key
};

// The live view's side of the menu: its language reaches the translator and every
// window (events 592 to 594), its sound the keypad link; reshow() gives the keys back
// to "realtime".
class LiveViewRelay : public QObject {
public:
    LiveViewRelay(MainDlg &menu, KeyFeed &keys, serialport *link = nullptr);
    ~LiveViewRelay() override;
    void setlanguage(int language);

    std::vector<int> languages, sounds;
    int reshows = 0;

private:
    KeyFeed &mKeys;
    serialport *mLink;
    QTranslator mTranslator;
};

// The device's screen gives the focus back to the window below when a window on top
// (a message box, a combo box's list) closes; Qt's offscreen platform leaves no
// window active. This puts the focus back as the device does, while it lives.
class WindowStack : public QObject {
public:
    WindowStack();
    ~WindowStack() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Every message box shown while it lives: its text, icon, buttons and the key module
// at that moment; with a name set, a screenshot of each (name_1, name_2, ...).
struct ShownBox {
    QString text;
    QString icon; // "information", "warning", "question", "success", "error" or ""
    bool ok, cancel;
    QString moudle;
};

class MessageBoxRecorder : public QObject {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    std::vector<ShownBox> shown;
    QString screenshotName;
    // The texts shown so far, in order.
    std::vector<QString> texts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
