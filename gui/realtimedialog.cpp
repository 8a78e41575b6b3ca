#include "realtimedialog.h"

#include "customevent.h"
#include "recivethread.h"
#include "safe_strncpy.h"

#include <QApplication>
#include <QDebug>
#include <QLocalSocket>
#include <QPainter>
#include <QThread>
#include <cstring>

namespace {

const char *const translationFiles[] = {":/language/tr_zh.qm", ":/language/tr_en.qm", ":/language/tr_ru.qm"};

} // namespace

RealtimeDialog::RealtimeDialog(QWidget *parent) : QDialog(parent)
{
    std::memset(&mReceivedDevice, 0, sizeof mReceivedDevice);
    resize(1286, 720);
    setWindowTitle(tr("Dialog"));
    mTranslator.load(QString::fromLatin1(translationFiles[2]));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    initshow();
    mRequestSocket = new QLocalSocket(this);

    mRecvThread = new reciveThread;
    mRecvThreadThread = new QThread;
    mRecvThread->moveToThread(mRecvThreadThread);
    connect(mRecvThreadThread, &QThread::started, mRecvThread, &reciveThread::recive);
    // Connected before the thread starts: the start-up language and sound come at once.
    connect(mRecvThread, &reciveThread::languageSig, this, &RealtimeDialog::setlanguage);
    connect(mRecvThread, &reciveThread::soundSig, this, &RealtimeDialog::setsound);
    connect(mRecvThread, &reciveThread::reciveMsg, this, &RealtimeDialog::recvDevMsg);
    connect(mRecvThread, &reciveThread::reciveDevMsg, this, &RealtimeDialog::recvDev);
    connect(mRecvThread, &reciveThread::recivePreNexDevMsg, this, &RealtimeDialog::recvPreNexDev);
    mRecvThreadThread->start(QThread::InheritPriority);

    qApp->installEventFilter(this);
}

RealtimeDialog::~RealtimeDialog()
{
    // The program never gets here; a test that builds the window does.
    qApp->removeEventFilter(this);
    mRecvThread->stop();
    mRecvThreadThread->quit();
    mRecvThreadThread->wait();
    delete mRecvThread;
    delete mRecvThreadThread;
}

void RealtimeDialog::initshow()
{
    customEvent::moudle = QStringLiteral("realtime");
}

void RealtimeDialog::setlanguage(int language)
{
    if (language >= 0 && language <= 2) {
        mTranslator.load(QString::fromLatin1(translationFiles[language]));
        mLanguage = language;
    }
    qApp->removeTranslator(&mTranslator);
    qApp->installTranslator(&mTranslator);
    emit languageSig(language);
    qDebug() << "real language:" << language;
}

void RealtimeDialog::setsound(int sound)
{
    emit soundSig(sound);
}

void RealtimeDialog::dealspeed(int pan, int tilt)
{
    mJoystickSpeed.panSpeed = pan;
    mJoystickSpeed.tiltSpeed = tilt;
}

void RealtimeDialog::recvDevMsg(QString word)
{
    Q_UNUSED(word);
}

void RealtimeDialog::storeDevice(unsigned int id, int type, int port, const QString &ip, const QString &username,
                                 const QString &password)
{
    std::memset(&mReceivedDevice, 0, sizeof mReceivedDevice);
    mReceivedDevice.id = int(id);
    mReceivedDevice.type = type;
    mReceivedDevice.port = port;
    safeCopyField(mReceivedDevice.ip, ip.toUtf8().constData());
    safeCopyField(mReceivedDevice.username, username.toUtf8().constData());
    safeCopyField(mReceivedDevice.password, password.toUtf8().constData());
}

void RealtimeDialog::recvDev(unsigned int id, int type, int port, QString ip, QString username, QString password)
{
    storeDevice(id, type, port, ip, username, password);
}

void RealtimeDialog::recvPreNexDev(unsigned int id, int type, int port, QString ip, QString username,
                                   QString password)
{
    storeDevice(id, type, port, ip, username, password);
}

bool RealtimeDialog::eventFilter(QObject *watched, QEvent *event)
{
    return QDialog::eventFilter(watched, event);
}

void RealtimeDialog::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(255, 255, 255, 0));
    QDialog::paintEvent(event);
}
