// rtsp_camera: the RTSP camera double as a program, for local runs and benchmarks.
//   rtsp_camera CLIP [H264|H265]   serves CLIP on 127.0.0.1 until killed; prints the URL
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "rtsp_camera.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s CLIP [H264|H265]\n", argv[0]);
        return 2;
    }
    RtspCameraOptions options;
    options.clipPath = argv[1];
    options.codec = argc > 2 ? argv[2] : "H264";
    RtspCamera camera(options);
    if (!camera.start()) {
        fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    printf("%s\n", camera.url().c_str());
    fflush(stdout);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
