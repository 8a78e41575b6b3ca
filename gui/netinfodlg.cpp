#include "netinfodlg.h"

#include "appearance.h"
#include "customevent.h"
#include "entrychecks.h"
#include "gui_protocol.h"
#include "multitapentry.h"
#include "pagemessage.h"
#include "recordtext.h"
#include "requestmainprocess.h"
#include "ui_netinfodlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QRegularExpression>
#include <cstring>

namespace {

const int exitPage = 5; // in the menu's column

const char enabledStyle[] = "background: #fff;";
const char greyStyle[] = "background: rgb(229, 229, 229);";

// A contiguous mask; 0.0.0.0 passes, 255.255.255.255 does not.
const char maskPattern[] = "^(254|252|248|240|224|192|128|0)\\.0\\.0\\.0|255\\.(254|252|248|240|224|192|128|0)\\.0\\.0|"
                           "255\\.255\\.(254|252|248|240|224|192|128|0)\\.0|255\\.255\\.255\\.(254|252|248|240|224|192|"
                           "128|0)$";

bool isContiguousMask(const QString &text)
{
    static const QRegularExpression mask(QRegularExpression::anchoredPattern(QString::fromLatin1(maskPattern)));
    return mask.match(text).hasMatch();
}

} // namespace

netInfoDlg::netInfoDlg(QWidget *parent) : MenuPage("netinfo", exitPage, parent), ui(new Ui::netInfoDlg)
{
    ui->setupUi(this);
    setLetterSpacing(ui->titleLabel, 0);
    for (QWidget *widget : spacedWidgets())
        setLetterSpacing(widget, 4);
    refreshUi(-1); // the texts, fonts as just set
    // The order is a rule: index 0 is DHCP and index 1 STATIC, and the same number is saved as the
    // record's type.
    ui->typeCombo->addItems({QStringLiteral("DHCP"), QStringLiteral("STATIC")});
    setPlainComboList(ui->typeCombo);
    // QT_TR_NOOP only marks these texts for translation; checkAddresses looks them up with tr when
    // it shows one, so a warning comes out in the language of that moment. The last member asks
    // for the mask check on top of the address check.
    mFields = {
        {ui->ipText, ui->ipWarn, QT_TR_NOOP("IP地址不能为空"), QT_TR_NOOP("IP地址格式不正确"), false},
        {ui->netmaskText, ui->netmaskWarn, QT_TR_NOOP("子网掩码不能为空"), QT_TR_NOOP("子网掩码格式不正确"), true},
        {ui->getwayText, ui->getwayWarn, QT_TR_NOOP("网关不能为空"), QT_TR_NOOP("网关格式不正确"), false},
        {ui->dnsText, ui->dnsWarn, QT_TR_NOOP("DNS不能为空"), QT_TR_NOOP("DNS格式不正确"), false},
    };
    // No placeholder in red before the first load.
    for (const AddressField &field : mFields) {
        field.warning->clear();
        field.warning->hide();
    }
    // Parented to the page, which therefore deletes it; the destructor has only ui to free.
    mEntry = new MultiTapEntry("netInfoDlg", this);

    // Focus steps: from, to, and where to go instead while `to` is disabled (DHCP).
    mUpMoves = {{ui->ipText, ui->typeCombo},
                {ui->netmaskText, ui->ipText},
                {ui->getwayText, ui->netmaskText},
                {ui->dnsText, ui->getwayText},
                {ui->saveBtn, ui->dnsText, ui->typeCombo},
                {ui->cancelBtn, ui->saveBtn}};
    // With DHCP the address fields are disabled, so down from typeCombo lands on saveBtn, and up
    // from saveBtn goes back to typeCombo.
    mDownMoves = {
        {ui->typeCombo, ui->ipText, ui->saveBtn},   {ui->ipText, ui->netmaskText}, {ui->netmaskText, ui->getwayText},
        {ui->getwayText, ui->dnsText, ui->saveBtn}, {ui->dnsText, ui->saveBtn},    {ui->saveBtn, ui->cancelBtn}};
    mLeftMoves = {{ui->saveBtn, ui->dnsText, ui->typeCombo}, {ui->cancelBtn, ui->saveBtn}};
    mRightMoves = {{ui->saveBtn, ui->cancelBtn}};
    // pageKey reads mEntry and the four tables, so they are filled before the filter goes in.
    installKeyFilter();
}

netInfoDlg::~netInfoDlg()
{
    delete ui;
}

QList<QWidget *> netInfoDlg::spacedWidgets() const
{
    return {ui->type, ui->ip, ui->netmask, ui->getway, ui->dns, ui->saveBtn, ui->cancelBtn};
}

QList<QLineEdit *> netInfoDlg::lineEdits() const
{
    return {ui->ipText, ui->netmaskText, ui->getwayText, ui->dnsText};
}

// Null when the type box, its open list, a button or nothing of the page has the keys. The callers
// use that to tell typing and cursor steps from focus steps.
QLineEdit *netInfoDlg::focusedLineEdit() const
{
    for (QLineEdit *edit : lineEdits()) {
        if (hasKeyFocus(edit))
            return edit;
    }
    return nullptr;
}

void netInfoDlg::initNetwork()
{
    // The texts are about to be replaced, so warnings about the old ones go first.
    for (const AddressField &field : mFields)
        field.warning->hide();
    RequestResult reply = query(GUI_MSG_SYS_GET_NETWORK, QByteArray(), ReplyPayload::NetworkInfo);
    // Without an answer the fields keep what they show, and no message appears.
    if (reply.outcome == RequestOutcome::NotConnected || reply.outcome == RequestOutcome::NoReply)
        return;
    // The size must match exactly, because the payload is copied over a NetworkInfo below; a
    // shorter one would be read past its end.
    if (reply.outcome != RequestOutcome::Succeeded || !reply.payloadComplete ||
        reply.payload.size() != int(sizeof(NetworkInfo))) {
        // Asked before the message box opens, because the box takes the keys while it is up.
        bool owned = ownsKeys();
        showPageMessage(this, tr("读取失败!"), MESSAGE_ERROR);
        // Only a page that holds the keys takes the focus; the menu's column keeps it.
        if (owned)
            setNetChildFocus();
        return;
    }
    NetworkInfo info;
    // Copied rather than cast, since the payload's bytes need not be aligned for the struct.
    std::memcpy(&info, reply.payload.constData(), sizeof info);
    ui->ipText->setText(recordText(info.ip));
    // Any type other than 0 counts as STATIC.
    ui->typeCombo->setCurrentIndex(info.type == 0 ? 0 : 1);
    ui->netmaskText->setText(recordText(info.mask));
    ui->getwayText->setText(recordText(info.gateway));
    ui->dnsText->setText(recordText(info.dns));
    // setCurrentIndex emits nothing when the index stays the same, so the slot below cannot be
    // relied on to set the enabled state after a load.
    for (QLineEdit *edit : lineEdits())
        edit->setEnabled(info.type != 0);
}

// Runs when the user steps the list and also when initNetwork changes the index. The texts stay in
// the disabled fields, so switching to DHCP and back loses nothing that was typed.
void netInfoDlg::on_typeCombo_currentIndexChanged(int index)
{
    for (QLineEdit *edit : lineEdits()) {
        edit->setEnabled(index != 0);
        edit->setStyleSheet(QString::fromLatin1(index != 0 && edit != ui->dnsText ? enabledStyle : greyStyle));
    }
}

bool netInfoDlg::checkAddresses()
{
    // A static address needs all four, the mask contiguous. Under DHCP the fields are
    // greyed and the lease brings the address: kbd_core keeps the value in force for an
    // empty field, and refuses the record only for a field that is not an address.
    bool dhcp = ui->typeCombo->currentIndex() == 0;
    bool passed = true;
    for (const AddressField &field : mFields) {
        QString text = field.text->text();
        const char *refusal = nullptr;
        if (text.isEmpty())
            refusal = dhcp ? nullptr : field.emptyText;
        else if (!isDottedIpv4(text) || (!dhcp && field.mask && !isContiguousMask(text)))
            refusal = field.formatText;
        if (refusal) {
            field.warning->setText(tr(refusal));
            field.warning->show();
            passed = false;
        } else {
            field.warning->clear();
        }
    }
    return passed;
}

void netInfoDlg::on_saveBtn_clicked()
{
    // DHCP too: kbd_core refuses the whole record when one address is not one, and
    // would still answer success.
    if (!checkAddresses())
        return;
    NetworkInfo info;
    // The struct is sent as raw bytes, padding included, so it starts out as zeros rather than
    // leftovers of the stack.
    std::memset(&info, 0, sizeof info);
    info.type = ui->typeCombo->currentIndex();
    copyRecordText(info.ip, ui->ipText->text());
    copyRecordText(info.mask, ui->netmaskText->text());
    copyRecordText(info.gateway, ui->getwayText->text());
    copyRecordText(info.dns, ui->dnsText->text());
    // With any outcome other than Succeeded or Failed no message appears, and the typed values
    // stay for another try.
    RequestResult reply =
        query(GUI_MSG_SYS_SET_NETWORK, QByteArray(reinterpret_cast<const char *>(&info), sizeof info));
    if (reply.outcome == RequestOutcome::Succeeded) {
        showPageMessage(this, tr("修改成功!"), MESSAGE_SUCCESS);
        // Reads the record back, so the page shows what is stored and not just what was typed.
        initNetwork();
        setNetChildFocus();
    } else if (reply.outcome == RequestOutcome::Failed) {
        showPageMessage(this, tr("修改失败!"), MESSAGE_ERROR);
        setNetChildFocus();
    }
}

// Typed changes are dropped by loading the stored record over them; if no reply comes, they stay.
// The page itself is not left.
void netInfoDlg::on_cancelBtn_clicked()
{
    initNetwork();
}

void netInfoDlg::refreshUi(int language)
{
    // Language 0 gets a spacing of 4, languages 1 and 2 get 0. Other numbers, such as the
    // constructor's -1, leave the spacing as it is and only set the texts.
    if (language >= 0 && language <= 2) {
        for (QWidget *widget : spacedWidgets())
            setLetterSpacing(widget, language == 0 ? 4 : 0);
    }
    ui->titleLabel->setText(tr("网络设置"));
    ui->type->setText(tr("类型"));
    ui->ip->setText(tr("IP地址"));
    ui->netmask->setText(tr("子网掩码"));
    ui->getway->setText(tr("网关"));
    ui->dns->setText(tr("DNS服务器"));
    ui->saveBtn->setText(tr("保存"));
    ui->cancelBtn->setText(tr("取消"));
}

// The type box is the starting point because it can take the focus with DHCP too, when the address
// fields cannot.
void netInfoDlg::setNetChildFocus()
{
    ui->typeCombo->setFocus(Qt::OtherFocusReason);
}

bool netInfoDlg::stepVertically(int delta, const std::vector<FocusMove> &moves)
{
    // The step answers true even when no move fits, as for down on cancelBtn, so the key goes no
    // further at the end of the column.
    return joystickStep([&] {
        stepListOrFocus({ui->typeCombo}, delta, moves);
        return true;
    });
}

bool netInfoDlg::stepLeft()
{
    // An open list has no side steps, so left is consumed there without effect.
    if (comboListHasFocus(ui->typeCombo))
        return true;
    return joystickStep([this] {
        if (QLineEdit *edit = focusedLineEdit()) {
            stepCursor(edit, -1);
            return true;
        }
        return moveFocus(mLeftMoves); // neither a field nor a button: the joystick stays free
    });
}

bool netInfoDlg::stepRight()
{
    // Right on cancelBtn has no move in the table and is tested for separately; without that test
    // the focus would jump from the last button back to the type box.
    return joystickStep([this] {
        if (comboListHasFocus(ui->typeCombo))
            return true; // the list takes no side steps
        if (QLineEdit *edit = focusedLineEdit()) {
            stepCursor(edit, 1);
        } else if (!moveFocus(mRightMoves) && !hasKeyFocus(ui->cancelBtn)) {
            // Nothing of the page focused: the menu has just handed the page the keys.
            setNetChildFocus();
        }
        return true;
    });
}

bool netInfoDlg::back()
{
    // The list's view is named beside its box because an open list has the key focus itself, and
    // the box then does not count as focused.
    return leaveWith({ui->typeCombo, ui->ipText, ui->netmaskText, ui->getwayText, ui->dnsText, ui->saveBtn,
                      ui->cancelBtn, ui->typeCombo->view()},
                     {ui->typeCombo});
}

std::optional<bool> netInfoDlg::pageKey(int type)
{
    // Every digit and the point go in as they are: addresses need no letters.
    int key = MultiTapEntry::keyOfEvent(type);
    // Digits and the point are consumed whether or not a field has the focus.
    if (key != MultiTapEntry::KEY_NONE) {
        mEntry->numkeyPressed(key, focusedLineEdit(), MultiTapFields::digits);
        return true;
    }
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
        confirmFocused({ui->typeCombo}, this);
        return true;
    case EVENT_BACK:
        return back();
    case EVENT_JOYSTICK_CENTRED:
        return joystickCentred();
    case EVENT_KEY_DELETE:
        // Delete answers false after its work, where the digits answer true.
        MultiTapEntry::numkeyDelete(focusedLineEdit());
        return false;
    default:
        // No value means the page has no rule for this key, which differs from false, the answer
        // of a step that was tried and not used.
        return std::nullopt;
    }
}
