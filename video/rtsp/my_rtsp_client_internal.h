// The handle of the RTSP client library as its client thread and session client
// see it; owners use only my_rtsp_client.h.
#pragma once

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>

#include "my_rtsp_client.h"

class ourRTSPClient;
class RtspTaskScheduler;

struct MyRtspClient {
    MyRtspClient *self;
    MyRtspClientCallback callback;
    void *user;
    // Set by the owner's thread, which then wakes the scheduler; read by the client
    // thread after every step.
    std::atomic<uint8_t> stopFlag;
    pthread_t thread;
    uint8_t threadStarted;
    ourRTSPClient *mClient;
    // The scheduler is also the usage environment: one object per thread.
    RtspTaskScheduler *scheduler;
    struct timeval lastFrameTime; // monotonic clock
    uint8_t streaming; // from the first SETUP reply until a closed connection ends the stream: arms the watchdog
    uint8_t *sdpSps;
    uint8_t *sdpPps;
    int32_t sdpSpsLength;
    int32_t sdpPpsLength;
    uint8_t *sdpVps; // H.265
    int32_t sdpVpsLength;
    uint8_t threadAttrValid;
    uint8_t getParameterSupported;
    pthread_attr_t threadAttr;
    char url[256];
    char username[32];
    char password[32];
    uint32_t params[MY_RTSP_PARAM_COUNT];
    uint32_t maxFrameBytes; // see MyRtspClientSetMaxFrameSize
    // Guards mClient and scheduler between their creation on the client thread and an
    // interrupting close.
    pthread_mutex_t clientLock;
};

uint32_t getMyRtspKeepAliveMode(MyRtspClient *handle);
// The frame callback of every frame sink of the handle.
void relayFrame(RtspFrameInfo *record, uint8_t *data, MyRtspClient *handle);
void reportNoFrame(MyRtspClient *handle);
// Sends an event record to the owner's callback (when one is set).
void sendMyRtspEvent(MyRtspClient *handle, uint32_t event);

// How long the library waits for the answer to a request before PLAY (and for a
// connection), in microseconds.
int64_t myRtspReplyTimeout();
void myRtspSetReplyTimeout(int64_t microseconds);
