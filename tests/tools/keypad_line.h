// The keypad and joystick controller of a test: a pseudo-terminal (socat) at
// "/dev/ttyAMA2" under the current device root, whose other end the test writes
// frames to and reads the GUI program's frames from.
#pragma once

#include <string>
#include <sys/types.h>

class KeypadLine {
public:
    KeypadLine();
    // Stops socat and removes the lock file that Qt's serial port leaves for the line
    // when its program was killed.
    ~KeypadLine();
    KeypadLine(const KeypadLine &) = delete;
    KeypadLine &operator=(const KeypadLine &) = delete;

    bool ready() const { return mPid > 0; }
    bool send(const std::string &bytes);
    // What the GUI program wrote: `count` bytes, fewer when the time ran out.
    std::string read(size_t count, int timeoutMs = 3000);
    // True when nothing arrives within the time.
    bool silentFor(int ms);

    std::string devicePathName() const; // the line under the root
    // The lock files Qt's serial port may leave for the line.
    static std::string lockFileFor(const std::string &linePath, const char *lockDirectory = "/run/lock");

private:
    pid_t mPid = -1;
    int mFd = -1;
};

// Frames of the controller's protocol, as bytes: FF type code value data checksum.
std::string keypadFrame(int type, int code, int value, int data = 0);
std::string keypadBytes(std::initializer_list<int> bytes);
