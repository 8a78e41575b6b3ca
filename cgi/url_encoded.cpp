/*
 * Turns URL-encoded text into form entries and picks a single leading value out of a query.
 * parseUrlEncoded splits at the raw '&' and '=' first and decodes each piece afterwards, so an
 * escaped "%26" inside a value cannot split it. leadingQueryValue stands apart and decodes
 * nothing.
 */
#include "url_encoded.h"

#include <array>
#include <new>

namespace {

constexpr std::array<int, 256> makeHexDigits()
{
    // The zero fill gives characters that are not hex digits the value 0: "%G1" becomes byte 1.
    std::array<int, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = c - '0';
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = c - 'A' + 10;
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = c - 'a' + 10;
    return table;
}

constexpr std::array<int, 256> hexDigits = makeHexDigits();

int hexDigit(char c)
{
    // char may be signed; without the cast, bytes above 127 would give a negative index.
    return hexDigits[static_cast<unsigned char>(c)];
}

} // namespace

std::string unescapeUrl(const char *text, size_t length)
{
    std::string result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '+') {
            result += ' ';
        } else if (c == '%') {
            // Both digits must lie within length: "%41" gives 16 * 4 + 1 = 65, 'A', while "%4"
            // stops the decoding.
            if (i + 2 >= length)
                break;
            result += char(16 * hexDigit(text[i + 1]) + hexDigit(text[i + 2]));
            i += 2;
        } else {
            result += c;
        }
    }
    return result.substr(0, result.find('\0'));
}

ParseResult parseUrlEncoded(const char *text, size_t length, FormEntries &entries)
{
    try {
        size_t position = 0;
        while (true) {
            size_t nameStart = position;
            while (position < length && text[position] != '&' && text[position] != '=')
                ++position;
            // Also true for an empty pair in the middle: "a=1&&b=2" gives only the entry a.
            if (position == nameStart)
                return PARSE_OK;
            FormEntry entry;
            entry.name = unescapeUrl(text + nameStart, position - nameStart);
            // Without a '=' the value starts where the name ended and is empty, as for a in
            // "a&b=2".
            size_t valueStart = position;
            if (position < length && text[position] == '=') {
                valueStart = ++position;
                // Only '&' ends a value, so "a=b=c" gives the value "b=c".
                while (position < length && text[position] != '&')
                    ++position;
            }
            entry.value = unescapeUrl(text + valueStart, position - valueStart);
            entry.valueLength = int64_t(entry.value.size());
            entries.push_back(std::move(entry));
            if (position >= length)
                return PARSE_OK;
            ++position; // the '&'
            if (position >= length)
                return PARSE_OK;
        }
    } catch (const std::bad_alloc &) {
        // Entries appended before the failure stay in the list.
        return PARSE_NO_MEMORY;
    }
}

std::string leadingQueryValue(const std::string &query, const char *key, size_t longest)
{
    const std::string prefix(key);
    // Only the start counts: "x=1&action=y" gives nothing for "action=". A query shorter than the
    // key simply compares unequal.
    if (query.compare(0, prefix.size(), prefix) != 0)
        return std::string();
    size_t end = query.find('&', prefix.size());
    std::string value = query.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
    return value.substr(0, longest);
}
