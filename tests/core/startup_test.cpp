#include "startup.h"
#include "video_limits.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(Startup, TotalMemoryFromFreeOutput)
{
    struct Case {
        const char *text;
        int total;
    } cases[] = {
        {"              total        used        free\nMem:            123          45          78\nSwap: 0 0 0\n", 123},
        {"Mem:      24102 1 2\n", 24102},
        {"junk Mem: 77", 77},
        {"no memory line here", -1},
        {"Mem:", -1},
        {"Mem:\n", 0}, // the piece is "Mem:\n", not "Mem:"
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseMemTotal(c.text), c.total) << c.text;
}

TEST(Startup, VideoLimitsFollowTheMemory)
{
    struct Case {
        int total;
        int large;
        uint32_t h264W, h264H, h265W, h265H, poolW, poolH;
    } cases[] = {
        {-1, 0, 2592, 1944, 2048, 1536, 2592, 1944},
        {130, 0, 2592, 1944, 2048, 1536, 2592, 1944},
        {131, 1, 1920, 1080, 1920, 1080, 1920, 1080},
    };
    for (const Case &c : cases) {
        selectVideoLimits(c.total);
        EXPECT_EQ(memTotal, c.total);
        EXPECT_EQ(largeMemory, c.large) << c.total;
        EXPECT_EQ(videoLimits.h264MaxWidth, c.h264W);
        EXPECT_EQ(videoLimits.h264MaxHeight, c.h264H);
        EXPECT_EQ(videoLimits.h265MaxWidth, c.h265W);
        EXPECT_EQ(videoLimits.h265MaxHeight, c.h265H);
        EXPECT_EQ(videoLimits.poolMaxWidth, c.poolW);
        EXPECT_EQ(videoLimits.poolMaxHeight, c.poolH) << c.total;
    }
}

namespace {

// Runs body in a child process with its output in a pipe; the child's wait status
// and output, or nothing when it did not end within the time (it is then killed).
struct ChildEnd {
    bool ended = false;
    int status = 0;
    std::string output;
};

template <typename Body> pid_t startChild(Body body, int *outputFd)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // a hanging child ends with the test
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        body();
        _exit(0);
    }
    close(pipeFds[1]);
    *outputFd = pipeFds[0];
    return pid;
}

ChildEnd waitChild(pid_t pid, int outputFd, std::chrono::steady_clock::time_point deadline)
{
    ChildEnd end;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &end.status, WNOHANG) == pid) {
            end.ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!end.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    char buffer[4096];
    ssize_t got;
    fcntl(outputFd, F_SETFL, O_NONBLOCK);
    while ((got = read(outputFd, buffer, sizeof buffer)) > 0)
        end.output.append(buffer, size_t(got));
    close(outputFd);
    return end;
}

// A real fault of each kind, so that returning from the handler meets it again.
// The page asked for above 2^31, where a 32-bit target keeps its libraries and stack:
// the logged address must not turn negative there. Its address goes out first.
void segmentationFault()
{
    void *page = mmap(reinterpret_cast<void *>(uintptr_t{0xA0000000}), 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
    std::printf("fault at info.si_addr,0x%08" PRIXPTR " signum = %d\n", reinterpret_cast<uintptr_t>(page), SIGSEGV);
    std::fflush(stdout);
    *static_cast<volatile char *>(page) = 1;
}

void busError()
{
    FILE *file = tmpfile();
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0); // beyond the empty file's end
    (void)*static_cast<volatile char *>(page);
}

void illegalInstruction()
{
    __builtin_trap();
}

#if defined(__x86_64__) || defined(__i386__)
void arithmeticFault()
{
    int zero = 0, quotient = 1;
    // The processor's own division, which traps (C's would be undefined behaviour).
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx");
}
#endif

} // namespace

TEST(Startup, FaultSignalsAreLoggedAndThenEndTheProcess)
{
    struct Case {
        int signalNumber;
        void (*fault)();
    } cases[] = {
        {SIGSEGV, segmentationFault},
        {SIGBUS, busError},
        {SIGILL, illegalInstruction},
#if defined(__x86_64__) || defined(__i386__)
        {SIGFPE, arithmeticFault},
#endif
    };
    struct Running {
        int signalNumber;
        pid_t pid;
        int outputFd;
    };
    std::vector<Running> children;
    for (const Case &c : cases) {
        int outputFd = -1;
        pid_t pid = startChild(
            [&] {
                setSignal();
                c.fault();
            },
            &outputFd);
        ASSERT_GT(pid, 0);
        children.push_back({c.signalNumber, pid, outputFd});
    }
    // The handler logs and waits 5 s; with the default action back the fault then ends it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(9);
    for (const Running &child : children) {
        ChildEnd end = waitChild(child.pid, child.outputFd, deadline);
        EXPECT_TRUE(end.ended) << "signal " << child.signalNumber << " hangs the process";
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == child.signalNumber) << child.signalNumber;
        EXPECT_NE(end.output.find("Application capture signal:" + std::to_string(child.signalNumber)), std::string::npos)
            << end.output;
        if (child.signalNumber == SIGSEGV) {
            size_t at = end.output.find("fault at ");
            ASSERT_NE(at, std::string::npos) << end.output;
            std::string logged = end.output.substr(at + 9, end.output.find('\n', at) - at - 9);
            EXPECT_NE(end.output.find(logged, end.output.find('\n', at)), std::string::npos) << end.output;
        }
    }
}

TEST(Startup, AlarmReachesOnlyTheThreadThatWaitsForIt)
{
    int outputFd = -1;
    pid_t pid = startChild(
        [] {
            startReconnectThread();
            setSignal();
            // A thread started afterwards, as every other thread of the service is.
            std::atomic<int> interrupted{0};
            std::thread worker([&] { interrupted += poll(nullptr, 0, 2000) != 0; });
            alarm(1);
            interrupted += poll(nullptr, 0, 2000) != 0; // SIGALRM here would end it early with EINTR
            worker.join();
            std::fflush(stdout);
            _exit(interrupted);
        },
        &outputFd);
    ASSERT_GT(pid, 0);
    ChildEnd end = waitChild(pid, outputFd, std::chrono::steady_clock::now() + std::chrono::seconds(8));
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(WIFEXITED(end.status)) << end.status;
    EXPECT_EQ(WEXITSTATUS(end.status), 0) << "a thread's wait was cut short by the alarm";
    EXPECT_NE(end.output.find("Recive Device Disconnect Msg..."), std::string::npos) << end.output;
}
