// The broadcast search over real multicast, inside two network namespaces the
// test makes (a veth pair between them), never on this host's interfaces.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "onvif_camera_netns.h"
#include "onvif_probe_results.h"
#include "onvif_test_fixture.h"

namespace {

TEST(OnvifMulticastSearch, ACameraInTheOtherNamespaceIsFound)
{
    OnvifDiscoveryNetwork network;
    if (!network.create())
        GTEST_SKIP() << "network namespaces are not available here";
    OnvifDiscoveryResponder responder;
    responder.setMatches({{"http://10.203.0.2:8899/onvif/device_service",
                           "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"}});
    bool started = false;
    std::thread([&] {
        started = OnvifDiscoveryNetwork::enter(network.cameraNamespace()) &&
                  responder.start("0.0.0.0", OnvifDiscoveryNetwork::cameraIp);
    }).join();
    ASSERT_TRUE(started);

    ProbeResults found;
    OnvifSearchContext context;
    initSearchContext(&context, 5, &found);
    int32_t result = -1;
    // The discovery thread inherits the namespace of the thread that starts it.
    std::thread([&] {
        result = OnvifDiscoveryNetwork::enter(network.keyboardNamespace()) ? onvifSearchBroadcast(&context) : -1;
    }).join();
    ASSERT_EQ(result, 0);
    auto start = std::chrono::steady_clock::now();
    while (context.state != ONVIF_SEARCH_STATE_DONE &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(context.state, ONVIF_SEARCH_STATE_DONE);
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

} // namespace
