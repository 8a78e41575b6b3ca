#include "kbd_gui_process.h"

#include "wait_until.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

void setGuiTestEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("FONTCONFIG_FILE", KBD_SOURCE_DIR "/gui/fonts.conf", 1);
}

KbdGuiProcess::KbdGuiProcess(const TestRoot &root) : mRoot(root)
{
    setGuiTestEnvironment();
    std::string program = builtProgram("kbd_gui");
    std::string logPath = root.path("/kbd_gui.log");
    mPid = fork();
    if (mPid == 0) {
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
}

KbdGuiProcess::~KbdGuiProcess()
{
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

bool KbdGuiProcess::running() const
{
    return mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0;
}

std::string KbdGuiProcess::log() const
{
    return mRoot.readFile("/kbd_gui.log");
}

bool KbdGuiProcess::waitForLog(const std::string &text, int timeoutMs) const
{
    return waitUntil([&] { return log().find(text) != std::string::npos; }, timeoutMs);
}
