// Local stream sockets as every program of the device uses them: one message per
// connection, written whole, read whole within one deadline.
#pragma once

#include "write_all.h"

#include <chrono>
#include <cstddef>
#include <sys/types.h>

// Connects to the local socket at a device path; -1 when nobody listens there.
int connectLocalSocket(const char *devicePathName);
// The same, waiting until `deadline` at most for a listener whose backlog is full;
// -1 with errno EAGAIN when the deadline passed first.
int connectLocalSocket(const char *devicePathName, std::chrono::steady_clock::time_point deadline);
// Writes every byte unless `deadline` passes first, however slowly the peer reads;
// 0, or -1 (errno EAGAIN when time ran out). No SIGPIPE when the peer has gone.
int writeAllToSocket(int fd, const void *data, size_t length, std::chrono::steady_clock::time_point deadline);
// Reads until `length` bytes are in, the peer closes or `deadline` passes, so one
// deadline can bound a whole record read in parts. Returns the bytes read (fewer
// than `length` when the peer closed or time ran out), or -1 on a socket error.
ssize_t readAllFromSocket(int fd, void *data, size_t length, std::chrono::steady_clock::time_point deadline);
