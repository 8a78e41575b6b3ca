// URL-encoded form data: a query string or an "application/x-www-form-urlencoded" body.
#pragma once

#include "form_entry.h"

#include <cstddef>
#include <string>

// Appends one entry per name=value pair; an empty name ends the parse (successfully).
ParseResult parseUrlEncoded(const char *text, size_t length, FormEntries &entries);

// '+' is a space, "%xy" the byte of two hex digits (other characters count as 0), an
// escape cut short by the end drops what is left; the text ends at a zero byte.
std::string unescapeUrl(const char *text, size_t length);

// The value of a query that begins with `key` ("action=", "filename="): the text after
// it up to the first '&', at most `longest` characters, taken verbatim; empty when the
// query does not begin with the key.
std::string leadingQueryValue(const std::string &query, const char *key, size_t longest);
