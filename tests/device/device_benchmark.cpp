// How the whole device performs here (not a test; README figures), on its camera
// network (WholeDevice) with a camera streaming 1080p H.264 at 4 Mb/s:
//  - from a joystick frame written on the keypad's pseudo-terminal to the
//    ContinuousMove at the camera double (and from the centre frame to its Stop), beside
//    the same from request 41 (and 40) on "/tmp/Server.sock" alone;
//  - kbd_gui's resident memory and CPU while the live view shows the camera, idle and
//    while joystick frames arrive at the controller's pace (one per poll of the line);
//  - kbd_core's while it streams the camera, the media stand-in only taking the stream
//    (the chip decodes on the device), or with --decode decoding it with libavcodec.
//   device_benchmark [moves] [--decode]   (as root; default 200 moves)
#include "gui_double.h"
#include "keypad_keys.h"
#include "wait_until.h"
#include "whole_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "median / worst" of the values.
std::string medianAndWorst(std::vector<double> values)
{
    if (values.empty())
        return "none";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f", values[values.size() / 2], values.back());
    return text;
}

struct ProcessSample {
    double cpuSeconds = 0; // user and system, all threads
    long rssKb = 0;
};

ProcessSample sample(pid_t pid)
{
    ProcessSample result;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    size_t name = stat.rfind(')');
    if (name != std::string::npos) {
        std::istringstream fields(stat.substr(name + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        // Fields 3 to 13 come before utime (14) and stime (15).
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        fields >> user >> system;
        result.cpuSeconds = double(user + system) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            result.rssKb = std::atol(line.c_str() + 6);
    }
    return result;
}

// CPU as a share of one core over the period, and the resident memory at its end.
std::string usage(const ProcessSample &before, const ProcessSample &after, double seconds)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %% of a core, %.1f MB resident",
                  100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds, double(after.rssKb) / 1024.0);
    return text;
}

// The time from `send` until the camera double has got one request of the operation.
// Each send comes at a random point of the GUI's 100-ms poll of the line (and of the
// service's 5-ms loop), as a user's hand does.
double untilCameraGets(OnvifCamera &camera, const std::string &operation, const std::function<void()> &send)
{
    static std::mt19937 random(41);
    std::uniform_int_distribution<int> pause(0, 99999);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    camera.clearRequests();
    Clock::time_point sent = Clock::now();
    send();
    while (camera.requests(operation).empty() && millisecondsSince(sent) < 5000)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return millisecondsSince(sent);
}

std::string frame(const char *key)
{
    return keypadPressFrame(*keypadKeyNamed(key));
}

} // namespace

int main(int argc, char **argv)
{
    int moves = 200;
    bool decode = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--decode") == 0)
            decode = true;
        else
            moves = std::atoi(argv[i]);
    }
    WholeDeviceOptions options;
    options.keypadDouble = false;
    options.journal = false;
    options.decode = decode;
    options.clip = "/tmp/kbd_device_benchmark_1080p.h264";
    if (std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 "
                     "-pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -g 25 -bf 0 -f h264 " +
                     options.clip + " >/dev/null 2>&1")
                        .c_str()) != 0) {
        std::fprintf(stderr, "cannot make the 1080p clip with ffmpeg\n");
        return 1;
    }
    WholeDevice device(options);
    std::remove(options.clip.c_str());
    if (!device.failure().empty()) {
        std::fprintf(stderr, "the device did not come up: %s\n", device.failure().c_str());
        return 1;
    }
    KeypadLine &line = *device.line();
    OnvifCamera &camera = device.network().onvif();
    line.send(frame("camera") + frame("1") + frame("confirm"));
    if (!device.network().rtsp().waitForPictures(50, 20000) ||
        !waitUntil([&] { return device.screen()["RealtimeDialog/devnumber"].text == "ID:1"; }, 10000)) {
        std::fprintf(stderr, "the camera did not connect:\n%s\n", device.core().log().c_str());
        return 1;
    }
    pid_t gui = device.guiPid();
    pid_t core = device.core().pid();
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the connection settles

    std::vector<double> keypadMoves, keypadStops, socketMoves, socketStops;
    for (int i = 0; i < moves; ++i) {
        keypadMoves.push_back(untilCameraGets(camera, "ContinuousMove", [&] { line.send(frame("right")); }));
        keypadStops.push_back(untilCameraGets(camera, "Stop", [&] { line.send(frame("centre")); }));
    }
    JoystickSpeed speed = {8, 0};
    for (int i = 0; i < moves; ++i) {
        socketMoves.push_back(untilCameraGets(
            camera, "ContinuousMove", [&] { guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false); }));
        socketStops.push_back(
            untilCameraGets(camera, "Stop", [&] { guiRequest(GUI_MSG_KEY_PTZ_STOP, &speed, sizeof speed, false); }));
    }

    const int period = 30;
    ProcessSample guiBefore = sample(gui), coreBefore = sample(core);
    std::this_thread::sleep_for(std::chrono::seconds(period));
    ProcessSample guiIdle = sample(gui), coreAfter = sample(core);
    Clock::time_point keysFrom = Clock::now();
    // One frame per 100-ms poll of the line, each a joystick step the live view sends on.
    for (int i = 0; i < period * 10; ++i) {
        line.send(frame(i % 2 ? "centre" : "right"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ProcessSample guiKeys = sample(gui);
    double keysSeconds = millisecondsSince(keysFrom) / 1000.0;

    std::printf("1080p H.264 at 4 Mb/s from the camera double, kbd_gui on Qt's offscreen platform; median / worst\n");
    std::printf("joystick frame on the pty to ContinuousMove at the camera: %s ms (%d moves)\n",
                medianAndWorst(keypadMoves).c_str(), moves);
    std::printf("centre frame on the pty to Stop at the camera: %s ms\n", medianAndWorst(keypadStops).c_str());
    std::printf("request 41 on /tmp/Server.sock to ContinuousMove: %s ms\n", medianAndWorst(socketMoves).c_str());
    std::printf("request 40 on /tmp/Server.sock to Stop: %s ms\n", medianAndWorst(socketStops).c_str());
    std::printf("kbd_gui, live view shown, idle %d s: %s\n", period, usage(guiBefore, guiIdle, period).c_str());
    std::printf("kbd_gui, 10 joystick frames a second for %.0f s: %s\n", keysSeconds,
                usage(guiIdle, guiKeys, keysSeconds).c_str());
    std::printf("kbd_core streaming, %s, %d s: %s\n", decode ? "the stand-in decoding" : "the stand-in taking the stream",
                period, usage(coreBefore, coreAfter, period).c_str());
    return 0;
}
