// Reading the host, port and path of a camera's "http://host[:port]/path"
// service address.
#pragma once

#include <cstddef>

struct OnvifHttpAddress {
    char host[64];
    int port;         // 80 when the address names none
    const char *path; // the text after the '/' that ends the host, or nullptr
};

// Parses one address (up to its first blank) with the scheme "http://" or
// "https://"; false when it has neither scheme or no host.
bool onvifParseHttpAddress(const char *address, OnvifHttpAddress *out);

// True when address names exactly this host (and, unless port is 80, this port).
bool onvifAddressMatchesCamera(const char *address, const char *ip, int port);

// The service address "http://ip[:port]/path" (no port when it is 80).
void onvifFormatAddress(char *out, size_t size, const char *ip, int port, const char *path);
