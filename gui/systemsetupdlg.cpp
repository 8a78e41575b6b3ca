#include "systemsetupdlg.h"

#include "appearance.h"
#include "customevent.h"
#include "pagemessage.h"
#include "requestmainprocess.h"
#include "ui_systemsetupdlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <cstring>

namespace {

const int exitPage = 4; // in the menu's column

// The field may fill all 32 bytes without a closing zero, so the length is bounded by the array:
// "1.2" gives 3 characters, a full field gives 32.
QString versionText(const char (&version)[32])
{
    return QString::fromLatin1(version, int(strnlen(version, sizeof version)));
}

// Copies at most 31 bytes and always ends the field with a zero byte.
void copyVersion(char (&field)[32], const QByteArray &text)
{
    // Clearing first supplies the closing zero and the padding: a 40-byte text copies 31 bytes and
    // leaves byte 31 zero, a 5-byte text leaves 27 zeros.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.constData(), size_t(qMin(text.size(), int(sizeof field) - 1)));
}

} // namespace

systemSetupDlg::systemSetupDlg(QWidget *parent) : MenuPage("systemset", exitPage, parent), ui(new Ui::systemSetupDlg)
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
    showSettingsCopy(); // nothing read yet: both boxes empty
    setPlainComboList(ui->langCombo);
    setPlainComboList(ui->soundCombo);
    ui->versionLabel->clear();

    // Focus steps: from, to. A widget without a step keeps the focus.
    mUpMoves = {{ui->soundCombo, ui->langCombo},     {ui->factoryResetBtn, ui->soundCombo},
                {ui->resetBtn, ui->factoryResetBtn}, {ui->upgradeBtn, ui->resetBtn},
                {ui->saveBtn, ui->upgradeBtn},       {ui->cancelBtn, ui->saveBtn}};
    mDownMoves = {{ui->langCombo, ui->soundCombo},     {ui->soundCombo, ui->factoryResetBtn},
                  {ui->factoryResetBtn, ui->resetBtn}, {ui->resetBtn, ui->upgradeBtn},
                  {ui->upgradeBtn, ui->saveBtn},       {ui->saveBtn, ui->cancelBtn}};
    mLeftMoves = {{ui->upgradeBtn, ui->resetBtn}, {ui->saveBtn, ui->upgradeBtn}, {ui->cancelBtn, ui->saveBtn}};
    mRightMoves = {{ui->resetBtn, ui->upgradeBtn}, {ui->saveBtn, ui->cancelBtn}};
    installKeyFilter();
}

systemSetupDlg::~systemSetupDlg()
{
    delete ui;
}

void systemSetupDlg::fillCombos()
{
    // Each box keeps its choice through a change of language, an empty one included.
    int language = ui->langCombo->currentIndex();
    int sound = ui->soundCombo->currentIndex();
    ui->langCombo->clear();
    ui->langCombo->addItems({tr("简体中文"), tr("English"), tr("俄语")});
    ui->soundCombo->clear();
    ui->soundCombo->addItems({tr("开"), tr("关")});
    ui->langCombo->setCurrentIndex(language);
    ui->soundCombo->setCurrentIndex(sound);
}

bool systemSetupDlg::readSettings(RequestOutcome &outcome)
{
    RequestResult reply = query(GUI_MSG_SYS_GET_SYSTEM, QByteArray(), ReplyPayload::SystemSetting);
    outcome = reply.outcome;
    if (reply.outcome != RequestOutcome::Succeeded || !reply.payloadComplete ||
        reply.payload.size() != int(sizeof(SystemSetting)))
        return false;
    std::memcpy(&mSetting, reply.payload.constData(), sizeof mSetting);
    ui->versionLabel->setText(versionText(mSetting.version));
    mSetting.version[sizeof mSetting.version - 1] = '\0';
    mSettingsRead = true;
    announceSettings();
    return true;
}

void systemSetupDlg::initSystem()
{
    RequestOutcome outcome;
    if (readSettings(outcome))
        return;
    if (outcome == RequestOutcome::Succeeded) {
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
    // Before the first read the page knows neither: it shows none rather than its
    // defaults, which the program may not be running.
    if (!mSettingsRead) {
        ui->langCombo->setCurrentIndex(-1);
        ui->soundCombo->setCurrentIndex(-1);
        return;
    }
    if (mSetting.language >= 0 && mSetting.language <= 2)
        ui->langCombo->setCurrentIndex(mSetting.language);
    if (mSetting.sound == 0 || mSetting.sound == 1)
        ui->soundCombo->setCurrentIndex(mSetting.sound);
}

void systemSetupDlg::announceSettings()
{
    // The language reaches every window (this page's refreshUi too) before it returns;
    // the boxes show the settings afterwards.
    emit languageSig(mSetting.language);
    emit soundSig(mSetting.sound);
    // With row 0 shown and language 1 in the record, the refill during languageSig restores row 0;
    // this call then moves the box to 1. Called earlier, it could select a row in the old
    // language's list.
    showSettingsCopy();
}

void systemSetupDlg::refreshUi(int language)
{
    // Language 0 gets a letter spacing of 4, the others 0. The boxes are refilled because their
    // row texts were translated when added and do not change by themselves.
    if (language >= 0 && language <= 2) {
        for (QWidget *widget : spacedWidgets())
            setLetterSpacing(widget, language == 0 ? 4 : 0);
        fillCombos();
    }
    ui->titleLabel->setText(tr("系统设置"));
    ui->language->setText(tr("语言设置"));
    // This text is looked up in the QObject translation context, not this class's, so its
    // translation has to be filed there.
    ui->sound->setText(QObject::tr("声音"));
    ui->system->setText(tr("系统"));
    ui->factoryResetBtn->setText(tr("恢复出厂"));
    ui->resetBtn->setText(tr("重启"));
    ui->upgradeBtn->setText(tr("升级"));
    ui->version->setText(tr("版本"));
    ui->saveBtn->setText(tr("保存"));
    ui->cancelBtn->setText(tr("取消"));
}

void systemSetupDlg::on_saveBtn_clicked()
{
    // kbd_core takes the whole record: with nothing read yet, the settings in force
    // are read first and what the user chose goes on top of them.
    if (!mSettingsRead) {
        int language = ui->langCombo->currentIndex();
        int sound = ui->soundCombo->currentIndex();
        RequestOutcome outcome;
        if (!readSettings(outcome)) {
            if (outcome == RequestOutcome::NotConnected)
                showPageMessage(this, tr("连接失败!"), MESSAGE_ERROR);
            else if (outcome == RequestOutcome::Succeeded || outcome == RequestOutcome::Failed)
                showPageMessage(this, tr("修改失败!"), MESSAGE_ERROR);
            return;
        }
        if (language >= 0)
            ui->langCombo->setCurrentIndex(language);
        if (sound >= 0)
            ui->soundCombo->setCurrentIndex(sound);
    }
    SystemSetting setting;
    std::memset(&setting, 0, sizeof setting);
    // A box left empty (a stored value it has no item for) keeps the stored value.
    setting.language = ui->langCombo->currentIndex() >= 0 ? ui->langCombo->currentIndex() : mSetting.language;
    setting.sound = ui->soundCombo->currentIndex() >= 0 ? ui->soundCombo->currentIndex() : mSetting.sound;
    setting.ptspeedgrade = mSetting.ptspeedgrade;
    setting.zoomspeedgrade = mSetting.zoomspeedgrade;
    copyVersion(setting.version, ui->versionLabel->text().toLocal8Bit());
    RequestResult reply =
        query(GUI_MSG_SYS_SET_SYSTEM, QByteArray(reinterpret_cast<const char *>(&setting), sizeof setting));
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

// The texts arrive untranslated and go through tr() when shown, so they follow the current
// language. Callers must mark them with QT_TR_NOOP, or the translation tools will not find them.
void systemSetupDlg::requestAfterConfirmation(const char *question, int type, const char *succeeded,
                                              MessageType succeededIcon, const char *failed, bool focusAfterwards)
{
    if (showPageMessage(this, tr(question), MESSAGE_QUESTION, MESSAGE_BUTTON_OK_CANCEL) != MESSAGE_RESULT_OK)
        return;
    RequestResult reply = query(type);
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
    // Returning instead of breaking skips the focus step below: the focus moves only after an
    // answer or a failed connection has been reported.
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

// titleLabel is left out on purpose: the constructor gives it a spacing of 0, which a change of
// language must not alter.
QList<QWidget *> systemSetupDlg::spacedWidgets() const
{
    return {ui->language,   ui->sound,   ui->system,  ui->factoryResetBtn, ui->resetBtn,
            ui->upgradeBtn, ui->version, ui->saveBtn, ui->cancelBtn};
}

QList<QWidget *> systemSetupDlg::focusWidgets() const
{
    return {ui->langCombo, ui->soundCombo, ui->factoryResetBtn,   ui->resetBtn,          ui->upgradeBtn,
            ui->saveBtn,   ui->cancelBtn,  ui->langCombo->view(), ui->soundCombo->view()};
}

// delta picks the row step and moves the focus step, independently of each other, so -1 must be
// paired with mUpMoves and 1 with mDownMoves.
bool systemSetupDlg::stepVertically(int delta, const std::vector<FocusMove> &moves)
{
    return joystickStep([&] {
        stepListOrFocus({ui->langCombo, ui->soundCombo}, delta, moves);
        return true;
    });
}

bool systemSetupDlg::back()
{
    return leaveWith(focusWidgets(), {ui->langCombo, ui->soundCombo});
}

// An empty result means the page has no handling for this type, which differs from a handled key
// that returns false.
std::optional<bool> systemSetupDlg::pageKey(int type)
{
    switch (type) {
    case EVENT_FOCUS_UP:
        return stepVertically(-1, mUpMoves);
    case EVENT_FOCUS_DOWN:
        return stepVertically(1, mDownMoves);
    case EVENT_FOCUS_LEFT:
        return joystickStep([this] {
            moveFocus(mLeftMoves);
            return true;
        });
    // The first Right only enters the page, at the language box. A second one leaves the focus
    // there, since mRightMoves holds no step from that box.
    case EVENT_FOCUS_RIGHT:
        return joystickStep([this] {
            // No widget of the page focused: the menu has just handed the page the keys.
            if (!anyHasFocus(focusWidgets()))
                setSysChildFocus();
            else
                moveFocus(mRightMoves);
            return true;
        });
    case EVENT_CONFIRM:
        confirmFocused({ui->langCombo, ui->soundCombo}, this);
        return true;
    case EVENT_BACK:
        return back();
    case EVENT_JOYSTICK_CENTRED:
        return joystickCentred();
    default:
        return std::nullopt;
    }
}
