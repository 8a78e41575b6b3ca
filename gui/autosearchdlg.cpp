#include "autosearchdlg.h"

#include "appearance.h"
#include "checktable.h"
#include "entrychecks.h"
#include "gui_protocol.h"
#include "guisettings.h"
#include "pagemessage.h"
#include "passwordecho.h"
#include "recordtext.h"
#include "ui_autosearchdlg.h"

#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QTimer>
#include <cstring>

namespace {

const int searchPage = 2; // in the menu's column
const char context[] = "autoSearchDlg";

} // namespace

autoSearchDlg::autoSearchDlg(QWidget *parent) : MenuPage("autosearch", searchPage, parent), ui(new Ui::autoSearchDlg)
{
    // Creates the widgets behind every ui pointer used below, so it has to come first.
    ui->setupUi(this);
    closesSocketOnDisconnect = false;
    CheckTable::setUp(ui->searchTable, headerLabels());
    setLetterSpacing(ui->titleLabel, 0);
    refreshUi(0);
    // refreshUi() has already set a title for a visible subtitle; hiding the subtitle calls for
    // the title to be set again.
    ui->subTitleLabel->hide();
    showTitle();
    PasswordEcho::install(ui->passwordText);
    mEntry = new MultiTapEntry(context, this);
    // Both fields cycle through letters and symbols on every digit key.
    mFields = {{ui->usernameText, MultiTapFields::password}, {ui->passwordText, MultiTapFields::password}};
    ui->usernameWarn->clear();
    ui->usernameWarn->hide();

    // Focus steps: from, to. The table and the search button have steps of their own
    // (autosearchdlg_keys.cpp).
    mUpMoves = {{ui->selectAllBtn, ui->freshBtn}, {ui->cancelBtn, ui->selectAllBtn},
                {ui->insertBtn, ui->cancelBtn},   {ui->passwordText, ui->usernameText},
                {ui->saveBtn, ui->passwordText},  {ui->cancelBtn_2, ui->saveBtn}};
    mDownMoves = {{ui->freshBtn, ui->selectAllBtn},     {ui->selectAllBtn, ui->cancelBtn},
                  {ui->cancelBtn, ui->insertBtn},       {ui->usernameText, ui->passwordText},
                  {ui->passwordText, ui->saveBtn},      {ui->saveBtn, ui->cancelBtn_2}};
    mLeftMoves = {{ui->selectAllBtn, ui->freshBtn},
                  {ui->cancelBtn, ui->selectAllBtn},
                  {ui->insertBtn, ui->cancelBtn},
                  {ui->saveBtn, ui->passwordText},
                  {ui->cancelBtn_2, ui->saveBtn}};
    // The last button of each row leads to itself, so the focus stays there.
    mRightMoves = {{ui->freshBtn, ui->selectAllBtn}, {ui->selectAllBtn, ui->cancelBtn},
                   {ui->cancelBtn, ui->insertBtn},   {ui->insertBtn, ui->insertBtn},
                   {ui->saveBtn, ui->cancelBtn_2},   {ui->cancelBtn_2, ui->cancelBtn_2}};
    installKeyFilter();
}

autoSearchDlg::~autoSearchDlg()
{
    delete ui;
}

// The order fixes the column numbers: tickedRecords() reads the address from column 2 and the port
// from column 3, so a column moved here has to be moved there too.
QStringList autoSearchDlg::headerLabels() const
{
    return {tr("选择"), tr("序号"), tr("地址"), tr("端口"), tr("设备名")};
}

QList<QWidget *> autoSearchDlg::spacedWidgets() const
{
    return {ui->selectAllBtn, ui->freshBtn, ui->insertBtn, ui->cancelBtn,
            ui->username,     ui->password, ui->saveBtn,   ui->cancelBtn_2};
}

QList<QWidget *> autoSearchDlg::focusWidgets() const
{
    return {ui->searchTable,  ui->selectAllBtn, ui->cancelBtn, ui->freshBtn,   ui->insertBtn,
            ui->usernameText, ui->passwordText, ui->saveBtn,   ui->cancelBtn_2};
}

void autoSearchDlg::fillDefaultLogin()
{
    CameraLogin login = defaultCameraLogin();
    ui->usernameText->setText(login.username);
    ui->passwordText->setText(login.password);
}

// isHidden() reports an explicit hide() even while the page itself is not on screen, when
// isVisible() would be false in either case. Call this after each change of the subtitle's
// visibility.
void autoSearchDlg::showTitle()
{
    // "Search>" once there are results to follow it.
    ui->titleLabel_2->setText(ui->subTitleLabel->isHidden() ? tr("搜索设备") : tr("搜索设备>"));
}

// Back to the state before a search: no rows, no result subtitle, and searchStarted at 0, which
// makes setAutoChildFocus() choose the search button.
void autoSearchDlg::fristSearch()
{
    CheckTable::setRows(ui->searchTable, {});
    searchStarted = 0;
    ui->subTitleLabel->hide();
    showTitle();
    ui->SearchWidget->setCurrentIndex(RESULT_PAGE);
}

// Returns to the result page with the rows and ticks of the last search untouched.
void autoSearchDlg::notFristSearch()
{
    ui->SearchWidget->setCurrentIndex(RESULT_PAGE);
}

void autoSearchDlg::on_freshBtn_clicked()
{
    initSearch();
}

void autoSearchDlg::initSearch()
{
    // One search at a time: the search button pressed again while one is on its way
    // starts no other.
    if (searchBusy == 1)
        return;
    searchBusy = 1;
    CheckTable::setRows(ui->searchTable, {});
    mPopup = new searchDlg(this);
    mPopup->setWindowModality(Qt::ApplicationModal);
    mPopup->show();
    ui->SearchWidget->setCurrentIndex(RESULT_PAGE);
    QTimer::singleShot(SEARCH_DELAY_MS, Qt::PreciseTimer, this, &autoSearchDlg::startSearch);
}

void autoSearchDlg::startSearch()
{
    RequestResult reply = query(GUI_MSG_ONVIF_SEARCH_DEVICES, QByteArray(), ReplyPayload::SearchList);
    // A reply whose records did not all arrive is no answer: it does not say that
    // nothing was found.
    if (reply.outcome == RequestOutcome::Succeeded && reply.payloadComplete) {
        if (reply.recordCount == 0) {
            noDeviceFound = true;
            showPageMessage(this, tr("未找到设备!"), MESSAGE_SUCCESS);
        } else {
            QList<QStringList> rows;
            for (int index = 0; index < reply.recordCount; ++index) {
                GuiSearchResult found;
                std::memcpy(&found, reply.payload.constData() + index * int(sizeof found), sizeof found);
                rows << QStringList{QString::number(index + 1), recordText(found.ip), QString::number(found.port),
                                    recordText(found.name)};
            }
            CheckTable::setRows(ui->searchTable, rows);
            emit msgCloseSig();
            ui->searchTable->setFocus(Qt::OtherFocusReason);
            CheckTable::selectAndMark(ui->searchTable, 0);
            noDeviceFound = false;
        }
    }
    ui->subTitleLabel->show();
    showTitle();
    ui->SearchWidget->setCurrentIndex(RESULT_PAGE);
    // The keys pressed while the request held the GUI thread are still queued: they
    // were pressed during this search, so they find it busy and are dropped too.
    QMetaObject::invokeMethod(
        this, [this] { searchBusy = 0; }, Qt::QueuedConnection);
}

void autoSearchDlg::on_selectAllBtn_clicked()
{
    CheckTable::tickAll(ui->searchTable, true);
}

void autoSearchDlg::on_cancelBtn_clicked()
{
    CheckTable::tickAll(ui->searchTable, false);
}

void autoSearchDlg::on_cancelBtn_2_clicked()
{
    ui->SearchWidget->setCurrentIndex(RESULT_PAGE);
    CheckTable::tickAll(ui->searchTable, false);
    // The button that had the focus is gone with the user page.
    if (ownsKeys())
        setAutoChildFocus();
}

void autoSearchDlg::on_searchTable_cellClicked(int row, int)
{
    CheckTable::toggleTick(ui->searchTable, row);
}

// Moves on to the user page only with at least one row ticked, since the save works on the ticks
// alone.
void autoSearchDlg::on_insertBtn_clicked()
{
    if (CheckTable::tickedRows(ui->searchTable).isEmpty()) {
        showPageMessage(this, tr("请选择设备!"), MESSAGE_WARNING);
        setAutoChildFocus();
        return;
    }
    // A warning from an earlier save does not belong to these cameras.
    ui->usernameWarn->hide();
    ui->usernameText->setFocus(Qt::OtherFocusReason);
    ui->SearchWidget->setCurrentIndex(USER_PAGE);
}

// Numbers for new cameras: the lowest that neither a saved camera nor an earlier row
// of the same save holds.
struct autoSearchDlg::Numbering {
    QSet<int> taken;
    int next = GUI_CAMERA_NUMBER_MIN;
    int take()
    {
        while (next <= GUI_CAMERA_NUMBER_MAX && taken.contains(next))
            ++next;
        if (next > GUI_CAMERA_NUMBER_MAX)
            return -1;
        taken.insert(next);
        return next;
    }
};

// Appends a record for each ticked row it can use and returns false if it had to leave one out.
// With three rows ticked and one port unusable, two records are appended and the result is false.
// `saved` must be the complete list, because a number missing from it counts as free.
bool autoSearchDlg::tickedRecords(const QByteArray &saved, QByteArray *records) const
{
    Numbering numbers;
    QHash<QString, int> savedAt; // a saved camera's number by its address
    // The bound ends the loop before an incomplete record at the end of the data.
    for (int offset = 0; offset + int(sizeof(GuiDevice)) <= saved.size(); offset += int(sizeof(GuiDevice))) {
        GuiDevice device;
        std::memcpy(&device, saved.constData() + offset, sizeof device);
        numbers.taken.insert(device.id);
        savedAt.insert(recordText(device.ip), device.id);
    }
    bool whole = true;
    for (int row : CheckTable::tickedRows(ui->searchTable)) {
        QString address = CheckTable::cellText(ui->searchTable, row, 2);
        int port = 0;
        if (!isDottedIpv4(address) || !isCameraPort(CheckTable::cellText(ui->searchTable, row, 3), &port)) {
            whole = false;
            continue;
        }
        // A camera saved already keeps its number (and takes the new login); kbd_core
        // refuses any other number for its address.
        int id = savedAt.value(address, -1);
        if (id < 0)
            id = numbers.take();
        if (id < 0) {
            whole = false;
            continue;
        }
        GuiDevice device;
        // The struct is sent as raw bytes, so padding and the unused ends of the text fields are
        // zeroed first.
        std::memset(&device, 0, sizeof device);
        device.id = id;
        device.type = 0;
        copyRecordText(device.ip, address);
        device.port = port;
        copyRecordText(device.username, ui->usernameText->text());
        copyRecordText(device.password, ui->passwordText->text());
        records->append(reinterpret_cast<const char *>(&device), sizeof device);
    }
    return whole;
}

void autoSearchDlg::on_saveBtn_clicked()
{
    if (ui->usernameText->text().isEmpty()) {
        ui->usernameWarn->setText(tr("用户名不能为空"));
        ui->usernameWarn->show();
        return;
    }
    ui->usernameWarn->hide();
    if (CheckTable::tickedRows(ui->searchTable).isEmpty())
        return;
    // The saved cameras first: the new ones must not take their numbers.
    RequestResult saved = query(GUI_MSG_ONVIF_ONVIF_GET_DEVICES, QByteArray(), ReplyPayload::DeviceList);
    if (saved.outcome == RequestOutcome::NotConnected || saved.outcome == RequestOutcome::NoReply)
        return;
    QByteArray records;
    bool whole = saved.outcome == RequestOutcome::Succeeded && saved.payloadComplete &&
                 tickedRecords(saved.payload, &records);
    if (records.isEmpty()) {
        showSavedAnswer(false);
        return;
    }
    RequestResult added = queryDevices(GUI_MSG_ONVIF_ADD_DEVICES, records);
    if (added.outcome == RequestOutcome::NotConnected || added.outcome == RequestOutcome::NoReply)
        return;
    showSavedAnswer(whole && added.outcome == RequestOutcome::Succeeded);
}

void autoSearchDlg::showSavedAnswer(bool stored)
{
    if (stored)
        showPageMessage(this, tr("添加成功!"), MESSAGE_SUCCESS);
    else
        showPageMessage(this, tr("添加失败!"), MESSAGE_ERROR);
    // The table and the search button are on the result page, so the page is changed before one of
    // them gets the focus.
    ui->SearchWidget->setCurrentIndex(RESULT_PAGE);
    CheckTable::tickAll(ui->searchTable, false);
    setAutoChildFocus();
}

void autoSearchDlg::setAutoChildFocus()
{
    // After a search that found nothing, or failed, the search button: the one thing
    // left to do is to search again.
    if (searchStarted != 0 && !noDeviceFound && ui->searchTable->rowCount() > 0) {
        ui->searchTable->setFocus(Qt::OtherFocusReason);
        CheckTable::selectAndMark(ui->searchTable, 0);
    } else {
        ui->freshBtn->setFocus(Qt::OtherFocusReason);
    }
}

// Sets every text again through tr(), which looks up the translation at the moment of the call, so
// the translator for the new language has to be installed before.
void autoSearchDlg::refreshUi(int language)
{
    // Russian takes the English spacing: its words are longer than the Chinese.
    if (language >= 0 && language <= 2) {
        // Language 0 gives the buttons and field labels 4 pixels and the main titles 0; languages
        // 1 and 2 give 0 and 1. Any other number keeps the present spacing, but the texts are
        // still set.
        int spacing = language == 0 ? 4 : 0;
        QHeaderView *header = ui->searchTable->horizontalHeader();
        QFont font = header->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        header->setFont(font);
        for (QWidget *widget : spacedWidgets())
            setLetterSpacing(widget, spacing);
        setLetterSpacing(ui->titleLabel_2, language == 0 ? 0 : 1);
        setLetterSpacing(ui->titleLabel_3, language == 0 ? 0 : 1);
        setLetterSpacing(ui->subTitleLabel, 0);
        setLetterSpacing(ui->subTitleLabel_2, 0);
    }
    ui->titleLabel->setText(tr("搜索设备"));
    showTitle();
    ui->subTitleLabel->setText(tr("搜索结果"));
    ui->freshBtn->setText(tr("搜索"));
    ui->selectAllBtn->setText(tr("全选"));
    ui->cancelBtn->setText(tr("取消"));
    ui->insertBtn->setText(tr("新增"));
    CheckTable::setHeaderLabels(ui->searchTable, headerLabels());
    ui->titleLabel_3->setText(tr("搜索设备>"));
    ui->subTitleLabel_2->setText(tr("添加用户"));
    ui->username->setText(tr("用户名"));
    ui->password->setText(tr("密码"));
    ui->saveBtn->setText(tr("保存"));
    ui->cancelBtn_2->setText(tr("取消"));
    // Replaces whatever was typed into the login fields with the default login.
    fillDefaultLogin();
}
