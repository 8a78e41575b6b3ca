// The device's screen makes a window that is shown the active one and gives the focus
// back to the window below when one on top (a message box, a combo box's list, the
// search popup) closes; Qt's offscreen platform activates late or not at all. While
// this lives, windows are activated as the device does, at once: in the in-process
// tests, and in the real kbd_gui through the test probe.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

class QWidget;

class WindowStack : public QObject {
public:
    WindowStack();
    ~WindowStack() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The top visible window is the active one, unless a popup list is open; a late
    // activation from the platform is undone by the pass after it.
    void keepTopActive();
    std::vector<QPointer<QWidget>> mWindows; // in the order shown
    QTimer mCheck;
};
