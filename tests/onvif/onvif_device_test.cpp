// Device service requests: capabilities and the addresses formed from them,
// device information and the camera's clock.
#include <cstring>

#include "onvif_test_fixture.h"

namespace {

// Runs the device service calls of the client against the fixture's camera on the loopback address
// and checks the fields they leave in the client. Where a test needs a particular answer, it hands
// one to the camera before the call; capabilities() and block() put the GetCapabilities ones
// together. A client keeps values from earlier answers, so loops over several answers take a fresh
// client per round, while other tests call twice on purpose to see what is kept. Address rewriting
// is checked both through GetCapabilities and directly on onvifRewriteXaddr().
std::string capabilities(const std::string &blocks)
{
    return "<tds:GetCapabilitiesResponse><tds:Capabilities>" + blocks +
           "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

// The name is used as the element name as it stands, so it must be spelt exactly as in the schema
// ("Media", "PTZ"). Nothing is escaped: an address containing an ampersand would make the answer
// malformed XML.
std::string block(const std::string &name, const std::string &address)
{
    return "<tt:" + name + "><tt:XAddr>" + address + "</tt:XAddr></tt:" + name + ">";
}

class OnvifDeviceTest : public OnvifClientTest {
protected:
    std::string port() const { return std::to_string(camera.port()); }
    // The path comes without a leading slash, because the slash is added here. The port is asked
    // from the camera at each call, so no test depends on a fixed number.
    std::string own(const std::string &path) const { return "http://127.0.0.1:" + port() + "/" + path; }
};

TEST_F(OnvifDeviceTest, CapabilitiesFillTheServiceAddressesAndFormTheExtensions)
{
    // Must be set before the call: the extension address is formed during GetCapabilities, and
    // only if the status allows it, as the next test shows.
    client->extensionStatus = ONVIF_EXTENSION_ENABLED;
    ASSERT_EQ(onvifGetCapabilities(client), 0);
    EXPECT_EQ(client->deviceXaddr, own("onvif/device_service"));
    EXPECT_EQ(client->eventsXaddr, own("onvif/events"));
    EXPECT_EQ(client->imagingXaddr, own("onvif/imaging"));
    EXPECT_EQ(client->mediaXaddr, own("onvif/media"));
    EXPECT_EQ(client->ptzXaddr, own("onvif/ptz"));
    EXPECT_EQ(client->thermalXaddr, own("onvif/calorview"));
    EXPECT_EQ(client->extensionXaddr, own("onvif/onvif_ext"));
    auto requests = camera.requests("GetCapabilities");
    // An ASSERT, not an EXPECT, because requests[0] below may only be read when there is a
    // request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/onvif/device_service");
    EXPECT_EQ(requests[0].action, "http://www.onvif.org/ver10/device/wsdl/GetCapabilities");
    EXPECT_NE(requests[0].body.find("<tds:Category>All</tds:Category>"), std::string::npos) << requests[0].body;
}

TEST_F(OnvifDeviceTest, WithoutTheExtensionStatusNoExtensionAddressIsFormed)
{
    client->extensionStatus = ONVIF_CLIENT_STATUS_CONNECTED;
    ASSERT_EQ(onvifGetCapabilities(client), 0);
    EXPECT_EQ(client->extensionXaddr[0], '\0');
}

TEST_F(OnvifDeviceTest, TheThermalAddressIsFormedEvenWhenTheCallFails)
{
    // The thermal address needs nothing from the answer, so a fault does not prevent it. The media
    // and PTZ addresses come from the answer and stay empty. The result 1 is the toolkit's code
    // for a Sender fault.
    camera.setFault("GetCapabilities", "Sender", "no");
    EXPECT_EQ(onvifGetCapabilities(client), 1);
    EXPECT_EQ(client->thermalXaddr, own("onvif/calorview"));
    EXPECT_EQ(client->mediaXaddr[0], '\0');
    EXPECT_EQ(client->ptzXaddr[0], '\0');
}

TEST_F(OnvifDeviceTest, AddressesOfAnotherHostOrPortAreRewrittenToTheLogin)
{
    // Hosts that merely start like the camera's, or the right host on the
    // wrong port, are another camera.
    const char *hosts[] = {"192.168.1.10", "127.0.0.10", "127.0.0.1:1"};
    for (const char *host : hosts) {
        // With one client for all hosts, an address left from the previous round could satisfy the
        // checks. Only the login is copied, since it supplies the host and port that replace the
        // foreign ones.
        OnvifClient *fresh = createOnvifClient();
        fresh->login = client->login;
        std::string h = std::string("http://") + host + "/";
        // The PTZ address carries a query to show that everything behind the host is kept, not
        // just the path.
        camera.setAnswer("GetCapabilities", capabilities(block("Device", h + "onvif/device_service") +
                                                          block("Media", h + "onvif/Media") +
                                                          block("PTZ", h + "onvif/PTZ?x=1")));
        ASSERT_EQ(onvifGetCapabilities(fresh), 0) << host;
        EXPECT_EQ(fresh->deviceXaddr, own("onvif/device_service")) << host;
        EXPECT_EQ(fresh->mediaXaddr, own("onvif/Media")) << host;
        EXPECT_EQ(fresh->ptzXaddr, own("onvif/PTZ?x=1")) << host;
        EXPECT_EQ(fresh->imagingXaddr[0], '\0') << "a block the answer lacks stays empty";
        destroyOnvifClient(&fresh);
    }
}

TEST_F(OnvifDeviceTest, AnAnswerWithoutDeviceBlockUsesTheFormedAddress)
{
    // The lack of a Device block is not an error: the device address is then formed from the
    // login, and the blocks that are present are still taken.
    camera.setAnswer("GetCapabilities", capabilities(block("Media", own("onvif/media"))));
    ASSERT_EQ(onvifGetCapabilities(client), 0);
    EXPECT_EQ(client->deviceXaddr, own("onvif/device_service"));
    EXPECT_EQ(client->mediaXaddr, own("onvif/media"));
}

// DeviceIO may stand directly in the extension or inside an element of another name. The number
// may have a trailing blank ("9 " gives 9), and an extension without a number gives 0 while the
// call still succeeds. In these cases nvrDevice is 1 exactly where the count is above one: 1
// source gives 0, while 2, 4 and 9 give 1.
TEST_F(OnvifDeviceTest, VideoSourcesFromDeviceIoParsedOrRaw)
{
    struct Case {
        const char *extension;
        int ioCount;
        int nvr;
    } cases[] = {
        {"<tt:DeviceIO><tt:XAddr>x</tt:XAddr><tt:VideoSources>1</tt:VideoSources></tt:DeviceIO>", 1, 0},
        {"<tt:Extensions><tt:DeviceIO><tt:VideoSources>4</tt:VideoSources></tt:DeviceIO></tt:Extensions>", 4, 1},
        {"<tt:Other>nothing</tt:Other><tt:Vendor><tt:DeviceIO><tt:VideoSources>2</tt:VideoSources>"
         "</tt:DeviceIO></tt:Vendor>",
         2, 1},
        {"<tt:Vendor><tt:DeviceIO><tt:VideoSources>9 </tt:VideoSources></tt:DeviceIO></tt:Vendor>", 9, 1},
        {"<tt:Vendor><tt:DeviceIO>nothing</tt:DeviceIO></tt:Vendor>", 0, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        // The cases that expect 0 would otherwise find the count of the case before them.
        OnvifClient *fresh = createOnvifClient();
        fresh->login = client->login;
        camera.setAnswer("GetCapabilities", capabilities(block("Device", own("onvif/device_service")) +
                                                          "<tt:Extension>" + c.extension + "</tt:Extension>"));
        ASSERT_EQ(onvifGetCapabilities(fresh), 0) << c.extension;
        EXPECT_EQ(fresh->ioCount, c.ioCount) << c.extension;
        EXPECT_EQ(fresh->nvrDevice, c.nvr) << c.extension;
        destroyOnvifClient(&fresh);
    }
}

TEST(OnvifRewriteXaddr, KeepsThePathAndPutsTheLoginHostAndPort)
{
    // The result is http even for an https address. Port 80 is left out as the default of http,
    // another port is written, and the port in the old address (81) is dropped. An address without
    // a path gets a single slash.
    struct Case {
        const char *address;
        int port;
        const char *expected;
    } cases[] = {
        {"http://10.0.0.5/onvif/ptz", 80, "http://127.0.0.1/onvif/ptz"},
        {"http://10.0.0.5:81/onvif/ptz", 8080, "http://127.0.0.1:8080/onvif/ptz"},
        {"http://10.0.0.5", 80, "http://127.0.0.1/"},
        {"https://10.0.0.5/a/b", 80, "http://127.0.0.1/a/b"},
    };
    for (const Case &c : cases) {
        // Rewriting happens in place, so each literal is first copied into a writable buffer.
        char address[ONVIF_TEXT_LEN];
        safeCopyField(address, c.address);
        EXPECT_EQ(onvifRewriteXaddr(address, "127.0.0.1", c.port), 0);
        EXPECT_STREQ(address, c.expected);
    }
    char empty[ONVIF_TEXT_LEN] = "";
    EXPECT_EQ(onvifRewriteXaddr(empty, "127.0.0.1", 80), -1);
    char longAddress[ONVIF_TEXT_LEN];
    std::string text = "http://10.0.0.5/" + std::string(300, 'p');
    safeCopyField(longAddress, text.c_str());
    EXPECT_EQ(onvifRewriteXaddr(longAddress, "127.0.0.1", 65535), 0);
    EXPECT_EQ(strlen(longAddress), 255u);
    // rfind() with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(std::string(longAddress).rfind("http://127.0.0.1:65535/ppp", 0), 0u);
}

TEST_F(OnvifDeviceTest, DeviceInformationIsCopiedBoundedAndMissingFieldsKeepTheirValue)
{
    fillAddresses();
    ASSERT_EQ(onvifGetDeviceInfomation(client), 0);
    EXPECT_STREQ(client->manufacturer, "KBD Optics");
    EXPECT_STREQ(client->model, "PTZ-2000");
    EXPECT_STREQ(client->serialNumber, "SN123456");
    EXPECT_STREQ(client->hardware, "HW-88");
    EXPECT_STREQ(client->firmware, "V5.6.1");
    std::string longName(400, 'm');
    // The first call supplied the old values that this answer is measured against. Model is absent
    // and keeps "PTZ-2000"; FirmwareVersion is present but empty and clears "V5.6.1". The
    // manufacturer of 400 characters is cut to 255.
    camera.setAnswer("GetDeviceInformation", "<tds:GetDeviceInformationResponse><tds:Manufacturer>" + longName +
                                                 "</tds:Manufacturer><tds:FirmwareVersion></tds:FirmwareVersion>"
                                                 "</tds:GetDeviceInformationResponse>");
    ASSERT_EQ(onvifGetDeviceInfomation(client), 0);
    EXPECT_EQ(std::string(client->manufacturer), longName.substr(0, 255));
    EXPECT_STREQ(client->model, "PTZ-2000");
    EXPECT_STREQ(client->firmware, "");
}

TEST_F(OnvifDeviceTest, SystemDateAndTimeKeepsBothClocks)
{
    fillAddresses();
    ASSERT_EQ(onvifGetSystemDateAndTime(client), 0);
    EXPECT_EQ(client->utcDate.year, 2026);
    EXPECT_EQ(client->utcDate.month, 12);
    EXPECT_EQ(client->utcDate.day, 21);
    // The two clocks are eight hours apart, so swapping them or storing one in both fields would
    // show.
    EXPECT_EQ(client->utcTime.hour, 10);
    EXPECT_EQ(client->localTime.hour, 18);
    EXPECT_EQ(client->localTime.second, 30);
    // This answer has neither clock. The call still succeeds, and the date from the first call
    // stays.
    camera.setAnswer("GetSystemDateAndTime", "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                                             "<tt:DateTimeType>Manual</tt:DateTimeType>"
                                             "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
    ASSERT_EQ(onvifGetSystemDateAndTime(client), 0);
    EXPECT_EQ(client->utcDate.year, 2026);
}

TEST_F(OnvifDeviceTest, WrongTypedAnswersFailWithoutHarm)
{
    // A count that is not a number fails the whole call here, unlike the DeviceIO without a count
    // above, which is accepted as 0.
    camera.setAnswer("GetCapabilities",
                     "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Extension><tt:DeviceIO>"
                     "<tt:VideoSources>many</tt:VideoSources></tt:DeviceIO></tt:Extension></tds:Capabilities>"
                     "</tds:GetCapabilitiesResponse>");
    EXPECT_NE(onvifGetCapabilities(client), 0);
    EXPECT_EQ(client->ioCount, 0);
    // An unknown element in place of the expected response must be an error too, not an answer
    // with no blocks.
    camera.setAnswer("GetCapabilities", "<tds:Unexpected/>");
    EXPECT_NE(onvifGetCapabilities(client), 0);
    EXPECT_EQ(client->mediaXaddr[0], '\0');
}

} // namespace
