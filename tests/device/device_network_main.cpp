// The device's network for the local run (scripts/run.sh): makes a DeviceNetwork,
// prints the device's namespace, in which the script then starts kbd_core, and then
// every request the camera gets, until SIGINT or SIGTERM, when it removes everything.
//   device_network CLIP FOLDER [CAMERA_NUMBER]
// With CAMERA_NUMBER, the camera is saved under that number as soon as kbd_core
// serves "/tmp/Server.sock" under $KBD_ROOT (as the menu's search page would save it).
#include "device_network.h"
#include "gui_double.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

void saveCamera(DeviceNetwork &network, int number)
{
    int fd = -1;
    while (!stopRequested && (fd = guiConnect()) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fd < 0)
        return;
    close(fd);
    GuiDevice camera = makeGuiDevice(number, DeviceNetwork::cameraIp, DeviceNetwork::onvifPort,
                                     network.cameraUser().c_str(), network.cameraPassword().c_str());
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera);
    std::printf("camera saved as number %d: %s\n", number, reply && reply->header.result == 1 ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s CLIP FOLDER [CAMERA_NUMBER]\n", argv[0]);
        return 2;
    }
    signal(SIGINT, requestStop);
    signal(SIGTERM, requestStop);
    DeviceNetwork network(argv[1], argv[2]);
    if (!network.failure().empty()) {
        std::printf("no device network: %s\n", network.failure().c_str());
        return 1;
    }
    std::printf("device namespace: %s\ncamera namespace: %s\n", network.net().device().c_str(),
                network.net().peer().c_str());
    std::printf("camera: %s, %s (login %s)\n", network.onvif().address("device_service").c_str(),
                network.rtsp().url().c_str(), network.cameraUser().c_str());
    std::fflush(stdout);
    if (argc == 4)
        saveCamera(network, std::atoi(argv[3]));

    size_t onvifSeen = 0, rtspSeen = 0, probesSeen = 0;
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<OnvifCameraRequest> onvif = network.onvif().requests();
        for (; onvifSeen < onvif.size(); ++onvifSeen)
            std::printf("onvif: %s %s%s\n", onvif[onvifSeen].path.c_str(), onvif[onvifSeen].operation.c_str(),
                        onvif[onvifSeen].answered ? "" : " (refused)");
        std::vector<RtspCameraRequest> rtsp = network.rtsp().requests();
        for (; rtspSeen < rtsp.size(); ++rtspSeen)
            std::printf("rtsp: %s %s\n", rtsp[rtspSeen].method.c_str(), rtsp[rtspSeen].uri.c_str());
        for (size_t probes = network.discovery().probes().size(); probesSeen < probes; ++probesSeen)
            std::printf("discovery: a probe, answered\n");
        std::fflush(stdout);
    }
    return 0;
}
