#include "netinfodlg.h"

#include "appearance.h"
#include "customevent.h"
#include "gui_protocol.h"
#include "multitapentry.h"
#include "pagemessage.h"
#include "requestmainprocess.h"
#include "ui_netinfodlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDebug>
#include <QLocalSocket>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cstring>

namespace {

const char moduleName[] = "netinfo";
const int exitPage = 5;

const char enabledStyle[] = "background: #fff;";
const char greyStyle[] = "background: rgb(229, 229, 229);";

// A contiguous mask; 0.0.0.0 passes, 255.255.255.255 does not.
const char maskPattern[] = "^(254|252|248|240|224|192|128|0)\\.0\\.0\\.0|255\\.(254|252|248|240|224|192|128|0)\\.0\\.0|"
                           "255\\.255\\.(254|252|248|240|224|192|128|0)\\.0|255\\.255\\.255\\.(254|252|248|240|224|192|"
                           "128|0)$";

// kbd_core takes the settings only when all four are dotted IPv4 addresses as
// inet_pton reads them (no leading zeros, no spaces), so the page asks the same.
bool isDottedIpv4(const QByteArray &text)
{
    in_addr address;
    return inet_pton(AF_INET, text.constData(), &address) == 1;
}

bool isContiguousMask(const QString &text)
{
    static const QRegularExpression mask(QRegularExpression::anchoredPattern(QString::fromLatin1(maskPattern)));
    return mask.match(text).hasMatch();
}

template <size_t N> void copyAddress(char (&field)[N], const QString &text)
{
    QByteArray bytes = text.toLocal8Bit();
    std::memcpy(field, bytes.constData(), size_t(qMin(bytes.size(), int(N) - 1)));
}

template <size_t N> QString addressText(const char (&field)[N])
{
    return QString::fromLocal8Bit(field, int(strnlen(field, N)));
}

} // namespace

netInfoDlg::netInfoDlg(QWidget *parent) : QDialog(parent), ui(new Ui::netInfoDlg)
{
    ui->setupUi(this);
    setLetterSpacing(ui->titleLabel, 0);
    for (QWidget *widget : spacedWidgets())
        setLetterSpacing(widget, 4);
    refreshUi(-1); // the texts, fonts as just set
    ui->typeCombo->addItems({QStringLiteral("DHCP"), QStringLiteral("STATIC")});
    setPlainComboList(ui->typeCombo);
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
    mEntry = new MultiTapEntry("netInfoDlg", this);

    // Focus steps: from, to, and where to go instead while `to` is disabled (DHCP).
    mUpMoves = {{ui->ipText, ui->typeCombo},     {ui->netmaskText, ui->ipText},
                {ui->getwayText, ui->netmaskText}, {ui->dnsText, ui->getwayText},
                {ui->saveBtn, ui->dnsText, ui->typeCombo}, {ui->cancelBtn, ui->saveBtn}};
    mDownMoves = {{ui->typeCombo, ui->ipText, ui->saveBtn}, {ui->ipText, ui->netmaskText},
                  {ui->netmaskText, ui->getwayText},        {ui->getwayText, ui->dnsText, ui->saveBtn},
                  {ui->dnsText, ui->saveBtn},               {ui->saveBtn, ui->cancelBtn}};
    mLeftMoves = {{ui->saveBtn, ui->dnsText, ui->typeCombo}, {ui->cancelBtn, ui->saveBtn}};
    mRightMoves = {{ui->saveBtn, ui->cancelBtn}};

    qApp->installEventFilter(this);
    mSocket = new QLocalSocket(this);
    connect(mSocket, &QLocalSocket::connected, this, &netInfoDlg::socketConnectedHandler);
    connect(mSocket, &QLocalSocket::disconnected, this, &netInfoDlg::socketDisConnectedHandler);
}

netInfoDlg::~netInfoDlg()
{
    qApp->removeEventFilter(this);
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

QLineEdit *netInfoDlg::focusedLineEdit() const
{
    for (QLineEdit *edit : lineEdits()) {
        if (edit->hasFocus())
            return edit;
    }
    return nullptr;
}

bool netInfoDlg::ownsKeys() const
{
    return customEvent::moudle == QLatin1String(moduleName);
}

void netInfoDlg::initNetwork()
{
    for (const AddressField &field : mFields)
        field.warning->hide();
    RequestResult reply = requestMainProcess(*mSocket, GUI_MSG_SYS_GET_NETWORK, QByteArray(), RequestVariant::Query,
                                             ReplyPayload::NetworkInfo);
    if (reply.outcome == RequestOutcome::NotConnected || reply.outcome == RequestOutcome::NoReply)
        return;
    if (reply.outcome != RequestOutcome::Succeeded || !reply.payloadComplete ||
        reply.payload.size() != int(sizeof(NetworkInfo))) {
        bool owned = ownsKeys();
        showPageMessage(this, tr("读取失败!"), MESSAGE_ERROR);
        // Only a page that holds the keys takes the focus; the menu's column keeps it.
        if (owned)
            setNetChildFocus();
        return;
    }
    NetworkInfo info;
    std::memcpy(&info, reply.payload.constData(), sizeof info);
    ui->ipText->setText(addressText(info.ip));
    ui->typeCombo->setCurrentIndex(info.type == 0 ? 0 : 1);
    ui->netmaskText->setText(addressText(info.mask));
    ui->getwayText->setText(addressText(info.gateway));
    ui->dnsText->setText(addressText(info.dns));
    for (QLineEdit *edit : lineEdits())
        edit->setEnabled(info.type != 0);
}

void netInfoDlg::on_typeCombo_currentIndexChanged(int index)
{
    for (QLineEdit *edit : lineEdits()) {
        edit->setEnabled(index != 0);
        edit->setStyleSheet(QString::fromLatin1(index != 0 && edit != ui->dnsText ? enabledStyle : greyStyle));
    }
}

bool netInfoDlg::checkAddresses()
{
    bool passed = true;
    for (const AddressField &field : mFields) {
        QString text = field.text->text();
        const char *refusal = nullptr;
        if (text.isEmpty())
            refusal = field.emptyText;
        else if (!isDottedIpv4(text.toLocal8Bit()) || (field.mask && !isContiguousMask(text)))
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
    std::memset(&info, 0, sizeof info);
    info.type = ui->typeCombo->currentIndex();
    copyAddress(info.ip, ui->ipText->text());
    copyAddress(info.mask, ui->netmaskText->text());
    copyAddress(info.gateway, ui->getwayText->text());
    copyAddress(info.dns, ui->dnsText->text());
    RequestResult reply =
        requestMainProcess(*mSocket, GUI_MSG_SYS_SET_NETWORK, QByteArray(reinterpret_cast<const char *>(&info), sizeof info),
                           RequestVariant::Query);
    if (reply.outcome == RequestOutcome::Succeeded) {
        showPageMessage(this, tr("修改成功!"), MESSAGE_SUCCESS);
        initNetwork();
        setNetChildFocus();
    } else if (reply.outcome == RequestOutcome::Failed) {
        showPageMessage(this, tr("修改失败!"), MESSAGE_ERROR);
        setNetChildFocus();
    }
}

void netInfoDlg::on_cancelBtn_clicked()
{
    initNetwork();
}

void netInfoDlg::refreshUi(int language)
{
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

void netInfoDlg::getMoudle(QString moudle)
{
    customEvent::moudle = moudle;
}

void netInfoDlg::setNetChildFocus()
{
    ui->typeCombo->setFocus(Qt::OtherFocusReason);
}

void netInfoDlg::socketConnectedHandler()
{
    qDebug() << "Connected success";
}

void netInfoDlg::socketDisConnectedHandler()
{
    qDebug() << "Connected close";
    mSocket->close();
}

bool netInfoDlg::stepUp()
{
    if (joystickReleased == 1) {
        if (comboListHasFocus(ui->typeCombo))
            stepComboList(ui->typeCombo, -1);
        else
            moveFocus(mUpMoves);
        joystickReleased = 0;
    }
    return true;
}

bool netInfoDlg::stepDown()
{
    if (joystickReleased == 1) {
        if (comboListHasFocus(ui->typeCombo))
            stepComboList(ui->typeCombo, 1);
        else
            moveFocus(mDownMoves);
        joystickReleased = 0;
    }
    return true;
}

bool netInfoDlg::stepLeft()
{
    if (joystickReleased != 1 || comboListHasFocus(ui->typeCombo))
        return true;
    if (QLineEdit *edit = focusedLineEdit()) {
        int at = edit->cursorPosition();
        edit->setCursorPosition(at > 0 ? at - 1 : edit->text().size());
    } else if (!moveFocus(mLeftMoves)) {
        return true; // neither a field nor a button: the joystick stays free
    }
    joystickReleased = 0;
    return true;
}

bool netInfoDlg::stepRight()
{
    if (joystickReleased != 1)
        return true;
    if (comboListHasFocus(ui->typeCombo)) {
        // the list takes no side steps
    } else if (QLineEdit *edit = focusedLineEdit()) {
        int at = edit->cursorPosition();
        edit->setCursorPosition(at < edit->text().size() ? at + 1 : 0);
    } else if (!moveFocus(mRightMoves) && !ui->cancelBtn->hasFocus()) {
        // Nothing of the page focused: the menu has just handed the page the keys.
        setNetChildFocus();
    }
    joystickReleased = 0;
    return true;
}

bool netInfoDlg::confirm()
{
    if (ui->typeCombo->hasFocus())
        openComboList(ui->typeCombo);
    else if (comboListHasFocus(ui->typeCombo))
        closeComboList(ui->typeCombo);
    else if (ui->saveBtn->hasFocus())
        ui->saveBtn->click();
    else if (ui->cancelBtn->hasFocus())
        ui->cancelBtn->click();
    return true;
}

bool netInfoDlg::back()
{
    // A list left open would stay above the menu with nothing to close it.
    ui->typeCombo->hidePopup();
    for (QWidget *widget : QList<QWidget *>{ui->typeCombo, ui->ipText, ui->netmaskText, ui->getwayText, ui->dnsText,
                                            ui->saveBtn, ui->cancelBtn, ui->typeCombo->view()})
        widget->clearFocus();
    emit exitSig(QStringLiteral("main"), exitPage);
    return true;
}

bool netInfoDlg::joystickCentred()
{
    joystickReleased = 1;
    return true;
}

bool netInfoDlg::deleteKey()
{
    MultiTapEntry::numkeyDelete(focusedLineEdit());
    return false;
}

bool netInfoDlg::eventFilter(QObject *watched, QEvent *event)
{
    int type = event->type();
    if (type >= EVENT_LANGUAGE_CHINESE && type <= EVENT_LANGUAGE_RUSSIAN) {
        refreshUi(type - EVENT_LANGUAGE_CHINESE);
        return false;
    }
    if (!ownsKeys())
        return QDialog::eventFilter(watched, event);

    // Every digit and the point go in as they are: addresses need no letters.
    int key = MultiTapEntry::keyOfEvent(type);
    if (key != MultiTapEntry::KEY_NONE) {
        mEntry->numkeyPressed(key, focusedLineEdit(), MultiTapFields::digits);
        return true;
    }
    // Key event, handler; a handler's answer says whether the event is consumed.
    static const struct {
        int type;
        bool (netInfoDlg::*handle)();
    } keyTable[] = {
        {EVENT_FOCUS_UP, &netInfoDlg::stepUp},       {EVENT_FOCUS_DOWN, &netInfoDlg::stepDown},
        {EVENT_FOCUS_LEFT, &netInfoDlg::stepLeft},   {EVENT_FOCUS_RIGHT, &netInfoDlg::stepRight},
        {EVENT_CONFIRM, &netInfoDlg::confirm},       {EVENT_BACK, &netInfoDlg::back},
        {EVENT_JOYSTICK_CENTRED, &netInfoDlg::joystickCentred}, {EVENT_KEY_DELETE, &netInfoDlg::deleteKey},
    };
    for (const auto &row : keyTable) {
        if (row.type == type)
            return (this->*row.handle)();
    }
    return QDialog::eventFilter(watched, event);
}
