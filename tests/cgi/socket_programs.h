// The eleven programs that talk to a server, as the tests run them: a request each
// serves, what it puts on the socket, and its answers byte for byte.
#pragma once

#include "cgi_program.h"
#include "cgi_protocol.h"

#include <string>
#include <utility>
#include <vector>

// How a program answers the outcomes of its exchange.
enum ProgramKind {
    KIND_SETTINGS,       // param_set, mac_set: every failure -1
    KIND_COMMAND,        // -2 wait failed, -3 time-out
    KIND_EXPORT,         // backup_export: also 2 while the export runs
    KIND_UPGRADE_STATUS, // upgrade_status: also 1 while the upgrade runs
    KIND_FACTORY,        // keyboard_info, keyboard_status: answers of their own
};

struct SocketProgram {
    const char *name;
    int command;
    ProgramKind kind;
};

extern const SocketProgram corePrograms[9];
extern const SocketProgram factoryPrograms[2];
std::vector<SocketProgram> allSocketPrograms();
const SocketProgram &socketProgram(const std::string &name);

// JSON members with their values as JSON text ("\"ON\"", "true", "4").
using JsonMembers = std::vector<std::pair<std::string, std::string>>;
std::string jsonObject(const JsonMembers &members);
// Every key param_set needs, each a string; and the record they make.
JsonMembers paramMembers();
CgiParamRecord paramRecord();
// The same members with one value replaced (or left out, when the value is empty).
JsonMembers withMember(JsonMembers members, const std::string &key, const std::string &value);
CgiRequest jsonRequest(const std::string &body);

// A request the program serves, and the payload it sends for it.
CgiRequest typicalRequest(const SocketProgram &program);
std::string typicalPayload(const SocketProgram &program);
// The header and payload a program writes for a command.
std::string requestBytes(int command, const std::string &payload);

// The answer printJsonResult writes; for a factory-test program its own failure answer.
std::string programAnswer(const SocketProgram &program, int code);
extern const std::string factoryFailure;
// backup_download's answer: the header lines and the file.
std::string downloadAnswer(const std::string &content);
// A factory-test program's answer: the header line and the printed JSON object.
std::string factoryAnswer(const std::string &printedJson);
