// Local stream sockets as every program of the device uses them: one message per
// connection, written whole.
#pragma once

#include <cstddef>

// Connects to the local socket at a device path; -1 when nobody listens there.
int connectLocalSocket(const char *devicePathName);
// Writes every byte (no SIGPIPE when the peer has gone); 0, or -1 on failure.
int writeAllToSocket(int fd, const void *data, size_t length);
