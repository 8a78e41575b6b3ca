// The notification listener: it listens on "/tmp/Client.sock", makes the start-up
// hand-shake (system settings, then the announcement) and turns each notification of
// kbd_core into a signal for the live view. It runs on a thread of its own.
#pragma once

#include "gui_protocol.h"

#include <QObject>
#include <QString>
#include <atomic>

class QLocalServer;
class QLocalSocket;

class reciveThread : public QObject {
    Q_OBJECT

public:
    explicit reciveThread(QObject *parent = nullptr);
    ~reciveThread() override;

    // Ends the loop of recive() from any thread (the program never does; tests do).
    void stop();

signals:
    void soundSig(int sound);
    void languageSig(int language);
    void reciveMsg(QString word);
    void reciveDevMsg(unsigned int id, int type, int port, QString ip, QString username, QString passward);
    void recivePreNexDevMsg(unsigned int id, int type, int port, QString ip, QString username, QString passward);

public slots:
    void recive();
    void getSysLangSound();
    void notifyMainProcess();

private:
    void handleNotification();

    SystemSetting mSystem;
    QLocalServer *mServer = nullptr;
    QLocalSocket *mClient = nullptr;
    QLocalSocket *mRequestSocket = nullptr;
    SavedDevice mDevice;
    std::atomic<bool> mStopping{false};
};
