// The request's cookies ("HTTP_COOKIE": pairs of name, '=' and value, separated by ';'
// and blanks) and the Set-Cookie header line of an answer.
#pragma once

#include "form_fields.h"

#include <cstddef>
#include <ctime>
#include <string>

// The value of the first cookie of that name, at most size - 1 characters, always
// terminated: FIELD_TRUNCATED when the rest did not fit, FIELD_EMPTY when it is empty,
// FIELD_NOT_FOUND (the buffer emptied) without such a cookie.
FieldResult cookieText(const char *name, char *buffer, size_t size);
// The value (its first 255 characters) read as fieldInteger reads a field's.
FieldResult cookieInteger(const char *name, int &result, int defaultValue);
// The names of the cookies, in their order.
FieldResult cookieNames(TextList &list);
// 1 when "HTTP_COOKIE" holds "zh-CN" (the page's language cookie), else 0.
int cookieIsChinese();

// "Set-Cookie: NAME=VALUE; domain=DOMAIN; expires=Day, DD-Mon-YYYY HH:MM:SS GMT;
// path=PATH" with the expiry `seconds` from now, in UTC with English names.
void printSetCookie(const char *name, const char *value, int seconds, const char *path, const char *domain);
void printSetCookieInteger(const char *name, int value, int seconds, const char *path, const char *domain);

// The Set-Cookie line (with its CR LF) for a cookie that expires at `expiry`.
std::string setCookieLine(const char *name, const char *value, time_t expiry, const char *path, const char *domain);
