// The whole device here, as its end-to-end tests and its benchmark run it: a
// DeviceNetwork, and under a temporary device root, inside the device's namespace, the
// real kbd_core, which starts the real kbd_gui (on Qt's offscreen platform, with the
// probe plugin that lets a test read its windows) and the web server stand-in with the
// CGI programs on port 80 of the device's loopback. The keypad is the keypad double
// program, typed into as on a terminal, or a bare pseudo-terminal whose frames the
// caller writes itself (KeypadLine). Nothing touches this host's network namespace,
// display or framebuffer.
#pragma once

#include "device_network.h"
#include "gui_probe.h"
#include "kbd_core_process.h"
#include "keypad_line.h"
#include "test_root.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct WholeDeviceOptions {
    std::string clip = std::string(KBD_RTSP_FIXTURE_DIR) + "/h264_320x240.h264";
    bool keypadDouble = true;
    bool journal = true; // the media kit stand-in's journal of every kit call
    bool decode = true;  // false: the stand-in decoder only takes the stream
    // The camera saved under cameraNumber at the start, as the menu's search page saves
    // the first camera it lists; false leaves the device's list empty.
    bool saveCamera = true;
};

class WholeDevice {
public:
    // The camera's number in the device's list: the search page saves the first camera
    // it lists as number 1.
    static constexpr int cameraNumber = 1;
    static constexpr int webPort = 80;

    explicit WholeDevice(const WholeDeviceOptions &options = WholeDeviceOptions());
    ~WholeDevice();
    WholeDevice(const WholeDevice &) = delete;
    WholeDevice &operator=(const WholeDevice &) = delete;

    // Empty once the device is up (kbd_gui has greeted the keypad and takes keys, the
    // port has its address from the DHCP server), else what is not.
    const std::string &failure() const { return mFailure; }
    TestRoot &root() { return mRoot; }
    DeviceNetwork &network() { return *mNetwork; }
    KbdCoreProcess &core() { return *mCore; }

    // Types keys named in the keypad double's key map ("camera 3 confirm").
    bool type(const std::string &keyNames);
    // What the keypad double printed so far, line by line.
    std::vector<std::string> keypadOutput() const;
    // The bare line (without the keypad double), else null.
    KeypadLine *line() { return mLine.get(); }

    // curl, run inside the device's namespace, against the web server on its loopback.
    std::string curl(const std::vector<std::string> &arguments);
    static std::string webUrl(const std::string &programAndQuery);
    // The windows kbd_gui shows; pictures of them in the root's "/tmp".
    std::map<std::string, ProbedWidget> screen();
    // kbd_gui's process, started by kbd_core; -1 when there is none.
    pid_t guiPid() const;

private:
    void start(const WholeDeviceOptions &options);
    bool startKeypadDouble();
    bool saveCamera();

    TestRoot mRoot;
    std::unique_ptr<DeviceNetwork> mNetwork;
    std::unique_ptr<KeypadLine> mLine;
    pid_t mKeypadPid = -1;
    int mKeypadInput = -1;
    std::unique_ptr<KbdCoreProcess> mCore;
    std::string mFailure;
};
