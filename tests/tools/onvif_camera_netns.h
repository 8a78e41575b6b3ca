// Two network namespaces joined by a veth pair, for tests of the multicast
// WS-Discovery search: the camera side gets 10.203.0.2, the keyboard side
// 10.203.0.1 with the multicast route, and neither touches this host's
// interfaces. A thread (and every thread it then starts) joins a side with
// enter().
#pragma once

#include <string>

class OnvifDiscoveryResponder;

class OnvifDiscoveryNetwork {
public:
    OnvifDiscoveryNetwork();
    ~OnvifDiscoveryNetwork(); // removes both namespaces
    OnvifDiscoveryNetwork(const OnvifDiscoveryNetwork &) = delete;
    OnvifDiscoveryNetwork &operator=(const OnvifDiscoveryNetwork &) = delete;

    // False when namespaces cannot be made here (no privilege, no "ip").
    bool create();

    static constexpr const char *keyboardIp = "10.203.0.1";
    static constexpr const char *cameraIp = "10.203.0.2";
    const std::string &keyboardNamespace() const { return keyboard_; }
    const std::string &cameraNamespace() const { return camera_; }

    // Makes every address of the prefix (as "10.203.4.0/23") local to the camera
    // side, so that one responder answers as that many cameras, and routes it
    // from the keyboard side.
    bool addCameraAddresses(const std::string &prefix);

    // Moves the calling thread into a namespace; threads it starts afterwards
    // stay there.
    static bool enter(const std::string &name);

    // Starts the responder on the camera side, answering probes that reach the
    // camera's address by multicast.
    bool startResponder(OnvifDiscoveryResponder &responder) const;

private:
    std::string keyboard_;
    std::string camera_;
    bool made_ = false;
};
