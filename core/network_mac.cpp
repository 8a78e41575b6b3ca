// The MAC address a device gets when its settings hold none.
#include "network.h"

#include "log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>

int Network::getStat()
{
    FILE *file = std::fopen("/proc/stat", "r");
    if (!file)
        return -1;
    char buffer[1025];
    size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    if (length < sizeof buffer - 1)
        return 0;
    // The total interrupt count changes from one moment to the next: it stirs the
    // seed where the clock alone might repeat.
    const char *intr = std::strstr(buffer, "intr");
    if (!intr)
        return 0;
    char digits[10];
    std::snprintf(digits, sizeof digits, "%.9s", intr + std::strlen("intr "));
    int count = std::atoi(digits);
    KBD_LOG_DEBUG("Get cpu dateused_s=%s dateused_i=%d\n", digits, count);
    return count;
}

void Network::createRandomMac(char (&out)[32])
{
    unsigned bytes[4];
    for (unsigned &byte : bytes) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        srandom(unsigned(now.tv_usec) + unsigned(getStat()));
        byte = unsigned(random()) & 0xffu;
    }
    std::snprintf(out, sizeof out, "00:84:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
}
