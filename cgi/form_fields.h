// The form lookups beyond the uploads: a field's text, number or choice, every value
// of a field, the field names. Each looks its field up with findFormEntry (the first
// entry of that name), copies into the caller's buffer or result and says how it went;
// a result that could not be taken from the field holds the given default.
#pragma once

#include "form_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A list of texts a lookup makes; freeTextList empties it.
using TextList = std::vector<std::string>;

// The value with its line breaks as LF alone: each run of CR and LF characters becomes
// as many LF as the larger of its CR count and its LF count (CR LF and CR are one line
// break, CR LF CR LF two). At most size - 1 characters, always terminated:
// FIELD_TRUNCATED when the rest did not fit, FIELD_EMPTY when nothing was copied,
// FIELD_NOT_FOUND (the buffer emptied) without the field.
FieldResult fieldText(const char *name, char *buffer, size_t size);
// The same with every CR and LF left out.
FieldResult fieldTextSingleLine(const char *name, char *buffer, size_t size);
// The room fieldText needs: the value's length plus 1; 1 and FIELD_NOT_FOUND without
// the field.
FieldResult fieldTextSize(const char *name, size_t &size);

// A decimal number when the value's first character that is no blank (space, LF, CR,
// tab) is a digit, '+' or '-': its sign and leading digits, held within an int32.
// Otherwise the default, with FIELD_BAD_NUMBER; an empty value gives FIELD_EMPTY,
// no field FIELD_NOT_FOUND.
FieldResult fieldInteger(const char *name, int &result, int defaultValue);
// fieldInteger, then a number below min or above max becomes that bound, with
// FIELD_OUT_OF_RANGE.
FieldResult fieldIntegerBounded(const char *name, int &result, int min, int max, int defaultValue);
// As the integer forms, for a decimal fraction ([sign] digits [. digits] [e [sign]
// digits]); the first character that is no blank may also be '.'.
FieldResult fieldDouble(const char *name, double &result, double defaultValue);
FieldResult fieldDoubleBounded(const char *name, double &result, double min, double max, double defaultValue);

// The index of the first of the `count` choices equal to the value (byte for byte);
// the default with FIELD_NO_SUCH_CHOICE when none is, FIELD_NOT_FOUND without the field.
FieldResult fieldChoice(const char *name, const char *const *choices, int count, int &result, int defaultValue);
// For every entry of that name the flag of the choice equal to its value is set (the
// `count` flags cleared first), and `invalid` counts the values equal to none.
// FIELD_NOT_FOUND when no value matched a choice.
FieldResult fieldChoices(const char *name, const char *const *choices, int count, int *flags, int &invalid);

// FIELD_OK when an entry of that name exists, else FIELD_NOT_FOUND.
FieldResult fieldPresent(const char *name);
// The values of every entry of that name, in arrival order, each as fieldText gives it.
// FIELD_NOT_FOUND (an empty list) without such an entry, FIELD_NO_MEMORY (an empty list)
// when the list could not be made.
FieldResult fieldTexts(const char *name, TextList &list);
// The distinct field names in the order they first came.
FieldResult fieldNames(TextList &list);
void freeTextList(TextList &list);

// An optional sign and the leading decimal digits, held within an int32 (a larger
// number gives its bound); 0 without digits.
int32_t leadingDecimal(const char *text);
// A text as fieldInteger reads a value: FIELD_OK, FIELD_EMPTY or FIELD_BAD_NUMBER.
FieldResult parseIntegerText(const std::string &text, int &result, int defaultValue);
