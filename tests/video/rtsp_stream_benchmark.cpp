// Benchmark (not a test): CPU time of the stream path (RTSP client thread, stream
// callback, frame queue and feed thread, with the stand-in decoder only taking the
// stream) per minute of a 1080p H.264 stream from the camera double, against
// "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -" on the same stream.
//   rtsp_stream_benchmark [seconds]   (default 20)
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "mpp_stand_in.h"
#include "my_rtsp_client.h"
#include "rtsp_channel.h"
#include "sdk_medi_system.h"
#include "test_root.h"
#include "video_limits.h"

namespace {
double cpuSeconds(const struct rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::atomic<unsigned> framesSeen{0};

// The stream callback, counting the frames it is given.
int32_t countingCallback(void *handle, void *record, uint8_t *data, void *user)
{
    if (static_cast<MyRtspMsgHeader *>(record)->type == MY_RTSP_TYPE_FRAME) {
        framesSeen++;
    }
    return rtspRecvCallback(handle, record, data, user);
}

// Where the time goes: CPU seconds of each thread of this process.
void printThreadTimes()
{
    DIR *tasks = opendir("/proc/self/task");
    while (struct dirent *entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm"), stat(base + "/stat");
        std::string name, text;
        std::getline(comm, name);
        std::getline(stat, text);
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        unsigned long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; i++) {
            if (i == 14) {
                user = std::stoul(field);
            } else if (i == 15) {
                system = std::stoul(field);
            }
        }
        printf("thread %s %s: %.2f s\n", entry->d_name, name.c_str(), double(user + system) / double(sysconf(_SC_CLK_TCK)));
    }
    if (tasks) {
        closedir(tasks);
    }
}

int run(const std::vector<std::string> &args, struct rusage *usage)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const auto &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    wait4(pid, &status, 0, usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 20;
    TestRoot root;
    std::string clip = root.root() + "/bench_1080p.h264";
    struct rusage ignored;
    if (run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=25", "-t", "10", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
             "veryfast", "-b:v", "4M", "-g", "25", "-bf", "0", "-f", "h264", clip},
            &ignored) != 0) {
        fprintf(stderr, "cannot make the 1080p clip with ffmpeg\n");
        return 1;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return 1;
    }
    pid_t camera = fork();
    if (camera == 0) {
        dup2(pipeFds[1], 1);
        std::string program = builtProgram("rtsp_camera");
        execl(program.c_str(), program.c_str(), clip.c_str(), "H264", nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    char line[256] = {};
    ssize_t got = read(pipeFds[0], line, sizeof line - 1);
    if (got <= 0) {
        fprintf(stderr, "the camera double did not start\n");
        return 1;
    }
    std::string url(line, size_t(got));
    url.erase(url.find_last_not_of("\r\n") + 1);

    setenv("KBD_MPP_DECODE", "0", 1);
    MyRtspClientSetRealtimePriority(false);
    videoLimits = videoLimitsForMemory(256);
    mppStandInSetDisplayConnected(false);
    if (SDKInitSystem() != 0) {
        fprintf(stderr, "media system failed\n");
        return 1;
    }
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    {
        RtspChannel channel(url.c_str(), "", "", countingCallback);
        channel.openChannel();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        if (getenv("BENCH_THREADS")) {
            printThreadTimes();
        }
        channel.closeChannel();
    }
    getrusage(RUSAGE_SELF, &after);
    double ours = cpuSeconds(after) - cpuSeconds(before);
    SDKDeinitSystem();

    struct rusage ffmpegUsage {};
    run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", url, "-t",
         std::to_string(seconds), "-c", "copy", "-f", "null", "-"},
        &ffmpegUsage);
    double theirs = cpuSeconds(ffmpegUsage);
    kill(camera, SIGTERM);
    waitpid(camera, nullptr, 0);

    double perMinute = 60.0 / seconds;
    printf("1080p H.264, %d s, frames through the stream path: %u\n", seconds, unsigned(framesSeen));
    printf("stream path: %.3f s CPU per minute\n", ours * perMinute);
    printf("ffmpeg -c copy: %.3f s CPU per minute\n", theirs * perMinute);
    printf("ratio: %.2f\n", theirs > 0 ? ours / theirs : 0.0);
    return 0;
}
