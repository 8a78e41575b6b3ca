// kbd_core configuring and watching a port of its own: each test runs the real service
// inside a network namespace made for it, driven through the GUI sockets.
#include "config_xml.h"
#include "core_in_namespace.h"
#include "device_files.h"
#include "gui_double.h"
#include "net_namespace.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <thread>

namespace {

NetworkInfo networkRequest(int type, const char *ip, const char *gateway)
{
    return makeNetworkInfo(type, ip, "255.255.255.0", gateway, "10.77.0.1");
}

// Counts the messages of one type in a copy of the list, so nothing is taken out of the double.
int count(const std::vector<GuiWireMessage> &messages, int type)
{
    return int(std::count_if(messages.begin(), messages.end(),
                             [type](const GuiWireMessage &message) { return message.header.type == type; }));
}

// Each test gets its own namespace, device root and GUI double. The order is fixed: configure()
// writes the settings, startAndInit() starts the service on them, and the test then waits for a
// notification before it looks at the port.
class KbdCoreNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!net.ready())
            GTEST_SKIP() << "needs root and \"ip netns\" to give the service a network namespace of its own";
    }

    void configure(const char *type, const char *ip, const char *gateway, const char *mac)
    {
        ASSERT_TRUE(configurePort(root, type, ip, gateway, mac));
    }

    // Starts the service and sends the GUI program's start-up request.
    void startAndInit()
    {
        // Created here and not in SetUp(), so that a test can write files and set the environment
        // before the service starts.
        core = std::make_unique<KbdCoreProcess>(root, coreInNamespace(net));
        ASSERT_TRUE(core->serving()) << core->log();
        guiRequest(GUI_MSG_INIT, nullptr, 0, false);
    }

    NetworkInfo currentNetwork() { return guiGetRecord<NetworkInfo>(GUI_MSG_SYS_GET_NETWORK); }

    // The result tells only whether the request was accepted. Whether the port took the settings
    // comes later as a notification, which the caller has to wait for.
    void setNetwork(const NetworkInfo &info, int result = 1)
    {
        std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_SET_NETWORK, &info, sizeof info);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.result, result);
    }

    std::string log() const { return core ? core->log() : std::string(); }

    static bool haveBusybox()
    {
        int status = 0;
        hostOutput("command -v busybox", &status);
        return status == 0;
    }

    NetNamespace net;
    TestRoot root;
    GuiDouble gui;
    // Declared last and so destroyed first, while the namespace, the device root and the GUI
    // double it works with still exist.
    std::unique_ptr<KbdCoreProcess> core;
};

TEST_F(KbdCoreNetwork, StaticSettingsReachThePortAndReplaceTheDefaultRoute)
{
    configure("static", "10.77.0.5", "10.77.0.1", "02:aa:bb:cc:dd:01");
    startAndInit();
    // With no last connected camera on file, this notification is the sign that the settings are
    // in force; looking at the port earlier could find it half configured.
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 5000)) << log();
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.5/24"});
    EXPECT_EQ(net.defaultGateways(), std::vector<std::string>{"10.77.0.1"});
    EXPECT_EQ(net.deviceMac(), "02:aa:bb:cc:dd:01");
    NetworkInfo now = currentNetwork();
    EXPECT_EQ(now.type, 1);
    EXPECT_STREQ(now.ip, "10.77.0.5");
    EXPECT_STREQ(now.mask, "255.255.255.0");
    EXPECT_STREQ(now.gateway, "10.77.0.1");
    EXPECT_STREQ(now.mac, "02:aa:bb:cc:dd:01");

    // New settings from the GUI: one default route, through the new gateway; the last
    // connected camera is reconnected once they are in force.
    SavedDevice last;
    // Clears padding and unused text as well, since the whole record is compared with memcmp
    // below.
    std::memset(&last, 0, sizeof last);
    last.id = 3;
    last.port = 80;
    std::strcpy(last.ip, "10.77.0.1");
    // Has to be on file before the new settings are sent: it makes the service report the current
    // device instead of none.
    root.writeFile(LAST_CONNECT_DEV_PATH, std::string(reinterpret_cast<const char *>(&last), sizeof last));
    setNetwork(networkRequest(1, "10.77.0.6", "10.77.0.2"));
    std::optional<GuiWireMessage> current = gui.takeNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE, 5000);
    ASSERT_TRUE(current) << log();
    ASSERT_EQ(current->payload.size(), sizeof(SavedDevice));
    EXPECT_EQ(std::memcmp(current->payload.data(), &last, sizeof last), 0);
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.6/24"});
    EXPECT_EQ(net.defaultGateways(), std::vector<std::string>{"10.77.0.2"});
    NetworkInfo stored;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &stored), 0);
    EXPECT_STREQ(stored.ip, "10.77.0.6");
    // The request named no MAC, so the configured one has to survive the change.
    EXPECT_STREQ(stored.mac, "02:aa:bb:cc:dd:01");
}

TEST_F(KbdCoreNetwork, BadAddressIsRefusedAndThePortKeepsItsSettings)
{
    configure("static", "10.77.0.5", "10.77.0.1", "02:aa:bb:cc:dd:02");
    startAndInit();
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 5000)) << log();
    // Forgets what the start reported, so the counts at the end cover the refused requests only.
    gui.clearNotifications();
    // Refused in the reply: nothing reaches the port.
    for (const char *ip : {"10.1", "10.77.0.300", "10.77.0.7 ", ""}) {
        setNetwork(networkRequest(1, ip, "10.77.0.1"), 0);
        EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.5/24"}) << ip;
        EXPECT_STREQ(currentNetwork().ip, "10.77.0.5") << ip;
    }
    // Gives a notification that should not come time to arrive. A refused request may report
    // neither success nor failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(count(gui.notifications(), GUI_NOTIFY_TYPE_NO_DEVICE), 0);
    EXPECT_EQ(count(gui.notifications(), GUI_NOTIFY_TYPE_SET_NETWORK_FAIL), 0);
}

TEST_F(KbdCoreNetwork, GeneratedMacIsStoredAndOnThePort)
{
    configure("static", "10.77.0.5", "10.77.0.1", FACTORY_MAC); // the factory MAC reads as none
    startAndInit();
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 5000)) << log();
    NetworkInfo stored;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &stored), 0);
    // The fixed start 00:84 and four more pairs of lower-case hex digits.
    EXPECT_TRUE(std::regex_match(stored.mac, std::regex("00:84(:[0-9a-f]{2}){4}"))) << stored.mac;
    // File, port and reply to the GUI must all show the same generated address.
    EXPECT_EQ(net.deviceMac(), stored.mac);
    EXPECT_STREQ(currentNetwork().mac, stored.mac);
}

// The peer's end of the link is switched, so the service has to notice the change by itself.
TEST_F(KbdCoreNetwork, LinkDownAndUpAreNotifiedOnceEachAndTheSettingsReapplied)
{
    configure("static", "10.77.0.5", "10.77.0.1", "02:aa:bb:cc:dd:03");
    startAndInit();
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 5000)) << log();
    gui.clearNotifications();

    net.setPeerLink(false);
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_LINK_DOWN, 3000)) << log();
    // The first notification has been taken out already, so a count of 0 after this wait means
    // that it was not repeated.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(count(gui.notifications(), GUI_NOTIFY_TYPE_LINK_DOWN), 0);

    // Settings lost while the link was down come back with it.
    net.deviceIp("-4 addr flush dev eth0");
    net.setPeerLink(true);
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_LINK_UP, 3000)) << log();
    // Arrives after the link-up notification, once the settings have been applied again.
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 5000)) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::vector<GuiWireMessage> after = gui.notifications();
    EXPECT_EQ(count(after, GUI_NOTIFY_TYPE_LINK_UP), 0);
    EXPECT_EQ(count(after, GUI_NOTIFY_TYPE_LINK_DOWN), 0);
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.5/24"});
    EXPECT_EQ(net.defaultGateways(), std::vector<std::string>{"10.77.0.1"});
}

// Checks the lease in the GUI reply and on the port, then applies DHCP a second time and expects a
// new client in place of the first.
TEST_F(KbdCoreNetwork, DhcpLeaseIsReportedAndTheEarlierClientStopped)
{
    if (!haveBusybox())
        GTEST_SKIP() << "needs busybox for udhcpc and udhcpd";
    ASSERT_TRUE(net.startDhcpServer(root.root()));
    // The address on file is outside the server's network, so it cannot be mistaken for a lease.
    configure("dhcp", "192.168.1.100", "192.168.1.1", "02:aa:bb:cc:dd:04");
    startAndInit();
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 10000)) << log();
    NetworkInfo now = currentNetwork();
    EXPECT_EQ(now.type, 0);
    EXPECT_TRUE(std::regex_match(now.ip, std::regex("10\\.77\\.0\\.1(0[0-9]|10)"))) << now.ip;
    EXPECT_STREQ(now.mask, "255.255.255.0");
    EXPECT_STREQ(now.gateway, "10.77.0.1");
    EXPECT_STREQ(now.dns, "10.77.0.1"); // as configured: the lease does not replace it
    EXPECT_STREQ(now.mac, "02:aa:bb:cc:dd:04");
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{std::string(now.ip) + "/24"});
    std::vector<std::string> commands = root.commands();
    ASSERT_NE(std::find(commands.begin(), commands.end(), "killall -9 udhcpc"), commands.end());
    // rfind with position 0 tests only the start of the command, so the options that follow do not
    // matter. Exactly one client may have been started.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string &c) { return c.rfind("udhcpc -R -n -t 5 -T 1", 0) == 0; }),
              1);
    // The client keeps its lease in the background.
    std::vector<pid_t> first = net.deviceProcesses("udhcpc");
    ASSERT_EQ(first.size(), 1u);

    // Applying DHCP again replaces that client: "killall" only reaches the command
    // log here, so the service stops the client it started itself.
    setNetwork(networkRequest(0, now.ip, now.gateway));
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 10000)) << log();
    std::vector<pid_t> second = net.deviceProcesses("udhcpc");
    ASSERT_EQ(second.size(), 1u);
    // One process with another pid: the first client is gone and was not simply left running.
    EXPECT_NE(second[0], first[0]);
    EXPECT_STREQ(currentNetwork().gateway, "10.77.0.1");
}

TEST_F(KbdCoreNetwork, LeavingDhcpStopsTheClientSoNoRenewalUndoesTheStaticAddress)
{
    if (!haveBusybox())
        GTEST_SKIP() << "needs busybox for udhcpc and udhcpd";
    ASSERT_TRUE(net.startDhcpServer(root.root()));
    configure("dhcp", "192.168.1.100", "192.168.1.1", "02:aa:bb:cc:dd:07");
    startAndInit();
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 10000)) << log();
    ASSERT_EQ(net.deviceProcesses("udhcpc").size(), 1u);

    setNetwork(networkRequest(1, "10.77.0.50", "10.77.0.1"));
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 5000)) << log();
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.50/24"});
    EXPECT_TRUE(net.deviceProcesses("udhcpc").empty());
    // A client left running would put its lease back at its next renewal; SIGUSR1
    // makes any such client renew at once.
    for (pid_t pid : net.deviceProcesses("udhcpc"))
        kill(pid, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.50/24"});
    NetworkInfo now = currentNetwork();
    EXPECT_EQ(now.type, 1);
    EXPECT_STREQ(now.ip, "10.77.0.50");
}

TEST_F(KbdCoreNetwork, DhcpWithoutServerIsAFailure)
{
    if (!haveBusybox())
        GTEST_SKIP() << "needs busybox for udhcpc";
    configure("dhcp", "10.77.0.5", "10.77.0.1", "02:aa:bb:cc:dd:05");
    startAndInit();
    // Waits longer than elsewhere, because the client makes five tries of one second each before
    // it gives up.
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_SET_NETWORK_FAIL, 15000)) << log();
    EXPECT_EQ(count(gui.notifications(), GUI_NOTIFY_TYPE_NO_DEVICE), 0);
    // Without a lease the GUI still gets the address from the configuration.
    EXPECT_STREQ(currentNetwork().ip, "10.77.0.5");
}

TEST_F(KbdCoreNetwork, DhcpClientFailingIsAFailureEvenWithAnAddressOnThePort)
{
    // The port keeps an address from before; a client that ends without a lease must
    // not have it reported as the DHCP result.
    net.deviceIp("addr add 10.77.0.9/24 dev eth0");
    // The service needs the full path on the host, while writeFile() takes the path below the
    // device root.
    std::string canned = root.path("/canned");
    root.writeFile("/canned", "1 udhcpc -R -n -t 5 -T 1 -p /tmp/udhcpc.pid\n");
    // Set before the start, since a process gets its environment when it is created. It is removed
    // right after, so that services started by later tests do not inherit it.
    setenv("KBD_COMMAND_RESULTS", canned.c_str(), 1);
    configure("dhcp", "10.77.0.5", "10.77.0.1", "02:aa:bb:cc:dd:06");
    startAndInit();
    unsetenv("KBD_COMMAND_RESULTS");
    ASSERT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_SET_NETWORK_FAIL, 5000)) << log();
    EXPECT_EQ(count(gui.notifications(), GUI_NOTIFY_TYPE_NO_DEVICE), 0);
    EXPECT_STREQ(currentNetwork().ip, "10.77.0.5");
}

} // namespace
