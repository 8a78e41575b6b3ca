// The menu's system settings page: language and keypad sound (read from kbd_core and
// saved back), the firmware version, restart and factory reset after a confirmation.
// Every successful read announces the language and the sound it holds, which is how a
// saved choice takes effect in the program.
#pragma once

#include "gui_protocol.h"
#include "menupage.h"
#include "messagebox.h"
#include "pagekeys.h"

#include <QList>
#include <vector>

namespace Ui {
class systemSetupDlg;
}

class systemSetupDlg : public MenuPage {
    Q_OBJECT

public:
    explicit systemSetupDlg(QWidget *parent = nullptr);
    ~systemSetupDlg() override;

    // The settings last read from kbd_core (the defaults before the first read, which
    // the page neither shows nor sends).
    const SystemSetting &settings() const { return mSetting; }

signals:
    void msgCloseSig();
    void soundSig(int sound);
    void languageSig(int language);

public slots:
    void initSystem();
    void refreshUi(int language) override;
    void on_factoryResetBtn_clicked();
    void on_resetBtn_clicked();
    void on_upgradeBtn_clicked();
    void on_saveBtn_clicked();
    void on_cancelBtn_clicked();
    void setSysChildFocus();

protected:
    std::optional<bool> pageKey(int type) override;

private:
    void fillCombos();
    // Reads the settings into the page's copy and announces them; false, with the
    // exchange's outcome, when they did not come whole.
    bool readSettings(RequestOutcome &outcome);
    void showSettingsCopy();
    void announceSettings();
    // Restart and factory reset: the question, then the request and its answer.
    void requestAfterConfirmation(const char *question, int type, const char *succeeded, MessageType succeededIcon,
                                  const char *failed, bool focusAfterwards);
    // The nine captions and buttons whose letter spacing follows the language.
    QList<QWidget *> spacedWidgets() const;
    // Everything on the page that can take the focus, the popup lists included.
    QList<QWidget *> focusWidgets() const;

    // Up and down: in an open list its row, else the focus.
    bool stepVertically(int delta, const std::vector<FocusMove> &moves);
    bool back();

    Ui::systemSetupDlg *ui;
    SystemSetting mSetting;
    bool mSettingsRead = false;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
