// The event loop of one RTSP client thread, run one step at a time: the sockets
// of its connection (a GLib main context private to the thread) and delayed tasks.
#pragma once

#include <cstdint>
#include <map>

typedef struct _GMainContext GMainContext;

typedef uint64_t RtspTaskToken; // 0: no task

class RtspTaskScheduler {
public:
    typedef void (*TaskFunc)(void *clientData);

    static RtspTaskScheduler *createNew(unsigned maxSchedulerGranularityUs);
    ~RtspTaskScheduler();
    RtspTaskScheduler(const RtspTaskScheduler &) = delete;
    RtspTaskScheduler &operator=(const RtspTaskScheduler &) = delete;

    RtspTaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc proc, void *clientData);
    // Clears the token; a token of a task that already ran is ignored.
    void unscheduleDelayedTask(RtspTaskToken &token);

    // Waits at most the granularity (less when a task falls due sooner) for socket
    // events, handles them, then runs every task that is due.
    void singleStep();
    // Socket events only, waiting at most maxWaitMs.
    void pollSockets(int maxWaitMs);

    GMainContext *context() { return mainContext; }

private:
    explicit RtspTaskScheduler(unsigned granularityUs);
    struct Task {
        int64_t due;
        TaskFunc proc;
        void *clientData;
    };
    unsigned granularityUs;
    GMainContext *mainContext;
    std::map<RtspTaskToken, Task> tasks;
    RtspTaskToken nextToken = 1;
};
