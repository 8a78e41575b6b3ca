#include "serialport.h"

#include "device_path.h"

#include <QDebug>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

namespace {

enum { POLL_INTERVAL_MS = 100, READ_TIMEOUT_MS = 50, JOYSTICK_CENTRE_KEY = 49, JOYSTICK_DIRECTION_MAX = 8 };

struct KeyCode {
    int pressed;
    int released; // 0: the key reports no release
};

// Key values of the key frames, indexed by key code.
const KeyCode keyCodes[41] = {
    {0, 0},                                                              // no code 0
    {11, 0}, {12, 0}, {3, 0},   {4, 0},   {5, 0},                        // 1 to 5
    {6, 0},  {7, 8},  {9, 10},  {21, 0},  {22, 0},                       // 6 to 10
    {13, 0}, {14, 0}, {15, 0},  {16, 0},  {17, 18},                      // 11 to 15
    {19, 20}, {31, 0}, {32, 0}, {23, 0},  {24, 0},                       // 16 to 20
    {25, 0}, {26, 0}, {27, 28}, {29, 30}, {41, 0},                       // 21 to 25
    {42, 0}, {33, 0}, {34, 0},  {35, 0},  {36, 0},                       // 26 to 30
    {37, 38}, {39, 40}, {1, 0}, {2, 0},   {43, 0},                       // 31 to 35
    {44, 0}, {45, 0}, {46, 0},  {47, 0},  {48, 0},                       // 36 to 40
};

// The low byte of the sum of bytes 1 to 4, without the start byte: 200, 100, 0 and 0 add up to 300
// and give 44.
int checksum(const unsigned char *frame)
{
    return (frame[1] + frame[2] + frame[3] + frame[4]) & 0xFF;
}

// A frame of this protocol: its start byte, its checksum and a type it can have.
bool frameIsWhole(const unsigned char *frame)
{
    return frame[0] == KEYPAD_FRAME_START && checksum(frame) == frame[5] && frame[1] >= KEYPAD_FRAME_KEY &&
           frame[1] <= KEYPAD_FRAME_QUERY;
}

// Value 1 is a press and 0 a release. Code 7 gives 7 when pressed and 8 when released; code 1
// gives 11 and then 0, which sends nothing. The range check keeps the index inside the table.
int keyFrameValue(int code, int value)
{
    if (code < 1 || code > 40)
        return 0;
    if (value == 1)
        return keyCodes[code].pressed;
    if (value == 0)
        return keyCodes[code].released;
    return 0;
}

// Only code 1 counts: value 1 gives 59, 2 gives 60 and any other value 61.
int zoomFrameValue(int code, int value)
{
    if (code != 1)
        return 0;
    return value == 1 ? 59 : value == 2 ? 60 : 61;
}

int speedFrameValue(int code, int value)
{
    if (code == 1)
        return value == 1 ? 62 : 63;
    if (code == 2)
        return value == 1 ? 64 : 65;
    return 0;
}

} // namespace

// Each argument is cut to its low byte. The checksum is filled in last, once the bytes it covers
// are in place.
QByteArray makeKeypadFrame(int type, int code, int value, int data)
{
    unsigned char frame[KEYPAD_FRAME_LEN] = {KEYPAD_FRAME_START, (unsigned char)type, (unsigned char)code,
                                             (unsigned char)value, (unsigned char)data, 0};
    frame[5] = (unsigned char)checksum(frame);
    return QByteArray(reinterpret_cast<const char *>(frame), KEYPAD_FRAME_LEN);
}

serialport::serialport(QObject *parent) : QObject(parent)
{
    mThread = new QThread;
    // moveToThread() refuses an object that has a parent, so this one must be created without one.
    moveToThread(mThread);
    // The port and its timer are made on the link's thread, which alone touches them.
    connect(mThread, &QThread::started, this, [this] {
        initSerialPort();
        writeData();
    });
    // Started after the connect above, or the started signal could pass before anything listens
    // for it.
    mThread->start(QThread::InheritPriority);
}

// Must not run on the link's own thread: the blocking call below would wait for itself forever.
serialport::~serialport()
{
    // The port belongs to the link's thread: it closes there (which also removes the
    // port's lock file) before the thread ends.
    QMetaObject::invokeMethod(
        this,
        [this] {
            delete mPollTimer;
            mPollTimer = nullptr;
            if (mPort)
                mPort->close();
            delete mPort;
            mPort = nullptr;
        },
        Qt::BlockingQueuedConnection);
    mThread->quit();
    // The thread must have finished before its QThread object is deleted.
    mThread->wait();
    delete mThread;
}

void serialport::initSerialPort()
{
    mPort = new QSerialPort(this);
    mPort->setPortName(QString::fromStdString(devicePath(KEYPAD_DEVICE_PATH)));
    if (mPort->open(QIODevice::ReadWrite)) {
        mPort->setBaudRate(QSerialPort::Baud9600);
        mPort->setDataBits(QSerialPort::Data8);
        mPort->setStopBits(QSerialPort::OneStop);
        mPort->setParity(QSerialPort::NoParity);
        mPort->setFlowControl(QSerialPort::NoFlowControl);
    }
    // The timer runs even when the port did not open; readData() then returns at once on each
    // tick.
    mPollTimer = new QTimer(this);
    mPollTimer->setInterval(POLL_INTERVAL_MS);
    connect(mPollTimer, &QTimer::timeout, this, &serialport::readData, Qt::QueuedConnection);
    mPollTimer->start();
}

void serialport::readData()
{
    if (mInputState.load() < KEYPAD_INPUT_RELEASED || !mPort || !mPort->isOpen())
        return;
    // Everything waiting is handled now, in order: a burst from the controller must not
    // leave its last frames (the joystick's centre, a release) for later polls.
    mPending += mPort->readAll();
    bool waited = false;
    int held = mHeldPiece; // a piece of a frame left by the previous poll, not yet judged
    int pos = 0;
    for (;;) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(mPending.constData());
        int size = mPending.size();
        if (held > 0) {
            // The piece has waited a whole poll: when the bytes after it make a frame of
            // their own, its rest was lost on the line, and joined to that frame it could
            // pass the checksum by chance and eat it.
            int after = size - held;
            bool framed = after > 0 && bytes[held] == KEYPAD_FRAME_START;
            if (after == 0 || (framed && after < KEYPAD_FRAME_LEN)) {
                if (readMore(&waited))
                    continue;
                break; // judged at the next poll
            }
            if (framed && frameIsWhole(bytes + held))
                pos = held;
            held = 0;
        }
        // Bytes before a start byte are noise or the rest of a broken frame.
        int start = mPending.indexOf(char(KEYPAD_FRAME_START), pos);
        if (start < 0) {
            pos = size;
            break;
        }
        pos = start;
        // A frame may come in two pieces: wait briefly for the rest, else leave the
        // piece for the next poll.
        if (size - pos < KEYPAD_FRAME_LEN) {
            if (readMore(&waited))
                continue;
            break;
        }
        if (!frameIsWhole(bytes + pos)) {
            // Not a frame: resynchronise on the next start byte.
            ++pos;
            continue;
        }
        handleFrame(bytes + pos);
        pos += KEYPAD_FRAME_LEN;
    }
    mPending.remove(0, pos);
    mHeldPiece = held > 0 ? held : mPending.size();
}

bool serialport::readMore(bool *waited)
{
    if (*waited)
        return false;
    *waited = true;
    if (!mPort->waitForReadyRead(READ_TIMEOUT_MS))
        return false;
    mPending += mPort->readAll();
    return true;
}

void serialport::handleFrame(const unsigned char *frame)
{
    mKeyValue = 0;
    handleInput(frame);
    sendKeyValue(mKeyValue);
    mKeyValue = 0;
}

// Returns 0 for a frame it accepts, even one that yields no key, and -1 for one that is not valid.
// The key is only stored in mKeyValue, and the caller sends it.
int serialport::handleInput(const unsigned char *frame)
{
    if (!frameIsWhole(frame))
        return -1;
    int code = frame[2];
    int value = frame[3];
    switch (frame[1]) {
    case KEYPAD_FRAME_KEY:
        mKeyValue = keyFrameValue(code, value);
        return 0;
    case KEYPAD_FRAME_JOYSTICK:
        handleJoystick(frame);
        return 0;
    case KEYPAD_FRAME_ZOOM:
        mKeyValue = zoomFrameValue(code, value);
        return 0;
    case KEYPAD_FRAME_BUTTON:
        mKeyValue = code == 1 && value == 1 ? 58 : 0;
        return 0;
    case KEYPAD_FRAME_SPEED:
        mKeyValue = speedFrameValue(code, value);
        return 0;
    case KEYPAD_FRAME_NOP:
        return 0;
    case KEYPAD_FRAME_QUERY:
        // A query is answered with the same hello frame that is sent at start-up.
        writeData();
        return 0;
    default:
        return -1;
    }
}

void serialport::handleJoystick(const unsigned char *frame)
{
    mDirection = frame[3];
    // One byte holds both speeds, pan in the upper four bits and tilt in the lower: 0x35 gives pan
    // 3 and tilt 5, each from 0 to 15.
    mPanSpeed = frame[4] >> 4;
    mTiltSpeed = frame[4] & 0x0F;
    // A stick held still repeats the same frame; only a change of direction or speed goes any
    // further.
    if (mDirection == mPreviousDirection && mPanSpeed == mPreviousPanSpeed && mTiltSpeed == mPreviousTiltSpeed)
        return;
    // Directions 0 to 8 become keys 49 to 57, so direction 3 gives 52. A larger direction or a
    // code other than 1 gives no key, but the speeds are still emitted below.
    mKeyValue = frame[2] == 1 && mDirection <= JOYSTICK_DIRECTION_MAX ? JOYSTICK_CENTRE_KEY + mDirection : 0;
    mPreviousDirection = mDirection;
    mPreviousPanSpeed = mPanSpeed;
    mPreviousTiltSpeed = mTiltSpeed;
    emit speed(mPanSpeed, mTiltSpeed);
}

void serialport::sendKeyValue(int key)
{
    // 0 stands for no key, and 65 is the highest value the frame functions above produce.
    if (key >= 1 && key <= 65)
        emit sendSignal(key);
}

void serialport::writeFrame(const QByteArray &frame)
{
    if (!mPort || !mPort->isOpen())
        return;
    mPort->write(frame);
    mPort->flush();
}

void serialport::writeData()
{
    QByteArray hello = makeKeypadFrame(KEYPAD_FRAME_HELLO, 0, 0, 0);
    writeFrame(hello);
    qDebug() << "write is:" << hello.toHex(' ');
}

// Writes to the port, so it has to run on the link's thread like all other port access. Values
// other than 0 and 1 send nothing.
void serialport::setSound(int sound)
{
    if (sound == 0 || sound == 1)
        writeFrame(makeKeypadFrame(KEYPAD_FRAME_SOUND, sound, 0, 0));
}
