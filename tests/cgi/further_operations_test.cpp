// The layer's further form, cookie and header operations in this process, one table
// per group: line breaks, numbers and choices, cookies, the escapes and header lines,
// and a request saved to a file and read back with its uploaded file.
#include "cgi_answer.h"
#include "cgi_output.h"
#include "cookies.h"
#include "environment_file.h"
#include "form_fields.h"
#include "multipart.h"
#include "request_environment.h"
#include "test_root.h"
#include "upload_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Builds the entry of a plain text field. The length is kept beside the value and must agree with
// it; the file name, content type and temporary file keep their defaults, which marks the entry as
// no upload.
FormEntry field(const std::string &name, const std::string &value)
{
    FormEntry entry;
    entry.name = name;
    entry.value = value;
    entry.valueLength = int64_t(value.size());
    return entry;
}

// What the operations write on the request's output stream.
class CapturedOutput {
public:
    // open_memstream stores the buffer's address and size through these pointers when the stream
    // is flushed or closed, so the members cannot be relied on before that.
    CapturedOutput()
    {
        mStream = open_memstream(&mBuffer, &mSize);
        requestEnvironment().output = mStream;
    }
    // Reading the text first closes a stream still open and points the request's output back to
    // stdout. The buffer belongs to the caller of open_memstream and is freed here.
    ~CapturedOutput()
    {
        text();
        free(mBuffer);
    }
    // Ends the capture at the first call and returns the same text at later ones. What is printed
    // afterwards goes to stdout, so a test reads a capture once all its output has been written,
    // and before it starts the next capture.
    std::string text()
    {
        if (mStream) {
            fclose(mStream);
            mStream = nullptr;
            requestEnvironment().output = stdout;
        }
        return std::string(mBuffer, mSize);
    }

private:
    // Null once the capture has ended, which keeps text() from closing the stream twice.
    FILE *mStream = nullptr;
    char *mBuffer = nullptr;
    size_t mSize = 0;
};

class FurtherOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment and the entries are shared by the whole process, so what one test sets
        // would otherwise reach the next.
        requestEnvironment() = RequestEnvironment();
        formEntries().clear();
    }
    void TearDown() override
    {
        // Freeing the entries also removes the uploads' temporary files. This runs while the test
        // root still exists, since the fixture's members are destroyed after TearDown.
        freeFormEntries();
        requestEnvironment() = RequestEnvironment();
    }

    TestRoot root; // the uploads' temporary files go into its /tmp
};

} // namespace

TEST_F(FurtherOperations, LineBreaksOfTextFields)
{
    // fieldText makes one LF of a CR, an LF or a pair of both in either order; fieldTextSingleLine
    // drops them. The limit applies to the result: "0123" and three CR LF pairs are 10 bytes, but
    // the 7 characters left fit an 8-byte buffer with their zero.
    struct Case {
        std::string value;
        std::string text;       // fieldText
        FieldResult result;
        std::string singleLine; // fieldTextSingleLine
        // Kept apart from the first result because a value of nothing but line breaks is a text
        // for fieldText and empty for the single line.
        FieldResult singleResult;
    } cases[] = {
        {"a\r\nb", "a\nb", FIELD_OK, "ab", FIELD_OK},
        {"a\rb", "a\nb", FIELD_OK, "ab", FIELD_OK},
        {"a\n\rb", "a\nb", FIELD_OK, "ab", FIELD_OK},
        {"a\r\n\r\nb", "a\n\nb", FIELD_OK, "ab", FIELD_OK},
        {"a\r\r\nb", "a\n\nb", FIELD_OK, "ab", FIELD_OK}, // two CR and one LF: two line breaks
        {"a\n\n\nb", "a\n\n\nb", FIELD_OK, "ab", FIELD_OK},
        {"line\r\n", "line\n", FIELD_OK, "line", FIELD_OK},
        {"\r\n", "\n", FIELD_OK, "", FIELD_EMPTY},
        {"plain", "plain", FIELD_OK, "plain", FIELD_OK},
        {"", "", FIELD_EMPTY, "", FIELD_EMPTY},
        {"0123456789abcdef", "0123456", FIELD_TRUNCATED, "0123456", FIELD_TRUNCATED}, // an 8-byte buffer
        {"0123\r\n\r\n\r\n", "0123\n\n\n", FIELD_OK, "0123", FIELD_OK}, // fits once normalised
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        formEntries() = {field("text", c.value)};
        char buffer[8];
        EXPECT_EQ(fieldText("text", buffer, sizeof buffer), c.result);
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(fieldTextSingleLine("text", buffer, sizeof buffer), c.singleResult);
        EXPECT_EQ(std::string(buffer), c.singleLine);
        size_t size = 0;
        EXPECT_EQ(fieldTextSize("text", size), FIELD_OK);
        // The size counts the value as it was sent, plus the zero. For "a\r\nb" that is 5 although
        // the normalised text needs 4, so a buffer of this size is large enough for fieldText.
        EXPECT_EQ(size, c.value.size() + 1);
    }
    // The old text shows that a missing field still clears the caller's buffer.
    char buffer[8] = "old";
    EXPECT_EQ(fieldText("absent", buffer, sizeof buffer), FIELD_NOT_FOUND);
    EXPECT_EQ(std::string(buffer), "");
    size_t size = 0;
    EXPECT_EQ(fieldTextSize("absent", size), FIELD_NOT_FOUND);
    // Even for a missing field the size has room for the terminating zero.
    EXPECT_EQ(size, 1u);

    // Every value of a field, and the names.
    formEntries() = {field("x", "1\r\n2"), field("y", ""), field("x", "3"), field("x", ""), field("z", "z")};
    TextList list;
    EXPECT_EQ(fieldTexts("x", list), FIELD_OK);
    // The values come in the order of the form, with their line breaks normalised, and the empty
    // one is kept.
    EXPECT_EQ(list, (TextList{"1\n2", "3", ""}));
    EXPECT_EQ(fieldTexts("absent", list), FIELD_NOT_FOUND);
    // The list still held three values from the call before; a name not found empties it.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(fieldNames(list), FIELD_OK);
    // A name is listed once, at its first place, although "x" occurs three times.
    EXPECT_EQ(list, (TextList{"x", "y", "z"}));
    freeTextList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(fieldPresent("y"), FIELD_OK);
    // Field names are compared with their case.
    EXPECT_EQ(fieldPresent("Y"), FIELD_NOT_FOUND);

    // An upload's content type.
    FormEntry upload = field("filesrc", "");
    upload.fileName = "logo.jpg";
    upload.contentType = "image/jpeg";
    formEntries() = {upload, field("text", "t")};
    // Six bytes hold "image" and the zero, so the ten characters of the type are cut and reported
    // as cut.
    char type[6];
    EXPECT_EQ(uploadContentType("filesrc", type, sizeof type), FIELD_TRUNCATED);
    EXPECT_EQ(std::string(type), "image");
    char whole[16];
    EXPECT_EQ(uploadContentType("filesrc", whole, sizeof whole), FIELD_OK);
    EXPECT_EQ(std::string(whole), "image/jpeg");
    // A field that exists without being an upload gets a result of its own, apart from a missing
    // field.
    EXPECT_EQ(uploadContentType("text", whole, sizeof whole), FIELD_NO_CONTENT_TYPE);
    EXPECT_EQ(uploadContentType("absent", whole, sizeof whole), FIELD_NOT_FOUND);
    EXPECT_EQ(std::string(whole), "");
}

TEST_F(FurtherOperations, NumbersAndChoices)
{
    // Leading white space is skipped and reading stops at the first character that does not belong
    // to the number. "1e3" is therefore 1 as an integer and 1000 as a double. A sign alone counts
    // as a start: "+" gives 0, while ".5" is no integer. Integers beyond the range stop at INT_MAX
    // or INT_MIN and still count as read.
    struct Case {
        std::string value;
        FieldResult integerResult;
        int integer;
        FieldResult fractionResult;
        double fraction;
    } cases[] = {
        {"42", FIELD_OK, 42, FIELD_OK, 42},
        {" \t\r\n-7x", FIELD_OK, -7, FIELD_OK, -7},
        {"+5", FIELD_OK, 5, FIELD_OK, 5},
        {"+", FIELD_OK, 0, FIELD_OK, 0},
        {"12,5", FIELD_OK, 12, FIELD_OK, 12},
        {"1e3", FIELD_OK, 1, FIELD_OK, 1000},
        {"2.5e-1", FIELD_OK, 2, FIELD_OK, 0.25},
        {"1e", FIELD_OK, 1, FIELD_OK, 1},
        {".5", FIELD_BAD_NUMBER, 99, FIELD_OK, 0.5},
        {"-.5e1", FIELD_OK, 0, FIELD_OK, -5},
        {"0x10", FIELD_OK, 0, FIELD_OK, 0}, // decimal only
        {"99999999999", FIELD_OK, INT_MAX, FIELD_OK, 99999999999.0},
        {"-99999999999", FIELD_OK, INT_MIN, FIELD_OK, -99999999999.0},
        {"abc", FIELD_BAD_NUMBER, 99, FIELD_BAD_NUMBER, 9.5},
        {"inf", FIELD_BAD_NUMBER, 99, FIELD_BAD_NUMBER, 9.5},
        {" \r\n", FIELD_BAD_NUMBER, 99, FIELD_BAD_NUMBER, 9.5},
        {"", FIELD_EMPTY, 99, FIELD_EMPTY, 9.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        formEntries() = {field("n", c.value)};
        // None of the expected integers is -1, so a result the call never wrote would be noticed.
        int integer = -1;
        // 99 is the default here and 9.5 for the double below; they appear in the table wherever
        // no number could be read.
        EXPECT_EQ(fieldInteger("n", integer, 99), c.integerResult);
        EXPECT_EQ(integer, c.integer);
        double fraction = -1;
        EXPECT_EQ(fieldDouble("n", fraction, 9.5), c.fractionResult);
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
    }
    int integer = -1;
    double fraction = -1;
    EXPECT_EQ(fieldInteger("absent", integer, 99), FIELD_NOT_FOUND);
    EXPECT_EQ(integer, 99);
    EXPECT_EQ(fieldDouble("absent", fraction, 9.5), FIELD_NOT_FOUND);
    EXPECT_DOUBLE_EQ(fraction, 9.5);

    // A number outside 1 to 8 is reported and replaced by the nearer bound: 0 becomes 1 and 9
    // becomes 8. The default is returned without being fitted to the bounds.
    struct Bounded {
        std::string value;
        FieldResult result;
        int integer;
        double fraction;
    } bounds[] = {
        {"0", FIELD_OUT_OF_RANGE, 1, 1},
        {"9", FIELD_OUT_OF_RANGE, 8, 8},
        {"1", FIELD_OK, 1, 1},
        {"8", FIELD_OK, 8, 8},
        {"x", FIELD_BAD_NUMBER, 100, 100}, // the default, outside the bounds, as it is
    };
    for (const Bounded &c : bounds) {
        SCOPED_TRACE(c.value);
        formEntries() = {field("n", c.value)};
        EXPECT_EQ(fieldIntegerBounded("n", integer, 1, 8, 100), c.result);
        EXPECT_EQ(integer, c.integer);
        EXPECT_EQ(fieldDoubleBounded("n", fraction, 1, 8, 100), c.result);
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
    }
    // Between two whole numbers the double version still sees the excess: 8.5 is above 8 and
    // becomes 8.
    formEntries() = {field("n", "8.5")};
    EXPECT_EQ(fieldDoubleBounded("n", fraction, 1, 8, 100), FIELD_OUT_OF_RANGE);
    EXPECT_DOUBLE_EQ(fraction, 8);

    // A choice is expressed as its index in this list, so "EN" is 1.
    const char *const languages[] = {"CN", "EN", "RU"};
    // fieldChoice looks at the first entry of the name, fieldChoices at all of them. For RU, XX,
    // CN, RU the single choice is 2, the flags are 1, 0, 1 and one value is invalid. If no value
    // matches, the flags' result is FIELD_NOT_FOUND, and the invalid count tells that apart from a
    // missing field.
    struct Choice {
        std::vector<FormEntry> entries;
        FieldResult single;
        int choice;
        FieldResult many;
        std::vector<int> flags;
        int invalid;
    } choices[] = {
        {{field("lang", "EN")}, FIELD_OK, 1, FIELD_OK, {0, 1, 0}, 0},
        {{field("lang", "en")}, FIELD_NO_SUCH_CHOICE, 7, FIELD_NOT_FOUND, {0, 0, 0}, 1},
        {{field("lang", "RU"), field("lang", "XX"), field("lang", "CN"), field("lang", "RU")}, FIELD_OK, 2, FIELD_OK,
         {1, 0, 1}, 1},
        {{field("other", "EN")}, FIELD_NOT_FOUND, 7, FIELD_NOT_FOUND, {0, 0, 0}, 0},
    };
    for (const Choice &c : choices) {
        formEntries() = c.entries;
        SCOPED_TRACE(c.entries.front().name + "=" + c.entries.front().value);
        int choice = -1;
        EXPECT_EQ(fieldChoice("lang", languages, 3, choice, 7), c.single);
        EXPECT_EQ(choice, c.choice);
        // Filled with 5 so that the call has to write the zeros as well as the ones.
        std::vector<int> flags = {5, 5, 5};
        int invalid = -1;
        EXPECT_EQ(fieldChoices("lang", languages, 3, flags.data(), invalid), c.many);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(invalid, c.invalid);
    }
}

TEST_F(FurtherOperations, Cookies)
{
    // One header with the awkward forms together: a value containing "=", extra blanks and a tab
    // before names, a name without "=", and a name that occurs twice.
    requestEnvironment().cookie = "lang=zh-CN; session=abc=def;  empty=;count= 12 ;flag; count=99;\tbig=99999999999";
    // Blanks before a name are dropped and so are those at the end of a value, but one after "="
    // stays: "count= 12 " reads as " 12", which still gives the integer 12. A name without "="
    // behaves like an empty value, and names are compared with their case.
    struct Case {
        const char *name;
        FieldResult textResult;
        std::string text;
        FieldResult integerResult;
        int integer;
    } cases[] = {
        {"lang", FIELD_OK, "zh-CN", FIELD_BAD_NUMBER, -5},
        {"session", FIELD_OK, "abc=def", FIELD_BAD_NUMBER, -5},
        {"empty", FIELD_EMPTY, "", FIELD_EMPTY, -5},
        {"flag", FIELD_EMPTY, "", FIELD_EMPTY, -5},
        {"count", FIELD_OK, " 12", FIELD_OK, 12}, // the first of that name
        {"big", FIELD_OK, "99999999999", FIELD_OK, INT_MAX},
        {"Lang", FIELD_NOT_FOUND, "", FIELD_NOT_FOUND, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[32] = "old";
        EXPECT_EQ(cookieText(c.name, buffer, sizeof buffer), c.textResult);
        EXPECT_EQ(std::string(buffer), c.text);
        int integer = 0;
        EXPECT_EQ(cookieInteger(c.name, integer, -5), c.integerResult);
        EXPECT_EQ(integer, c.integer);
    }
    // Room for three characters and the zero, so "abc=def" is cut right before its own "=".
    char small[4];
    EXPECT_EQ(cookieText("session", small, sizeof small), FIELD_TRUNCATED);
    EXPECT_EQ(std::string(small), "abc");
    TextList names;
    EXPECT_EQ(cookieNames(names), FIELD_OK);
    // Unlike fieldNames, this lists a repeated name as often as it occurs: "count" stands here
    // twice.
    EXPECT_EQ(names, (TextList{"lang", "session", "empty", "count", "flag", "count", "big"}));
    EXPECT_EQ(cookieIsChinese(), 1);
    // Another language, no cookie and the right language in the wrong case all count as not
    // Chinese.
    for (const char *cookie : {"lang=en-US", "", "lang=zh-cn"}) {
        requestEnvironment().cookie = cookie;
        EXPECT_EQ(cookieIsChinese(), 0) << cookie;
    }

    struct Line {
        const char *value;
        // An absolute time in seconds since 1970, written out in GMT, so the expected lines do not
        // depend on the clock or the time zone.
        time_t expiry;
        std::string line;
    } lines[] = {
        {"EN", 0, "Set-Cookie: lang=EN; domain=192.168.1.10; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/\r\n"},
        {"EN", 951782400, "Set-Cookie: lang=EN; domain=192.168.1.10; expires=Tue, 29-Feb-2000 00:00:00 GMT; path=/\r\n"},
        {"EN", 1700000000, "Set-Cookie: lang=EN; domain=192.168.1.10; expires=Tue, 14-Nov-2023 22:13:20 GMT; path=/\r\n"},
        // A value cannot end the line and add one of its own.
        {"EN\r\nLocation: http://evil.example/", 0,
         "Set-Cookie: lang=ENLocation: http://evil.example/; domain=192.168.1.10; expires=Thu, 01-Jan-1970 00:00:00 "
         "GMT; path=/\r\n"},
    };
    for (const Line &c : lines)
        EXPECT_EQ(setCookieLine("lang", c.value, c.expiry, "/", "192.168.1.10"), c.line);

    // Written with the expiry the given seconds from now.
    CapturedOutput output;
    // The calls below take a lifetime and add it to the current time themselves, so the expected
    // expiry is known only from clock readings around them.
    time_t before = time(nullptr);
    printSetCookie("lang", "CN", 3600, "/", "keyboard.lan");
    printSetCookieInteger("count", 42, 60, "/cgi-bin", "keyboard.lan");
    time_t after = time(nullptr);
    std::string written = output.text();
    bool matched = false;
    for (time_t now = before; now <= after && !matched; ++now)
        matched = written == setCookieLine("lang", "CN", now + 3600, "/", "keyboard.lan") +
                                 setCookieLine("count", "42", now + 60, "/cgi-bin", "keyboard.lan");
    EXPECT_TRUE(matched) << written;
}

TEST_F(FurtherOperations, EscapesAndHeaderLines)
{
    // The two forms escape different characters. Text escapes "<", ">" and "&", so an "&amp;"
    // already there becomes "&amp;amp;"; the attribute form changes double quotes and nothing
    // else.
    struct Case {
        const char *text;
        std::string html;
        std::string attribute;
    } cases[] = {
        {"<a href=\"x\">&amp;</a>", "&lt;a href=\"x\"&gt;&amp;amp;&lt;/a&gt;", "<a href=&#34;x&#34;>&amp;</a>"},
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"\"\"", "\"\"", "&#34;&#34;"},
    };
    for (const Case &c : cases) {
        CapturedOutput html;
        EXPECT_EQ(printHtmlEscaped(c.text), FIELD_OK);
        EXPECT_EQ(html.text(), c.html) << c.text;
        // Started after the first capture has been read, because reading that one sets the output
        // back to stdout.
        CapturedOutput attribute;
        EXPECT_EQ(printAttributeEscaped(c.text), FIELD_OK);
        EXPECT_EQ(attribute.text(), c.attribute) << c.text;
    }
    // A full device takes nothing: the output fails.
    FILE *full = fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    requestEnvironment().output = full;
    // So few characters stay in the stream's buffer until it is flushed, so the device's refusal
    // comes to light at the flush and not at the single writes.
    EXPECT_EQ(printHtmlEscaped("<b>"), FIELD_IO_FAILED);
    EXPECT_EQ(printAttributeEscaped("\"q\""), FIELD_IO_FAILED);
    // The shared environment must not keep pointing to a stream that is about to be closed.
    requestEnvironment().output = stdout;
    fclose(full);

    CapturedOutput headers;
    printStatus(404, "Not Found");
    printLocation("http://192.168.1.10/index.html");
    printContentType("text/plain");
    printLocation("http://192.168.1.10/\r\nSet-Cookie: x=1"); // no line of its own
    // The first call writes the header with the length of its own text, 5 for "hello"; the second
    // adds nothing but its text.
    printTextOnce("hello");
    printTextOnce(" again");
    EXPECT_EQ(headers.text(), "Status: 404 Not Found\r\n\r\n"
                              "Location: http://192.168.1.10/index.html\r\n\r\n"
                              "Content-type: text/plain\r\n\r\n"
                              "Location: http://192.168.1.10/Set-Cookie: x=1\r\n\r\n"
                              "Content-Type:text/html\r\nContent-Length:5\r\n\r\nhello again");
}

TEST_F(FurtherOperations, EnvironmentSavedAndLoadedBack)
{
    // The reference stays valid through the assignments below, since they replace the object's
    // content and not the object.
    RequestEnvironment &request = requestEnvironment();
    request.serverSoftware = "busybox httpd";
    request.gatewayInterface = "CGI/1.1";
    request.requestMethod = "POST";
    request.scriptName = "/cgi-bin/backup_upload";
    request.queryString = "a=1&b";
    request.remoteAddress = "192.168.1.20";
    request.contentType = "multipart/form-data";
    request.boundary = "xYz";
    request.contentLength = 4321;
    // The line break shows that a saved text is delimited by its length and not by the end of a
    // line.
    request.userAgent = "Mozilla/5.0\nwith a line break";
    request.referrer = "http://192.168.1.10/maintain.html";
    request.cookie = "lang=zh-CN";
    request.host = "192.168.1.10";
    request.https = true;
    // The explicit 20 keeps the zero byte, at which the literal would otherwise end. Together with
    // the letters the upload has 100020 bytes.
    std::string bytes = std::string("backup\0with\nbytes:\r\n", 20) + std::string(100000, 'b');
    FormEntry upload;
    upload.name = "filesrc";
    upload.fileName = "C:\\fakepath\\configBackup";
    upload.contentType = "application/octet-stream";
    // Creates the file and stores its path in the entry. From then on the entry stands for the
    // file: freeing the form entries deletes it.
    FILE *file = createUploadFile(upload.tempFile);
    ASSERT_TRUE(file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    upload.valueLength = int64_t(bytes.size());
    // A value with a line break and an entry with neither name nor value must survive the trip as
    // well, the latter in last place.
    formEntries() = {field("action", "import\r\n"), upload, field("", "")};
    // Copies taken before the reset serve as the expected state. The copied entries hold the
    // temporary file's path, not its content.
    const RequestEnvironment saved = request;
    const FormEntries savedEntries = formEntries();

    ASSERT_EQ(saveEnvironment("/tmp/request"), FIELD_OK);
    // The saved request holds the cookie and the uploaded bytes, so its owner alone may read it.
    EXPECT_EQ(fs::status(root.path("/tmp/request")).permissions(), fs::perms(0600));
    freeFormEntries();
    // With the first temporary file gone, the bytes read back further down can come from the saved
    // request alone.
    EXPECT_FALSE(fs::exists(upload.tempFile));
    request = RequestEnvironment();

    ASSERT_EQ(loadEnvironment("/tmp/request"), FIELD_OK);
    // Pointers to members let one loop compare all the texts. The server name and the origin were
    // never set here and must come back just as they were.
    for (std::string RequestEnvironment::*text :
         {&RequestEnvironment::serverSoftware, &RequestEnvironment::gatewayInterface, &RequestEnvironment::requestMethod,
          &RequestEnvironment::scriptName, &RequestEnvironment::queryString, &RequestEnvironment::remoteAddress,
          &RequestEnvironment::contentType, &RequestEnvironment::boundary, &RequestEnvironment::userAgent,
          &RequestEnvironment::referrer, &RequestEnvironment::cookie, &RequestEnvironment::host,
          &RequestEnvironment::serverName, &RequestEnvironment::origin})
        EXPECT_EQ(request.*text, saved.*text);
    EXPECT_EQ(request.contentLength, 4321);
    EXPECT_TRUE(request.contentLengthValid);
    EXPECT_TRUE(request.https);
    EXPECT_EQ(request.body.left(), 0); // the body counts as read
    ASSERT_EQ(formEntries().size(), savedEntries.size());
    for (size_t i = 0; i < savedEntries.size(); ++i) {
        const FormEntry &loaded = formEntries()[i];
        EXPECT_EQ(loaded.name, savedEntries[i].name);
        EXPECT_EQ(loaded.value, savedEntries[i].value);
        EXPECT_EQ(loaded.valueLength, savedEntries[i].valueLength);
        EXPECT_EQ(loaded.fileName, savedEntries[i].fileName);
        EXPECT_EQ(loaded.contentType, savedEntries[i].contentType);
        // The path is not compared, because loading creates a new file; what must agree is whether
        // an entry has one.
        EXPECT_EQ(loaded.tempFile.empty(), savedEntries[i].tempFile.empty());
    }
    // The upload made anew, read as the upload programs read it.
    const std::string &again = formEntries()[1].tempFile;
    EXPECT_EQ(fs::path(again).parent_path(), fs::path(root.path("/tmp")));
    EXPECT_EQ(fs::status(again).permissions(), fs::perms(0600));
    UploadHandle *handle = nullptr;
    ASSERT_EQ(uploadOpen("filesrc", handle), FIELD_OK);
    std::string read;
    char chunk[4096];
    size_t count;
    // Reads in pieces of at most 4096 bytes until the result is no longer FIELD_OK; 100020 bytes
    // take at least 25 rounds, so the position has to advance between calls.
    while (uploadRead(handle, chunk, sizeof chunk, count) == FIELD_OK)
        read.append(chunk, count);
    uploadClose(handle);
    EXPECT_TRUE(read == bytes);

    // Files that are no saved request change nothing and leave no upload behind.
    std::string whole = root.readFile("/tmp/request");
    // Damaged files, most of them made from the good one. Cutting 50000 bytes lands inside the
    // upload, which has 100020 and lies near the end; cutting 12 damages what follows it. The
    // length 999999 points far past the end of its file.
    struct Broken {
        const char *what;
        std::string content;
    } broken[] = {
        {"another tag", "kbd-cgi-environment 2\n" + whole.substr(whole.find('\n') + 1)},
        {"cut inside the upload", whole.substr(0, whole.size() - 50000)},
        {"cut before its last entry", whole.substr(0, whole.size() - 12)},
        {"a length past its end", whole.substr(0, whole.find('\n') + 1) + "999999:x\n"},
        {"empty", ""},
    };
    for (const Broken &c : broken) {
        root.writeFile("/tmp/broken", c.content);
        EXPECT_EQ(loadEnvironment("/tmp/broken"), FIELD_IO_FAILED) << c.what;
        // The entries of the earlier successful load must still be in place, with the same
        // temporary file.
        EXPECT_EQ(formEntries()[1].tempFile, again) << c.what;
        size_t uploads = 0;
        // Counts the names that begin with "cgic". One belongs to the upload loaded before; a
        // second would be a temporary file that the failed load had left behind.
        for (const auto &item : fs::directory_iterator(root.path("/tmp")))
            uploads += item.path().filename().string().rfind("cgic", 0) == 0;
        EXPECT_EQ(uploads, 1u) << c.what;
    }
    EXPECT_EQ(loadEnvironment("/tmp/absent"), FIELD_IO_FAILED);
}
