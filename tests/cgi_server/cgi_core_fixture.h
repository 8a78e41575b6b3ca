// The real kbd_core under a temporary device root, serving "/tmp/CgiServer.sock".
#pragma once

#include "cgi_client_double.h"
#include "cgi_server.h"
#include "kbd_core_process.h"
#include "test_root.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

class CgiCore : public ::testing::Test {
protected:
    void SetUp() override;
    // Runs before kbd_core starts: a test puts its own files and scripts in place here.
    virtual void prepare() {}

    // Installs an executable script at a device path.
    void installScript(const std::string &devicePath, const std::string &body) const;
    // Waits until the command log holds the line; the moment it was seen, or nothing.
    std::optional<std::chrono::steady_clock::time_point> waitForCommand(const std::string &line,
                                                                        int timeoutMs = 6000) const;
    size_t countCommand(const std::string &line) const;

    TestRoot root;
    std::unique_ptr<KbdCoreProcess> core;
};

// A reply as the server must write it: the request's command, `len` 148 plus the
// payload, the result and state code, and every reserved byte zero.
void expectReply(const std::optional<CgiReply> &reply, int type, int result, int errorCode = 0,
                 size_t payloadLength = 0);
