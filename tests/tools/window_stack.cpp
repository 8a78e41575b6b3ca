#include "window_stack.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

WindowStack::WindowStack()
{
    qApp->installEventFilter(this);
    mCheck.setInterval(1);
    QObject::connect(&mCheck, &QTimer::timeout, this, [this] { keepTopActive(); });
    mCheck.start();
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
    if (!window || !window->isWindow() || window->windowType() == Qt::Popup ||
        (event->type() != QEvent::Show && event->type() != QEvent::Hide))
        return false;
    mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), QPointer<QWidget>(window)), mWindows.end());
    if (event->type() == QEvent::Show)
        mWindows.push_back(window);
    keepTopActive();
    return false;
}
