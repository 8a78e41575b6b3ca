// The keypad and joystick controller on "/dev/ttyAMA2", owned by a thread of its own:
// it greets the controller, takes every whole 6-byte frame waiting at each 100 ms poll,
// turns each into a key value (1 to 65) and joystick speeds for the GUI thread, answers
// queries and sends the key-beep setting.
#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>

class QSerialPort;
class QThread;
class QTimer;

#define KEYPAD_DEVICE_PATH "/dev/ttyAMA2"

enum { KEYPAD_FRAME_LEN = 6, KEYPAD_FRAME_START = 0xFF };

enum KeypadFrameType {
    KEYPAD_FRAME_KEY = 1,
    KEYPAD_FRAME_JOYSTICK = 2,
    KEYPAD_FRAME_ZOOM = 3,
    KEYPAD_FRAME_BUTTON = 4,
    KEYPAD_FRAME_SPEED = 7,
    KEYPAD_FRAME_NOP = 8,
    KEYPAD_FRAME_QUERY = 17,
    KEYPAD_FRAME_HELLO = 0x80,
    KEYPAD_FRAME_SOUND = 0x84,
};

// Input states, driven by the start-up.
enum { KEYPAD_INPUT_CREATED = 0, KEYPAD_INPUT_SHOWN = 1, KEYPAD_INPUT_RELEASED = 2 };

// A frame of the controller's protocol: start byte, type, code, value, data and the
// sum of bytes 1 to 4.
QByteArray makeKeypadFrame(int type, int code, int value, int data);

class serialport : public QObject {
    Q_OBJECT

public:
    explicit serialport(QObject *parent = nullptr);
    ~serialport() override;

    void setInputState(int state) { mInputState.store(state); }
    int inputState() const { return mInputState.load(); }

    // Checks one frame and sets the key value; 0 accepted, -1 refused.
    int handleInput(const unsigned char *frame);
    void sendKeyValue(int key);

signals:
    void speed(int pan, int tilt);
    void sendSignal(int key);

public slots:
    void readData();
    void writeData();
    void setSound(int sound);

private:
    void initSerialPort();
    void writeFrame(const QByteArray &frame);
    void handleJoystick(const unsigned char *frame);
    void handleFrame(const unsigned char *frame);
    // Waits briefly, once per poll, for more bytes; true when some came.
    bool readMore(bool *waited);

    std::atomic<int> mInputState{KEYPAD_INPUT_CREATED}; // written by the GUI thread
    int mKeyValue = 0;
    QThread *mThread = nullptr;
    // Created and used on the link's thread only.
    QSerialPort *mPort = nullptr;
    QTimer *mPollTimer = nullptr;
    // Bytes read from the port and not yet handled: between polls only the start of a
    // frame whose rest has not come (and the start of the next, while they tell nothing).
    QByteArray mPending;
    int mHeldPiece = 0; // the start of mPending that a poll has left, not yet judged
    int mDirection = 0, mPanSpeed = 0, mTiltSpeed = 0;
    int mPreviousDirection = 0, mPreviousPanSpeed = 0, mPreviousTiltSpeed = 0;
};
