// A stand-in for the CGI programs on "/tmp/CgiServer.sock": one request per connection,
// the 148-byte header and the payload written as the CGI socket client writes them
// (header, then payload), and the reply read as it reads it.
#pragma once

#include "cgi_protocol.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct CgiReply {
    CgiMessageHeader header;
    std::vector<char> payload; // the bytes behind the header that `len` announces
    std::chrono::steady_clock::time_point receivedAt;
};

// Connects to "/tmp/CgiServer.sock" under the current device root; -1 when nobody listens.
int cgiConnect();
// Waits until the server accepts connections.
bool cgiWaitForServer(int timeoutMs = 5000);
// Writes a request (header with type and len, then the payload in a second write).
bool cgiSendRequest(int fd, int type, const void *payload = nullptr, size_t length = 0);
// Reads one reply header and the payload its len announces; nothing when the connection
// ends first or the time runs out.
std::optional<CgiReply> cgiReadReply(int fd, int timeoutMs = CGI_REPLY_TIMEOUT_SECONDS * 1000);
// True when the server closes the connection without writing a byte.
bool cgiClosedWithoutReply(int fd, int timeoutMs = 8000);
// One whole exchange on a connection of its own.
std::optional<CgiReply> cgiRequest(int type, const void *payload = nullptr, size_t length = 0,
                                   int timeoutMs = CGI_REPLY_TIMEOUT_SECONDS * 1000);
// The payload of commands 2, 7 and 11: a zero-padded 256-byte file name.
std::vector<char> cgiFileNamePayload(const std::string &name);
