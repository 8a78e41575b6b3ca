/*
 * Collects framed requests from many non-blocking connections on one thread. Each round polls the
 * listening socket and the unfinished requests, reads what has come, drops finished entries and
 * then accepts at most one new connection. `pending` drives the loop, while clientFds just mirrors
 * the open connections for the caller. The handler runs on the same thread, so nothing is read or
 * accepted until it returns.
 */
#include "local_request_server.h"

#include "log.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Out of descriptors the waiting connection stays in the backlog: it is tried again
// after this pause instead of at once, which would spin on the readable socket.
const std::chrono::milliseconds acceptBackOff(100);

// The buffer size doubles as the reading state: it is no more than the header length until the
// length word is known, and the whole message length after that. An fd of -1 marks an entry that
// the loop is to drop.
struct PendingRequest {
    int fd;
    int slot; // the entry of clientFds that holds fd; another may have taken it over
    Clock::time_point deadline;
    std::vector<char> buffer;
    size_t received;
};

class RequestReader {
public:
    RequestReader(int *clientFds, int slots, const LocalRequestOptions &options, const LocalRequestHandler &handler)
        : mClientFds(clientFds), mSlots(slots), mOptions(options), mHandler(handler)
    {
    }

    void release(PendingRequest &request)
    {
        if (request.slot >= 0 && mClientFds[request.slot] == request.fd)
            mClientFds[request.slot] = 0;
        request.fd = -1;
    }

    void close(PendingRequest &request)
    {
        if (request.fd >= 0)
            ::close(request.fd);
        release(request);
    }

    // Reads what has arrived. True when the request is done with (handed over or
    // closed), false while more bytes are awaited.
    bool read(PendingRequest &request)
    {
        // Asks for no more than the current part, so nothing past the message is read. With an
        // 8-byte header and a message length of 20, the first read asks for 8 bytes and the next
        // for 12.
        size_t wanted = request.received < mOptions.headerLength ? mOptions.headerLength : request.buffer.size();
        if (request.buffer.size() < wanted)
            request.buffer.resize(wanted);
        ssize_t got = ::read(request.fd, request.buffer.data() + request.received, wanted - request.received);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
        // 0 means the client closed its end before the request was complete.
        if (got <= 0) {
            close(request);
            return true;
        }
        request.received += size_t(got);
        if (request.received == mOptions.headerLength && request.buffer.size() == mOptions.headerLength) {
            int32_t len;
            std::memcpy(&len, request.buffer.data() + sizeof(int32_t), sizeof len);
            if (len >= int32_t(mOptions.maxLength))
                KBD_LOG_ERR("%s", mOptions.oversizeMessage);
            // A length equal to maxLength is logged above but still served. Negative values fall
            // under the header length here, before the conversion to size_t could turn them into a
            // huge size.
            if (len < int32_t(mOptions.headerLength) || len > int32_t(mOptions.maxLength)) {
                close(request);
                return true;
            }
            request.buffer.resize(size_t(len));
        }
        if (request.received < request.buffer.size())
            return false;
        int fd = request.fd;
        // Given up before the handler runs, because the handler may close the descriptor and its
        // number may come back for a new connection; the loop must not touch it again.
        release(request);
        mHandler(fd, request.buffer.data(), int(request.buffer.size()));
        return true;
    }

    // Until when the listening socket is left alone after accept ran out of resources.
    Clock::time_point acceptPausedUntil() const { return mAcceptPausedUntil; }

    void accept(int listenFd, std::vector<PendingRequest> &pending)
    {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            bool outOfResources = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
            // One line per burst, not one per attempt.
            if (mFailedAccepts++ == 0)
                KBD_LOG_SYSERR("accept socket failed");
            if (outOfResources)
                mAcceptPausedUntil = Clock::now() + acceptBackOff;
            return;
        }
        if (mFailedAccepts > 1)
            KBD_LOG_INFO("accepting again after %u failed attempts", mFailedAccepts);
        mFailedAccepts = 0;
        int slot = -1;
        for (int i = 0; i < mSlots && slot < 0; ++i) {
            if (mClientFds[i] == 0)
                slot = i;
        }
        if (slot < 0) {
            KBD_LOG_ERR("too many clients");
            slot = mSlots - 1;
        }
        mClientFds[slot] = fd;
        // The deadline is set once for the whole request, so a client that sends a byte now and
        // then gains no time.
        pending.push_back({fd, slot, Clock::now() + mOptions.readTimeout, {}, 0});
    }

private:
    int *mClientFds;
    int mSlots;
    const LocalRequestOptions &mOptions;
    const LocalRequestHandler &mHandler;
    unsigned mFailedAccepts = 0; // in a row
    Clock::time_point mAcceptPausedUntil;
};

} // namespace

int serveLocalRequests(int listenFd, const std::atomic<int> *running, int *clientFds, int slots, const LocalRequestOptions &options,
                       const LocalRequestHandler &handler)
{
    RequestReader reader(clientFds, slots, options, handler);
    std::vector<PendingRequest> pending;
    std::vector<pollfd> watched;
    while (*running) {
        watched.clear();
        int timeoutMs = options.pollPeriodMs;
        Clock::time_point now = Clock::now();
        bool acceptPaused = now < reader.acceptPausedUntil();
        // poll ignores a negative descriptor.
        watched.push_back({acceptPaused ? -1 : listenFd, POLLIN, 0});
        if (acceptPaused) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(reader.acceptPausedUntil() - now).count();
            // duration_cast cuts off the fraction, and the added millisecond keeps poll from
            // waking before the pause is over: 99.6 ms left become 99, then 100.
            if (left + 1 < timeoutMs)
                timeoutMs = int(left) + 1;
        }
        for (const PendingRequest &request : pending) {
            watched.push_back({request.fd, POLLIN, 0});
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - now).count();
            if (left < timeoutMs)
                timeoutMs = left < 0 ? 0 : int(left);
        }
        if (::poll(watched.data(), watched.size(), timeoutMs) < 0) {
            if (errno != EINTR)
                KBD_LOG_SYSERR("%s", options.pollFailMessage);
            continue;
        }
        // Requests first, in the order they connected; the poll entries follow `pending`.
        for (size_t i = 0; i < pending.size(); ++i) {
            PendingRequest &request = pending[i];
            // Entry 0 is the listening socket, hence i + 1. A hang-up is read too, since bytes may
            // still wait before the end of the stream.
            bool done = (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) && reader.read(request);
            if (!done && Clock::now() >= request.deadline) {
                KBD_LOG_ERR("request on fd %d timed out", request.fd);
                reader.close(request);
            }
        }
        std::vector<PendingRequest> still;
        for (PendingRequest &request : pending) {
            if (request.fd >= 0)
                still.push_back(std::move(request));
        }
        pending.swap(still);
        // Accepting comes last because it appends to `pending`, which would then no longer match
        // the poll entries. Further waiting connections keep the socket readable, so the next poll
        // returns at once for them.
        if (watched[0].revents & POLLIN)
            reader.accept(listenFd, pending);
    }
    for (PendingRequest &request : pending)
        reader.close(request);
    return 0;
}
