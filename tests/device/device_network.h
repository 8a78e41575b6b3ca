// The network the whole device runs on here: two network namespaces of its own
// (NetNamespace), the device's port "eth0" in one and, at the other end of the veth
// pair, on 10.77.0.1, busybox udhcpd leasing the device its address and one camera:
// the ONVIF camera double on port 80 with its WS-Discovery responder, and the RTSP
// camera double on port 554 streaming an H.264 clip. The camera takes the login that
// kbd_gui fills in by default (the shipped kbd_gui.conf), so a camera found by a
// search and saved as it stands connects. Nothing of it touches this host's network;
// everything goes with the object.
#pragma once

#include "net_namespace.h"
#include "onvif_camera.h"
#include "rtsp_camera.h"

#include <string>

class DeviceNetwork {
public:
    static constexpr const char *cameraIp = "10.77.0.1";
    static constexpr int onvifPort = 80;
    static constexpr int rtspPort = 554;

    // The DHCP server keeps its files in `folder`.
    DeviceNetwork(const std::string &clipPath, const std::string &folder);
    DeviceNetwork(const DeviceNetwork &) = delete;
    DeviceNetwork &operator=(const DeviceNetwork &) = delete;

    // Empty when everything is up, else what is not.
    const std::string &failure() const { return mFailure; }
    NetNamespace &net() { return mNet; }
    OnvifCamera &onvif() { return mOnvif; }
    OnvifDiscoveryResponder &discovery() { return mDiscovery; }
    RtspCamera &rtsp() { return mRtsp; }
    const std::string &cameraUser() const { return mUser; }
    const std::string &cameraPassword() const { return mPassword; }

private:
    NetNamespace mNet; // first made, last gone: the cameras close before their namespace
    std::string mUser;
    std::string mPassword;
    OnvifCamera mOnvif;
    OnvifDiscoveryResponder mDiscovery;
    RtspCamera mRtsp;
    std::string mFailure;
};
