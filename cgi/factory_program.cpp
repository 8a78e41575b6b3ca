#include "factory_program.h"

#include "cgi_answer.h"
#include "cgi_socket.h"
#include "json_body.h"
#include "local_socket.h"
#include "request_environment.h"
#include "safe_strncpy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Closes the socket however the program ends.
struct FactorySocket {
    int fd = -1;
    ~FactorySocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int failureAnswer()
{
    FILE *output = requestEnvironment().output;
    if (beginAnswer())
        fputs("Content-Type:text/html\r\n\r\n", output);
    char answer[64] = {};
    snprintf(answer, sizeof answer, "{\"result\":\"%d\"}", CGI_ANSWER_FAIL);
    fprintf(output, "%s\n", answer);
    fflush(output);
    return -1;
}

bool readRequest(const FactoryCommand &command, FactoryRequest &request)
{
    // Zeroed whole, since the struct goes out as raw bytes and the unused rest of each field is
    // sent with it.
    std::memset(&request, 0, sizeof request);
    if (command.sendsRemoteAddress) {
        const char *remote = std::getenv("REMOTE_ADDR");
        if (!remote)
            return false;
        safeCopyField(request.remoteAddress, remote);
    }
    JsonTree body = readJsonBody();
    // Both pointers lie in the body's tree, so the texts are copied before it is freed on return.
    const char *keyboard = body ? jsonText(body.get(), "keyboard") : nullptr;
    const char *status = body ? jsonText(body.get(), "status") : nullptr;
    if (!keyboard || !status)
        return false;
    safeCopyField(request.keyboard, keyboard);
    safeCopyField(request.status, status);
    return true;
}

// The reply's payload after its header: up to what `len` announces (at most what the
// receive buffer holds), within the reply wait. Empty when none came.
std::string readReplyPayload(int fd, const CgiReplyWait &wait)
{
    static char buffer[CGI_MAX_PAYLOAD_LEN];
    // The announced len counts the header too: 276 leaves 276 - 148 = 128 bytes. A len of 148 or
    // less leaves nothing to read.
    int64_t size = wait.header.len >= CGI_RECV_BUFFER_LEN ? int64_t(CGI_MAX_PAYLOAD_LEN)
                                                          : int64_t(wait.header.len) - CGI_HEADER_LEN;
    if (size <= 0)
        return std::string();
    ssize_t got = readAllFromSocket(fd, buffer, size_t(size), wait.deadline);
    return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

// A text of the reply, bounded by its field and by the bytes that came.
std::string replyText(const std::string &payload, const FactoryReplyText &text)
{
    if (text.offset >= payload.size())
        return std::string();
    // With 40 payload bytes, a text at offset 32 of size 64 gets min(64, 8) = 8 bytes, and one at
    // offset 96 is empty.
    size_t room = std::min(text.size, payload.size() - text.offset);
    return std::string(payload.data() + text.offset, strnlen(payload.data() + text.offset, room));
}

int printReply(const FactoryCommand &command, const std::string &payload)
{
    JsonTree answer(cJSON_CreateObject());
    if (!answer)
        return failureAnswer();
    for (size_t i = 0; i < command.textCount; ++i) {
        cJSON *item = cJSON_CreateString(replyText(payload, command.texts[i]).c_str());
        if (!item)
            return failureAnswer();
        cJSON_AddItemToObject(answer.get(), command.texts[i].member, item);
    }
    char *printed = cJSON_Print(answer.get());
    if (!printed) {
        fputs("Failed to print monitor.\n", stderr);
        return failureAnswer();
    }
    FILE *output = requestEnvironment().output;
    if (beginAnswer())
        fputs("Content-Type:text/html;text/html;charset=utf-8\r\n\r\n", output);
    fprintf(output, "%s\n", printed);
    fflush(output);
    cJSON_free(printed);
    return 0;
}

int askFactoryServer(const FactoryCommand &command)
{
    FactoryRequest request;
    if (!readRequest(command, request))
        return failureAnswer();
    FactorySocket socket;
    socket.fd = initFactorySocket();
    size_t length = command.sendsRemoteAddress ? FACTORY_INFO_REQUEST_LEN : FACTORY_STATUS_REQUEST_LEN;
    if (socket.fd < 0 || sendSocketMsg(socket.fd, command.command, &request, length) != 0)
        return failureAnswer();
    CgiReplyWait wait = waitCgiReply(socket.fd);
    if (wait.outcome != CGI_OUTCOME_SUCCESS && wait.outcome != CGI_OUTCOME_REFUSED)
        return failureAnswer();
    std::string payload = readReplyPayload(socket.fd, wait);
    // A refusal fails even with a payload, and a success without one fails too.
    if (payload.empty() || wait.outcome != CGI_OUTCOME_SUCCESS)
        return failureAnswer();
    return printReply(command, payload);
}

} // namespace

CgiProgram factoryProgram(const FactoryCommand &command)
{
    CgiProgram program;
    // The command is copied, but its texts pointer still refers to the caller's array, which must
    // outlive the program.
    program.handleRequest = [command] { return askFactoryServer(command); };
    program.refuseRequest = [](CgiRefusal) { return failureAnswer(); };
    program.largestBody = CGI_JSON_BODY_LEN;
    return program;
}
