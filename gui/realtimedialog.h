// The live view: the program's first window, transparent above the camera video. It
// owns the program's one translator, the notification listener with its thread and
// the request socket, and relays the language and the keypad sound.
#pragma once

#include "gui_protocol.h"

#include <QDialog>
#include <QString>
#include <QTranslator>

class QLocalSocket;
class QThread;
class reciveThread;

class RealtimeDialog : public QDialog {
    Q_OBJECT

public:
    explicit RealtimeDialog(QWidget *parent = nullptr);
    ~RealtimeDialog() override;

    QTranslator *translator() { return &mTranslator; }
    reciveThread *listener() const { return mRecvThread; }

signals:
    void moudleshow(int page);
    void soundSig(int sound);
    void languageSig(int language);

public slots:
    void initshow();
    void setlanguage(int language);
    void setsound(int sound);
    void dealspeed(int pan, int tilt);
    void recvDevMsg(QString word);
    void recvDev(unsigned int id, int type, int port, QString ip, QString username, QString password);
    void recvPreNexDev(unsigned int id, int type, int port, QString ip, QString username, QString password);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void storeDevice(unsigned int id, int type, int port, const QString &ip, const QString &username,
                     const QString &password);

    QTranslator mTranslator;
    QLocalSocket *mRequestSocket = nullptr;
    reciveThread *mRecvThread = nullptr;
    QThread *mRecvThreadThread = nullptr;
    SavedDevice mReceivedDevice;
    JoystickSpeed mJoystickSpeed = {0, 0};
    int mLanguage = 0;
};
