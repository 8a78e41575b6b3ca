// The keypad and joystick controller for the local run: a pseudo-terminal linked at
// LINK (the device's "/dev/ttyAMA2" under its root), fed with the controller's frames
// for the keys typed on this terminal (keypad_keys: arrows as the joystick, digits, a
// few named keys). Prints its key map, each frame it sends and what kbd_gui sends back.
//   keypad_double LINK [HOLD_MS]   (HOLD_MS: how long a held key stays pressed after
//                                   its last repeat, default 700)
// Runs until SIGINT or SIGTERM; the end of its input leaves the keypad idle.
#include "keypad_keys.h"
#include "serialport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A sequence begun (an escape) but not finished within this time stands for no key.
const auto unfinishedSequence = std::chrono::milliseconds(50);

volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// This terminal without line editing and echo while the keypad runs; signals (Ctrl-C)
// and output processing stay as they were.
class KeyboardInput {
public:
    KeyboardInput()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mSaved) != 0)
            return;
        termios raw = mSaved;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        mChanged = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~KeyboardInput()
    {
        if (mChanged)
            tcsetattr(STDIN_FILENO, TCSANOW, &mSaved);
    }
    KeyboardInput(const KeyboardInput &) = delete;
    KeyboardInput &operator=(const KeyboardInput &) = delete;

private:
    termios mSaved{};
    bool mChanged = false;
};

// The controller's end of the serial line: a pseudo-terminal whose other end is linked
// where the GUI program opens its port. The double keeps that end open itself, so the
// line stays up while the GUI program starts, restarts or is gone.
class SerialLine {
public:
    explicit SerialLine(const std::string &link) : mLink(link)
    {
        mMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (mMaster < 0 || grantpt(mMaster) != 0 || unlockpt(mMaster) != 0)
            return;
        const char *name = ptsname(mMaster);
        if (!name)
            return;
        mSlaveName = name;
        mSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (mSlave < 0 || tcgetattr(mSlave, &settings) != 0)
            return;
        cfmakeraw(&settings);
        tcsetattr(mSlave, TCSANOW, &settings);
        struct stat existing;
        if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            std::fprintf(stderr, "keypad_double: %s exists and is no link\n", link.c_str());
            return;
        }
        unlink(link.c_str());
        mLinked = symlink(name, link.c_str()) == 0;
    }
    ~SerialLine()
    {
        char target[256] = {};
        if (mLinked && readlink(mLink.c_str(), target, sizeof target - 1) > 0 && mSlaveName == target)
            unlink(mLink.c_str());
        if (mSlave >= 0)
            close(mSlave);
        if (mMaster >= 0)
            close(mMaster);
    }
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    bool ready() const { return mLinked; }
    int fd() const { return mMaster; }
    const std::string &slaveName() const { return mSlaveName; }
    bool send(const std::string &frame) const
    {
        return write(mMaster, frame.data(), frame.size()) == ssize_t(frame.size());
    }

private:
    std::string mLink;
    std::string mSlaveName;
    int mMaster = -1;
    int mSlave = -1;
    bool mLinked = false;
};

void say(const std::string &what, const std::string &frame)
{
    std::printf("%-30s %s\n", what.c_str(), keypadHex(frame).c_str());
    std::fflush(stdout);
}

void sendFrame(const SerialLine &line, const std::string &name, const std::string &frame)
{
    if (line.send(frame))
        say("  " + name, frame);
    else
        std::fprintf(stderr, "keypad_double: writing the frame failed: %s\n", std::strerror(errno));
}

// What kbd_gui wrote on the line, one frame at a time.
void reportGuiFrames(std::string &received)
{
    for (;;) {
        size_t start = received.find(char(KEYPAD_FRAME_START));
        received.erase(0, start == std::string::npos ? received.size() : start);
        if (received.size() < KEYPAD_FRAME_LEN)
            return;
        std::string frame = received.substr(0, KEYPAD_FRAME_LEN);
        received.erase(0, KEYPAD_FRAME_LEN);
        int type = (unsigned char)frame[1];
        if (type == KEYPAD_FRAME_HELLO)
            say("kbd_gui greeted the keypad", frame);
        else if (type == KEYPAD_FRAME_SOUND)
            say(std::string("kbd_gui set the key beep ") + (frame[2] == 0 ? "on" : "off"), frame);
        else
            say("kbd_gui sent", frame);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s LINK [HOLD_MS]\n", argv[0]);
        return 2;
    }
    const auto hold = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 700);
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    SerialLine line(argv[1]);
    if (!line.ready()) {
        std::fprintf(stderr, "keypad_double: cannot make the line at %s\n", argv[1]);
        return 1;
    }
    std::printf("keypad on %s (%s); keys:\n%s", argv[1], line.slaveName().c_str(), keypadKeyMap().c_str());
    std::fflush(stdout);
    KeyboardInput keyboard;

    std::string typed, received;
    const KeypadKey *heldKey = nullptr;
    Clock::time_point heldUntil, typedAt;
    bool inputOpen = true;
    while (!stopRequested) {
        pollfd fds[2] = {{line.fd(), POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        int timeoutMs = -1;
        if (heldKey || !typed.empty())
            timeoutMs = 10;
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            break;
        char buffer[256];
        if (fds[0].revents & POLLIN) {
            ssize_t got = read(line.fd(), buffer, sizeof buffer);
            if (got > 0) {
                received.append(buffer, size_t(got));
                reportGuiFrames(received);
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got > 0) {
                typed.append(buffer, size_t(got));
                typedAt = Clock::now();
            } else if (got == 0 || errno != EINTR) {
                inputOpen = false;
            }
        }
        while (!typed.empty()) {
            size_t used = 0;
            const KeypadKey *key = keypadKeyTyped(typed, &used);
            if (used == 0) {
                if (Clock::now() - typedAt < unfinishedSequence)
                    break;
                used = 1; // an escape on its own
            }
            typed.erase(0, used);
            if (!key)
                continue;
            if (key == heldKey) {
                // The terminal repeats a key held down: it stays pressed.
                heldUntil = Clock::now() + hold;
                continue;
            }
            // Another direction of the same joystick or rocker needs no release first.
            if (heldKey && (key->type != heldKey->type || key->code != heldKey->code))
                sendFrame(line, std::string(heldKey->name) + " released", keypadReleaseFrame(*heldKey));
            heldKey = nullptr;
            sendFrame(line, key->name, keypadPressFrame(*key));
            if (key->held) {
                heldKey = key;
                heldUntil = Clock::now() + hold;
            }
        }
        if (heldKey && Clock::now() >= heldUntil) {
            sendFrame(line, std::string(heldKey->name) + " released", keypadReleaseFrame(*heldKey));
            heldKey = nullptr;
        }
    }
    return 0;
}
