/*
 * Formats each message into a fixed stack buffer and prints it as one line, flushed at once.
 * kbdLog chooses the colour by level and kbdLogSystemError adds the errno text; both then hand
 * over to writeLine, whose mutex keeps the lines of different threads from mixing.
 */
#include "log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex logMutex;

const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void writeLine(const char *colour, const char *file, const char *function, int line, const char *text,
               const char *suffix)
{
    size_t length = std::strlen(text);
    // One trailing newline is left out, so that the suffix stays on the same line: "open\n" with
    // ": No such file" prints as "open: No such file".
    bool hasNewline = length > 0 && text[length - 1] == '\n';
    std::lock_guard<std::mutex> lock(logMutex);
    std::printf("%s[%s-%s:%d] %.*s%s%s%s", colour, baseName(file), function, line, int(hasNewline ? length - 1 : length),
                text, suffix, *colour ? "\033[0m" : "", "\n");
    std::fflush(stdout);
}

} // namespace

void kbdLog(KbdLogLevel level, const char *file, const char *function, int line, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const char *colour = level == KBD_LOG_LEVEL_ERROR ? "\033[31m" : level == KBD_LOG_LEVEL_INFO ? "\033[33m" : "";
    writeLine(colour, file, function, line, text, "");
}

void kbdLogSystemError(const char *file, const char *function, int line, const char *format, ...)
{
    // Taken first, since the formatting calls below may change errno.
    int savedErrno = errno;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char suffix[256];
    std::snprintf(suffix, sizeof suffix, ": %s", std::strerror(savedErrno));
    writeLine("\033[31m", file, function, line, text, suffix);
}
