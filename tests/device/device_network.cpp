/*
 * Builds the camera side of a test network: a DHCP server, an ONVIF double, a discovery responder
 * and an RTSP server streaming a clip. The login comes from the shipped kbd_gui.conf, so both
 * camera doubles expect what that file gives. The constructor runs the steps in order and stops at
 * the first that fails, leaving its reason in mFailure instead of throwing.
 */
#include "device_network.h"

#include <fstream>

namespace {

// A value of the [camera] group of the shipped kbd_gui.conf.
std::string defaultCameraLogin(const std::string &key)
{
    std::ifstream file(std::string(KBD_SOURCE_DIR) + "/platform/rootfs/mnt/mtd/param/default/kbd_gui.conf");
    std::string line, group;
    while (std::getline(file, line)) {
        // A group header replaces the current group, so a key of the same name in another group is
        // passed over. For "username" the first 9 characters must be "username=", and the value
        // starts at index 9.
        if (!line.empty() && line[0] == '[')
            group = line;
        else if (group == "[camera]" && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    // An unreadable file and a missing key both end here, as an empty login with no error.
    return std::string();
}

RtspCameraOptions cameraStream(const std::string &clipPath, const std::string &user, const std::string &password)
{
    RtspCameraOptions options;
    options.clipPath = clipPath;
    options.host = DeviceNetwork::cameraIp;
    options.port = DeviceNetwork::rtspPort;
    options.auth = RtspCameraOptions::AUTH_DIGEST;
    options.username = user;
    options.password = password;
    // A live camera: a client joins the stream where it is.
    options.joinRunningStream = true;
    return options;
}

// Presets named by their numbers, as the keyboard calls them, under tokens of the
// camera's own.
const char presetsAnswer[] =
    "<tptz:GetPresetsResponse>"
    "<tptz:Preset token=\"preset-token-1\"><tt:Name>1</tt:Name></tptz:Preset>"
    "<tptz:Preset token=\"preset-token-2\"><tt:Name>2</tt:Name></tptz:Preset>"
    "<tptz:Preset token=\"preset-token-3\"><tt:Name>3</tt:Name></tptz:Preset>"
    "</tptz:GetPresetsResponse>";

} // namespace

// mRtsp is built from mUser and mPassword, so the class must declare those two before it.
DeviceNetwork::DeviceNetwork(const std::string &clipPath, const std::string &folder)
    : mUser(defaultCameraLogin("username")), mPassword(defaultCameraLogin("password")),
      mRtsp(cameraStream(clipPath, mUser, mPassword))
{
    if (!mNet.ready()) {
        mFailure = "no network namespaces here (they need root and \"ip netns\")";
        return;
    }
    if (!mNet.startDhcpServer(folder)) {
        mFailure = "busybox udhcpd did not start in the camera's namespace";
        return;
    }
    mOnvif.setCredentials(mUser, mPassword);
    mOnvif.setAuth(OnvifCamera::Auth::Wsse);
    mOnvif.setAnswer("GetPresets", presetsAnswer);
    mDiscovery.setMatches({{"http://" + std::string(cameraIp) + "/onvif/device_service",
                            "onvif://www.onvif.org/type/ptz onvif://www.onvif.org/hardware/PTZ-2000 "
                            "onvif://www.onvif.org/name/StandIn"}});
    // The servers' sockets belong to the namespace they are made in.
    if (!mNet.enterPeer()) {
        mFailure = "cannot enter the camera's namespace";
        return;
    }
    // The chain stops at the first server that fails; leave() runs before the result is tested, so
    // a failure also returns outside the camera's namespace.
    bool started = mOnvif.start(onvifPort, cameraIp) && mDiscovery.start("0.0.0.0", cameraIp) && mRtsp.start();
    mNet.leave();
    if (!started) {
        mFailure = "the camera doubles did not start on " + std::string(cameraIp);
        return;
    }
    mOnvif.setAnswer("GetStreamUri", OnvifCamera::streamUriAnswer(mRtsp.url()));
}
