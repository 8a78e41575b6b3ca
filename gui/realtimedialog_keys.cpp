// The live view's keys: the key table, the number entries with their digits, delete
// and confirm, the joystick and the speed grades.
#include "customevent.h"
#include "realtimedialog.h"
#include "ui_realtimedialog.h"

#include <QDebug>
#include <QIntValidator>
#include <QTimer>

namespace {

// When a key is refused: consumed, and nothing done.
enum KeyRefusal : unsigned {
    // No bit is set, so refused() returns false whatever the state. Releases, digits and the speed
    // keys rely on this.
    ANY_TIME = 0,
    // BUSY covers both modes that a stray key must not break off. A row that has to work in one of
    // them uses the narrower IN_TOUR_FORM or RECORDING bit instead, as the set-tour key 289 does:
    // it must get through in the tour form to finish the tour.
    BUSY = 1u << 0,              // the tour form or a pattern recording is open
    // Tested against mCameraReady, not mCameraConnected.
    NOT_READY = 1u << 1,         // no camera connected
    IN_TOUR_FORM = 1u << 2,      // the tour form is open
    RECORDING = 1u << 3,         // a pattern recording is open
    // The inverse of IN_TOUR_FORM: the key acts only while the form is open. Combining both bits
    // in one row would refuse the key in every state.
    OUTSIDE_TOUR_FORM = 1u << 4, // the tour form is not open
};

// These constants share one unnamed enum, but MENU_*, SWITCH_* and CLEARS all end up in the value
// column of the key table, where their numbers overlap: 1 is CLEARS, MENU_DEVICE_LIST,
// SWITCH_PREVIOUS, ENTRY_SET_PRESET or a step up. Only the action of the row decides which one is
// meant.
enum {
    // eventFilter leaves types outside these two bounds to QDialog before it looks at the table,
    // so a new row with a number beyond them needs the bound moved as well.
    KEY_EVENT_FIRST = 257, // the live view's key events lie between these
    KEY_EVENT_LAST = 357,
    // Only keyCaptionOff tests for this value. The actions that send key.request unchecked must
    // therefore have a real request in their row.
    NO_REQUEST = -1,
    CLEARS = 1, // a caption key that also clears what its widgets held
    MENU_DEVICE_LIST = 1,
    MENU_SEARCH = 2,
    SWITCH_PREVIOUS = 1,
    SWITCH_NEXT = 2,
    HOME_CAPTION_MS = 1000,
    SPEED_GRADE_SHOWN_MS = 1000,
    SPEED_GRADE_MIN = 1,
    SPEED_GRADE_MAX = 8,
};

} // namespace

// One row of the key table. eventFilter finds it by the event number, checks refusedWhen and then
// hands the row itself to the action, so that one action can serve many keys that differ only in
// their data.
struct RealtimeDialog::LiveViewKey {
    int event;
    // KeyRefusal bits joined with |. One matching bit is enough to refuse the key.
    unsigned refusedWhen;
    void (RealtimeDialog::*action)(const LiveViewKey &key);
    // Not every action reads this. keySwitchCamera and keySetTour pass on only the row's value or
    // call their own senders, so changing the request in their rows does not by itself change what
    // goes out.
    int request;       // the request the action sends, NO_REQUEST for none
    // Holds the untranslated source text. The actions pass it to tr() each time they show it, so a
    // language change takes effect at the next key press although the table is built once.
    const char *text;  // the caption or the digit the action shows
    int value;         // the entry, menu page, direction, step or CLEARS
    const char *trace; // a debug line written before the refusal test
};

// What openEntry needs to open a number entry: the mode it stands for, its caption and its limits.
// The tour form and a running pattern recording are modes without such a row.
struct RealtimeDialog::EntryKind {
    int mode;
    const char *caption;
    // Both limits are inclusive and go to the validator of funvalue as they are: a tour takes 1,
    // 2, 3 or 4.
    int bottom, top; // the numbers it takes
};

// Pairs an entry mode with the method that the confirm key runs in it.
struct RealtimeDialog::ConfirmAction {
    int mode;
    void (RealtimeDialog::*confirm)();
};

// Looks the event up in a static table, so the returned pointer stays valid after the call. Event
// numbers must be unique, because a second row with the same number would never be reached.
const RealtimeDialog::LiveViewKey *RealtimeDialog::findKey(int event)
{
    using R = RealtimeDialog;
    // The texts name their context: in this table the translation tool loses track of
    // the class and would leave them out of the translation files.
    static const LiveViewKey keys[] = {
        // event, refused when, action, the request it sends, its caption or digit, its value, a trace.
        // A release (a key let go, the rocker or the stick centred) stops its move whatever
        // the connection: moves have no time-out, and a camera not yet or no longer
        // taken as ready may be moving all the same.
        {257, ANY_TIME,                 &R::keySend,           GUI_MSG_KEY_GOTO_PRESET_1,       nullptr,                                       0,                  nullptr},
        {258, ANY_TIME,                 &R::keySend,           GUI_MSG_KEY_GOTO_PRESET_2,       nullptr,                                       0,                  nullptr},
        {259, OUTSIDE_TOUR_FORM,        &R::keyCancelTour,     NO_REQUEST,                      nullptr,                                       0,                  nullptr},
        {260, BUSY,                     &R::keyMenu,           NO_REQUEST,                      nullptr,                                       MENU_SEARCH,        nullptr},
        {261, BUSY,                     &R::keyMenu,           NO_REQUEST,                      nullptr,                                       MENU_DEVICE_LIST,   nullptr},
        {262, ANY_TIME,                 &R::keyMenu,           NO_REQUEST,                      nullptr,                                       MENU_DEVICE_LIST,   nullptr},
        {263, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_ZOOM_PLUS,           QT_TRANSLATE_NOOP("RealtimeDialog", "变倍 +"),   CLEARS,             nullptr},
        {264, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_ZOOM_PLUS_STOP,      nullptr,                                       0,                  nullptr},
        {265, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_ZOOM_MINUS,          QT_TRANSLATE_NOOP("RealtimeDialog", "变倍 -"),   CLEARS,             nullptr},
        {272, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_ZOOM_MINUS_STOP,     nullptr,                                       0,                  nullptr},
        {273, BUSY | NOT_READY,         &R::keyOpenEntry,      NO_REQUEST,                      nullptr,                                       ENTRY_SET_PRESET,   nullptr},
        {274, BUSY | NOT_READY,         &R::keyOpenEntry,      NO_REQUEST,                      nullptr,                                       ENTRY_CALL_PRESET,  nullptr},
        {275, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "1"),      0,                  nullptr},
        {276, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "2"),      0,                  nullptr},
        {277, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "3"),      0,                  nullptr},
        {278, BUSY,                     &R::keySwitchCamera,   GUI_MSG_KEY_PREVIOUS_DEVICE,     nullptr,                                       SWITCH_PREVIOUS,    nullptr},
        {279, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_FOCUS_PLUS,          QT_TRANSLATE_NOOP("RealtimeDialog", "聚焦 +"),   0,                  nullptr},
        {280, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_FOCUS_PLUS_STOP,     nullptr,                                       0,                  nullptr},
        {281, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_FOCUS_MINUS,         QT_TRANSLATE_NOOP("RealtimeDialog", "聚焦 -"),   0,                  nullptr},
        {288, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_FOCUS_MINUS_STOP,    nullptr,                                       0,                  nullptr},
        {289, RECORDING | NOT_READY,    &R::keySetTour,        GUI_MSG_KEY_SET_CRUISE,          nullptr,                                       ENTRY_SET_TOUR,     nullptr},
        {290, BUSY | NOT_READY,         &R::keyOpenEntry,      NO_REQUEST,                      nullptr,                                       ENTRY_CALL_TOUR,    nullptr},
        {291, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "4"),      0,                  nullptr},
        {292, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "5"),      0,                  nullptr},
        {293, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "6"),      0,                  nullptr},
        {294, BUSY,                     &R::keySwitchCamera,   GUI_MSG_KEY_NEXT_DEVICE,         nullptr,                                       SWITCH_NEXT,        nullptr},
        {295, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_IRIS_PLUS,           QT_TRANSLATE_NOOP("RealtimeDialog", "光圈 +"),   0,                  nullptr},
        {296, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_IRIS_PLUS_STOP,      nullptr,                                       0,                  nullptr},
        {297, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_IRIS_MINUS,          QT_TRANSLATE_NOOP("RealtimeDialog", "光圈 -"),   0,                  nullptr},
        {304, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_IRIS_MINUS_STOP,     nullptr,                                       0,                  nullptr},
        {305, BUSY | NOT_READY,         &R::keyOpenEntry,      NO_REQUEST,                      nullptr,                                       ENTRY_SET_PATTERN,  nullptr},
        {306, BUSY | NOT_READY,         &R::keyOpenEntry,      NO_REQUEST,                      nullptr,                                       ENTRY_CALL_PATTERN, nullptr},
        {307, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "7"),      0,                  nullptr},
        {308, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "8"),      0,                  nullptr},
        {309, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "9"),      0,                  nullptr},
        {310, ANY_TIME,                 &R::keyDelete,         NO_REQUEST,                      nullptr,                                       0,                  nullptr},
        {311, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_AUTO_FOCUS,          QT_TRANSLATE_NOOP("RealtimeDialog", "自动聚焦"),   0,                  nullptr},
        {356, ANY_TIME,                 &R::keyCaptionOff,     NO_REQUEST,                      nullptr,                                       0,                  nullptr},
        {312, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_AUTO_IRIS,           QT_TRANSLATE_NOOP("RealtimeDialog", "自动光圈"),   0,                  nullptr},
        {357, ANY_TIME,                 &R::keyCaptionOff,     NO_REQUEST,                      nullptr,                                       0,                  nullptr},
        {313, BUSY | NOT_READY,         &R::keyHome,           GUI_MSG_KEY_SET_RECALL,          QT_TRANSLATE_NOOP("RealtimeDialog", "设守望"),    0,                  nullptr},
        {320, BUSY | NOT_READY,         &R::keyHome,           GUI_MSG_KEY_GOTO_RECALL,         QT_TRANSLATE_NOOP("RealtimeDialog", "调守望"),    0,                  nullptr},
        {321, BUSY,                     &R::keyOpenEntry,      NO_REQUEST,                      nullptr,                                       ENTRY_CAMERA,       nullptr},
        {322, ANY_TIME,                 &R::keyDigit,          NO_REQUEST,                      QT_TRANSLATE_NOOP("RealtimeDialog", "0"),      0,                  nullptr},
        {323, ANY_TIME,                 &R::keyPoint,          NO_REQUEST,                      nullptr,                                       0,                  nullptr},
        {324, ANY_TIME,                 &R::keyConfirm,        NO_REQUEST,                      nullptr,                                       0,                  nullptr},
        {325, NOT_READY,                &R::keySend,           GUI_MSG_KEY_F1,                  nullptr,                                       0,                  "F1"},
        {326, NOT_READY,                &R::keySend,           GUI_MSG_KEY_F2,                  nullptr,                                       0,                  "F2"},
        {327, ANY_TIME,                 &R::keyJoystickCentre, GUI_MSG_KEY_PTZ_STOP,            nullptr,                                       0,                  nullptr},
        {336, NOT_READY,                &R::keyJoystickSide,   GUI_MSG_KEY_PTZ_LEFT,            nullptr,                                       -1,                 nullptr},
        {337, NOT_READY,                &R::keyJoystickSide,   GUI_MSG_KEY_PTZ_RIGHT,           nullptr,                                       +1,                 nullptr},
        {328, IN_TOUR_FORM | NOT_READY, &R::keyJoystick,       GUI_MSG_KEY_PTZ_UP,              nullptr,                                       0,                  nullptr},
        {329, IN_TOUR_FORM | NOT_READY, &R::keyJoystick,       GUI_MSG_KEY_PTZ_DOWN,            nullptr,                                       0,                  nullptr},
        {338, IN_TOUR_FORM | NOT_READY, &R::keyJoystick,       GUI_MSG_KEY_PTZ_LEFT_UP,         nullptr,                                       0,                  nullptr},
        {339, IN_TOUR_FORM | NOT_READY, &R::keyJoystick,       GUI_MSG_KEY_PTZ_RIGHT_UP,        nullptr,                                       0,                  nullptr},
        {340, IN_TOUR_FORM | NOT_READY, &R::keyJoystick,       GUI_MSG_KEY_PTZ_LEFT_DOWN,       nullptr,                                       0,                  nullptr},
        {341, IN_TOUR_FORM | NOT_READY, &R::keyJoystick,       GUI_MSG_KEY_PTZ_RIGHT_DOWN,      nullptr,                                       0,                  nullptr},
        {345, ANY_TIME,                 &R::keySend,           GUI_MSG_KEY_JOYSTICK_BUTTON,     nullptr,                                       0,                  nullptr},
        {343, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_JOYSTICK_ZOOM_PLUS,  QT_TRANSLATE_NOOP("RealtimeDialog", "变倍 +"),   0,                  nullptr},
        {344, NOT_READY,                &R::keyCaption,        GUI_MSG_KEY_JOYSTICK_ZOOM_MINUS, QT_TRANSLATE_NOOP("RealtimeDialog", "变倍 -"),   0,                  nullptr},
        {342, ANY_TIME,                 &R::keyCaptionOff,     GUI_MSG_KEY_JOYSTICK_ZOOM_STOP,  nullptr,                                       CLEARS,             nullptr},
        {352, ANY_TIME,                 &R::keySpeedGrade,     GUI_MSG_KEY_PT_SPEED_PLUS,       QT_TRANSLATE_NOOP("RealtimeDialog", "PT速度"),   +1,                 nullptr},
        {353, ANY_TIME,                 &R::keySpeedGrade,     GUI_MSG_KEY_PT_SPEED_MINUS,      QT_TRANSLATE_NOOP("RealtimeDialog", "PT速度"),   -1,                 nullptr},
        {354, ANY_TIME,                 &R::keySpeedGrade,     GUI_MSG_KEY_ZOOM_SPEED_PLUS,     QT_TRANSLATE_NOOP("RealtimeDialog", "ZOOM速度"), +1,                 nullptr},
        {355, ANY_TIME,                 &R::keySpeedGrade,     GUI_MSG_KEY_ZOOM_SPEED_MINUS,    QT_TRANSLATE_NOOP("RealtimeDialog", "ZOOM速度"), -1,                 nullptr},
    };
    // The rows are grouped by purpose and not sorted (356 follows 311, and 336 comes before 328),
    // so the search has to be linear.
    for (const LiveViewKey &key : keys) {
        if (key.event == event)
            return &key;
    }
    // The numbering has gaps: 266 to 271, for instance, have no row. eventFilter hands such events
    // to QDialog.
    return nullptr;
}

// Returns null for ENTRY_IDLE, ENTRY_TOUR_SPOT and ENTRY_PATTERN_RECORDING, which are not opened
// through openEntry.
const RealtimeDialog::EntryKind *RealtimeDialog::findEntry(int mode)
{
    static const EntryKind entries[] = {
        {ENTRY_SET_PRESET, QT_TR_NOOP("设预置位"), 1, 255},
        {ENTRY_CALL_PRESET, QT_TR_NOOP("调预置位"), 1, 255},
        {ENTRY_SET_TOUR, QT_TR_NOOP("设巡航"), 1, 4},
        {ENTRY_CALL_TOUR, QT_TR_NOOP("调巡航"), 1, 4},
        {ENTRY_SET_PATTERN, QT_TR_NOOP("设扫描"), 1, 4},
        {ENTRY_CALL_PATTERN, QT_TR_NOOP("调扫描"), 1, 4},
        {ENTRY_CAMERA, QT_TR_NOOP("摄像机"), GUI_CAMERA_NUMBER_MIN, GUI_CAMERA_NUMBER_MAX},
    };
    for (const EntryKind &entry : entries) {
        if (entry.mode == mode)
            return &entry;
    }
    return nullptr;
}

// Each bit is tested on its own and the results are joined by OR. With BUSY | NOT_READY, a ready
// camera still gets a refusal while a pattern is being recorded, and an idle status line gets one
// while no camera is ready.
bool RealtimeDialog::refused(unsigned refusals) const
{
    bool tourForm = mEntryMode == ENTRY_TOUR_SPOT;
    bool recording = mEntryMode == ENTRY_PATTERN_RECORDING;
    return ((refusals & BUSY) && (tourForm || recording)) || ((refusals & NOT_READY) && mCameraReady == 0) ||
           ((refusals & IN_TOUR_FORM) && tourForm) || ((refusals & RECORDING) && recording) ||
           ((refusals & OUTSIDE_TOUR_FORM) && !tourForm);
}

// Turns key events into table actions while the live view is the active module, and follows
// language changes at any time. Returning true stops the event here; returning false lets it
// travel on.
bool RealtimeDialog::eventFilter(QObject *watched, QEvent *event)
{
    int type = int(event->type());
    // Tested ahead of the module check below, so this window is retranslated even while another
    // module has the keys. The index passed on counts from 0 at EVENT_LANGUAGE_CHINESE.
    if (type >= EVENT_LANGUAGE_CHINESE && type <= EVENT_LANGUAGE_RUSSIAN) {
        // Every window hears the language: never consumed here.
        refreshUi(type - EVENT_LANGUAGE_CHINESE);
        return false;
    }
    // While customEvent::moudle names another window, the same key numbers are not the live view's
    // and must not be consumed here.
    if (type < KEY_EVENT_FIRST || type > KEY_EVENT_LAST || customEvent::moudle != QLatin1String("realtime"))
        return QDialog::eventFilter(watched, event);
    const LiveViewKey *key = findKey(type);
    if (!key)
        return QDialog::eventFilter(watched, event);
    if (key->trace)
        qDebug() << key->trace;
    if (!refused(key->refusedWhen))
        (this->*key->action)(*key);
    // A refused key is consumed too, so it does not reach the watched object.
    return true;
}

// ---- Sends ----

void RealtimeDialog::sendkey(int type)
{
    // The request type says everything here, so the payload is empty.
    sendRequest(type, [] { return QByteArray(); });
}

void RealtimeDialog::sendjoystick(int type)
{
    // The speed pair is read when the payload is built, not when the lambda is made. It goes out
    // as the raw bytes of JoystickSpeed, so a change to that struct changes the message the
    // receiver has to read.
    sendRequest(type, [this] { return QByteArray(reinterpret_cast<const char *>(&mJoystickSpeed), sizeof mJoystickSpeed); });
}

void RealtimeDialog::sendPtZoomSpeed(int type, int grade)
{
    // The grade is captured by value, and the debug line appears only if the payload is really
    // asked for, that is, once the connection stands.
    sendNumber(type, [grade] {
        qDebug() << "speedvaule:" << grade;
        return int32_t(grade);
    });
}

// ---- Key actions ----

void RealtimeDialog::keySend(const LiveViewKey &key)
{
    sendkey(key.request);
}

// Sends the request and shows its caption until the matching release hides it. The entry mode is
// not touched: a focus or iris key leaves typed digits in funvalue, while a zoom key marked CLEARS
// empties them.
void RealtimeDialog::keyCaption(const LiveViewKey &key)
{
    sendkey(key.request);
    ui->function->clear();
    if (key.value == CLEARS)
        ui->funvalue->clear();
    ui->function->setText(tr(key.text));
    ui->function->show();
}

void RealtimeDialog::keyCaptionOff(const LiveViewKey &key)
{
    // The releases 356 and 357 of auto focus and auto iris have nothing to stop; they only take
    // the caption away.
    if (key.request != NO_REQUEST)
        sendkey(key.request);
    if (key.value == CLEARS)
        ui->function->clear();
    ui->function->hide();
}

void RealtimeDialog::keyOpenEntry(const LiveViewKey &key)
{
    openEntry(key.value);
}

// The mode must have a row in findEntry, since the result is used without a null test. funvalue
// stays hidden at first and appears with the first digit, in keyDigit.
void RealtimeDialog::openEntry(int mode)
{
    const EntryKind *entry = findEntry(mode);
    // Has to come first: it resets the mode and the open flag and clears the caption, so called
    // any later it would undo the steps below. It also closes whatever entry was open before.
    dealFunvalue();
    ui->function->setText(tr(entry->caption));
    ui->function->show();
    mEntryOpen = 1;
    // One validator serves all entries, so the range must be set anew at each opening. It does not
    // replace the check on confirming: QIntValidator lets an unfinished number such as 0 stand in
    // a field that starts at 1.
    mEntryValidator->setRange(entry->bottom, entry->top);
    ui->funvalue->setValidator(mEntryValidator);
    mEntryMode = mode;
}

// Returns null when none of the three tour fields has the focus. dealFunvalue takes the focus from
// them, so after the form closes the digits go to funvalue again.
QLineEdit *RealtimeDialog::focusedTourField() const
{
    // The field that has the focus or gets it when this window is active again.
    QWidget *focused = focusWidget();
    for (QLineEdit *field : {ui->presetnum, ui->speedvalue, ui->timevalue}) {
        if (field == focused)
            return field;
    }
    return nullptr;
}

void RealtimeDialog::keyDigit(const LiveViewKey &key)
{
    if (mEntryMode == ENTRY_PATTERN_RECORDING)
        return;
    QLineEdit *field = focusedTourField();
    if (!field)
        field = ui->funvalue;
    // Digits typed with no entry open are dropped, yet the key counts as consumed.
    if (mEntryOpen == 0)
        return;
    // The field's validator refuses a digit that would make its text invalid.
    field->insert(tr(key.text));
    field->show();
}

void RealtimeDialog::keyDelete(const LiveViewKey &)
{
    // Without a ready camera a recording is left open. With one, delete goes on to the code below,
    // where an empty funvalue makes dealFunvalue end the recording.
    if (mEntryMode == ENTRY_PATTERN_RECORDING && mCameraReady == 0)
        return;
    if (mEntryMode == ENTRY_TOUR_SPOT) {
        QLineEdit *field = focusedTourField();
        if (field && field->cursorPosition() > 0) {
            // Stepping back and then deleting forward removes the character before the cursor, as
            // a backspace does.
            field->cursorBackward(false);
            field->del();
        }
        // Delete does not close the tour form, even on an empty field; the cancel key 259 does
        // that.
        return;
    }
    // An emptied entry stays open until one more press. With "12" typed, two presses remove the
    // digits and the third closes the entry.
    if (ui->funvalue->cursorPosition() > 0)
        ui->funvalue->backspace();
    else
        dealFunvalue();
}

// Runs the confirmation that belongs to the open entry. ENTRY_IDLE has no row, so confirming with
// nothing open does nothing.
void RealtimeDialog::keyConfirm(const LiveViewKey &)
{
    static const ConfirmAction confirms[] = {
        {ENTRY_SET_PRESET, &RealtimeDialog::confirmSetPreset},
        {ENTRY_CALL_PRESET, &RealtimeDialog::confirmCallPreset},
        {ENTRY_SET_TOUR, &RealtimeDialog::confirmSetTour},
        {ENTRY_CALL_TOUR, &RealtimeDialog::confirmCallTour},
        {ENTRY_TOUR_SPOT, &RealtimeDialog::confirmTourSpot},
        {ENTRY_SET_PATTERN, &RealtimeDialog::confirmSetPattern},
        {ENTRY_CALL_PATTERN, &RealtimeDialog::confirmCallPattern},
        {ENTRY_PATTERN_RECORDING, &RealtimeDialog::confirmPatternRecording},
        {ENTRY_CAMERA, &RealtimeDialog::confirmCamera},
    };
    for (const ConfirmAction &action : confirms) {
        if (action.mode == mEntryMode) {
            (this->*action.confirm)();
            // The confirmation may have changed mEntryMode. If the loop went on, a new mode with a
            // row further down would be confirmed by the same key press.
            return;
        }
    }
}

void RealtimeDialog::keySwitchCamera(const LiveViewKey &key)
{
    switchCamera(key.value);
}

void RealtimeDialog::keyMenu(const LiveViewKey &key)
{
    hide();
    // From here on eventFilter no longer takes key events, until the module reads "realtime"
    // again. It is set before the signal, so slots called directly already find the new value.
    customEvent::moudle = QStringLiteral("main");
    emit moudleshow(key.value);
}

void RealtimeDialog::keyHome(const LiveViewKey &key)
{
    // Clears the caption label, so it must run before the new caption is set.
    dealFunvalue();
    ui->function->setText(tr(key.text));
    ui->function->show();
    sendkey(key.request);
    closeCaptionLater(HOME_CAPTION_MS, ui->function);
}

void RealtimeDialog::keyPoint(const LiveViewKey &key)
{
    qDebug() << "POINT";
    qDebug() << key.event;
}

// Its row lets it run only while the tour form is open. dealFunvalue closes the form but keeps the
// draft and the spot number, so both are reset here; otherwise the cancelled spots would remain.
void RealtimeDialog::keyCancelTour(const LiveViewKey &)
{
    clearTourDraft();
    mTourSpotNumber = 0;
    dealFunvalue();
}

// The same key begins and finishes a tour. Outside the form it opens the entry for the tour
// number; inside the form it saves the current spot and sends the tour.
void RealtimeDialog::keySetTour(const LiveViewKey &key)
{
    if (mEntryMode != ENTRY_TOUR_SPOT) {
        openEntry(key.value);
        return;
    }
    // Finishing: the spot on the screen is saved first, so it need not be confirmed.
    if (ui->presetnum->text().isEmpty() || !tourFormValid())
        return;
    saveTourMsg();
    setCruise();
}

// Serves up, down and the diagonals. They are refused in the tour form, where only left and right
// have a use. The direction lies in the request type, the speeds in the payload.
void RealtimeDialog::keyJoystick(const LiveViewKey &key)
{
    sendjoystick(key.request);
}

// In the tour form a side deflection moves the focus and not the camera, so centring the stick
// sends no stop there and only allows the next step.
void RealtimeDialog::keyJoystickCentre(const LiveViewKey &key)
{
    if (mEntryMode == ENTRY_TOUR_SPOT) {
        mJoystickReleased = 1;
        return;
    }
    sendjoystick(key.request);
}

// Left and right turn the camera, except in the tour form, where they step through its three
// fields and wrap around at the ends.
void RealtimeDialog::keyJoystickSide(const LiveViewKey &key)
{
    if (mEntryMode != ENTRY_TOUR_SPOT) {
        sendjoystick(key.request);
        return;
    }
    // One field per deflection: the joystick must come back to the centre first.
    if (mJoystickReleased == 0)
        return;
    QLineEdit *const ring[] = {ui->presetnum, ui->speedvalue, ui->timevalue};
    // Read once before the loop. If the focus were asked for again in each round, the newly
    // focused field could match as well and one deflection would move several fields.
    QLineEdit *focused = focusedTourField();
    for (int i = 0; i < 3; ++i) {
        // The + 3 keeps the left operand of % from going negative. Left from field 0 gives (0 - 1
        // + 3) % 3 = 2, the last field; right from field 2 gives (2 + 1 + 3) % 3 = 0, the first.
        if (ring[i] == focused)
            ring[(i + key.value + 3) % 3]->setFocus(Qt::OtherFocusReason);
    }
    mJoystickReleased = 0;
}

// Changes one of two separate grades, shows it for a second and sends it. The key is not refused
// in any state, so it also closes an open entry, and a running pattern recording gets its stop.
void RealtimeDialog::keySpeedGrade(const LiveViewKey &key)
{
    bool panTilt = key.request == GUI_MSG_KEY_PT_SPEED_PLUS || key.request == GUI_MSG_KEY_PT_SPEED_MINUS;
    // A reference, so the bounded result below is stored directly in the member that was chosen.
    int &grade = panTilt ? mPtGrade : mZoomGrade;
    mFunvalueHideTimer->stop();
    // qBound needs three arguments of one type, hence the casts of the enum constants. From grade
    // 4 a step up gives 5; from grade 8 it would give 9 and is held at 8.
    grade = qBound(int(SPEED_GRADE_MIN), grade + key.value, int(SPEED_GRADE_MAX));
    dealFunvalue();
    ui->function->setText(tr(key.text));
    ui->funvalue->setText(QString::number(grade));
    ui->function->show();
    ui->funvalue->show();
    // Each press starts the full second again, so the grade stays visible while the key is pressed
    // repeatedly.
    mFunvalueHideTimer->start(SPEED_GRADE_SHOWN_MS);
    // At a limit the unchanged grade goes out again.
    sendPtZoomSpeed(key.request, grade);
}

// ---- Closing the entries ----

void RealtimeDialog::dealFunvalue()
{
    // However a pattern recording ends, the camera is told to stop it.
    if (mEntryMode == ENTRY_PATTERN_RECORDING)
        setPatternStop();
    // Must follow the recording test above, which reads the mode that is reset here.
    mEntryOpen = 0;
    mEntryMode = ENTRY_IDLE;
    for (QLabel *label : {ui->presetpoint, ui->presetspeed, ui->presettime, ui->function}) {
        label->clear();
        label->hide();
    }
    ui->funvalue->clear();
    ui->funvalue->hide();
    for (QLineEdit *field : {ui->presetnum, ui->speedvalue, ui->timevalue}) {
        field->clear();
        field->hide();
        // Without this focusedTourField would go on returning a hidden tour field, and the digits
        // of the next entry would land in it.
        field->clearFocus();
    }
}

// Ends the display of a speed grade. The tour form and a recording also count as entries here,
// because their modes are not ENTRY_IDLE.
void RealtimeDialog::funvaluehide()
{
    mFunvalueHideTimer->stop();
    // An entry opened while the grade was shown has replaced it already and stays.
    if (mEntryOpen == 0 && mEntryMode == ENTRY_IDLE)
        dealFunvalue();
}
