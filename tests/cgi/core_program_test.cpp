// The programs against the real kbd_core under a temporary device root (its reboot
// only recorded): what the main service does with each request, and what the
// programs answer it.
#include "cgi_client_double.h"
#include "device_files.h"
#include "kbd_core_process.h"
#include "socket_programs.h"
#include "stored_settings.h"
#include "upgrade_package_builder.h"
#include "wait_until.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ProgramsOnTheCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = std::make_unique<KbdCoreProcess>(root);
        ASSERT_TRUE(core->serving());
        ASSERT_TRUE(cgiWaitForServer());
    }
    std::string run(const std::string &program, const CgiRequest &request) const
    {
        return runCgiProgram(root, program, request).output;
    }
    std::string get(const std::string &program, const std::string &query = std::string()) const
    {
        return run(program, cgiGet(query));
    }
    std::string setParams(const JsonMembers &members) const
    {
        return run("param_set", jsonRequest(jsonObject(members)));
    }
    bool logged(const std::string &command, int timeoutMs = 6000) const
    {
        return waitForCommand(root, command, timeoutMs);
    }
    // Polls a progress program while it answers `running`; its last answer.
    std::string pollWhile(const std::string &program, int running) const
    {
        std::string answer;
        waitUntil([&] { return (answer = get(program)) != jsonAnswer(running); }, 8000);
        return answer;
    }

    TestRoot root;
    std::unique_ptr<KbdCoreProcess> core;
};

} // namespace

TEST_F(ProgramsOnTheCore, ParametersReachBothConfigurationFiles)
{
    EXPECT_EQ(setParams(paramMembers()), jsonAnswer(0));
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        NetworkInfo info = storedNetwork(path);
        EXPECT_EQ(info.type, 1) << path;
        EXPECT_STREQ(info.ip, "10.1.2.3");
        EXPECT_STREQ(info.mask, "255.255.0.0");
        EXPECT_STREQ(info.gateway, "10.1.0.1");
        EXPECT_STREQ(info.dns, "192.168.1.1"); // kept
        EXPECT_STREQ(info.mac, "02:11:22:33:44:55");
        EXPECT_EQ(storedSystem(path).language, 1);
        EXPECT_EQ(storedSystem(path).sound, 0);
    }
    JsonMembers dhcp = withMember(withMember(withMember(paramMembers(), "networkType", "\"DHCP\""), "language",
                                             "\"CN\""),
                                  "sound", "\"OFF\"");
    EXPECT_EQ(setParams(dhcp), jsonAnswer(0));
    EXPECT_EQ(storedNetwork(CONFIG_FILE_PATH).type, 0);
    EXPECT_EQ(storedSystem(CONFIG_FILE_PATH).language, 0);
    EXPECT_EQ(storedSystem(DEFAULT_CONFIG_FILE_PATH).sound, 1);
    // Russian cannot be chosen here: anything but CN is English.
    EXPECT_EQ(setParams(withMember(dhcp, "language", "\"RU\"")), jsonAnswer(0));
    EXPECT_EQ(storedSystem(CONFIG_FILE_PATH).language, 1);
}

// What the main service itself refuses: an address that is none or does not fit its
// 16-byte field, a MAC text that is no MAC address.
TEST_F(ProgramsOnTheCore, ParametersTheServiceRefusesChangeNothing)
{
    std::string current = root.readFile(CONFIG_FILE_PATH);
    std::string defaults = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    const JsonMembers refused[] = {
        withMember(paramMembers(), "ip", "\"10.1.2.300\""),
        // Cut to the field's 15 characters it would be an address; it is refused whole.
        withMember(paramMembers(), "ip", "\"192.168.100.1001\""),
        withMember(paramMembers(), "gateway", "\"gateway\""),
        withMember(paramMembers(), "mac", "\"02:11:22:33:44\""),
    };
    for (const JsonMembers &members : refused)
        EXPECT_EQ(setParams(members), jsonAnswer(-1)) << jsonObject(members);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), current);
    EXPECT_EQ(root.readFile(DEFAULT_CONFIG_FILE_PATH), defaults);
}

TEST_F(ProgramsOnTheCore, MacIsStoredInBothFiles)
{
    EXPECT_EQ(run("mac_set", jsonRequest("{\"mac\":\"02:aa:bb:cc:dd:ee\"}")), jsonAnswer(0));
    EXPECT_STREQ(storedNetwork(CONFIG_FILE_PATH).mac, "02:aa:bb:cc:dd:ee");
    EXPECT_STREQ(storedNetwork(DEFAULT_CONFIG_FILE_PATH).mac, "02:aa:bb:cc:dd:ee");
    // The main service checks the form of the text.
    EXPECT_EQ(run("mac_set", jsonRequest("{\"mac\":\"not-a-mac\"}")), jsonAnswer(-1));
    EXPECT_STREQ(storedNetwork(CONFIG_FILE_PATH).mac, "02:aa:bb:cc:dd:ee");
}

TEST_F(ProgramsOnTheCore, UploadPrepareReadiesTheUploadFolder)
{
    root.writeFile("/tmp/upload/old.kbu", "an earlier package");
    root.writeFile("/tmp/upload/configBackup", "an earlier backup");
    root.writeFile("/tmp/cgicLEFT", "left by an upload");
    EXPECT_EQ(get("upload_prepare", "action=upgradeUpload&v=1"), jsonAnswer(0));
    EXPECT_TRUE(logged("rm /tmp/upload/*.kbu -rf"));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/old.kbu")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/cgicLEFT")));
    EXPECT_TRUE(fs::exists(root.path("/tmp/upload/configBackup")));

    fs::remove_all(root.path("/tmp/upload"));
    root.writeFile("/tmp/cgicAGAIN", "left by an upload");
    EXPECT_EQ(get("upload_prepare", "action=importUpload&v=1"), jsonAnswer(0));
    EXPECT_TRUE(fs::is_directory(root.path("/tmp/upload")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/cgicAGAIN")));
}

TEST_F(ProgramsOnTheCore, UpgradeFollowedToTheReboot)
{
    goodPackage().writeTo(root.path("/tmp/upload/pkg.kbu"));
    EXPECT_EQ(get("upgrade_start", "filename=pkg.kbu&v=1"), jsonAnswer(0));
    EXPECT_EQ(pollWhile("upgrade_status", 1), jsonAnswer(0));
    EXPECT_TRUE(fs::exists(root.path(UPGRADE_STAGING_DIR "model/model")));
    EXPECT_TRUE(logged("reboot"));
    // Reported once; nothing runs now.
    EXPECT_EQ(get("upgrade_status"), jsonAnswer(-1));
}

TEST_F(ProgramsOnTheCore, UpgradesTheServiceRefuses)
{
    goodPackage().writeTo(root.path("/tmp/upload/good.kbu"));
    goodPackage().writeTo(root.path("/tmp/upload/my pkg.bin"));
    // Not a base name: refused at once.
    EXPECT_EQ(get("upgrade_start", "filename=../upload/good.kbu&v=1"), jsonAnswer(-1));
    // Sent as written, so the stored name with its blank is not found: started, then failed.
    EXPECT_EQ(get("upgrade_start", "filename=my%20pkg.bin&v=3"), jsonAnswer(0));
    EXPECT_EQ(pollWhile("upgrade_status", 1), jsonAnswer(-1));
    // A FIFO in place of a package is refused without waiting for a writer.
    std::string fifo = root.path("/tmp/upload/fifo.kbu");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(get("upgrade_start", "filename=fifo.kbu&v=1"), jsonAnswer(0));
    EXPECT_EQ(pollWhile("upgrade_status", 1), jsonAnswer(-1));
    // One upgrade at a time: many files take a while to stage, each flushed to disk, and
    // the last cannot be staged (a folder is in its place), so the first one fails late.
    UpgradePackageBuilder slow = goodPackage();
    for (int i = 0; i < 256; ++i)
        slow.addFile(3, "page" + std::to_string(i) + ".html", std::string(16 * 1024, 'p'));
    slow.addFile(3, "blocked.html", "x");
    slow.writeTo(root.path("/tmp/upload/slow.kbu"));
    std::filesystem::create_directories(root.path(UPGRADE_STAGING_DIR "html/blocked.html"));
    EXPECT_EQ(get("upgrade_start", "filename=slow.kbu&v=1"), jsonAnswer(0));
    EXPECT_EQ(get("upgrade_start", "filename=good.kbu&v=1"), jsonAnswer(-1));
    EXPECT_EQ(pollWhile("upgrade_status", 1), jsonAnswer(-1));
    EXPECT_FALSE(logged("reboot", 0));
}

TEST_F(ProgramsOnTheCore, SettingsExportedDownloadedAndImported)
{
    EXPECT_EQ(get("backup_download"), jsonAnswer(-1)); // nothing exported yet
    EXPECT_EQ(get("backup_export"), jsonAnswer(2));
    EXPECT_EQ(pollWhile("backup_export", 2), jsonAnswer(0));
    std::string exported = root.readFile("/tmp/configBackup");
    ASSERT_FALSE(exported.empty());
    std::string download = get("backup_download");
    EXPECT_TRUE(download == downloadAnswer(exported));

    // Changed after the export, then imported back as backup_upload stores it.
    EXPECT_EQ(setParams(paramMembers()), jsonAnswer(0));
    root.writeFile("/tmp/upload/configBackup", download.substr(download.size() - exported.size()));
    EXPECT_EQ(get("backup_import", "filename=configBackup&v=1"), jsonAnswer(0));
    EXPECT_TRUE(logged("reboot"));
    EXPECT_STREQ(storedNetwork(CONFIG_FILE_PATH).ip, "192.168.1.100");
    // The export was reported done once: the next request starts a new one.
    EXPECT_EQ(get("backup_export"), jsonAnswer(2));
}

TEST_F(ProgramsOnTheCore, LogoApplyInstallsTheUploadedLogo)
{
    root.writeFile("/tmp/upload/bootLogo.jpg", "\xff\xd8 a new logo");
    EXPECT_EQ(get("logo_apply"), jsonAnswer(0)); // no name: the main service reads none
    EXPECT_TRUE(logged("reboot"));
    EXPECT_EQ(root.readFile("/mnt/mtd/oem/bootLogo.jpg"), "\xff\xd8 a new logo");
}
