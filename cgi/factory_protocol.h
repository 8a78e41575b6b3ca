// The payloads of the factory-test socket ("/tmp/FactoryToolServer.sock"), whose server
// is an outside program: the requests of commands 28 and 29, and where the texts of
// its replies lie. The header is the CGI socket's (cgi_protocol.h).
#pragma once

#include <cstddef>

enum {
    FACTORY_TEXT_LEN = 32,
    FACTORY_REMOTE_ADDRESS_LEN = 17,
};

// Command 28 sends all of it; command 29 only `keyboard` and `status`.
struct FactoryRequest {
    char keyboard[FACTORY_TEXT_LEN];
    char status[FACTORY_TEXT_LEN];
    char remoteAddress[FACTORY_REMOTE_ADDRESS_LEN]; // the browser's address
};

static_assert(sizeof(FactoryRequest) == 81, "FactoryRequest");
static_assert(offsetof(FactoryRequest, status) == 32 && offsetof(FactoryRequest, remoteAddress) == 64,
              "FactoryRequest offsets");

enum {
    FACTORY_INFO_REQUEST_LEN = sizeof(FactoryRequest),
    FACTORY_STATUS_REQUEST_LEN = offsetof(FactoryRequest, remoteAddress),
};

// One text of a reply's payload: zero-terminated within its field, or cut at its end.
struct FactoryReplyText {
    const char *member; // its name in the program's JSON answer
    size_t offset;
    size_t size;
};

inline constexpr FactoryReplyText factoryKeyboardInfoTexts[] = {
    {"keyboard", 0, 32},
    {"version", 32, 64},
    {"status", 96, 32},
};

inline constexpr FactoryReplyText factoryKeyboardStatusTexts[] = {
    {"status", 0, 32},
};
