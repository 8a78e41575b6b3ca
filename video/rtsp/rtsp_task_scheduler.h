// The event loop of one RTSP client thread, run one step at a time: the sockets
// it watches for reading and its delayed tasks.
#pragma once

#include <cstdint>
#include <poll.h>

#include <map>
#include <vector>



typedef uint64_t RtspTaskToken; // 0: no task

class RtspTaskScheduler {
public:
    typedef void (*TaskFunc)(void *clientData);
    typedef void (*ReadHandler)(void *clientData);

    static RtspTaskScheduler *createNew(unsigned maxSchedulerGranularityUs);
    RtspTaskScheduler(const RtspTaskScheduler &) = delete;
    RtspTaskScheduler &operator=(const RtspTaskScheduler &) = delete;

    RtspTaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc proc, void *clientData);
    // Clears the token; a token of a task that already ran is ignored.
    void unscheduleDelayedTask(RtspTaskToken &token);

    // handler runs whenever fd has bytes to read (or was closed).
    void setBackgroundHandling(int fd, ReadHandler handler, void *clientData);
    void turnOffBackgroundReadHandling(int fd);

    // Waits at most the granularity (less when a task falls due sooner) for a socket
    // to become readable, handles the sockets that are, then runs every due task.
    void singleStep();

    static int64_t monotonicMicroseconds();

private:
    explicit RtspTaskScheduler(unsigned granularityUs);
    struct Task {
        int64_t due;
        TaskFunc proc;
        void *clientData;
    };
    struct Reader {
        int fd;
        ReadHandler handler;
        void *clientData;
    };
    unsigned granularityUs;
    std::map<RtspTaskToken, Task> tasks;
    RtspTaskToken nextToken = 1;
    std::vector<Reader> readers;
    std::vector<pollfd> pollSet;
};
