// libFuzzer over the multipart parser and the upload operations. An input is the
// CONTENT_TYPE value, a LF, then the body; the uploads' temporary files go to a
// device root of the fuzzer's own.
#include "device_path.h"
#include "form_entry.h"
#include "multipart.h"
#include "request_environment.h"
#include "upload_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

// Runs each input through splitContentType and parseMultipart, then holds the entries, the stream
// position and the upload functions against one another and aborts on a mismatch. The initializer
// runs once, before the inputs, and points KBD_ROOT at a new folder. Entries sit in the list that
// formEntries() returns, so an input clears it before parsing and frees it at the end.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    static char root[] = "/tmp/kbd-multipart-fuzz-XXXXXX";
    if (!mkdtemp(root))
        abort();
    setenv("KBD_ROOT", root, 1);
    mkdir(devicePath("/tmp").c_str(), 0700);
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(deviceRoot(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t line = input.find('\n');
    if (line == std::string::npos)
        return 0;
    std::string contentType, boundary;
    splitContentType(input.substr(0, line), contentType, boundary);
    // The extra NUL is left out of the length below: for input "x\n" the buffer holds one byte and
    // the length is 0.
    std::string body = input.substr(line + 1) + '\0'; // fmemopen wants a buffer of at least one byte
    FILE *stream = fmemopen(body.data(), body.size(), "rb");
    if (!stream)
        abort();
    FormEntries &entries = formEntries();
    entries.clear();
    int32_t length = int32_t(body.size() - 1);
    RequestBody request(stream, length);
    ParseResult result = parseMultipart(request, boundary, entries);
    if (result != PARSE_OK && result != PARSE_IO_FAILED && result != PARSE_NO_MEMORY)
        abort();
    if (ftell(stream) > length) // never past the content length
        abort();
    fclose(stream);
    int64_t stored = 0;
    for (const FormEntry &entry : entries) {
        struct stat status;
        if (!entry.tempFile.empty() && (stat(entry.tempFile.c_str(), &status) != 0 || status.st_size != entry.valueLength))
            abort();
        if (entry.tempFile.empty() && int64_t(entry.value.size()) != entry.valueLength)
            abort();
        stored += entry.valueLength;
    }
    // Stored bytes are all taken from the body, so their sum cannot exceed its length.
    if (stored > length)
        abort();
    char name[256];
    int64_t uploaded = 0;
    UploadHandle *handle = nullptr;
    uploadName("filesrc", name, sizeof name);
    uploadSize("filesrc", uploaded);
    if (uploadOpen("filesrc", handle) == FIELD_OK) {
        char chunk[1024];
        size_t count = 0, total = 0;
        while (uploadRead(handle, chunk, sizeof chunk, count) == FIELD_OK)
            total += count;
        uploadClose(handle);
        // Reading in chunks must yield as many bytes as uploadSize reported.
        if (int64_t(total) != uploaded)
            abort();
    }
    freeFormEntries();
    return 0;
}
