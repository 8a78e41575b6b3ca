/*
 * Holds the expected side of the socket tests: two tables of programs and the functions that
 * build, for one table entry, a request, the bytes it must cause on the socket and the text it
 * must print. The request and payload builders both switch on the entry's command and describe the
 * same values, once as JSON or a query and once as a binary record. They have to be changed
 * together, because the tests compare the bytes exactly.
 */
#include "socket_programs.h"

#include "factory_protocol.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

const SocketProgram corePrograms[9] = {
    {"param_set", CGI_CMD_SET_PARAM, KIND_SETTINGS},
    {"mac_set", CGI_CMD_SET_MAC, KIND_SETTINGS},
    {"upload_prepare", CGI_CMD_UPGRADE_UPLOAD, KIND_COMMAND},
    {"logo_apply", CGI_CMD_SET_BOOT_LOGO, KIND_COMMAND},
    {"backup_import", CGI_CMD_IMPORT, KIND_COMMAND},
    {"upgrade_start", CGI_CMD_UPGRADE, KIND_COMMAND},
    {"backup_download", CGI_CMD_EXPORT_DOWNLOAD, KIND_COMMAND},
    {"backup_export", CGI_CMD_EXPORT, KIND_EXPORT},
    {"upgrade_status", CGI_CMD_GET_UPGRADE_STATUS, KIND_UPGRADE_STATUS},
};

// The order counts: a test pairs these entries by index with the JSON each one prints.
const SocketProgram factoryPrograms[2] = {
    {"keyboard_info", FACTORY_CMD_KEYBOARD_INFO, KIND_FACTORY},
    {"keyboard_status", FACTORY_CMD_KEYBOARD_STATUS, KIND_FACTORY},
};

const std::string factoryFailure = "Content-Type:text/html\r\n\r\n{\"result\":\"-1\"}\n";

std::vector<SocketProgram> allSocketPrograms()
{
    std::vector<SocketProgram> all(std::begin(corePrograms), std::end(corePrograms));
    all.insert(all.end(), std::begin(factoryPrograms), std::end(factoryPrograms));
    return all;
}

// Returns a reference into one of the static tables, so it stays valid in tasks that run on other
// threads. An unknown name throws, which makes a typing error in a test visible at once.
const SocketProgram &socketProgram(const std::string &name)
{
    for (const SocketProgram *program = corePrograms; program != std::end(corePrograms); ++program)
        if (name == program->name)
            return *program;
    for (const SocketProgram *program = factoryPrograms; program != std::end(factoryPrograms); ++program)
        if (name == program->name)
            return *program;
    throw std::invalid_argument(name);
}

// Values go in as they are, so a string has to bring its own quotes: {a, 1} and {b, "x"} give
// {"a":1,"b":"x"}. The comma depends on the text being longer than the opening brace.
std::string jsonObject(const JsonMembers &members)
{
    std::string text = "{";
    for (const auto &member : members)
        text += (text.size() > 1 ? "," : "") + ("\"" + member.first + "\":" + member.second);
    return text + "}";
}

// Must match paramRecord() value for value: "STATIC" stands there as 1, "ON" as 0 and "EN" as 1.
// The oemMac member sets nothing in that record.
JsonMembers paramMembers()
{
    return {{"networkType", "\"STATIC\""}, {"sound", "\"ON\""},          {"language", "\"EN\""},
            {"panSpeedGrade", "\"4\""},    {"tiltSpeedGrade", "\"5\""},  {"zoomSpeedGrade", "\"6\""},
            {"focusSpeedGrade", "\"7\""},  {"presetSpeedGrade", "\"8\""}, {"ip", "\"10.1.2.3\""},
            {"mask", "\"255.255.0.0\""},   {"gateway", "\"10.1.0.1\""},  {"mac", "\"02:11:22:33:44:55\""},
            {"oemMac", "\"OFF\""}};
}

CgiParamRecord paramRecord()
{
    CgiParamRecord record;
    // The record is compared as raw bytes, so the space behind each string and any padding must be
    // zero, not left undefined.
    std::memset(&record, 0, sizeof record);
    record.networkType = 1;
    record.sound = 0;
    record.language = 1;
    record.panSpeedGrade = 4;
    record.tiltSpeedGrade = 5;
    record.zoomSpeedGrade = 6;
    record.focusSpeedGrade = 7;
    record.presetSpeedGrade = 8;
    std::strcpy(record.ip, "10.1.2.3");
    std::strcpy(record.mask, "255.255.0.0");
    std::strcpy(record.gateway, "10.1.0.1");
    std::strcpy(record.mac, "02:11:22:33:44:55");
    return record;
}

JsonMembers withMember(JsonMembers members, const std::string &key, const std::string &value)
{
    // Only the first member with the key is changed. The return below is needed after erase(),
    // which invalidates the iterator that the loop would advance. An unknown key is appended, or
    // ignored when the value is empty.
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (member->first != key)
            continue;
        if (value.empty())
            members.erase(member);
        else
            member->second = value;
        return members;
    }
    if (!value.empty())
        members.emplace_back(key, value);
    return members;
}

CgiRequest jsonRequest(const std::string &body)
{
    return cgiPost("application/json", body);
}

CgiRequest typicalRequest(const SocketProgram &program)
{
    switch (program.command) {
    case CGI_CMD_SET_PARAM:
        return jsonRequest(jsonObject(paramMembers()));
    case CGI_CMD_SET_MAC:
        return jsonRequest("{\"mac\":\"02:11:22:33:44:55\"}");
    case CGI_CMD_UPGRADE_UPLOAD:
        return cgiGet("action=upgradeUpload&v=1");
    case CGI_CMD_SET_BOOT_LOGO:
    case CGI_CMD_IMPORT:
    case CGI_CMD_UPGRADE:
        return cgiGet("filename=pkg.kbu&v=1");
    case FACTORY_CMD_KEYBOARD_INFO:
    case FACTORY_CMD_KEYBOARD_STATUS:
        return jsonRequest("{\"keyboard\":\"K1\",\"status\":\"pressed\"}");
    default:
        return cgiGet("");
    }
}

std::string typicalPayload(const SocketProgram &program)
{
    switch (program.command) {
    case CGI_CMD_SET_PARAM: {
        CgiParamRecord record = paramRecord();
        return std::string(reinterpret_cast<const char *>(&record), sizeof record);
    }
    case CGI_CMD_SET_MAC:
        // The text is 17 characters long and is filled up with zero bytes to the full field
        // length.
        return std::string("02:11:22:33:44:55") + std::string(CGI_MAC_TEXT_LEN - 17, '\0');
    case CGI_CMD_SET_BOOT_LOGO:
    case CGI_CMD_IMPORT:
    case CGI_CMD_UPGRADE:
        return std::string("pkg.kbu") + std::string(CGI_FILE_NAME_LEN - 7, '\0');
    case FACTORY_CMD_KEYBOARD_INFO:
    case FACTORY_CMD_KEYBOARD_STATUS: {
        FactoryRequest request;
        std::memset(&request, 0, sizeof request);
        std::strcpy(request.keyboard, "K1");
        std::strcpy(request.status, "pressed");
        std::strcpy(request.remoteAddress, "127.0.0.1");
        // Both commands send the start of the same struct and differ only in how many bytes of it
        // they send. The remote address is in no member of the JSON request.
        return std::string(reinterpret_cast<const char *>(&request), program.command == FACTORY_CMD_KEYBOARD_INFO
                                                                         ? FACTORY_INFO_REQUEST_LEN
                                                                         : FACTORY_STATUS_REQUEST_LEN);
    }
    // upload_prepare ends here too: its query selects an action but adds nothing to the message,
    // which is then a header alone.
    default:
        return std::string();
    }
}

std::string requestBytes(int command, const std::string &payload)
{
    CgiMessageHeader header = makeCgiHeader(command, int32_t(payload.size()));
    return std::string(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

std::string programAnswer(const SocketProgram &program, int code)
{
    // Only the general failure has a text of its own for the factory programs; other codes take
    // the common form.
    if (program.kind == KIND_FACTORY && code == -1)
        return factoryFailure;
    return jsonAnswer(code);
}

std::string downloadAnswer(const std::string &content)
{
    return "Content-Disposition:attachment;filename=/tmp/upload/configBackup\r\nContent-Length:" +
           std::to_string(content.size()) + "\r\nContent-Type:application/octet-stream\r\n\r\n" + content;
}

std::string factoryAnswer(const std::string &printedJson)
{
    return "Content-Type:text/html;text/html;charset=utf-8\r\n\r\n" + printedJson + "\n";
}
