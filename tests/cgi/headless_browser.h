// Debian's Chromium, headless, as the browser of the end-to-end tests: driven over its
// DevTools pipe (it reads file descriptor 3 and writes 4, one JSON message per
// NUL-terminated text), one page at a time, on which the test runs scripts. The names
// given resolve to 127.0.0.1 inside the browser, so that a page reaches the device under
// a LAN name, as a browser does on the device's network (and, as there, without the
// Sec-Fetch-* headers that only trustworthy origins get).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class HeadlessBrowser {
public:
    // "chromium" on PATH; empty when there is none.
    static std::string executable();

    // Starts the browser with a new profile in `profileDir` (made here, empty) and its
    // output in `logPath`.
    HeadlessBrowser(const std::string &profileDir, const std::string &logPath, const std::vector<std::string> &names);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // Opens the page in a new tab (the tab of later scripts) and waits until it has loaded.
    bool open(const std::string &url);
    // The value of the script in the page, awaited when it is a promise: a text as it
    // is, any other value as JSON; empty, with error() saying why, when it failed.
    std::string evaluate(const std::string &script, int timeoutMs = 60000);
    const std::string &error() const { return mError; }

private:
    // The result of one DevTools command as JSON text; empty on failure.
    std::string call(const std::string &method, const std::string &paramsJson, const std::string &session,
                     int timeoutMs);
    bool readMessage(std::string &message, int timeoutMs);

    pid_t mPid = -1;
    int mCommands = -1; // the browser's descriptor 3
    int mReplies = -1;  // the browser's descriptor 4
    int mNextId = 1;
    std::string mPending; // bytes read past the last whole message
    std::string mSession; // the open tab's
    std::string mError;
};
