#include "systemsetupdlg.h"

#include "appearance.h"
#include "customevent.h"
#include "pagemessage.h"
#include "requestmainprocess.h"
#include "ui_systemsetupdlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDebug>
#include <QLocalSocket>
#include <cstring>

namespace {

const char moduleName[] = "systemset";
const int exitPage = 4;

QString versionText(const char (&version)[32])
{
    return QString::fromLatin1(version, int(strnlen(version, sizeof version)));
}

// Copies at most 31 bytes and always ends the field with a zero byte.
void copyVersion(char (&field)[32], const QByteArray &text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.constData(), size_t(qMin(text.size(), int(sizeof field) - 1)));
}

} // namespace

systemSetupDlg::systemSetupDlg(QWidget *parent) : QDialog(parent), ui(new Ui::systemSetupDlg)
{
    ui->setupUi(this);
    std::memset(&mSetting, 0, sizeof mSetting);
    mSetting.language = 0;
    mSetting.sound = 1;
    mSetting.ptspeedgrade = 4;
    mSetting.zoomspeedgrade = 4;

    setLetterSpacing(ui->titleLabel, 0);
    for (QWidget *widget : spacedWidgets())
        setLetterSpacing(widget, 4);
    refreshUi(-1); // the texts, fonts as just set
    fillCombos();
    ui->langCombo->setCurrentIndex(mSetting.language);
    ui->soundCombo->setCurrentIndex(mSetting.sound);
    setPlainComboList(ui->langCombo);
    setPlainComboList(ui->soundCombo);
    ui->versionLabel->clear();

    mSocket = new QLocalSocket(this);
    connect(mSocket, &QLocalSocket::connected, this, &systemSetupDlg::socketConnectedHandler);
    connect(mSocket, &QLocalSocket::disconnected, this, &systemSetupDlg::socketDisConnectedHandler);

    // Focus steps: from, to. A widget without a step keeps the focus.
    mUpMoves = {{ui->soundCombo, ui->langCombo},     {ui->factoryResetBtn, ui->soundCombo},
                {ui->resetBtn, ui->factoryResetBtn}, {ui->upgradeBtn, ui->resetBtn},
                {ui->saveBtn, ui->upgradeBtn},       {ui->cancelBtn, ui->saveBtn}};
    mDownMoves = {{ui->langCombo, ui->soundCombo},     {ui->soundCombo, ui->factoryResetBtn},
                  {ui->factoryResetBtn, ui->resetBtn}, {ui->resetBtn, ui->upgradeBtn},
                  {ui->upgradeBtn, ui->saveBtn},       {ui->saveBtn, ui->cancelBtn}};
    mLeftMoves = {{ui->upgradeBtn, ui->resetBtn}, {ui->saveBtn, ui->upgradeBtn}, {ui->cancelBtn, ui->saveBtn}};
    mRightMoves = {{ui->resetBtn, ui->upgradeBtn}, {ui->saveBtn, ui->cancelBtn}};

    qApp->installEventFilter(this);
}

systemSetupDlg::~systemSetupDlg()
{
    qApp->removeEventFilter(this);
    delete ui;
}

void systemSetupDlg::fillCombos()
{
    // Each box keeps its choice through a change of language.
    int language = ui->langCombo->currentIndex();
    int sound = ui->soundCombo->currentIndex();
    ui->langCombo->clear();
    ui->langCombo->addItems({tr("简体中文"), tr("English"), tr("俄语")});
    ui->soundCombo->clear();
    ui->soundCombo->addItems({tr("开"), tr("关")});
    ui->langCombo->setCurrentIndex(qMax(language, 0));
    ui->soundCombo->setCurrentIndex(qMax(sound, 0));
}

void systemSetupDlg::initSystem()
{
    RequestResult reply = requestMainProcess(*mSocket, GUI_MSG_SYS_GET_SYSTEM, QByteArray(), RequestVariant::Query,
                                             ReplyPayload::SystemSetting);
    if (reply.outcome == RequestOutcome::Succeeded && reply.payloadComplete &&
        reply.payload.size() == int(sizeof(SystemSetting))) {
        SystemSetting read;
        std::memcpy(&read, reply.payload.constData(), sizeof read);
        mSetting.language = read.language;
        mSetting.sound = read.sound;
        mSetting.ptspeedgrade = read.ptspeedgrade;
        mSetting.zoomspeedgrade = read.zoomspeedgrade;
        copyVersion(mSetting.version, QByteArray(read.version, int(strnlen(read.version, sizeof read.version))));
        ui->versionLabel->setText(versionText(read.version));
        showSettingsCopy();
        announceSettings();
        return;
    }
    if (reply.outcome == RequestOutcome::Succeeded) {
        bool owned = ownsKeys();
        showPageMessage(this, tr("读取失败!"), MESSAGE_ERROR);
        // Only a page that holds the keys takes the focus; the menu's column keeps it.
        if (owned)
            setSysChildFocus();
    }
    // Without an answer the settings stay as they were, and so does the program:
    // nothing is announced.
    showSettingsCopy();
}

void systemSetupDlg::showSettingsCopy()
{
    if (mSetting.language >= 0 && mSetting.language <= 2)
        ui->langCombo->setCurrentIndex(mSetting.language);
    if (mSetting.sound == 0 || mSetting.sound == 1)
        ui->soundCombo->setCurrentIndex(mSetting.sound);
}

void systemSetupDlg::announceSettings()
{
    // The language reaches every window (this page's refreshUi too) before it returns.
    emit languageSig(mSetting.language);
    emit soundSig(mSetting.sound);
    showSettingsCopy();
}

void systemSetupDlg::refreshUi(int language)
{
    if (language >= 0 && language <= 2) {
        for (QWidget *widget : spacedWidgets())
            setLetterSpacing(widget, language == 0 ? 4 : 0);
        fillCombos();
    }
    ui->titleLabel->setText(tr("系统设置"));
    ui->language->setText(tr("语言设置"));
    ui->sound->setText(QObject::tr("声音"));
    ui->system->setText(tr("系统"));
    ui->factoryResetBtn->setText(tr("恢复出厂"));
    ui->resetBtn->setText(tr("重启"));
    ui->upgradeBtn->setText(tr("升级"));
    ui->version->setText(tr("版本"));
    ui->saveBtn->setText(tr("保存"));
    ui->cancelBtn->setText(tr("取消"));
}

void systemSetupDlg::getMoudle(QString moudle)
{
    customEvent::moudle = moudle;
}

void systemSetupDlg::on_saveBtn_clicked()
{
    SystemSetting setting;
    std::memset(&setting, 0, sizeof setting);
    setting.language = ui->langCombo->currentIndex();
    setting.sound = ui->soundCombo->currentIndex();
    setting.ptspeedgrade = mSetting.ptspeedgrade;
    setting.zoomspeedgrade = mSetting.zoomspeedgrade;
    copyVersion(setting.version, ui->versionLabel->text().toLocal8Bit());
    RequestResult reply =
        requestMainProcess(*mSocket, GUI_MSG_SYS_SET_SYSTEM,
                           QByteArray(reinterpret_cast<const char *>(&setting), sizeof setting), RequestVariant::Query);
    switch (reply.outcome) {
    case RequestOutcome::NotConnected:
        showPageMessage(this, tr("连接失败!"), MESSAGE_ERROR);
        break;
    case RequestOutcome::Succeeded:
        showPageMessage(this, tr("修改成功!"), MESSAGE_SUCCESS);
        initSystem(); // the stored language and sound take effect here
        break;
    case RequestOutcome::Failed:
        showPageMessage(this, tr("修改失败!"), MESSAGE_ERROR);
        break;
    case RequestOutcome::NoReply:
    case RequestOutcome::Sent:
        break;
    }
}

void systemSetupDlg::on_cancelBtn_clicked()
{
    initSystem();
}

void systemSetupDlg::requestAfterConfirmation(const char *question, int type, const char *succeeded,
                                              MessageType succeededIcon, const char *failed, bool focusAfterwards)
{
    if (showPageMessage(this, tr(question), MESSAGE_QUESTION, MESSAGE_BUTTON_OK_CANCEL) != MESSAGE_RESULT_OK)
        return;
    RequestResult reply = requestMainProcess(*mSocket, type, QByteArray(), RequestVariant::Query);
    switch (reply.outcome) {
    case RequestOutcome::NotConnected:
        showPageMessage(this, tr("连接失败!"), MESSAGE_ERROR);
        break;
    case RequestOutcome::Succeeded:
        showPageMessage(this, tr(succeeded), succeededIcon);
        break;
    case RequestOutcome::Failed:
        showPageMessage(this, tr(failed), MESSAGE_ERROR);
        break;
    case RequestOutcome::NoReply:
    case RequestOutcome::Sent:
        return;
    }
    if (focusAfterwards)
        setSysChildFocus();
}

void systemSetupDlg::on_factoryResetBtn_clicked()
{
    requestAfterConfirmation(QT_TR_NOOP("是否恢复出厂?"), GUI_MSG_SYS_FACTORY_RESET, QT_TR_NOOP("正在恢复出厂!"),
                             MESSAGE_INFORMATION, QT_TR_NOOP("恢复出厂失败!"), true);
}

void systemSetupDlg::on_resetBtn_clicked()
{
    requestAfterConfirmation(QT_TR_NOOP("是否重启设备?"), GUI_MSG_SYS_REBOOT, QT_TR_NOOP("重启成功!"), MESSAGE_SUCCESS,
                             QT_TR_NOOP("重启失败!"), false);
}

void systemSetupDlg::on_upgradeBtn_clicked()
{
    showPageMessage(this, tr("暂不支持!"), MESSAGE_QUESTION, MESSAGE_BUTTON_OK_CANCEL);
}

void systemSetupDlg::setSysChildFocus()
{
    ui->langCombo->setFocus(Qt::OtherFocusReason);
}

void systemSetupDlg::socketConnectedHandler()
{
    qDebug() << "Connected success";
}

void systemSetupDlg::socketDisConnectedHandler()
{
    qDebug() << "Connected close";
    mSocket->close();
}

QList<QWidget *> systemSetupDlg::spacedWidgets() const
{
    return {ui->language, ui->sound,   ui->system,  ui->factoryResetBtn, ui->resetBtn,
            ui->upgradeBtn, ui->version, ui->saveBtn, ui->cancelBtn};
}

QList<QWidget *> systemSetupDlg::focusWidgets() const
{
    return {ui->langCombo,  ui->soundCombo, ui->factoryResetBtn,   ui->resetBtn,          ui->upgradeBtn,
            ui->saveBtn,    ui->cancelBtn,  ui->langCombo->view(), ui->soundCombo->view()};
}

bool systemSetupDlg::ownsKeys() const
{
    return customEvent::moudle == QLatin1String(moduleName);
}

bool systemSetupDlg::hasPageFocus() const
{
    for (QWidget *widget : focusWidgets()) {
        if (widget->hasFocus())
            return true;
    }
    return false;
}

bool systemSetupDlg::stepUp()
{
    if (joystickReleased == 1) {
        if (comboListHasFocus(ui->langCombo))
            stepComboList(ui->langCombo, -1);
        else if (comboListHasFocus(ui->soundCombo))
            stepComboList(ui->soundCombo, -1);
        else
            moveFocus(mUpMoves);
        joystickReleased = 0;
    }
    return true;
}

bool systemSetupDlg::stepDown()
{
    if (joystickReleased == 1) {
        if (comboListHasFocus(ui->langCombo))
            stepComboList(ui->langCombo, 1);
        else if (comboListHasFocus(ui->soundCombo))
            stepComboList(ui->soundCombo, 1);
        else
            moveFocus(mDownMoves);
        joystickReleased = 0;
    }
    return true;
}

bool systemSetupDlg::stepLeft()
{
    if (joystickReleased == 1) {
        moveFocus(mLeftMoves);
        joystickReleased = 0;
    }
    return true;
}

bool systemSetupDlg::stepRight()
{
    if (joystickReleased == 1) {
        // No widget of the page focused: the menu has just handed the page the keys.
        if (!hasPageFocus())
            setSysChildFocus();
        else
            moveFocus(mRightMoves);
        joystickReleased = 0;
    }
    return true;
}

bool systemSetupDlg::confirm()
{
    if (ui->langCombo->hasFocus())
        openComboList(ui->langCombo);
    else if (comboListHasFocus(ui->langCombo))
        closeComboList(ui->langCombo);
    else if (ui->soundCombo->hasFocus())
        openComboList(ui->soundCombo);
    else if (comboListHasFocus(ui->soundCombo))
        closeComboList(ui->soundCombo);
    else if (QPushButton *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
             button && isAncestorOf(button))
        button->click();
    return true;
}

bool systemSetupDlg::back()
{
    // A list left open would stay above the menu with nothing to close it.
    ui->langCombo->hidePopup();
    ui->soundCombo->hidePopup();
    for (QWidget *widget : focusWidgets())
        widget->clearFocus();
    emit exitSig(QStringLiteral("main"), exitPage);
    return true;
}

bool systemSetupDlg::joystickCentred()
{
    joystickReleased = 1;
    return true;
}

bool systemSetupDlg::eventFilter(QObject *watched, QEvent *event)
{
    int type = event->type();
    if (type >= EVENT_LANGUAGE_CHINESE && type <= EVENT_LANGUAGE_RUSSIAN) {
        refreshUi(type - EVENT_LANGUAGE_CHINESE);
        return false;
    }
    if (!ownsKeys())
        return QDialog::eventFilter(watched, event);

    // Key event, handler; a handler's answer says whether the event is consumed.
    static const struct {
        int type;
        bool (systemSetupDlg::*handle)();
    } keyTable[] = {
        {EVENT_FOCUS_UP, &systemSetupDlg::stepUp},       {EVENT_FOCUS_DOWN, &systemSetupDlg::stepDown},
        {EVENT_FOCUS_LEFT, &systemSetupDlg::stepLeft},   {EVENT_FOCUS_RIGHT, &systemSetupDlg::stepRight},
        {EVENT_CONFIRM, &systemSetupDlg::confirm},       {EVENT_BACK, &systemSetupDlg::back},
        {EVENT_JOYSTICK_CENTRED, &systemSetupDlg::joystickCentred},
    };
    for (const auto &row : keyTable) {
        if (row.type == type)
            return (this->*row.handle)();
    }
    return QDialog::eventFilter(watched, event);
}
