#include "command_runner.h"

#include "device_path.h"
#include "log.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::mutex logMutex;

const char *const devicePrefixes[] = {"/mnt/", "/tmp/", "/dev/"};
const char *const localTools[] = {"free", "cp", "rm", "mkdir"};

bool startsWithDevicePrefix(const std::string &text, size_t at)
{
    for (const char *prefix : devicePrefixes) {
        if (text.compare(at, std::strlen(prefix), prefix) == 0)
            return true;
    }
    return false;
}

std::string shellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int statusToResult(int status)
{
    if (status == -1)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void appendToLog(const std::string &root, const std::string &command)
{
    const char *logName = std::getenv("KBD_COMMAND_LOG");
    std::string path = logName && *logName ? std::string(logName) : root + "/commands.log";
    std::lock_guard<std::mutex> lock(logMutex);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        KBD_LOG_SYSERR("open command log %s failed", path.c_str());
        return;
    }
    std::string line = command + "\n";
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        KBD_LOG_SYSERR("write command log failed");
    ::close(fd);
}

bool cannedResult(const std::string &command, int *result)
{
    const char *name = std::getenv("KBD_COMMAND_RESULTS");
    if (!name || !*name)
        return false;
    std::ifstream file(name);
    std::string line;
    while (std::getline(file, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        if (line.compare(space + 1, std::string::npos, command) == 0) {
            *result = std::atoi(line.substr(0, space).c_str());
            return true;
        }
    }
    return false;
}

std::string firstWord(const std::string &command)
{
    size_t begin = command.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    size_t end = command.find_first_of(" \t&;|<>", begin);
    return command.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool listed(const char *list, const std::string &word)
{
    if (!list)
        return false;
    std::istringstream words(list);
    std::string item;
    while (words >> item) {
        if (item == word)
            return true;
    }
    return false;
}

bool runsLocally(const std::string &program)
{
    for (const char *tool : localTools) {
        if (program == tool)
            return true;
    }
    if (listed(std::getenv("KBD_COMMAND_ALLOW"), program))
        return true;
    if (!program.empty() && program[0] == '/' && startsWithDevicePrefix(program, 0))
        return ::access(devicePath(program).c_str(), X_OK) == 0;
    return false;
}

// The service restarts the web server with "killall -9 boa". Under a root that must not
// reach anything on this machine by name: the web server's stand-in keeps its pid in
// the root, and only that process is stopped, and only while it still is the stand-in
// serving this root. The result is 0, as for the other recorded commands.
const char *const webServerStopCommand = "killall -9 boa";

// True while the process exists and has not ended (a zombie has ended).
bool processAlive(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return false;
    size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z' && stat[name + 2] != 'X';
}

// The words of a live process's command line; empty once it has ended. Right after an
// exec the kernel shows an empty line for a moment.
std::string processCommandLine(long pid)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string words((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!words.empty()) {
            std::replace(words.begin(), words.end(), '\0', ' ');
            return words;
        }
        if (!processAlive(pid))
            break;
        usleep(10 * 1000);
    }
    return std::string();
}

int stopWebServerStandIn(const std::string &root)
{
    std::string pidFile = root + "/tmp/boa.pid";
    long pid = 0;
    {
        std::ifstream file(pidFile);
        if (!(file >> pid) || pid <= 1)
            return 0;
    }
    ::unlink(pidFile.c_str());
    std::string words = processCommandLine(pid);
    if (words.find("httpd") == std::string::npos || words.find("-h " + root + "/") == std::string::npos)
        return 0;
    if (::kill(pid_t(pid), SIGKILL) != 0)
        return 0;
    // Gone before the next server binds its port.
    for (int i = 0; i < 100 && processAlive(pid); ++i)
        usleep(10 * 1000);
    return 0;
}

// The service keeps SIGALRM (its reconnect timer) blocked in all threads but one; a
// command must not inherit that, since programs such as the web server time out by
// alarm(). During the command this thread takes the signal, whose handler only
// hands it on.
int systemWithAlarm(const std::string &line)
{
    sigset_t alarmOnly, previous;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &previous);
    int status = std::system(line.c_str());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

// The line goes to the shell with `shellPrefix` in front; the log, the canned results
// and the local-action check see the command alone.
int runThroughShell(const std::string &command, const std::string &shellPrefix)
{
    std::string root = deviceRoot();
    if (root.empty())
        return statusToResult(systemWithAlarm(shellPrefix + command));

    appendToLog(root, command);
    int result = 0;
    if (cannedResult(command, &result))
        return result;
    const char *mode = std::getenv("KBD_COMMAND_RUN");
    if (mode && std::strcmp(mode, "none") == 0)
        return 0;
    if (command == webServerStopCommand)
        return stopWebServerStandIn(root);
    if (!runsLocally(firstWord(command)))
        return 0;
    return statusToResult(systemWithAlarm(shellPrefix + rootedCommandLine(command)));
}

} // namespace

std::string rootedCommandLine(const std::string &command)
{
    std::string root = deviceRoot();
    if (root.empty())
        return command;
    std::string quotedRoot = shellQuote(root);
    std::string out;
    for (size_t i = 0; i < command.size(); ++i) {
        bool wordStart = i == 0 || std::strchr(" \t<>=;&|", command[i - 1]) != nullptr;
        if (wordStart && startsWithDevicePrefix(command, i))
            out += quotedRoot;
        out += command[i];
    }
    return out;
}

int runCommand(const std::string &command)
{
    return runThroughShell(command, std::string());
}

int runCommandWithUmask(const std::string &command, mode_t mask)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "umask %03o; ", unsigned(mask & 0777));
    return runThroughShell(command, prefix);
}
