// What the live view's preset, tour and pattern entries send: the numbers checked
// against their entries' ranges, the tour form of up to 8 spots and its record, and
// the pattern recording.
#include "realtimedialog.h"
#include "safe_strncpy.h"
#include "ui_realtimedialog.h"

#include <QDebug>
#include <QIntValidator>
#include <cstring>

namespace {

// Used twice: setPresetPoint() shows these in the form, and saveTourMsg() stores them when a field
// was emptied by hand.
enum { TOUR_SPEED_DEFAULT = 8, TOUR_STAY_TIME_DEFAULT = 15 };

} // namespace

// Reads a field as a number within the range of its QIntValidator. A field without such a
// validator is refused, so funvalue cannot pass here once savePattern() has taken its validator
// away. With a null number the call only checks.
bool RealtimeDialog::entryNumber(const QLineEdit *field, int *number) const
{
    // Typing keeps a field within its range; an empty one has no number to send.
    const auto *validator = qobject_cast<const QIntValidator *>(field->validator());
    bool ok = false;
    // Empty text is no number to toInt() and leaves ok false, so an empty entry is refused here
    // too.
    int value = field->text().toInt(&ok);
    if (!ok || !validator || value < validator->bottom() || value > validator->top())
        return false;
    // On every refusal above the caller's variable keeps its old value.
    if (number)
        *number = value;
    return true;
}

// The preset number has no default, so it must be present and in range. Preset 5 with an emptied
// speed passes, and saveTourMsg() then stores speed 8.
bool RealtimeDialog::tourFormValid() const
{
    // An empty speed or time takes its default.
    return entryNumber(ui->presetnum, nullptr) && (ui->speedvalue->text().isEmpty() || entryNumber(ui->speedvalue, nullptr)) &&
           (ui->timevalue->text().isEmpty() || entryNumber(ui->timevalue, nullptr));
}

void RealtimeDialog::confirmSetPreset()
{
    if (!entryNumber(ui->funvalue, nullptr))
        return;
    // setPreset() reads the number from funvalue again, so it has to run before dealFunvalue();
    // the other confirm methods keep the same order.
    setPreset();
    dealFunvalue();
}

void RealtimeDialog::confirmCallPreset()
{
    if (!entryNumber(ui->funvalue, nullptr))
        return;
    gotoPreset();
    dealFunvalue();
}

void RealtimeDialog::confirmCallTour()
{
    if (!entryNumber(ui->funvalue, nullptr))
        return;
    gotoCruise();
    dealFunvalue();
}

void RealtimeDialog::confirmCallPattern()
{
    if (!entryNumber(ui->funvalue, nullptr))
        return;
    gotoPattern();
    dealFunvalue();
}

void RealtimeDialog::confirmSetPattern()
{
    if (!entryNumber(ui->funvalue, nullptr))
        return;
    setPatternStart();
    dealFunvalue();
    // Last, because it puts funvalue to a new use: from here on the field shows a caption, and no
    // longer a number.
    savePattern();
}

// There is no range check here: funvalue holds the caption of savePattern(), and the number to
// stop comes from mPatternNumber.
void RealtimeDialog::confirmPatternRecording()
{
    setPatternStop();
    dealFunvalue();
}

void RealtimeDialog::confirmCamera()
{
    if (!entryNumber(ui->funvalue, nullptr))
        return;
    mCameraReady = 0;
    changeCamera();
    dealFunvalue();
}

void RealtimeDialog::confirmSetTour()
{
    int number = 0;
    if (!entryNumber(ui->funvalue, &number))
        return;
    // Kept in the draft now, since funvalue is emptied below and the later steps of the tour read
    // the number only from there.
    mTourDraft.num = number;
    ui->function->clear();
    ui->function->hide();
    ui->funvalue->clear();
    ui->funvalue->hide();
    // Spots count from 1; saveTourMsg() turns that into the array index.
    mTourSpotNumber = 1;
    setPresetPoint(mTourSpotNumber);
}

// Stores the form as the current spot and opens it for the next one. At spot 3 this fills
// spots[2], sets the count to 3 and then asks for spot 4. With an entry out of range nothing is
// stored and the form stays as it is.
void RealtimeDialog::confirmTourSpot()
{
    if (ui->presetnum->text().isEmpty() || !tourFormValid())
        return;
    saveTourMsg();
    // At the last spot the form stays, and the next confirm saves over it.
    if (mTourSpotNumber < TOUR_FORM_MAX_SPOTS) {
        mTourSpotNumber++;
        setPresetPoint(mTourSpotNumber);
    }
}

void RealtimeDialog::setPreset()
{
    sendNumber(GUI_MSG_KEY_SET_PRESET, [this] {
        int number = ui->funvalue->text().toInt();
        qDebug() << "setnum:" << number;
        return int32_t(number);
    });
}

void RealtimeDialog::gotoPreset()
{
    sendNumber(GUI_MSG_KEY_GOTO_PRESET, [this] {
        int number = ui->funvalue->text().toInt();
        qDebug() << "gotonum:" << number;
        return int32_t(number);
    });
}

void RealtimeDialog::gotoCruise()
{
    sendNumber(GUI_MSG_KEY_GOTO_CRUISE, [this] {
        int number = ui->funvalue->text().toInt();
        qDebug() << "gotocruisenum:" << number;
        return int32_t(number);
    });
}

void RealtimeDialog::gotoPattern()
{
    sendNumber(GUI_MSG_KEY_GOTO_PATTERN, [this] { return int32_t(ui->funvalue->text().toInt()); });
}

// The number is kept in mPatternNumber because the stop needs it again after funvalue has been
// overwritten.
void RealtimeDialog::setPatternStart()
{
    bool sent = sendNumber(GUI_MSG_KEY_SET_PATTERN_START, [this] {
        mPatternNumber = ui->funvalue->text().toInt();
        return int32_t(mPatternNumber);
    });
    // Stays 0 when the start was not sent, so that setPatternStop() sends no stop for it.
    mPatternStarted = sent ? 1 : 0;
}

void RealtimeDialog::setPatternStop()
{
    // Only a recording whose start went out is stopped, and only once.
    if (mPatternStarted == 0)
        return;
    // Cleared before the send, so a second call sends nothing, whatever became of the first.
    mPatternStarted = 0;
    sendNumber(GUI_MSG_KEY_SET_PATTERN_STOP, [this] {
        qDebug() << "curpattern:" << mPatternNumber;
        return int32_t(mPatternNumber);
    });
}

void RealtimeDialog::savePattern()
{
    mEntryMode = ENTRY_PATTERN_RECORDING;
    // The caption is no number: the entry's validator goes with the entry.
    ui->funvalue->setValidator(nullptr);
    ui->funvalue->setText(tr("设扫描中"));
    ui->funvalue->show();
}

// Fills the form afresh for one spot: speed and time go back to their defaults, so values typed
// for the spot before do not carry over, and the preset number must be typed anew.
void RealtimeDialog::setPresetPoint(int spot)
{
    mEntryMode = ENTRY_TOUR_SPOT;
    ui->presetpoint->setText(tr("预置点") + QString::number(spot) + QStringLiteral(":"));
    ui->presetpoint->show();
    ui->presetnum->clear();
    ui->presetnum->show();
    ui->presetspeed->setText(tr("速度:"));
    ui->presetspeed->show();
    ui->speedvalue->setText(QString::number(int(TOUR_SPEED_DEFAULT)));
    ui->speedvalue->show();
    ui->presettime->setText(tr("时间:"));
    ui->presettime->show();
    ui->timevalue->setText(QString::number(int(TOUR_STAY_TIME_DEFAULT)));
    ui->timevalue->show();
    mEntryOpen = 1;
    ui->presetnum->setFocus(Qt::OtherFocusReason);
}

// Needs a form that passed tourFormValid() and a spot number from 1 up to the form's maximum; spot
// 0 would write before the array.
void RealtimeDialog::saveTourMsg()
{
    int spot = mTourSpotNumber;
    PresetTourSpot &entry = mTourDraft.spots[spot - 1];
    // Spots are filled in order, so the current spot is also the count. It is assigned rather than
    // incremented, so saving the last spot again does not raise it.
    mTourDraft.presetNumInTour = spot;
    safeCopyField(entry.presetToken, ui->presetnum->text().toLocal8Bit().constData());
    entry.speed = ui->speedvalue->text().isEmpty() ? float(TOUR_SPEED_DEFAULT) : ui->speedvalue->text().toFloat();
    entry.stayTime = ui->timevalue->text().isEmpty() ? int64_t(TOUR_STAY_TIME_DEFAULT)
                                                     : int64_t(ui->timevalue->text().toInt());
    qDebug() << "num            :" << mTourDraft.num;
    qDebug() << "presetNumInTour:" << mTourDraft.presetNumInTour;
    qDebug() << "presetToken    :" << entry.presetToken;
    qDebug() << "speed          :" << entry.speed;
    qDebug() << "stayTime       :" << entry.stayTime;
}

void RealtimeDialog::setCruise()
{
    // Not connected: the saved spots and the open form stay for another try.
    sendRequest(GUI_MSG_KEY_SET_CRUISE, [this] {
        qDebug() << "setcruisenum:  " << mTourDraft.num;
        qDebug() << "presetNumInTour:" << mTourDraft.presetNumInTour;
        for (int spot = mTourDraft.presetNumInTour; spot >= 1; --spot) {
            const PresetTourSpot &entry = mTourDraft.spots[spot - 1];
            qDebug() << "presetToken    :" << entry.presetToken;
            qDebug() << "speed          :" << entry.speed;
            qDebug() << "stayTime       :" << entry.stayTime;
        }
        // The bytes are copied here, before clearTourDraft() wipes the record they come from.
        QByteArray tour(reinterpret_cast<const char *>(&mTourDraft), sizeof mTourDraft);
        clearTourDraft();
        mTourSpotNumber = 0;
        dealFunvalue();
        return tour;
    });
}

void RealtimeDialog::clearTourDraft()
{
    // The whole record is zeroed, unused spots included, because setCruise() sends it as raw bytes
    // at its full size.
    std::memset(&mTourDraft, 0, sizeof mTourDraft);
}
