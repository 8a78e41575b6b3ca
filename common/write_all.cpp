/*
 * Runs one shared loop for files and sockets; the two public functions differ only in the system
 * call they pass in.
 */
#include "write_all.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

template <typename Write> int writeLoop(int fd, const void *data, size_t length, Write write)
{
    const char *bytes = static_cast<const char *>(data);
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        // Interrupted before a byte was taken, so the same range is offered again.
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 also counts as failure, or the loop could turn forever without progress.
        if (written <= 0)
            return -1;
        bytes += written;
        length -= size_t(written);
    }
    return 0;
}

} // namespace

int writeAll(int fd, const void *data, size_t length)
{
    return writeLoop(fd, data, length, [](int to, const char *bytes, size_t count) { return ::write(to, bytes, count); });
}

int writeAllToSocket(int fd, const void *data, size_t length)
{
    return writeLoop(fd, data, length,
                     [](int to, const char *bytes, size_t count) { return ::send(to, bytes, count, MSG_NOSIGNAL); });
}
