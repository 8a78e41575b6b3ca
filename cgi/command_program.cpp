/*
 * Builds the CgiProgram records for programs that pass one command on; cgiMain later calls the
 * stored lambdas, which run the command or print the failure.
 */
#include "command_program.h"

#include "json_body.h"
#include "request_environment.h"
#include "url_encoded.h"

#include <cstring>
#include <string>

CgiProgram answeringProgram(std::function<int()> handleRequest)
{
    CgiProgram program;
    program.handleRequest = std::move(handleRequest);
    program.refuseRequest = [](CgiRefusal) { return printCgiAnswer(CGI_ANSWER_FAIL); };
    program.largestBody = CGI_JSON_BODY_LEN;
    return program;
}

CgiProgram fileCommandProgram(int command)
{
    return answeringProgram([command] {
        char name[CGI_FILE_NAME_LEN] = {};
        std::string value =
            leadingQueryValue(requestEnvironment().queryString, "filename=", CGI_FILE_NAME_LEN - 1);
        // The limit of 255 leaves the last of the 256 zeroed bytes as the terminator.
        std::memcpy(name, value.data(), value.size());
        return runCgiCommand(cgiCommandAnswers, command, name, sizeof name);
    });
}

CgiProgram stateCommandProgram(int command, const CgiAnswerTable &table)
{
    // The table is held by reference and must outlive the program.
    return answeringProgram([command, &table] { return runCgiCommand(table, command, nullptr, 0); });
}
