// What the three upload programs share: take the form's file "filesrc" and store it
// under "/tmp/upload/", where a later command to the main service consumes it.
#pragma once

#include "cgi_main.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct UploadTarget {
    int64_t largestSize;         // the largest file stored
    int noFileNameAnswer;        // no "filesrc" file, or a name that does not fit
    int notOpenedAnswer;         // the uploaded file cannot be read
    const char *fixedName;       // the target's name in "/tmp/upload/"; nullptr: the file's base name
    bool makesFolder;            // creates "/tmp/upload/" when it is missing
    size_t chunkSize;            // bytes copied per write
    mode_t mode;                 // the stored file's permissions
};

enum {
    UPLOAD_FIELD_NAME_LEN = 256, // the uploaded file's name as the program reads it
    UPLOAD_TARGET_PATH_LEN = 255,
    UPLOAD_ENVELOPE_LEN = 16384, // what the multipart body may hold besides the file
};

// The program: requests not from the device's own pages answer -1, bodies too large
// for the file -7.
CgiProgram uploadProgram(const UploadTarget &target);

// The uploaded file's name after its last '/' or '\'; empty when that is "." or "..".
const char *uploadBaseName(const char *fileName);
