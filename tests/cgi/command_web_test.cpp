// Every program end to end: installed in the device root's CGI folder, run by the web
// server stand-in that the real kbd_core starts, for curl's requests as the device's
// pages send them.
#include "cgi_server_double.h"
#include "device_files.h"
#include "factory_protocol.h"
#include "kbd_core_process.h"
#include "socket_programs.h"
#include "stored_settings.h"
#include "upgrade_package_builder.h"
#include "wait_until.h"
#include "web_client.h"
#include "web_device.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

const std::string httpOk = "HTTP/1.1 200 OK\r\n";

class ProgramsThroughTheWebServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = startWebDevice(root, core);
        // A failure here skips the test's body but TearDown still runs, so that has to cope with a
        // core that was never set.
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        core.reset(); // the web server ends with it
        // The environment outlives the fixture, so a port left in it would reach the next test.
        unsetenv("KBD_BOA_PORT");
    }
    std::string url(const std::string &program) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + "/cgi-bin/" + program;
    }
    std::string get(const std::string &programAndQuery, const std::vector<std::string> &headers = {}) const
    {
        std::vector<std::string> arguments = headers;
        arguments.push_back(url(programAndQuery));
        return curl(arguments);
    }
    // A JSON body as the device's pages post it.
    std::string postJson(const std::string &program, const std::string &body) const
    {
        // The @ makes curl read the body from a file, and --data-binary sends it unchanged. The
        // header is needed because curl would otherwise label the body as a URL-encoded form.
        return curl({"-H", "Content-Type: application/json", "--data-binary", "@" + localFile("body", body),
                     url(program)});
    }
    std::string upload(const std::string &program, const std::string &file, const std::string &fileName) const
    {
        // The filename part sets the name sent to the program, independent of what the local file
        // is called.
        return curl({"-F", "filesrc=@" + file + ";filename=" + fileName, url(program)});
    }
    // A file of the test's own, beside the device root's folders.
    std::string localFile(const std::string &name, const std::string &content) const
    {
        root.writeFile("/" + name, content);
        return root.path("/" + name);
    }
    std::string pollWhile(const std::string &program, int running) const
    {
        std::string answer;
        // Stops at the first answer that is not the running one. After 8 seconds it gives up and
        // returns the running answer, so the caller's comparison fails.
        waitUntil([&] { return (answer = get(program)) != webAnswer(running); }, 8000);
        return answer;
    }
    bool rebootLogged(int timeoutMs = 6000) const { return waitForCommand(root, "reboot", timeoutMs); }

    // Declared before core and so destroyed after it, which keeps the root there for as long as
    // the process object.
    TestRoot root;
    int port = 0;
    std::unique_ptr<KbdCoreProcess> core;
};

} // namespace

TEST_F(ProgramsThroughTheWebServer, UpgradeFromUploadToReboot)
{
    EXPECT_EQ(get("upload_prepare?action=upgradeUpload&v=1"), webAnswer(0));
    std::string package = localFile("package", goodPackage().build());
    EXPECT_EQ(upload("firmware_upload", package, "C:\\fakepath\\kbd_v0.1.7.kbu"), webAnswer(0));
    // Asks for the base name only, although the upload gave a full path as some browsers do, so
    // the upload must have stored the file under the last part of that path.
    EXPECT_EQ(get("upgrade_start?filename=kbd_v0.1.7.kbu&v=1"), webAnswer(0));
    EXPECT_EQ(pollWhile("upgrade_status", 1), webAnswer(0));
    EXPECT_TRUE(fs::exists(root.path(UPGRADE_STAGING_DIR "model/model")));
    EXPECT_TRUE(rebootLogged());
}

TEST_F(ProgramsThroughTheWebServer, ParametersAndMacFromTheBrowser)
{
    EXPECT_EQ(postJson("param_set", jsonObject(paramMembers())), webAnswer(0));
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        NetworkInfo info = storedNetwork(path);
        EXPECT_EQ(info.type, 1) << path;
        EXPECT_STREQ(info.ip, "10.1.2.3") << path;
        EXPECT_STREQ(info.gateway, "10.1.0.1") << path;
    }
    EXPECT_EQ(postJson("mac_set", "{\"mac\":\"02:aa:bb:cc:dd:ee\"}"), webAnswer(0));
    EXPECT_STREQ(storedNetwork(CONFIG_FILE_PATH).mac, "02:aa:bb:cc:dd:ee");
}

TEST_F(ProgramsThroughTheWebServer, SettingsExportedDownloadedAndImported)
{
    // The same request starts the export and follows it: 2 while it runs, then 0 once when it is
    // done.
    EXPECT_EQ(pollWhile("backup_export", 2), webAnswer(0));
    std::string exported = root.readFile("/tmp/configBackup");
    ASSERT_FALSE(exported.empty());
    std::string download = get("backup_download");
    EXPECT_TRUE(download == httpOk + downloadAnswer(exported));

    EXPECT_EQ(postJson("param_set", jsonObject(paramMembers())), webAnswer(0));
    EXPECT_EQ(get("upload_prepare?action=importUpload&v=1"), webAnswer(0));
    // The file is the tail of the answer, so its last exported.size() bytes are taken and the
    // headers dropped. What gets imported has thus travelled through the download.
    std::string saved = localFile("saved", download.substr(download.size() - exported.size()));
    EXPECT_EQ(upload("backup_upload", saved, "configBackup"), webAnswer(0));
    EXPECT_EQ(get("backup_import?filename=configBackup&v=1"), webAnswer(0));
    EXPECT_TRUE(rebootLogged());
    EXPECT_STREQ(storedNetwork(CONFIG_FILE_PATH).ip, "192.168.1.100"); // as exported
}

TEST_F(ProgramsThroughTheWebServer, BootLogoFromTheBrowser)
{
    std::string logo = localFile("logo", "\xff\xd8 a new logo");
    EXPECT_EQ(upload("logo_upload", logo, "logo.jpg"), webAnswer(0));
    EXPECT_EQ(get("logo_apply?filename=logo.jpg&v=1"), webAnswer(0));
    EXPECT_TRUE(rebootLogged());
    EXPECT_EQ(root.readFile("/mnt/mtd/oem/bootLogo.jpg"), "\xff\xd8 a new logo");
}

TEST_F(ProgramsThroughTheWebServer, FactoryTestFromTheBrowser)
{
    CgiServerDouble factory(FACTORY_TOOL_SOCKET_PATH, factoryToolAnswer);
    ASSERT_TRUE(factory.listening());
    EXPECT_EQ(postJson("keyboard_info", "{\"keyboard\":\"K7\",\"status\":\"pressed\"}"),
              httpOk + factoryAnswer("{\n\t\"keyboard\":\t\"K7\",\n\t\"version\":\t\"KBD-TEST 1.0\",\n\t\"status\":\t"
                                     "\"pressed\"\n}"));
    EXPECT_EQ(postJson("keyboard_status", "{\"keyboard\":\"K7\",\"status\":\"released\"}"),
              httpOk + factoryAnswer("{\n\t\"status\":\t\"released\"\n}"));
    // Fatal on a mismatch, because the next step indexes the first request.
    ASSERT_EQ(factory.requests().size(), 2u);
    FactoryRequest sent;
    std::memcpy(&sent, factory.requests()[0].payload.data(), sizeof sent);
    EXPECT_STREQ(sent.remoteAddress, "127.0.0.1"); // the browser's address, as the web server gives it
}

// A page of another site (a link, an image, a form) reaches none of the programs that
// change something or hand out the settings, nor does a request that names no page;
// the device's own page does.
TEST_F(ProgramsThroughTheWebServer, OtherSitesPagesReachNothing)
{
    const std::vector<std::string> crossSite = {"-H", "Sec-Fetch-Site: cross-site", "-H",
                                                "Referer: http://evil.example/page.html"};
    // With nothing after the colon curl leaves the header out altogether.
    const std::vector<std::string> noPage = {"-H", "Referer:"};
    for (const char *request : {"logo_apply?filename=x&v=1", "backup_import?filename=x&v=1",
                                "upgrade_start?filename=x&v=1", "upload_prepare?action=importUpload&v=1",
                                "backup_export", "backup_download", "upgrade_status"}) {
        EXPECT_EQ(get(request, crossSite), webAnswer(-1)) << request;
        EXPECT_EQ(get(request, noPage), webAnswer(-1)) << request;
    }
    // A page can post text/plain to another site without the browser asking that site first, so
    // the content type alone would not stop this request.
    EXPECT_EQ(curl({"-H", "Origin: http://evil.example", "-H", "Content-Type: text/plain", "--data-binary",
                    jsonObject(paramMembers()), url("param_set")}),
              webAnswer(-1));
    // An answer of -1 could also come from the service turning down a file that is not there. The
    // empty log search shows that the requests never got that far.
    EXPECT_EQ(core->log().find("CGI type="), std::string::npos);
    EXPECT_FALSE(rebootLogged(1500));
    // The same request from the device's own page.
    std::string origin = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(get("backup_export", {"-H", "Origin: " + origin, "-H", "Sec-Fetch-Site: same-origin"}), webAnswer(2));
    // Also shows that the text searched for above does appear in the log once a request gets
    // through.
    EXPECT_TRUE(core->waitForLog("CGI type=8"));
}
