// The accept loop of the service's local request sockets (GUI and CGI): every
// connection carries one framed request, a fixed header whose second 32-bit word is
// the whole message length, then the payload. Connections are read as their bytes
// arrive, so a stalled or half-sent request holds nothing up, and one that is not
// complete within its deadline is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

struct LocalRequestOptions {
    size_t headerLength;
    size_t maxLength; // the receiver's buffer; a longer request is closed unread
    int pollPeriodMs; // how soon a cleared `running` is noticed
    std::chrono::milliseconds readTimeout;
    const char *oversizeMessage; // logged for a length of maxLength or more
    const char *pollFailMessage;
};

// A whole request; the connection is the handler's from then on.
using LocalRequestHandler = std::function<void(int fd, char *buffer, int len)>;

// Serves listenFd until *running is cleared. clientFds has `slots` entries (0 = free)
// that hold the connections not read yet; when all are taken, "too many clients" is
// logged and the last slot is taken over (its former connection is still served).
// Returns 0 when stopped.
int serveLocalRequests(int listenFd, const std::atomic<int> *running, int *clientFds, int slots, const LocalRequestOptions &options,
                       const LocalRequestHandler &handler);
