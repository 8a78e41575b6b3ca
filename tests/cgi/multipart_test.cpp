// The multipart parser on bodies in memory, under a temporary device root whose /tmp
// receives the uploads' temporary files.
#include "multipart.h"
#include "multipart_body.h"
#include "request_environment.h"
#include "test_root.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Parses bodies from memory streams and compares the result code, the entries, the temporary files
// and the bytes left unread with what is expected. The tests go through parse(), which splits the
// content type, runs parseMultipart and drains the rest of the stream. A TestRoot has to exist
// before parse() is called, since file parts are written below its /tmp, and those files stay
// until freeFormEntries removes them.
std::vector<std::string> tempFiles(const TestRoot &root)
{
    std::vector<std::string> names;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test and
    // other files in the folder are not counted.
    for (const auto &item : fs::directory_iterator(root.path("/tmp")))
        if (item.path().filename().string().rfind("cgic", 0) == 0)
            names.push_back(item.path().string());
    return names;
}

std::string fileContent(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// What one parse leaves behind; unread is the part of the stream that could still be read after
// the parser returned.
struct Parsed {
    int result;
    FormEntries entries;
    std::string unread;
};

// contentLength may be smaller than the body. The parser is told the smaller number while the
// stream holds everything, so a read too far shows up as missing bytes in unread.
Parsed parse(const std::string &contentTypeValue, const std::string &body, int32_t contentLength)
{
    std::string contentType, boundary;
    splitContentType(contentTypeValue, contentType, boundary);
    // fmemopen takes a non-const buffer and reads from it directly, so the copy has to live until
    // fclose.
    std::string copy = body;
    FILE *input = fmemopen(copy.data(), copy.size(), "rb");
    Parsed parsed;
    RequestBody request(input, contentLength);
    parsed.result = parseMultipart(request, boundary, parsed.entries);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, input)) > 0)
        parsed.unread.append(chunk, got);
    fclose(input);
    return parsed;
}

Parsed parse(const std::string &contentTypeValue, const std::string &body)
{
    return parse(contentTypeValue, body, int32_t(body.size()));
}

} // namespace

TEST(MultipartParser, SampleBodies)
{
    for (const SampleBody &sample : sampleBodies()) {
        SCOPED_TRACE(sample.title);
        // A new root for each sample, so that the file counts below see this sample's files alone.
        TestRoot root;
        Parsed parsed = parse(sample.contentType, sample.body);
        EXPECT_EQ(parsed.result, sample.result);
        if (sample.result == PARSE_OK) {
            EXPECT_EQ(parsed.unread, sample.unread); // the CR LF after the closing delimiter too
            ASSERT_EQ(parsed.entries.size(), sample.entries.size());
            for (size_t i = 0; i < sample.entries.size(); ++i) {
                const FormEntry &entry = parsed.entries[i];
                const ExpectedEntry &expected = sample.entries[i];
                EXPECT_EQ(entry.name, expected.name);
                EXPECT_EQ(entry.value, expected.value);
                EXPECT_EQ(entry.fileName, expected.fileName);
                EXPECT_EQ(entry.contentType, expected.contentType);
                if (expected.fileData) {
                    // Fatal, because the checks that follow open and inspect the file by this
                    // path.
                    ASSERT_FALSE(entry.tempFile.empty());
                    EXPECT_EQ(fs::path(entry.tempFile).parent_path(), fs::path(root.path("/tmp")));
                    EXPECT_EQ(fs::status(entry.tempFile).permissions(), fs::perms(0600));
                    EXPECT_EQ(fileContent(entry.tempFile), *expected.fileData);
                    EXPECT_EQ(entry.valueLength, int64_t(expected.fileData->size()));
                } else {
                    EXPECT_TRUE(entry.tempFile.empty());
                    EXPECT_EQ(entry.valueLength, int64_t(expected.value.size()));
                }
            }
        } else {
            // The file of the part in hand is gone already; the layer frees the others.
            EXPECT_EQ(tempFiles(root).size(), parsed.entries.size());
        }
        freeFormEntries(parsed.entries);
        EXPECT_TRUE(tempFiles(root).empty());
    }
}

// A first boundary that overlaps itself ("--a--b" holds "--" twice) is found after any
// preamble of its own fragments, and data of the same fragments arrives byte for byte:
// the bytes the scan pushes back are read again in their order.
TEST(MultipartParser, NearMissesBeforeAndInsideParts)
{
    TestRoot root;
    const std::string boundary = "a--b";
    // The fixed seed gives the same 3000 rounds on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const char alphabet[] = {'-', '-', 'a', 'b', '\r', '\n', 'x'};
    auto fragments = [&](size_t length) {
        std::string text;
        while (text.size() < length)
            text += alphabet[random() % sizeof alphabet];
        return text;
    };
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string preamble = fragments(random() % 24);
        std::string data = fragments(random() % 40);
        // Random text that forms a real delimiter would rightly end the preamble or the part, so
        // the round is skipped. In data the delimiter counts only after CR LF: "x--a--b" is kept
        // as data, but the same text as a preamble is skipped.
        if (preamble.find("--" + boundary) != std::string::npos || data.find("\r\n--" + boundary) != std::string::npos)
            continue;
        // The same data goes out as a file and as a plain field, which checks both ways of storing
        // a value.
        std::string body = preamble + "\r\n" + multipartBody(boundary, {filePart("f", "d.bin", data), fieldPart("t", data)});
        Parsed parsed = parse(multipartType(boundary), body);
        ASSERT_EQ(parsed.result, PARSE_OK) << testing::PrintToString(body);
        ASSERT_EQ(parsed.entries.size(), 2u) << testing::PrintToString(body);
        EXPECT_EQ(fileContent(parsed.entries[0].tempFile), data) << testing::PrintToString(body);
        EXPECT_EQ(parsed.entries[1].value, data) << testing::PrintToString(body);
        freeFormEntries(parsed.entries);
        ++checked;
    }
    // Guards against a filter that skips nearly everything, which would let the test pass without
    // parsing much.
    EXPECT_GT(checked, 1000);
}

TEST(MultipartParser, NeverReadsPastTheContentLength)
{
    TestRoot root;
    const std::string boundary = "xyz";
    std::string body = multipartBody(boundary, {fieldPart("a", "1")});
    // Cut inside the part: the rest of the body stays unread and the part is incomplete.
    size_t cut = body.find("1");
    // The length ends right after the value's single byte, so the delimiter that would complete
    // the part lies beyond it.
    Parsed parsed = parse(multipartType(boundary), body, int32_t(cut + 1));
    EXPECT_EQ(parsed.result, PARSE_IO_FAILED);
    EXPECT_EQ(parsed.unread, body.substr(cut + 1));
    // A length of 0 reads nothing.
    parsed = parse(multipartType(boundary), body, 0);
    EXPECT_EQ(parsed.result, PARSE_OK);
    EXPECT_TRUE(parsed.entries.empty());
    EXPECT_EQ(parsed.unread, body);
}

TEST(MultipartParser, TemporaryFileThatCannotBeMadeFailsTheParse)
{
    TestRoot root;
    // With a regular file in place of the folder, creating a file below it fails whatever rights
    // the test runs with.
    fs::remove_all(root.path("/tmp"));
    root.writeFile("/tmp", "a file where the folder should be");
    const std::string boundary = "xyz";
    Parsed parsed = parse(multipartType(boundary), multipartBody(boundary, {filePart("filesrc", "a.bin", "data")}));
    EXPECT_EQ(parsed.result, PARSE_IO_FAILED);
    // The part whose file could not be made must not leave an entry behind.
    EXPECT_TRUE(parsed.entries.empty());
}
