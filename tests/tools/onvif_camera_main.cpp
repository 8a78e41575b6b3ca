// The stand-in ONVIF camera as a program, for trying the keyboard's service by
// hand: onvif_camera [--port N] [--auth none|wsse|digest] [--user U]
// [--password P] [--discovery 127.0.0.x]. Serves on 127.0.0.1 until SIGINT or
// SIGTERM and prints the operation of every request.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "onvif_camera.h"

namespace {

// A signal handler may portably write only to a flag of this type, and volatile makes the loop in
// main read it afresh on each pass.
volatile sig_atomic_t stopRequested = 0;

// Only sets the flag: printing and teardown are left to main, because few library calls may be
// made inside a handler.
void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 8000;
    std::string user = "admin", password = "admin123", discovery;
    OnvifCamera::Auth auth = OnvifCamera::Auth::None;
    // Options are taken in pairs, and the i + 1 bound keeps argv[i + 1] valid, so a last word
    // without a value is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i], value = argv[i + 1];
        if (option == "--port")
            port = atoi(value.c_str());
        else if (option == "--user")
            user = value;
        else if (option == "--password")
            password = value;
        else if (option == "--discovery")
            discovery = value;
        else if (option == "--auth")
            auth = value == "wsse" ? OnvifCamera::Auth::Wsse
                   : value == "digest" ? OnvifCamera::Auth::HttpDigest
                                       : OnvifCamera::Auth::None;
        else {
            fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (!discovery.empty() && discovery.compare(0, 4, "127.") != 0) {
        fprintf(stderr, "the discovery responder listens on loopback addresses only\n");
        return 2;
    }
    OnvifCamera camera;
    camera.setCredentials(user, password);
    camera.setAuth(auth);
    if (!camera.start(port)) {
        perror("listen");
        return 1;
    }
    // Declared outside the condition so that a started responder lives until main returns.
    OnvifDiscoveryResponder responder;
    if (!discovery.empty()) {
        // The port is asked of the camera, so this has to come after start().
        responder.setMatches({{"http://127.0.0.1:" + std::to_string(camera.port()) + "/onvif/device_service",
                               "onvif://www.onvif.org/hardware/PTZ-2000 onvif://www.onvif.org/name/StandIn"}});
        if (!responder.start(discovery)) {
            perror("discovery");
            return 1;
        }
    }
    signal(SIGINT, requestStop);
    signal(SIGTERM, requestStop);
    printf("camera at %s\n", camera.address("device_service").c_str());
    fflush(stdout);
    // Index of the first request not yet printed. It outlives each pass: with 3 printed and 5
    // recorded, the next pass prints entries 3 and 4.
    size_t printed = 0;
    while (!stopRequested) {
        usleep(100000);
        auto requests = camera.requests();
        for (; printed < requests.size(); printed++)
            printf("%s %s%s\n", requests[printed].path.c_str(), requests[printed].operation.c_str(),
                   requests[printed].answered ? "" : " (refused)");
        fflush(stdout);
    }
    return 0;
}
