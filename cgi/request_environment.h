// The CGI/1.1 request as the web server hands it to a CGI program: its environment
// variables, read once at start-up, and the body on standard input.
#pragma once

#include "request_body.h"

#include <cstdint>
#include <cstdio>
#include <string>

enum {
    CGI_CONTENT_TYPE_BUFFER_LEN = 1024, // CONTENT_TYPE is cut to 1023 characters before it is split
};

struct RequestEnvironment {
    std::string serverSoftware;
    std::string serverName;
    std::string gatewayInterface;
    std::string serverProtocol;
    std::string serverPort;
    std::string requestMethod;
    std::string pathInfo;
    std::string pathTranslated;
    std::string scriptName;
    std::string queryString;
    std::string remoteHost;
    std::string remoteAddress;
    std::string authType;
    std::string remoteUser;
    std::string remoteIdent;
    std::string contentType; // the text before the first ';'
    std::string boundary;    // the content type's boundary parameter, unquoted; empty when none
    int32_t contentLength = 0;
    bool contentLengthValid = true; // false: CONTENT_LENGTH was not a decimal number that fits
    std::string accept;
    std::string userAgent;
    std::string referrer;
    std::string cookie;
    // Where the request was made, for the rule on the device's own pages.
    std::string host;      // HTTP_HOST
    std::string origin;    // HTTP_ORIGIN
    std::string fetchSite; // HTTP_SEC_FETCH_SITE
    bool https = false;    // HTTPS is "on"
    RequestBody body; // standard input, CONTENT_LENGTH bytes
    FILE *output = stdout;
};

// Reads the request from this process's environment.
RequestEnvironment readRequestEnvironment();

// The request of this process, as the layer's start-up read it.
RequestEnvironment &requestEnvironment();

// CONTENT_LENGTH: missing or empty is 0; otherwise only decimal digits whose value fits
// an int32 are a length (no sign, no blanks, no overflow).
bool parseContentLength(const char *text, int32_t &length);

// Splits CONTENT_TYPE (cut to 1023 characters) into the type before the first ';' and
// the boundary parameter, which may be quoted and followed by further parameters.
void splitContentType(const std::string &value, std::string &contentType, std::string &boundary);
