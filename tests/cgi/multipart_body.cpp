/*
 * Builds multipart/form-data bodies for the tests and a table of sample bodies with the outcome a
 * parser must give for each. Parts made by fieldPart and filePart are framed by multipartBody,
 * whose boundary must be the one named in the content type. sampleBodies uses these helpers where
 * a regular body will do and writes the bytes out by hand where the framing itself is irregular.
 */
#include "multipart_body.h"

#include "form_entry.h"

#include <random>

// The headers end with the line end of their last line only; multipartBody adds the blank line
// that closes the block. The name is not escaped, so a quote in it would end the parameter early.
BodyPart fieldPart(const std::string &name, const std::string &value)
{
    return {"Content-Disposition: form-data; name=\"" + name + "\"\r\n", value};
}

BodyPart filePart(const std::string &name, const std::string &fileName, const std::string &data)
{
    return {"Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
                "\"\r\nContent-Type: application/octet-stream\r\n",
            data};
}

// With boundary B, a field a=1 becomes "--B", its headers, a blank line, "1" and "--B--", each
// line ended by CRLF. The CRLF before a delimiter belongs to the framing, not to the data. Nothing
// checks that the data is free of the boundary.
std::string multipartBody(const std::string &boundary, const std::vector<BodyPart> &parts)
{
    std::string body;
    for (const BodyPart &part : parts)
        body += "--" + boundary + "\r\n" + part.headers + "\r\n" + part.data + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

// The parameter is taken as written, so a boundary that needs quotes must be passed with them.
std::string multipartType(const std::string &boundaryParameter)
{
    return "multipart/form-data; boundary=" + boundaryParameter;
}

std::string binaryData(size_t size, unsigned seed)
{
    // The standard fixes this generator's sequence, so one seed and size give the same bytes in
    // each run. They may include zeros, CR and LF.
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char &byte : data)
        byte = char(random() & 0xff);
    return data;
}

namespace {

const std::string boundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
// Must stay below the boundary it is built from, as objects in one file are initialised from top
// to bottom.
const std::string type = multipartType(boundary);

// An uploaded file's content is expected in the last member, and its value stays empty.
ExpectedEntry file(const std::string &name, const std::string &fileName, const std::string &data,
                   const std::string &contentType = "application/octet-stream")
{
    return {name, "", fileName, contentType, data};
}

// No data at all, as opposed to empty data, is what marks an ordinary field.
ExpectedEntry field(const std::string &name, const std::string &value)
{
    return {name, value, "", "", std::nullopt};
}

} // namespace

// Each sample gives a title, the content type, the body, the expected status, the expected entries
// and the bytes left unread. A failed parse expects no entries, even when an earlier part was
// complete.
std::vector<SampleBody> sampleBodies()
{
    // The explicit length 9 keeps the zero bytes, at which a plain literal would end. The line
    // ends and hyphens resemble the start of a delimiter without being one.
    const std::string upload = "\x89PNG\r\n\x1a\n" + std::string("\0\0\r\n-\r\n--", 9) + "data";
    const std::string closing = "--" + boundary + "--\r\n";
    // Reading stops right behind the closing delimiter's hyphens, so a complete body leaves its
    // final "\r\n" unread. An empty boundary leaves the whole body. A text part may hold 16384
    // bytes; 16385 give PARSE_NO_MEMORY. With the boundary "a--b", the last two hyphens of a
    // failed "--a--" may already begin the real delimiter, so a search that dropped them could
    // miss it.
    std::vector<SampleBody> samples = {
        {"a file and a field as a browser sends them", type,
         multipartBody(boundary, {fieldPart("action", "upgrade"), filePart("filesrc", "pkg.kbu", upload)}),
         PARSE_OK, {field("action", "upgrade"), file("filesrc", "pkg.kbu", upload)}, "\r\n"},
        {"no boundary anywhere", type, "just text\r\nwithout the delimiter", PARSE_OK, {}, ""},
        {"an empty file name makes an ordinary field", type,
         multipartBody(boundary, {filePart("filesrc", "", "text")}), PARSE_OK,
         {{"filesrc", "text", "", "application/octet-stream", std::nullopt}}, "\r\n"},
        {"a Windows path loses its colon", type,
         multipartBody(boundary, {filePart("filesrc", "C:\\dir\\a.bin", "x")}), PARSE_OK,
         {file("filesrc", "C\\dir\\a.bin", "x")}, "\r\n"},
        {"a bare header line ends the header block", type,
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type:\r\nX-Later: 1\r\n\r\nv\r\n" +
             closing,
         PARSE_OK, {field("a", "X-Later: 1\r\n\r\nv")}, "\r\n"},
        {"near-miss delimiters in the data arrive unchanged", type,
         multipartBody(boundary, {filePart("filesrc", "n.bin", "a\r\n--" + boundary.substr(0, 10) + "\r\n-\r\r\n--x")}),
         PARSE_OK, {file("filesrc", "n.bin", "a\r\n--" + boundary.substr(0, 10) + "\r\n-\r\r\n--x")}, "\r\n"},
        {"bytes after the closing delimiter are never read", type,
         multipartBody(boundary, {fieldPart("a", "1")}) + "trailing", PARSE_OK, {field("a", "1")}, "\r\ntrailing"},
        {"a hyphenated parameter ends the parameter list", type,
         "--" + boundary + "\r\nContent-Disposition: form-data; file-name=\"f\"; name=\"a\"\r\n\r\nv\r\n" + closing,
         PARSE_OK, {field("", "v")}, "\r\n"},
        {"a part that is not form-data adds no entry", type,
         "--" + boundary + "\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nv\r\n" + closing, PARSE_OK, {}, "\r\n"},
        {"quoted main value, plain parameters, names in any case", type,
         "--" + boundary + "\r\ncontent-disposition: \"form-data\"; NAME=plain; FileName=\"q;x.bin\"\r\n" +
             "CONTENT-TYPE: image/jpeg; charset=x\r\n\r\nj\r\n" + closing,
         PARSE_OK, {file("plain", "q;x.bin", "j", "image/jpeg")}, "\r\n"},
        {"line ends of a lone LF in the header block", type,
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\n\nv\r\n" + closing, PARSE_OK,
         {field("a", "v")}, "\r\n"},
        {"two fields of one name stay in order", type,
         multipartBody(boundary, {fieldPart("a", "1"), fieldPart("a", "2")}), PARSE_OK, {field("a", "1"), field("a", "2")},
         "\r\n"},
        {"a preamble of near misses before the first boundary", type,
         "--" + boundary.substr(0, 5) + "---" + boundary.substr(0, 7) + "\r\n" + multipartBody(boundary, {fieldPart("a", "1")}),
         PARSE_OK, {field("a", "1")}, "\r\n"},
        {"the body ends inside a part", type, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nval",
         PARSE_IO_FAILED, {}, ""},
        {"the body ends right after a boundary", type,
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--" + boundary + "-",
         PARSE_IO_FAILED, {}, ""},
        {"the body ends where the next part would begin", type,
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--" + boundary + "\r\nC",
         PARSE_OK, {field("a", "v")}, ""},
        {"the body ends inside a file part", type,
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\r\n\r\nabc\r\n--" +
             boundary.substr(0, 4),
         PARSE_IO_FAILED, {}, ""},
        {"a text part above its bound", type, multipartBody(boundary, {fieldPart("a", std::string(16385, 'x'))}),
         PARSE_NO_MEMORY, {}, ""},
        {"a text part at its bound", type, multipartBody(boundary, {fieldPart("a", std::string(16384, 'x'))}),
         PARSE_OK, {field("a", std::string(16384, 'x'))}, "\r\n"},
        {"a quoted boundary followed by a parameter", "multipart/form-data; boundary=\"q b\"; charset=utf-8",
         multipartBody("q b", {fieldPart("a", "1")}), PARSE_OK, {field("a", "1")}, "\r\n"},
        {"an empty boundary gives no entries", "multipart/form-data; boundary=",
         multipartBody("", {fieldPart("a", "1")}), PARSE_OK, {}, multipartBody("", {fieldPart("a", "1")})},
        {"a boundary that overlaps itself, after a preamble of near misses", multipartType("a--b"),
         "--a---a-\r\n--a--\r\n" + multipartBody("a--b", {filePart("f", "o.bin", "--a---a-\r\n--a--\r\n--a--c")}),
         PARSE_OK, {file("f", "o.bin", "--a---a-\r\n--a--\r\n--a--c")}, "\r\n"},
    };
    return samples;
}
