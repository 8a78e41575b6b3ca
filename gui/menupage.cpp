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

RequestResult MenuPage::queryDevices(int type, const QByteArray &records)
{
    const int piece = GUI_DEVICES_PER_REQUEST * int(sizeof(GuiDevice));
    RequestResult combined;
    for (int offset = 0; offset == 0 || offset < records.size(); offset += piece) {
        RequestResult result = query(type, records.mid(offset, piece));
        bool answered = result.outcome == RequestOutcome::Succeeded || result.outcome == RequestOutcome::Failed;
        if (offset == 0)
            combined = result;
        else if (!answered || result.outcome == RequestOutcome::Failed)
            combined.outcome = RequestOutcome::Failed;
        // Nothing went in: the rest would not either.
        if (offset == 0 && !answered)
            break;
    }
    return combined;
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
