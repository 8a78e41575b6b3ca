// The main service's log lines: "[file-function:line] text" on standard output,
// errors in red, information in yellow. Plain lines (main-loop traces, start-up
// failures) are ordinary printf calls.
#pragma once

#include <cstdarg>

enum KbdLogLevel { KBD_LOG_LEVEL_ERROR, KBD_LOG_LEVEL_INFO, KBD_LOG_LEVEL_DEBUG };

void kbdLog(KbdLogLevel level, const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
// An error line followed by ": " and the text of errno, as perror gives it.
void kbdLogSystemError(const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#define KBD_LOG_ERR(...) kbdLog(KBD_LOG_LEVEL_ERROR, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define KBD_LOG_INFO(...) kbdLog(KBD_LOG_LEVEL_INFO, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define KBD_LOG_DEBUG(...) kbdLog(KBD_LOG_LEVEL_DEBUG, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define KBD_LOG_SYSERR(...) kbdLogSystemError(__FILE__, __func__, __LINE__, __VA_ARGS__)
