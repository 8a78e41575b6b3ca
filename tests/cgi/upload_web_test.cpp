// The upload programs end to end: installed in the device root's CGI folder, run by
// the web server stand-in (busybox httpd on 127.0.0.1) for curl's requests, as curl
// sends a form and as a browser's form page does.
#include "command_runner.h"
#include "multipart_body.h"
#include "test_root.h"
#include "wait_until.h"
#include "web_client.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class UploadsThroughTheWebServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.installCgiPrograms();
        fs::create_directories(root.path("/tmp/upload"));
        port = pickPort();
        ASSERT_GT(port, 0);
        setenv("KBD_BOA_PORT", std::to_string(port).c_str(), 1);
        // The command kbd_core runs to start the web server.
        ASSERT_EQ(runCommand("/mnt/mtd/oem/bin/boa"), 0);
        ASSERT_TRUE(waitUntil([this] { return accepting(port); }));
    }
    void TearDown() override
    {
        runCommand("killall -9 boa");
        unsetenv("KBD_BOA_PORT");
    }
    std::string url(const std::string &program) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + "/cgi-bin/" + program;
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    // A file of the test's own, beside the device root's folders.
    std::string localFile(const std::string &name, const std::string &content) const
    {
        root.writeFile("/" + name, content);
        return root.path("/" + name);
    }

    TestRoot root;
    int port = 0;
};

} // namespace

TEST_F(UploadsThroughTheWebServer, FormsAsCurlSendsThem)
{
    std::string firmware = binaryData(1 << 20, 3);
    std::string logo = binaryData(245760, 4);
    std::string backup = binaryData(4000, 5);
    EXPECT_EQ(curl({"-F", "filesrc=@" + localFile("fw", firmware) + ";filename=C:\\fakepath\\pkg.kbu", url("firmware_upload")}),
              webAnswer(0));
    EXPECT_EQ(curl({"-F", "filesrc=@" + localFile("logo", logo) + ";filename=logo.jpg;type=image/jpeg", url("logo_upload")}),
              webAnswer(0));
    EXPECT_EQ(curl({"-F", "action=import", "-F", "filesrc=@" + localFile("backup", backup), url("backup_upload")}),
              webAnswer(0));
    EXPECT_TRUE(root.readFile("/tmp/upload/pkg.kbu") == firmware);
    EXPECT_TRUE(root.readFile("/tmp/upload/bootLogo.jpg") == logo);
    EXPECT_TRUE(root.readFile("/tmp/upload/configBackup") == backup);
    // One byte past the logo's limit, and a field that is no file.
    EXPECT_EQ(curl({"-F", "filesrc=@" + localFile("big", logo + "x"), url("logo_upload")}), webAnswer(-7));
    EXPECT_EQ(curl({"-F", "filesrc=text", url("backup_upload")}), webAnswer(-5));
    EXPECT_TRUE(root.readFile("/tmp/upload/bootLogo.jpg") == logo);
}

TEST_F(UploadsThroughTheWebServer, FirmwareAtItsLimitAndOneBytePast)
{
    std::string firmware = binaryData(15728640, 6);
    std::string file = localFile("fw", firmware);
    EXPECT_EQ(curl({"-F", "filesrc=@" + file + ";filename=full.kbu", url("firmware_upload")}), webAnswer(0));
    EXPECT_TRUE(root.readFile("/tmp/upload/full.kbu") == firmware);
    localFile("fw", firmware + "x");
    EXPECT_EQ(curl({"-F", "filesrc=@" + file + ";filename=over.kbu", url("firmware_upload")}), webAnswer(-7));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/over.kbu")));
    // Far past the limit: refused before the form is parsed, answered once the body is read.
    localFile("fw", binaryData(20000000, 7));
    EXPECT_EQ(curl({"-F", "filesrc=@" + file + ";filename=far.kbu", url("firmware_upload")}), webAnswer(-7));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/far.kbu")));
}

TEST_F(UploadsThroughTheWebServer, FormAsABrowserPageSendsIt)
{
    // The request headers and body of a same-origin form page in Chromium.
    const std::string boundary = "----WebKitFormBoundaryq3Pj7bnzYc1uG5Tw";
    std::string data = binaryData(30000, 8) + "\r\n--" + boundary.substr(0, 30);
    std::string body = multipartBody(boundary, {filePart("filesrc", "backup.tar", data)});
    std::vector<std::string> browser = {"-H", "Content-Type: multipart/form-data; boundary=" + boundary,
                                        "-H", "Origin: " + origin(),
                                        "-H", "Referer: " + origin() + "/maintain.html",
                                        "-H", "Sec-Fetch-Site: same-origin",
                                        "-H", "Sec-Fetch-Mode: navigate",
                                        "--data-binary", "@" + localFile("body", body)};
    std::vector<std::string> request = browser;
    request.push_back(url("backup_upload"));
    EXPECT_EQ(curl(request), webAnswer(0));
    EXPECT_TRUE(root.readFile("/tmp/upload/configBackup") == data);
}

TEST_F(UploadsThroughTheWebServer, RequestsNotFromTheDevicesPagesAreRefused)
{
    std::string file = localFile("logo", "jpeg");
    // A form on another site posting to the device: the browser names that site.
    EXPECT_EQ(curl({"-H", "Origin: http://evil.example", "-H", "Sec-Fetch-Site: cross-site", "-F",
                    "filesrc=@" + file, url("logo_upload")}),
              webAnswer(-1));
    EXPECT_EQ(curl({"-H", "Referer: http://evil.example/page.html", "-F", "filesrc=@" + file, url("firmware_upload")}),
              webAnswer(-1));
    // A request that names no page (any page's image or no-cors fetch can be one).
    EXPECT_EQ(curl({"-H", "Referer:", "-F", "filesrc=@" + file, url("backup_upload")}), webAnswer(-1));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/bootLogo.jpg")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/logo")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/configBackup")));
    // The same page of the device itself is served.
    EXPECT_EQ(curl({"-H", "Origin: " + origin(), "-F", "filesrc=@" + file, url("logo_upload")}), webAnswer(0));
    EXPECT_EQ(root.readFile("/tmp/upload/bootLogo.jpg"), "jpeg");
}
