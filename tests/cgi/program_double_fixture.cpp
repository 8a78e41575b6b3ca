/*
 * Gives each test a device root that already holds exported settings, starts scripted servers
 * inside it and runs CGI programs against them. A server has to be started before run() if the
 * program is to reach it, and the requests it recorded are then read back from the double.
 */
#include "program_double_fixture.h"

const char exportedSettings[] = "exported settings\n";

void ProgramsOnADouble::SetUp()
{
    root.writeFile("/tmp/configBackup", exportedSettings);
}

void ProgramsOnADouble::serveCore(CgiServerScript script)
{
    // A second call replaces the double, and the requests recorded by the former one go with it.
    core = std::make_unique<CgiServerDouble>(CGI_SERVER_SOCKET_PATH, std::move(script));
    ASSERT_TRUE(core->listening());
}

void ProgramsOnADouble::serveFactory(CgiServerScript script)
{
    factory = std::make_unique<CgiServerDouble>(FACTORY_TOOL_SOCKET_PATH, std::move(script));
    ASSERT_TRUE(factory->listening());
}

CgiResult ProgramsOnADouble::run(const SocketProgram &program, const CgiRequest &request) const
{
    return runCgiProgram(root, program.name, request);
}

std::string ProgramsOnADouble::successAnswer(const SocketProgram &program) const
{
    if (program.command == CGI_CMD_EXPORT_DOWNLOAD)
        return downloadAnswer(exportedSettings);
    return jsonAnswer(0);
}

CgiServerScript replyWith(int result, int errorCode)
{
    return [result, errorCode](const CgiServerRequest &request) {
        return cgiReplyWith(cgiReplyBytes(request.header.type, result, errorCode));
    };
}
