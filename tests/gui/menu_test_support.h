// What the tests of the menu and its pages share: keys fed as the serial link feeds
// them (from an in-process queue or over the keypad's pseudo-terminal), the live
// view's part in the language and sound relay, and a look at open message boxes.
#pragma once

#include "customevent.h"
#include "gui_double.h"
#include "keypad_keys.h"
#include "keypad_line.h"
#include "window_stack.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QTranslator>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// QStrings as text in the tests' messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class MainDlg;
class serialport;
class QWidget;

// The process-wide key module and menu page as at program start; first member of a
// fixture, so each test starts from there.
struct ProgramStartModules {
    ProgramStartModules();
};

// A request as kbd_gui must write it: every header byte zero but `type` and `len`
// (84 plus the payload), then exactly the payload.
void expectWireRequest(const GuiWireMessage &request, int type, const void *payload = nullptr, size_t length = 0);

// The object name of the widget with the focus ("" for none or a nameless one).
QString focusedName();
// The screenshot name of a language: "zh", "en", "ru".
QString languageName(int language);

// The keypad's keys by their names in the key map (keypad_keys.h), each dispatched on
// the GUI thread as the serial link's signal is: one after the other, a key that opens
// a message box worked by the next ones.
class KeyFeed {
public:
    virtual ~KeyFeed() = default;
    // Sends the keys named one after the other ("right centre confirm") and runs the
    // GUI thread until every one has been handled, and a moment longer (a closed box
    // gives the focus back on the next pass). Fails on a name that is no key, and on
    // no name at all.
    bool press(const std::string &names, int timeoutMs = 15000);
    // A joystick step for each direction named, then the joystick back in the centre:
    // "down up" is "down centre up centre".
    static std::string steps(const std::string &directions);
    // The keys handled so far, the ones that did not come through press() too.
    size_t handled() const { return mHandled; }

    customEvent dispatcher;

protected:
    virtual void send(const std::vector<const KeypadKey *> &keys) = 0;
    void handle(int key);

private:
    size_t mHandled = 0;
};

// Keys straight to the GUI thread, 10 ms apart (the serial link polls every 100 ms):
// the fast way for long sequences. Each key's successor is due before the key is
// handled, so a box that the key opens is worked by the keys after it.
class QueuedKeys : public KeyFeed {
protected:
    void send(const std::vector<const KeypadKey *> &keys) override;

private:
    void next();
    std::deque<int> mQueue;
    bool mRunning = false;
};

// Keys as frames of the controller on the keypad's pseudo-terminal, read by the real
// serial link (polled every 100 ms). Needs the test's device root.
class KeypadKeys : public KeyFeed {
public:
    KeypadKeys();
    ~KeypadKeys() override;
    bool ready() const { return mLink != nullptr; }
    serialport *link() const { return mLink.get(); }
    KeypadLine line;

protected:
    void send(const std::vector<const KeypadKey *> &keys) override;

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

// Every message box shown while it lives: its text, icon, buttons and the key module
// at that moment; with a name set, a screenshot of each (name_1, name_2, ...). A box
// still open after 10 s (stretched on slow runs) is a test that sent too few keys: it
// is closed, and fails.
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
    // While set, it runs 50 ms after each box shows: a key that answers a box which a
    // timer opened rather than a key (the end of a search).
    std::function<void()> answer;
    // The texts shown so far, in order.
    std::vector<QString> texts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
