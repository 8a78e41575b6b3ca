#include "environment_file.h"

#include "device_path.h"
#include "multipart.h"
#include "request_environment.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char versionTag[] = "kbd-cgi-environment 1\n";

enum {
    ENVIRONMENT_CHUNK_LEN = 65536,
    ENVIRONMENT_LENGTH_DIGITS = 18, // a text's length: at most this many decimal digits
};

// The environment's texts, in the order the file holds them.
std::string RequestEnvironment::*const environmentTexts[] = {
    &RequestEnvironment::serverSoftware, &RequestEnvironment::serverName,     &RequestEnvironment::gatewayInterface,
    &RequestEnvironment::serverProtocol, &RequestEnvironment::serverPort,     &RequestEnvironment::requestMethod,
    &RequestEnvironment::pathInfo,       &RequestEnvironment::pathTranslated, &RequestEnvironment::scriptName,
    &RequestEnvironment::queryString,    &RequestEnvironment::remoteHost,     &RequestEnvironment::remoteAddress,
    &RequestEnvironment::authType,       &RequestEnvironment::remoteUser,     &RequestEnvironment::remoteIdent,
    &RequestEnvironment::contentType,    &RequestEnvironment::boundary,       &RequestEnvironment::accept,
    &RequestEnvironment::userAgent,      &RequestEnvironment::referrer,       &RequestEnvironment::cookie,
    &RequestEnvironment::host,           &RequestEnvironment::origin,         &RequestEnvironment::fetchSite,
};

class EnvironmentWriter {
public:
    explicit EnvironmentWriter(FILE *file) : mFile(file) {}
    void text(const std::string &text)
    {
        mWritten = mWritten && fprintf(mFile, "%zu:", text.size()) > 0 &&
                   fwrite(text.data(), 1, text.size(), mFile) == text.size() && fputc('\n', mFile) != EOF;
    }
    void number(int64_t value) { text(std::to_string(value)); }
    // The bytes of the file at `path` as one text.
    void fileBytes(const std::string &path)
    {
        FILE *file = fopen(path.c_str(), "rb");
        struct stat info;
        if (!file || fstat(fileno(file), &info) != 0) {
            if (file)
                fclose(file);
            mWritten = false;
            return;
        }
        mWritten = mWritten && fprintf(mFile, "%lld:", static_cast<long long>(info.st_size)) > 0;
        char chunk[ENVIRONMENT_CHUNK_LEN];
        int64_t copied = 0;
        for (size_t got; mWritten && (got = fread(chunk, 1, sizeof chunk, file)) > 0; copied += int64_t(got))
            mWritten = fwrite(chunk, 1, got, mFile) == got;
        fclose(file);
        mWritten = mWritten && copied == info.st_size && fputc('\n', mFile) != EOF;
    }
    bool written() const { return mWritten; }

private:
    FILE *mFile;
    bool mWritten = true;
};

class EnvironmentReader {
public:
    explicit EnvironmentReader(FILE *file) : mFile(file)
    {
        struct stat info;
        mSize = fstat(fileno(file), &info) == 0 ? int64_t(info.st_size) : 0;
    }
    bool text(std::string &text)
    {
        int64_t length;
        if (!readLength(length))
            return false;
        text.resize(size_t(length));
        return fread(text.data(), 1, text.size(), mFile) == text.size() && fgetc(mFile) == '\n';
    }
    bool number(int64_t &value)
    {
        std::string digits;
        if (!text(digits) || digits.empty() || digits.size() > ENVIRONMENT_LENGTH_DIGITS)
            return false;
        value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    }
    // One text copied into `to`; its length in `length`.
    bool fileBytes(FILE *to, int64_t &length)
    {
        if (!readLength(length))
            return false;
        char chunk[ENVIRONMENT_CHUNK_LEN];
        for (int64_t left = length; left > 0;) {
            size_t want = size_t(std::min<int64_t>(left, int64_t(sizeof chunk)));
            if (fread(chunk, 1, want, mFile) != want || fwrite(chunk, 1, want, to) != want)
                return false;
            left -= int64_t(want);
        }
        return fgetc(mFile) == '\n';
    }

private:
    // The decimal length before a text and its ':'; no more than the file has left.
    bool readLength(int64_t &length)
    {
        length = 0;
        int digits = 0;
        for (int c; (c = fgetc(mFile)) != ':'; ++digits) {
            if (c < '0' || c > '9' || digits == ENVIRONMENT_LENGTH_DIGITS)
                return false;
            length = length * 10 + (c - '0');
        }
        return digits > 0 && length <= mSize - int64_t(ftell(mFile));
    }

    FILE *mFile;
    int64_t mSize; // the bytes of the file
};

bool readEntry(EnvironmentReader &reader, FormEntry &entry)
{
    std::string isFile;
    if (!reader.text(entry.name) || !reader.text(entry.value) || !reader.text(entry.fileName) ||
        !reader.text(entry.contentType) || !reader.text(isFile))
        return false;
    if (isFile == "0") {
        entry.valueLength = int64_t(entry.value.size());
        std::string none;
        return reader.text(none) && none.empty();
    }
    if (isFile != "1")
        return false;
    FILE *file = createUploadFile(entry.tempFile);
    if (!file)
        return false;
    bool copied = reader.fileBytes(file, entry.valueLength);
    copied = fclose(file) == 0 && copied;
    return copied;
}

FieldResult readEnvironment(FILE *file, RequestEnvironment &request, FormEntries &entries)
{
    char tag[sizeof versionTag] = {};
    if (fread(tag, 1, sizeof versionTag - 1, file) != sizeof versionTag - 1 || std::strcmp(tag, versionTag) != 0)
        return FIELD_IO_FAILED;
    EnvironmentReader reader(file);
    for (std::string RequestEnvironment::*text : environmentTexts)
        if (!reader.text(request.*text))
            return FIELD_IO_FAILED;
    int64_t length, valid, https, count;
    if (!reader.number(length) || !reader.number(valid) || !reader.number(https) || !reader.number(count) ||
        length > INT32_MAX || valid > 1 || https > 1)
        return FIELD_IO_FAILED;
    request.contentLength = int32_t(length);
    request.contentLengthValid = valid == 1;
    request.https = https == 1;
    for (int64_t i = 0; i < count; ++i) {
        entries.emplace_back();
        if (!readEntry(reader, entries.back()))
            return FIELD_IO_FAILED;
    }
    return FIELD_OK;
}

} // namespace

FieldResult saveEnvironment(const char *path)
{
    int fd = ::open(devicePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return FIELD_IO_FAILED;
    }
    const RequestEnvironment &request = requestEnvironment();
    bool written = fputs(versionTag, file) >= 0;
    EnvironmentWriter writer(file);
    try {
        for (std::string RequestEnvironment::*text : environmentTexts)
            writer.text(request.*text);
        writer.number(request.contentLength);
        writer.number(request.contentLengthValid ? 1 : 0);
        writer.number(request.https ? 1 : 0);
        writer.number(int64_t(formEntries().size()));
        for (const FormEntry &entry : formEntries()) {
            writer.text(entry.name);
            writer.text(entry.value);
            writer.text(entry.fileName);
            writer.text(entry.contentType);
            writer.text(entry.tempFile.empty() ? "0" : "1");
            if (entry.tempFile.empty())
                writer.text(std::string());
            else
                writer.fileBytes(entry.tempFile);
        }
    } catch (const std::bad_alloc &) {
        fclose(file);
        return FIELD_NO_MEMORY;
    }
    written = writer.written() && written;
    return fclose(file) == 0 && written ? FIELD_OK : FIELD_IO_FAILED;
}

FieldResult loadEnvironment(const char *path)
{
    int fd = ::open(devicePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return FIELD_IO_FAILED;
    }
    RequestEnvironment request;
    FormEntries entries;
    FieldResult result;
    try {
        result = readEnvironment(file, request, entries);
    } catch (const std::bad_alloc &) {
        result = FIELD_NO_MEMORY;
    }
    fclose(file);
    if (result != FIELD_OK) {
        freeFormEntries(entries);
        return result;
    }
    freeFormEntries();
    request.output = requestEnvironment().output;
    requestEnvironment() = std::move(request);
    formEntries() = std::move(entries);
    return FIELD_OK;
}
