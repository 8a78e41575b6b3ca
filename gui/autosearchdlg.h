// The menu's search page: kbd_core looks for cameras on the network (request 4), the
// ones found are listed with a tick box each, and the ticked ones are saved with one
// login (request 5) under numbers that no saved camera holds. Worked from the keypad.
#pragma once

#include "menupage.h"
#include "multitapentry.h"
#include "pagekeys.h"
#include "searchdlg.h"

#include <QPointer>
#include <vector>

namespace Ui {
class autoSearchDlg;
}

class autoSearchDlg : public MenuPage {
    Q_OBJECT

public:
    explicit autoSearchDlg(QWidget *parent = nullptr);
    ~autoSearchDlg() override;

    MultiTapEntry *multiTap() const { return mEntry; }
    // The busy popup of the search running or just run, while it is open.
    searchDlg *busyPopup() const { return mPopup; }

    enum { SEARCH_DELAY_MS = 1000 };

signals:
    // Closes the page's open message boxes.
    void msgCloseSig();

public slots:
    void fristSearch();
    void notFristSearch();
    void initSearch();
    void startSearch();
    void refreshUi(int language) override;
    void setAutoChildFocus();

private slots:
    void on_freshBtn_clicked();
    void on_selectAllBtn_clicked();
    void on_cancelBtn_clicked();
    void on_insertBtn_clicked();
    void on_saveBtn_clicked();
    void on_cancelBtn_2_clicked();
    void on_searchTable_cellClicked(int row, int column);

protected:
    std::optional<bool> pageKey(int type) override;

private:
    enum { START_PAGE = 0, RESULT_PAGE = 1, USER_PAGE = 2 };

    struct Numbering;
    // The records of the ticked rows, each under a number of its own: the saved
    // camera's at the same address, else one that no saved camera holds. False when
    // a ticked row could not be made a record (left out).
    bool tickedRecords(const QByteArray &saved, QByteArray *records) const;
    void showSavedAnswer(bool stored);
    void fillDefaultLogin();
    void showTitle();
    QStringList headerLabels() const;
    QList<QWidget *> spacedWidgets() const;
    QList<QWidget *> focusWidgets() const;

    // The key table (autosearchdlg_keys.cpp).
    bool stepUp();
    bool stepDown();
    std::optional<bool> stepLeft();
    bool stepRight();
    bool confirm();
    bool leavePage();
    void toLastRow();

    Ui::autoSearchDlg *ui;
    MultiTapEntry *mEntry = nullptr;
    std::vector<TypedField> mFields;
    QPointer<searchDlg> mPopup;
    int searchStarted = 0;
    int searchBusy = 0;
    bool noDeviceFound = false;
    std::vector<FocusMove> mUpMoves, mDownMoves, mLeftMoves, mRightMoves;
};
