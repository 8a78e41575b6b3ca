#include "menupage.h"

#include "customevent.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QLocalSocket>

MenuPage::MenuPage(const char *moudle, int page, QWidget *parent)
    : QDialog(parent), mMoudle(QString::fromLatin1(moudle)), mPage(page)
{
    mSocket = new QLocalSocket(this);
    connect(mSocket, &QLocalSocket::connected, this, &MenuPage::socketConnectedHandler);
    connect(mSocket, &QLocalSocket::disconnected, this, &MenuPage::socketDisConnectedHandler);
}

MenuPage::~MenuPage()
{
    // The socket goes after this part of the page: its last signals must not reach it.
    qApp->removeEventFilter(this);
    mSocket->disconnect(this);
    mSocket->abort();
}

void MenuPage::installKeyFilter()
{
    qApp->installEventFilter(this);
}

void MenuPage::getMoudle(QString moudle)
{
    customEvent::moudle = moudle;
}

bool MenuPage::ownsKeys() const
{
    return customEvent::moudle == mMoudle;
}

bool MenuPage::joystickStep(const std::function<bool()> &action)
{
    if (joystickReleased == 1 && action())
        joystickReleased = 0;
    return true;
}

bool MenuPage::joystickCentred()
{
    joystickReleased = 1;
    return true;
}

void MenuPage::giveKeysBack()
{
    emit exitSig(QStringLiteral("main"), mPage);
}

bool MenuPage::leaveWith(const QList<QWidget *> &focusWidgets, const QList<QComboBox *> &lists)
{
    for (QComboBox *list : lists)
        list->hidePopup();
    for (QWidget *widget : focusWidgets)
        widget->clearFocus();
    giveKeysBack();
    return true;
}

RequestResult MenuPage::query(int type, const QByteArray &payload, ReplyPayload reply)
{
    return requestMainProcess(*mSocket, type, payload, RequestVariant::Query, reply);
}

void MenuPage::socketConnectedHandler()
{
    qDebug() << "Connected success";
}

void MenuPage::socketDisConnectedHandler()
{
    qDebug() << "Connected close";
    if (closesSocketOnDisconnect)
        mSocket->close();
}

bool MenuPage::eventFilter(QObject *watched, QEvent *event)
{
    int type = event->type();
    if (type >= EVENT_LANGUAGE_CHINESE && type <= EVENT_LANGUAGE_RUSSIAN) {
        refreshUi(type - EVENT_LANGUAGE_CHINESE);
        return false;
    }
    if (ownsKeys()) {
        if (std::optional<bool> consumed = pageKey(type))
            return *consumed;
    }
    return QDialog::eventFilter(watched, event);
}
