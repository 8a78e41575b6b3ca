// A temporary device root for one test: KBD_ROOT and KBD_COMMAND_LOG point into a
// fresh folder holding the factory files of platform/rootfs and the current settings
// copied from the defaults, as the device has them. Removed with the object.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot &) = delete;
    TestRoot &operator=(const TestRoot &) = delete;

    const std::string &root() const { return mRoot; }
    // A device path under this root ("/tmp/Server.sock" -> ROOT/tmp/Server.sock).
    std::string path(const std::string &devicePath) const;
    // The commands the service handed to the command runner, in order.
    std::vector<std::string> commands() const;
    std::string commandLog() const { return mRoot + "/commands.log"; }

    std::string readFile(const std::string &devicePath) const;
    void writeFile(const std::string &devicePath, const std::string &content) const;
    // Puts the built CGI programs into the web server's CGI folder, as the device root
    // of the local run has them (scripts/install_cgi.sh).
    void installCgiPrograms() const;

private:
    std::string mRoot;
};

// How many lines of the file at `path` (a journal, a log) contain `text`.
size_t countFileLines(const std::string &path, const std::string &text);

// The path of a program built into the build's bin folder.
std::string builtProgram(const std::string &name);

// Forks a child whose standard output and error go to `logPath`, with nothing else of
// the test left open in it and SIGKILL when the test dies; `exec` runs in the child
// (further set-up, then an exec call) and the child ends with 127 if it returns.
pid_t startLoggedChild(const std::string &logPath, const std::function<void()> &exec);
