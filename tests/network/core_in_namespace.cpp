#include "core_in_namespace.h"

#include "gui_double.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

CoreInNamespace::CoreInNamespace(const TestRoot &root, const NetNamespace &net) : mRoot(root)
{
    std::string program = builtProgram("kbd_core");
    std::string logPath = root.path("/kbd_core.log");
    std::string path = std::string(KBD_SOURCE_DIR) + "/tests/network/fixtures/bin:" + std::getenv("PATH");
    mPid = fork();
    if (mPid == 0) {
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        setenv("PATH", path.c_str(), 1);
        setenv("KBD_COMMAND_ALLOW", "udhcpc", 1);
        execlp("ip", "ip", "netns", "exec", net.device().c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mPid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
            mPid = -1; // ended on its own
            break;
        }
        int fd = guiConnect();
        if (fd >= 0) {
            close(fd);
            mServing = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CoreInNamespace::~CoreInNamespace()
{
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

std::string CoreInNamespace::log() const
{
    return mRoot.readFile("/kbd_core.log");
}
