#include "realtimedialog.h"

#include "customevent.h"
#include "maindlg.h"
#include "recivethread.h"
#include "requestmainprocess.h"
#include "safe_strncpy.h"
#include "ui_realtimedialog.h"

#include <QApplication>
#include <QDebug>
#include <QIntValidator>
#include <QLocalSocket>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <cstring>

namespace {

// Indexed by the language number, 0 to 2, so the order must not change.
const char *const translationFiles[] = {":/language/tr_zh.qm", ":/language/tr_en.qm", ":/language/tr_ru.qm"};

const char *const whiteStyle = "background-color:transparent;font-size:30px;color:rgb(255, 255, 255);";
const char *const redStyle = "background-color:transparent;font-size:30px;color:rgb(204, 0, 0);";
// A blinking text cursor over the video is easy to miss: the tour form's field that
// the joystick has moved to is underlined as well.
const char *const tourFieldStyle = "QLineEdit{background-color:transparent;font-size:30px;color:rgb(255, 255, 255);}"
                                   "QLineEdit:focus{border-bottom:3px solid rgb(255, 255, 255);}";

// The switch directions start at 1 because 0 in mPendingSwitch means that no switch is under way.
enum {
    DELAYED_DISPLAY_MS = 1500,
    FAIL_BLINK_MS = 1000,
    SWITCH_PREVIOUS = 1,
    SWITCH_NEXT = 2,
};

QString idText(int id)
{
    return QStringLiteral("ID:") + QString::number(id);
}

// Takes the numbers of its range and the empty text only: a digit that would take the
// text out of the range ("300" or "0" in 1 to 255) is refused as it is typed, as a
// digit too many is, so what an entry shows can always be confirmed.
class RangeValidator : public QIntValidator {
public:
    RangeValidator(int bottom, int top, QObject *parent) : QIntValidator(bottom, top, parent) {}

    State validate(QString &input, int &pos) const override
    {
        State state = QIntValidator::validate(input, pos);
        return state == Intermediate && !input.isEmpty() ? Invalid : state;
    }
};

} // namespace

const char *const RealtimeDialog::delayedDisplayName = "delayedDisplay";

RealtimeDialog::RealtimeDialog(QWidget *parent) : QDialog(parent), ui(new Ui::RealtimeDialog)
{
    ui->setupUi(this);
    std::memset(&mReceivedDevice, 0, sizeof mReceivedDevice);
    std::memset(&mShownDevice, 0, sizeof mShownDevice);
    clearTourDraft();
    mTranslator.load(QString::fromLatin1(translationFiles[2]));

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->devnumber, ui->devstate, ui->devvalue, ui->presetpoint,
                                                            ui->presetnum, ui->presetspeed, ui->speedvalue,
                                                            ui->function, ui->presettime, ui->timevalue, ui->funvalue})
        widget->setStyleSheet(QString::fromLatin1(whiteStyle));
    for (QWidget *field : std::initializer_list<QWidget *>{ui->presetnum, ui->speedvalue, ui->timevalue})
        field->setStyleSheet(QString::fromLatin1(tourFieldStyle));
    ui->function->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->funvalue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The tour form's fields take these numbers only; the number entry's range is set
    // by each entry as it opens.
    ui->presetnum->setValidator(new RangeValidator(1, 220, this));
    ui->speedvalue->setValidator(new RangeValidator(1, 10, this));
    ui->timevalue->setValidator(new RangeValidator(1, 15, this));
    mEntryValidator = new RangeValidator(GUI_CAMERA_NUMBER_MIN, GUI_CAMERA_NUMBER_MAX, this);

    mMainDlg = new MainDlg;
    connect(mMainDlg, &MainDlg::reshow, this, &RealtimeDialog::Reshow);
    connect(this, &RealtimeDialog::moudleshow, mMainDlg, &MainDlg::gettomod);
    connect(mMainDlg, &MainDlg::soundSig, this, &RealtimeDialog::setsound);
    connect(mMainDlg, &MainDlg::languageSig, this, &RealtimeDialog::setlanguage);

    initshow();

    mConnFailTimer = new QTimer(this);
    mConnFailTimer->setObjectName(QStringLiteral("connFailTimer"));
    mConnFailTimer->setInterval(FAIL_BLINK_MS);
    connect(mConnFailTimer, &QTimer::timeout, this, &RealtimeDialog::setConnFail);
    mFunvalueHideTimer = new QTimer(this);
    mFunvalueHideTimer->setObjectName(QStringLiteral("funvalueHideTimer"));
    mFunvalueHideTimer->setSingleShot(true);
    connect(mFunvalueHideTimer, &QTimer::timeout, this, &RealtimeDialog::funvaluehide);
    mRequestSocket = new QLocalSocket(this);

    mRecvThread = new reciveThread;
    mRecvThreadThread = new QThread;
    mRecvThread->moveToThread(mRecvThreadThread);
    connect(mRecvThreadThread, &QThread::started, mRecvThread, &reciveThread::recive);
    // Connected before the thread starts: the start-up language and sound come at once.
    connect(mRecvThread, &reciveThread::languageSig, this, &RealtimeDialog::setlanguage);
    connect(mRecvThread, &reciveThread::soundSig, this, &RealtimeDialog::setsound);
    connect(mRecvThread, &reciveThread::reciveMsg, this, &RealtimeDialog::recvDevMsg);
    connect(mRecvThread, &reciveThread::reciveDevMsg, this, &RealtimeDialog::recvDev);
    connect(mRecvThread, &reciveThread::recivePreNexDevMsg, this, &RealtimeDialog::recvPreNexDev);
    mRecvThreadThread->start(QThread::InheritPriority);

    qApp->installEventFilter(this);
}

RealtimeDialog::~RealtimeDialog()
{
    // The program never gets here; a test that builds the window does.
    qApp->removeEventFilter(this);
    mRecvThread->stop();
    mRecvThreadThread->quit();
    // The receiver may be deleted only once its thread has ended: stop() asks its loop to finish,
    // quit() ends the thread's event loop, and wait() blocks until both are done.
    mRecvThreadThread->wait();
    delete mRecvThread;
    delete mRecvThreadThread;
    delete mMainDlg;
    delete ui;
}

// Puts the window in its idle state: the three status labels visible, every caption and entry
// field hidden.
void RealtimeDialog::initshow()
{
    customEvent::moudle = QStringLiteral("realtime");
    ui->devnumber->setText(tr("ID:"));
    ui->devstate->setText(tr("IP:"));
    ui->devvalue->clear();
    for (QWidget *shown : std::initializer_list<QWidget *>{ui->devnumber, ui->devstate, ui->devvalue})
        shown->show();
    for (QWidget *hidden : std::initializer_list<QWidget *>{ui->function, ui->funvalue, ui->presetpoint, ui->presetnum,
                                                            ui->presetspeed, ui->speedvalue, ui->presettime,
                                                            ui->timevalue})
        hidden->hide();
    // A hidden field must not go on holding the focus from an earlier entry.
    for (QWidget *field : std::initializer_list<QWidget *>{ui->presetnum, ui->speedvalue, ui->timevalue, ui->funvalue})
        field->clearFocus();
}

// Takes the keys back and shows the window as it was; unlike initshow it leaves the labels and
// fields alone.
void RealtimeDialog::Reshow()
{
    customEvent::moudle = QStringLiteral("realtime");
    show();
}

// ---- The send routine ----

bool RealtimeDialog::sendRequest(int type, const std::function<QByteArray()> &payload)
{
    // The payload is a function, so its bytes are made when requestMainProcess calls it.
    // changeCamera relies on this and updates the display inside that call.
    RequestResult result = requestMainProcess(*mRequestSocket, type, payload, RequestVariant::Command);
    return result.outcome == RequestOutcome::Sent;
}

bool RealtimeDialog::sendNumber(int type, const std::function<int32_t()> &number)
{
    // number is captured by reference, so the payload must be run before sendRequest returns. The
    // value travels as four bytes in the machine's own byte order.
    return sendRequest(type, [&number] {
        int32_t value = number();
        return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    });
}

QTimer *RealtimeDialog::later(int ms, const std::function<void()> &action)
{
    auto *timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(delayedDisplayName));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [timer, action] {
        timer->setObjectName(QString());
        timer->deleteLater();
        action();
    });
    timer->start(ms);
    return timer;
}

void RealtimeDialog::closeCaptionLater(int ms, QLabel *caption)
{
    // A caption closes the entries when it goes, unless the user has opened one since:
    // that entry and what was typed into it stay, and only the caption goes.
    QString shown = caption->text();
    // The text is remembered so that an old timer does not remove a newer caption from the same
    // label. If "ID MAX" has been replaced by another text while an entry is open, the label is
    // left alone.
    later(ms, [this, caption, shown] {
        if (mEntryOpen == 0 && mEntryMode == ENTRY_IDLE) {
            dealFunvalue();
        } else if (caption->text() == shown) {
            caption->clear();
            caption->hide();
        }
    });
}

// ---- Connection displays ----

void RealtimeDialog::setStatusStyle(bool failed)
{
    QString style = QString::fromLatin1(failed ? redStyle : whiteStyle);
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->devnumber, ui->devstate, ui->devvalue})
        widget->setStyleSheet(style);
}

void RealtimeDialog::showStatus(const QString &number, const QString &value)
{
    // A null string keeps the number that is shown; an empty one that is not null would blank it.
    if (!number.isNull())
        ui->devnumber->setText(number);
    ui->devvalue->clear();
    ui->devvalue->setText(value);
}

void RealtimeDialog::recvDevMsg(QString word)
{
    bool success = word == QLatin1String("connsuc");
    bool failure = word == QLatin1String("connfail");
    if (!success && !failure && word != QLatin1String("noconnect"))
        return;
    // The newer state replaces the older one's display: a failure's delayed display
    // or its blink would otherwise write over it.
    delete mConnDisplay;
    mConnFailTimer->stop();
    setStatusStyle(failure);
    mCameraReady = success ? 1 : 0;
    mCameraConnected = mCameraReady;
    // The delayed display shows the camera this result is about, even when a newer
    // camera has been announced by then.
    SavedDevice device = mReceivedDevice;
    if (success) {
        showStatus(QString(), tr("连接成功"));
        mConnDisplay = later(DELAYED_DISPLAY_MS, [this, device] { dealConnSuc(device); });
    } else if (failure) {
        showStatus(QString(), tr("连接失败!"));
        mConnDisplay = later(DELAYED_DISPLAY_MS, [this, device] { dealConnFail(device); });
    } else {
        showStatus(QString(), tr("无设备连接!"));
        mConnDisplay = later(DELAYED_DISPLAY_MS, [this] { dealNoDevConnect(); });
    }
}

void RealtimeDialog::dealConnSuc(const SavedDevice &device)
{
    // An earlier failure may still be blinking and would overwrite the address.
    mConnFailTimer->stop();
    setStatusStyle(false);
    // Number and address always from the same record: never a number typed earlier
    // beside the address of the camera the core connected instead.
    mShownDevice = device;
    showStatus(idText(device.id), QString::fromUtf8(device.ip));
    // Only now does switchCamera accept another switch, so presses made during the delay after the
    // result are dropped as well.
    mPendingSwitch = 0;
    mCurrentDeviceId = device.id;
}

void RealtimeDialog::dealConnFail(const SavedDevice &device)
{
    setStatusStyle(true);
    mShownDevice = device;
    showStatus(idText(device.id), device.ip[0] ? QString::fromUtf8(device.ip) : tr("无此设备!"));
    mPendingSwitch = 0;
    // Set after a failure too, so the next switch counts from the camera that was tried.
    mCurrentDeviceId = device.id;
    mConnFailTimer->start(FAIL_BLINK_MS);
}

void RealtimeDialog::dealNoDevConnect()
{
    setStatusStyle(true);
    // With no camera known yet the label is reset to a bare "ID:"; otherwise the null string
    // leaves the last number standing.
    showStatus(mCurrentDeviceId == 0 ? QStringLiteral("ID:") : QString(), tr("无设备连接!"));
    mPendingSwitch = 0;
}

void RealtimeDialog::setConnFail()
{
    // Each timeout shows the other text: phase 0 the address, phase 1 the failure. At 1000 ms a
    // step, the full cycle takes two seconds.
    ui->devvalue->clear();
    if (mFailBlinkPhase == 0) {
        ui->devvalue->setText(mShownDevice.ip[0] ? QString::fromUtf8(mShownDevice.ip) : tr("无此设备!"));
        mFailBlinkPhase = 1;
    } else {
        ui->devvalue->setText(tr("连接失败!"));
        mFailBlinkPhase = 0;
    }
}

void RealtimeDialog::dealConnStart(int id)
{
    // Old results must not outlive the start of a new connection: the flag is dropped and the
    // failure blinking stopped before the connecting text appears.
    mCameraConnected = 0; // a new connection begins
    mConnFailTimer->stop();
    setStatusStyle(false);
    showStatus(idText(id), tr("设备连接中..."));
}

void RealtimeDialog::storeDevice(unsigned int id, int type, int port, const QString &ip, const QString &username,
                                 const QString &password)
{
    // Clearing the whole record first keeps the end of a longer old address or password from
    // staying behind a shorter new one.
    std::memset(&mReceivedDevice, 0, sizeof mReceivedDevice);
    mReceivedDevice.id = int(id);
    mReceivedDevice.type = type;
    mReceivedDevice.port = port;
    // The temporary byte array lives until the end of the statement, so the pointer is valid
    // throughout the copy.
    safeCopyField(mReceivedDevice.ip, ip.toUtf8().constData());
    safeCopyField(mReceivedDevice.username, username.toUtf8().constData());
    safeCopyField(mReceivedDevice.password, password.toUtf8().constData());
}

// Nothing is displayed here; recvDevMsg copies the record when the result word arrives, so the
// record has to come first.
void RealtimeDialog::recvDev(unsigned int id, int type, int port, QString ip, QString username, QString password)
{
    storeDevice(id, type, port, ip, username, password);
}

void RealtimeDialog::recvPreNexDev(unsigned int id, int type, int port, QString ip, QString username,
                                   QString password)
{
    storeDevice(id, type, port, ip, username, password);
    // Without a pending switch the record is just stored. The direction only chooses the text for
    // the case that there is no other camera.
    if (mPendingSwitch == SWITCH_PREVIOUS)
        dealConnPreStart();
    else if (mPendingSwitch == SWITCH_NEXT)
        dealConnNexStart();
}

void RealtimeDialog::dealConnPreStart()
{
    answerSwitch(QT_TR_NOOP("已是最前设备"));
}

void RealtimeDialog::dealConnNexStart()
{
    answerSwitch(QT_TR_NOOP("已是最后设备"));
}

void RealtimeDialog::answerSwitch(const char *noOtherDevice)
{
    // The same number coming back means there is no camera further on. With camera 7 current, an
    // answer of 7 shows the caption and ends the switch; an answer of 9 shows "ID:9" as
    // connecting, and the switch stays pending until that connection's result is displayed.
    if (mReceivedDevice.id == mCurrentDeviceId) {
        ui->presetpoint->clear();
        ui->presetpoint->setText(tr(noOtherDevice));
        ui->presetpoint->show();
        mPendingSwitch = 0;
        // Staying on the current camera: it is as ready as its connection left it.
        mCameraReady = mCameraConnected;
        closeCaptionLater(DELAYED_DISPLAY_MS, ui->presetpoint);
        return;
    }
    mCameraConnected = 0; // a new connection begins
    mConnFailTimer->stop();
    setStatusStyle(false);
    showStatus(idText(mReceivedDevice.id), tr("设备连接中..."));
}

// ---- Camera switching ----

void RealtimeDialog::changeCamera()
{
    // The number is read and the display changed inside the payload function, so neither happens
    // if the function is never called. An entry that is empty or not a number gives 0.
    sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, [this] {
        int number = ui->funvalue->text().toInt();
        mCurrentDeviceId = number;
        qDebug() << "cameraNum:" << number;
        dealConnStart(number);
        return int32_t(number);
    });
}

void RealtimeDialog::connectPreviousDev()
{
    switchCamera(SWITCH_PREVIOUS);
}

void RealtimeDialog::connectNextDev()
{
    switchCamera(SWITCH_NEXT);
}

void RealtimeDialog::switchCamera(int direction)
{
    dealFunvalue();
    bool previous = direction == SWITCH_PREVIOUS;
    if (mCurrentDeviceId == (previous ? GUI_CAMERA_NUMBER_MIN : GUI_CAMERA_NUMBER_MAX)) {
        ui->function->setText(previous ? tr("ID MIN") : tr("ID MAX"));
        ui->function->show();
        closeCaptionLater(DELAYED_DISPLAY_MS, ui->function);
        return;
    }
    if (mPendingSwitch != 0)
        return;
    mPendingSwitch = direction;
    ui->function->setText(previous ? tr("前一设备") : tr("后一设备"));
    ui->function->show();
    closeCaptionLater(DELAYED_DISPLAY_MS, ui->function);
    mCameraReady = 0;
    sendNumber(previous ? GUI_MSG_KEY_PREVIOUS_DEVICE : GUI_MSG_KEY_NEXT_DEVICE, [this] {
        qDebug() << "setnum:" << mCurrentDeviceId;
        return int32_t(mCurrentDeviceId);
    });
}

// ---- Language and sound ----

void RealtimeDialog::setlanguage(int language)
{
    if (language >= 0 && language <= 2)
        mTranslator.load(QString::fromLatin1(translationFiles[language]));
    // Removed before it is installed again, so that the application's list does not hold it twice.
    // Installing also makes Qt send the language change event to the widgets.
    qApp->removeTranslator(&mTranslator);
    qApp->installTranslator(&mTranslator);
    // Emitted after the installation, so that receivers calling tr already get the new texts. It
    // goes out for a number outside 0 to 2 as well, and refreshUi ignores such a number.
    emit languageSig(language);
    qDebug() << "real language:" << language;
}

void RealtimeDialog::refreshUi(int language)
{
    if (language < 0 || language > 2)
        return;
    // Captions are spaced out by 1 in language 0 and drawn together by 2 in the others. The tour
    // form's number fields keep the same font in each language, and function and funvalue are bold
    // in language 0 alone.
    bool chinese = language == 0;
    auto setFont = [](QWidget *widget, bool bold, qreal spacing) {
        QFont font = widget->font();
        font.setBold(bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        widget->setFont(font);
    };
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->devvalue, ui->presetpoint, ui->presetspeed,
                                                            ui->presettime})
        setFont(widget, true, chinese ? 1 : -2);
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->presetnum, ui->speedvalue, ui->timevalue})
        setFont(widget, true, 1);
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->function, ui->funvalue})
        setFont(widget, chinese, chinese ? 1 : -2);
}

void RealtimeDialog::setsound(int sound)
{
    emit soundSig(sound);
}

void RealtimeDialog::dealspeed(int pan, int tilt)
{
    mJoystickSpeed.panSpeed = pan;
    mJoystickSpeed.tiltSpeed = tilt;
}

void RealtimeDialog::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The colour's alpha is 0, so the fill lays nothing visible over what is behind the window.
    painter.fillRect(rect(), QColor(255, 255, 255, 0));
    QDialog::paintEvent(event);
}
