// How long the main road takes here, on the stand-ins (not a test; README figures):
//  - camera switches to a 1080p H.264 stream (4 Mb/s, a key picture a second) from a
//    camera double that joins its running GOP and keeps Nagle's algorithm on its
//    socket, so the wait for the key picture and its transfer are real: from request
//    59 on "/tmp/Server.sock" to the stand-in decoder's first decoded picture (it
//    decodes with libavcodec at low delay inside the call that hands it the picture),
//    and from the moment the camera began to send that key picture to the same;
//  - the same stream to ffmpeg (its low-delay decoding, no frame-thread queue), from
//    its spawn and from the key picture to its first decoded picture on its output:
//    both decode in software, so the two are measured alike;
//  - from a joystick request on "/tmp/Server.sock" to the ContinuousMove at the camera.
//   camera_latency_benchmark [switches]   (default 20)
#include "benchmark_figures.h"
#include "gui_double.h"
#include "kbd_core_process.h"
#include "onvif_camera.h"
#include "rtsp_camera.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double millisecondsSince(Clock::time_point start) { return millisecondsBetween(start, Clock::now()); }

// New lines of the media kit's journal as they are written.
class JournalTail {
public:
    explicit JournalTail(std::string path) : mPath(std::move(path)) {}
    // The next complete line, or false when none has been written yet.
    bool next(std::string *line)
    {
        std::ifstream file(mPath);
        file.seekg(mOffset);
        if (!file || !std::getline(file, *line) || file.eof())
            return false;
        mOffset = file.tellg();
        return true;
    }

private:
    std::string mPath;
    std::streamoff mOffset = 0;
};

bool runQuietly(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// ffmpeg on the stream until its first decoded picture comes out of its pipe:
// the time from spawn to that picture, or a negative value.
double ffmpegFirstPicture(const std::string &url, Clock::time_point *pictureAt)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    Clock::time_point spawned = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-flags",
               "low_delay", "-probesize", "32", "-analyzeduration", "0", "-i", url.c_str(), "-frames:v", "1", "-f", "rawvideo", "pipe:1", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    pollfd p = {out[0], POLLIN, 0};
    char byte;
    bool got = poll(&p, 1, 10000) > 0 && read(out[0], &byte, 1) == 1;
    *pictureAt = Clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return got ? millisecondsBetween(spawned, *pictureAt) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    int switches = argc > 1 ? std::atoi(argv[1]) : 20;
    TestRoot root;
    std::string clip = root.path("/bench_1080p.h264");
    if (!runQuietly("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 4 "
                    "-pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -g 25 -bf 0 -f h264 '" + clip + "'")) {
        std::fprintf(stderr, "cannot make the 1080p clip with ffmpeg\n");
        return 1;
    }
    OnvifCamera onvifCamera;
    RtspCameraOptions options;
    options.clipPath = clip;
    options.joinRunningStream = true;
    RtspCamera rtspCamera(options);
    if (!onvifCamera.start() || !rtspCamera.start())
        return 1;
    std::string url = rtspCamera.url("stream");
    onvifCamera.setAnswer("GetStreamUri", "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + url +
                                              "</tt:Uri><tt:Timeout>PT60S</tt:Timeout></trt:MediaUri>"
                                              "</trt:GetStreamUriResponse>");
    GuiDouble gui;
    KbdCoreOptions coreOptions;
    std::string journal = root.path("/mpp.journal");
    coreOptions.environment = {{"KBD_MPP_JOURNAL", journal}};
    KbdCoreProcess core(root, coreOptions);
    if (!core.serving())
        return 1;
    GuiDevice camera;
    std::memset(&camera, 0, sizeof camera);
    camera.id = 1;
    camera.port = onvifCamera.port();
    std::strcpy(camera.ip, "127.0.0.1");
    std::strcpy(camera.username, "admin");
    std::strcpy(camera.password, "admin123");
    guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera);

    Figures oursFromRequest, oursFromKey, ffmpegFromSpawn, ffmpegFromKey, keyRatio;
    JournalTail tail(journal);
    std::mt19937 random(59);
    std::uniform_int_distribution<int> pause(0, 999);
    std::string line;
    for (int i = 0; i < switches; ++i) {
        // Each switch makes a new media output: the first stream it is given after
        // its channel is created is the first picture of the new connection, and the
        // call is journalled once the stand-in has decoded it.
        size_t connection = size_t(rtspCamera.connections());
        Clock::time_point requested = Clock::now();
        int32_t id = 1;
        guiRequest(GUI_MSG_KEY_CHANGE_CAMERA, &id, sizeof id, false);
        bool created = false, shown = false;
        while (!shown && millisecondsSince(requested) < 10000) {
            if (!tail.next(&line)) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            created = created || line.find("HI_MPI_VDEC_CreateChn") != std::string::npos;
            shown = created && line.find("HI_MPI_VDEC_SendStream") != std::string::npos;
        }
        Clock::time_point pictureAt = Clock::now();
        std::vector<Clock::time_point> keys = rtspCamera.firstKeyPictures();
        if (!shown || keys.size() <= connection || keys[connection] == Clock::time_point()) {
            std::fprintf(stderr, "switch %d: no picture reached the decoder\n", i + 1);
            continue;
        }
        oursFromRequest.add(millisecondsBetween(requested, pictureAt));
        double ours = millisecondsBetween(keys[connection], pictureAt);
        oursFromKey.add(ours);

        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        connection = size_t(rtspCamera.connections());
        double fromSpawn = ffmpegFirstPicture(url, &pictureAt);
        keys = rtspCamera.firstKeyPictures();
        if (fromSpawn < 0 || keys.size() <= connection || keys[connection] == Clock::time_point()) {
            std::fprintf(stderr, "run %d: ffmpeg showed no picture\n", i + 1);
            continue;
        }
        ffmpegFromSpawn.add(fromSpawn);
        double theirs = millisecondsBetween(keys[connection], pictureAt);
        ffmpegFromKey.add(theirs);
        keyRatio.add(ours / theirs);
        // The next switch joins the GOP somewhere else.
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }

    std::vector<double> moves;
    JoystickSpeed speed = {8, 0};
    for (int i = 0; i < 50; ++i) {
        onvifCamera.clearRequests();
        Clock::time_point sent = Clock::now();
        guiRequest(GUI_MSG_KEY_PTZ_RIGHT, &speed, sizeof speed, false);
        while (onvifCamera.requests("ContinuousMove").empty() && millisecondsSince(sent) < 5000)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        moves.push_back(millisecondsSince(sent));
    }
    Figures joystick{moves};
    std::printf("1080p H.264 at 4 Mb/s, a key picture a second; min / median / max over %zu switches and "
                "%zu ffmpeg runs\n",
                oursFromKey.values.size(), ffmpegFromKey.values.size());
    std::printf("request 59 to the stand-in's first decoded picture: %s ms\n", oursFromRequest.text().c_str());
    std::printf("key picture sent to the stand-in's first decoded picture: %s ms\n", oursFromKey.text().c_str());
    std::printf("ffmpeg spawn to its first decoded picture: %s ms\n", ffmpegFromSpawn.text().c_str());
    std::printf("ffmpeg key picture sent to its first decoded picture: %s ms\n", ffmpegFromKey.text().c_str());
    std::printf("ratio key picture to decoded picture, kbd_core / ffmpeg (paired runs): %s\n", keyRatio.text(2).c_str());
    std::printf("joystick request to ContinuousMove at the camera: %s ms (50 moves)\n", joystick.text(2).c_str());
    return 0;
}
