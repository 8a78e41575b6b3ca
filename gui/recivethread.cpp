/*
 * Serves the core's notifications one connection at a time in a blocking loop, and hands each
 * result on as a Qt signal. recive() sets up the server, asks for the system settings, announces
 * the program and then loops: accept, let handleNotification() read one message, delete the
 * connection. The requests to the core go through a second socket, mRequestSocket, apart from the
 * listening one. stop() ends the loop by setting a flag and then connecting to the server itself.
 */
#include "recivethread.h"

#include "device_path.h"
#include "local_socket.h"
#include "requestmainprocess.h"
#include "safe_strncpy.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>
#include <unistd.h>

namespace {

// Covers header and record together. Connections are served in turn, so a peer that connects and
// stays silent holds up the others for this long at most.
enum { NOTIFICATION_TIMEOUT_MS = 30000 };

// A text field of a record from the core, which need not be terminated.
QString fieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

} // namespace

reciveThread::reciveThread(QObject *parent) : QObject(parent)
{
    // getSysLangSound() emits sound and language even when its query fails, so they need a defined
    // value, 0, from the start.
    std::memset(&mSystem, 0, sizeof mSystem);
    std::memset(&mDevice, 0, sizeof mDevice);
}

reciveThread::~reciveThread()
{
    // Null when recive() never ran. The server and the request socket are children of this object,
    // so QObject deletes them.
    if (mServer) {
        mServer->close();
        QLocalServer::removeServer(QString::fromStdString(devicePath(GUI_CLIENT_SOCKET_PATH)));
    }
    delete mClient;
}

void reciveThread::stop()
{
    // Set before the connection below: the other way round, the loop could wake, find the flag
    // still false and wait again.
    mStopping.store(true);
    // A connection of our own wakes the wait for the next notification.
    int fd = connectLocalSocket(GUI_CLIENT_SOCKET_PATH);
    if (fd >= 0)
        ::close(fd);
}

void reciveThread::recive()
{
    // Made here rather than in the constructor, so that both sockets belong to the thread that
    // runs recive().
    mServer = new QLocalServer(this);
    mRequestSocket = new QLocalSocket(this);
    QString path = QString::fromStdString(devicePath(GUI_CLIENT_SOCKET_PATH));
    // Only this user's programs may push notifications.
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by a run that ended abruptly would make listen() fail.
    QLocalServer::removeServer(path);
    bool listening = mServer->listen(path);
    qDebug() << "kbd_gui is Ready!";
    // Listening comes first: the core drops the notifications that answer the
    // announcement when nobody listens.
    getSysLangSound();
    notifyMainProcess();
    // The settings and the announcement go out even when listening failed; only the loop is left
    // out.
    if (!listening)
        return;
    while (!mStopping.load()) {
        if (!mServer->waitForNewConnection(-1))
            continue;
        mClient = mServer->nextPendingConnection();
        if (!mClient)
            continue;
        // The flag is looked at again because this connection may be the one from stop(), which
        // carries no message to wait for.
        if (!mStopping.load())
            handleNotification();
        mClient->close();
        // No event loop runs on this thread, so a deferred delete would never happen.
        delete mClient;
        mClient = nullptr;
    }
}

// Reads one message: a header and, for the two device types, a SavedDevice record after it. A
// message cut short is dropped without a signal, and an unknown type is ignored.
void reciveThread::handleNotification()
{
    QDeadlineTimer deadline(NOTIFICATION_TIMEOUT_MS);
    QByteArray headerBytes = readFromCore(*mClient, GUI_HEADER_LEN, deadline);
    if (headerBytes.size() < GUI_HEADER_LEN)
        return;
    GuiMessageHeader header;
    std::memcpy(&header, headerBytes.constData(), sizeof header);
    switch (header.type) {
    case GUI_NOTIFY_TYPE_CURRENT_DEVICE:
    case GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE: {
        QByteArray record = readFromCore(*mClient, sizeof(SavedDevice), deadline);
        // Checked before mDevice is touched, so a partial record leaves the last device in place.
        if (record.size() < int(sizeof(SavedDevice)))
            return;
        std::memset(&mDevice, 0, sizeof mDevice);
        std::memcpy(&mDevice, record.constData(), sizeof mDevice);
        unsigned int id = unsigned(mDevice.id);
        QString ip = fieldText(mDevice.ip, sizeof mDevice.ip);
        QString username = fieldText(mDevice.username, sizeof mDevice.username);
        QString password = fieldText(mDevice.password, sizeof mDevice.password);
        if (header.type == GUI_NOTIFY_TYPE_CURRENT_DEVICE)
            emit reciveDevMsg(id, mDevice.type, mDevice.port, ip, username, password);
        else
            emit recivePreNexDevMsg(id, mDevice.type, mDevice.port, ip, username, password);
        return;
    }
    case GUI_NOTIFY_TYPE_CONNECT_FAILED:
        emit reciveMsg(tr("connfail"));
        return;
    case GUI_NOTIFY_TYPE_CONNECT_SUCCESS:
        emit reciveMsg(tr("connsuc"));
        return;
    case GUI_NOTIFY_TYPE_NO_DEVICE:
        emit reciveMsg(tr("noconnect"));
        return;
    default:
        return;
    }
}

// Ends in one of three ways: a whole record replaces the settings, a success without a whole
// record sets language and sound to 0, and any other outcome leaves mSystem as it was. Both
// signals go out in each case.
void reciveThread::getSysLangSound()
{
    RequestResult reply = requestMainProcess(*mRequestSocket, GUI_MSG_SYS_GET_SYSTEM, QByteArray(),
                                             RequestVariant::Query, ReplyPayload::SystemSetting);
    if (reply.outcome == RequestOutcome::Succeeded) {
        if (reply.payloadComplete) {
            SystemSetting setting;
            std::memcpy(&setting, reply.payload.constData(), sizeof setting);
            mSystem.language = setting.language;
            mSystem.sound = setting.sound;
            mSystem.ptspeedgrade = setting.ptspeedgrade;
            mSystem.zoomspeedgrade = setting.zoomspeedgrade;
            // The received version may fill its field without a zero byte. The copy is one byte
            // longer, so there is always room to terminate it before safeStrncpy() reads it.
            char version[sizeof setting.version + 1];
            std::memcpy(version, setting.version, sizeof setting.version);
            version[sizeof setting.version] = '\0';
            safeStrncpy(mSystem.version, version, sizeof mSystem.version);
        } else {
            mSystem.language = 0;
            mSystem.sound = 0;
            qDebug() << "Get system language failed!";
        }
    }
    emit soundSig(mSystem.sound);
    emit languageSig(mSystem.language);
    mRequestSocket->close();
}

void reciveThread::notifyMainProcess()
{
    requestMainProcess(*mRequestSocket, GUI_MSG_INIT, QByteArray(), RequestVariant::Notice);
}
