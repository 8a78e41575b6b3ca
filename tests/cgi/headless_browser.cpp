/*
 * Starts Chromium as a child process and drives it through two pipes, with JSON messages that each
 * end in a zero byte. The constructor starts the browser, open() makes a tab and keeps its
 * session, and evaluate() runs scripts in that session, so open() has to succeed first. Both go
 * through call(), which numbers a command, writes it and reads messages until the reply with that
 * number arrives. Failures come back as false or an empty string, with the reason left in mError.
 * The destructor asks the browser to close and then kills what remains of its process group.
 */
#include "headless_browser.h"

#include "test_deadline.h"

#include <cJSON.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct JsonDelete {
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

// Gives an empty string for null, so callers can pass on a member that may be missing. cJSON
// allocates the text, and it has to be returned through cJSON_free.
std::string printed(const cJSON *json)
{
    char *text = cJSON_PrintUnformatted(json);
    std::string result = text ? text : "";
    cJSON_free(text);
    return result;
}

// Asks every 20 ms without blocking. True means that the child has also been reaped; after false
// the caller still has to wait for it.
bool waitExited(pid_t pid, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        usleep(20 * 1000);
    }
    return false;
}

} // namespace

std::string HeadlessBrowser::executable()
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // Steps through the folders between colons. With "/usr/bin::/bin" it tries
    // "/usr/bin/chromium", skips the empty part and tries "/bin/chromium". The "<=" is harmless at
    // the end, where an empty part is skipped too.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/chromium";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

HeadlessBrowser::HeadlessBrowser(const std::string &profileDir, const std::string &logPath,
                                 const std::vector<std::string> &names)
{
    std::string program = executable();
    if (program.empty()) {
        mError = "no chromium on PATH";
        return;
    }
    // Deletes whatever the folder held, so each browser starts with a new profile and the caller
    // must name a folder that holds nothing else.
    fs::remove_all(profileDir);
    fs::create_directories(profileDir);
    std::string rules;
    for (const std::string &name : names)
        rules += (rules.empty() ? "MAP " : ", MAP ") + name + " 127.0.0.1";
    std::vector<std::string> arguments = {program,
                                          "--headless",
                                          "--disable-gpu",
                                          "--disable-quic",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--user-data-dir=" + profileDir,
                                          "--remote-debugging-pipe",
                                          "--host-resolver-rules=" + rules};
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0)
        arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    // The pointers lead into the strings of arguments, which must not change from here until
    // execv.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int commands[2], replies[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
        mError = "no pipes";
        return;
    }
    mPid = fork();
    if (mPid == 0) {
        // Its own process group, so that the browser's helper processes end with it.
        setpgid(0, 0);
        // The kernel kills the browser if the test dies without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Both ends are first copied to numbers from 10 up. If the reply pipe already had number
        // 3, putting the command pipe there directly would close it before it was copied.
        int in = fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
        int out = fcntl(replies[1], F_DUPFD_CLOEXEC, 10);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        // With --remote-debugging-pipe Chromium reads commands from descriptor 3 and writes
        // replies to 4. The copies dup2 makes stay open across execv.
        dup2(in, 3);
        dup2(out, 4);
        // Keeps the parent's other descriptors, among them the pipes' remaining ends, away from
        // the browser.
        closefrom(5);
        int null = ::open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(commands[0]);
    ::close(replies[1]);
    // The parent keeps one end of each pipe. As it has closed its copy of the replies' writing
    // end, reading reports the end once the browser's side is gone.
    mCommands = commands[1];
    mReplies = replies[0];
    if (mPid < 0)
        mError = "fork failed";
}

HeadlessBrowser::~HeadlessBrowser()
{
    if (mPid > 0) {
        // A browser that closes by itself gets five seconds, scaled by testDeadlineMs; only then
        // is it killed and reaped.
        call("Browser.close", "{}", std::string(), 5000);
        if (!waitExited(mPid, 5000)) {
            ::kill(-mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        // Helpers still running in its group.
        ::kill(-mPid, SIGKILL);
    }
    if (mCommands >= 0)
        ::close(mCommands);
    if (mReplies >= 0)
        ::close(mReplies);
}

// Returns the next message without its zero byte. A read may bring several messages or part of
// one, so what follows the first zero stays in mPending for the next call, and buffered messages
// are returned without touching the pipe.
bool HeadlessBrowser::readMessage(std::string &message, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    for (;;) {
        size_t end = mPending.find('\0');
        if (end != std::string::npos) {
            message = mPending.substr(0, end);
            mPending.erase(0, end + 1);
            return true;
        }
        // Worked out anew on each pass, so a message arriving in small pieces does not extend the
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched = {mReplies, POLLIN, 0};
        int ready = ::poll(&watched, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[65536];
        ssize_t got = ::read(mReplies, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        mPending.append(chunk, size_t(got));
    }
}

// Returns the reply's "result" as JSON text, or an empty string on failure. An empty session
// addresses the browser itself and leaves "sessionId" out.
std::string HeadlessBrowser::call(const std::string &method, const std::string &paramsJson,
                                  const std::string &session, int timeoutMs)
{
    if (mCommands < 0)
        return std::string();
    int id = mNextId++;
    Json command(cJSON_CreateObject());
    cJSON_AddNumberToObject(command.get(), "id", id);
    cJSON_AddStringToObject(command.get(), "method", method.c_str());
    // The parsed parameters become part of the command and are freed with it.
    cJSON_AddItemToObject(command.get(), "params", cJSON_Parse(paramsJson.c_str()));
    if (!session.empty())
        cJSON_AddStringToObject(command.get(), "sessionId", session.c_str());
    std::string text = printed(command.get());
    text += '\0';
    if (::write(mCommands, text.data(), text.size()) != ssize_t(text.size())) {
        mError = method + ": the browser has gone";
        return std::string();
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    std::string message;
    // The time passed on shrinks with every message, so a steady stream of events cannot keep the
    // call waiting without end.
    while (readMessage(message, int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()))) {
        Json reply(cJSON_Parse(message.c_str()));
        const cJSON *replyId = cJSON_GetObjectItem(reply.get(), "id");
        if (!cJSON_IsNumber(replyId) || replyId->valueint != id)
            continue; // an event, or the reply to an earlier command given up on
        if (const cJSON *error = cJSON_GetObjectItem(reply.get(), "error")) {
            mError = method + ": " + printed(error);
            return std::string();
        }
        return printed(cJSON_GetObjectItem(reply.get(), "result"));
    }
    mError = method + ": no reply in time";
    return std::string();
}

bool HeadlessBrowser::open(const std::string &url)
{
    // Built with cJSON so that quotes or backslashes in the address are escaped.
    Json params(cJSON_CreateObject());
    cJSON_AddStringToObject(params.get(), "url", url.c_str());
    Json created(cJSON_Parse(call("Target.createTarget", printed(params.get()), std::string(), 30000).c_str()));
    const cJSON *target = cJSON_GetObjectItem(created.get(), "targetId");
    if (!cJSON_IsString(target))
        return false;
    Json attach(cJSON_CreateObject());
    cJSON_AddStringToObject(attach.get(), "targetId", target->valuestring);
    // In flat mode the session is named by a "sessionId" beside the method, which is how call()
    // sends it.
    cJSON_AddBoolToObject(attach.get(), "flatten", true);
    Json attached(cJSON_Parse(call("Target.attachToTarget", printed(attach.get()), std::string(), 30000).c_str()));
    const cJSON *session = cJSON_GetObjectItem(attached.get(), "sessionId");
    if (!cJSON_IsString(session))
        return false;
    mSession = session->valuestring;
    // The new tab shows about:blank until the page's navigation has committed.
    Json quoted(cJSON_CreateString(url.c_str()));
    std::string loaded = "location.href === " + printed(quoted.get()) + " && document.readyState === 'complete'";
    auto deadline = Clock::now() + testDeadline(std::chrono::seconds(30));
    // A script sent while the navigation commits may find its context gone: asked again.
    while (Clock::now() < deadline) {
        if (evaluate(loaded, 30000) == "true")
            return true;
        usleep(20 * 1000);
    }
    mError = url + " did not load (" + mError + ")";
    return false;
}

// Waits for a promise the script returns and gives its value. A string comes back without quotes,
// other values as JSON, so the text "true" and the boolean look alike to the caller.
std::string HeadlessBrowser::evaluate(const std::string &script, int timeoutMs)
{
    Json params(cJSON_CreateObject());
    cJSON_AddStringToObject(params.get(), "expression", script.c_str());
    cJSON_AddBoolToObject(params.get(), "awaitPromise", true);
    cJSON_AddBoolToObject(params.get(), "returnByValue", true);
    Json result(cJSON_Parse(call("Runtime.evaluate", printed(params.get()), mSession, timeoutMs).c_str()));
    // No reply to use: call() has already recorded why.
    if (!result)
        return std::string();
    if (const cJSON *exception = cJSON_GetObjectItem(result.get(), "exceptionDetails")) {
        mError = "the script failed: " + printed(exception);
        return std::string();
    }
    // The reply wraps the value in an object of its own. A script that yields undefined has no
    // "value" there, which the last line turns into that word.
    const cJSON *value = cJSON_GetObjectItem(cJSON_GetObjectItem(result.get(), "result"), "value");
    if (cJSON_IsString(value))
        return value->valuestring;
    return value ? printed(value) : std::string("undefined");
}
