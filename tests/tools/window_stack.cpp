#include "window_stack.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

WindowStack::WindowStack()
{
    qApp->installEventFilter(this);
    // One pass after the events that change the stack or the active window: a popup that
    // hides is still the active popup while its Hide event runs.
    mCheck.setSingleShot(true);
    mCheck.setInterval(0);
    QObject::connect(&mCheck, &QTimer::timeout, this, [this] { keepTopActive(); });
}

WindowStack::~WindowStack()
{
    qApp->removeEventFilter(this);
}

void WindowStack::keepTopActive()
{
    if (QApplication::activePopupWidget())
        return;
    for (auto at = mWindows.rbegin(); at != mWindows.rend(); ++at) {
        QWidget *window = *at;
        if (!window || !window->isVisible())
            continue;
        if (QApplication::activeWindow() != window)
            QApplication::setActiveWindow(window);
        return;
    }
}

bool WindowStack::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) {
        mCheck.start(); // the platform's own, late activation is undone
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    if (window->windowType() != Qt::Popup) {
        mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), QPointer<QWidget>(window)), mWindows.end());
        if (type == QEvent::Show)
            mWindows.push_back(window);
        keepTopActive();
    }
    mCheck.start();
    return false;
}
