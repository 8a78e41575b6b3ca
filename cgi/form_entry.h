// The fields of one submitted form, as the CGI layer parsed them from the query
// string, a URL-encoded body or a multipart upload, and the result codes of the
// lookups over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Results of the form-field lookups and the upload operations.
enum FieldResult {
    FIELD_OK = 0,
    FIELD_TRUNCATED = 1,  // the text did not fit; the part that fits was copied and terminated
    FIELD_BAD_NUMBER = 2,
    FIELD_EMPTY = 3,
    FIELD_NOT_FOUND = 4,  // no entry of that name
    FIELD_OUT_OF_RANGE = 5,
    FIELD_NO_SUCH_CHOICE = 6,
    FIELD_NO_MEMORY = 7,
    FIELD_NO_FILE_NAME = 8,  // the entry carries no file name
    FIELD_NO_CONTENT_TYPE = 9,
    FIELD_NOT_A_FILE = 10,   // the entry has no temporary file
    FIELD_NO_HANDLE = 11,    // an upload operation was given no open handle
    FIELD_IO_FAILED = 12,    // a file failed to open, or an output write failed
    FIELD_END = 13,          // an upload read found no more bytes
};

// Results of the form parsers.
enum ParseResult {
    PARSE_OK = 0,
    PARSE_NO_MEMORY = 1,
    PARSE_IO_FAILED = 2,
};

struct FormEntry {
    std::string name;        // unescaped; for a multipart part its "name" parameter
    std::string value;       // empty for an uploaded file (its bytes are in tempFile)
    int64_t valueLength = 0; // value bytes, or the bytes written to tempFile
    std::string fileName;    // the part's "filename" parameter as the browser sent it
    std::string contentType; // the part's Content-Type
    std::string tempFile;    // the file holding an uploaded file's bytes, or empty
};

// In arrival order; a name may occur more than once.
using FormEntries = std::vector<FormEntry>;

// The entries of this process's request, filled once by the layer's start-up.
FormEntries &formEntries();

// The first entry whose name equals `name` byte for byte, or nullptr.
const FormEntry *findFormEntry(const std::string &name);

// Empties the list and removes every entry's temporary file.
void freeFormEntries();
void freeFormEntries(FormEntries &entries);

// Copies at most size - 1 bytes of the text into the buffer, always terminated:
// FIELD_TRUNCATED when the rest did not fit, FIELD_EMPTY when nothing was copied.
FieldResult copyFieldText(const std::string &text, char *buffer, size_t size);

// Same length and equal bytes, letters compared in lower case; two empty texts are equal.
bool equalsIgnoreCase(const std::string &a, const std::string &b);
