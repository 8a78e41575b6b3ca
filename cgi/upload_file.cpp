/*
 * Finds a form entry by its field name and gives out its file name, size and bytes. The name, size
 * and open calls each look the entry up afresh, so they depend on no order among themselves.
 * Reading needs the handle from uploadOpen, which the caller must give to uploadClose exactly
 * once.
 */
#include "upload_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

struct UploadHandle {
    FILE *file;
};

FieldResult uploadName(const char *field, char *buffer, size_t size)
{
    if (size > 0)
        buffer[0] = '\0';
    const FormEntry *entry = findFormEntry(field);
    if (!entry)
        return FIELD_NOT_FOUND;
    if (entry->fileName.empty())
        return FIELD_NO_FILE_NAME;
    // There is no room even for the terminator, and size - 1 below would wrap around.
    if (size == 0)
        return FIELD_TRUNCATED;
    size_t length = std::min(entry->fileName.size(), size - 1);
    std::memcpy(buffer, entry->fileName.data(), length);
    buffer[length] = '\0';
    // With size 256, a name of 255 characters fits; one of 256 is cut to 255 and reported as
    // truncated.
    return entry->fileName.size() >= size ? FIELD_TRUNCATED : FIELD_OK;
}

FieldResult uploadSize(const char *field, int64_t &size)
{
    size = 0;
    const FormEntry *entry = findFormEntry(field);
    if (!entry)
        return FIELD_NOT_FOUND;
    if (entry->tempFile.empty())
        return FIELD_NOT_A_FILE;
    size = entry->valueLength;
    return FIELD_OK;
}

FieldResult uploadOpen(const char *field, UploadHandle *&handle)
{
    const FormEntry *entry = findFormEntry(field);
    if (!entry)
        return FIELD_NOT_FOUND;
    if (entry->tempFile.empty())
        return FIELD_NOT_A_FILE;
    auto *opened = new (std::nothrow) UploadHandle{nullptr};
    if (!opened)
        return FIELD_NO_MEMORY;
    // The file was made by this process; a link put in its place is not followed.
    int fd = ::open(entry->tempFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A failed fdopen leaves the descriptor open, so it is closed here; after success it belongs
    // to the FILE and fclose closes it.
    if (fd >= 0 && !(opened->file = ::fdopen(fd, "rb")))
        ::close(fd);
    if (!opened->file) {
        delete opened;
        return FIELD_IO_FAILED;
    }
    handle = opened;
    return FIELD_OK;
}

FieldResult uploadRead(UploadHandle *handle, char *buffer, size_t size, size_t &count)
{
    count = 0;
    if (!handle)
        return FIELD_NO_HANDLE;
    count = ::fread(buffer, 1, size, handle->file);
    // A short read still counts as FIELD_OK; the caller must use count, not size.
    return count > 0 ? FIELD_OK : FIELD_END;
}

FieldResult uploadClose(UploadHandle *handle)
{
    if (!handle)
        return FIELD_NO_HANDLE;
    ::fclose(handle->file);
    delete handle;
    return FIELD_OK;
}
