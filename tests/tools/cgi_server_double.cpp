/*
 * Runs a scripted server: an accept thread hands each connection to a thread of its own, which
 * reads the request, records it, asks the script for an action and plays that action back. The
 * stop pipe ties the threads together: nothing is written to it, and closing its write end ends
 * every wait that polls it. The script is called without the lock and from several threads at
 * once, so it must guard any state it shares. The functions at the end build reply bytes and
 * actions for such scripts.
 */
#include "cgi_server_double.h"

#include "device_path.h"
#include "factory_protocol.h"
#include "local_socket.h"
#include "safe_strncpy.h"
#include "test_deadline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long a client may take to write its request.
const std::chrono::seconds requestReadTimeout(2);

CgiServerRequest readRequest(int fd)
{
    CgiServerRequest request;
    std::memset(&request.header, 0, sizeof request.header);
    // Header and announced payload share this deadline, so a client that sends too little holds
    // the thread only until then.
    auto deadline = Clock::now() + testDeadline(requestReadTimeout);
    char header[CGI_HEADER_LEN];
    ssize_t got = readAllFromSocket(fd, header, sizeof header, deadline);
    if (got > 0)
        request.bytes.assign(header, size_t(got));
    if (got == CGI_HEADER_LEN) {
        std::memcpy(&request.header, header, sizeof header);
        // Widened to 64 bits before the subtraction, so a very negative len cannot overflow. A len
        // of 404 gives 256 bytes to read, a len of 100 gives 0, and a huge one stops at
        // CGI_MAX_PAYLOAD_LEN.
        int64_t length = std::clamp<int64_t>(int64_t(request.header.len) - CGI_HEADER_LEN, 0, CGI_MAX_PAYLOAD_LEN);
        std::string payload(size_t(length), '\0');
        got = readAllFromSocket(fd, payload.data(), payload.size(), deadline);
        // Only what really came is kept: a short read drops the zero filling, and a failed one
        // counts as nothing.
        request.bytes += payload.substr(0, size_t(std::max<ssize_t>(got, 0)));
    }
    // Whatever else the client wrote before it began to wait is already here.
    char more[4096];
    while ((got = ::recv(fd, more, sizeof more, MSG_DONTWAIT)) > 0)
        request.bytes.append(more, size_t(got));
    if (request.bytes.size() > CGI_HEADER_LEN)
        request.payload = request.bytes.substr(CGI_HEADER_LEN);
    return request;
}

} // namespace

CgiServerDouble::CgiServerDouble(const char *devicePathName, CgiServerScript script) : mScript(std::move(script))
{
    std::string path = devicePath(devicePathName);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    safeCopyField(address.sun_path, path.c_str());
    ::unlink(path.c_str());
    // The pipe comes before the socket because both thread loops poll it. A failure here or below
    // leaves mListenFd at -1, so listening() is false and no thread starts.
    if (::pipe2(mStopPipe, O_CLOEXEC) != 0)
        return;
    mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenFd < 0 || ::bind(mListenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(mListenFd, 32) != 0) {
        if (mListenFd >= 0)
            ::close(mListenFd);
        mListenFd = -1;
        return;
    }
    // Started last, as the thread uses the descriptors set above.
    mAcceptThread = std::thread([this] { acceptLoop(); });
}

CgiServerDouble::~CgiServerDouble()
{
    if (mStopPipe[1] >= 0)
        ::close(mStopPipe[1]); // every poll on the pipe's end wakes up
    // The accept thread must end first: after that mConnections no longer grows and can be walked
    // without the lock.
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    for (std::thread &connection : mConnections)
        connection.join();
    if (mListenFd >= 0)
        ::close(mListenFd);
    if (mStopPipe[0] >= 0)
        ::close(mStopPipe[0]);
}

std::vector<CgiServerRequest> CgiServerDouble::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

bool CgiServerDouble::pause(int ms) const
{
    pollfd stop = {mStopPipe[0], POLLIN, 0};
    // Zero means that the whole time passed. Once the write end is closed the poll returns 1 at
    // once, which gives false.
    return ::poll(&stop, 1, ms) == 0;
}

void CgiServerDouble::acceptLoop()
{
    for (;;) {
        pollfd watched[2] = {{mListenFd, POLLIN, 0}, {mStopPipe[0], POLLIN, 0}};
        // Any event on the pipe counts, because a closed write end is reported as a hang-up, which
        // poll sets without being asked.
        if (::poll(watched, 2, -1) < 0 || watched[1].revents)
            return;
        int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mMutex);
        // Finished threads stay in the list until the destructor joins them. The new thread needs
        // this same mutex to record its request, so it waits there until the entry is in place.
        mConnections.emplace_back([this, fd] { serve(fd); });
    }
}

void CgiServerDouble::serve(int fd)
{
    CgiServerRequest request = readRequest(fd);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Recorded before the script runs, so requests() shows it even while the reply is held
        // back.
        mRequests.push_back(request);
    }
    CgiServerAction action = mScript(request);
    bool going = pause(action.delayMs);
    for (size_t i = 0; going && i < action.pieces.size(); ++i) {
        if (i > 0)
            going = pause(action.pauseMs);
        if (going && writeAllToSocket(fd, action.pieces[i].data(), action.pieces[i].size()) != 0)
            going = false;
    }
    // Held until the client closes its end (or the server stops).
    while (going && action.hold) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {mStopPipe[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 || watched[1].revents)
            break;
        char byte;
        // Anything the client still sends is read and dropped; only its close or an error ends the
        // hold.
        if (::read(fd, &byte, 1) <= 0)
            break;
    }
    ::close(fd);
}

std::string cgiReplyBytesWithLen(int type, int result, int32_t len, const std::string &payload)
{
    CgiMessageHeader header = makeCgiHeader(type, 0, result);
    // Replaces the len that makeCgiHeader() worked out, so it need not match the payload that
    // follows.
    header.len = len;
    return std::string(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

std::string cgiReplyBytes(int type, int result, int errorCode, const std::string &payload)
{
    CgiMessageHeader header = makeCgiHeader(type, int32_t(payload.size()), result, errorCode);
    return std::string(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

CgiServerAction cgiReplyWith(const std::string &bytes)
{
    CgiServerAction action;
    action.pieces = {bytes};
    return action;
}

CgiServerAction cgiSilence()
{
    CgiServerAction action;
    // With no pieces the write loop is skipped and serve() goes straight to holding the
    // connection.
    action.hold = true;
    return action;
}

std::string factoryPayload(size_t size, const std::vector<std::pair<size_t, std::string>> &texts)
{
    std::string payload(size, '\0');
    // As many bytes are replaced as are put in, so the payload keeps its size: in 128 bytes, a
    // text of 40 at offset 96 is cut to 32. The offset must not lie beyond the size.
    for (const auto &text : texts)
        payload.replace(text.first, std::min(text.second.size(), size - text.first), text.second, 0,
                        std::min(text.second.size(), size - text.first));
    return payload;
}

CgiServerAction factoryToolAnswer(const CgiServerRequest &request)
{
    FactoryRequest sent;
    std::memset(&sent, 0, sizeof sent);
    // A short payload leaves the rest of the record zero, and a longer one is cut to the record.
    std::memcpy(&sent, request.payload.data(), std::min(request.payload.size(), sizeof sent));
    // The length is bounded by the field, as a text that fills it has no terminator.
    std::string keyboard(sent.keyboard, strnlen(sent.keyboard, sizeof sent.keyboard));
    std::string status(sent.status, strnlen(sent.status, sizeof sent.status));
    switch (request.header.type) {
    case FACTORY_CMD_KEYBOARD_INFO:
        return cgiReplyWith(cgiReplyBytes(FACTORY_CMD_KEYBOARD_INFO, 1, 0,
                                          factoryPayload(128, {{0, keyboard}, {32, "KBD-TEST 1.0"}, {96, status}})));
    case FACTORY_CMD_KEYBOARD_STATUS:
        return cgiReplyWith(cgiReplyBytes(FACTORY_CMD_KEYBOARD_STATUS, 1, 0, factoryPayload(32, {{0, status}})));
    default:
        return cgiReplyWith(cgiReplyBytes(request.header.type, 0));
    }
}
