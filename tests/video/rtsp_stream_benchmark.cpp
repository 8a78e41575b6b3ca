// Benchmark (not a test): the whole kbd_core process's CPU time per minute, idle and
// streaming, against a long-running ffmpeg on the same stream over the same minute.
//  - idle: saved cameras, none shown. As root, kbd_core runs in a network namespace of
//    its own with its port configured, so that its link monitor runs as on the device;
//  - streaming: 1080p H.264 at 4 and 16 Mb/s (clips made by ffmpeg at run time) from the
//    camera double, the stand-in decoder taking the stream without decoding it, beside
//    "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -" on its own connection to the
//    same double. Both have run a few seconds before the first window; each window counts
//    the threads of both processes over the same seconds.
// Prints min / median / max over the windows and, for the last window of each phase,
// what each kbd_core thread used and how often it woke.
//   rtsp_stream_benchmark [seconds] [windows]   (default 60 and 3)
#include "benchmark_figures.h"
#include "core_in_namespace.h"
#include "gui_double.h"
#include "kbd_core_process.h"
#include "net_namespace.h"
#include "onvif_camera.h"
#include "process_use.h"
#include "rtsp_camera.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const int kSettleSeconds = 3;

bool makeClip(const std::string &path, const char *bitrate)
{
    std::string command = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                      "testsrc2=size=1920x1080:rate=25 -t 10 -pix_fmt yuv420p -c:v libx264 "
                                      "-preset veryfast -b:v ") +
                          bitrate + " -g 25 -bf 0 -f h264 '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

pid_t startFfmpegCopy(const std::string &url)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", url.c_str(),
               "-c", "copy", "-f", "null", "-", static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void stopChild(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// One window: what each process used over the same `seconds`.
struct Window {
    ProcessUse ours;
    ProcessUse theirs;
};

Window measure(pid_t ours, pid_t theirs, int seconds)
{
    ProcessUse oursBefore = processUse(ours), theirsBefore = theirs > 0 ? processUse(theirs) : ProcessUse();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Window window;
    window.ours = usedBetween(oursBefore, processUse(ours));
    if (theirs > 0)
        window.theirs = usedBetween(theirsBefore, processUse(theirs));
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    int windows = argc > 2 ? std::atoi(argv[2]) : 3;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    double perMinute = 60.0 / seconds;
    TestRoot root;
    // The doubles, ffmpeg and kbd_core all in the device's namespace, where kbd_core's
    // loopback is theirs.
    NetNamespace net;
    bool inNamespace = net.ready() && net.enter() &&
                       configurePort(root, "static", "10.77.0.5", "10.77.0.1", "02:aa:bb:cc:dd:01");
    struct Rate {
        const char *name;
        const char *bitrate;
        std::unique_ptr<RtspCamera> camera;
    } rates[] = {{"4 Mb/s", "4M", nullptr}, {"16 Mb/s", "16M", nullptr}};
    for (Rate &rate : rates) {
        RtspCameraOptions options;
        options.clipPath = root.path(std::string("/bench_1080p_") + rate.bitrate + ".h264");
        options.joinRunningStream = true;
        if (!makeClip(options.clipPath, rate.bitrate)) {
            std::fprintf(stderr, "cannot make the 1080p clip with ffmpeg\n");
            return 1;
        }
        rate.camera = std::make_unique<RtspCamera>(options);
        if (!rate.camera->start())
            return 1;
    }
    OnvifCamera onvifCamera;
    if (!onvifCamera.start())
        return 1;
    GuiDouble gui;
    KbdCoreOptions coreOptions = inNamespace ? coreInNamespace(net) : KbdCoreOptions();
    coreOptions.environment.push_back({"KBD_MPP_DECODE", "0"});
    KbdCoreProcess core(root, coreOptions);
    if (!core.serving())
        return 1;
    if (inNamespace) {
        guiRequest(GUI_MSG_INIT, nullptr, 0, false);
        if (!gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE, 10000)) {
            std::fprintf(stderr, "the network was not set:\n%s", core.log().c_str());
            return 1;
        }
    }
    // Three saved cameras; the first is the ONVIF double, the others are never shown.
    GuiDevice cameras[] = {makeGuiDevice(1, "127.0.0.1", onvifCamera.port()), makeGuiDevice(2, "127.0.0.2", 80),
                           makeGuiDevice(3, "127.0.0.3", 80)};
    guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, cameras, sizeof cameras);
    std::printf("kbd_core %s; %d windows of %d s\n",
                inNamespace ? "in a namespace of its own, port configured, link monitor running"
                            : "without a network namespace (not root?): port not configured, no link monitor",
                windows, seconds);

    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    Figures idle;
    Window window;
    for (int i = 0; i < windows; ++i) {
        window = measure(core.pid(), -1, seconds);
        idle.add(window.ours.cpuSeconds() * perMinute);
    }
    std::printf("idle, saved cameras, none shown: %s s CPU per minute, %.0f wakes per minute\n%s",
                idle.text(4).c_str(), double(window.ours.switches()) * perMinute,
                perMinuteTable(window.ours, seconds).c_str());

    for (Rate &rate : rates) {
        std::string url = rate.camera->url("stream");
        onvifCamera.setAnswer("GetStreamUri", "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + url +
                                                  "</tt:Uri><tt:Timeout>PT60S</tt:Timeout></trt:MediaUri>"
                                                  "</trt:GetStreamUriResponse>");
        gui.clearNotifications();
        int32_t id = 1;
        guiRequest(GUI_MSG_KEY_CHANGE_CAMERA, &id, sizeof id, false);
        if (!gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS, 15000)) {
            std::fprintf(stderr, "kbd_core did not connect:\n%s", core.log().c_str());
            return 1;
        }
        pid_t ffmpeg = startFfmpegCopy(url);
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        Figures ours, theirs, ratio;
        size_t picturesBefore = rate.camera->picturesSent();
        for (int i = 0; i < windows; ++i) {
            window = measure(core.pid(), ffmpeg, seconds);
            ours.add(window.ours.cpuSeconds() * perMinute);
            theirs.add(window.theirs.cpuSeconds() * perMinute);
            ratio.add(window.ours.cpuSeconds() / window.theirs.cpuSeconds());
        }
        bool ffmpegRan = waitpid(ffmpeg, nullptr, WNOHANG) == 0;
        stopChild(ffmpeg);
        std::printf("1080p H.264 at %s (%zu pictures sent to both)%s:\n"
                    "  kbd_core %s s CPU per minute, ffmpeg -c copy %s, kbd_core / ffmpeg %s\n%s",
                    rate.name, rate.camera->picturesSent() - picturesBefore, ffmpegRan ? "" : " (ffmpeg ended early!)",
                    ours.text(3).c_str(), theirs.text(3).c_str(), ratio.text(2).c_str(),
                    perMinuteTable(window.ours, seconds).c_str());
    }
    if (inNamespace)
        net.leave();
    return 0;
}
