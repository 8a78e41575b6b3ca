#include "manualadddlg.h"

#include "appearance.h"
#include "customevent.h"
#include "entrychecks.h"
#include "gui_protocol.h"
#include "pagemessage.h"
#include "passwordecho.h"
#include "recordtext.h"
#include "ui_manualadddlg.h"

#include <QAbstractItemView>
#include <QDebug>
#include <cstring>

namespace {

const int manualPage = 3; // in the menu's column
const char context[] = "manualAddDlg";

} // namespace

manualAddDlg::manualAddDlg(QWidget *parent) : MenuPage("manual", manualPage, parent), ui(new Ui::manualAddDlg)
{
    ui->setupUi(this);
    setLetterSpacing(ui->titleLabel, 0);
    refreshUi(0);
    ui->protocolCombo->addItems({QStringLiteral("Other"), QStringLiteral("Onvif")});
    setPlainComboList(ui->protocolCombo);
    PasswordEcho::install(ui->passwordText);
    mEntry = new MultiTapEntry(context, this);
    mFields = cameraFormFields(ui->ipText, ui->portText, ui->usernameText, ui->passwordText, ui->idText);
    mUpMoves = {{ui->portText, ui->ipText},          {ui->usernameText, ui->portText},
                {ui->passwordText, ui->usernameText}, {ui->idText, ui->passwordText},
                {ui->protocolCombo, ui->idText},      {ui->saveBtn, ui->protocolCombo},
                {ui->cancelBtn, ui->saveBtn}};
    mDownMoves = {{ui->ipText, ui->portText},          {ui->portText, ui->usernameText},
                  {ui->usernameText, ui->passwordText}, {ui->passwordText, ui->idText},
                  {ui->idText, ui->protocolCombo},      {ui->protocolCombo, ui->saveBtn},
                  {ui->saveBtn, ui->cancelBtn}};
    mLeftMoves = {{ui->saveBtn, ui->protocolCombo}, {ui->cancelBtn, ui->saveBtn}};
    mRightMoves = {{ui->saveBtn, ui->cancelBtn}, {ui->cancelBtn, ui->cancelBtn}};
    initManual();
    installKeyFilter();
}

manualAddDlg::~manualAddDlg()
{
    delete ui;
}

QList<QWidget *> manualAddDlg::spacedWidgets() const
{
    return {ui->ip, ui->port, ui->username, ui->password, ui->id, ui->protocol, ui->saveBtn, ui->cancelBtn};
}

QList<QWidget *> manualAddDlg::focusWidgets() const
{
    return {ui->ipText,        ui->portText,                ui->usernameText, ui->passwordText, ui->idText,
            ui->protocolCombo, ui->protocolCombo->view(), ui->saveBtn,      ui->cancelBtn};
}

void manualAddDlg::initManual()
{
    for (QLineEdit *field : {ui->ipText, ui->portText, ui->usernameText, ui->passwordText, ui->idText})
        field->clear();
    for (QLabel *warning : {ui->ipWarn, ui->portWarn, ui->usernameWarn, ui->passwordWarn, ui->idWarn}) {
        warning->clear();
        warning->hide();
    }
}

void manualAddDlg::on_cancelBtn_clicked()
{
    initManual();
}

void manualAddDlg::setManualChildFocus()
{
    ui->ipText->setFocus(Qt::OtherFocusReason);
}

bool manualAddDlg::checkNumber()
{
    QString text = ui->idText->text();
    qDebug() << "idVaule :" << text;
    const char *refusal = nullptr;
    bool number = false;
    int id = text.toInt(&number, 10);
    if (text.isEmpty())
        refusal = QT_TR_NOOP("编号不能为空!");
    else if (!number || !isGuiCameraNumber(id))
        refusal = QT_TR_NOOP("编号超出范围!");
    if (!refusal) {
        ui->idWarn->clear();
        ui->idWarn->hide();
        return true;
    }
    ui->idWarn->setText(tr(refusal));
    ui->idWarn->show();
    return false;
}

void manualAddDlg::on_saveBtn_clicked()
{
    // Every check runs, so that each refused field shows its warning at once.
    bool passed = checkCameraAddress(context, ui->ipText, ui->ipWarn);
    passed = checkCameraPort(context, ui->portText, ui->portWarn) && passed;
    passed = checkCameraUsername(context, ui->usernameText, ui->usernameWarn) && passed;
    passed = checkNumber() && passed;
    if (!passed)
        return;
    GuiDevice device;
    std::memset(&device, 0, sizeof device);
    device.id = ui->idText->text().toInt();
    device.type = ui->protocolCombo->currentIndex();
    copyRecordText(device.ip, ui->ipText->text());
    device.port = ui->portText->text().toInt();
    copyRecordText(device.username, ui->usernameText->text());
    copyRecordText(device.password, ui->passwordText->text());
    RequestResult reply =
        query(GUI_MSG_ONVIF_ADD_DEVICES, QByteArray(reinterpret_cast<const char *>(&device), sizeof device));
    if (reply.outcome == RequestOutcome::Succeeded)
        showPageMessage(this, tr("添加成功!"), MESSAGE_SUCCESS);
    else if (reply.outcome == RequestOutcome::Failed)
        showPageMessage(this, tr("添加失败!"), MESSAGE_ERROR);
    else
        return;
    initManual();
}

void manualAddDlg::refreshUi(int language)
{
    if (language >= 0 && language <= 2) {
        for (QWidget *widget : spacedWidgets())
            setLetterSpacing(widget, language == 0 ? 4 : 0);
    }
    ui->titleLabel->setText(tr("手动添加"));
    ui->ip->setText(tr("IP地址"));
    ui->port->setText(tr("端口"));
    ui->username->setText(tr("用户名"));
    ui->password->setText(tr("密码"));
    ui->id->setText(tr("编号"));
    ui->protocol->setText(tr("协议"));
    ui->saveBtn->setText(tr("保存"));
    ui->cancelBtn->setText(tr("取消"));
}

bool manualAddDlg::stepVertically(int delta, const std::vector<FocusMove> &moves)
{
    return joystickStep([&] {
        stepListOrFocus({ui->protocolCombo}, delta, moves);
        return true;
    });
}

std::optional<bool> manualAddDlg::stepLeft()
{
    if (joystickReleased != 1)
        return true;
    if (hasKeyFocus(ui->protocolCombo) || comboListHasFocus(ui->protocolCombo))
        return false; // the joystick stays free
    if (!anyHasFocus(focusWidgets())) {
        setManualChildFocus(); // the joystick stays free
        return true;
    }
    return joystickStep([this] {
        if (QLineEdit *field = MultiTapEntry::focusedField(mFields))
            stepCursor(field, -1);
        else
            moveFocus(mLeftMoves);
        return true;
    });
}

bool manualAddDlg::stepRight()
{
    return joystickStep([this] {
        if (QLineEdit *field = MultiTapEntry::focusedField(mFields))
            stepCursor(field, 1);
        else if (!anyHasFocus(focusWidgets()))
            setManualChildFocus();
        else
            moveFocus(mRightMoves);
        return true;
    });
}

bool manualAddDlg::back()
{
    return leaveWith(focusWidgets(), {ui->protocolCombo});
}

std::optional<bool> manualAddDlg::pageKey(int type)
{
    if (std::optional<bool> typed = mEntry->typingKey(type, mFields))
        return typed;
    switch (type) {
    case EVENT_FOCUS_UP:
        return stepVertically(-1, mUpMoves);
    case EVENT_FOCUS_DOWN:
        return stepVertically(1, mDownMoves);
    case EVENT_FOCUS_LEFT:
        return stepLeft();
    case EVENT_FOCUS_RIGHT:
        return stepRight();
    case EVENT_CONFIRM:
        confirmFocused({ui->protocolCombo}, this);
        return true;
    case EVENT_BACK:
        return back();
    case EVENT_JOYSTICK_CENTRED:
        return joystickCentred();
    default:
        return std::nullopt;
    }
}
