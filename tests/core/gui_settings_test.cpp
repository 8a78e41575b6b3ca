// System and network settings, factory reset and reboot through the GUI socket.
#include "config_xml.h"
#include "device_files.h"
#include "gui_double.h"
#include "kbd_core_process.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Asks the running service over the GUI socket instead of reading a file, so a test can compare
// what is served with what is stored on disk.
SystemSetting currentSystem()
{
    return guiGetRecord<SystemSetting>(GUI_MSG_SYS_GET_SYSTEM);
}

NetworkInfo currentNetwork()
{
    return guiGetRecord<NetworkInfo>(GUI_MSG_SYS_GET_NETWORK);
}

// Only the address varies between callers. The last argument fills the MAC field with text that is
// no MAC, so a test that reads the old MAC back knows the service did not take this one.
NetworkInfo staticNetwork(const char *ip)
{
    return makeNetworkInfo(1, ip, "255.255.255.0", "10.20.0.1", "10.20.0.2", "ignored");
}

// The result of a network request's reply; -1 without a reply of its type.
int setNetwork(const NetworkInfo &requested)
{
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_SET_NETWORK, &requested, sizeof requested);
    return reply && reply->header.type == GUI_MSG_SYS_SET_NETWORK ? reply->header.result : -1;
}

} // namespace

TEST(GuiSettings, SystemSettingsChangeBothFilesButNeverTheVersion)
{
    // The root is declared before the process that uses it. Locals are destroyed in reverse order,
    // so the process object goes first and the files outlive it; keep this order in each test.
    TestRoot root;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    SystemSetting setting = currentSystem();
    EXPECT_EQ(setting.language, 1);
    EXPECT_EQ(setting.sound, 0);
    EXPECT_EQ(setting.ptspeedgrade, 4);
    EXPECT_EQ(setting.zoomspeedgrade, 4);
    EXPECT_STREQ(setting.version, "v0.1.6_230229_n"); // this machine has more than 130 MB

    // Speed grades are held to 1 to 8: the 12 sent here reads back as 8 and the 0 as 1. The
    // version field is filled too, and the read back below must still show the service's own.
    SystemSetting requested = {2, 1, 12, 0, "v9.9.9_forged"};
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_SET_SYSTEM, &requested, sizeof requested);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.result, 1);
    EXPECT_TRUE(reply->payload.empty());

    setting = currentSystem();
    EXPECT_EQ(setting.language, 2);
    EXPECT_EQ(setting.sound, 1);
    EXPECT_EQ(setting.ptspeedgrade, 8);
    EXPECT_EQ(setting.zoomspeedgrade, 1);
    EXPECT_STREQ(setting.version, "v0.1.6_230229_n");
    // A system change is written to the default file as well, so it is still there after the
    // defaults are copied over the current file. Network settings differ: they reach the current
    // file only.
    for (const char *path : {CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH}) {
        SystemSetting stored;
        ASSERT_EQ(getSystemInfo(path, &stored), 0) << path;
        EXPECT_EQ(stored.language, 2) << path;
        EXPECT_EQ(stored.sound, 1) << path;
    }
}

TEST(GuiSettings, SpeedGradeKeysSetTheGradeTheGuiSends)
{
    TestRoot root;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    // The rows share one process, so each expected pair also carries what earlier rows left. Both
    // grades start at 4; the fifth row leaves pan/tilt at 5, which the zoom rows then expect
    // unchanged. Adding or moving a row changes the pairs after it. The value sent is the new
    // grade and no step: PLUS with -2 gives 1, and MINUS with 12 gives 8.
    struct Case {
        int type, value, pt, zoom;
    } cases[] = {
        {GUI_MSG_KEY_PT_SPEED_PLUS, 12, 8, 4},  {GUI_MSG_KEY_PT_SPEED_MINUS, 0, 1, 4},
        {GUI_MSG_KEY_PT_SPEED_MINUS, 12, 8, 4}, {GUI_MSG_KEY_PT_SPEED_PLUS, -2, 1, 4},
        {GUI_MSG_KEY_PT_SPEED_MINUS, 5, 5, 4},  {GUI_MSG_KEY_ZOOM_SPEED_PLUS, 6, 5, 6},
        {GUI_MSG_KEY_ZOOM_SPEED_MINUS, -3, 5, 1}, {GUI_MSG_KEY_ZOOM_SPEED_MINUS, 9, 5, 8},
    };
    for (const Case &c : cases) {
        int32_t value = c.value;
        // The return value is not looked at; the effect of the key shows only in the settings read
        // next.
        guiRequest(c.type, &value, sizeof value, false);
        SystemSetting setting = currentSystem(); // served after the key: one request per pass, in order
        EXPECT_EQ(setting.ptspeedgrade, c.pt) << c.type << " " << c.value;
        EXPECT_EQ(setting.zoomspeedgrade, c.zoom) << c.type << " " << c.value;
    }
}

TEST(GuiSettings, NetworkSettingsKeepTheMacAndReachTheCurrentFileOnly)
{
    TestRoot root;
    // A MAC of the device's own in the current file.
    std::string config = root.readFile(CONFIG_FILE_PATH);
    // The factory MAC must be in the file: if find() returned npos, replace() would throw
    // std::out_of_range. The edit comes before the process starts, so the service comes up with
    // this MAC.
    config.replace(config.find(FACTORY_MAC), std::strlen(FACTORY_MAC), "02:11:22:33:44:55");
    root.writeFile(CONFIG_FILE_PATH, config);
    // Kept whole, so the last check compares the default file byte for byte and notices a mere
    // rewrite in another layout too.
    std::string defaults = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    EXPECT_STREQ(currentNetwork().mac, "02:11:22:33:44:55");

    EXPECT_EQ(setNetwork(staticNetwork("10.20.0.7")), 1);

    NetworkInfo now = currentNetwork();
    EXPECT_EQ(now.type, 1);
    EXPECT_STREQ(now.ip, "10.20.0.7");
    EXPECT_STREQ(now.gateway, "10.20.0.1");
    EXPECT_STREQ(now.mac, "02:11:22:33:44:55");
    NetworkInfo stored;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &stored), 0);
    EXPECT_STREQ(stored.ip, "10.20.0.7");
    EXPECT_STREQ(stored.mac, "02:11:22:33:44:55");
    EXPECT_EQ(root.readFile(DEFAULT_CONFIG_FILE_PATH), defaults);
}

TEST(GuiSettings, NetworkChangeThatWouldBeRefusedIsAnsweredAsFailedAndChangesNothing)
{
    TestRoot root;
    GuiDouble gui;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    // Compared after each refused request. The file has to stay identical, not only keep the same
    // address.
    std::string before = root.readFile(CONFIG_FILE_PATH);
    const char *const fullIp = "192.168.100.1234"; // fills the field: cut, it would read as another address
    // Each row breaks one rule: an octet of 300, a DNS address of three parts, an empty address,
    // an empty gateway, and the types 2 and -1. The type 0 row shows that DHCP does not excuse bad
    // text: "dhcp" in the address field is refused, while the DHCP test below sends empty fields
    // and is accepted.
    struct Case {
        int type;
        const char *ip, *mask, *gateway, *dns;
    } cases[] = {
        {1, "10.20.0.300", "255.255.255.0", "10.20.0.1", "10.20.0.2"},
        {1, "10.20.0.7", "255.255.255.0", "10.20.0.1", "8.8.8"},
        {1, "", "255.255.255.0", "10.20.0.1", "10.20.0.2"},
        {1, "10.20.0.7", "255.255.255.0", "", "10.20.0.2"},
        {0, "dhcp", "", "", ""},
        {2, "10.20.0.7", "255.255.255.0", "10.20.0.1", "10.20.0.2"},
        {-1, "10.20.0.7", "255.255.255.0", "10.20.0.1", "10.20.0.2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(setNetwork(makeNetworkInfo(c.type, c.ip, c.mask, c.gateway, c.dns)), 0)
            << c.type << " " << c.ip << " " << c.dns;
        // The served settings are checked besides the file, since a refused request could still
        // have changed the copy in memory. As each row must leave the start values, the rows do
        // not depend on their order.
        NetworkInfo now = currentNetwork();
        EXPECT_EQ(now.type, 0) << c.type << " " << c.ip;
        EXPECT_STREQ(now.ip, "192.168.1.100") << c.type << " " << c.ip;
        EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), before) << c.type << " " << c.ip;
    }
    NetworkInfo full = staticNetwork("");
    std::memcpy(full.ip, fullIp, sizeof full.ip);
    EXPECT_EQ(setNetwork(full), 0);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), before);
}

TEST(GuiSettings, DhcpNeedsNoStaticFields)
{
    TestRoot root;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    // A static address is set first, so that the DHCP request has something it could wrongly wipe
    // out.
    ASSERT_EQ(setNetwork(staticNetwork("10.20.0.7")), 1);
    // Empty fields with type 0 mean "not given": only the type changes, and the address and DNS
    // server of the static setting stay, both in memory and in the file.
    EXPECT_EQ(setNetwork(makeNetworkInfo(0, "", "", "", "")), 1);
    NetworkInfo now = currentNetwork();
    EXPECT_EQ(now.type, 0);
    EXPECT_STREQ(now.ip, "10.20.0.7"); // until a lease replaces it
    EXPECT_STREQ(now.dns, "10.20.0.2");
    NetworkInfo stored;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &stored), 0);
    EXPECT_EQ(stored.type, 0);
    EXPECT_STREQ(stored.ip, "10.20.0.7");
}

// Each case runs on a fresh root and process. The test lets the start-up commands finish, saves a
// camera, sends the request, and then checks three things in turn: the reply, the commands
// recorded after it, and the files left behind.
TEST(GuiSettings, FactoryResetAndRebootAnswerFirstThenRunTheirCommandsInOrder)
{
    struct Case {
        int type;
        // Compared in exact order. For the reset, the device files are removed before the defaults
        // are copied in, and the reboot comes last.
        std::vector<std::string> commands;
    } cases[] = {
        {GUI_MSG_SYS_FACTORY_RESET,
         {"rm /mnt/mtd/param/config/LastConnectDev", "rm /mnt/mtd/param/config/devices.db",
          "cp /mnt/mtd/param/default/* /mnt/mtd/param/config/", "reboot"}},
        {GUI_MSG_SYS_REBOOT, {"reboot"}},
    };
    for (const Case &c : cases) {
        TestRoot root;
        KbdCoreProcess core(root);
        ASSERT_TRUE(core.serving());
        // Commands of the start-up: memory, the GUI program and the web server.
        ASSERT_TRUE(waitForCommands(root, 5));
        // A saved camera with its password, and the last one connected.
        GuiDevice camera = makeGuiDevice(1, "10.20.0.9", 80);
        ASSERT_TRUE(guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera));
        root.writeFile(LAST_CONNECT_DEV_PATH, std::string(sizeof(SavedDevice), '\1'));
        // The log already holds the start-up commands, so this count marks where the commands of
        // the request begin. It is taken after the start-up has finished; a late start-up command
        // would otherwise count as one of the request's.
        size_t before = root.commands().size();
        int fd = guiConnect();
        GuiMessageHeader header = makeGuiHeader(c.type, 0);
        ASSERT_TRUE(guiWriteAll(fd, &header, sizeof header));
        std::optional<GuiWireMessage> reply = guiReadMessage(fd, 5000);
        close(fd);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.type, c.type);
        EXPECT_EQ(reply->header.result, 1);
        EXPECT_EQ(root.commands().size(), before) << "a command ran before the reply";
        ASSERT_TRUE(waitForCommands(root, before + c.commands.size()));
        std::vector<std::string> commands = root.commands();
        // Takes everything recorded after the mark, so an extra command already in the log fails
        // the test just as a missing or misplaced one does.
        EXPECT_EQ(std::vector<std::string>(commands.begin() + long(before), commands.end()), c.commands);
        // A reset leaves no camera behind; a reboot keeps them.
        bool reset = c.type == GUI_MSG_SYS_FACTORY_RESET;
        EXPECT_EQ(access(root.path(DEVICES_DB_PATH).c_str(), F_OK) == 0, !reset);
        EXPECT_EQ(access(root.path(LAST_CONNECT_DEV_PATH).c_str(), F_OK) == 0, !reset);
    }
}

TEST(GuiSettings, StartUpRunsItsCommandsAndWaitsForTheGui)
{
    TestRoot root;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    ASSERT_TRUE(waitForCommands(root, 5));
    // These five are also the number the reset test waits for; a new start-up command has to be
    // counted there too.
    EXPECT_EQ(root.commands(), (std::vector<std::string>{"free -m > /mnt/mtd/oem/temp", "source /mnt/mtd/oem/etc/profile",
                                                         "/mnt/mtd/oem/bin/kbd_gui&", "killall -9 boa",
                                                         "/mnt/mtd/oem/bin/boa"}));
    EXPECT_TRUE(core.waitForLog("MEM:"));
}

TEST(GuiSettings, DamagedCurrentConfigurationFallsBackToTheDefaults)
{
    TestRoot root;
    // Well-formed up to the point where it breaks off, with both elements left open, like a file
    // whose writing was interrupted.
    root.writeFile(CONFIG_FILE_PATH, "<content><systemConfig>");
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    EXPECT_STREQ(currentNetwork().ip, "192.168.1.100");
    // The service does not just run on the defaults, it also puts them in place of the damaged
    // file. The damaged text is kept beside it under the added suffix ".bad".
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), root.readFile(DEFAULT_CONFIG_FILE_PATH));
    EXPECT_EQ(root.readFile(std::string(CONFIG_FILE_PATH) + ".bad"), "<content><systemConfig>");
}

TEST(GuiSettings, ServiceStopsWhenNoConfigurationCanBeRead)
{
    TestRoot root;
    // Both files have to be broken: with readable defaults the service would recover as in the
    // test above.
    root.writeFile(CONFIG_FILE_PATH, "garbage");
    root.writeFile(DEFAULT_CONFIG_FILE_PATH, "garbage");
    KbdCoreProcess core(root);
    EXPECT_FALSE(core.serving());
    EXPECT_TRUE(core.waitForLog("mainLoop->init failed"));
}

TEST(GuiSettings, TerminationIsOnlyLoggedAndTheAlarmReachesTheReconnectStep)
{
    TestRoot root;
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    // The default action of SIGALRM is to end the process, so the log line also proves that a
    // handler is installed.
    kill(core.pid(), SIGALRM);
    EXPECT_TRUE(core.waitForLog("Recive Device Disconnect Msg..."));
    kill(core.pid(), SIGTERM);
    EXPECT_TRUE(core.waitForLog("Application capture signal:15,pid:" + std::to_string(core.pid())));
    // SIGTERM, number 15, must not stop the service, and an answer after both signals shows that
    // it is still working.
    EXPECT_TRUE(guiRequest(GUI_MSG_SYS_GET_NETWORK, nullptr, 0, true, 10000));
}
