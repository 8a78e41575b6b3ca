#include "cross_site.h"

#include "form_entry.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "host", "host:port", "[v6]" or "[v6]:port", with the default port when none is given.
std::string withPort(const std::string &authority, const std::string &defaultPort)
{
    size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    // A colon before the ']' belongs to the IPv6 address: "[::1]" with 80 becomes "[::1]:80".
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
        return authority + ":" + defaultPort;
    if (colon + 1 == authority.size())
        return authority + defaultPort;
    return authority;
}

} // namespace

std::string urlAuthority(const std::string &url)
{
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return std::string();
    std::string scheme = lowerCase(url.substr(0, schemeEnd));
    std::string defaultPort;
    if (scheme == "http")
        defaultPort = "80";
    else if (scheme == "https")
        defaultPort = "443";
    else
        return std::string();
    size_t start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (authority.empty())
        return std::string();
    return withPort(lowerCase(authority), defaultPort);
}

bool isOwnPageRequest(const RequestEnvironment &request)
{
    bool browserSaysOwn = equalsIgnoreCase(request.fetchSite, "same-origin") || equalsIgnoreCase(request.fetchSite, "none");
    if (!request.fetchSite.empty() && !browserSaysOwn)
        return false;
    const std::string &source = !request.origin.empty() ? request.origin : request.referrer;
    if (source.empty())
        return browserSaysOwn;
    std::string from = urlAuthority(source); // "null" (an opaque origin) names no host
    if (from.empty() || request.host.empty())
        return false;
    return from == withPort(lowerCase(request.host), request.https ? "443" : "80");
}
