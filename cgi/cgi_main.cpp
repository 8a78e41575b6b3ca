#include "cgi_main.h"

#include "cgi_answer.h"
#include "cross_site.h"
#include "form_entry.h"
#include "multipart.h"
#include "request_environment.h"
#include "url_encoded.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <string>

namespace {

ParseResult readUrlEncodedBody(RequestEnvironment &request, FormEntries &entries)
{
    if (request.contentLength == 0)
        return PARSE_OK;
    std::string body;
    try {
        body.resize(size_t(request.contentLength));
    } catch (const std::bad_alloc &) {
        return PARSE_NO_MEMORY;
    }
    if (request.body.read(body.data(), body.size()) != body.size())
        return PARSE_IO_FAILED;
    return parseUrlEncoded(body.data(), body.size(), entries);
}

ParseResult parseFormData(RequestEnvironment &request, FormEntries &entries)
{
    if (equalsIgnoreCase(request.requestMethod, "post")) {
        if (equalsIgnoreCase(request.contentType, "application/x-www-form-urlencoded"))
            return readUrlEncodedBody(request, entries);
        if (equalsIgnoreCase(request.contentType, "multipart/form-data"))
            return parseMultipart(request.body, request.boundary, entries);
        return PARSE_OK; // another body (JSON) stays on standard input for the handler
    }
    if (equalsIgnoreCase(request.requestMethod, "get")) {
        request.contentLength = int32_t(request.queryString.size());
        return parseUrlEncoded(request.queryString.data(), request.queryString.size(), entries);
    }
    return PARSE_OK;
}

} // namespace

void endRequest()
{
    requestEnvironment().body.discard();
    freeFormEntries();
}

int cgiMain(const CgiProgram &program)
{
    // A browser that went away must not keep the program from removing its files.
    std::signal(SIGPIPE, SIG_IGN);
    RequestEnvironment &request = requestEnvironment();
    request = readRequestEnvironment();
    if (!request.contentLengthValid) {
        printFormDataFailure();
        return -1;
    }
    // Every program sends a command or writes a file: none runs for a page elsewhere.
    if (!isOwnPageRequest(request))
        return program.refuseRequest(CGI_REFUSED_NOT_OWN_PAGE);
    if (equalsIgnoreCase(request.requestMethod, "post") && request.contentLength > program.largestBody)
        return program.refuseRequest(CGI_REFUSED_TOO_LARGE);
    FormEntries &entries = formEntries();
    entries.clear();
    if (parseFormData(request, entries) != PARSE_OK) {
        printFormDataFailure();
        return -1;
    }
    int result = program.handleRequest();
    endRequest(); // after a handler that wrote no answer
    return result;
}
