// The programs that talk to a server, run with a CGI/1.1 environment against scripted
// doubles of the main service's socket and of the factory-test server.
#pragma once

#include "cgi_server_double.h"
#include "socket_programs.h"
#include "test_root.h"

#include <gtest/gtest.h>
#include <memory>

class ProgramsOnADouble : public ::testing::Test {
protected:
    void SetUp() override;

    void serveCore(CgiServerScript script);
    void serveFactory(CgiServerScript script);
    CgiResult run(const SocketProgram &program, const CgiRequest &request) const;
    CgiResult run(const SocketProgram &program) const { return run(program, typicalRequest(program)); }
    // The program's answer to a successful exchange (backup_download: the export).
    std::string successAnswer(const SocketProgram &program) const;
    std::vector<CgiServerRequest> coreRequests() const { return core ? core->requests() : std::vector<CgiServerRequest>(); }
    std::vector<CgiServerRequest> factoryRequests() const
    {
        return factory ? factory->requests() : std::vector<CgiServerRequest>();
    }

    TestRoot root; // first: the doubles listen inside it
    std::unique_ptr<CgiServerDouble> core;
    std::unique_ptr<CgiServerDouble> factory;
};

// Scripts: a reply of the request's own type with the result and state code.
CgiServerScript replyWith(int result, int errorCode = 0);
