#include "cookies.h"

#include "cgi_main.h"
#include "cgi_output.h"
#include "request_environment.h"

#include <cstdio>
#include <new>
#include <utility>
#include <vector>

namespace {

enum {
    COOKIE_NUMBER_LEN = 256, // the value of a number cookie is read into this
};

bool isCookieBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The name and value of each cookie, in their order.
std::vector<std::pair<std::string, std::string>> requestCookies()
{
    const std::string &text = requestEnvironment().cookie;
    std::vector<std::pair<std::string, std::string>> cookies;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        size_t first = start, last = end;
        while (first < last && isCookieBlank(text[first]))
            ++first;
        while (last > first && isCookieBlank(text[last - 1]))
            --last;
        if (first < last) {
            std::string pair = text.substr(first, last - first);
            size_t equals = pair.find('=');
            if (equals == std::string::npos)
                cookies.emplace_back(pair, std::string());
            else
                cookies.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return cookies;
}

// The value of the first cookie of that name; false without one.
bool findCookie(const char *name, std::string &value)
{
    for (auto &cookie : requestCookies()) {
        if (cookie.first == name) {
            value = std::move(cookie.second);
            return true;
        }
    }
    return false;
}

} // namespace

FieldResult cookieText(const char *name, char *buffer, size_t size)
{
    if (size > 0)
        buffer[0] = '\0';
    try {
        std::string value;
        if (!findCookie(name, value))
            return FIELD_NOT_FOUND;
        return copyFieldText(value, buffer, size);
    } catch (const std::bad_alloc &) {
        return FIELD_NO_MEMORY;
    }
}

FieldResult cookieInteger(const char *name, int &result, int defaultValue)
{
    char value[COOKIE_NUMBER_LEN];
    FieldResult found = cookieText(name, value, sizeof value);
    if (found == FIELD_NOT_FOUND || found == FIELD_NO_MEMORY) {
        result = defaultValue;
        return found;
    }
    return parseIntegerText(value, result, defaultValue);
}

FieldResult cookieNames(TextList &list)
{
    list.clear();
    try {
        for (const auto &cookie : requestCookies())
            list.push_back(cookie.first);
    } catch (const std::bad_alloc &) {
        freeTextList(list);
        return FIELD_NO_MEMORY;
    }
    return FIELD_OK;
}

int cookieIsChinese()
{
    return requestEnvironment().cookie.find("zh-CN") != std::string::npos ? 1 : 0;
}

std::string setCookieLine(const char *name, const char *value, time_t expiry, const char *path, const char *domain)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm utc = {};
    gmtime_r(&expiry, &utc);
    char date[64];
    snprintf(date, sizeof date, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
             months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return "Set-Cookie: " + headerText(name) + "=" + headerText(value) + "; domain=" + headerText(domain) +
           "; expires=" + date + "; path=" + headerText(path) + "\r\n";
}

void printSetCookie(const char *name, const char *value, int seconds, const char *path, const char *domain)
{
    endRequest();
    FILE *output = requestEnvironment().output;
    fputs(setCookieLine(name, value, time(nullptr) + seconds, path, domain).c_str(), output);
    fflush(output);
}

void printSetCookieInteger(const char *name, int value, int seconds, const char *path, const char *domain)
{
    printSetCookie(name, std::to_string(value).c_str(), seconds, path, domain);
}
