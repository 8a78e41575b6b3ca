// The broadcast search over real multicast, inside two network namespaces the
// test makes (a veth pair between them), never on this host's interfaces.
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "onvif_camera_netns.h"
#include "onvif_probe_results.h"
#include "onvif_test_fixture.h"

namespace {

// Runs a broadcast search from the keyboard's namespace until it is done.
void searchFromTheKeyboard(const OnvifDiscoveryNetwork &network, OnvifSearchContext *context)
{
    int32_t result = -1;
    // The discovery thread inherits the namespace of the thread that starts it.
    std::thread([&] {
        result = OnvifDiscoveryNetwork::enter(network.keyboardNamespace()) ? onvifSearchBroadcast(context) : -1;
    }).join();
    ASSERT_EQ(result, 0);
    auto start = std::chrono::steady_clock::now();
    while (context->state != ONVIF_SEARCH_STATE_DONE &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(context->state, ONVIF_SEARCH_STATE_DONE);
}

TEST(OnvifMulticastSearch, ACameraInTheOtherNamespaceIsFound)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    OnvifDiscoveryResponder responder;
    responder.setMatches({{"http://10.203.0.2:8899/onvif/device_service",
                           "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"}});
    ASSERT_TRUE(network.startResponder(responder));

    ProbeResults found;
    OnvifSearchContext context;
    initSearchContext(&context, 5, &found);
    searchFromTheKeyboard(network, &context);
    EXPECT_EQ(context.status, ONVIF_SEARCH_STATUS_SUCCESS);
    EXPECT_EQ(context.timeout, 5);
    responder.stop();
    std::lock_guard<std::mutex> lock(found.mutex);
    ASSERT_EQ(found.results.size(), 2u);
    EXPECT_STREQ(found.results[0].ip, "10.203.0.2");
    EXPECT_EQ(found.results[0].port, 8899);
    EXPECT_STREQ(found.results[0].hardware, "IPC");
    EXPECT_STREQ(found.results[0].name, "Yard");
    EXPECT_EQ(responder.probes().size(), 2u);
}

// A crowded network: 500 cameras, each from its own address, answer each probe
// at once. Every answer is read within the shortest window a search has.
TEST(OnvifMulticastSearch, FiveHundredCamerasAnsweringAtOnceAreAllFound)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    ASSERT_TRUE(network.addCameraAddresses("10.203.4.0/23"));
    const int cameras = 500;
    std::vector<OnvifDiscoveryResponder::Match> matches;
    std::map<std::string, int> answered;
    for (int i = 1; i <= cameras; i++) {
        std::string ip = "10.203." + std::to_string(4 + i / 256) + "." + std::to_string(i % 256);
        matches.push_back({"http://" + ip + "/onvif/device_service", "onvif://www.onvif.org/name/Camera" + std::to_string(i),
                           "dn:NetworkVideoTransmitter tds:Device", ip});
        answered[ip] = 0;
    }
    OnvifDiscoveryResponder responder;
    responder.setMatches(matches);
    ASSERT_TRUE(network.startResponder(responder));

    ProbeResults found;
    OnvifSearchContext context;
    initSearchContext(&context, 1, &found);
    searchFromTheKeyboard(network, &context);
    EXPECT_EQ(context.status, ONVIF_SEARCH_STATUS_SUCCESS);
    responder.stop();
    ASSERT_EQ(responder.probes().size(), 2u);
    std::lock_guard<std::mutex> lock(found.mutex);
    for (const OnvifProbeResult &result : found.results)
        answered[result.ip]++;
    int missed = 0;
    for (const auto &[ip, count] : answered)
        missed += count == 2 ? 0 : 1;
    EXPECT_EQ(missed, 0) << "cameras not found by both probes, of " << cameras;
    EXPECT_EQ(found.results.size(), size_t(2 * cameras));
}

} // namespace
