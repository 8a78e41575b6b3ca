#include "startup.h"

#include "command_runner.h"
#include "device_files.h"
#include "device_path.h"
#include "front_end.h"
#include "log.h"
#include "main_thread.h"
#include "pthread_detached.h"
#include "reconnect_timer.h"
#include "video_limits.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int memTotal = -1;
int largeMemory = 0;

namespace {

// Signal handlers may only use async-signal-safe calls: they format by hand and write(2).
class SignalLine {
public:
    void text(const char *s)
    {
        while (*s && mLength < sizeof mBuffer - 1)
            mBuffer[mLength++] = *s++;
    }
    void number(long value, int base = 10, int width = 0)
    {
        if (value < 0)
            text("-");
        unsignedNumber(value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value), base,
                       width);
    }
    // Addresses too: on a 32-bit target half of them (the stack, the libraries) are
    // above the largest long.
    void unsignedNumber(unsigned long magnitude, int base = 10, int width = 0)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789ABCDEF"[magnitude % unsigned(base)];
            magnitude /= unsigned(base);
        } while (magnitude && count < int(sizeof digits));
        while (count < width && count < int(sizeof digits))
            digits[count++] = '0';
        while (count > 0 && mLength < sizeof mBuffer - 1)
            mBuffer[mLength++] = digits[--count];
    }
    void writeError(const char *function, int line)
    {
        SignalLine out;
        out.text("\033[31m[startup.cpp-");
        out.text(function);
        out.text(":");
        out.number(line);
        out.text("] ");
        out.text(mBuffer);
        out.text("\033[0m\n");
        ssize_t ignored = ::write(STDOUT_FILENO, out.mBuffer, out.mLength);
        (void)ignored;
    }

private:
    char mBuffer[256] = {};
    size_t mLength = 0;
};

void signalHandler(int signalNumber)
{
    SignalLine line;
    line.text("Application capture signal:");
    line.number(signalNumber);
    line.text(",pid:");
    line.number(getpid());
    line.writeError(__func__, __LINE__);
    sleep(5);
}

// Also for the other faults of an instruction (SIGBUS, SIGFPE, SIGILL), which the
// processor raises again on return just the same.
void sigSegvHandler(int signalNumber, siginfo_t *info, void *)
{
    SignalLine code;
    code.text("info.si_code,");
    code.number(info->si_code);
    bool segv = signalNumber == SIGSEGV;
    code.text(segv && info->si_code == SEGV_MAPERR   ? " (SEGV_MAPERR)"
              : segv && info->si_code == SEGV_ACCERR ? " (SEGV_ACCERR)"
                                                     : " ()");
    code.writeError(__func__, __LINE__);
    SignalLine address;
    address.text("info.si_addr,0x");
    address.unsignedNumber(reinterpret_cast<uintptr_t>(info->si_addr), 16, 8);
    address.text(" signum = ");
    address.number(signalNumber);
    address.writeError(__func__, __LINE__);
    signalHandler(signalNumber);
    // Returning re-runs the faulting instruction: with the default action back in
    // place the process ends there (with a core dump) instead of faulting forever.
    signal(signalNumber, SIG_DFL);
}

void sigalrmHandle(int)
{
    reconnectTimerExpired();
}

void *reconnectThread(void *)
{
    // The one thread that takes SIGALRM: elsewhere it would cut short whatever
    // system call that thread waits in.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    for (;;) {
        reconnectTimerWaitExpiry();
        KBD_LOG_INFO("Recive Device Disconnect Msg...");
        handleDeviceDisconnect(mainLoop);
    }
    return nullptr;
}

} // namespace

void setSignal()
{
    for (int signalNumber = 1; signalNumber < 32; ++signalNumber) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        sigemptyset(&action.sa_mask);
        switch (signalNumber) {
        case SIGPIPE:
            action.sa_handler = SIG_IGN;
            break;
        case SIGCHLD:
            // Left at its default: ignoring it makes system() and pclose() report -1
            // for commands that ran, and every command would look failed.
            continue;
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
            action.sa_sigaction = sigSegvHandler;
            action.sa_flags = SA_SIGINFO;
            break;
        case SIGALRM:
            action.sa_handler = sigalrmHandle;
            break;
        default:
            action.sa_handler = signalHandler;
            break;
        }
        sigaction(signalNumber, &action, nullptr); // SIGKILL and SIGSTOP refuse; that is fine
    }
}

int parseMemTotal(const std::string &text)
{
    size_t at = text.find("Mem:");
    if (at == std::string::npos)
        return -1;
    std::string rest = text.substr(at);
    size_t position = 0;
    bool seenMem = false;
    while (position < rest.size()) {
        size_t end = rest.find(' ', position);
        if (end == std::string::npos)
            end = rest.size();
        std::string piece = rest.substr(position, end - position);
        position = end + 1;
        if (piece.empty())
            continue;
        if (!seenMem) {
            if (piece != "Mem:")
                return 0;
            seenMem = true;
            continue;
        }
        return std::atoi(piece.c_str());
    }
    return -1;
}

int getMemTotal()
{
    runCommand("free -m > " MEM_TEMP_FILE_PATH);
    FILE *file = std::fopen(devicePath(MEM_TEMP_FILE_PATH).c_str(), "r");
    if (!file)
        return -1;
    char buffer[1025];
    size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return parseMemTotal(std::string(buffer, got));
}

void selectVideoLimits(int total)
{
    memTotal = total;
    largeMemory = total > VIDEO_LARGE_MEMORY_MB ? 1 : 0;
    videoLimits = videoLimitsForMemory(total);
}

int startReconnectThread()
{
    if (reconnectTimerInit() != 0)
        return -1;
    // Blocked in this thread and so in every thread it starts from now on; the
    // reconnect thread unblocks it for itself.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    return createDetachedThread(nullptr, nullptr, reconnectThread);
}

void handleDeviceDisconnect(MainThread *mainThread)
{
    if (!mainThread || !mainThread->mFrontEnd)
        return;
    FrontEndMsg message;
    std::memset(&message, 0, sizeof message);
    message.type = FRONT_END_MSG_ONVIF_CONNECT_FAILED;
    mainThread->mFrontEnd->setFrontEndEvent(message);
    sleep(1);
    message.type = FRONT_END_WORK_UPDATE_DEV;
    mainThread->postFrontEndWork(message);
}

void ensureStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd)
            return;
    }
}
