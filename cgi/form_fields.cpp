#include "form_fields.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Each run of CR and LF as many LF as the larger of its two counts.
std::string normalisedLines(const std::string &value)
{
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        if (!isLineBreak(value[i])) {
            text += value[i++];
            continue;
        }
        size_t returns = 0, feeds = 0;
        for (; i < value.size() && isLineBreak(value[i]); ++i)
            ++(value[i] == '\r' ? returns : feeds);
        text.append(std::max(returns, feeds), '\n');
    }
    return text;
}

std::string singleLine(const std::string &value)
{
    std::string text;
    for (char c : value)
        if (!isLineBreak(c))
            text += c;
    return text;
}

FieldResult copyValue(const char *name, char *buffer, size_t size, std::string (*shape)(const std::string &))
{
    if (size > 0)
        buffer[0] = '\0';
    const FormEntry *entry = findFormEntry(name);
    if (!entry)
        return FIELD_NOT_FOUND;
    try {
        return copyFieldText(shape(entry->value), buffer, size);
    } catch (const std::bad_alloc &) {
        return FIELD_NO_MEMORY;
    }
}

// What the number of a value starts with: its first character that is no blank, or
// nothing; the value itself when it is empty.
enum NumberStart { NUMBER_EMPTY, NUMBER_BAD, NUMBER_AT };

NumberStart numberStart(const std::string &text, bool fraction, size_t &at)
{
    if (text.empty())
        return NUMBER_EMPTY;
    at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    if (at == text.size())
        return NUMBER_BAD;
    char c = text[at];
    return isDigit(c) || c == '+' || c == '-' || (fraction && c == '.') ? NUMBER_AT : NUMBER_BAD;
}

// [sign] digits [. digits] [e [sign] digits] from the start, converted in the C
// locale's notation; 0 without digits.
double leadingFraction(const char *text)
{
    const char *end = text;
    if (*end == '+' || *end == '-')
        ++end;
    while (isDigit(*end))
        ++end;
    if (*end == '.')
        for (++end; isDigit(*end);)
            ++end;
    if (*end == 'e' || *end == 'E') {
        const char *exponent = end + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (isDigit(*exponent)) {
            while (isDigit(*exponent))
                ++exponent;
            end = exponent;
        }
    }
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

// A number as the field lookups read a value: converted from its first character that
// is no blank, or the default.
template <typename Number>
FieldResult parseNumber(const std::string &text, bool fraction, Number (*convert)(const char *), Number &result,
                        Number defaultValue)
{
    size_t at = 0;
    NumberStart start = numberStart(text, fraction, at);
    result = start == NUMBER_AT ? convert(text.c_str() + at) : defaultValue;
    return start == NUMBER_EMPTY ? FIELD_EMPTY : start == NUMBER_BAD ? FIELD_BAD_NUMBER : FIELD_OK;
}

template <typename Number>
FieldResult fieldNumber(const char *name, bool fraction, Number (*convert)(const char *), Number &result,
                        Number defaultValue)
{
    const FormEntry *entry = findFormEntry(name);
    if (!entry) {
        result = defaultValue;
        return FIELD_NOT_FOUND;
    }
    return parseNumber(entry->value, fraction, convert, result, defaultValue);
}

template <typename Number> FieldResult bounded(FieldResult read, Number &result, Number min, Number max)
{
    if (read != FIELD_OK)
        return read;
    if (result < min) {
        result = min;
        return FIELD_OUT_OF_RANGE;
    }
    if (result > max) {
        result = max;
        return FIELD_OUT_OF_RANGE;
    }
    return FIELD_OK;
}

} // namespace

int32_t leadingDecimal(const char *text)
{
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; isDigit(*text); ++text)
        value = std::min(value * 10 + (*text - '0'), limit);
    value = negative ? -value : std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
    return int32_t(value);
}

FieldResult parseIntegerText(const std::string &text, int &result, int defaultValue)
{
    return parseNumber<int>(text, false, leadingDecimal, result, defaultValue);
}

FieldResult fieldText(const char *name, char *buffer, size_t size)
{
    return copyValue(name, buffer, size, normalisedLines);
}

FieldResult fieldTextSingleLine(const char *name, char *buffer, size_t size)
{
    return copyValue(name, buffer, size, singleLine);
}

FieldResult fieldTextSize(const char *name, size_t &size)
{
    const FormEntry *entry = findFormEntry(name);
    size = entry ? entry->value.size() + 1 : 1;
    return entry ? FIELD_OK : FIELD_NOT_FOUND;
}

FieldResult fieldInteger(const char *name, int &result, int defaultValue)
{
    return fieldNumber<int>(name, false, leadingDecimal, result, defaultValue);
}

FieldResult fieldIntegerBounded(const char *name, int &result, int min, int max, int defaultValue)
{
    return bounded(fieldInteger(name, result, defaultValue), result, min, max);
}

FieldResult fieldDouble(const char *name, double &result, double defaultValue)
{
    return fieldNumber<double>(name, true, leadingFraction, result, defaultValue);
}

FieldResult fieldDoubleBounded(const char *name, double &result, double min, double max, double defaultValue)
{
    return bounded(fieldDouble(name, result, defaultValue), result, min, max);
}

FieldResult fieldChoice(const char *name, const char *const *choices, int count, int &result, int defaultValue)
{
    result = defaultValue;
    const FormEntry *entry = findFormEntry(name);
    if (!entry)
        return FIELD_NOT_FOUND;
    for (int i = 0; i < count; ++i) {
        if (entry->value == choices[i]) {
            result = i;
            return FIELD_OK;
        }
    }
    return FIELD_NO_SUCH_CHOICE;
}

FieldResult fieldChoices(const char *name, const char *const *choices, int count, int *flags, int &invalid)
{
    for (int i = 0; i < count; ++i)
        flags[i] = 0;
    invalid = 0;
    bool matched = false;
    for (const FormEntry &entry : formEntries()) {
        if (entry.name != name)
            continue;
        int choice = 0;
        while (choice < count && entry.value != choices[choice])
            ++choice;
        if (choice < count) {
            flags[choice] = 1;
            matched = true;
        } else {
            ++invalid;
        }
    }
    return matched ? FIELD_OK : FIELD_NOT_FOUND;
}

FieldResult fieldPresent(const char *name)
{
    return findFormEntry(name) ? FIELD_OK : FIELD_NOT_FOUND;
}

FieldResult fieldTexts(const char *name, TextList &list)
{
    list.clear();
    try {
        for (const FormEntry &entry : formEntries())
            if (entry.name == name)
                list.push_back(normalisedLines(entry.value));
    } catch (const std::bad_alloc &) {
        freeTextList(list);
        return FIELD_NO_MEMORY;
    }
    return list.empty() ? FIELD_NOT_FOUND : FIELD_OK;
}

FieldResult fieldNames(TextList &list)
{
    list.clear();
    try {
        for (const FormEntry &entry : formEntries())
            if (std::find(list.begin(), list.end(), entry.name) == list.end())
                list.push_back(entry.name);
    } catch (const std::bad_alloc &) {
        freeTextList(list);
        return FIELD_NO_MEMORY;
    }
    return FIELD_OK;
}

void freeTextList(TextList &list)
{
    TextList().swap(list);
}
