// Benchmark (not a test): the broadcast search against N cameras that all answer
// each probe at once, each from an address of its own, in two network namespaces
// of its own (needs root). For each N, the share of the answers the search
// reported (both probes), min / median / max over the repetitions, and how long
// the search took, with the timeout the device passes (5). The search's own log
// (a few lines per answer) goes to /dev/null.
//   onvif_discovery_benchmark [repetitions]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "onvif_camera.h"
#include "onvif_camera_netns.h"
#include "onvif_probe_results.h"

namespace {

std::string minMedianMax(std::vector<double> values, int decimals)
{
    std::sort(values.begin(), values.end());
    char out[96];
    std::snprintf(out, sizeof out, "%.*f / %.*f / %.*f", decimals, values.front(), decimals,
                  values[values.size() / 2], decimals, values.back());
    return out;
}

// The share of the 2 * cameras answers reported, and the search's seconds.
std::pair<double, double> search(const OnvifDiscoveryNetwork &network, int cameras)
{
    std::vector<OnvifDiscoveryResponder::Match> matches;
    for (int i = 1; i <= cameras; i++) {
        std::string ip = "10.203." + std::to_string(4 + i / 256) + "." + std::to_string(i % 256);
        matches.push_back({"http://" + ip + "/onvif/device_service", "onvif://www.onvif.org/name/Camera" + std::to_string(i),
                           "dn:NetworkVideoTransmitter tds:Device", ip});
    }
    OnvifDiscoveryResponder responder;
    responder.setMatches(matches);
    if (!network.startResponder(responder))
        return {-1, 0};
    ProbeResults found;
    OnvifSearchContext context;
    initSearchContext(&context, 5, &found);
    auto start = std::chrono::steady_clock::now();
    int32_t result = -1;
    std::thread([&] {
        result = OnvifDiscoveryNetwork::enter(network.keyboardNamespace()) ? onvifSearchBroadcast(&context) : -1;
    }).join();
    while (result == 0 && context.state != ONVIF_SEARCH_STATE_DONE)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    responder.stop();
    std::lock_guard<std::mutex> lock(found.mutex);
    return {double(found.results.size()) / (2.0 * cameras), seconds};
}

} // namespace

int main(int argc, char **argv)
{
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    OnvifDiscoveryNetwork network;
    if (!network.create() || !network.addCameraAddresses("10.203.4.0/22")) {
        std::fprintf(stderr, "network namespaces cannot be made here (root and \"ip\" are needed)\n");
        return 1;
    }
    FILE *out = fdopen(dup(STDOUT_FILENO), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout))
        return 1;
    std::fprintf(out, "cameras  answers reported (min / median / max)  search seconds (min / median / max)\n");
    for (int cameras : {50, 100, 250, 500, 1000}) {
        std::vector<double> shares, seconds;
        for (int i = 0; i < repetitions; i++) {
            auto [share, took] = search(network, cameras);
            if (share < 0) {
                std::fprintf(stderr, "the responder did not start\n");
                return 1;
            }
            shares.push_back(share);
            seconds.push_back(took);
        }
        std::fprintf(out, "%7d  %-38s  %s\n", cameras, minMedianMax(shares, 3).c_str(), minMedianMax(seconds, 2).c_str());
        std::fflush(out);
    }
    return 0;
}
