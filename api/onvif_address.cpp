/*
 * Splits a camera's service address into host, port and path, compares it with the login address,
 * and builds or rewrites such addresses. The parser allocates nothing: it copies the host, but
 * path points into the caller's string, so a parsed record is usable only while that string stays
 * unchanged. The rewrite therefore copies the path out before it overwrites the address.
 */
#include "onvif_address.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "onvif_client_api.h"
#include "safe_strncpy.h"

bool onvifParseHttpAddress(const char *address, OnvifHttpAddress *out)
{
    if (!address || !out)
        return false;
    const char *host;
    if (!strncmp(address, "http://", 7))
        host = address + 7;
    else if (!strncmp(address, "https://", 8))
        host = address + 8;
    else
        return false;
    size_t end = strcspn(host, " \t\r\n");
    // The host ends at a colon, slash or blank: for "cam:8080/onvif" after the scheme, hostLen is
    // 3, the digits are "8080" and path starts at "onvif".
    size_t hostLen = strcspn(host, ":/ \t\r\n");
    if (hostLen == 0 || hostLen >= sizeof out->host)
        return false;
    memcpy(out->host, host, hostLen);
    out->host[hostLen] = '\0';
    out->port = 80;
    out->path = nullptr;
    const char *rest = host + hostLen;
    if (*rest == ':') {
        char digits[8] = {0};
        size_t digitLen = strcspn(rest + 1, "/ \t\r\n");
        if (digitLen == 0 || digitLen >= sizeof digits)
            return false;
        memcpy(digits, rest + 1, digitLen);
        char *stop = nullptr;
        // At most 7 characters get here, so the value fits a long; the stop check below refuses
        // mixed text such as "80a".
        long port = strtol(digits, &stop, 10);
        if (*stop != '\0' || port <= 0 || port > 65535)
            return false;
        out->port = static_cast<int>(port);
        rest += 1 + digitLen;
    }
    if (*rest == '/' && static_cast<size_t>(rest - host) < end)
        out->path = rest + 1;
    return true;
}

bool onvifAddressMatchesCamera(const char *address, const char *ip, int port)
{
    OnvifHttpAddress parsed;
    if (!ip || !onvifParseHttpAddress(address, &parsed) || strcmp(parsed.host, ip) != 0)
        return false;
    // With port 80 the host alone decides, so an address naming port 8080 matches too.
    return port == 80 || parsed.port == port;
}

void onvifFormatAddress(char *out, size_t size, const char *ip, int port, const char *path)
{
    if (port == 80)
        snprintf(out, size, "http://%s/%s", ip, path);
    else
        snprintf(out, size, "http://%s:%d/%s", ip, port, path);
}

int32_t onvifRewriteXaddr(char *address, const char *ip, int32_t port)
{
    if (!address || !address[0] || !ip)
        return -1;
    // The path is the text after the '/' that ends the host; none gives an empty path.
    char path[ONVIF_TEXT_LEN] = {0};
    OnvifHttpAddress parsed;
    if (onvifParseHttpAddress(address, &parsed)) {
        if (parsed.path)
            safeCopyField(path, parsed.path);
    } else if (strnlen(address, ONVIF_TEXT_LEN) > 7) {
        // Reached when the parser refused the address, for instance for a host of 64 or more
        // characters; the length test keeps address + 7 inside the text.
        const char *slash = strchr(address + 7, '/');
        if (slash)
            safeCopyField(path, slash + 1);
    }
    char rewritten[ONVIF_TEXT_LEN];
    onvifFormatAddress(rewritten, sizeof rewritten, ip, port, path);
    safeStrncpy(address, rewritten, ONVIF_TEXT_LEN);
    return 0;
}
