/*
 * Plays the client side of the CGI socket, one step per function, so a test can stop after any of
 * them. cgiRequest() chains the steps: connect, send, read the reply, close. The functions that
 * take a descriptor leave it open, so whoever called cgiConnect() closes it. Failures come back as
 * -1, false or an empty optional.
 */
#include "cgi_client_double.h"

#include "local_socket.h"
#include "test_deadline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads exactly `length` bytes before the deadline; false when the connection ends first.
bool readExactly(int fd, char *buffer, size_t length, std::chrono::steady_clock::time_point deadline)
{
    return readAllFromSocket(fd, buffer, length, deadline) == ssize_t(length);
}

} // namespace

int cgiConnect()
{
    return connectLocalSocket(CGI_SERVER_SOCKET_PATH);
}

bool cgiWaitForServer(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = cgiConnect();
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool cgiSendRequest(int fd, int type, const void *payload, size_t length)
{
    CgiMessageHeader header = makeCgiHeader(type, int32_t(length));
    if (writeAllToSocket(fd, &header, sizeof header) != 0)
        return false;
    return length == 0 || writeAllToSocket(fd, payload, length) == 0;
}

std::optional<CgiReply> cgiReadReply(int fd, int timeoutMs)
{
    // One deadline covers header and payload together, so a slow header leaves less time for the
    // payload.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    CgiReply reply;
    if (!readExactly(fd, reinterpret_cast<char *>(&reply.header), sizeof reply.header, deadline))
        return std::nullopt;
    // Taken between header and payload, so a delay before the payload does not show in it.
    reply.receivedAt = std::chrono::steady_clock::now();
    // A len of 404 announces 404 - 148 = 256 payload bytes. A len of 148 or less, or one above the
    // receive buffer, reads no payload, but the reply is still returned so that the test can look
    // at its header.
    if (reply.header.len > CGI_HEADER_LEN && reply.header.len <= CGI_RECV_BUFFER_LEN) {
        reply.payload.resize(size_t(reply.header.len - CGI_HEADER_LEN));
        if (!readExactly(fd, reply.payload.data(), reply.payload.size(), deadline))
            return std::nullopt;
    }
    return reply;
}

bool cgiClosedWithoutReply(int fd, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    char byte;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false; // still open
        pollfd watched = {fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // afresh from the deadline.
        if (::poll(&watched, 1, int(left.count())) <= 0)
            continue;
        ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the stream. A byte of a reply gives false, and so does a read error.
        return got == 0;
    }
}

std::optional<CgiReply> cgiRequest(int type, const void *payload, size_t length, int timeoutMs)
{
    int fd = cgiConnect();
    if (fd < 0)
        return std::nullopt;
    std::optional<CgiReply> reply;
    if (cgiSendRequest(fd, type, payload, length))
        reply = cgiReadReply(fd, timeoutMs);
    ::close(fd);
    return reply;
}

std::vector<char> cgiFileNamePayload(const std::string &name)
{
    std::vector<char> payload(CGI_FILE_NAME_LEN, 0);
    // A name of 256 bytes or more fills the field and leaves no terminating zero.
    std::memcpy(payload.data(), name.data(), std::min(name.size(), payload.size()));
    return payload;
}
