// An uploaded file of the request: its name, its size and its bytes, read from the
// temporary file the multipart parser wrote.
#pragma once

#include "form_entry.h"

#include <cstddef>
#include <cstdint>

struct UploadHandle;

// The entry's file name, at most size - 1 characters, always terminated.
FieldResult uploadName(const char *field, char *buffer, size_t size);
// The entry's content type as the browser sent it, at most size - 1 characters, always
// terminated; FIELD_NO_CONTENT_TYPE when it carries none.
FieldResult uploadContentType(const char *field, char *buffer, size_t size);
// The bytes of the entry's file.
FieldResult uploadSize(const char *field, int64_t &size);
// handle must start as nullptr; it is set only on FIELD_OK.
FieldResult uploadOpen(const char *field, UploadHandle *&handle);
// Up to size bytes; FIELD_END when none is left (or the file cannot be read).
FieldResult uploadRead(UploadHandle *handle, char *buffer, size_t size, size_t &count);
FieldResult uploadClose(UploadHandle *handle);
