// The menu's device list page: the saved cameras read from kbd_core, one table row
// each with a tick box; the ticked ones edited (one, or several at once with one port
// and login) or deleted. Worked from the keypad only; text typed with the number keys.
#pragma once

#include "menupage.h"
#include "multitapentry.h"
#include "pagekeys.h"

#include <QLocalSocket>
#include <QStringList>
#include <vector>

class QLabel;
class QLineEdit;

namespace Ui {
class deviceListDlg;
}

class deviceListDlg : public MenuPage {
    Q_OBJECT

public:
    explicit deviceListDlg(QWidget *parent = nullptr);
    ~deviceListDlg() override;

    MultiTapEntry *multiTap() const { return mEntry; }

signals:
    // For a message box opened on the page; the page itself never closes one.
    void msgCloseSig();

public slots:
    // Reads the saved cameras and shows the list.
    void initDeviceList();
    void refreshUi(int language) override;
    void notifyMainProcess();
    void setChildFocus();

private slots:
    void on_selectAllBtn_clicked();
    void on_cancelBtn_clicked();
    void on_deleteBtn_clicked();
    void on_editBtn_clicked();
    void on_saveEditBtn_clicked();
    void on_cancelBtn_2_clicked();
    void on_tableWidget_cellClicked(int row, int column);
    void socketErrorHandler(QLocalSocket::LocalSocketError error);

protected:
    std::optional<bool> pageKey(int type) override;

private:
    enum { LIST_PAGE = 0, EDIT_PAGE = 1 };

    void noSelection();
    // The numbers of the cameras on the edit form, from the hidden list.
    QList<int> editedNumbers() const;
    QByteArray editedRecords(const QList<int> &numbers) const;
    QList<QWidget *> spacedWidgets() const;
    QStringList headerLabels() const;
    // Everything of the page that takes the focus, the protocol list included.
    QList<QWidget *> focusWidgets() const;

    // The key table (devicelistdlg_keys.cpp).
    bool stepUp();
    bool stepDown();
    bool stepLeft();
    bool stepRight();
    bool confirm();
    bool leavePage();
    void upFromSelectAll();

    Ui::deviceListDlg *ui;
    MultiTapEntry *mEntry = nullptr;
    std::vector<TypedField> mFields;
    // The login of each table row, in row order, as the last list read gave it; they
    // change together with the rows.
    QStringList rowUsernames;
    QStringList rowPasswords;
    // The addresses of the rows edited together (two or more).
    QStringList editAddresses;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
