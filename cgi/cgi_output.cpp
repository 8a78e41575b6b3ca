#include "cgi_output.h"

#include "cgi_main.h"
#include "request_environment.h"

#include <cstdio>

namespace {

// The header line and the empty line that ends the header block.
void printLastHeaderLine(const std::string &line)
{
    endRequest();
    FILE *output = requestEnvironment().output;
    fputs(line.c_str(), output);
    fputs("\r\n\r\n", output);
    fflush(output);
}

// The text with the characters that have an entity written as it.
FieldResult printEscaped(const char *text, const char *(*entity)(char))
{
    FILE *output = requestEnvironment().output;
    bool written = true;
    for (const char *c = text; *c; ++c) {
        const char *replacement = entity(*c);
        written = (replacement ? fputs(replacement, output) >= 0 : fputc(*c, output) != EOF) && written;
    }
    return written && fflush(output) == 0 ? FIELD_OK : FIELD_IO_FAILED;
}

} // namespace

std::string headerText(const char *text)
{
    std::string line;
    for (const char *c = text; *c; ++c)
        if (*c != '\r' && *c != '\n')
            line += *c;
    return line;
}

void printLocation(const char *url)
{
    printLastHeaderLine("Location: " + headerText(url));
}

void printStatus(int code, const char *text)
{
    printLastHeaderLine("Status: " + std::to_string(code) + " " + headerText(text));
}

void printContentType(const char *type)
{
    printLastHeaderLine("Content-type: " + headerText(type));
}

FieldResult printHtmlEscaped(const char *text)
{
    return printEscaped(text, [](char c) -> const char * {
        switch (c) {
        case '<':
            return "&lt;";
        case '&':
            return "&amp;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
        }
    });
}

FieldResult printAttributeEscaped(const char *text)
{
    return printEscaped(text, [](char c) -> const char * { return c == '"' ? "&#34;" : nullptr; });
}
