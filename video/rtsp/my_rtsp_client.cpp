/*
 * Runs one RTSP stream per handle on a thread of its own and hands its frames and events to the
 * owner's callback. The owner creates a handle, sets parameters and callback, opens the stream,
 * then closes and destroys it; a handle is not opened twice. The thread creates scheduler and
 * client, sends the first command and then steps the scheduler until stopFlag is set or no frame
 * has come for too long. Owner and client thread share the handle, with clientLock guarding the
 * publication of the scheduler and client pointers.
 */
#include <gst/gst.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "my_rtsp_client_internal.h"
#include "rtsp_session_client.h"
#include "rtsp_task_scheduler.h"
#include "safe_strncpy.h"

namespace {
const char applicationName[] = "zandor rtsp client v0.0.2_20181115";
enum { NO_FRAME_LIMIT_SECONDS = 5, REALTIME_PRIORITY = 99 };
// Indexed by parameter id minus MY_RTSP_PARAM_FIRST, so the order must follow the ids.
const uint32_t defaultParams[MY_RTSP_PARAM_COUNT] = {1, 0, 0, 0, 0, 1};

std::atomic<bool> realtimePriority{true};
// Ten seconds. A client is given the value when it is created, so a later change reaches the next
// client.
std::atomic<int64_t> replyTimeoutUs{10000000};

// Off by MyRtspClientSetRealtimePriority(false) or, for a whole process (kbd_core
// under test), KBD_RTSP_REALTIME=0 in its environment.
bool realtimePriorityWanted()
{
    const char *setting = getenv("KBD_RTSP_REALTIME");
    // Only the exact text 0 switches it off; an unset variable or another text leaves the decision
    // to the flag.
    return realtimePriority && !(setting && strcmp(setting, "0") == 0);
}

bool checkHandle(const MyRtspClient *handle)
{
    if (!handle) {
        printf("rtsp client handle = null\n");
        return false;
    }
    return true;
}

// Monotonic, so that setting the wall clock can neither fire nor delay the watchdog, and
// comparable with the scheduler's monotonic microseconds.
struct timeval monotonicNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    struct timeval result;
    result.tv_sec = now.tv_sec;
    result.tv_usec = suseconds_t(now.tv_nsec / 1000);
    return result;
}

// The no-frame watchdog, a task of the client thread's scheduler. It counts whole
// seconds: due at the first instant at which the seconds of the clock have moved on
// by more than the limit since the last frame. A frame does not move the task; the
// task, when it runs, moves itself to the deadline of the latest frame.
struct NoFrameWatchdog {
    MyRtspClient *handle;
    // 0 while no task is pending; check clears it as soon as the task runs.
    RtspTaskToken token = 0;
    bool fired = false;

    int64_t deadline() const
    {
        // A last frame at 100.9 s counts as second 100 and gives 106.0 s, so the silence allowed
        // is between five and six seconds.
        return (int64_t(handle->lastFrameTime.tv_sec) + NO_FRAME_LIMIT_SECONDS + 1) * 1000000;
    }
    void arm()
    {
        // The scheduler takes a delay, not an instant, hence the subtraction.
        token = handle->scheduler->scheduleDelayedTask(deadline() - RtspTaskScheduler::monotonicMicroseconds(),
                                                       check, this);
    }
    static void check(void *data)
    {
        NoFrameWatchdog *watchdog = static_cast<NoFrameWatchdog *>(data);
        watchdog->token = 0;
        if (RtspTaskScheduler::monotonicMicroseconds() < watchdog->deadline()) {
            // Set for 106 s, with a frame at 103.4 s since then, the task moves to 109 s.
            watchdog->arm(); // a frame came since it was set
            return;
        }
        // Only a mark: runEventLoop reports the silence after singleStep has returned, not from
        // inside the task.
        watchdog->fired = true;
    }
};

void runEventLoop(MyRtspClient *handle)
{
    // The count starts now; the zero left by calloc would stand for a frame at second 0 of the
    // clock.
    handle->lastFrameTime = monotonicNow();
    NoFrameWatchdog watchdog{handle};
    while (!handle->stopFlag) {
        handle->scheduler->singleStep();
        if (watchdog.fired) {
            reportNoFrame(handle);
            break;
        }
        // Watched only while streaming, so a slow connection set-up is left to the reply timeout.
        if (handle->streaming && !watchdog.token) {
            watchdog.arm();
        } else if (!handle->streaming && watchdog.token) {
            // The end of the stream was reported already: nothing is left to watch.
            handle->scheduler->unscheduleDelayedTask(watchdog.token);
        }
    }
    // The task points to the watchdog on this stack frame, so it must not stay scheduled after the
    // return.
    handle->scheduler->unscheduleDelayedTask(watchdog.token);
}

void rtspClientRun(MyRtspClient *handle)
{
    // The RTSP library logs through GStreamer's debug system, which must be set up.
    static pthread_once_t gstOnce = PTHREAD_ONCE_INIT;
    // Several handles may start their threads together, and GStreamer is set up once per process.
    // gst_init_check returns on failure where gst_init would end the program.
    pthread_once(&gstOnce, [] { gst_init_check(nullptr, nullptr, nullptr); });

    RtspTaskScheduler *scheduler = RtspTaskScheduler::createNew();
    pthread_mutex_lock(&handle->clientLock);
    handle->scheduler = scheduler; // from here on a close wakes it
    pthread_mutex_unlock(&handle->clientLock);
    ourRTSPClient *client = ourRTSPClient::createNew(
        *scheduler, handle->url, handle, handle->params[MY_RTSP_PARAM_STREAM_USING_TCP - MY_RTSP_PARAM_FIRST] != 0,
        int(handle->params[MY_RTSP_PARAM_VERBOSITY - MY_RTSP_PARAM_FIRST]), applicationName, 0);
    if (!client) {
        // The scheduler stays in the handle and is deleted by MyRtspClientDestroy.
        return;
    }
    client->setReplyTimeout(replyTimeoutUs);
    pthread_mutex_lock(&handle->clientLock);
    handle->mClient = client;
    pthread_mutex_unlock(&handle->clientLock);
    // In the same scope as the event loop, so it lives as long as the session runs.
    RtspAuthenticator authenticator{handle->username, handle->password};
    client->sendOptionsCommand(handleOptionsReply, &authenticator);
    runEventLoop(handle);
}

void *rtspClientThread(void *arg)
{
    MyRtspClient *handle = static_cast<MyRtspClient *>(arg);
    if (handle) {
        rtspClientRun(handle);
    }
    return nullptr;
}
} // namespace

// The zeroed memory means no callback, no thread and no session. It comes from calloc, so it must
// go back through free. If the thread attributes cannot be set up, the stream later opens with the
// default ones.
MyRtspClient *MyRtspClientCreate()
{
    MyRtspClient *handle = static_cast<MyRtspClient *>(calloc(1, sizeof(MyRtspClient)));
    if (!handle) {
        return nullptr;
    }
    handle->self = handle;
    memcpy(handle->params, defaultParams, sizeof handle->params);
    handle->maxFrameBytes = MY_RTSP_DEFAULT_MAX_FRAME_BYTES;
    handle->threadAttrValid = pthread_attr_init(&handle->threadAttr) == 0;
    pthread_mutex_init(&handle->clientLock, nullptr);
    return handle;
}

// Transport and verbosity are read once, when the thread creates its client, so they must be set
// before the stream is opened.
int MyRtspClientSetParam(MyRtspClient *handle, uint32_t id, uint32_t value)
{
    if (!checkHandle(handle)) {
        return -1;
    }
    if (id < MY_RTSP_PARAM_FIRST || id >= MY_RTSP_PARAM_FIRST + MY_RTSP_PARAM_COUNT) {
        printf("unknow type\n");
        return -1;
    }
    handle->params[id - MY_RTSP_PARAM_FIRST] = value;
    return 0;
}

// Zero is refused and leaves the earlier limit in place.
int MyRtspClientSetMaxFrameSize(MyRtspClient *handle, uint32_t bytes)
{
    if (!checkHandle(handle) || bytes == 0) {
        return -1;
    }
    handle->maxFrameBytes = bytes;
    return 0;
}

// Stored without a lock, so it belongs before the open, when no thread reads the fields yet. The
// user pointer is handed back unchanged with every call.
int MyRtspClientSetCallback(MyRtspClient *handle, MyRtspClientCallback callback, void *user)
{
    if (!checkHandle(handle)) {
        return -1;
    }
    handle->callback = callback;
    handle->user = user;
    return 0;
}

// Returns 0 once the thread exists, which says nothing about the connection; what follows arrives
// through the callback.
int MyRtspClientOpenStream(MyRtspClient *handle, const char *url, const char *username, const char *password)
{
    if (!checkHandle(handle)) {
        return -1;
    }
    if (!url) {
        printf("rtsp url = NULL\n");
        return -1;
    }
    // stopFlag also bars a handle whose stream was closed.
    if (handle->threadStarted || handle->mClient || handle->stopFlag) {
        printf("rtsp stream already opened\n"); // one stream per handle: the owner makes a new one
        return -1;
    }
    safeCopyField(handle->url, url);
    safeCopyField(handle->username, username ? username : "");
    safeCopyField(handle->password, password ? password : "");
    if (handle->threadAttrValid && realtimePriorityWanted()) {
        if (pthread_attr_setschedpolicy(&handle->threadAttr, SCHED_FIFO) != 0) {
            perror("pthread_attr_setschedpolicy error ");
            return -1;
        }
        struct sched_param param {};
        // The policy is set first because the permitted range depends on it: 99 is the top of
        // SCHED_FIFO on Linux but out of range for the default policy.
        param.sched_priority = REALTIME_PRIORITY;
        if (pthread_attr_setschedparam(&handle->threadAttr, &param) != 0) {
            perror("pthread_attr_setschedparam error ");
            return -1;
        }
    }
    int result = pthread_create(&handle->thread, handle->threadAttrValid ? &handle->threadAttr : nullptr,
                                rtspClientThread, handle);
    if (result != 0) {
        // pthread_create returns its error instead of setting errno, so perror would not show it.
        printf("pthread_create failed: %s\n", strerror(result));
        return -1;
    }
    handle->threadStarted = 1;
    return 0;
}

// The handle itself survives the close and still has to be destroyed.
int MyRtspClientCloseStream(MyRtspClient *handle)
{
    if (!checkHandle(handle)) {
        return -1;
    }
    shutdownRtspSession(handle);
    return 0;
}

int MyRtspClientDestroy(MyRtspClient *handle)
{
    if (!checkHandle(handle)) {
        return -1;
    }
    if (handle->threadStarted || handle->mClient) {
        shutdownRtspSession(handle); // the owner skipped the close: never free under a running thread
    }
    // Deleted only after the session is shut down, because the client thread steps this scheduler.
    delete handle->scheduler;
    if (handle->threadAttrValid) {
        pthread_attr_destroy(&handle->threadAttr);
    }
    pthread_mutex_destroy(&handle->clientLock);
    free(handle->sdpSps);
    free(handle->sdpPps);
    free(handle->sdpVps);
    free(handle);
    return 0;
}

// Looked at in MyRtspClientOpenStream, so it affects streams opened afterwards.
void MyRtspClientSetRealtimePriority(bool enabled) { realtimePriority = enabled; }

uint32_t getMyRtspKeepAliveMode(MyRtspClient *handle)
{
    return handle->params[MY_RTSP_PARAM_KEEP_ALIVE - MY_RTSP_PARAM_FIRST];
}

// The time is taken before the callback runs, so time spent in the callback counts towards the
// no-frame limit.
void relayFrame(RtspFrameInfo *record, uint8_t *data, MyRtspClient *handle)
{
    if (!handle->callback) {
        return;
    }
    handle->lastFrameTime = monotonicNow();
    handle->callback(handle->self, record, data, handle->user);
}

void sendMyRtspEvent(MyRtspClient *handle, uint32_t event)
{
    if (!handle->callback) {
        return;
    }
    // Zeroed first, so fields an event does not use reach the owner as 0; the null data pointer
    // and the type set it apart from a frame.
    RtspEventInfo info{};
    info.header.type = MY_RTSP_TYPE_EVENT;
    info.header.event = event;
    handle->callback(handle->self, &info, nullptr, handle->user);
}

void reportNoFrame(MyRtspClient *handle) { sendMyRtspEvent(handle, MY_RTSP_EVENT_RECV_TIMEOUT); }

int64_t myRtspReplyTimeout() { return replyTimeoutUs; }

void myRtspSetReplyTimeout(int64_t microseconds) { replyTimeoutUs = microseconds; }
