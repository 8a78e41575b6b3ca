// Settings through the CGI socket: parameters and MAC in both configuration files,
// settings export and import through the outside scripts, and the boot logo.
#include "cgi_core_fixture.h"
#include "config_xml.h"
#include "device_files.h"
#include "test_deadline.h"
#include "wait_until.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A valid request that the tests change one field at a time. Zeroing the whole record first ends
// each text with a null byte and leaves no random bytes in what is sent. The MAC begins with 02,
// whose lowest bit is clear, so it is not a group address.
CgiParamRecord staticParams()
{
    CgiParamRecord param;
    std::memset(&param, 0, sizeof param);
    param.oemMac = 1;
    param.networkType = 1;
    std::strcpy(param.ip, "10.1.2.3");
    std::strcpy(param.mask, "255.255.0.0");
    std::strcpy(param.gateway, "10.1.0.1");
    std::strcpy(param.mac, "02:11:22:33:44:55");
    param.panSpeedGrade = 7;
    param.sound = 1;
    param.language = 0;
    return param;
}

std::optional<CgiReply> setParams(const CgiParamRecord &param)
{
    return cgiRequest(CGI_CMD_SET_PARAM, &param, sizeof param);
}

// The command carries a field of fixed length. Shorter text is padded with zero bytes; text that
// fills the field or is cut to it arrives without a terminator.
std::optional<CgiReply> setMac(const std::string &text)
{
    char field[CGI_MAC_TEXT_LEN] = {};
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
    return cgiRequest(CGI_CMD_SET_MAC, field, sizeof field);
}

// Reads the files back through the configuration parser, so the tests compare parsed values and
// not only text. A failed read marks the test as failed and names the path, but the test goes on.
class CgiSettings : public CgiCore {
protected:
    NetworkInfo network(const char *path) const
    {
        NetworkInfo info;
        EXPECT_EQ(getNetworkInfo(path, &info), 0) << path;
        return info;
    }
    SystemSetting system(const char *path) const
    {
        SystemSetting setting;
        EXPECT_EQ(getSystemInfo(path, &setting), 0) << path;
        return setting;
    }
};

} // namespace

TEST_F(CgiSettings, ParametersGoIntoBothFilesAndKeepTheDnsServer)
{
    // Read before the request, since the request rewrites this file; the backup is compared with
    // it below.
    std::string oldDefault = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    expectReply(setParams(staticParams()), CGI_CMD_SET_PARAM, 1);
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        NetworkInfo info = network(path);
        EXPECT_EQ(info.type, 1) << path;
        EXPECT_STREQ(info.ip, "10.1.2.3");
        EXPECT_STREQ(info.mask, "255.255.0.0");
        EXPECT_STREQ(info.gateway, "10.1.0.1");
        // staticParams sets no DNS server, so this value has to come from what the file held
        // before.
        EXPECT_STREQ(info.dns, "192.168.1.1");
        EXPECT_STREQ(info.mac, "02:11:22:33:44:55");
        SystemSetting setting = system(path);
        EXPECT_EQ(setting.language, 0);
        EXPECT_EQ(setting.sound, 1);
    }
    EXPECT_NE(root.readFile(CONFIG_FILE_PATH).find("<type>static</type>"), std::string::npos);
    // The default file was backed up before it was rewritten.
    EXPECT_EQ(root.readFile(DEFAULT_CONFIG_BACKUP_DIR "/config.xml"), oldDefault);
    // The copy kept beside the current file during the change must be gone after success.
    EXPECT_FALSE(fs::exists(root.path(CONFIG_FILE_PATH ".backup")));

    // The second request turns type, sound and language the other way, which shows that the values
    // follow the request and did not just happen to match the file.
    CgiParamRecord dhcp = staticParams();
    dhcp.networkType = 0;
    dhcp.sound = 0;
    dhcp.language = 1;
    expectReply(setParams(dhcp), CGI_CMD_SET_PARAM, 1);
    EXPECT_EQ(network(CONFIG_FILE_PATH).type, 0);
    EXPECT_EQ(system(DEFAULT_CONFIG_FILE_PATH).language, 1);
    EXPECT_EQ(system(DEFAULT_CONFIG_FILE_PATH).sound, 0);
}

TEST_F(CgiSettings, EachFileIsReplacedOnceWithTheWholeRequestInIt)
{
    // Every save lands by a rename: one per file and request, so a kill at any moment
    // leaves each file with all of one request or all of the one before.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches are numbered from 1 in the order they are added: 1 is the config folder and 2 the
    // default folder. A watch does not cover subfolders, so files written into default/backup are
    // not counted.
    for (const char *dir : {"/mnt/mtd/param/config", "/mnt/mtd/param/default"})
        // Identical events in a row are merged: the other events keep the renames apart.
        ASSERT_GE(::inotify_add_watch(watch, root.path(dir).c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    CgiParamRecord param = staticParams();
    param.language = 2;
    expectReply(setParams(param), CGI_CMD_SET_PARAM, 1);
    std::map<std::string, int> replaced;
    alignas(inotify_event) char events[8192];
    // The descriptor does not block, so read fails once the queue is empty and the loop ends. This
    // counts on both files being saved before the reply is sent.
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char *at = events; at < events + got;) {
            inotify_event *event = reinterpret_cast<inotify_event *>(at);
            if ((event->mask & IN_MOVED_TO) && event->len)
                ++replaced[std::to_string(event->wd) + "/" + event->name];
            // Events vary in size: the name follows the fixed part, and len includes its padding.
            // A step of the fixed size alone would land inside the name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // The maps must be equal, so a second rename of either file fails the test, and so does a
    // rename of any other file into these folders.
    EXPECT_EQ(replaced, (std::map<std::string, int>{{"1/config.xml", 1}, {"2/config.xml", 1}}));
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        EXPECT_STREQ(network(path).ip, "10.1.2.3") << path;
        EXPECT_EQ(system(path).language, 2) << path;
    }
}

TEST_F(CgiSettings, UnusableParametersChangeNothing)
{
    // Each case spoils one field of an otherwise valid request, so a refusal can only come from
    // that field. The text names the case when a check fails.
    struct Case {
        const char *what;
        void (*change)(CgiParamRecord &);
    } cases[] = {
        // 16 characters do not fit the stored address; cut to 15 they would be another one.
        {"address too long", [](CgiParamRecord &p) { std::strcpy(p.ip, "192.168.100.1001"); }},
        {"address unterminated", [](CgiParamRecord &p) { std::memset(p.ip, '1', sizeof p.ip); }},
        {"mask unterminated", [](CgiParamRecord &p) { std::memset(p.mask, '2', sizeof p.mask); }},
        {"not an address", [](CgiParamRecord &p) { std::strcpy(p.gateway, "gateway"); }},
        {"not a MAC", [](CgiParamRecord &p) { std::strcpy(p.mac, "02:11:22:33:44"); }},
        {"MAC with a second line", [](CgiParamRecord &p) { std::strcpy(p.mac, "02:11:22:33:44:55\nx"); }},
        // The port refuses a group MAC at its next start.
        {"multicast MAC", [](CgiParamRecord &p) { std::strcpy(p.mac, "01:00:5e:00:00:01"); }},
        {"network type unknown", [](CgiParamRecord &p) { p.networkType = 2; }},
    };
    // Whole contents are compared, so even a rewrite that keeps the same values but changes the
    // layout would be noticed.
    std::string current = root.readFile(CONFIG_FILE_PATH);
    std::string factory = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    for (const Case &c : cases) {
        CgiParamRecord param = staticParams();
        c.change(param);
        expectReply(setParams(param), CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
        EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), current) << c.what;
        EXPECT_EQ(root.readFile(DEFAULT_CONFIG_FILE_PATH), factory) << c.what;
    }
}

TEST_F(CgiSettings, HalfWrittenCurrentFileIsRestoredFromItsOwnCopy)
{
    // The network part can be written, the system part cannot: the current file must
    // come back as it was, not as the factory file.
    std::string current = root.readFile(CONFIG_FILE_PATH);
    // The changed address tells this file from the factory one: a restore from the wrong source
    // would bring back 192.168.1.100. Without the sound element the system part has nothing to
    // write to, so the request fails halfway.
    size_t at = current.find("<ip>192.168.1.100</ip>");
    ASSERT_NE(at, std::string::npos);
    current.replace(at, std::strlen("<ip>192.168.1.100</ip>"), "<ip>192.168.7.7</ip>");
    size_t sound = current.find("<sound>ON</sound>");
    ASSERT_NE(sound, std::string::npos);
    current.erase(sound, std::strlen("<sound>ON</sound>"));
    root.writeFile(CONFIG_FILE_PATH, current);
    std::string factory = root.readFile(DEFAULT_CONFIG_FILE_PATH);

    expectReply(setParams(staticParams()), CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), current);
    // The current file is handled first, so its failure must leave the default file alone.
    EXPECT_EQ(root.readFile(DEFAULT_CONFIG_FILE_PATH), factory);
}

TEST_F(CgiSettings, FailedDefaultFileIsRestoredFromTheBackup)
{
    std::string factory = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    size_t sound = factory.find("<sound>ON</sound>");
    ASSERT_NE(sound, std::string::npos);
    std::string broken = factory;
    broken.erase(sound, std::strlen("<sound>ON</sound>"));
    // Only the default file is broken, so the current one is saved and the failure comes in the
    // second step.
    root.writeFile(DEFAULT_CONFIG_FILE_PATH, broken);

    expectReply(setParams(staticParams()), CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
    EXPECT_EQ(root.readFile(DEFAULT_CONFIG_FILE_PATH), broken); // as it was before the command
    // The backup was made from the broken file during this same request, so copying it back gives
    // the broken text and not the original factory text.
    EXPECT_EQ(countCommand("cp /mnt/mtd/param/default/backup/* /mnt/mtd/param/default/ -rf"), 1u);
    // The current file was written before the default one failed.
    EXPECT_STREQ(network(CONFIG_FILE_PATH).ip, "10.1.2.3");
}

TEST_F(CgiSettings, MacIsCheckedAndStoredInBothFiles)
{
    std::string before = root.readFile(CONFIG_FILE_PATH);
    // Too short, wrong separators, trailing text or a line break, then addresses that are well
    // formed but name no single device: multicast, broadcast and all zero.
    for (const char *bad : {"", "02:11:22:33:44", "02-11-22-33-44-55", "02:11:22:33:44:55;reboot",
                            "02:11:22:33:44:55\n", "01:00:5e:00:00:01", "ff:ff:ff:ff:ff:ff", "00:00:00:00:00:00"}) {
        // Unlike a refused parameter request, a refused MAC is reported by result 0 alone, with
        // state code 0.
        expectReply(setMac(bad), CGI_CMD_SET_MAC, 0);
        EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), before) << bad;
    }
    // Mixed upper and lower case is accepted and stored as it was sent.
    expectReply(setMac("0a:1B:2c:3D:4e:5F"), CGI_CMD_SET_MAC, 1);
    EXPECT_STREQ(network(CONFIG_FILE_PATH).mac, "0a:1B:2c:3D:4e:5F");
    EXPECT_STREQ(network(DEFAULT_CONFIG_FILE_PATH).mac, "0a:1B:2c:3D:4e:5F");
    // Only the MAC changed.
    EXPECT_STREQ(network(CONFIG_FILE_PATH).ip, "192.168.1.100");
}

TEST_F(CgiSettings, MacNeedsAReadableCurrentFile)
{
    // Well-formed XML without any settings: the current file can't be read, and the default file
    // must then stay as it is.
    root.writeFile(CONFIG_FILE_PATH, "<content/>");
    std::string factory = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    expectReply(setMac("02:11:22:33:44:55"), CGI_CMD_SET_MAC, 0);
    EXPECT_EQ(root.readFile(DEFAULT_CONFIG_FILE_PATH), factory);
}

TEST_F(CgiSettings, ExportRoundTripsThroughImport)
{
    // The stand-in scripts: export packs the settings, import puts them back.
    std::optional<CgiReply> reply;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
        reply = cgiRequest(CGI_CMD_EXPORT);
        ASSERT_TRUE(reply);
        if (reply->header.result == 1)
            break;
        ASSERT_EQ(reply->header.errorCode, CGI_ERR_EXPORTING);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    expectReply(reply, CGI_CMD_EXPORT, 1);
    std::string exported = root.readFile(CGI_EXPORT_FILE_PATH);
    ASSERT_FALSE(exported.empty());
    // It holds the saved cameras with their passwords: for the owner alone.
    struct stat info;
    ASSERT_EQ(::stat(root.path(CGI_EXPORT_FILE_PATH).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string original = root.readFile(CONFIG_FILE_PATH);
    std::string cameras = root.readFile(DEVICES_DB_PATH);
    root.writeFile(CONFIG_FILE_PATH, "changed after the export");
    // What the backup does not hold does not survive it: no camera connected or
    // saved after the export.
    ASSERT_FALSE(fs::exists(root.path(LAST_CONNECT_DEV_PATH)));
    root.writeFile(LAST_CONNECT_DEV_PATH, std::string(sizeof(SavedDevice), '\1'));
    root.writeFile(DEVICES_DB_PATH, "cameras saved after the export");
    expectReply(cgiRequest(CGI_CMD_IMPORT_UPLOAD), CGI_CMD_IMPORT_UPLOAD, 1);
    root.writeFile("/tmp/upload/configBackup", exported);
    std::vector<char> name = cgiFileNamePayload("configBackup");
    std::optional<CgiReply> imported = cgiRequest(CGI_CMD_IMPORT, name.data(), name.size());
    expectReply(imported, CGI_CMD_IMPORT, 1);
    std::optional<Clock::time_point> reboot = waitForCommand("reboot");
    ASSERT_TRUE(reboot);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), original);
    EXPECT_FALSE(fs::exists(root.path(LAST_CONNECT_DEV_PATH)));
    EXPECT_EQ(root.readFile(DEVICES_DB_PATH), cameras);
}

class CgiSlowScripts : public CgiSettings {
protected:
    void prepare() override
    {
        installScript(EXPORT_SCRIPT_PATH, "sleep 1.5\necho exported > \"$KBD_ROOT/tmp/configBackup\"\n");
        installScript(IMPORT_SCRIPT_PATH, "sleep 0.5\necho imported > \"$KBD_ROOT/tmp/import.done\"\n");
    }
};

TEST_F(CgiSlowScripts, ExportReportsRunningUntilTheScriptReturns)
{
    auto started = Clock::now();
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    ASSERT_TRUE(waitForCommand(EXPORT_SCRIPT_PATH));
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    std::optional<CgiReply> reply;
    while (Clock::now() - started < testDeadline(std::chrono::seconds(6))) {
        reply = cgiRequest(CGI_CMD_EXPORT);
        ASSERT_TRUE(reply);
        if (reply->header.errorCode != CGI_ERR_EXPORTING)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    expectReply(reply, CGI_CMD_EXPORT, 1);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(1400));
    EXPECT_EQ(root.readFile(CGI_EXPORT_FILE_PATH), "exported\n");
    // One export at a time; the next request after the report starts a new one.
    EXPECT_EQ(countCommand(EXPORT_SCRIPT_PATH), 1u);
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    auto deadline = Clock::now() + testDeadline(std::chrono::seconds(2));
    while (countCommand(EXPORT_SCRIPT_PATH) < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(countCommand(EXPORT_SCRIPT_PATH), 2u);
}

TEST_F(CgiSlowScripts, ImportAnswersFirstAndRebootsASecondAfterTheScript)
{
    std::vector<char> name = cgiFileNamePayload("configBackup");
    std::optional<CgiReply> reply = cgiRequest(CGI_CMD_IMPORT, name.data(), name.size());
    expectReply(reply, CGI_CMD_IMPORT, 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(root.readFile("/tmp/import.done"), ""); // the script still runs
    std::optional<Clock::time_point> reboot = waitForCommand("reboot");
    ASSERT_TRUE(reboot);
    EXPECT_EQ(root.readFile("/tmp/import.done"), "imported\n");
    auto delay = *reboot - reply->receivedAt;
    EXPECT_GE(delay, std::chrono::milliseconds(1400)); // the script's 0.5 s and the 1 s pause
    EXPECT_LT(delay, std::chrono::milliseconds(1500) + testDeadline(std::chrono::milliseconds(1500)));
}

class CgiFailingExport : public CgiSettings {
protected:
    void prepare() override
    {
        // An export left by an earlier run must not count for this one.
        root.writeFile(CGI_EXPORT_FILE_PATH, "stale");
        installScript(EXPORT_SCRIPT_PATH, "exit 3\n");
    }
};

TEST_F(CgiFailingExport, FailureIsReportedOnceThenANewExportStarts)
{
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    ASSERT_TRUE(core->waitForLog("export.sh failed"));
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORT_FAILED);
    EXPECT_FALSE(fs::exists(root.path(CGI_EXPORT_FILE_PATH)));
    // A script that succeeds but leaves nothing fails too.
    installScript(EXPORT_SCRIPT_PATH, "exit 0\n");
    expectReply(cgiRequest(CGI_CMD_EXPORT), CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    std::optional<CgiReply> reply;
    waitUntil([&] {
        reply = cgiRequest(CGI_CMD_EXPORT);
        return !reply || reply->header.errorCode != CGI_ERR_EXPORTING;
    });
    expectReply(reply, CGI_CMD_EXPORT, 0, CGI_ERR_EXPORT_FAILED);
}

TEST_F(CgiSettings, BootLogoIsCopiedAndTheDeviceRebootsASecondLater)
{
    root.writeFile("/tmp/upload/bootLogo.jpg", "\xff\xd8 new logo");
    std::vector<char> name = cgiFileNamePayload("bootLogo.jpg");
    std::optional<CgiReply> reply = cgiRequest(CGI_CMD_SET_BOOT_LOGO, name.data(), name.size());
    expectReply(reply, CGI_CMD_SET_BOOT_LOGO, 1);
    ASSERT_TRUE(reply);
    std::optional<Clock::time_point> reboot = waitForCommand("reboot");
    ASSERT_TRUE(reboot);
    EXPECT_EQ(root.readFile(BOOT_LOGO_PATH), "\xff\xd8 new logo");
    auto delay = *reboot - reply->receivedAt;
    EXPECT_GE(delay, std::chrono::milliseconds(900));
    EXPECT_LT(delay, std::chrono::seconds(1) + testDeadline(std::chrono::milliseconds(1500)));
    EXPECT_EQ(countCommand("cp /tmp/upload/bootLogo.jpg /mnt/mtd/oem/bootLogo.jpg"), 1u);
}
