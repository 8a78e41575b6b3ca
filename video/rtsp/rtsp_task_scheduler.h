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

    // With a granularity, one step waits at most that long; with 0 it waits until a
    // socket is readable, a task falls due or wakeUp is called.
    static RtspTaskScheduler *createNew(unsigned maxSchedulerGranularityUs = 0);
    ~RtspTaskScheduler();
    RtspTaskScheduler(const RtspTaskScheduler &) = delete;
    RtspTaskScheduler &operator=(const RtspTaskScheduler &) = delete;

    RtspTaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc proc, void *clientData);
    // Clears the token; a token of a task that already ran is ignored.
    void unscheduleDelayedTask(RtspTaskToken &token);

    // handler runs whenever fd has bytes to read (or was closed).
    void setBackgroundHandling(int fd, ReadHandler handler, void *clientData);
    void turnOffBackgroundReadHandling(int fd);

    // Waits for a socket to become readable, until the earliest task falls due, or
    // until woken (at most the granularity, when one was given), handles the sockets
    // that are readable, then runs every due task.
    void singleStep();
    // From any thread: the step that waits now, or the next one, returns at once.
    void wakeUp();

    static int64_t monotonicMicroseconds();

private:
    explicit RtspTaskScheduler(unsigned granularityUs);
    // Milliseconds for poll: -1 for no bound.
    int waitMilliseconds() const;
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
    int wakeFd; // an eventfd, first in the poll set; -1 when none could be made
    std::map<RtspTaskToken, Task> tasks;
    RtspTaskToken nextToken = 1;
    std::vector<Reader> readers;
    std::vector<pollfd> pollSet;
};
