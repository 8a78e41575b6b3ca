// Has the main service make "/tmp/upload/" ready before an upload: "importUpload" for
// a settings backup (command 4), "upgradeUpload" for a firmware package (command 1).
// Each failure leaves one line in "/tmp/debug".
#include "command_program.h"
#include "device_path.h"
#include "request_environment.h"
#include "url_encoded.h"
#include "write_all.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char debugLogPath[] = "/tmp/debug";

enum {
    UPLOAD_ACTION_LEN = 127,
};

void logFailure(const char *line)
{
    // Anyone may put a link or a pipe at this name in /tmp: neither is followed or waited on.
    int fd = ::open(devicePath(debugLogPath).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0644);
    if (fd < 0)
        return;
    writeAll(fd, line, std::strlen(line));
    ::close(fd);
}

// The line each failed step leaves; a failed or timed-out wait leaves none.
const char *failureLine(CgiOutcome outcome)
{
    switch (outcome) {
    case CGI_OUTCOME_CONNECT_FAILED:
        return "initSocket FAIL   \r\n";
    case CGI_OUTCOME_SEND_FAILED:
        return "sendSocketMsg FAIL   \r\n";
    case CGI_OUTCOME_NO_REPLY:
        return "read  \r\n";
    case CGI_OUTCOME_REFUSED:
        return "recvHeader->result  \r\n";
    default:
        return nullptr;
    }
}

int prepareUpload()
{
    std::string action = leadingQueryValue(requestEnvironment().queryString, "action=", UPLOAD_ACTION_LEN);
    int command;
    if (action == "importUpload") {
        command = CGI_CMD_IMPORT_UPLOAD;
    } else if (action == "upgradeUpload") {
        command = CGI_CMD_UPGRADE_UPLOAD;
    } else {
        logFailure("importUpload FAIL   \r\n");
        return printCgiAnswer(CGI_ANSWER_FAIL);
    }
    CgiReplyWait wait = exchangeCgiCommand(command, nullptr, 0);
    if (const char *line = failureLine(wait.outcome))
        logFailure(line);
    return printCgiAnswer(cgiAnswerFor(cgiCommandAnswers, wait));
}

} // namespace

int main()
{
    return cgiMain(answeringProgram(prepareUpload));
}
