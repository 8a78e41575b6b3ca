// WS-Discovery: the probes and the ProbeMatches answers over real UDP.
#include <chrono>
#include <unistd.h>
#include <mutex>
#include <vector>

#include "onvif_discovery_parse.h"
#include "onvif_probe_results.h"
#include "onvif_test_fixture.h"
#include "test_deadline.h"

namespace {

// Runs onvifProbeParse on a match built by hand, so the parser is tested without a socket. The
// context keeps a pointer to collected, which is why both live here until the parse has returned;
// the caller gets a copy of the results.
std::vector<OnvifProbeResult> parse(const char *xaddrs, const char *scopes)
{
    ProbeResults collected;
    OnvifSearchContext context;
    initSearchContext(&context, 1, &collected);
    wsdd__ProbeMatchType match;
    // The members this helper does not set must hold gSOAP's defaults, or the parser could follow
    // an uninitialised pointer.
    soap_default_wsdd__ProbeMatchType(nullptr, &match);
    // gSOAP declares these texts as plain char pointers, but the tests pass string literals, so
    // the parser must not write into them.
    match.XAddrs = const_cast<char *>(xaddrs);
    wsdd__ScopesType scopeList;
    soap_default_wsdd__ScopesType(nullptr, &scopeList);
    scopeList.__item = const_cast<char *>(scopes);
    // A null scopes argument stands for an answer that carries no Scopes element at all.
    match.Scopes = scopes ? &scopeList : nullptr;
    onvifProbeParse(&match, &context);
    return collected.results;
}

// Only the first address of the list is reported, and the port falls back to 80 when the address
// names none. The host is cut at 15 characters, so "camera-with-a-long-name.local" becomes
// "camera-with-a-l", while xaddr keeps the whole address.
TEST(OnvifProbeParse, HostPortAndFirstAddressFromXAddrs)
{
    struct Case {
        const char *xaddrs;
        const char *ip;
        int port;
        const char *xaddr;
    } cases[] = {
        {"http://192.168.1.64/onvif/device_service", "192.168.1.64", 80, "http://192.168.1.64/onvif/device_service"},
        {"http://192.168.1.64:8080/onvif/device_service", "192.168.1.64", 8080,
         "http://192.168.1.64:8080/onvif/device_service"},
        {"http://10.1.2.3/onvif/device_service http://[fe80::1]/onvif/device_service", "10.1.2.3", 80,
         "http://10.1.2.3/onvif/device_service"},
        // An https address later in the list does not cut the first one.
        {"http://10.1.2.3/onvif/device_service https://10.1.2.3/onvif/device_service", "10.1.2.3", 80,
         "http://10.1.2.3/onvif/device_service"},
        {"https://10.0.0.2:443/onvif/device_service", "10.0.0.2", 443, "https://10.0.0.2:443/onvif/device_service"},
        {"http://camera-with-a-long-name.local/onvif/x", "camera-with-a-l", 80,
         "http://camera-with-a-long-name.local/onvif/x"},
    };
    for (const Case &c : cases) {
        auto results = parse(c.xaddrs, nullptr);
        // This has to be an ASSERT: the lines below read results[0], which does not exist in an
        // empty vector.
        ASSERT_EQ(results.size(), 1u) << c.xaddrs;
        EXPECT_STREQ(results[0].ip, c.ip);
        EXPECT_EQ(results[0].port, c.port);
        EXPECT_STREQ(results[0].xaddr, c.xaddr);
        EXPECT_STREQ(results[0].name, "");
        EXPECT_STREQ(results[0].hardware, "");
    }
}

TEST(OnvifProbeParse, UnusableAddressesAreSkipped)
{
    for (const char *xaddrs : {"http://192.168.1.64", "ftp://x/y", "", "http://", "http://1.2.3.4:notaport/x",
                               "http://1.2.3.4:99999/x"})
        EXPECT_TRUE(parse(xaddrs, nullptr).empty()) << xaddrs;
}

TEST(OnvifProbeParse, OverLongTextsAreBounded)
{
    // The address is 16 + 600 = 616 characters long and the name 600. Both must come back as 255
    // characters with a terminator, and an over-long text must not cost the camera its report.
    std::string xaddrs = "http://10.0.0.1/" + std::string(600, 'a');
    std::string scopes = "onvif://www.onvif.org/name/" + std::string(600, 'n');
    auto results = parse(xaddrs.c_str(), scopes.c_str());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(strlen(results[0].xaddr), 255u);
    EXPECT_EQ(strlen(results[0].name), 255u);
}

// Hardware and name are found in either order, and a value ends at the next space. A name scope
// with an empty or one-letter value gives "onvif", whereas a list with no name scope leaves the
// name empty.
TEST(OnvifProbeParse, HardwareAndNameFromScopes)
{
    struct Case {
        const char *scopes;
        const char *hardware;
        const char *name;
    } cases[] = {
        {"onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/hardware/PTZ-2000 "
         "onvif://www.onvif.org/name/Dome onvif://www.onvif.org/location/",
         "PTZ-2000", "Dome"},
        {"onvif://www.onvif.org/hardware/HW onvif://www.onvif.org/name/X", "HW", "onvif"},
        {"onvif://www.onvif.org/name/Gate onvif://www.onvif.org/hardware/HW-9", "HW-9", "Gate"},
        {"onvif://www.onvif.org/name/", "", "onvif"},
        {"onvif://www.onvif.org/type/ptz", "", ""},
    };
    for (const Case &c : cases) {
        auto results = parse("http://10.0.0.1/onvif/device_service", c.scopes);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_STREQ(results[0].hardware, c.hardware) << c.scopes;
        EXPECT_STREQ(results[0].name, c.name) << c.scopes;
    }
}

class OnvifUnicastSearchTest : public ::testing::Test {
protected:
    // A loopback address of this process's own (the port is fixed at 3702), so
    // that the suite may run side by side with itself, in other build folders too.
    static std::string loopback(int host)
    {
        // With pid 12345 and host 31 this gives 100 + 45 = 145 and 1 + 123 = 124, so
        // 127.145.124.31. The second number stays within 100 to 199 and the third within 1 to 250,
        // so the address is valid for any pid.
        int pid = static_cast<int>(getpid());
        return "127." + std::to_string(100 + pid % 100) + "." + std::to_string(1 + pid / 100 % 250) + "." +
               std::to_string(host);
    }
    bool startResponder(const std::string &ip, const std::vector<OnvifDiscoveryResponder::Match> &matches)
    {
        // The answers are set before the start, so that the first probe already finds them.
        responder.setMatches(matches);
        return responder.start(ip);
    }
    OnvifDiscoveryResponder responder;
    ProbeResults collected;
    OnvifSearchContext context;
};

TEST_F(OnvifUnicastSearchTest, BothProbesAreSentAndEachAnswerIsReported)
{
    const std::string ip = loopback(31);
    ASSERT_TRUE(startResponder(ip, {{"http://" + ip + ":8000/onvif/device_service", "onvif://www.onvif.org/name/Dome",
                                     "dn:NetworkVideoTransmitter"}}));
    initSearchContext(&context, 1, &collected);
    // The unicast search runs in the calling thread and is done when it returns, so the context
    // and the results are read below without waiting.
    EXPECT_EQ(onvifSearchUnicast(&context, ip.c_str()), 0);
    EXPECT_EQ(context.status, ONVIF_SEARCH_STATUS_SUCCESS);
    EXPECT_EQ(context.state, ONVIF_SEARCH_STATE_DONE);
    EXPECT_EQ(context.timeout, 1);
    // One camera answers two probes and is reported twice: the search does not merge duplicates.
    ASSERT_EQ(collected.results.size(), 2u) << "one report per probe answer";
    EXPECT_EQ(collected.results[0].ip, ip.substr(0, 15));
    EXPECT_EQ(collected.results[0].port, 8000);
    EXPECT_STREQ(collected.results[0].name, "Dome");
    auto probes = responder.probes();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_NE(probes[0].find(">dn:NetworkVideoTransmitter<"), std::string::npos) << probes[0];
    // The prefix in the Types text means something only if the same message declares its
    // namespace, so the declaration is checked along with the text.
    EXPECT_NE(probes[0].find("xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""), std::string::npos);
    EXPECT_NE(probes[1].find(">tds:Device<"), std::string::npos);
    for (const std::string &probe : probes) {
        EXPECT_NE(probe.find("<wsa:To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery<"),
                  std::string::npos)
            << probe;
        EXPECT_NE(probe.find("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"),
                  std::string::npos);
        EXPECT_NE(probe.find("<wsa:MessageID>uuid:"), std::string::npos);
        EXPECT_NE(probe.find("<wsdd:Scopes/>"), std::string::npos) << probe;
    }
}

// The reported addresses come from the XAddrs of each match, not from the sender, since both
// answers leave from one loopback address. Two matches for each of two probes make four reports,
// and the garbage sent ahead of them must neither be reported nor end the search.
TEST_F(OnvifUnicastSearchTest, TwoCamerasAnsweringOneProbeAreReportedOnceEach)
{
    ASSERT_TRUE(startResponder(loopback(32), {{"http://10.0.0.32/onvif/device_service", "", "dn:NetworkVideoTransmitter"},
                                              {"http://10.0.0.33/onvif/device_service", "", "tds:Device"}}));
    responder.setSendGarbageFirst(true);
    initSearchContext(&context, 1, &collected);
    EXPECT_EQ(onvifSearchUnicast(&context, loopback(32).c_str()), 0);
    ASSERT_EQ(collected.results.size(), 4u);
    EXPECT_STREQ(collected.results[0].ip, "10.0.0.32");
    EXPECT_STREQ(collected.results[1].ip, "10.0.0.33");
}

// No responder is started for this address, so the search has to wait out its time. The lower
// limit shows that it did not give up early, and the upper one covers both probes together.
TEST_F(OnvifUnicastSearchTest, NoAnswerStillSucceedsAndTheTimeoutIsRestored)
{
    initSearchContext(&context, 5, &collected);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(onvifSearchUnicast(&context, loopback(34).c_str()), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(context.status, ONVIF_SEARCH_STATUS_SUCCESS);
    EXPECT_EQ(context.state, ONVIF_SEARCH_STATE_DONE);
    EXPECT_EQ(context.timeout, 5);
    EXPECT_TRUE(collected.results.empty());
    EXPECT_GT(seconds, 4.0);
    EXPECT_LT(seconds, 5.0 + 4.0 * testTimeScale()); // the context's 5 s
}

} // namespace
