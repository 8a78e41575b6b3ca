/*
 * Opens Unix-domain stream connections to device paths and reads from them under an absolute
 * deadline. A caller connects, gets a descriptor it must close, and passes it to the read
 * function, which polls before each read.
 */
#include "local_socket.h"

#include "device_path.h"
#include "safe_strncpy.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int connectLocalSocket(const char *devicePathName)
{
    std::string path = devicePath(devicePathName);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Refuses a path that leaves no room for the terminator, rather than connect to a cut-off
    // name.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    safeStrncpy(address.sun_path, path.c_str(), sizeof address.sun_path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

ssize_t readAllFromSocket(int fd, void *data, size_t length, std::chrono::steady_clock::time_point deadline)
{
    char *bytes = static_cast<char *>(data);
    size_t done = 0;
    while (done < length) {
        // Rounds up: with 0.4 ms left poll gets 1, while rounding down to 0 would end the read
        // early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched = {fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, int(left.count()));
        if (ready < 0 && errno != EINTR)
            return -1;
        // On a timeout or a signal the loop works out the remaining time again.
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
