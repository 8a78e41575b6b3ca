// firmware_upload, logo_upload and backup_upload with a CGI/1.1 environment and the
// body on standard input: answers byte for byte, the stored files byte for byte.
#include "upload_fixture.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The one place in these tests where the answer is spelled out. The length counts the final CR LF:
// {"result":"0"} is 14 characters, so 16, and the minus sign of -8 makes it 17.
TEST_F(UploadPrograms, AnswersByteForByte)
{
    CgiResult stored = upload(uploadPrograms[0], "pkg.kbu", "package");
    EXPECT_EQ(stored.output, "Content-Type:text/html\r\nContent-Length:16\r\n\r\n{\"result\":\"0\"}\r\n");
    EXPECT_EQ(stored.exitStatus, 0);
    CgiResult refused = upload(uploadPrograms[0], "..", "package");
    EXPECT_EQ(refused.output, "Content-Type:text/html\r\nContent-Length:17\r\n\r\n{\"result\":\"-8\"}\r\n");
    EXPECT_EQ(refused.exitStatus, 255);
}

TEST_F(UploadPrograms, StoreTheFileAsItCame)
{
    const std::string data = binaryData(70000);
    for (const UploadProgramInfo &program : uploadPrograms) {
        SCOPED_TRACE(program.name);
        CgiResult result = upload(program, "file.bin", data);
        EXPECT_EQ(result.output, jsonAnswer(0));
        EXPECT_EQ(result.exitStatus, 0);
        std::string target = targetPath(program, "file.bin");
        EXPECT_EQ(content(target), data);
        // The stored file must carry exactly these bits: 0744 for the firmware and the logo, 0600
        // for the backup.
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(program.mode));
        // A new upload replaces the file whole, a shorter one too.
        EXPECT_EQ(upload(program, "file.bin", "short").output, jsonAnswer(0));
        // Writing over the old file without truncating it would leave 69995 bytes of the first
        // upload behind these five.
        EXPECT_EQ(content(target), "short");
    }
}

// The limit itself is still accepted. For logo_upload 245759 and 245760 bytes are stored, and
// 245761 bytes get -7.
TEST_F(UploadPrograms, SizesUpToTheLimitAndOneBytePast)
{
    for (const UploadProgramInfo &program : uploadPrograms) {
        SCOPED_TRACE(program.name);
        for (int64_t size : {int64_t(0), int64_t(1), program.largestSize - 1, program.largestSize}) {
            SCOPED_TRACE(size);
            std::string data = binaryData(size_t(size), unsigned(size));
            CgiResult result = upload(program, "limit.bin", data);
            EXPECT_EQ(result.output, jsonAnswer(0));
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure,
            // up to 15 MB each.
            EXPECT_TRUE(content(targetPath(program, "limit.bin")) == data);
        }
        // The last accepted size left a file under this name. Without the removal the check below
        // would find that file and not tell whether the refused upload stored anything.
        fs::remove(targetPath(program, "limit.bin"));
        CgiResult tooBig = upload(program, "limit.bin", binaryData(size_t(program.largestSize + 1)));
        EXPECT_EQ(tooBig.output, jsonAnswer(-7));
        EXPECT_EQ(tooBig.exitStatus, 255);
        EXPECT_FALSE(exists(targetPath(program, "limit.bin")));
    }
}

TEST_F(UploadPrograms, BodyAboveTheLimitIsRefusedBeforeItIsRead)
{
    for (const UploadProgramInfo &program : uploadPrograms) {
        SCOPED_TRACE(program.name);
        // Only a part of the body arrives: a program that read it would find it cut short.
        CgiRequest request = uploadRequest("big.bin", "xxxxxxxxxx");
        // The closing delimiter with its line ends is 46 bytes long for the default boundary, so
        // taking off 20 bytes leaves the whole file data but no complete end of the form.
        request.body.resize(request.body.size() - 20);
        // The largest announced length that is accepted is the file limit plus 16384. For
        // logo_upload that is 262144, so 262145 is refused on the number alone, whatever the body
        // holds.
        request.environment["CONTENT_LENGTH"] = std::to_string(program.largestSize + 16384 + 1);
        EXPECT_EQ(run(program, request).output, jsonAnswer(-7));
        // Within the allowance for the form around the file, the body is read.
        request.environment["CONTENT_LENGTH"] = std::to_string(program.largestSize + 16384);
        // The different answer is the proof: the program went on to parse the form and ran out of
        // input, where one byte more in CONTENT_LENGTH gave -7.
        EXPECT_EQ(run(program, request).output, formDataFailure);
    }
}

// A web server that finds the body unread when the program has answered resets the
// connection, and the browser shows the reset, not the answer: every answer comes
// after the whole body has been read, and never more than CONTENT_LENGTH of it.
TEST_F(UploadPrograms, EveryAnswerComesAfterTheWholeBodyIsRead)
{
    const std::string boundary = "xYz";
    // A form whose body goes on after its closing delimiter.
    auto withTrailer = [&](const std::vector<BodyPart> &parts) {
        // The trailer is joined to the body before the request is built, so it belongs to the
        // announced length and has to be read as well, although the form is already complete.
        return cgiPost(multipartType(boundary), multipartBody(boundary, parts) + binaryData(70000));
    };
    struct Case {
        const char *what;
        std::function<CgiRequest(const UploadProgramInfo &)> request;
        // The answer depends on the program because a form without a file gives -8 from
        // firmware_upload and -5 from the other two.
        std::function<int(const UploadProgramInfo &)> answer;
    } cases[] = {
        {"a file far above the limit, refused before the form is read",
         [&](const UploadProgramInfo &program) {
             return uploadRequest("big.bin", binaryData(size_t(program.largestSize + 16384)));
         },
         [](const UploadProgramInfo &) { return -7; }},
        {"a file one byte above the limit",
         [&](const UploadProgramInfo &program) {
             // Only one byte too many, so the whole body stays within the 16384 bytes allowed for
             // the form. The refusal therefore comes from the size of the file found while
             // parsing, not from CONTENT_LENGTH as in the case before.
             return uploadRequest("big.bin", binaryData(size_t(program.largestSize + 1)));
         },
         [](const UploadProgramInfo &) { return -7; }},
        {"a form from another site's page",
         [&](const UploadProgramInfo &) {
             return withVariables(uploadRequest("a.bin", binaryData(100000)), {{"HTTP_ORIGIN", "http://evil.example"}});
         },
         [](const UploadProgramInfo &) { return -1; }},
        {"a form without the file, with more after its closing delimiter",
         [&](const UploadProgramInfo &) { return withTrailer({fieldPart("filesrc", "text")}); },
         [](const UploadProgramInfo &program) { return program.noFileNameAnswer; }},
        {"a file stored, with more after the closing delimiter",
         [&](const UploadProgramInfo &) { return withTrailer({filePart("filesrc", "a.bin", "data")}); },
         [](const UploadProgramInfo &) { return 0; }},
    };
    for (const Case &c : cases) {
        for (const UploadProgramInfo &program : uploadPrograms) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.what);
            CgiRequest request = c.request(program);
            CgiResult result = run(program, request);
            EXPECT_EQ(result.output, jsonAnswer(c.answer(program)));
            // Equality catches both a program that answers early and one that stops at the closing
            // delimiter.
            EXPECT_EQ(result.inputRead, int64_t(request.body.size()));
        }
    }
    // Standard input holding more than CONTENT_LENGTH: the rest is not the body.
    CgiRequest request = uploadRequest("big.bin", binaryData(size_t(uploadPrograms[1].largestSize + 16384)));
    // Kept before the extra bytes are added, as its size is what CONTENT_LENGTH announces.
    std::string body = request.body;
    request.body += binaryData(4 << 20);
    CgiResult result = run(uploadPrograms[1], request);
    EXPECT_EQ(result.output, jsonAnswer(-7));
    // Two bounds instead of an exact count: at least the announced body must be consumed, but
    // reaching the end of the input, 4 MiB further on, would mean that the program drains to end
    // of file and ignores CONTENT_LENGTH.
    EXPECT_GE(result.inputRead, int64_t(body.size()));
    EXPECT_LT(result.inputRead, int64_t(request.body.size()));
}

TEST_F(UploadPrograms, BoundariesAsBrowsersAndCurlSendThem)
{
    // The two differ where the header needs parsing: quotes are taken off, and an unquoted value
    // ends at the semicolon, so both "abc" in quotes and abc; charset=UTF-8 stand for the boundary
    // abc.
    struct Case {
        std::string parameter; // as the content type carries it
        std::string boundary;  // as the body uses it
    } cases[] = {
        {"abc", "abc"},
        {"\"abc\"", "abc"},
        {"\"abc\"; charset=UTF-8", "abc"},
        {"abc; charset=UTF-8", "abc"},
        {"----WebKitFormBoundaryu7GfCzB1r2Lq9Xo4", "----WebKitFormBoundaryu7GfCzB1r2Lq9Xo4"},
        {"------------------------3ba28ec21c08a152", "------------------------3ba28ec21c08a152"},
        {"---------------------------9051914041544843365972754266",
         "---------------------------9051914041544843365972754266"}, // Firefox
        {"\"quoted with space\"", "quoted with space"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameter);
        // Each case has data of its own. All of them store to the same fixed target, so a file
        // left by the case before cannot pass for this one's.
        std::string data = "data for " + c.parameter;
        // The text field comes first, so the program has to pass over a part before it reaches the
        // file.
        CgiRequest request = cgiPost(multipartType(c.parameter),
                                     multipartBody(c.boundary, {fieldPart("action", "x"), filePart("filesrc", "b.bin", data)}));
        EXPECT_EQ(run(uploadPrograms[2], request).output, jsonAnswer(0));
        EXPECT_EQ(content(targetPath(uploadPrograms[2], "b.bin")), data);
    }
}

TEST_F(UploadPrograms, NearMissDelimitersAndNulBytesAreStagedByteForByte)
{
    const std::string boundary = "----WebKitFormBoundaryu7GfCzB1r2Lq9Xo4";
    std::string data;
    // A real delimiter is CR LF, two hyphens and the boundary. Each piece here breaks off or
    // deviates at another point: a wrong last character, a boundary of 8 characters, a doubled CR,
    // a missing CR or CR LF. The scanner must give back the bytes it held as a possible match. The
    // NUL bytes would cut the data short wherever it was treated as a C string.
    for (const std::string &miss : {"\r\n--" + boundary.substr(0, boundary.size() - 1) + "X", "\r\n--" + boundary.substr(0, 8),
                                    std::string("\r\n-"), std::string("\r\r\n--"), "--" + boundary, "\n--" + boundary,
                                    std::string("\r\n--") + std::string(3, '\0'), std::string(1000, '\0'),
                                    "\r-\n--" + boundary + "\r\n-" + boundary})
        data += miss + binaryData(300, unsigned(data.size()));
    // These 41 bytes match all but the last character of a delimiter, and the CR that follows
    // starts the real one. The scanner has to drop the failed match and begin a new one at that
    // very byte.
    data += "\r\n--" + boundary.substr(0, boundary.size() - 1); // right before the real delimiter
    // Guards the test data. A filler that happened to end in CR LF before one of the bare "--"
    // boundaries would form a real delimiter, and the file would rightly end there.
    ASSERT_EQ(data.find("\r\n--" + boundary), std::string::npos);
    for (const UploadProgramInfo &program : uploadPrograms) {
        SCOPED_TRACE(program.name);
        EXPECT_EQ(run(program, uploadRequest("near.bin", data, boundary)).output, jsonAnswer(0));
        EXPECT_TRUE(content(targetPath(program, "near.bin")) == data);
    }
}

TEST_F(UploadPrograms, BodiesCutShortGetTheFailureAnswer)
{
    const std::string data = binaryData(5000);
    CgiRequest whole = uploadRequest("cut.bin", data);
    const std::string &body = whole.body;
    // The form has a single part, so the first empty line ends that part's headers and the file
    // data starts right behind it.
    size_t dataStart = body.find("\r\n\r\n") + 4;
    // The cuts fall in the part's headers, right before the data, in the middle of the data, four
    // characters before the end of the closing boundary, and between the two hyphens that follow
    // it.
    for (size_t cut : {dataStart - 10, dataStart, dataStart + 2500, body.size() - 8, body.size() - 3}) {
        SCOPED_TRACE(cut);
        CgiRequest request = whole;
        // Only the body shrinks; CONTENT_LENGTH still announces the whole, so the program meets
        // the end of its input too early.
        request.body = body.substr(0, cut);
        for (const UploadProgramInfo &program : uploadPrograms) {
            CgiResult result = run(program, request);
            EXPECT_EQ(result.output, formDataFailure) << program.name;
            EXPECT_EQ(result.exitStatus, 255);
            EXPECT_FALSE(exists(targetPath(program, "cut.bin"))) << program.name;
        }
    }
    // Cut after the closing delimiter: the CR LF that ends it is never read.
    CgiRequest request = whole;
    request.body = body.substr(0, body.size() - 2);
    EXPECT_EQ(run(uploadPrograms[1], request).output, jsonAnswer(0));
    EXPECT_EQ(content(targetPath(uploadPrograms[1], "")), data);
    // Cut before the first boundary: no entries, so no file.
    request.body = body.substr(0, 10);
    EXPECT_EQ(run(uploadPrograms[1], request).output, jsonAnswer(-5));
}

TEST_F(UploadPrograms, BytesPastTheContentLengthAreNotRead)
{
    const std::string data = binaryData(3000);
    CgiRequest request = uploadRequest("extra.bin", data);
    std::string body = request.body;
    // Added after the request was built, so CONTENT_LENGTH does not cover it. It starts like
    // another boundary line, which a program reading on would take for more of the form.
    request.body += "--" + std::string("----WebKitFormBoundaryu7GfCzB1r2Lq9Xo4") + "\r\nmore bytes than announced";
    EXPECT_EQ(run(uploadPrograms[0], request).output, jsonAnswer(0));
    EXPECT_EQ(content(targetPath(uploadPrograms[0], "extra.bin")), data);
    // A length that ends inside the file: the rest on standard input stays unread.
    request.body = body;
    // The closing delimiter takes the last 46 bytes, so a length 100 bytes short ends 54 bytes
    // before the end of the file data.
    request.environment["CONTENT_LENGTH"] = std::to_string(body.size() - 100);
    // The upload above stored this name; it must be gone for the check below to speak about the
    // second run.
    fs::remove(targetPath(uploadPrograms[0], "extra.bin"));
    EXPECT_EQ(run(uploadPrograms[0], request).output, formDataFailure);
    EXPECT_FALSE(exists(targetPath(uploadPrograms[0], "extra.bin")));
}

TEST_F(UploadPrograms, ContentLengthOutOfRangeGetsTheFailureAnswer)
{
    // Only plain digits within the signed 32-bit range will do. A lenient parser such as strtol
    // would take "+10", " 10" and the front of "10abc"; 2147483648 is one above the 32-bit
    // maximum, and the twenty nines overflow 64 bits too.
    for (const char *length : {"-1", "+10", "abc", "10abc", "2147483648", "99999999999999999999", " 10"}) {
        SCOPED_TRACE(length);
        CgiRequest request = uploadRequest("a.bin", "data");
        request.environment["CONTENT_LENGTH"] = length;
        CgiResult result = run(uploadPrograms[1], request);
        EXPECT_EQ(result.output, formDataFailure);
        EXPECT_EQ(result.exitStatus, 255);
    }
}

TEST_F(UploadPrograms, FirmwareTakesTheBaseNameOfTheFile)
{
    struct Case {
        std::string fileName;
        std::string stored; // empty: refused with -8
    } cases[] = {
        {"C:\\fakepath\\pkg.bin", "pkg.bin"},
        {"../pkg.bin", "pkg.bin"},
        {"/etc/passwd", "passwd"},
        {"a\\..\\b.kbu", "b.kbu"},
        {"..\\..\\x.kbu", "x.kbu"},
        {"..", ""},
        {".", ""},
        {"dir/", ""},
        {"dir\\..", ""},
        {"a/.", ""},
        {std::string(243, 'n'), std::string(243, 'n')}, // "/tmp/upload/" and the name: 255 characters
        {std::string(244, 'n'), ""},                    // does not fit the target path
        {std::string(255, 'n'), ""},
        {std::string(256, 'n'), ""}, // does not fit the file name
    };
    // Both kinds of slash separate folders, and what follows the last one is the name.
    // "a\..\b.kbu" gives b.kbu, while "dir/" leaves nothing and "a/." leaves a dot, and both are
    // refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        CgiResult result = upload(uploadPrograms[0], c.fileName, "fw");
        if (c.stored.empty()) {
            EXPECT_EQ(result.output, jsonAnswer(-8));
            EXPECT_EQ(result.exitStatus, 255);
        } else {
            EXPECT_EQ(result.output, jsonAnswer(0));
            EXPECT_EQ(content(targetPath(uploadPrograms[0], c.stored)), "fw");
        }
    }
    // These are paths inside the test's device root. A file here would mean that the folders in an
    // uploaded name had been followed.
    EXPECT_FALSE(exists(root.path("/etc/passwd")));
    EXPECT_FALSE(exists(root.path("/tmp/x.kbu")));
}

TEST_F(UploadPrograms, FixedTargetsTakeAnyFileName)
{
    // firmware_upload is left out because its target depends on the uploaded name. For these two
    // the name is never part of the path, so even ".." is accepted.
    for (const UploadProgramInfo &program : {uploadPrograms[1], uploadPrograms[2]}) {
        SCOPED_TRACE(program.name);
        EXPECT_EQ(upload(program, "../../x", "a").output, jsonAnswer(0));
        EXPECT_EQ(upload(program, "..", "b").output, jsonAnswer(0));
        EXPECT_EQ(content(targetPath(program, "")), "b");
        EXPECT_EQ(upload(program, std::string(255, 'n'), "c").output, jsonAnswer(0));
        // The name is not used for the target, but it still has to fit: 255 characters pass and
        // 256 count as no file name. The target keeps "c" from the upload before.
        EXPECT_EQ(upload(program, std::string(256, 'n'), "d").output, jsonAnswer(-5));
        EXPECT_EQ(content(targetPath(program, "")), "c");
    }
}

TEST_F(UploadPrograms, NoFileInTheForm)
{
    const std::string boundary = "xYz";
    // Four ways to send a form without the wanted file: the right field as plain text, a file part
    // with an empty name, a file under another field's name, and no body at all.
    CgiRequest textField = cgiPost(multipartType(boundary), multipartBody(boundary, {fieldPart("filesrc", "text")}));
    CgiRequest emptyName = cgiPost(multipartType(boundary), multipartBody(boundary, {filePart("filesrc", "", "text")}));
    CgiRequest otherField = cgiPost(multipartType(boundary), multipartBody(boundary, {filePart("file", "a.bin", "x")}));
    CgiRequest noBody = cgiPost(multipartType(boundary), "");
    CgiRequest get = cgiPost("", "");
    get.environment["REQUEST_METHOD"] = "GET";
    // The query names the field, but a query can only carry text, so this still counts as no file.
    get.environment["QUERY_STRING"] = "filesrc=a.bin";
    for (const UploadProgramInfo &program : uploadPrograms) {
        for (const CgiRequest &request : {textField, emptyName, otherField, noBody, get}) {
            CgiResult result = run(program, request);
            EXPECT_EQ(result.output, jsonAnswer(program.noFileNameAnswer)) << program.name;
            EXPECT_EQ(result.exitStatus, 255);
        }
    }
}

TEST_F(UploadPrograms, WithoutTheUploadFolder)
{
    fs::remove_all(root.path("/tmp/upload"));
    EXPECT_EQ(upload(uploadPrograms[0], "pkg.kbu", "x").output, jsonAnswer(-9));
    EXPECT_EQ(upload(uploadPrograms[2], "b", "x").output, jsonAnswer(-9));
    EXPECT_FALSE(exists(root.path("/tmp/upload")));
    // The program inherits the umask. With a usual mask of 022 a folder requested with 0777 would
    // come out as 0755 too; with no mask the check below sees the mode the program itself asked
    // for.
    mode_t mask = ::umask(0);
    // Unlike the other two, logo_upload makes the missing folder itself.
    EXPECT_EQ(upload(uploadPrograms[1], "logo.jpg", "jpeg").output, jsonAnswer(0));
    ::umask(mask);
    EXPECT_EQ(fs::status(root.path("/tmp/upload")).permissions(), fs::perms(0755));
    EXPECT_EQ(content(targetPath(uploadPrograms[1], "")), "jpeg");
}

TEST_F(UploadPrograms, SymbolicLinksAreNotFollowed)
{
    root.writeFile("/victim", "keep");
    for (const UploadProgramInfo &program : uploadPrograms) {
        SCOPED_TRACE(program.name);
        std::string target = targetPath(program, "link.bin");
        // The link stands exactly where the program will store its file. The three targets have
        // different names, so each round can create its own.
        fs::create_symlink(root.path("/victim"), target);
        EXPECT_EQ(upload(program, "link.bin", "new").output, jsonAnswer(0));
        EXPECT_EQ(content(root.path("/victim")), "keep");
        // The link has been replaced by a regular file, and the file it pointed to was not
        // written.
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(content(target), "new");
    }
    // The upload folder itself a link: nothing is written through it.
    fs::remove_all(root.path("/tmp/upload"));
    fs::create_directories(root.path("/elsewhere"));
    // The link leads to a folder that exists and could take the files, so the -9 comes from the
    // link. It holds for logo_upload too, though that program makes the folder when it is missing.
    fs::create_directory_symlink(root.path("/elsewhere"), root.path("/tmp/upload"));
    for (const UploadProgramInfo &program : uploadPrograms)
        EXPECT_EQ(upload(program, "link.bin", "new").output, jsonAnswer(-9)) << program.name;
    EXPECT_TRUE(fs::is_empty(root.path("/elsewhere")));
    // Removes the link, not the folder behind it.
    fs::remove(root.path("/tmp/upload"));
}

TEST_F(UploadPrograms, RequestsNotFromTheDevicesPagesAreRefused)
{
    // The headers replaced in a request that names the device's page in its Referer; an
    // empty value removes the header.
    struct Case {
        std::map<std::string, std::string> headers;
        bool refused;
    } cases[] = {
        {{{"HTTP_ORIGIN", "http://evil.example"}}, true},
        {{{"HTTP_ORIGIN", "null"}}, true},
        {{{"HTTP_REFERER", "http://evil.example/upgrade.html"}}, true},
        {{{"HTTP_SEC_FETCH_SITE", "cross-site"}}, true},
        {{{"HTTP_SEC_FETCH_SITE", "same-site"}}, true},
        {{{"HTTP_REFERER", ""}}, true}, // names no page at all
        {{{"HTTP_ORIGIN", "http://192.168.1.10"}}, false},
        {{{"HTTP_ORIGIN", "http://192.168.1.10"}, {"HTTP_REFERER", ""}}, false},
        {{{"HTTP_REFERER", "http://192.168.1.10/upgrade.html"}}, false},
        {{{"HTTP_SEC_FETCH_SITE", "same-origin"}}, false},
        {{{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_REFERER", ""}}, false},
    };
    // The base request is acceptable by its Referer, so a refused row with one foreign header
    // shows that this header alone is enough. The rows that remove the Referer show which other
    // headers can stand in for it.
    for (const Case &c : cases) {
        for (const UploadProgramInfo &program : uploadPrograms) {
            std::string title = program.name;
            for (const auto &header : c.headers)
                title += " " + header.first + ": " + header.second;
            SCOPED_TRACE(title);
            std::string target = targetPath(program, "site.bin");
            // A file from an earlier accepted case would otherwise make the check for a refused
            // one fail.
            fs::remove(target);
            CgiResult result = run(program, withVariables(uploadRequest("site.bin", "data"), c.headers));
            EXPECT_EQ(result.output, jsonAnswer(c.refused ? -1 : 0));
            EXPECT_EQ(result.exitStatus, c.refused ? 255 : 0);
            EXPECT_EQ(exists(target), !c.refused);
        }
    }
}

namespace {

// A program run with its answer going to a file, and what happened meanwhile in the
// order it happened (inotify keeps one queue): "made NAME" and "gone NAME" for the
// layer's and the upload's own temporary files, "answer" for each write of the answer.
struct WatchedRun {
    std::string answer;
    std::vector<std::string> events;
};

WatchedRun runWatched(const TestRoot &root, const std::string &program, CgiRequest request)
{
    std::string answerPath = root.path("/answer");
    // The file has to exist beforehand: a watch can only be put on an existing path, and the open
    // below does not create it.
    root.writeFile("/answer", "");
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // for more events.
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A rename away counts as gone, just like a deletion, since a temporary file may end by being
    // moved to its target.
    int tmp = inotify_add_watch(watch, root.path("/tmp").c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    int upload = inotify_add_watch(watch, root.path("/tmp/upload").c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    int answer = inotify_add_watch(watch, answerPath.c_str(), IN_MODIFY);
    EXPECT_TRUE(watch >= 0 && tmp >= 0 && upload >= 0 && answer >= 0);
    // Standard output becomes the watched file, because a pipe would put no event into the queue
    // that orders the answer against the temporary files.
    request.beforeStart = [answerPath] {
        int fd = ::open(answerPath.c_str(), O_WRONLY | O_APPEND);
        ::dup2(fd, STDOUT_FILENO);
    };
    // The returned output is ignored, as the answer goes to the file. The kernel queues the events
    // meanwhile, so they can all be read after the program has ended.
    runCgiProgram(root, program, request);
    WatchedRun run;
    alignas(inotify_event) char buffer[65536];
    ssize_t got;
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + got;) {
            const inotify_event *event = reinterpret_cast<const inotify_event *>(at);
            // The name is there only for events inside a watched folder; an event on the answer
            // file itself has length 0. Other names, such as a stored target, are dropped below.
            std::string name = event->len ? event->name : "";
            if (event->wd == answer)
                run.events.push_back("answer");
            else if (name.rfind("cgic", 0) == 0 || name.rfind(".upload-", 0) == 0)
                run.events.push_back(std::string(event->mask & IN_CREATE ? "made " : "gone ") + name);
            // Records vary in size: a fixed header and then len bytes of name, which include the
            // padding.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    std::ifstream file(answerPath, std::ios::binary);
    run.answer.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

// The temporary files that still existed when the answer began to be written.
std::vector<std::string> leftAtTheAnswer(const WatchedRun &run)
{
    // Replays the events up to the first write of the answer. "made cgicA", "made cgicB", "gone
    // cgicA", "answer" returns cgicB; had "gone cgicB" come before the answer, the list would be
    // empty.
    std::vector<std::string> live;
    for (const std::string &event : run.events) {
        if (event == "answer")
            return live;
        // "made " and "gone " are both five characters long, so the name starts at the same place
        // in either.
        std::string name = event.substr(5);
        if (event.rfind("made ", 0) == 0)
            live.push_back(name);
        else
            live.erase(std::remove(live.begin(), live.end(), name), live.end());
    }
    // A run without an answer must not look like a clean one, so the list gets an entry that fails
    // the comparison with an empty list.
    return {"(no answer)"};
}

} // namespace

// A web server may end the program as soon as it has answered (lighttpd sends SIGTERM):
// the program's temporary files are gone before its answer is written.
TEST_F(UploadPrograms, TemporaryFilesAreGoneBeforeTheAnswer)
{
    const std::string boundary = "xYz";
    // The end of the form takes 11 bytes with this boundary, so the cut of 12 bytes below also
    // removes the last byte of "data". The first file is complete and the second one has begun
    // when the body ends, so there is something to clean up on the failure path.
    const std::string cutShort = multipartBody(boundary, {filePart("other", "o.bin", "other"), filePart("filesrc", "a.bin", "data")});
    struct Case {
        const char *program;
        const char *what;
        CgiRequest request;
        std::string answer;
    } cases[] = {
        {"firmware_upload", "stored", uploadRequest("pkg.kbu", binaryData(70000)), jsonAnswer(0)},
        {"logo_upload", "stored", uploadRequest("logo.jpg", binaryData(70000)), jsonAnswer(0)},
        {"backup_upload", "stored", uploadRequest("b", binaryData(70000)), jsonAnswer(0)},
        {"logo_upload", "above the limit", uploadRequest("logo.jpg", binaryData(245761)), jsonAnswer(-7)},
        {"backup_upload", "a file under another name",
         cgiPost(multipartType(boundary), multipartBody(boundary, {filePart("other", "a.bin", "data")})), jsonAnswer(-5)},
        {"firmware_upload", "a name it refuses", uploadRequest("..", "data"), jsonAnswer(-8)},
        {"backup_upload", "a body cut short", cgiPost(multipartType(boundary), cutShort.substr(0, cutShort.size() - 12)),
         formDataFailure},
        {"logo_apply", "an upload it does not take (nobody listens for its command)", uploadRequest("x", "data"),
         jsonAnswer(-1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.what);
        WatchedRun run = runWatched(root, c.program, c.request);
        EXPECT_EQ(run.answer, c.answer);
        EXPECT_EQ(leftAtTheAnswer(run), std::vector<std::string>());
        EXPECT_NE(std::find(run.events.begin(), run.events.end(), "answer"), run.events.end());
    }
}

TEST_F(UploadPrograms, TemporaryFileThatCannotBeMadeFailsTheUpload)
{
    // A plain file in place of the folder makes every creation below /tmp fail, even for root,
    // whom missing write permission would not stop.
    fs::rename(root.path("/tmp"), root.path("/tmp-aside"));
    root.writeFile("/tmp", "a file where the folder should be");
    for (const UploadProgramInfo &program : uploadPrograms) {
        CgiResult result = upload(program, "a.bin", "data");
        EXPECT_EQ(result.output, formDataFailure) << program.name;
        EXPECT_EQ(result.exitStatus, 255);
    }
    // The file has to go first, as a folder cannot be renamed onto it. /tmp must be back before
    // TearDown, which lists it and would throw.
    fs::remove(root.path("/tmp"));
    fs::rename(root.path("/tmp-aside"), root.path("/tmp"));
    EXPECT_TRUE(fs::is_empty(root.path("/tmp/upload")));
}
