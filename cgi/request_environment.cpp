#include "request_environment.h"

#include "form_entry.h"

#include <cstdlib>
#include <limits>

namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Moves past one parameter value (quoted or plain) up to the ';' that follows it.
size_t skipParameter(const std::string &text, size_t position)
{
    // Each '"' flips the state, so in name="a;b"; x=1 the first ';' is passed over and the second
    // ends the scan. An unclosed quote runs to the end of the text.
    bool quoted = false;
    for (; position < text.size(); ++position) {
        if (text[position] == '"')
            quoted = !quoted;
        else if (text[position] == ';' && !quoted)
            break;
    }
    return position;
}

} // namespace

bool parseContentLength(const char *text, int32_t &length)
{
    // The length stays 0 on failure too, so only the return value tells "12x" from "0".
    length = 0;
    if (!text || !*text)
        return true;
    int64_t value = 0;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
        // Checked after each digit, so value is at most 2147483647 before it is multiplied and
        // cannot overflow 64 bits. "2147483647" passes, "2147483648" is refused.
        if (value > std::numeric_limits<int32_t>::max())
            return false;
    }
    length = int32_t(value);
    return true;
}

void splitContentType(const std::string &value, std::string &contentType, std::string &boundary)
{
    const std::string text = value.substr(0, CGI_CONTENT_TYPE_BUFFER_LEN - 1);
    boundary.clear();
    size_t position = text.find(';');
    // Without a ';' position is npos: substr then takes the whole text, and the loop below does
    // not run.
    contentType = text.substr(0, position);
    static const std::string key = "boundary=";
    while (position < text.size()) {
        ++position; // the ';'
        while (position < text.size() && isBlank(text[position]))
            ++position;
        // After a trailing ';' position equals text.size(), for which substr gives an empty
        // string; one further and it would throw.
        if (equalsIgnoreCase(text.substr(position, key.size()), key)) {
            position += key.size();
            if (position < text.size() && text[position] == '"') {
                size_t end = text.find('"', position + 1);
                if (end == std::string::npos) // no closing quote: not a boundary a browser sends
                    return;
                // Text between quotes is kept as it is, so boundary="a;b" gives a;b, where the
                // plain form would stop at the ';'.
                boundary = text.substr(position + 1, end - position - 1);
            } else {
                size_t end = position;
                while (end < text.size() && !isBlank(text[end]) && text[end] != ';')
                    ++end;
                boundary = text.substr(position, end - position);
            }
            return;
        }
        // Leaves position on a ';' or at the end, which the step at the top of the loop relies on.
        position = skipParameter(text, position);
    }
}

RequestEnvironment readRequestEnvironment()
{
    RequestEnvironment request;
    request.serverSoftware = variable("SERVER_SOFTWARE");
    request.serverName = variable("SERVER_NAME");
    request.gatewayInterface = variable("GATEWAY_INTERFACE");
    request.serverProtocol = variable("SERVER_PROTOCOL");
    request.serverPort = variable("SERVER_PORT");
    request.requestMethod = variable("REQUEST_METHOD");
    request.pathInfo = variable("PATH_INFO");
    request.pathTranslated = variable("PATH_TRANSLATED");
    request.scriptName = variable("SCRIPT_NAME");
    request.queryString = variable("QUERY_STRING");
    request.remoteHost = variable("REMOTE_HOST");
    request.remoteAddress = variable("REMOTE_ADDR");
    request.authType = variable("AUTH_TYPE");
    request.remoteUser = variable("REMOTE_USER");
    request.remoteIdent = variable("REMOTE_IDENT");
    splitContentType(variable("CONTENT_TYPE"), request.contentType, request.boundary);
    request.contentLengthValid = parseContentLength(std::getenv("CONTENT_LENGTH"), request.contentLength);
    request.body = RequestBody(stdin, request.contentLength);
    request.accept = variable("HTTP_ACCEPT");
    request.userAgent = variable("HTTP_USER_AGENT");
    request.referrer = variable("HTTP_REFERER");
    request.cookie = variable("HTTP_COOKIE");
    request.host = variable("HTTP_HOST");
    request.origin = variable("HTTP_ORIGIN");
    request.fetchSite = variable("HTTP_SEC_FETCH_SITE");
    request.https = equalsIgnoreCase(variable("HTTPS"), "on");
    return request;
}

RequestEnvironment &requestEnvironment()
{
    // Created on the first call and kept until the process exits; callers share it by reference,
    // so a change made by one is seen by the others.
    static RequestEnvironment request;
    return request;
}
