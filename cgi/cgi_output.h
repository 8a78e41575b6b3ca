// Header lines and escaped text for a program that writes its own answer, on the
// request's output stream. The header writers end the request's input first
// (endRequest), as every answer does, and leave CR and LF out of the texts they are
// given, so that nothing passed to them can end a header line and add lines of its own.
#pragma once

#include "form_entry.h"

#include <string>

// "Location: URL" and the empty line that ends the header block.
void printLocation(const char *url);
// "Status: CODE TEXT" and the empty line.
void printStatus(int code, const char *text);
// "Content-type: TYPE" and the empty line.
void printContentType(const char *type);

// The text with '<', '&' and '>' written as &lt;, &amp; and &gt;; FIELD_IO_FAILED when
// the output fails.
FieldResult printHtmlEscaped(const char *text);
// The text with each double quote written as &#34;, for an attribute value in double
// quotes; FIELD_IO_FAILED when the output fails.
FieldResult printAttributeEscaped(const char *text);

// The text as a header line may hold it: without CR and LF.
std::string headerText(const char *text);
