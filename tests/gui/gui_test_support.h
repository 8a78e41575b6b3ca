// What kbd_gui's in-process tests share: waiting with the GUI thread's events running,
// screenshots, and a recorder of the custom events the windows' filters see.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QImage;
class QWidget;

// Runs the GUI thread's events until the condition holds or the time is up (stretched
// on slow runs: test_deadline.h).
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Runs them for that long, on any run.
void processEventsFor(int ms);

// Writes the widget as it is drawn to screenshots/<name>.png in the build folder.
void saveScreenshot(QWidget *widget, const QString &name);
// The same for a transparent window drawn above the video: it is laid over a picture
// standing in for the camera's, as the user sees it.
void saveOverlayScreenshot(QWidget *overlay, const QString &name);
void saveOverlayScreenshot(const QImage &overlay, const QString &name);

// Every debug, warning and error line the program writes while it lives (they still
// reach the normal output too).
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;
    // The whole log so far, one line per message.
    QString text() const;
};

// An application-wide filter that records (and, when asked, consumes) the custom
// events (257 and above).
class EventRecorder : public QObject {
public:
    explicit EventRecorder(bool consume = false);
    ~EventRecorder() override;
    std::vector<int> types;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mConsume;
};
