// The two factory-test programs: the JSON body's "keyboard" and "status" to the
// factory-test server, its reply's texts back to the browser as a JSON object.
#pragma once

#include "cgi_main.h"
#include "factory_protocol.h"

#include <cstddef>

struct FactoryCommand {
    int command;
    bool sendsRemoteAddress; // command 28 also names the browser's address
    const FactoryReplyText *texts;
    size_t textCount;
};

CgiProgram factoryProgram(const FactoryCommand &command);
