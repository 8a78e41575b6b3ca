// Firmware upgrades through the CGI socket: real packages uploaded into "/tmp/upload/",
// started with command 2, followed with command 3 up to the reboot.
#include "cgi_core_fixture.h"
#include "test_deadline.h"
#include "upgrade_package_builder.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::optional<CgiReply> startUpgrade(const std::string &name)
{
    std::vector<char> payload = cgiFileNamePayload(name);
    return cgiRequest(CGI_CMD_UPGRADE, payload.data(), payload.size());
}

class CgiUpgrade : public CgiCore {
protected:
    void upload(const std::string &name, const UpgradePackageBuilder &builder) const
    {
        builder.writeTo(root.path(CGI_UPLOAD_DIR + name));
    }
    // Polls command 3 while it reports running; the last reply.
    std::optional<CgiReply> waitWhileUpdating(int timeoutMs = 5000) const
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
        std::optional<CgiReply> reply;
        do {
            reply = cgiRequest(CGI_CMD_GET_UPGRADE_STATUS);
            if (!reply || reply->header.errorCode != CGI_ERR_UPDATING)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return reply;
    }
};

} // namespace

TEST_F(CgiUpgrade, GoodPackageIsStagedAndTheDeviceRebootsThreeSecondsAfterTheReport)
{
    expectReply(cgiRequest(CGI_CMD_UPGRADE_UPLOAD), CGI_CMD_UPGRADE_UPLOAD, 1);
    // Packed from the files of a real firmware layout, as the release tool packs them.
    upload("kbd_v0.1.7.kbu", packFolder(KBD_SOURCE_DIR "/tests/cgi_server/package_files"));
    root.writeFile("/tmp/cgicUPLOAD", "left by the upload program");
    expectReply(startUpgrade("kbd_v0.1.7.kbu"), CGI_CMD_UPGRADE, 1);
    EXPECT_FALSE(fs::exists(root.path("/tmp/cgicUPLOAD")));

    std::optional<CgiReply> finished = waitWhileUpdating();
    expectReply(finished, CGI_CMD_GET_UPGRADE_STATUS, 1);
    ASSERT_TRUE(finished);
    EXPECT_EQ(root.readFile(UPGRADE_STAGING_DIR "html/index.html"), "<html>upgraded</html>\n");
    EXPECT_EQ(root.readFile(UPGRADE_STAGING_DIR "model/model"), UPGRADE_MODEL_WORD);
    EXPECT_EQ(root.readFile(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME), "success\n");
    struct stat info;
    ASSERT_EQ(::stat(root.path(UPGRADE_STAGING_DIR "file/version/version.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(countCommand("reboot"), 0u);

    std::optional<Clock::time_point> reboot = waitForCommand("reboot");
    ASSERT_TRUE(reboot);
    auto delay = *reboot - finished->receivedAt;
    EXPECT_GE(delay, std::chrono::milliseconds(2900));
    EXPECT_LT(delay, std::chrono::seconds(3) + testDeadline(std::chrono::milliseconds(1500)));
    // Reported once: the state is idle again.
    expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    EXPECT_EQ(countCommand("reboot"), 1u);
}

TEST_F(CgiUpgrade, RefusedPackagesAreReportedFailedAndStageNothing)
{
    struct Case {
        const char *what;
        std::function<void(UpgradePackageBuilder &)> change;
    } cases[] = {
        {"wrong magic", [](UpgradePackageBuilder &b) { b.tweak = [](UpgradePackageHeader &h) { h.magic[3] = 'g'; }; }},
        {"wrong model", [](UpgradePackageBuilder &b) {
             b = UpgradePackageBuilder();
             b.addFile(b.addDir(UPGRADE_MODEL_DIR), "model", "Q9");
         }},
        {"old version", [](UpgradePackageBuilder &b) { b = goodPackage("v0.1.5_230229"); }},
        {"dot-dot in a directory", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("..\\..\\etc\\"), "x", "x"); }},
        {"absolute file name", [](UpgradePackageBuilder &b) { b.addFile(0, "/etc/passwd", "x"); }},
        {"truncated data", [](UpgradePackageBuilder &b) { b.truncateBy = 5; }},
        {"size past the end", [](UpgradePackageBuilder &b) {
             b.tweak = [](UpgradePackageHeader &h) { h.files[0].size = 1 << 30; };
         }},
    };
    for (const Case &c : cases) {
        UpgradePackageBuilder builder = goodPackage();
        c.change(builder);
        upload("bad.kbu", builder);
        expectReply(startUpgrade("bad.kbu"), CGI_CMD_UPGRADE, 1);
        expectReply(waitWhileUpdating(), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
        EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR))) << c.what;
        // A failure is reported once; the idle state then reads as failed too.
        expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    }
    EXPECT_EQ(countCommand("reboot"), 0u);
}

TEST_F(CgiUpgrade, PackageNameMustBeABaseName)
{
    upload("good.kbu", goodPackage());
    root.writeFile("/tmp/elsewhere.kbu", UpgradePackageBuilder(goodPackage()).build());
    for (const char *name : {"../elsewhere.kbu", "/tmp/upload/good.kbu", "sub/good.kbu", "..", ".", ""}) {
        expectReply(startUpgrade(name), CGI_CMD_UPGRADE, 0, CGI_ERR_UPGRADE_FAILED);
        expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    }
    // A name that fills the whole field is cut to 255 characters and not found.
    expectReply(startUpgrade(std::string(300, 'n')), CGI_CMD_UPGRADE, 1);
    expectReply(waitWhileUpdating(), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR)));
}

TEST_F(CgiUpgrade, AFifoAsThePackageFailsAtOnce)
{
    std::string fifo = root.path(CGI_UPLOAD_DIR "slow.kbu");
    fs::create_directories(root.path(CGI_UPLOAD_DIR));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectReply(startUpgrade("slow.kbu"), CGI_CMD_UPGRADE, 1);
    // Nothing ever writes to it: the installer must not wait for a writer.
    expectReply(waitWhileUpdating(2000), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR)));
}

TEST_F(CgiUpgrade, OneUpgradeAtATime)
{
    // Many files take a while to stage, each flushed to disk; the last one cannot be
    // staged (a folder is in its place), so the package fails only at its end.
    UpgradePackageBuilder slow = goodPackage();
    for (int i = 0; i < 256; ++i)
        slow.addFile(3, "page" + std::to_string(i) + ".html", std::string(16 * 1024, 'p'));
    slow.addFile(3, "blocked.html", "x");
    upload("slow.kbu", slow);
    fs::create_directories(root.path(UPGRADE_STAGING_DIR "html/blocked.html"));
    upload("good.kbu", goodPackage("v0.2.0_1"));
    expectReply(startUpgrade("slow.kbu"), CGI_CMD_UPGRADE, 1);
    // Running: a second start is refused and starts nothing.
    expectReply(startUpgrade("good.kbu"), CGI_CMD_UPGRADE, 0, 0);
    expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPDATING);
    expectReply(waitWhileUpdating(30000), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR "html/page0.html")));

    // Now the other package can be installed.
    fs::remove(root.path(UPGRADE_STAGING_DIR "html/blocked.html"));
    expectReply(startUpgrade("good.kbu"), CGI_CMD_UPGRADE, 1);
    expectReply(waitWhileUpdating(), CGI_CMD_GET_UPGRADE_STATUS, 1);
    EXPECT_NE(root.readFile(UPGRADE_STAGING_DIR "file/version/version.xml").find("v0.2.0_1"), std::string::npos);
}

TEST_F(CgiUpgrade, QuickInstallIsReportedFinished)
{
    // The smallest package finishes at once; it still counts as started and finished.
    UpgradePackageBuilder smallest;
    smallest.addFile(smallest.addDir(UPGRADE_VERSION_DIR), "version.xml", "<version>v0.1.7_1</version>");
    smallest.addFile(smallest.addDir(UPGRADE_MODEL_DIR), "model", UPGRADE_MODEL_WORD);
    upload("smallest.kbu", smallest);
    expectReply(startUpgrade("smallest.kbu"), CGI_CMD_UPGRADE, 1);
    expectReply(waitWhileUpdating(), CGI_CMD_GET_UPGRADE_STATUS, 1);
    EXPECT_EQ(root.readFile(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME), "success\n");
}
