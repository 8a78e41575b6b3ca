#include "multipart.h"

#include "cgi_protocol.h"
#include "device_path.h"

#include <cctype>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The body as the parser reads it: one byte at a time, with bytes pushed back to be
// read again first and in their order.
class MultipartStream {
public:
    explicit MultipartStream(RequestBody &body) : mBody(body) {}

    // The next byte, or -1 when the body has ended.
    int readByte()
    {
        if (mPushback.empty())
            return mBody.readByte();
        int c = static_cast<unsigned char>(mPushback.back());
        mPushback.pop_back();
        return c;
    }

    // How many of the n wanted bytes arrived.
    size_t read(char *bytes, size_t n)
    {
        size_t got = 0;
        for (int c; got < n && (c = readByte()) >= 0;)
            bytes[got++] = char(c);
        return got;
    }

    // The bytes become the next ones read, in this order, ahead of any pushed back before.
    void pushBack(const char *bytes, size_t n)
    {
        for (size_t i = n; i-- > 0;)
            mPushback += bytes[i];
    }
    void pushBack(char byte) { pushBack(&byte, 1); }

private:
    RequestBody &mBody;
    std::string mPushback; // the bytes to read again, the next one last
};

// Where the data of a part goes.
class PartSink {
public:
    enum Kind { DISCARD, MEMORY, FILE_ };
    explicit PartSink(Kind kind, FILE *file = nullptr) : mKind(kind), mFile(file) {}

    ParseResult put(char byte)
    {
        ++mLength;
        if (mKind == MEMORY) {
            if (mValue.size() >= MULTIPART_TEXT_PART_LEN)
                return PARSE_NO_MEMORY;
            mValue += byte;
        } else if (mKind == FILE_) {
            mBuffer[mBuffered++] = byte;
            if (mBuffered == sizeof mBuffer)
                return flush();
        }
        return PARSE_OK;
    }

    ParseResult flush()
    {
        size_t buffered = mBuffered;
        mBuffered = 0;
        if (mKind == FILE_ && buffered > 0 && fwrite(mBuffer, 1, buffered, mFile) != buffered)
            return PARSE_IO_FAILED;
        return PARSE_OK;
    }

    int64_t length() const { return mLength; }
    std::string &value() { return mValue; }

private:
    Kind mKind;
    FILE *mFile;
    int64_t mLength = 0;
    std::string mValue;
    char mBuffer[16384];
    size_t mBuffered = 0;
};

// Reads up to and past the delimiter; the bytes before it are the part's data. After
// the delimiter come CR LF (consumed) or the closing "--" (left for the part loop).
ParseResult scanToDelimiter(MultipartStream &stream, const std::string &delimiter, PartSink &sink)
{
    size_t matched = 0;
    while (true) {
        int c = stream.readByte();
        if (c < 0)
            return PARSE_IO_FAILED;
        if (char(c) == delimiter[matched]) {
            if (++matched < delimiter.size())
                continue;
            char after[2];
            if (stream.read(after, 2) < 2)
                return PARSE_IO_FAILED;
            if (after[0] == '-')
                stream.pushBack(after, 2);
            return sink.flush();
        }
        ParseResult result;
        if (matched == 0) {
            result = sink.put(char(c));
        } else {
            // The matched bytes after the first may start the delimiter themselves.
            result = sink.put(delimiter[0]);
            std::string again = delimiter.substr(1, matched - 1) + char(c);
            stream.pushBack(again.data(), again.size());
            matched = 0;
        }
        if (result != PARSE_OK)
            return result;
    }
}

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

void appendBounded(std::string &text, char c)
{
    if (text.size() < MULTIPART_HEADER_TEXT_LEN)
        text += c;
}

// One line of a part's header block: "Name: value". Every ':' after a name character
// starts the value and is dropped together with the blanks after it.
void readHeaderLine(MultipartStream &stream, std::string &name, std::string &value)
{
    name.clear();
    value.clear();
    bool inValue = false;
    while (true) {
        int c = stream.readByte();
        if (c < 0 || c == '\n')
            return;
        if (c == '\r') {
            int next = stream.readByte();
            if (next >= 0 && next != '\n')
                stream.pushBack(char(next));
            return;
        }
        if (c == ':' && !name.empty()) {
            inValue = true;
            int next;
            while ((next = stream.readByte()) == ' ' || next == '\t') {
            }
            if (next >= 0)
                stream.pushBack(char(next));
            continue;
        }
        if (inValue)
            appendBounded(value, char(c));
        else if (!isSpace(c))
            appendBounded(name, char(c));
    }
}

class ValueReader {
public:
    explicit ValueReader(const std::string &text) : mText(text) {}
    bool atEnd() const { return mPosition >= mText.size(); }
    char peek() const { return atEnd() ? '\0' : mText[mPosition]; }
    void skip() { ++mPosition; }
    void skipSpace()
    {
        while (!atEnd() && isSpace(peek()))
            skip();
    }
    void skipTo(char c)
    {
        while (!atEnd() && peek() != c)
            skip();
    }
    // A quoted text up to its closing quote (then on to the next ';'), or a plain one up to ';'.
    std::string quotedOrPlain()
    {
        std::string text;
        if (peek() == '"') {
            skip();
            while (!atEnd() && peek() != '"')
                appendBounded(text, mText[mPosition++]);
            skipTo(';');
        } else {
            while (!atEnd() && peek() != ';')
                appendBounded(text, mText[mPosition++]);
        }
        return text;
    }
    std::string alphanumeric()
    {
        std::string text;
        while (!atEnd() && std::isalnum(static_cast<unsigned char>(peek())))
            appendBounded(text, mText[mPosition++]);
        return text;
    }

private:
    const std::string &mText;
    size_t mPosition = 0;
};

// "main; a=1; b=\"2\"": the main value, and the values of the wanted parameters.
std::string splitHeaderValue(const std::string &text, std::string *name, std::string *fileName)
{
    ValueReader reader(text);
    reader.skipSpace();
    std::string main = reader.quotedOrPlain();
    while (reader.peek() == ';') {
        reader.skip();
        reader.skipSpace();
        std::string parameter = reader.alphanumeric();
        reader.skipSpace();
        if (reader.peek() != '=')
            break;
        reader.skip();
        reader.skipSpace();
        std::string value = reader.quotedOrPlain();
        if (name && equalsIgnoreCase(parameter, "name"))
            *name = value;
        else if (fileName && equalsIgnoreCase(parameter, "filename"))
            *fileName = value;
    }
    return main;
}

struct PartHeaders {
    std::string disposition;
    std::string name;
    std::string fileName;
    std::string contentType;
};

PartHeaders readPartHeaders(MultipartStream &stream)
{
    PartHeaders headers;
    std::string name, value;
    while (true) {
        readHeaderLine(stream, name, value);
        if (name.empty() || value.empty())
            return headers;
        if (equalsIgnoreCase(name, "Content-Disposition"))
            headers.disposition = splitHeaderValue(value, &headers.name, &headers.fileName);
        else if (equalsIgnoreCase(name, "Content-Type"))
            headers.contentType = splitHeaderValue(value, nullptr, nullptr);
    }
}

} // namespace

FILE *createUploadFile(std::string &path)
{
    path = devicePath(CGI_TEMP_FILE_PATTERN);
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return nullptr;
    FILE *file = nullptr;
    if (::fchmod(fd, 0600) == 0)
        file = ::fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

namespace {

ParseResult readFormDataPart(MultipartStream &stream, const std::string &delimiter, PartHeaders &headers,
                             FormEntries &entries)
{
    std::string tempPath;
    FILE *file = nullptr;
    if (!headers.fileName.empty() && !(file = createUploadFile(tempPath)))
        return PARSE_IO_FAILED;
    PartSink sink(file ? PartSink::FILE_ : PartSink::MEMORY, file);
    ParseResult result = scanToDelimiter(stream, delimiter, sink);
    if (file && ::fclose(file) != 0 && result == PARSE_OK)
        result = PARSE_IO_FAILED;
    if (result == PARSE_OK) {
        try {
            FormEntry entry;
            entry.name = std::move(headers.name);
            entry.value = std::move(sink.value());
            entry.valueLength = sink.length();
            entry.fileName = std::move(headers.fileName);
            entry.contentType = std::move(headers.contentType);
            entry.tempFile = tempPath;
            entries.push_back(std::move(entry));
            return PARSE_OK;
        } catch (const std::bad_alloc &) {
            result = PARSE_NO_MEMORY;
        }
    }
    if (file)
        ::unlink(tempPath.c_str());
    return result;
}

ParseResult parseParts(MultipartStream &stream, const std::string &boundary, FormEntries &entries)
{
    PartSink discard(PartSink::DISCARD);
    ParseResult result = scanToDelimiter(stream, "--" + boundary, discard);
    if (result != PARSE_OK)
        return result == PARSE_IO_FAILED ? PARSE_OK : result;
    const std::string delimiter = "\r\n--" + boundary;
    while (true) {
        char start[2];
        size_t got = stream.read(start, 2);
        if (got < 2 || (start[0] == '-' && start[1] == '-'))
            return PARSE_OK;
        stream.pushBack(start, 2);
        PartHeaders headers = readPartHeaders(stream);
        if (equalsIgnoreCase(headers.disposition, "form-data")) {
            result = readFormDataPart(stream, delimiter, headers, entries);
        } else {
            PartSink skipped(PartSink::DISCARD);
            result = scanToDelimiter(stream, delimiter, skipped);
        }
        if (result != PARSE_OK)
            return result;
    }
}

} // namespace

ParseResult parseMultipart(RequestBody &body, const std::string &boundary, FormEntries &entries)
{
    if (body.left() <= 0 || boundary.empty())
        return PARSE_OK;
    try {
        MultipartStream stream(body);
        return parseParts(stream, boundary, entries);
    } catch (const std::bad_alloc &) {
        return PARSE_NO_MEMORY;
    }
}
