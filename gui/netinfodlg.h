// The menu's network settings page: DHCP or a static address, mask, gateway and DNS
// server, read from kbd_core and, once every address passes the check kbd_core itself
// makes, saved back. Addresses are typed with the number keys.
#pragma once

#include "menupage.h"
#include "pagekeys.h"

#include <QList>
#include <vector>

class MultiTapEntry;
class QLabel;
class QLineEdit;

namespace Ui {
class netInfoDlg;
}

class netInfoDlg : public MenuPage {
    Q_OBJECT

public:
    explicit netInfoDlg(QWidget *parent = nullptr);
    ~netInfoDlg() override;

    MultiTapEntry *multiTap() const { return mEntry; }

public slots:
    void initNetwork();
    void refreshUi(int language) override;
    void setNetChildFocus();

private slots:
    void on_saveBtn_clicked();
    void on_cancelBtn_clicked();
    void on_typeCombo_currentIndexChanged(int index);

protected:
    std::optional<bool> pageKey(int type) override;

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

    bool stepVertically(int delta, const std::vector<FocusMove> &moves);
    bool stepLeft();
    bool stepRight();
    bool back();

    Ui::netInfoDlg *ui;
    MultiTapEntry *mEntry = nullptr;
    std::vector<AddressField> mFields;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
