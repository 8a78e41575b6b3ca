// A built CGI program run as the web server runs it: a CGI/1.1 environment of the
// test's choosing (nothing else of the test's environment but the device root and the
// sanitizer options), the body on standard input, the answer read from standard output.
#pragma once

#include "test_root.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct CgiRequest {
    std::map<std::string, std::string> environment;
    std::string body; // standard input (a file, so that a program may leave it unread)
    // Runs in the program's process just before it starts (resource limits, ...).
    std::function<void()> beforeStart;
    // Runs in the test each time more of the answer has come, with all of it so far.
    std::function<void(const std::string &output)> onOutput;
};

struct CgiResult {
    std::string output; // standard output, byte for byte
    int exitStatus = -1; // 0 to 255; -1 when the program did not end by itself
    int64_t inputRead = 0; // how far the program read its standard input, in bytes
};

// A POST request with the body, its content type and CONTENT_LENGTH set to its size,
// as a page of the device sends it: its Referer names the device (the Host).
CgiRequest cgiPost(const std::string &contentType, const std::string &body);
// A GET request with the query string, as a page of the device sends it.
CgiRequest cgiGet(const std::string &query);

// The request with some variables replaced; an empty value removes the variable.
CgiRequest withVariables(CgiRequest request, const std::map<std::string, std::string> &variables);

// Several may run at once (each from a thread of its own).
CgiResult runCgiProgram(const TestRoot &root, const std::string &program, const CgiRequest &request);

// The answer a program writes with the shared answer writer: header lines and JSON.
std::string jsonAnswer(int code);
