// Whole writes: every byte of a block, on through interrupted and partial writes.
#pragma once

#include <cstddef>

// To a file or pipe; 0, or -1 on failure.
int writeAll(int fd, const void *data, size_t length);
// To a socket, with no SIGPIPE when the peer has gone; 0, or -1 on failure.
int writeAllToSocket(int fd, const void *data, size_t length);
