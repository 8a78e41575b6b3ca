// The menu's manual add page: one camera by address, port, login, number and
// protocol, checked as kbd_core checks it and sent as request 5. Worked from the
// keypad; text typed with the number keys.
#pragma once

#include "menupage.h"
#include "multitapentry.h"
#include "pagekeys.h"

#include <vector>

namespace Ui {
class manualAddDlg;
}

class manualAddDlg : public MenuPage {
    Q_OBJECT

public:
    explicit manualAddDlg(QWidget *parent = nullptr);
    ~manualAddDlg() override;

    MultiTapEntry *multiTap() const { return mEntry; }

signals:
    // For a message box opened on the page; the page itself never closes one.
    void msgCloseSig();

public slots:
    // An empty form, no warnings; the protocol and the focus stay.
    void initManual();
    void refreshUi(int language) override;
    void setManualChildFocus();

private slots:
    void on_saveBtn_clicked();
    void on_cancelBtn_clicked();

protected:
    std::optional<bool> pageKey(int type) override;

private:
    bool checkNumber();
    QList<QWidget *> spacedWidgets() const;
    QList<QWidget *> focusWidgets() const;

    bool stepVertically(int delta, const std::vector<FocusMove> &moves);
    std::optional<bool> stepLeft();
    bool stepRight();
    bool back();

    Ui::manualAddDlg *ui;
    MultiTapEntry *mEntry = nullptr;
    std::vector<TypedField> mFields;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
