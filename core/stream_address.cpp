#include "stream_address.h"

#include "safe_strncpy.h"

#include <cstring>
#include <strings.h>

namespace {

const char scheme[] = "rtsp://";
const size_t schemeLength = sizeof scheme - 1;

// Splits "rtsp://[userinfo@]host[:port][/path]" after the scheme into the end of the
// user information (0 when there is none) and the end of the host.
bool splitAuthority(const std::string &address, size_t *hostBegin, size_t *hostEnd)
{
    if (address.size() < schemeLength || strncasecmp(address.c_str(), scheme, schemeLength) != 0)
        return false;
    size_t authorityEnd = address.find_first_of("/?#", schemeLength);
    if (authorityEnd == std::string::npos)
        authorityEnd = address.size();
    // Searching backwards from the end of the authority keeps an '@' inside the password with the
    // login and ignores one in the path.
    size_t at = address.rfind('@', authorityEnd - 1);
    *hostBegin = at != std::string::npos && at >= schemeLength ? at + 1 : schemeLength;
    // A bracketed IPv6 host contains colons, so the port search must not run on it; the brackets
    // count as part of the host.
    if (*hostBegin < authorityEnd && address[*hostBegin] == '[') {
        size_t bracket = address.find(']', *hostBegin);
        if (bracket == std::string::npos || bracket >= authorityEnd)
            return false;
        *hostEnd = bracket + 1;
    } else {
        size_t colon = address.find(':', *hostBegin);
        *hostEnd = colon != std::string::npos && colon < authorityEnd ? colon : authorityEnd;
    }
    return true;
}

} // namespace

bool rewriteStreamHost(const char *reported, const char *cameraIp, char *out, size_t size)
{
    if (!reported || !cameraIp || !out || size == 0)
        return false;
    std::string address(reported);
    size_t hostBegin = 0;
    size_t hostEnd = 0;
    if (!splitAuthority(address, &hostBegin, &hostEnd))
        return false;
    std::string rewritten = address.substr(0, hostBegin) + cameraIp + address.substr(hostEnd);
    // Equal length is refused too, as the terminator needs a byte. The output is untouched on
    // failure.
    if (rewritten.size() >= size)
        return false;
    safeStrncpy(out, rewritten.c_str(), uint32_t(size));
    return true;
}

std::string streamAddressForLog(const char *uri)
{
    std::string address(uri ? uri : "");
    size_t hostBegin = 0;
    size_t hostEnd = 0;
    if (!splitAuthority(address, &hostBegin, &hostEnd) || hostBegin == schemeLength)
        return address;
    return address.substr(0, schemeLength) + address.substr(hostBegin);
}
