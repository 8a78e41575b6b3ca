#include "kbd_core_process.h"

#include "gui_double.h"
#include "wait_until.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

KbdCoreProcess::KbdCoreProcess(const TestRoot &root, const KbdCoreOptions &options) : mRoot(root)
{
    std::string program = builtProgram("kbd_core");
    std::string logPath = root.path("/kbd_core.log");
    mPid = fork();
    if (mPid == 0) {
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        // Nothing of the test (the stand-in cameras' listening sockets above all) may
        // live on in the service.
        closefrom(STDERR_FILENO + 1);
        // A process group of its own: the programs it starts (the web server stand-in)
        // end with it.
        setpgid(0, 0);
        // A test that dies (a sanitizer stops it at once) takes the service with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const auto &variable : options.environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        if (!options.netns.empty())
            execlp("ip", "ip", "netns", "exec", options.netns.c_str(), program.c_str(), static_cast<char *>(nullptr));
        else
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    mServing = waitUntil(
        [this] {
            if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
                mPid = -1; // ended on its own
                return true;
            }
            int fd = guiConnect();
            if (fd < 0)
                return false;
            close(fd);
            return true;
        },
        10000) &&
               mPid > 0;
}

KbdCoreProcess::~KbdCoreProcess()
{
    if (mPid > 0) {
        kill(-mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

std::string KbdCoreProcess::log() const
{
    return mRoot.readFile("/kbd_core.log");
}

bool KbdCoreProcess::waitForLog(const std::string &text, int timeoutMs) const
{
    return waitUntil([&] { return log().find(text) != std::string::npos; }, timeoutMs);
}

bool waitForCommands(const TestRoot &root, size_t count, int timeoutMs)
{
    return waitUntil([&] { return root.commands().size() >= count; }, timeoutMs);
}
