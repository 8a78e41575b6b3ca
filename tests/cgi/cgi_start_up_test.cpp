// The layer's start-up in this process: which requests reach the handler with which
// entries, which are refused before their body is read, and the failure answer.
#include "cgi_main.h"
#include "form_entry.h"
#include "multipart_body.h"
#include "request_environment.h"
#include "test_root.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Requests are played as environment variables plus a file reopened as standard input, then
// cgiMain runs in this same process. The fixture's run() gives it callbacks that only record into
// a StartUp, and the tests compare that record with what they expect. The order inside run()
// matters: variables and input first, output captured only around cgiMain, and last a read of
// whatever input is left. Environment and standard input belong to the whole process, so the
// variables listed here are cleared before a new request is set.
const char *const cgiVariables[] = {"REQUEST_METHOD", "CONTENT_TYPE", "CONTENT_LENGTH", "QUERY_STRING",
                                    "HTTP_HOST",      "HTTP_ORIGIN",  "HTTP_REFERER",   "HTTP_SEC_FETCH_SITE"};

// An absent handled means the handler did not run, while a present but empty list means it ran and
// found no entries. The HEAD and JSON checks depend on that difference.
struct StartUp {
    int result = 0;
    std::string output;
    std::optional<std::vector<std::pair<std::string, std::string>>> handled; // the entries the handler saw
    std::optional<CgiRefusal> refused;
    std::string forHandler;  // what the handler found left of the body
    std::string leftOnInput; // what stayed on standard input after the program
    int32_t contentLength = 0;
};

class CgiStartUp : public ::testing::Test {
protected:
    // The request's variables and body, as a page of the device sends it (its Referer
    // names the Host) unless the variables say otherwise; an empty value is no variable.
    void setRequest(const std::map<std::string, std::string> &variables, const std::string &body)
    {
        // A test may run several requests, so without this the CONTENT_TYPE of an earlier POST
        // would still be set for the HEAD request after it.
        for (const char *name : cgiVariables)
            unsetenv(name);
        // The caller's variables overwrite these defaults before the empty ones are skipped.
        // Passing an empty HTTP_REFERER therefore removes the default one, which is how a request
        // that names no page is made.
        std::map<std::string, std::string> all = {{"HTTP_HOST", "192.168.1.10"},
                                                  {"HTTP_REFERER", "http://192.168.1.10/maintain.html"}};
        for (const auto &variable : variables)
            all[variable.first] = variable.second;
        for (const auto &variable : all)
            if (!variable.second.empty())
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
        root.writeFile("/stdin", body);
        // Reopening the stream starts at the first byte of the new body and drops anything still
        // buffered from the previous request.
        ASSERT_TRUE(freopen(root.path("/stdin").c_str(), "rb", stdin));
    }

    StartUp run(const std::map<std::string, std::string> &variables, const std::string &body,
                int64_t largestBody = 1 << 20)
    {
        setRequest(variables, body);
        StartUp run;
        CgiProgram program;
        // Both callbacks hold run by reference, so cgiMain has to be called before this function
        // returns.
        program.handleRequest = [&run] {
            // Created before the loop, so that a handler that sees no entries leaves an empty list
            // and not an absent one.
            run.handled.emplace();
            for (const FormEntry &entry : formEntries())
                run.handled->emplace_back(entry.name, entry.value);
            run.contentLength = requestEnvironment().contentLength;
            char chunk[4096];
            size_t got;
            // Reads until the body reports its end, so the handler takes all it is given. Bytes
            // that are still on standard input afterwards lay beyond the body.
            while ((got = requestEnvironment().body.read(chunk, sizeof chunk)) > 0)
                run.forHandler.append(chunk, got);
            // Differs from the initial 0 and from the refusal's -1, so a result of 7 shows that
            // the handler's own value was passed on.
            return 7;
        };
        program.refuseRequest = [&run](CgiRefusal refusal) {
            run.refused = refusal;
            return -1;
        };
        program.largestBody = largestBody;
        testing::internal::CaptureStdout();
        run.result = cgiMain(program);
        run.output = testing::internal::GetCapturedStdout();
        char chunk[4096];
        size_t got;
        // Read through the same stream the program used, because a read from the descriptor would
        // miss bytes already in the stream's buffer.
        while ((got = fread(chunk, 1, sizeof chunk, stdin)) > 0)
            run.leftOnInput.append(chunk, got);
        return run;
    }

    bool noTempFiles() const
    {
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test. The iterator throws if the folder does not exist.
        for (const auto &item : fs::directory_iterator(root.path("/tmp")))
            if (item.path().filename().string().rfind("cgic", 0) == 0)
                return false;
        return true;
    }

    TestRoot root;
};

const std::string failureAnswer = "Status: 500 Error reading form data\r\n\r\n";
using Entries = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST_F(CgiStartUp, MethodsAndContentTypes)
{
    StartUp get = run({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "action=importUpload&v=1"}}, "");
    EXPECT_EQ(get.result, 7);
    EXPECT_EQ(get.handled, (Entries{{"action", "importUpload"}, {"v", "1"}}));
    EXPECT_EQ(get.contentLength, 23); // the query string's length
    EXPECT_EQ(get.output, "");

    // The length of 9 covers exactly "a=1&b=x+y", so the last four bytes must stay unread, and the
    // plus sign becomes a blank.
    for (const char *method : {"POST", "Post", "post"}) {
        StartUp post = run({{"REQUEST_METHOD", method},
                            {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                            {"CONTENT_LENGTH", "9"}},
                           "a=1&b=x+yrest");
        EXPECT_EQ(post.handled, (Entries{{"a", "1"}, {"b", "x y"}})) << method;
        EXPECT_EQ(post.leftOnInput, "rest") << method;
    }

    StartUp head = run({{"REQUEST_METHOD", "HEAD"}, {"QUERY_STRING", "a=1"}}, "");
    // The handler does run for HEAD, but the query string is not turned into entries.
    EXPECT_EQ(head.handled, Entries{});

    // A JSON body is the handler's to read.
    StartUp json = run({{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", "application/json"}, {"CONTENT_LENGTH", "8"}},
                       "{\"a\":1}\n");
    EXPECT_EQ(json.handled, Entries{});
    EXPECT_EQ(json.forHandler, "{\"a\":1}\n");
    EXPECT_EQ(json.output, "");
}

TEST_F(CgiStartUp, FormDataThatCannotBeReadGetsTheFailureAnswer)
{
    const std::string boundary = "b0undary";
    std::string upload = multipartBody(boundary, {filePart("filesrc", "a.bin", "12345678")});
    // The length 4294967299 is 2^32 + 3, which cut to 32 bits would pass as 3, so it has to fail
    // and not wrap. The cut upload still declares its full size, so its input ends early.
    struct Case {
        const char *title;
        std::map<std::string, std::string> variables;
        std::string body;
    } cases[] = {
        {"a URL-encoded body shorter than its length",
         {{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", "application/x-www-form-urlencoded"}, {"CONTENT_LENGTH", "10"}},
         "a=1"},
        {"a multipart body cut inside its file",
         {{"REQUEST_METHOD", "POST"},
          {"CONTENT_TYPE", multipartType(boundary)},
          {"CONTENT_LENGTH", std::to_string(upload.size())}},
         upload.substr(0, upload.size() - 20)},
        {"a negative content length", {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "-5"}}, ""},
        {"a content length with a sign",
         {{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", "application/x-www-form-urlencoded"}, {"CONTENT_LENGTH", "+3"}},
         "a=1"},
        {"a content length that overflows",
         {{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", multipartType(boundary)}, {"CONTENT_LENGTH", "4294967299"}},
         upload},
        {"a content length that is no number",
         {{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", multipartType(boundary)}, {"CONTENT_LENGTH", "12abc"}},
         upload},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        StartUp failed = run(c.variables, c.body);
        EXPECT_EQ(failed.result, -1);
        EXPECT_EQ(failed.output, failureAnswer);
        EXPECT_FALSE(failed.handled);
        // A refusal would also give -1, so this check tells the two apart: the failure answer is
        // written without calling either callback.
        EXPECT_FALSE(failed.refused);
        EXPECT_TRUE(noTempFiles());
    }
}

TEST_F(CgiStartUp, RefusedBeforeTheBodyIsRead)
{
    const std::string boundary = "b0undary";
    std::string upload = multipartBody(boundary, {filePart("filesrc", "a.bin", std::string(100, 'x'))});
    std::map<std::string, std::string> post = {{"REQUEST_METHOD", "POST"},
                                               {"CONTENT_TYPE", multipartType(boundary)},
                                               {"CONTENT_LENGTH", std::to_string(upload.size())},
                                               {"HTTP_HOST", "192.168.1.10"}};

    std::map<std::string, std::string> crossSite = post;
    // The default Referer still names the Host here, so a foreign Origin alone is enough for the
    // refusal.
    crossSite["HTTP_ORIGIN"] = "http://evil.example";
    StartUp refused = run(crossSite, upload);
    EXPECT_EQ(refused.refused, CGI_REFUSED_NOT_OWN_PAGE);
    EXPECT_FALSE(refused.handled);
    EXPECT_EQ(refused.leftOnInput, upload);
    EXPECT_EQ(refused.output, ""); // the program's refusal writes its own answer

    // A GET from a page elsewhere is refused too, and one that names no page at all.
    refused = run({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "a=1"}, {"HTTP_SEC_FETCH_SITE", "cross-site"}}, "");
    EXPECT_EQ(refused.refused, CGI_REFUSED_NOT_OWN_PAGE);
    refused = run({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "a=1"}, {"HTTP_REFERER", ""}}, "");
    EXPECT_EQ(refused.refused, CGI_REFUSED_NOT_OWN_PAGE);
    EXPECT_FALSE(refused.handled);

    // One byte below the upload's size is refused, and the exact size further down is accepted, so
    // the limit itself is still allowed.
    StartUp tooLarge = run(post, upload, int64_t(upload.size()) - 1);
    EXPECT_EQ(tooLarge.refused, CGI_REFUSED_TOO_LARGE);
    EXPECT_FALSE(tooLarge.handled);
    EXPECT_EQ(tooLarge.leftOnInput, upload);
    EXPECT_TRUE(noTempFiles());

    StartUp atLimit = run(post, upload, int64_t(upload.size()));
    // A file part yields an entry with an empty value; the 100 bytes of content are not in it.
    EXPECT_EQ(atLimit.handled, (Entries{{"filesrc", ""}}));
}

TEST_F(CgiStartUp, TheProgramRemovesItsTemporaryFilesWhenItEnds)
{
    const std::string boundary = "b0undary";
    std::string upload = multipartBody(boundary, {filePart("filesrc", "a.bin", "bytes"), filePart("second", "b", "x")});
    bool sawFiles = false;
    CgiProgram program;
    // Looks into the folder while the handler runs, which run() has no place for. Without sawFiles
    // the later check for no files would also pass if none had ever been written.
    program.handleRequest = [&] {
        sawFiles = !noTempFiles();
        return 0;
    };
    program.refuseRequest = [](CgiRefusal) { return -1; };
    program.largestBody = 1 << 20;
    setRequest({{"REQUEST_METHOD", "POST"},
                {"CONTENT_TYPE", multipartType(boundary)},
                {"CONTENT_LENGTH", std::to_string(upload.size())}},
               upload);
    EXPECT_EQ(cgiMain(program), 0);
    EXPECT_TRUE(sawFiles);
    EXPECT_TRUE(noTempFiles());
    EXPECT_TRUE(formEntries().empty());
}
