#include "devicelistdlg.h"

#include "appearance.h"
#include "checktable.h"
#include "entrychecks.h"
#include "gui_protocol.h"
#include "guisettings.h"
#include "pagemessage.h"
#include "passwordecho.h"
#include "recordtext.h"
#include "ui_devicelistdlg.h"

#include <QDebug>
#include <QHeaderView>
#include <cstring>

namespace {

const int devicePage = 1; // in the menu's column
const char context[] = "deviceListDlg";

QString typeText(int type)
{
    // kbd_core lists every saved camera with type 0.
    return QString::fromLatin1(type == 0 ? "Onvif" : "Other");
}

} // namespace

deviceListDlg::deviceListDlg(QWidget *parent) : MenuPage("device", devicePage, parent), ui(new Ui::deviceListDlg)
{
    ui->setupUi(this);
    closesSocketOnDisconnect = false;
    CheckTable::setUp(ui->tableWidget, headerLabels());
    // Language 0 gives the labels their first texts and the wide letter spacing, before any
    // language change arrives.
    refreshUi(0);
    ui->protocolCombo->addItems({QStringLiteral("Other"), QStringLiteral("Onvif")});
    setPlainComboList(ui->protocolCombo);
    for (QWidget *hidden : QList<QWidget *>{ui->hideIdList, ui->ipWarn, ui->portWarn, ui->usernameWarn, ui->idWarn})
        hidden->hide();
    for (QLabel *warning : {ui->ipWarn, ui->portWarn, ui->usernameWarn, ui->idWarn})
        warning->clear();
    ui->idText->setReadOnly(true);
    PasswordEcho::install(ui->passwordText);
    mEntry = new MultiTapEntry(context, this);
    // The editable fields of the form are handed over together, so that the number keys can find
    // the one with the focus.
    mFields = cameraFormFields(ui->ipText, ui->portText, ui->usernameText, ui->passwordText, ui->idText);

    // Focus steps: from, to. The table, the select-all button and the protocol list
    // have steps of their own (devicelistdlg_keys.cpp).
    mUpMoves = {{ui->cancelBtn, ui->selectAllBtn},      {ui->deleteBtn, ui->cancelBtn},
                {ui->editBtn, ui->deleteBtn},           {ui->portText, ui->ipText},
                {ui->usernameText, ui->portText},       {ui->passwordText, ui->usernameText},
                {ui->protocolCombo, ui->passwordText},  {ui->saveEditBtn, ui->protocolCombo},
                {ui->cancelBtn_2, ui->saveEditBtn}};
    mDownMoves = {{ui->selectAllBtn, ui->cancelBtn},    {ui->cancelBtn, ui->deleteBtn},
                  {ui->deleteBtn, ui->editBtn},         {ui->ipText, ui->portText},
                  {ui->portText, ui->usernameText},     {ui->usernameText, ui->passwordText},
                  {ui->passwordText, ui->protocolCombo}, {ui->protocolCombo, ui->saveEditBtn},
                  {ui->saveEditBtn, ui->cancelBtn_2}};
    mLeftMoves = {{ui->cancelBtn, ui->selectAllBtn},
                  {ui->deleteBtn, ui->cancelBtn},
                  {ui->editBtn, ui->deleteBtn},
                  {ui->saveEditBtn, ui->protocolCombo},
                  {ui->cancelBtn_2, ui->saveEditBtn}};
    mRightMoves = {{ui->selectAllBtn, ui->cancelBtn},  {ui->cancelBtn, ui->deleteBtn},
                   {ui->deleteBtn, ui->editBtn},       {ui->editBtn, ui->editBtn},
                   {ui->saveEditBtn, ui->cancelBtn_2}, {ui->cancelBtn_2, ui->cancelBtn_2}};
    connect(requestSocket(), &QLocalSocket::errorOccurred, this, &deviceListDlg::socketErrorHandler);
    installKeyFilter();
}

deviceListDlg::~deviceListDlg()
{
    delete ui;
}

QStringList deviceListDlg::headerLabels() const
{
    return {tr("选择"), tr("序号"), tr("地址"), tr("端口"), tr("协议")};
}

QList<QWidget *> deviceListDlg::spacedWidgets() const
{
    return {ui->selectAllBtn, ui->deleteBtn, ui->editBtn, ui->cancelBtn, ui->ip,          ui->port,
            ui->username,     ui->password,  ui->id,      ui->protocol,  ui->saveEditBtn, ui->cancelBtn_2};
}

// The protocol list's view is named beside the combo box because it is a widget of its own and can
// hold the focus while the list is open.
QList<QWidget *> deviceListDlg::focusWidgets() const
{
    return {ui->tableWidget,  ui->selectAllBtn, ui->cancelBtn,     ui->deleteBtn,
            ui->editBtn,      ui->ipText,       ui->portText,      ui->usernameText,
            ui->passwordText, ui->idText,       ui->protocolCombo, ui->protocolCombo->view(),
            ui->saveEditBtn,  ui->cancelBtn_2};
}

// Reads the saved cameras and shows the list page. Without a connection it returns early and
// leaves the current page up, so a caller coming from the form may still be on the form
// afterwards; any other outcome switches to the list, even when the rows were not replaced.
void deviceListDlg::initDeviceList()
{
    RequestResult reply = query(GUI_MSG_ONVIF_ONVIF_GET_DEVICES, QByteArray(), ReplyPayload::DeviceList);
    if (reply.outcome == RequestOutcome::NotConnected)
        return;
    // Only a whole list replaces the rows, and the rows and their logins always change
    // together: a failed or cut reply leaves both as they were, an empty list empties both.
    if (reply.outcome == RequestOutcome::Succeeded && reply.payloadComplete) {
        int count = reply.recordCount;
        QList<QStringList> rows;
        rowUsernames.clear();
        rowPasswords.clear();
        // The last record on the first row.
        for (int index = count - 1; index >= 0; --index) {
            // The record is copied out of the byte array instead of being read through a cast
            // pointer, as the payload's bytes need not be aligned for the struct. With three
            // records, index 2 becomes row 0, index 1 row 1 and index 0 row 2.
            GuiDevice device;
            std::memcpy(&device, reply.payload.constData() + index * int(sizeof device), sizeof device);
            rows << QStringList{QString::number(device.id), recordText(device.ip), QString::number(device.port),
                                typeText(device.type)};
            // Appended in the same pass as the row, so entry n of both login lists belongs to
            // table row n. Edit and delete index them by row and rely on this.
            rowUsernames << recordText(device.username);
            rowPasswords << recordText(device.password);
        }
        CheckTable::setRows(ui->tableWidget, rows);
    }
    ui->deviceWidget->setCurrentIndex(LIST_PAGE);
}

void deviceListDlg::setChildFocus()
{
    if (ui->deviceWidget->currentIndex() == EDIT_PAGE) {
        // Before the first list read the form is what shows.
        (ui->ipText->isEnabled() ? ui->ipText : ui->portText)->setFocus(Qt::OtherFocusReason);
    } else if (ui->tableWidget->rowCount() > 0) {
        ui->tableWidget->setFocus(Qt::OtherFocusReason);
        CheckTable::selectAndMark(ui->tableWidget, 0);
    } else {
        ui->selectAllBtn->setFocus(Qt::OtherFocusReason);
    }
}

// Shared by edit, delete and save. The focus goes to the list or to the form, whichever is showing
// when it is called.
void deviceListDlg::noSelection()
{
    showPageMessage(this, tr("请选择设备!"), MESSAGE_ERROR);
    setChildFocus();
}

void deviceListDlg::on_selectAllBtn_clicked()
{
    CheckTable::tickAll(ui->tableWidget, true);
}

void deviceListDlg::on_cancelBtn_clicked()
{
    CheckTable::tickAll(ui->tableWidget, false);
}

// Fills the form from the ticked rows. One ticked row loads that camera's own values; several rows
// give a form whose port, login and protocol are applied to all of them, while each keeps its own
// address and number.
void deviceListDlg::on_editBtn_clicked()
{
    QList<int> rows = CheckTable::tickedRows(ui->tableWidget);
    if (rows.isEmpty()) {
        noSelection();
        return;
    }
    QString numbers;
    for (int row : rows)
        numbers += CheckTable::cellText(ui->tableWidget, row, 1) + QLatin1Char(',');
    // Each number is followed by a comma, so rows with numbers 7 and 3 give "7,3,". editedNumbers
    // takes off the last comma and relies on there being one.
    ui->hideIdList->setPlainText(numbers);
    if (rows.size() == 1) {
        int row = rows.first();
        CameraLogin fallback = defaultCameraLogin();
        QString username = rowUsernames.value(row), password = rowPasswords.value(row);
        ui->ipText->setText(CheckTable::cellText(ui->tableWidget, row, 2));
        ui->portText->setText(CheckTable::cellText(ui->tableWidget, row, 3));
        // An empty saved name or password is replaced by the default in the form, each on its own.
        // Saving then stores the default unless it is changed first.
        ui->usernameText->setText(username.isEmpty() ? fallback.username : username);
        ui->passwordText->setText(password.isEmpty() ? fallback.password : password);
        ui->idText->setText(CheckTable::cellText(ui->tableWidget, row, 1));
        ui->ipText->setEnabled(true);
        int protocol = ui->protocolCombo->findText(CheckTable::cellText(ui->tableWidget, row, 4));
        if (protocol >= 0)
            ui->protocolCombo->setCurrentIndex(protocol);
    } else {
        // Filled in the same row order as the numbers in hideIdList, so that editedRecords can
        // pair address and number by index.
        editAddresses.clear();
        for (int row : rows)
            editAddresses << CheckTable::cellText(ui->tableWidget, row, 2);
        // This text is for display only, for example the first address, three dots and the last
        // one. The field is disabled further down, which also tells save to skip the address
        // check.
        ui->ipText->setText(editAddresses.first() + QStringLiteral("...") + editAddresses.last());
        for (QLineEdit *field : {ui->portText, ui->usernameText, ui->passwordText, ui->idText})
            field->clear();
        ui->protocolCombo->setCurrentIndex(0);
        ui->ipText->setEnabled(false);
    }
    (ui->ipText->isEnabled() ? ui->ipText : ui->portText)->setFocus(Qt::OtherFocusReason);
    ui->deviceWidget->setCurrentIndex(EDIT_PAGE);
}

// Turns "7,3," into the numbers 7 and 3, in that order. Splitting an empty text would yield one
// empty part, read as number 0, so the empty case returns before the split.
QList<int> deviceListDlg::editedNumbers() const
{
    QList<int> numbers;
    QString text = ui->hideIdList->toPlainText();
    text.chop(1);
    if (text.isEmpty())
        return numbers;
    for (const QString &number : text.split(QLatin1Char(',')))
        numbers << number.toInt();
    return numbers;
}

// Builds the modify request: one GuiDevice after another, in the order of the numbers. Apart from
// number and address, all records carry the same form values.
QByteArray deviceListDlg::editedRecords(const QList<int> &numbers) const
{
    QByteArray records;
    for (int index = 0; index < numbers.size(); ++index) {
        GuiDevice device;
        // Zeroing the whole struct also clears its padding, so no leftover stack bytes are sent
        // with the record.
        std::memset(&device, 0, sizeof device);
        device.id = numbers[index];
        device.type = ui->protocolCombo->currentIndex();
        // The field holds a real address only when a single camera is edited. For several, the
        // address comes from editAddresses, which is not refilled by a single edit and so must not
        // be read in that case.
        copyRecordText(device.ip, numbers.size() == 1 ? ui->ipText->text() : editAddresses.value(index));
        device.port = ui->portText->text().toInt();
        copyRecordText(device.username, ui->usernameText->text());
        copyRecordText(device.password, ui->passwordText->text());
        records.append(reinterpret_cast<const char *>(&device), sizeof device);
    }
    return records;
}

void deviceListDlg::on_saveEditBtn_clicked()
{
    // Every check runs, so that each refused field shows its warning at once.
    bool passed = true;
    if (ui->ipText->isEnabled())
        passed = checkCameraAddress(context, ui->ipText, ui->ipWarn);
    passed = checkCameraPort(context, ui->portText, ui->portWarn) && passed;
    passed = checkCameraUsername(context, ui->usernameText, ui->usernameWarn) && passed;
    if (!passed)
        return;
    QList<int> numbers = editedNumbers();
    if (numbers.isEmpty()) {
        // The form shows no camera (no list read yet): nothing to change.
        noSelection();
        return;
    }
    RequestResult reply = queryDevices(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, editedRecords(numbers));
    if (reply.outcome != RequestOutcome::Succeeded && reply.outcome != RequestOutcome::Failed)
        return;
    if (reply.outcome == RequestOutcome::Succeeded)
        showPageMessage(this, tr("修改成功!"), MESSAGE_SUCCESS);
    else
        showPageMessage(this, tr("修改失败!"), MESSAGE_ERROR);
    initDeviceList();
    setChildFocus();
}

void deviceListDlg::on_deleteBtn_clicked()
{
    QList<int> rows = CheckTable::tickedRows(ui->tableWidget);
    if (rows.isEmpty()) {
        noSelection();
        return;
    }
    QByteArray records;
    for (int row : rows) {
        GuiDevice device;
        std::memset(&device, 0, sizeof device);
        device.id = CheckTable::cellText(ui->tableWidget, row, 1).toInt();
        records.append(reinterpret_cast<const char *>(&device), sizeof device);
    }
    RequestResult reply = queryDevices(GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, records);
    if (reply.outcome == RequestOutcome::Succeeded) {
        showPageMessage(this, tr("删除成功!"), MESSAGE_SUCCESS);
        for (int index = rows.size() - 1; index >= 0; --index) {
            ui->tableWidget->removeRow(rows[index]);
            rowUsernames.removeAt(rows[index]);
            rowPasswords.removeAt(rows[index]);
        }
    } else if (reply.outcome == RequestOutcome::Failed) {
        showPageMessage(this, tr("删除失败!"), MESSAGE_ERROR);
    } else {
        return;
    }
    initDeviceList();
    setChildFocus();
}

// Leaves the form without sending anything and drops the ticks that chose the cameras.
void deviceListDlg::on_cancelBtn_2_clicked()
{
    CheckTable::tickAll(ui->tableWidget, false);
    for (QLineEdit *field : {ui->ipText, ui->portText, ui->usernameText, ui->passwordText, ui->idText})
        field->clear();
    // With the numbers gone, editedNumbers returns an empty list, so a save without a new edit
    // changes no camera.
    ui->hideIdList->clear();
    ui->protocolCombo->setCurrentIndex(0);
    for (QLabel *warning : {ui->ipWarn, ui->portWarn, ui->usernameWarn})
        warning->hide();
    // Must come before setChildFocus, which would otherwise still see the form as current and
    // focus one of its fields.
    ui->deviceWidget->setCurrentIndex(LIST_PAGE);
    // The button that had the focus is gone with the form: the list takes it.
    if (ownsKeys())
        setChildFocus();
}

// A click on any column counts for the whole row, so the column is ignored.
void deviceListDlg::on_tableWidget_cellClicked(int row, int)
{
    CheckTable::toggleTick(ui->tableWidget, row);
}

// Only logs the error; what a failed request means for the page is decided by the outcome that
// query returns.
void deviceListDlg::socketErrorHandler(QLocalSocket::LocalSocketError error)
{
    qWarning() << "socket error" << int(error);
}

void deviceListDlg::notifyMainProcess()
{
    requestMainProcess(*requestSocket(), GUI_MSG_INIT, QByteArray(), RequestVariant::Notice);
}

// Sets the texts again in the language now in force. tr() looks them up in the installed
// translator, so that has to be changed before this is called. A language outside 0 to 2 leaves
// the fonts and spacing alone but still renews the texts.
void deviceListDlg::refreshUi(int language)
{
    if (language >= 0 && language <= 2) {
        QHeaderView *header = ui->tableWidget->horizontalHeader();
        QFont font = header->font();
        font.setPixelSize(28);
        font.setWeight(QFont::Normal);
        // Language 0 spreads the letters by 4 pixels; the other two use normal spacing.
        font.setLetterSpacing(QFont::AbsoluteSpacing, language == 0 ? 4 : 0);
        header->setFont(font);
        for (QWidget *widget : spacedWidgets())
            setLetterSpacing(widget, language == 0 ? 4 : 0);
        setLetterSpacing(ui->titleLabel, 0);
        setLetterSpacing(ui->titleLabel_2, language == 0 ? 0 : 1);
        setLetterSpacing(ui->subTitleLabel, 0);
    }
    // The header keeps the strings it was given, so they are translated and set anew. The camera
    // rows hold untranslated data and need no rebuild, which leaves their ticks in place.
    CheckTable::setHeaderLabels(ui->tableWidget, headerLabels());
    ui->titleLabel->setText(tr("设备列表"));
    ui->titleLabel_2->setText(tr("设备列表>"));
    ui->subTitleLabel->setText(tr("设备修改"));
    ui->selectAllBtn->setText(tr("全选"));
    ui->cancelBtn->setText(tr("取消"));
    ui->deleteBtn->setText(tr("删除"));
    ui->editBtn->setText(tr("编辑"));
    ui->saveEditBtn->setText(tr("保存"));
    ui->cancelBtn_2->setText(tr("取消"));
    ui->ip->setText(tr("IP地址"));
    ui->port->setText(tr("端口"));
    ui->username->setText(tr("用户名"));
    ui->password->setText(tr("密码"));
    ui->id->setText(tr("编号"));
    ui->protocol->setText(tr("协议"));
}
