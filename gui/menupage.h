// What every page of the menu window shares: its key module (the page reacts to keys
// only while it holds the keypad, and gives them back with exitSig("main", n)), the
// language events that reach it in every module, the joystick that moves one step per
// deflection, and its one request socket to kbd_core.
#pragma once

#include "requestmainprocess.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLocalSocket;

class MenuPage : public QDialog {
    Q_OBJECT

public:
    // `moudle` is the page's key module, `page` its number in the menu's column.
    MenuPage(const char *moudle, int page, QWidget *parent);
    ~MenuPage() override;

signals:
    void exitSig(QString moudle, int page);

public slots:
    // Makes `moudle` the key module (the menu passes the page's own name).
    void getMoudle(QString moudle);
    virtual void refreshUi(int language) = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void socketConnectedHandler();
    void socketDisConnectedHandler();

protected:
    // The page's answer to one key event while it holds the keypad: consumed or
    // passed on; nothing when the event is not one of its keys.
    virtual std::optional<bool> pageKey(int type) = 0;

    bool ownsKeys() const;
    // Installs the page's filter: the last step of a page's construction.
    void installKeyFilter();
    // A direction step: acts only while the joystick has been back in the centre
    // since the last one; an action that did something takes the step.
    bool joystickStep(const std::function<bool()> &action);
    bool joystickCentred();
    void giveKeysBack();
    // Leaving the page: its open lists closed (one left open would stay above the menu
    // with nothing to close it), the focus taken from its widgets, the keys given back.
    bool leaveWith(const QList<QWidget *> &focusWidgets, const QList<QComboBox *> &lists = {});
    // One query to kbd_core on the page's socket, which the core closes after its answer.
    RequestResult query(int type, const QByteArray &payload = QByteArray(), ReplyPayload reply = ReplyPayload::None);
    // Camera records (request 2, 3 or 5) in as many queries as kbd_core's request
    // buffer needs, one after the other, each record in one of them. Succeeded when
    // every query succeeded; not connected or no reply when the first query was not
    // answered (nothing was stored); failed when a query failed or a later one was not
    // answered (some were stored, perhaps not all), the rest being sent all the same.
    RequestResult queryDevices(int type, const QByteArray &records);

    QLocalSocket *requestSocket() const { return mSocket; }

    int joystickReleased = 1;
    // Most pages close their socket when kbd_core has closed its end; the device list
    // and the search page leave it to the next request.
    bool closesSocketOnDisconnect = true;

private:
    QString mMoudle;
    int mPage;
    QLocalSocket *mSocket = nullptr;
};
