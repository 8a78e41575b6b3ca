/*
 * Builds a throwaway device root under the system's temporary folder and points the process
 * environment at it, so code and child processes started afterwards find it through KBD_ROOT.
 * Device paths become real ones by plain prefixing with the root, which the file and log helpers
 * build on. The environment is shared by the whole process, so only one root can be in effect at a
 * time.
 */
#include "test_root.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TestRoot::TestRoot()
{
    // mkdtemp overwrites the six X characters in place, so the string must be writable and
    // afterwards holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "kbd-root-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    mRoot = pattern;
    fs::copy(fs::path(KBD_SOURCE_DIR) / "platform/rootfs", mRoot, fs::copy_options::recursive);
    for (const char *dir : {"/mnt/mtd/param/config", "/mnt/mtd/oem/bin", "/tmp", "/dev"})
        fs::create_directories(mRoot + dir);
    // Needs the config folder made just above; copy_file throws if the target already exists.
    fs::copy_file(mRoot + "/mnt/mtd/param/default/config.xml", mRoot + "/mnt/mtd/param/config/config.xml");
    setenv("KBD_ROOT", mRoot.c_str(), 1);
    setenv("KBD_COMMAND_LOG", commandLog().c_str(), 1);
}

TestRoot::~TestRoot()
{
    unsetenv("KBD_ROOT");
    unsetenv("KBD_COMMAND_LOG");
    // With an error_code, remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
}

std::string TestRoot::path(const std::string &devicePath) const
{
    return mRoot + devicePath;
}

std::vector<std::string> TestRoot::commands() const
{
    std::vector<std::string> lines;
    // A log not yet written gives an empty list, not an error.
    std::ifstream file(commandLog());
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

std::string TestRoot::readFile(const std::string &devicePath) const
{
    std::ifstream file(path(devicePath), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void TestRoot::writeFile(const std::string &devicePath, const std::string &content) const
{
    fs::create_directories(fs::path(path(devicePath)).parent_path());
    std::ofstream file(path(devicePath), std::ios::binary | std::ios::trunc);
    file << content;
}

void TestRoot::installCgiPrograms() const
{
    std::string script = std::string(KBD_SOURCE_DIR) + "/scripts/install_cgi.sh";
    pid_t pid = fork();
    if (pid == 0) {
        // execl returns only on failure; 127 then reaches the parent as a non-zero status and
        // makes it throw.
        execl(script.c_str(), script.c_str(), mRoot.c_str(), KBD_BUILD_DIR, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("install_cgi.sh failed");
}

size_t countFileLines(const std::string &path, const std::string &text)
{
    std::ifstream file(path);
    std::string line;
    size_t count = 0;
    // A line counts once however often it contains the text.
    while (std::getline(file, line))
        count += line.find(text) != std::string::npos;
    return count;
}

std::string builtProgram(const std::string &name)
{
    return std::string(KBD_BIN_DIR) + "/" + name;
}

pid_t startLoggedChild(const std::string &logPath, const std::function<void()> &exec)
{
    pid_t pid = fork();
    // The parent gets the child's pid to wait for, or -1 when fork failed.
    if (pid != 0)
        return pid;
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    // Nothing of the test (the stand-in cameras' listening sockets above all) may live
    // on in the child.
    closefrom(STDERR_FILENO + 1);
    // A test that dies (a sanitizer stops it at once) takes the child with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    exec();
    _exit(127);
}
