// "multipart/form-data" bodies: each "form-data" part becomes a form entry; the bytes
// of a part that carries a file name go to a temporary file "/tmp/cgicXXXXXX".
#pragma once

#include "form_entry.h"

#include <cstdint>
#include <cstdio>
#include <string>

enum {
    MULTIPART_HEADER_TEXT_LEN = 1023, // each text of a part's header block is cut to this
    MULTIPART_TEXT_PART_LEN = 16384,  // the largest part without a file name, held in memory
};

// Reads at most contentLength bytes of the body from input. An empty boundary, or a
// body that ends before the first boundary, gives no entries.
ParseResult parseMultipart(FILE *input, int32_t contentLength, const std::string &boundary, FormEntries &entries);
