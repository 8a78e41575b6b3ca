/*
 * Starts kbd_gui directly, or links it where kbd_core will start it. Both ways first change the
 * test process's own environment, which the children inherit. The constructor does not wait for
 * the program to be ready; waitForLog can do that.
 */
#include "kbd_gui_process.h"

#include "wait_until.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

void setGuiTestEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("FONTCONFIG_FILE", KBD_SOURCE_DIR "/gui/fonts.conf", 1);
}

bool installGuiForCore(const TestRoot &root)
{
    setGuiTestEnvironment();
    // symlink does not replace an existing file, so a second call on the same root returns false.
    return ::symlink(builtProgram("kbd_gui").c_str(), root.path("/mnt/mtd/oem/bin/kbd_gui").c_str()) == 0;
}

KbdGuiProcess::KbdGuiProcess(const TestRoot &root) : mRoot(root)
{
    setGuiTestEnvironment();
    std::string program = builtProgram("kbd_gui");
    std::string logPath = root.path("/kbd_gui.log");
    mPid = startLoggedChild(logPath,
                            [&] { execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr)); });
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
    // Only 0 means still running; a pid (just ended) or -1 gives false.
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
