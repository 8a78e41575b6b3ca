// The menu's network settings page: DHCP or a static address, mask, gateway and DNS
// server, read from kbd_core and, once every address passes the check kbd_core itself
// makes, saved back. Addresses are typed with the number keys.
#pragma once

#include "pagekeys.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <vector>

class MultiTapEntry;
class QLabel;
class QLineEdit;
class QLocalSocket;

namespace Ui {
class netInfoDlg;
}

class netInfoDlg : public QDialog {
    Q_OBJECT

public:
    explicit netInfoDlg(QWidget *parent = nullptr);
    ~netInfoDlg() override;

    MultiTapEntry *multiTap() const { return mEntry; }

signals:
    void exitSig(QString moudle, int page);

public slots:
    void initNetwork();
    void refreshUi(int language);
    void getMoudle(QString moudle);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setNetChildFocus();
    void socketConnectedHandler();
    void socketDisConnectedHandler();

private slots:
    void on_saveBtn_clicked();
    void on_cancelBtn_clicked();
    void on_typeCombo_currentIndexChanged(int index);

private:
    // One address field: its text, its warning and what the warning says.
    struct AddressField {
        QLineEdit *text;
        QLabel *warning;
        const char *emptyText;
        const char *formatText;
        bool mask;
    };
    // Shows each refused field's warning; true when all four pass.
    bool checkAddresses();
    QList<QWidget *> spacedWidgets() const;
    QList<QLineEdit *> lineEdits() const;
    QLineEdit *focusedLineEdit() const;
    bool ownsKeys() const;

    bool stepUp();
    bool stepDown();
    bool stepLeft();
    bool stepRight();
    bool confirm();
    bool back();
    bool joystickCentred();
    bool deleteKey();

    Ui::netInfoDlg *ui;
    QLocalSocket *mSocket = nullptr;
    MultiTapEntry *mEntry = nullptr;
    int joystickReleased = 1;
    std::vector<AddressField> mFields;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
