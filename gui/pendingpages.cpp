#include "pendingpages.h"

#include "customevent.h"

#include <QApplication>

PendingPage::PendingPage(const char *moudle, int page, QWidget *parent)
    : QDialog(parent), mMoudle(QString::fromLatin1(moudle)), mPage(page)
{
    resize(970, 720);
    setStyleSheet(QStringLiteral("background: #fff;"));
    qApp->installEventFilter(this);
}

PendingPage::~PendingPage()
{
    qApp->removeEventFilter(this);
}

void PendingPage::getMoudle(QString moudle)
{
    customEvent::moudle = moudle;
}

bool PendingPage::eventFilter(QObject *watched, QEvent *event)
{
    if (customEvent::moudle == mMoudle && event->type() == QEvent::Type(EVENT_BACK)) {
        emit exitSig(QStringLiteral("main"), mPage);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
