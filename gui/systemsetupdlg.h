// The menu's system settings page: language and keypad sound (read from kbd_core and
// saved back), the firmware version, restart and factory reset after a confirmation.
// Every successful read announces the language and the sound it holds, which is how a
// saved choice takes effect in the program.
#pragma once

#include "gui_protocol.h"
#include "messagebox.h"
#include "pagekeys.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <vector>

class QLocalSocket;

namespace Ui {
class systemSetupDlg;
}

class systemSetupDlg : public QDialog {
    Q_OBJECT

public:
    explicit systemSetupDlg(QWidget *parent = nullptr);
    ~systemSetupDlg() override;

    // The settings last read from kbd_core (the defaults before the first read).
    const SystemSetting &settings() const { return mSetting; }

signals:
    void exitSig(QString moudle, int page);
    void msgCloseSig();
    void soundSig(int sound);
    void languageSig(int language);

public slots:
    void initSystem();
    void refreshUi(int language);
    void getMoudle(QString moudle);
    void on_factoryResetBtn_clicked();
    void on_resetBtn_clicked();
    void on_upgradeBtn_clicked();
    void on_saveBtn_clicked();
    void on_cancelBtn_clicked();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setSysChildFocus();
    void socketConnectedHandler();
    void socketDisConnectedHandler();

private:
    void fillCombos();
    void showSettingsCopy();
    void announceSettings();
    // Restart and factory reset: the question, then the request and its answer.
    void requestAfterConfirmation(const char *question, int type, const char *succeeded, MessageType succeededIcon,
                                  const char *failed, bool focusAfterwards);
    // The nine captions and buttons whose letter spacing follows the language.
    QList<QWidget *> spacedWidgets() const;
    // Everything on the page that can take the focus, the popup lists included.
    QList<QWidget *> focusWidgets() const;
    bool ownsKeys() const;
    bool hasPageFocus() const;

    bool stepUp();
    bool stepDown();
    bool stepLeft();
    bool stepRight();
    bool confirm();
    bool back();
    bool joystickCentred();

    Ui::systemSetupDlg *ui;
    QLocalSocket *mSocket = nullptr;
    SystemSetting mSetting;
    int joystickReleased = 1;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
