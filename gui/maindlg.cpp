/*
 * Runs the menu window: a column of side buttons, a stack of pages and the keypad steps between
 * them. A page button's click goes through selectPage, which shows the page and, unless the
 * joystick is only browsing, opens it. The event filter handles keys while customEvent::moudle is
 * "main" or null. A step to the right hands the keys to the current page, and the page's exitSig
 * brings control back through getMoudle. joystickReleased holds up, down and right to one step per
 * deflection.
 */
#include "maindlg.h"

#include "appearance.h"
#include "autosearchdlg.h"
#include "customevent.h"
#include "devicelistdlg.h"
#include "manualadddlg.h"
#include "netinfodlg.h"
#include "pagekeys.h"
#include "systemsetupdlg.h"
#include "ui_maindlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDebug>

// Set by selectPage, also while browsing, and read by stepRight to find the page that gets the
// keys.
QString MainDlg::currentMoudle;

namespace {

const char sideStyle[] = "QPushButton:hover,QPushButton:focus{background: url(:/static/images/sidebar_on_bg.jpg)}";
// Has no hover or focus condition, so the chosen button keeps its picture after the focus has
// moved into the page.
const char selectedStyle[] = "QPushButton{background: url(:/static/images/sidebar_on_bg.jpg)}";

} // namespace

MainDlg::MainDlg(QWidget *parent) : QDialog(parent), ui(new Ui::MainDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    move(0, 0); // the whole 1280 x 720 screen

    // A page's button has the same index here as its entry in mPages; selectPage, browseTo and the
    // key steps rely on it.
    mSideButtons[0] = ui->deviceListBtn;
    mSideButtons[1] = ui->autoSearchBtn;
    mSideButtons[2] = ui->manualAddBtn;
    mSideButtons[3] = ui->systemSetupBtn;
    mSideButtons[4] = ui->netInfoBtn;
    mSideButtons[EXIT_BUTTON] = ui->exitBtn;
    refreshUi(0);
    for (QPushButton *button : mSideButtons)
        button->setCheckable(true);

    mButtonGroup = new QButtonGroup(this);
    for (QPushButton *button : mSideButtons)
        mButtonGroup->addButton(button);
    mButtonGroup->setExclusive(true);
    // On a click the button's own clicked signal comes first and idClicked after it, so selectPage
    // has already run when the styles are set.
    connect(mButtonGroup, &QButtonGroup::idClicked, this, &MainDlg::on_changeButtonGroup);

    // Created in this order, each installing its filter, so that the menu's filter
    // (installed last) runs before the pages' and can hand them a step to the right.
    mDeviceList = new deviceListDlg;
    mAutoSearch = new autoSearchDlg;
    mManualAdd = new manualAddDlg;
    mSystemSetup = new systemSetupDlg;
    mNetInfo = new netInfoDlg;
    mPages[0] = {ui->deviceListBtn, "device", mDeviceList, [this] { mDeviceList->initDeviceList(); },
                 [this](const QString &moudle) { mDeviceList->getMoudle(moudle); }};
    mPages[SEARCH_PAGE] = {ui->autoSearchBtn, "autosearch", mAutoSearch,
                           [this] {
                               // Only the first opening calls fristSearch. Browsing up or down off
                               // the search button sets searchVisited back to 0, so the next
                               // opening counts as a first one again.
                               if (searchVisited == 0) {
                                   mAutoSearch->fristSearch();
                                   searchVisited = 1;
                               } else {
                                   mAutoSearch->notFristSearch();
                               }
                           },
                           [this](const QString &moudle) { mAutoSearch->getMoudle(moudle); }};
    mPages[2] = {ui->manualAddBtn, "manual", mManualAdd, [this] { mManualAdd->initManual(); },
                 [this](const QString &moudle) { mManualAdd->getMoudle(moudle); }};
    mPages[3] = {ui->systemSetupBtn, "systemset", mSystemSetup, [this] { mSystemSetup->initSystem(); },
                 [this](const QString &moudle) { mSystemSetup->getMoudle(moudle); }};
    mPages[NET_INFO_PAGE] = {ui->netInfoBtn, "netinfo", mNetInfo, [this] { mNetInfo->initNetwork(); },
                             [this](const QString &moudle) { mNetInfo->getMoudle(moudle); }};
    for (const SidePage &page : mPages)
        ui->stackedWidget->addWidget(page.page);
    ui->stackedWidget->setCurrentWidget(mDeviceList);

    connect(mDeviceList, &deviceListDlg::exitSig, this, &MainDlg::getMoudle);
    connect(mAutoSearch, &autoSearchDlg::exitSig, this, &MainDlg::getMoudle);
    connect(mManualAdd, &manualAddDlg::exitSig, this, &MainDlg::getMoudle);
    connect(mSystemSetup, &systemSetupDlg::exitSig, this, &MainDlg::getMoudle);
    connect(mNetInfo, &netInfoDlg::exitSig, this, &MainDlg::getMoudle);
    connect(mSystemSetup, &systemSetupDlg::soundSig, this, &MainDlg::setsound);
    connect(mSystemSetup, &systemSetupDlg::languageSig, this, &MainDlg::changelanguage);

    qApp->installEventFilter(this);
    ui->deviceListBtn->setFocus(Qt::OtherFocusReason);
    ui->deviceListBtn->setDefault(true);
}

MainDlg::~MainDlg()
{
    // The program never gets here; a test that builds the window does.
    qApp->removeEventFilter(this);
    delete ui;
}

// Receives the pages' exitSig. `page` counts from 1, so 2 clicks the button of mPages[1]; a number
// outside the range, such as 0, only passes the keys to `moudle`. Freeing the joystick lets the
// next deflection act at once.
void MainDlg::getMoudle(QString moudle, int page)
{
    joystickReleased = 1;
    customEvent::moudle = moudle;
    ui->deviceListBtn->clearFocus();
    if (page < 1 || page > PAGE_COUNT)
        return;
    showMain();
    mPages[page - 1].button->click();
}

void MainDlg::showMain()
{
    show();
}

void MainDlg::hideMain()
{
    hide();
}

void MainDlg::gettosys()
{
    // Page 1 is mPages[0], the device list.
    gettomod(1);
}

void MainDlg::gettomod(int page)
{
    getMoudle(QStringLiteral("main"), page);
}

void MainDlg::setsound(int sound)
{
    emit soundSig(sound);
    qDebug() << "mian sound:" << sound;
}

void MainDlg::refreshUi(int language)
{
    // Language 0 gets wide letter spacing, 1 and 2 a tighter one; another number keeps the
    // spacing. The texts are set again in each case, from the translator installed at that moment.
    if (language == 0 || language == 1 || language == 2) {
        for (QPushButton *button : mSideButtons)
            setLetterSpacing(button, language == 0 ? 4.0 : -2.0);
    }
    ui->deviceListBtn->setText(tr("设备列表"));
    ui->autoSearchBtn->setText(tr("搜索设备"));
    ui->manualAddBtn->setText(tr("手动添加"));
    ui->systemSetupBtn->setText(tr("系统设置"));
    ui->netInfoBtn->setText(tr("网络设置"));
    ui->exitBtn->setText(tr("退出"));
}

void MainDlg::changelanguage(int language)
{
    // The menu's own texts do not change here; they follow when a language event reaches
    // eventFilter.
    emit languageSig(language);
    qDebug() << "mian language:" << language;
}

void MainDlg::on_changeButtonGroup(int)
{
    QAbstractButton *checked = mButtonGroup->checkedButton();
    for (int index = 0; index < PAGE_COUNT; ++index) {
        QPushButton *button = mSideButtons[index];
        button->setStyleSheet(QString::fromLatin1(button == checked ? selectedStyle : sideStyle));
    }
    // The loop above leaves out the exit button. Leaving marks the device list instead, the button
    // that leaveMenu also makes the default.
    if (checked == ui->exitBtn)
        ui->deviceListBtn->setStyleSheet(QString::fromLatin1(selectedStyle));
}

void MainDlg::on_deviceListBtn_clicked()
{
    // No connect call names this slot: setupUi links it to the button by name, so renaming either
    // one breaks the click. The other button slots below work the same way.
    selectPage(0);
}

void MainDlg::on_autoSearchBtn_clicked()
{
    selectPage(SEARCH_PAGE);
}

void MainDlg::on_manualAddBtn_clicked()
{
    selectPage(2);
}

void MainDlg::on_systemSetupBtn_clicked()
{
    selectPage(3);
}

void MainDlg::on_netInfoBtn_clicked()
{
    selectPage(NET_INFO_PAGE);
}

void MainDlg::on_exitBtn_clicked()
{
    leaveMenu();
}

void MainDlg::selectPage(int index)
{
    const SidePage &page = mPages[index];
    currentMoudle = QString::fromLatin1(page.moudle);
    page.button->setFocus(Qt::OtherFocusReason);
    ui->stackedWidget->setCurrentWidget(page.page);
    // While browsing, the page is shown without running its open step. The -1 makes stepRight open
    // it once the user really enters it.
    if (mBrowsing) {
        mOpenedPage = -1;
        return;
    }
    openPage(index);
}

void MainDlg::openPage(int index)
{
    mOpenedPage = index;
    mPages[index].open();
}

void MainDlg::leaveMenu()
{
    ui->deviceListBtn->setFocus(Qt::OtherFocusReason);
    ui->deviceListBtn->setDefault(true);
    for (int index = SIDE_BUTTON_COUNT - 1; index >= 0; --index)
        mSideButtons[index]->clearFocus();
    // Closing a visible dialog ends in done(), but closing a hidden one does not, so reshow() is
    // emitted by hand there. Either way it goes out once.
    if (isVisible())
        close(); // done() emits reshow()
    else
        emit reshow();
}

void MainDlg::done(int result)
{
    // accept(), reject() and closing the visible window all pass through here, so reshow() follows
    // each of them.
    QDialog::done(result);
    emit reshow();
}

int MainDlg::focusedSideButton() const
{
    for (int index = 0; index < SIDE_BUTTON_COUNT; ++index) {
        if (hasKeyFocus(mSideButtons[index]))
            return index;
    }
    // The focus is on none of the side buttons; up and down then move nothing but still use up the
    // deflection.
    return -1;
}

int MainDlg::pageOfCurrentMoudle() const
{
    for (int index = 0; index < PAGE_COUNT; ++index) {
        if (currentMoudle == QLatin1String(mPages[index].moudle))
            return index;
    }
    return 0; // none yet, or unknown: the device list
}

void MainDlg::browseTo(int index)
{
    QPushButton *button = mSideButtons[index];
    button->setFocus(Qt::OtherFocusReason);
    // click() runs its slots before it returns, so the flag covers exactly this one selectPage
    // call; later clicks open their page.
    mBrowsing = true;
    button->click();
    mBrowsing = false;
}

bool MainDlg::stepUp()
{
    // One step per deflection: cleared at the end of the step and set again by joystickCentred or
    // getMoudle.
    if (joystickReleased != 1)
        return false;
    int at = focusedSideButton();
    if (at == 0) {
        // From the top the focus wraps to the exit button. That button is not clicked, and the
        // device list stays on display behind it.
        ui->deviceListBtn->clearFocus();
        ui->deviceListBtn->setStyleSheet(QString::fromLatin1(sideStyle));
        ui->exitBtn->setFocus(Qt::OtherFocusReason);
    } else if (at > 0) {
        focusNextPrevChild(false);
        if (at == SEARCH_PAGE)
            searchVisited = 0;
        // Sets the focus itself, so the result follows the order of mSideButtons whatever the tab
        // order did above: from 3 it goes to 2.
        browseTo(at - 1);
    }
    joystickReleased = 0;
    return false;
}

bool MainDlg::stepDown()
{
    if (joystickReleased != 1)
        return false;
    int at = focusedSideButton();
    if (at == EXIT_BUTTON) {
        ui->exitBtn->clearFocus();
        // Wraps from the exit button to the top, showing the device list without opening it.
        browseTo(0);
    } else if (at == NET_INFO_PAGE) {
        focusNextPrevChild(true);
        ui->netInfoBtn->setStyleSheet(QString::fromLatin1(sideStyle));
        // Focus only: a click on this button would leave the menu at once.
        ui->exitBtn->setFocus(Qt::OtherFocusReason);
    } else if (at >= 0) {
        focusNextPrevChild(true);
        if (at == SEARCH_PAGE)
            searchVisited = 0;
        browseTo(at + 1);
    }
    joystickReleased = 0;
    return false;
}

bool MainDlg::stepRight()
{
    // Consumed, so that neither a held joystick nor a step from the exit button reaches a page.
    if (joystickReleased != 1 || hasKeyFocus(ui->exitBtn))
        return true;
    int index = pageOfCurrentMoudle();
    // Opens the page if browsing only showed it or another one was opened last; a page that is
    // already open is not loaded again.
    if (mOpenedPage != index || ui->stackedWidget->currentWidget() != mPages[index].page)
        selectPage(index);
    // The page's filter sees this same event next, under its own module.
    mPages[index].takeKeys(QString::fromLatin1(mPages[index].moudle));
    joystickReleased = 0;
    return false;
}

bool MainDlg::confirm()
{
    // On a page button OK does nothing, since pages are entered with a step to the right, but the
    // key is still consumed.
    if (focusedSideButton() == EXIT_BUTTON)
        ui->exitBtn->click();
    return true;
}

bool MainDlg::back()
{
    leaveMenu();
    return true;
}

bool MainDlg::showAgain()
{
    show();
    return false;
}

bool MainDlg::joystickCentred()
{
    joystickReleased = 1;
    return false;
}

bool MainDlg::swallow()
{
    // Keeps the delete key from going any further while the menu has the keys.
    return true;
}

bool MainDlg::eventFilter(QObject *watched, QEvent *event)
{
    int type = event->type();
    // Tested before the module, so the menu is relabelled whoever has the keys. The difference
    // gives refreshUi its number, 0 for Chinese, and the event is passed on for others to use.
    if (type >= EVENT_LANGUAGE_CHINESE && type <= EVENT_LANGUAGE_RUSSIAN) {
        refreshUi(type - EVENT_LANGUAGE_CHINESE);
        return false;
    }
    // A null module counts as the menu's, so its keys work before a module has been set.
    if (customEvent::moudle != QLatin1String("main") && !customEvent::moudle.isNull())
        return QDialog::eventFilter(watched, event);

    // Key event, handler; a handler's answer says whether the event is consumed.
    static const struct {
        int type;
        bool (MainDlg::*handle)();
    } keyTable[] = {
        {EVENT_FOCUS_UP, &MainDlg::stepUp},
        {EVENT_FOCUS_DOWN, &MainDlg::stepDown},
        {EVENT_FOCUS_RIGHT, &MainDlg::stepRight},
        {EVENT_CONFIRM, &MainDlg::confirm},
        {EVENT_BACK, &MainDlg::back},
        {EVENT_SHOW, &MainDlg::showAgain},
        {EVENT_JOYSTICK_CENTRED, &MainDlg::joystickCentred},
        {EVENT_KEY_DELETE, &MainDlg::swallow},
    };
    for (const auto &row : keyTable) {
        if (row.type == type)
            return (this->*row.handle)();
    }
    return QDialog::eventFilter(watched, event);
}
