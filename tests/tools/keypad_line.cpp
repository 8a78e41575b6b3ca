/*
 * Runs socat as a child that joins a pseudo-terminal to one end of a socket pair, while the test
 * reads and writes the other end. The constructor returns once the line's link exists or the
 * attempt has failed, so ready() has to be checked before use. The destructor ends the child
 * before it clears away the link and lock files.
 */
#include "keypad_line.h"

#include "device_path.h"
#include "local_socket.h"
#include "test_deadline.h"
#include "wait_until.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

KeypadLine::KeypadLine()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // A link left from an earlier run is removed first, since the wait below would take it for the
    // new one.
    std::string line = devicePathName();
    ::unlink(line.c_str());
    std::string pty = "PTY,link=" + line + ",raw,echo=0,wait-slave";
    mPid = fork();
    if (mPid == 0) {
        // Without this, socat would outlive a test that crashes or is killed before the destructor
        // runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(ends[1], 3); // dup2 clears close-on-exec on the copy
        closefrom(4);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("socat", "socat", pty.c_str(), "FD:3", static_cast<char *>(nullptr));
        // If socat cannot be started, the child must leave without running the exit handlers it
        // copied from the test.
        _exit(127);
    }
    ::close(ends[1]);
    mFd = ends[0];
    struct stat status;
    // lstat looks for the link itself, whatever it points to.
    if (mPid < 0 || !waitUntil([&] { return ::lstat(line.c_str(), &status) == 0; }, 5000)) {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }
}

KeypadLine::~KeypadLine()
{
    // The check matters: after a failed start mPid is -1, and kill with -1 signals every process
    // the user may signal.
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    if (mFd >= 0)
        ::close(mFd);
    std::string line = devicePathName();
    ::unlink(line.c_str());
    for (const char *directory : {"/run/lock", "/var/lock"})
        ::unlink(lockFileFor(line, directory).c_str());
}

std::string KeypadLine::devicePathName() const
{
    return devicePath("/dev/ttyAMA2");
}

std::string KeypadLine::lockFileFor(const std::string &linePath, const char *lockDirectory)
{
    // Qt names the lock after the line, its "/dev/" left out and "/" turned into "_".
    std::string name = linePath.rfind("/dev/", 0) == 0 ? linePath.substr(5) : linePath;
    // "/dev/ttyAMA2" gives "LCK..ttyAMA2", but under a root such as "/tmp/r" the prefix does not
    // match and the name becomes "LCK.._tmp_r_dev_ttyAMA2".
    std::replace(name.begin(), name.end(), '/', '_');
    return std::string(lockDirectory) + "/LCK.." + name;
}

bool KeypadLine::send(const std::string &bytes)
{
    return mFd >= 0 && writeAllToSocket(mFd, bytes.data(), bytes.size()) == 0;
}

std::string KeypadLine::read(size_t count, int timeoutMs)
{
    std::string bytes(count, '\0');
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    ssize_t got = mFd >= 0 ? readAllFromSocket(mFd, bytes.data(), count, deadline) : 0;
    // A failed read ends up as an empty string, the same as a timeout with nothing received.
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}

bool KeypadLine::silentFor(int ms)
{
    // A byte that does arrive is consumed, so a later read starts after it.
    return read(1, ms).empty();
}

std::string keypadFrame(int type, int code, int value, int data)
{
    // The checksum leaves out the FF and keeps the low byte of the sum: 200 + 100 + 1 + 0 is 301,
    // sent as 45.
    return keypadBytes({0xFF, type, code, value, data, (type + code + value + data) & 0xFF});
}

std::string keypadBytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int byte : bytes)
        out.push_back(char(byte));
    return out;
}
