// The port operations on a real veth port inside the test's own namespace.
#include "in_namespace_fixture.h"

#include <cstring>
#include <regex>
#include <set>

namespace {

using NetworkInterface = InNamespace;

// The same port name is asked for twice: refused with the buffers unchanged after leaving the
// namespace, answered once the thread is back inside. There "lo" has its address because the
// NetNamespace constructor brought it up.
TEST_F(NetworkInterface, UnderADeviceRootThisHostsPortsAreLeftAlone)
{
    net.leave();
    char ip[16] = "unchanged";
    EXPECT_EQ(Network::getIpAddr("lo", ip), -1);
    EXPECT_STREQ(ip, "unchanged");
    EXPECT_EQ(Network::getIfrLinkStatus("lo"), -1);
    char gateway[32] = "unchanged";
    EXPECT_EQ(Network::getGateway("lo", gateway), -1);
    EXPECT_STREQ(gateway, "unchanged");
    ASSERT_TRUE(net.enter());
    EXPECT_EQ(Network::getIpAddr("lo", ip), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
}

TEST_F(NetworkInterface, OnlyWholeDottedAddressesAreApplied)
{
    ASSERT_EQ(Network::ifconfigUp("eth0"), 0);
    ASSERT_EQ(Network::setIpAddr("eth0", "10.77.0.20"), 0);
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"10.1", -1},          // not 10.0.0.1
        {"10.77.0.300", -1},   {"10.77.0.21 ", -1}, {"", -1}, {"0x0a.77.0.22", -1},
        {"010.77.0.23", -1},   {"10.77.0.24", 0},
    };
    std::string expected = "10.77.0.20";
    for (const Case &c : cases) {
        EXPECT_EQ(Network::setIpAddr("eth0", c.text), c.result) << "\"" << c.text << "\"";
        if (c.result == 0)
            expected = c.text;
        char ip[16] = "";
        ASSERT_EQ(Network::getIpAddr("eth0", ip), 0);
        EXPECT_EQ(ip, expected) << "after \"" << c.text << "\"";
    }
    EXPECT_EQ(Network::setIpAddr("eth0", nullptr), -1);
    EXPECT_EQ(Network::setNetmask("eth0", "255.255.255."), -1);
    EXPECT_EQ(Network::setGateway("eth0", "10.77.1"), -1);
}

TEST_F(NetworkInterface, StaticSettingsReadBackAndOneDefaultRoute)
{
    ASSERT_EQ(Network::ifconfigUp("eth0"), 0);
    NetworkInfo info;
    std::memset(&info, 0, sizeof info);
    info.type = 1;
    std::strcpy(info.ip, "10.77.0.30");
    std::strcpy(info.mask, "255.255.255.0");
    std::strcpy(info.gateway, "10.77.0.1");
    std::strcpy(info.dns, "10.77.0.53");
    ASSERT_EQ(Network::setStaticIpInfo("eth0", &info), 0);
    NetworkInfo readBack;
    std::memset(&readBack, 0, sizeof readBack);
    // A marker: reading the port back fills address, mask and gateway but must leave this field
    // alone.
    std::strcpy(readBack.dns, "kept");
    ASSERT_EQ(Network::getNetworkInfo("eth0", &readBack), 0);
    EXPECT_STREQ(readBack.ip, "10.77.0.30");
    EXPECT_STREQ(readBack.mask, "255.255.255.0");
    EXPECT_STREQ(readBack.gateway, "10.77.0.1");
    EXPECT_STREQ(readBack.dns, "kept");
    EXPECT_EQ(net.deviceAddresses(), std::vector<std::string>{"10.77.0.30/24"});

    struct Step {
        const char *gateway;
        std::vector<std::string> routes;
    } steps[] = {
        {"10.77.0.2", {"10.77.0.2"}}, // replaces the old route
        {"10.77.0.2", {"10.77.0.2"}}, // the route exists already
        {"10.99.0.1", {"10.77.0.2"}}, // unreachable: the port keeps its route
    };
    for (const Step &step : steps) {
        EXPECT_EQ(Network::setGateway("eth0", step.gateway), 0) << step.gateway;
        EXPECT_EQ(net.defaultGateways(), step.routes) << step.gateway;
    }

    // Without any gateway route the field stays as it was.
    net.deviceIp("route del default");
    // The result is 0 here as well, so a caller can't tell from it that a gateway was found and
    // has to fill the buffer beforehand.
    char gateway[32] = "10.77.0.250";
    EXPECT_EQ(Network::getGateway("eth0", gateway), 0);
    EXPECT_STREQ(gateway, "10.77.0.250");
}

TEST_F(NetworkInterface, MacAndLink)
{
    ASSERT_EQ(Network::ifconfigDown("eth0"), 0);
    EXPECT_EQ(Network::getIfrLinkStatus("eth0"), 0);
    ASSERT_EQ(Network::setMac("eth0", "02:ab:cd:ef:01:23"), 0);
    char mac[32] = "";
    ASSERT_EQ(Network::getMac("eth0", mac), 0);
    // Network reports the MAC in upper case while "ip" prints it in lower case, hence the two
    // spellings of one address.
    EXPECT_STREQ(mac, "02:AB:CD:EF:01:23");
    EXPECT_EQ(net.deviceMac(), "02:ab:cd:ef:01:23");
    // In turn: five octets, dashes, a digit that is not hexadecimal, one digit too many, and
    // empty. The MAC is read back after each, since a refusal must leave the old one in place.
    for (const char *bad : {"02:ab:cd:ef:01", "02-ab-cd-ef-01-23", "0g:ab:cd:ef:01:23", "02:ab:cd:ef:01:234", "",
                            "01:00:5e:00:00:01" /* multicast: the port refuses it */}) {
        EXPECT_EQ(Network::setMac("eth0", bad), -1) << bad;
        EXPECT_EQ(net.deviceMac(), "02:ab:cd:ef:01:23") << bad;
    }

    ASSERT_EQ(Network::ifconfigUp("eth0"), 0);
    EXPECT_EQ(Network::getIfrLinkStatus("eth0"), 1);
    // Taking the peer's end down removes the carrier while eth0 itself stays up, so the status has
    // to follow the carrier and not just the port's own up flag.
    net.setPeerLink(false);
    EXPECT_EQ(Network::getIfrLinkStatus("eth0"), 0);
    net.setPeerLink(true);
    EXPECT_EQ(Network::getIfrLinkStatus("eth0"), 1);
    // A port that does not exist gives -1, distinct from the 0 of a port without link. The last
    // name has 30 characters, where Linux allows 15.
    EXPECT_EQ(Network::getIfrLinkStatus("nosuch0"), -1);
    EXPECT_EQ(Network::ifconfigUp("nosuch0"), -1);
    EXPECT_EQ(Network::ifconfigUp("a-name-far-too-long-for-a-port"), -1);
}

TEST(NetworkMac, GeneratedMacsBeginWith0084)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char mac[32];
        // Filled with a non-zero byte so that a missing terminator shows: the pattern must match
        // the whole text, exactly 17 characters.
        std::memset(mac, 'x', sizeof mac);
        Network::createRandomMac(mac);
        EXPECT_TRUE(std::regex_match(mac, std::regex("00:84(:[0-9a-f]{2}){4}"))) << mac;
        seen.insert(mac);
    }
    EXPECT_GT(seen.size(), 1u);
    EXPECT_GE(Network::getStat(), 0);
}

TEST(NetworkSetting, InterfaceNameComesFromTheSetting)
{
    // Unset and empty both fall back to eth0, whereas an unusable name gives an empty result and
    // no fallback. "sixteen-chars-xx" is one character over the 15 a Linux port name can have.
    struct Case {
        const char *setting;
        const char *name;
    } cases[] = {
        {nullptr, "eth0"},          {"", "eth0"},        {"veth-kbd.1", "veth-kbd.1"},
        {"eth0; reboot", ""},       {"../eth0", ""},     {"sixteen-chars-xx", ""},
    };
    for (const Case &c : cases) {
        if (c.setting)
            setenv("KBD_NETWORK_INTERFACE", c.setting, 1);
        else
            unsetenv("KBD_NETWORK_INTERFACE");
        EXPECT_EQ(networkInterfaceName(), c.name) << (c.setting ? c.setting : "(unset)");
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that follow.
    unsetenv("KBD_NETWORK_INTERFACE");
}

} // namespace
