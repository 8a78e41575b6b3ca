#include "upload_file.h"

#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>

struct UploadHandle {
    FILE *file;
};

namespace {

// A text of the entry into the buffer; `missing` when the entry carries none.
FieldResult copyEntryText(const char *field, std::string FormEntry::*text, FieldResult missing, char *buffer,
                          size_t size)
{
    if (size > 0)
        buffer[0] = '\0';
    const FormEntry *entry = findFormEntry(field);
    if (!entry)
        return FIELD_NOT_FOUND;
    if ((entry->*text).empty())
        return missing;
    return copyFieldText(entry->*text, buffer, size);
}

} // namespace

FieldResult uploadName(const char *field, char *buffer, size_t size)
{
    return copyEntryText(field, &FormEntry::fileName, FIELD_NO_FILE_NAME, buffer, size);
}

FieldResult uploadContentType(const char *field, char *buffer, size_t size)
{
    return copyEntryText(field, &FormEntry::contentType, FIELD_NO_CONTENT_TYPE, buffer, size);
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
