/*
 * Carries one command over a local socket and turns what came of it into the browser's answer and
 * the exit status. runCgiCommand chains the steps: exchangeCgiCommand connects, sends, waits and
 * closes, cgiAnswerFor maps the outcome through the caller's table, and printCgiAnswer writes the
 * code. A caller that also needs the reply's payload uses initFactorySocket, sendSocketMsg and
 * waitCgiReply in that order and reads on until wait.deadline.
 */
#include "cgi_socket.h"

#include "cgi_answer.h"
#include "local_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket has something to read (bytes, or the server's close) or the
// deadline passes.
CgiOutcome waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        // Rounded up, so a remainder of 0.4 ms polls for 1 ms instead of ending the wait early;
        // taken anew each round, so a signal does not prolong it.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return CGI_OUTCOME_TIMEOUT;
        pollfd watched = {fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Of the poll events only POLLNVAL is a failed wait; a hang-up counts as readable and is
        // left to the header read.
        if (ready < 0 || (ready > 0 && (watched.revents & POLLNVAL)))
            return CGI_OUTCOME_WAIT_FAILED;
        if (ready > 0)
            return CGI_OUTCOME_SUCCESS;
    }
}

} // namespace

const CgiAnswerTable cgiSettingsAnswers = {CGI_ANSWER_FAIL, CGI_ANSWER_FAIL, 0, 0};
const CgiAnswerTable cgiCommandAnswers = {CGI_ANSWER_WAIT_FAILED, CGI_ANSWER_TIMEOUT, 0, 0};
const CgiAnswerTable cgiExportAnswers = {CGI_ANSWER_WAIT_FAILED, CGI_ANSWER_TIMEOUT, CGI_ERR_EXPORTING,
                                         CGI_ANSWER_EXPORTING};
const CgiAnswerTable cgiUpgradeStatusAnswers = {CGI_ANSWER_WAIT_FAILED, CGI_ANSWER_TIMEOUT, CGI_ERR_UPDATING,
                                                CGI_ANSWER_UPGRADING};

int initSocket()
{
    return connectLocalSocket(CGI_SERVER_SOCKET_PATH);
}

int initFactorySocket()
{
    return connectLocalSocket(FACTORY_TOOL_SOCKET_PATH);
}

int sendSocketMsg(int fd, int command, const void *payload, size_t length)
{
    if (length > CGI_MAX_PAYLOAD_LEN)
        return -1;
    CgiMessageHeader header = makeCgiHeader(command, int32_t(length));
    if (writeAllToSocket(fd, &header, sizeof header) != 0)
        return -1;
    // A command without payload passes nullptr and 0, so the pointer is not used then.
    if (length > 0 && writeAllToSocket(fd, payload, length) != 0)
        return -1;
    return 0;
}

CgiReplyWait waitCgiReply(int fd)
{
    CgiReplyWait wait;
    wait.deadline = Clock::now() + std::chrono::seconds(CGI_REPLY_TIMEOUT_SECONDS);
    wait.outcome = waitReadable(fd, wait.deadline);
    if (wait.outcome != CGI_OUTCOME_SUCCESS)
        return wait;
    // A reply header that arrives in parts within the wait is read whole.
    if (readAllFromSocket(fd, &wait.header, sizeof wait.header, wait.deadline) != CGI_HEADER_LEN) {
        // A part of a header is wiped, so no caller takes its result or errorCode for a reply.
        std::memset(&wait.header, 0, sizeof wait.header);
        wait.outcome = CGI_OUTCOME_NO_REPLY;
        return wait;
    }
    wait.outcome = wait.header.result == 1 ? CGI_OUTCOME_SUCCESS : CGI_OUTCOME_REFUSED;
    return wait;
}

CgiReplyWait exchangeCgiCommand(int command, const void *payload, size_t length)
{
    // Starts as CGI_OUTCOME_CONNECT_FAILED, which is what the early return reports.
    CgiReplyWait wait;
    int fd = initSocket();
    if (fd < 0)
        return wait;
    if (sendSocketMsg(fd, command, payload, length) != 0)
        wait.outcome = CGI_OUTCOME_SEND_FAILED;
    else
        wait = waitCgiReply(fd);
    ::close(fd);
    return wait;
}

int cgiAnswerFor(const CgiAnswerTable &table, const CgiReplyWait &wait)
{
    switch (wait.outcome) {
    case CGI_OUTCOME_SUCCESS:
        return CGI_ANSWER_OK;
    case CGI_OUTCOME_WAIT_FAILED:
        return table.waitFailed;
    case CGI_OUTCOME_TIMEOUT:
        return table.timeout;
    case CGI_OUTCOME_REFUSED:
        // The test against 0 matters: a table without a progress state would otherwise match a
        // refusal with errorCode 0 and answer its progressAnswer 0, the success code.
        if (table.progressState != 0 && wait.header.result == 0 && wait.header.errorCode == table.progressState)
            return table.progressAnswer;
        return CGI_ANSWER_FAIL;
    default:
        return CGI_ANSWER_FAIL;
    }
}

int cgiExitStatus(int answer)
{
    return answer == CGI_ANSWER_FAIL ? -1 : 0;
}

int printCgiAnswer(int answer)
{
    printJsonResult(answer);
    return cgiExitStatus(answer);
}

int runCgiCommand(const CgiAnswerTable &table, int command, const void *payload, size_t length)
{
    return printCgiAnswer(cgiAnswerFor(table, exchangeCgiCommand(command, payload, length)));
}
