// The real kbd_core binary under a temporary device root, stopped with SIGKILL.
#pragma once

#include "test_root.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct KbdCoreOptions {
    std::string netns; // run inside this network namespace of the test's own
    std::vector<std::pair<std::string, std::string>> environment; // set for kbd_core alone
};

class KbdCoreProcess {
public:
    // Starts kbd_core and waits until it serves "/tmp/Server.sock".
    explicit KbdCoreProcess(const TestRoot &root, const KbdCoreOptions &options = KbdCoreOptions());
    ~KbdCoreProcess();
    KbdCoreProcess(const KbdCoreProcess &) = delete;
    KbdCoreProcess &operator=(const KbdCoreProcess &) = delete;

    bool serving() const { return mServing; }
    pid_t pid() const { return mPid; }
    // What it printed so far (standard output and error).
    std::string log() const;
    // Waits until the log holds the text.
    bool waitForLog(const std::string &text, int timeoutMs = 5000) const;

private:
    const TestRoot &mRoot;
    pid_t mPid = -1;
    bool mServing = false;
};

// Waits until the command log holds `count` lines.
bool waitForCommands(const TestRoot &root, size_t count, int timeoutMs = 5000);
// Waits until the command log holds the command (a whole line).
bool waitForCommand(const TestRoot &root, const std::string &command, int timeoutMs = 6000);
