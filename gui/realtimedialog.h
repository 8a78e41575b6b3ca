// The live view: the program's first window, transparent above the camera video, with
// one status line across its bottom. It shows the current camera and its connection,
// switches cameras, turns the keypad and joystick into the camera's requests and holds
// the number entries of presets, tours and patterns. It owns the program's one
// translator, the menu window and the notification listener with its thread, and
// relays the language and the keypad sound.
#pragma once

#include "gui_protocol.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <functional>

class MainDlg;
class QLabel;
class QIntValidator;
class QLineEdit;
class QLocalSocket;
class QThread;
class QTimer;
class reciveThread;

namespace Ui {
class RealtimeDialog;
}

// Which number entry of the status line is open (8 is never used).
enum EntryMode {
    ENTRY_IDLE = 0,
    ENTRY_SET_PRESET = 1,
    ENTRY_CALL_PRESET = 2,
    ENTRY_SET_TOUR = 3,
    ENTRY_CALL_TOUR = 4,
    ENTRY_TOUR_SPOT = 5,
    ENTRY_SET_PATTERN = 6,
    ENTRY_CALL_PATTERN = 7,
    ENTRY_PATTERN_RECORDING = 9,
    ENTRY_CAMERA = 10,
};

enum { TOUR_FORM_MAX_SPOTS = 8 };

class RealtimeDialog : public QDialog {
    Q_OBJECT

public:
    explicit RealtimeDialog(QWidget *parent = nullptr);
    ~RealtimeDialog() override;

    QTranslator *translator() { return &mTranslator; }
    reciveThread *listener() const { return mRecvThread; }
    MainDlg *menu() const { return mMainDlg; }

    int entryMode() const { return mEntryMode; }
    bool cameraReady() const { return mCameraReady != 0; }
    int currentDeviceId() const { return mCurrentDeviceId; }

    // The delayed displays waiting to run, each a single-shot timer of this window.
    static const char *const delayedDisplayName;

signals:
    void moudleshow(int page);
    void soundSig(int sound);
    void languageSig(int language);

public slots:
    void initshow();
    void Reshow();
    void recvDevMsg(QString word);
    void recvDev(unsigned int id, int type, int port, QString ip, QString username, QString password);
    void recvPreNexDev(unsigned int id, int type, int port, QString ip, QString username, QString password);
    void setConnFail();
    void setlanguage(int language);
    void refreshUi(int language);
    void setsound(int sound);
    void dealspeed(int pan, int tilt);
    void dealFunvalue();
    void funvaluehide();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct LiveViewKey;
    struct EntryKind;
    struct ConfirmAction;
    static const LiveViewKey *findKey(int event);
    static const EntryKind *findEntry(int mode);
    bool refused(unsigned refusals) const;

    // The send routine: one request on a fresh connection; `payload` runs only once
    // the connection stands. False when the core could not be reached.
    bool sendRequest(int type, const std::function<QByteArray()> &payload);
    bool sendNumber(int type, const std::function<int32_t()> &number);
    void sendkey(int type);
    void sendjoystick(int type);
    void sendPtZoomSpeed(int type, int grade);
    // Runs `action` once, `ms` from now, as a delayed display of this window.
    QTimer *later(int ms, const std::function<void()> &action);
    // A delayed close of a caption: it leaves an entry opened meanwhile alone.
    void closeCaptionLater(int ms, QLabel *caption);

    // Connection displays (the three status widgets: number, "IP:", value).
    void setStatusStyle(bool failed);
    void showStatus(const QString &number, const QString &value);
    void dealConnSuc(const SavedDevice &device);
    void dealConnFail(const SavedDevice &device);
    void dealNoDevConnect();
    void dealConnStart(int id);
    void dealConnPreStart();
    void dealConnNexStart();
    void answerSwitch(const char *noOtherDevice);
    void storeDevice(unsigned int id, int type, int port, const QString &ip, const QString &username,
                     const QString &password);

    // Camera switching.
    void changeCamera();
    void connectPreviousDev();
    void connectNextDev();
    void switchCamera(int direction);

    // Key actions, one per kind of row of the key table.
    void keySend(const LiveViewKey &key);
    void keyCaption(const LiveViewKey &key);
    void keyCaptionOff(const LiveViewKey &key);
    void keyOpenEntry(const LiveViewKey &key);
    void keyDigit(const LiveViewKey &key);
    void keyDelete(const LiveViewKey &key);
    void keyConfirm(const LiveViewKey &key);
    void keySwitchCamera(const LiveViewKey &key);
    void keyMenu(const LiveViewKey &key);
    void keyHome(const LiveViewKey &key);
    void keyPoint(const LiveViewKey &key);
    void keyCancelTour(const LiveViewKey &key);
    void keySetTour(const LiveViewKey &key);
    void keyJoystick(const LiveViewKey &key);
    void keyJoystickCentre(const LiveViewKey &key);
    void keyJoystickSide(const LiveViewKey &key);
    void keySpeedGrade(const LiveViewKey &key);

    void openEntry(int mode);
    QLineEdit *focusedTourField() const;
    // The entry's text as a number within the entry's range; false when it is not.
    bool entryNumber(const QLineEdit *field, int *number) const;

    // Presets, tours and patterns: what each confirmation sends.
    void confirmSetPreset();
    void confirmCallPreset();
    void confirmSetTour();
    void confirmCallTour();
    void confirmTourSpot();
    void confirmSetPattern();
    void confirmCallPattern();
    void confirmPatternRecording();
    void confirmCamera();
    void setPreset();
    void gotoPreset();
    void gotoCruise();
    void setPatternStart();
    void setPatternStop();
    void gotoPattern();
    void setCruise();
    void setPresetPoint(int spot);
    bool tourFormValid() const;
    void saveTourMsg();
    void savePattern();
    void clearTourDraft();

    Ui::RealtimeDialog *ui;
    QTranslator mTranslator;
    QLocalSocket *mRequestSocket = nullptr;
    MainDlg *mMainDlg = nullptr;
    reciveThread *mRecvThread = nullptr;
    QThread *mRecvThreadThread = nullptr;
    SavedDevice mReceivedDevice;
    SavedDevice mShownDevice; // the camera the status line shows since the last result
    OnvifPresetTour mTourDraft;
    int mCurrentDeviceId = 0;
    QTimer *mConnFailTimer = nullptr;
    QPointer<QTimer> mConnDisplay; // the delayed display of the last connection state
    QTimer *mFunvalueHideTimer = nullptr;
    QIntValidator *mEntryValidator = nullptr; // funvalue's, with the open entry's range
    int mCameraReady = 0;
    int mCameraConnected = 0; // the current connection succeeded (and no new one began)
    int mEntryOpen = 0;
    int mEntryMode = ENTRY_IDLE;
    int mFailBlinkPhase = 0;
    int mJoystickReleased = 1;
    int mTourSpotNumber = 0;
    int mPatternNumber = 0;
    int mPatternStarted = 0; // the start of mPatternNumber went out and its stop has not
    int mPendingSwitch = 0;
    JoystickSpeed mJoystickSpeed = {0, 0};
    int mPtGrade = 4;
    int mZoomGrade = 4;
};
