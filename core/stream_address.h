// The stream address a camera reports, as the device opens it.
#pragma once

#include <cstddef>
#include <string>

// Puts the camera's own address in place of the host of a reported "rtsp://" address,
// keeping user information, port and path: cameras behind address translation, or
// with several interfaces, report a host the keyboard cannot reach. Returns false
// when the address is not an rtsp address or the result does not fit `size` bytes.
bool rewriteStreamHost(const char *reported, const char *cameraIp, char *out, size_t size);

// The address without its user information, for the log.
std::string streamAddressForLog(const char *uri);
