/*
 * Runs the built kbd_core as a child process for a test and watches it through its socket and its
 * log. The constructor returns once the program accepts a connection, has ended or has used up the
 * wait; the destructor kills its process group. The wait functions poll the log or the recorded
 * commands until a condition holds or time runs out.
 */
#include "kbd_core_process.h"

#include "gui_double.h"
#include "wait_until.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

KbdCoreProcess::KbdCoreProcess(const TestRoot &root, const KbdCoreOptions &options) : mRoot(root)
{
    std::string program = builtProgram("kbd_core");
    std::string logPath = root.path("/kbd_core.log");
    mPid = startLoggedChild(logPath, [&] {
        // A process group of its own: the programs it starts (the web server stand-in,
        // kbd_gui) end with it.
        setpgid(0, 0);
        // Set in the child, so the test's own environment stays unchanged.
        for (const auto &variable : options.environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        if (!options.netns.empty())
            execlp("ip", "ip", "netns", "exec", options.netns.c_str(), program.c_str(), static_cast<char *>(nullptr));
        else
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    });
    mServing = waitUntil(
        [this] {
            // An early exit also ends the wait, and mPid > 0 below then makes mServing false. The
            // child is reaped here, so -1 keeps the destructor from signalling a process id that
            // may be in use again.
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
        // The negative id signals the whole group; waitpid then reaps the direct child.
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

bool waitForCommand(const TestRoot &root, const std::string &command, int timeoutMs)
{
    return waitUntil(
        [&] {
            // Held in a local so that both iterators belong to the same vector. The whole command
            // must match, not a part of it.
            std::vector<std::string> commands = root.commands();
            return std::find(commands.begin(), commands.end(), command) != commands.end();
        },
        timeoutMs);
}
