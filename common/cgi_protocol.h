// The wire format of the CGI socket ("/tmp/CgiServer.sock", served by kbd_core) and of
// the factory-test socket ("/tmp/FactoryToolServer.sock"), shared by kbd_core and the
// CGI programs. Every integer is 32-bit little-endian; both ends run on little-endian
// CPUs, so the records are laid out in memory exactly as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#define CGI_SERVER_SOCKET_PATH "/tmp/CgiServer.sock"
#define FACTORY_TOOL_SOCKET_PATH "/tmp/FactoryToolServer.sock"

// The files that cross between the CGI programs and the main service (device paths).
// The upload programs store into the upload folder what a later command consumes: a
// firmware package under its own base name, the boot logo and the settings backup
// under fixed names.
#define CGI_UPLOAD_DIR "/tmp/upload/"
#define CGI_BOOT_LOGO_NAME "bootLogo.jpg"
#define CGI_BOOT_LOGO_UPLOAD_PATH CGI_UPLOAD_DIR CGI_BOOT_LOGO_NAME
#define CGI_CONFIG_BACKUP_NAME "configBackup"
#define CGI_CONFIG_BACKUP_UPLOAD_PATH CGI_UPLOAD_DIR CGI_CONFIG_BACKUP_NAME
// The settings export the outside export script leaves and the download program hands out.
#define CGI_EXPORT_FILE_PATH "/tmp/configBackup"
// The CGI layer's temporary upload files, which the main service clears on the upload
// and upgrade commands.
#define CGI_TEMP_FILE_PATTERN "/tmp/cgicXXXXXX"
#define CGI_TEMP_FILE_GLOB "/tmp/cgi*"

enum {
    CGI_HEADER_LEN = 148,
    CGI_RECV_BUFFER_LEN = 40960, // the receiver's buffer: one whole message, header included
    CGI_MAX_PAYLOAD_LEN = CGI_RECV_BUFFER_LEN - CGI_HEADER_LEN,
    CGI_FILE_NAME_LEN = 256,     // the file-name payload of commands 2, 7 and 11
    CGI_MAC_TEXT_LEN = 32,       // the payload of command 10
    CGI_REPLY_TIMEOUT_SECONDS = 5, // how long a CGI program waits for its reply
};

struct CgiMessageHeader {
    int32_t type; // the command; a reply carries the command of its request
    int32_t len;  // header plus payload bytes
    int32_t reserved0;
    int32_t result;    // replies: 1 success, 0 failure
    int32_t errorCode; // replies: 0 or a CgiState
    uint8_t reserved[128];
};

static_assert(sizeof(CgiMessageHeader) == CGI_HEADER_LEN, "CgiMessageHeader");
static_assert(offsetof(CgiMessageHeader, len) == 4 && offsetof(CgiMessageHeader, reserved0) == 8 &&
                  offsetof(CgiMessageHeader, result) == 12 && offsetof(CgiMessageHeader, errorCode) == 16 &&
                  offsetof(CgiMessageHeader, reserved) == 20,
              "CgiMessageHeader offsets");

// A header with every byte zero but the given fields, as both ends write them.
inline CgiMessageHeader makeCgiHeader(int32_t type, int32_t payloadLength, int32_t result = 0, int32_t errorCode = 0)
{
    CgiMessageHeader header;
    std::memset(&header, 0, sizeof header);
    header.type = type;
    header.len = CGI_HEADER_LEN + payloadLength;
    header.result = result;
    header.errorCode = errorCode;
    return header;
}

// The payload of CGI_CMD_SET_PARAM; the CGI program clears it before filling it.
struct CgiParamRecord {
    uint8_t oemMac; // 1: the form's "oemMac" holds "ON"
    uint8_t reserved0[3];
    int32_t networkType; // 0 DHCP, 1 static
    char ip[32];
    char mask[32];
    char gateway[32];
    uint8_t reserved1[64];
    char mac[32];
    uint8_t reserved2[96];
    int32_t panSpeedGrade;
    int32_t tiltSpeedGrade;
    int32_t zoomSpeedGrade;
    int32_t focusSpeedGrade;
    int32_t presetSpeedGrade;
    int32_t sound;    // 0 on, 1 off
    int32_t language; // 0 Chinese, 1 English
};

static_assert(sizeof(CgiParamRecord) == 324, "CgiParamRecord");
static_assert(offsetof(CgiParamRecord, networkType) == 4 && offsetof(CgiParamRecord, ip) == 8 &&
                  offsetof(CgiParamRecord, mask) == 40 && offsetof(CgiParamRecord, gateway) == 72 &&
                  offsetof(CgiParamRecord, reserved1) == 104 && offsetof(CgiParamRecord, mac) == 168 &&
                  offsetof(CgiParamRecord, reserved2) == 200 && offsetof(CgiParamRecord, panSpeedGrade) == 296 &&
                  offsetof(CgiParamRecord, tiltSpeedGrade) == 300 && offsetof(CgiParamRecord, zoomSpeedGrade) == 304 &&
                  offsetof(CgiParamRecord, focusSpeedGrade) == 308 &&
                  offsetof(CgiParamRecord, presetSpeedGrade) == 312 && offsetof(CgiParamRecord, sound) == 316 &&
                  offsetof(CgiParamRecord, language) == 320,
              "CgiParamRecord offsets");

// Command codes: 1 to 11 to the main service, 28 and 29 to the factory-test server.
enum CgiCommand {
    CGI_CMD_UPGRADE_UPLOAD = 1,
    CGI_CMD_UPGRADE = 2,
    CGI_CMD_GET_UPGRADE_STATUS = 3,
    CGI_CMD_IMPORT_UPLOAD = 4,
    CGI_CMD_QUERY_5 = 5,
    CGI_CMD_EXPORT_DOWNLOAD = 6,
    CGI_CMD_IMPORT = 7,
    CGI_CMD_EXPORT = 8,
    CGI_CMD_SET_PARAM = 9,
    CGI_CMD_SET_MAC = 10,
    CGI_CMD_SET_BOOT_LOGO = 11,
    FACTORY_CMD_KEYBOARD_INFO = 28,
    FACTORY_CMD_KEYBOARD_STATUS = 29,
};

// The state codes a reply carries in errorCode.
enum CgiState {
    CGI_ERR_FAIL = -250,
    CGI_ERR_EXPORTING = -251,
    CGI_ERR_EXPORT_FAILED = -252,
    CGI_ERR_UPDATING = -253,
    CGI_ERR_UPGRADE_FAILED = -254,
};

// What the CGI programs answer the browser ({"result":"<code>"}).
enum CgiAnswer {
    CGI_ANSWER_EXPORTING = 2,
    CGI_ANSWER_UPGRADING = 1,
    CGI_ANSWER_OK = 0,
    CGI_ANSWER_FAIL = -1,
    CGI_ANSWER_WAIT_FAILED = -2,
    CGI_ANSWER_TIMEOUT = -3,
    CGI_ANSWER_NO_FILE_NAME = -5,
    CGI_ANSWER_NO_FILE_SIZE = -6,
    CGI_ANSWER_FILE_TOO_BIG = -7,
    CGI_ANSWER_FORM_FILE_OPEN_FAILED = -8,
    CGI_ANSWER_TARGET_OPEN_FAILED = -9,
};
