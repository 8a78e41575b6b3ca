// "multipart/form-data" bodies: each "form-data" part becomes a form entry; the bytes
// of a part that carries a file name go to a temporary file "/tmp/cgicXXXXXX".
#pragma once

#include "form_entry.h"
#include "request_body.h"

#include <cstdint>
#include <cstdio>
#include <string>

enum {
    MULTIPART_HEADER_TEXT_LEN = 1023, // each text of a part's header block is cut to this
    MULTIPART_TEXT_PART_LEN = 16384,  // the largest part without a file name, held in memory
};

// A new temporary upload file "/tmp/cgicXXXXXX" (its path on this machine in `path`),
// open for writing ("w+b"), that only this process's user may read; nullptr when it
// cannot be made.
FILE *createUploadFile(std::string &path);

// Reads the body up to its closing delimiter at most. An empty boundary, or a body that
// ends before the first boundary, gives no entries.
ParseResult parseMultipart(RequestBody &body, const std::string &boundary, FormEntries &entries);
