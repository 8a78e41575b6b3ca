// The module's worker and link monitor on a real veth port: the events they post.
#include "gui_double.h"
#include "in_namespace_fixture.h"

#include <cstring>
#include <regex>

namespace {

using NetworkModule = InNamespace;

NetworkInfo staticInfo(const char *ip, const char *mac)
{
    return makeNetworkInfo(1, ip, "255.255.255.0", "10.77.0.1", "10.77.0.1", mac);
}

const std::vector<int> initialisedAndSet = {NETWORK_MSG_INITING, NETWORK_MSG_SET_NETWORK_SUCC};
const std::vector<int> initialisedAndFailed = {NETWORK_MSG_INITING, NETWORK_MSG_SET_NETWORK_FAIL};

TEST_F(NetworkModule, InitialisationAppliesTheSettingsAndReadsThemBack)
{
    NetworkInfo info = staticInfo("10.77.0.40", "02:aa:bb:cc:dd:10");
    Network *network = startNetwork(&info);
    ASSERT_EQ(network->setNetworkWorkEvent(NETWORK_WORK_INIT), 0);
    EXPECT_EQ(events(network, 2, 3000), initialisedAndSet);
    EXPECT_STREQ(network->networkInfo().ip, "10.77.0.40");
    EXPECT_STREQ(network->networkInfo().gateway, "10.77.0.1");
    EXPECT_EQ(network->linkStatus(), 1);
    EXPECT_EQ(net.deviceMac(), "02:aa:bb:cc:dd:10");
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.40/24"});

    // An update applies what the main thread stored, and unknown work is dropped.
    NetworkInfo changed = staticInfo("10.77.0.41", "02:aa:bb:cc:dd:10");
    // Stored before the update is posted, since the update carries only a work number and the
    // worker takes the settings from the record.
    network->storeNetworkInfo(changed);
    // Posting unknown work still returns 0; it shows as dropped only because the update's event is
    // the single one to arrive out of the two asked for.
    ASSERT_EQ(network->setNetworkWorkEvent(300), 0);
    ASSERT_EQ(network->setNetworkWorkEvent(NETWORK_WORK_UPDATE), 0);
    EXPECT_EQ(events(network, 2, 1000), std::vector<int>{NETWORK_MSG_SET_NETWORK_SUCC});
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.41/24"});
}

// The MAC starts out empty. The generated one must turn up in three places: the record handed to
// startNetwork, the network's own copy and the port.
TEST_F(NetworkModule, MissingMacIsGeneratedIntoTheMainThreadsRecord)
{
    NetworkInfo info = staticInfo("10.77.0.42", "");
    Network *network = startNetwork(&info);
    network->setNetworkWorkEvent(NETWORK_WORK_INIT);
    EXPECT_EQ(events(network, 2, 3000), initialisedAndSet);
    EXPECT_TRUE(std::regex_match(info.mac, std::regex("00:84(:[0-9a-f]{2}){4}"))) << info.mac;
    EXPECT_STREQ(network->networkInfo().mac, info.mac);
    EXPECT_EQ(net.deviceMac(), info.mac);
}

TEST_F(NetworkModule, OneLinkMonitorHoweverOftenInitialised)
{
    NetworkInfo info = staticInfo("10.77.0.43", "02:aa:bb:cc:dd:11");
    Network *network = startNetwork(&info);
    // Both events of a round are collected before the next one starts, so none is left over to mix
    // with the link events below.
    for (int i = 0; i < 3; ++i) {
        network->setNetworkWorkEvent(NETWORK_WORK_INIT);
        ASSERT_EQ(events(network, 2, 3000), initialisedAndSet) << i;
    }
    net.setPeerLink(false);
    // Asks for five events though one is expected: a second monitor would report the same change
    // again within the time.
    EXPECT_EQ(events(network, 5, 2500), std::vector<int>{NETWORK_MSG_LINK_DOWN});
    net.setPeerLink(true);
    EXPECT_EQ(events(network, 5, 2500), std::vector<int>{NETWORK_MSG_LINK_UP});
    EXPECT_EQ(network->linkStatus(), 1);
}

TEST_F(NetworkModule, LinkDownAtInitialisationIsAFailureUntilTheLinkComesUp)
{
    // Must come before the start, so that the port has no carrier when the settings are applied.
    net.setPeerLink(false);
    NetworkInfo info = staticInfo("10.77.0.44", "02:aa:bb:cc:dd:12");
    Network *network = startNetwork(&info);
    network->setNetworkWorkEvent(NETWORK_WORK_INIT);
    EXPECT_EQ(events(network, 3, 2500), initialisedAndFailed);
    EXPECT_EQ(network->linkStatus(), 0);
    net.setPeerLink(true);
    EXPECT_EQ(events(network, 2, 2500), std::vector<int>{NETWORK_MSG_LINK_UP});
}

TEST_F(NetworkModule, ThePortIsTheOneTheSettingNames)
{
    net.deviceIp("link add kbd-port type veth peer name kbd-port-peer");
    net.deviceIp("link set kbd-port-peer up");
    // Needed only while startNetwork runs. The setting is gone again before the work is posted,
    // and the work must still go to kbd-port.
    setenv("KBD_NETWORK_INTERFACE", "kbd-port", 1);
    NetworkInfo info = staticInfo("10.78.0.5", "02:aa:bb:cc:dd:15");
    Network *network = startNetwork(&info);
    unsetenv("KBD_NETWORK_INTERFACE");
    network->setNetworkWorkEvent(NETWORK_WORK_INIT);
    EXPECT_EQ(events(network, 2, 3000), initialisedAndSet);
    // Asked by port name, because deviceAddresses() looks at eth0 only.
    EXPECT_NE(net.deviceIp("-4 -o addr show dev kbd-port").find("10.78.0.5/24"), std::string::npos);
    EXPECT_NE(net.deviceIp("link show dev kbd-port").find("02:aa:bb:cc:dd:15"), std::string::npos);
    EXPECT_TRUE(net.deviceAddresses().empty()); // eth0 untouched

    // The DHCP client is told the port too; here it only reaches the command log.
    setenv("KBD_COMMAND_RUN", "none", 1);
    // Type 0 takes the DHCP path: the old client is killed first, then a new one is started on the
    // named port, and the log must show them in that order.
    info.type = 0;
    network->storeNetworkInfo(info);
    network->setNetworkWorkEvent(NETWORK_WORK_UPDATE);
    EXPECT_EQ(events(network, 1, 3000), std::vector<int>{NETWORK_MSG_SET_NETWORK_SUCC});
    unsetenv("KBD_COMMAND_RUN");
    EXPECT_EQ(root.commands(), (std::vector<std::string>{"killall -9 udhcpc",
                                                         "udhcpc -R -n -t 5 -T 1 -p /tmp/udhcpc.pid -i kbd-port"}));
}

TEST_F(NetworkModule, FailuresEndInOneFailureEvent)
{
    const std::vector<int> failedThenRetried = {NETWORK_MSG_INITING, NETWORK_MSG_SET_NETWORK_FAIL,
                                                NETWORK_MSG_LINK_UP};
    struct Case {
        const char *what;
        NetworkInfo info;
        std::vector<int> events;
    } cases[] = {
        {"unknown type",
         [] {
             // Built by staticInfo and then altered, because that helper always sets type 1.
             NetworkInfo info = staticInfo("10.77.0.45", "02:aa:bb:cc:dd:13");
             info.type = 7;
             return info;
         }(),
         initialisedAndFailed},
        {"address that is no address", staticInfo("10.1", "02:aa:bb:cc:dd:14"), initialisedAndFailed},
        // The port never got ready, so the monitor's first look finds the link up,
        // which brings the settings onto it once more.
        {"MAC the port refuses", staticInfo("10.77.0.46", "01:00:5e:00:00:01"), failedThenRetried},
    };
    // Taken by non-const reference, since startNetwork gets a pointer to the row's own record and
    // may write a generated MAC into it.
    for (Case &c : cases) {
        // Clears what an earlier row or retry may have left, so the check for no address speaks
        // for this row alone.
        net.deviceIp("-4 addr flush dev eth0");
        Network *network = startNetwork(&c.info);
        network->setNetworkWorkEvent(NETWORK_WORK_INIT);
        // Four events are asked for and at most three expected, so a second failure event would
        // make the comparison fail.
        EXPECT_EQ(events(network, 4, 1500), c.events) << c.what;
        EXPECT_TRUE(net.deviceAddresses().empty()) << c.what;
        // Whatever failed, the port is up and can be configured later.
        EXPECT_NE(net.deviceIp("link show dev eth0").find(",UP"), std::string::npos) << c.what;
        // Each row starts a network on the same eth0, so the previous one has to be stopped first.
        network->stop();
    }
}

} // namespace
