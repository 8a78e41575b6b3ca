// The settings menu: a column of six side buttons (five pages and exit) beside the
// stacked pages. The keys walk the column while the module is "main"; a step to the
// right gives them to the page whose button is current.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QButtonGroup;
class QPushButton;
class autoSearchDlg;
class deviceListDlg;
class manualAddDlg;
class netInfoDlg;
class systemSetupDlg;

namespace Ui {
class MainDlg;
}

class MainDlg : public QDialog {
    Q_OBJECT

public:
    explicit MainDlg(QWidget *parent = nullptr);
    ~MainDlg() override;

    // The page last chosen in the side column: "device", "autosearch", "manual",
    // "systemset" or "netinfo"; null until the first one.
    static QString currentMoudle;

    // Restyles the side buttons after a click on one of them.
    void on_changeButtonGroup(int id);

    deviceListDlg *deviceListPage() const { return mDeviceList; }
    autoSearchDlg *autoSearchPage() const { return mAutoSearch; }
    manualAddDlg *manualAddPage() const { return mManualAdd; }
    systemSetupDlg *systemSetupPage() const { return mSystemSetup; }
    netInfoDlg *netInfoPage() const { return mNetInfo; }

signals:
    void reshow();
    void soundSig(int sound);
    void languageSig(int language);

public slots:
    // Opens the menu on page n (1 device list to 5 network settings), the keys with
    // `moudle`; any other n shows nothing.
    void getMoudle(QString moudle, int page);
    void showMain();
    void hideMain();
    void gettosys();
    void gettomod(int page);
    void setsound(int sound);
    void refreshUi(int language);
    void changelanguage(int language);
    void on_deviceListBtn_clicked();
    void on_autoSearchBtn_clicked();
    void on_manualAddBtn_clicked();
    void on_systemSetupBtn_clicked();
    void on_netInfoBtn_clicked();
    void on_exitBtn_clicked();
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // However the window closes, the live view shows itself again.
    void done(int result) override;

private:
    // One page of the column: its button, its module name, and what opening it and
    // handing it the keys call on the page.
    struct SidePage {
        QPushButton *button;
        const char *moudle;
        QWidget *page;
        std::function<void()> open;
        std::function<void(const QString &)> takeKeys;
    };
    enum { PAGE_COUNT = 5, SIDE_BUTTON_COUNT = 6, SEARCH_PAGE = 1, NET_INFO_PAGE = 4, EXIT_BUTTON = 5 };

    void selectPage(int index);
    void openPage(int index);
    int focusedSideButton() const;
    int pageOfCurrentMoudle() const;
    // Walks the column onto a page button: its page is shown, not opened.
    void browseTo(int index);
    void leaveMenu();

    bool stepUp();
    bool stepDown();
    bool stepRight();
    bool confirm();
    bool back();
    bool showAgain();
    bool joystickCentred();
    bool swallow();

    Ui::MainDlg *ui;
    deviceListDlg *mDeviceList = nullptr;
    autoSearchDlg *mAutoSearch = nullptr;
    manualAddDlg *mManualAdd = nullptr;
    systemSetupDlg *mSystemSetup = nullptr;
    netInfoDlg *mNetInfo = nullptr;
    QButtonGroup *mButtonGroup = nullptr;
    int joystickReleased = 1;
    int searchVisited = 0;

    SidePage mPages[PAGE_COUNT];
    QPushButton *mSideButtons[SIDE_BUTTON_COUNT];
    // A page reads its settings when it is opened, not while the focus walks past.
    bool mBrowsing = false;
    int mOpenedPage = -1;
};
