#include "gui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

void processEventsFor(int ms)
{
    processEventsUntil([] { return false; }, ms);
}

void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(KBD_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(KBD_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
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
    return mConsume;
}
