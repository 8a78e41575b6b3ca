// A request saved to a file and read back in place of the real one, to run a program
// again on a request as it came: the whole request environment, the content length and
// every form entry with the bytes of its uploaded file.
//
// The file is "kbd-cgi-environment 1" and a LF, then texts, each its length in decimal,
// ':', its bytes and a LF: the environment's texts in the order of RequestEnvironment,
// the content length and whether it was valid, whether the request came by HTTPS, the
// number of entries, and for each entry its name, value, file name, content type, "1"
// or "0" for whether it is an uploaded file, and the file's bytes (empty for a field).
#pragma once

#include "form_entry.h"

// Writes the request of this process (a device path; made only this user may read it,
// since it holds cookies and uploads). FIELD_IO_FAILED when it cannot be written whole.
FieldResult saveEnvironment(const char *path);
// Reads a saved request in place of this process's: its environment and entries, the
// uploaded files made anew as temporary files (the entries before it are freed). The
// body counts as read. FIELD_IO_FAILED for a file that does not open or is not such a
// file (nothing is changed then), FIELD_NO_MEMORY when there is no room for it.
FieldResult loadEnvironment(const char *path);
