/*
 * Runs the GUI thread's events until a condition or deadline, saves widget pictures as PNG files,
 * and records custom events and log lines for tests. Both recorders start when constructed and
 * stop when destroyed, so their scope in a test decides what they catch. EventRecorder keeps its
 * list in the object. LogRecorder keeps the lines and the earlier message handler in variables of
 * this file, so only one may live at a time.
 */
#include "gui_test_support.h"

#include "test_deadline.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace {

bool runEventsUntil(const std::function<bool()> &condition, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is tested before the clock, so a result brought by the last round of
        // events still counts, and a condition that already holds returns true without running
        // any.
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

} // namespace

bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return runEventsUntil(condition, testDeadlineMs(timeoutMs));
}

void processEventsFor(int ms)
{
    // A condition that never holds makes the time limit the only way out; the limit skips
    // testDeadlineMs and so is not stretched.
    runEventsUntil([] { return false; }, ms);
}

namespace {

QString screenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(KBD_SCREENSHOT_DIR));
    return QStringLiteral(KBD_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

} // namespace

void saveScreenshot(QWidget *widget, const QString &name)
{
    widget->grab().save(screenshotPath(name));
}

void saveOverlayScreenshot(QWidget *overlay, const QString &name)
{
    saveOverlayScreenshot(overlay->grab().toImage(), name);
}

void saveOverlayScreenshot(const QImage &overlay, const QString &name)
{
    QImage frame(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    // Sky, a horizon and ground: light and dark parts under the texts.
    QLinearGradient scene(0, 0, 0, frame.height());
    scene.setColorAt(0.0, QColor(120, 160, 200));
    // Stops at 0.6 and 0.61 make a sharp edge: in a picture 100 pixels high the colour changes
    // within about one row.
    scene.setColorAt(0.6, QColor(170, 180, 170));
    scene.setColorAt(0.61, QColor(70, 90, 60));
    scene.setColorAt(1.0, QColor(30, 40, 30));
    painter.fillRect(frame.rect(), scene);
    painter.drawImage(0, 0, overlay);
    painter.end();
    frame.save(screenshotPath(name));
}

EventRecorder::EventRecorder(bool consume) : mConsume(consume)
{
    qApp->installEventFilter(this);
}

EventRecorder::~EventRecorder()
{
    qApp->removeEventFilter(this);
}

bool EventRecorder::eventFilter(QObject *, QEvent *event)
{
    // The program's own types lie between Qt's built-in ones and QEvent::User.
    if (event->type() < 257 || event->type() >= QEvent::User)
        return false;
    types.push_back(int(event->type()));
    // True stops the event before its receiver gets it, so a consuming recorder sees the request
    // but the program does not act on it.
    return mConsume;
}

namespace {

QStringList recordedLines;
QtMessageHandler previousHandler = nullptr;

void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    recordedLines << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

LogRecorder::LogRecorder()
{
    recordedLines.clear();
    previousHandler = qInstallMessageHandler(recordLine);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QString LogRecorder::text() const
{
    return recordedLines.join(QLatin1Char('\n'));
}
