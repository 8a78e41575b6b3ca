// The servers the CGI programs talk to, as a test scripts them: on "/tmp/CgiServer.sock"
// in place of kbd_core, for what a real core never does (silence, late, short and
// wrong-typed replies), and on "/tmp/FactoryToolServer.sock" as the factory-test
// server, an outside program of which nothing is part of the device. Every
// connection is served on a thread of its own, so several programs may wait at once.
#pragma once

#include "cgi_protocol.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct CgiServerRequest {
    std::string bytes;       // all the client wrote before it waited: header, payload, anything more
    CgiMessageHeader header; // the first 148 bytes; zero when fewer came
    std::string payload;     // the bytes behind the header
};

// What the server does with one request.
struct CgiServerAction {
    std::vector<std::string> pieces; // written one after the other
    int delayMs = 0;                 // before the first piece
    int pauseMs = 0;                 // between pieces
    bool hold = false;               // then keep the connection open until the client closes it
};

using CgiServerScript = std::function<CgiServerAction(const CgiServerRequest &)>;

class CgiServerDouble {
public:
    // Listens on the device path under the current device root.
    CgiServerDouble(const char *devicePathName, CgiServerScript script);
    ~CgiServerDouble();
    CgiServerDouble(const CgiServerDouble &) = delete;
    CgiServerDouble &operator=(const CgiServerDouble &) = delete;

    bool listening() const { return mListenFd >= 0; }
    std::vector<CgiServerRequest> requests() const;

private:
    void acceptLoop();
    void serve(int fd);
    // Sleeps, or returns false at once when the server stops.
    bool pause(int ms) const;

    CgiServerScript mScript;
    int mListenFd = -1;
    int mStopPipe[2] = {-1, -1};
    std::thread mAcceptThread;
    mutable std::mutex mMutex; // guards mRequests and mConnections
    std::vector<CgiServerRequest> mRequests;
    std::vector<std::thread> mConnections;
};

// A reply: the header (the given fields, `len` 148 plus the payload), then the payload.
std::string cgiReplyBytes(int type, int result, int errorCode = 0, const std::string &payload = std::string());
// The same with a `len` of the test's own.
std::string cgiReplyBytesWithLen(int type, int result, int32_t len, const std::string &payload);
// One reply written at once, the connection closed after it.
CgiServerAction cgiReplyWith(const std::string &bytes);
// No reply: the connection stays open until the client gives up.
CgiServerAction cgiSilence();

// A factory-test payload of `size` bytes: each text at its offset, written as given
// (without a terminator when it fills the rest of its room), every other byte zero.
std::string factoryPayload(size_t size, const std::vector<std::pair<size_t, std::string>> &texts);
// The factory-test server's answer: command 28 gives back the keypad name and state it
// was sent and its version "KBD-TEST 1.0"; command 29 the state; any other command is
// refused.
CgiServerAction factoryToolAnswer(const CgiServerRequest &request);
