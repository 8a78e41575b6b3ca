// The CGI layer's request environment and URL-encoded form data, and the cross-site
// rule, as tables of cases; then the layer's start-up in this process.
#include "cgi_main.h"
#include "cross_site.h"
#include "form_entry.h"
#include "request_environment.h"
#include "test_root.h"
#include "url_encoded.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Checks the parsing helpers and the cross-site rule by running each over a table of inputs and
// expected results, with the input printed when a case fails. The helpers are called directly,
// without a running request: parsed form entries are flattened to name and value pairs for
// comparison, and the cross-site cases fill in a RequestEnvironment by hand. The cases are
// independent of each other, so a new one can be added anywhere in its table.
std::vector<std::pair<std::string, std::string>> pairs(const FormEntries &entries)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const FormEntry &entry : entries)
        result.emplace_back(entry.name, entry.value);
    return result;
}

} // namespace

// An empty name ends the parse without an error: "a=1&&b=2" keeps only a, and "=1&b=2" gives
// nothing, yet both return PARSE_OK. Splitting happens before unescaping, so "a%3Db=c%26d" is one
// pair, "a=b" with "c&d". Only the first equals sign separates, so "a=1=2" has the value "1=2".
TEST(UrlEncoded, Pairs)
{
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> entries;
    } cases[] = {
        {"a=1&&b=2", {{"a", "1"}}},
        {"a&b=2", {{"a", ""}, {"b", "2"}}},
        {"a", {{"a", ""}}},
        {"a=", {{"a", ""}}},
        {"a=1&", {{"a", "1"}}},
        {"=1&b=2", {}},
        {"", {}},
        {"action=upgradeUpload&v=3", {{"action", "upgradeUpload"}, {"v", "3"}}},
        {"a%3Db=c%26d", {{"a=b", "c&d"}}},
        {"a=1=2", {{"a", "1=2"}}},
    };
    for (const Case &c : cases) {
        FormEntries entries;
        EXPECT_EQ(parseUrlEncoded(c.text.data(), c.text.size(), entries), PARSE_OK) << c.text;
        EXPECT_EQ(pairs(entries), c.entries) << c.text;
        // A URL-encoded entry never carries a file, so its file fields stay empty and its length
        // is that of the value.
        for (const FormEntry &entry : entries) {
            EXPECT_EQ(entry.valueLength, int64_t(entry.value.size()));
            EXPECT_TRUE(entry.fileName.empty() && entry.contentType.empty() && entry.tempFile.empty());
        }
    }
}

// An escape cut off by the end of the text is dropped: "%41%4" gives just "A". A character that is
// no hex digit counts as 0, so "%G1" becomes byte 1. A zero byte ends the result, which is why
// "ab%00cd" gives "ab" and "%zz" gives nothing. Plus signs become spaces, but one that came from
// "%2B" stays a plus.
TEST(UrlEncoded, Unescaping)
{
    struct Case {
        std::string text;
        std::string unescaped;
    } cases[] = {
        {"%41%4", "A"},
        {"%G1", "\x01"},
        {"a+b%2Bc", "a b+c"},
        {"ab%00cd", "ab"},
        {"%zz", ""},
        {"%", ""},
        {"x%4", "x"},
        {"%e4%b8%ad", "\xe4\xb8\xad"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unescapeUrl(c.text.data(), c.text.size()), c.unescaped) << c.text;
    // The recorded length has to follow the shortened value: 2 for "ab", not the 5 bytes that the
    // escaped text stands for.
    FormEntries entries;
    std::string text = "v=ab%00cd";
    parseUrlEncoded(text.data(), text.size(), entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].valueLength, 2);
}

// Parameter names match in any case, and a semicolon inside quotes does not separate. An unquoted
// boundary ends at a space or semicolon, and one with an unclosed quote comes out empty. The last
// two cases show that the whole value is limited to 1023 characters before it is split: 1000 for
// the type and 11 for "; boundary=" leave room for 12 of the 100 boundary characters.
TEST(RequestEnvironment, ContentTypeAndBoundary)
{
    struct Case {
        std::string value;
        std::string contentType;
        std::string boundary;
    } cases[] = {
        {"multipart/form-data; boundary=abc", "multipart/form-data", "abc"},
        {"multipart/form-data; boundary=\"abc\"", "multipart/form-data", "abc"},
        {"multipart/form-data; BOUNDARY=abc", "multipart/form-data", "abc"},
        {"multipart/form-data;boundary=abc; charset=utf-8", "multipart/form-data", "abc"},
        {"multipart/form-data; charset=\"a;b\"; boundary=\"x y\"; z=1", "multipart/form-data", "x y"},
        {"multipart/form-data; boundary=abc def", "multipart/form-data", "abc"},
        {"multipart/form-data; boundary=", "multipart/form-data", ""},
        {"multipart/form-data; boundary=\"abc", "multipart/form-data", ""},
        {"multipart/form-data", "multipart/form-data", ""},
        {"application/x-www-form-urlencoded; charset=UTF-8", "application/x-www-form-urlencoded", ""},
        {"", "", ""},
        {std::string(2000, 'x'), std::string(1023, 'x'), ""},
        {std::string(1000, 'x') + "; boundary=" + std::string(100, 'b'), std::string(1000, 'x'), std::string(12, 'b')},
    };
    for (const Case &c : cases) {
        std::string contentType, boundary;
        splitContentType(c.value, contentType, boundary);
        EXPECT_EQ(contentType, c.contentType) << c.value;
        EXPECT_EQ(boundary, c.boundary) << c.value;
    }
}

// A missing or empty length is valid and means 0. Otherwise only digits are accepted, without
// sign, space or prefix, up to 2147483647, the largest int32_t; one more is refused.
TEST(RequestEnvironment, ContentLengthIsADecimalNumberThatFits)
{
    struct Case {
        const char *text;
        bool valid;
        int32_t length;
    } cases[] = {
        {nullptr, true, 0},     {"", true, 0},          {"0", true, 0},           {"15728640", true, 15728640},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"99999999999999999999", false, 0},
        {"-1", false, 0},       {"+5", false, 0},       {"12x", false, 0},        {" 12", false, 0},
        {"12 ", false, 0},      {"0x10", false, 0},
    };
    for (const Case &c : cases) {
        // Starting from a value that no case expects shows that the parser sets the length to 0
        // itself when it refuses a text.
        int32_t length = -7;
        EXPECT_EQ(parseContentLength(c.text, length), c.valid) << (c.text ? c.text : "(missing)");
        EXPECT_EQ(length, c.length) << (c.text ? c.text : "(missing)");
    }
}

TEST(OwnPage, FetchSiteOriginAndRefererAgainstTheHost)
{
    struct Case {
        std::string host, origin, referer, fetchSite;
        bool https;
        bool ownPage;
    } cases[] = {
        // Neither Origin nor Referer nor Sec-Fetch-Site: an image or a no-cors fetch with
        // referrerpolicy="no-referrer" on any page, over plain HTTP to a LAN address.
        {"192.168.1.10", "", "", "", false, false},
        {"192.168.1.10", "", "", "same-origin", false, true},
        {"192.168.1.10", "", "", "none", false, true}, // the user's own navigation
        {"192.168.1.10", "", "", "Same-Origin", false, true},
        {"192.168.1.10", "", "", "same-site", false, false}, // another port or name of the same site
        {"192.168.1.10", "", "", "cross-site", false, false},
        {"192.168.1.10", "", "", "something-new", false, false},
        {"", "", "", "same-origin", false, true},
        {"192.168.1.10", "http://192.168.1.10", "", "same-origin", false, true},
        {"192.168.1.10", "http://192.168.1.10", "", "", false, true},
        {"192.168.1.10", "http://192.168.1.10:80", "", "", false, true},
        {"192.168.1.10:8080", "http://192.168.1.10:8080", "", "", false, true},
        {"Device.Local", "http://device.local", "", "", false, true},
        {"192.168.1.10", "", "http://192.168.1.10/upgrade.html?x=1", "", false, true},
        {"192.168.1.10", "", "http://user@192.168.1.10/", "", false, true},
        {"[fe80::1]:8080", "http://[fe80::1]:8080", "", "", false, true},
        {"192.168.1.10", "https://192.168.1.10", "", "", true, true},
        {"192.168.1.10", "http://evil.example", "", "", false, false},
        {"192.168.1.10", "http://192.168.1.10:8080", "", "", false, false},
        {"192.168.1.10", "https://192.168.1.10", "", "", false, false},
        {"192.168.1.10", "null", "", "", false, false},
        {"192.168.1.10", "", "http://evil.example/page.html", "", false, false},
        {"192.168.1.10", "", "http://192.168.1.10.evil.example/", "", false, false},
        {"192.168.1.10", "", "not a url", "", false, false},
        {"192.168.1.10", "http://192.168.1.10", "", "cross-site", false, false},
        {"192.168.1.10", "http://192.168.1.10", "", "same-site", false, false},
        {"192.168.1.10", "http://evil.example", "", "same-origin", false, false},
        {"192.168.1.10", "", "http://evil.example/", "none", false, false},
        {"192.168.1.10", "http://192.168.1.10", "http://evil.example/", "", false, true}, // the Origin decides
        {"192.168.1.10", "null", "http://192.168.1.10/", "", false, false},
        {"", "http://192.168.1.10", "", "", false, false},
        {"", "", "http://192.168.1.10/", "", false, false},
    };
    for (const Case &c : cases) {
        RequestEnvironment request;
        request.host = c.host;
        request.origin = c.origin;
        request.referrer = c.referer;
        request.fetchSite = c.fetchSite;
        request.https = c.https;
        EXPECT_EQ(isOwnPageRequest(request), c.ownPage)
            << "Host " << c.host << ", Origin " << c.origin << ", Referer " << c.referer << ", " << c.fetchSite;
    }
}

// Only the case of letters is ignored: a prefix is not equal, and neither is different
// punctuation.
TEST(FormEntries, EqualsIgnoreCase)
{
    EXPECT_TRUE(equalsIgnoreCase("", ""));
    EXPECT_TRUE(equalsIgnoreCase("POST", "post"));
    EXPECT_TRUE(equalsIgnoreCase("Post", "pOST"));
    EXPECT_FALSE(equalsIgnoreCase("post", "posts"));
    EXPECT_FALSE(equalsIgnoreCase("a-b", "a_b"));
    EXPECT_TRUE(equalsIgnoreCase("Content-Disposition", "content-disposition"));
}
