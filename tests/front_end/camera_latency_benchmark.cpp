// How long the main road takes here, on the stand-ins (not a test; README figures):
//  - from request 59 on "/tmp/Server.sock" to the first key frame handed to the decoder,
//    against ffmpeg's time to the first decoded frame of the same RTSP stream;
//  - from a joystick request on "/tmp/Server.sock" to the ContinuousMove at the camera.
#include "gui_double.h"
#include "kbd_core_process.h"
#include "onvif_camera.h"
#include "rtsp_camera.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

size_t journalLines(const std::string &path, const char *text)
{
    std::ifstream file(path);
    std::string line;
    size_t count = 0;
    while (std::getline(file, line))
        count += line.find(text) != std::string::npos;
    return count;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main()
{
    TestRoot root;
    OnvifCamera onvifCamera;
    RtspCameraOptions options;
    options.clipPath = std::string(KBD_RTSP_FIXTURE_DIR) + "/h264_320x240.h264";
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

    // The media kit journals each stream it is given: the first one is the first key
    // frame within the decoder limits, reaching the chip's decoder.
    Clock::time_point start = Clock::now();
    int32_t id = 1;
    guiRequest(GUI_MSG_KEY_CHANGE_CAMERA, &id, sizeof id, false);
    while (journalLines(journal, "HI_MPI_VDEC_SendStream") == 0 && millisecondsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    double firstFrame = millisecondsSince(start);

    std::string command = "ffmpeg -hide_banner -loglevel error -rtsp_transport tcp -i '" + url +
                          "' -frames:v 1 -f null - </dev/null";
    Clock::time_point ffmpegStart = Clock::now();
    int ffmpegResult = std::system(command.c_str());
    double ffmpegFirst = millisecondsSince(ffmpegStart);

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
    std::printf("request 59 to the first frame into the decoder: %.0f ms\n", firstFrame);
    std::printf("ffmpeg to its first decoded frame of the same stream: %.0f ms%s\n", ffmpegFirst,
                ffmpegResult == 0 ? "" : " (ffmpeg failed)");
    std::printf("joystick request to ContinuousMove at the camera: median %.2f ms, worst %.2f ms (50 moves)\n",
                median(moves), *std::max_element(moves.begin(), moves.end()));
    return 0;
}
