#include "local_socket.h"

#include "device_path.h"
#include "safe_strncpy.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What is left until the deadline, in whole milliseconds rounded up; 0 once it passed.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() < INT_MAX ? int(left.count()) : INT_MAX;
}

} // namespace

int connectLocalSocket(const char *devicePathName)
{
    return connectLocalSocket(devicePathName, std::chrono::steady_clock::time_point::max());
}

int connectLocalSocket(const char *devicePathName, std::chrono::steady_clock::time_point deadline)
{
    std::string path = devicePath(devicePathName);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    safeStrncpy(address.sun_path, path.c_str(), sizeof address.sun_path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        // A local connect waits for room in the listener's backlog as long as the send
        // time-out allows (none set: for ever).
        int left = millisecondsLeft(deadline);
        timeval timeout = {left / 1000, (left % 1000) * 1000};
        if (left == 0 || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
            ::close(fd);
            errno = EAGAIN;
            return -1;
        }
    }
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR && millisecondsLeft(deadline) > 0);
    if (connected != 0) {
        int error = errno == EINTR ? EAGAIN : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int writeAllToSocket(int fd, const void *data, size_t length, std::chrono::steady_clock::time_point deadline)
{
    const char *bytes = static_cast<const char *>(data);
    while (length > 0) {
        ssize_t written = ::send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            bytes += written;
            length -= size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return -1;
        int left = millisecondsLeft(deadline);
        if (left == 0) {
            errno = EAGAIN;
            return -1;
        }
        pollfd watched = {fd, POLLOUT, 0};
        if (::poll(&watched, 1, left) < 0 && errno != EINTR)
            return -1;
    }
    return 0;
}

ssize_t readAllFromSocket(int fd, void *data, size_t length, std::chrono::steady_clock::time_point deadline)
{
    char *bytes = static_cast<char *>(data);
    size_t done = 0;
    while (done < length) {
        int left = millisecondsLeft(deadline);
        if (left == 0)
            break;
        pollfd watched = {fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, left);
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            continue;
        ssize_t got = ::read(fd, bytes + done, length - done);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}
