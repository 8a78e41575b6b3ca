// The media output: turns the frames that the RTSP channel queues into a picture on
// the HDMI output. SdkMedi holds the frame queue and the feed thread's state; the
// chip's decoder chain is SdkMediHi3536 (sdk_medi_hi3536.h).
#pragma once

#include "list_queue.h"
#include "video_frame_node.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

class SdkMedi {
public:
    virtual ~SdkMedi();
    SdkMedi(const SdkMedi &) = delete;
    SdkMedi &operator=(const SdkMedi &) = delete;

    // 0 or -1; the base has no output to start or stop.
    virtual int start();
    virtual int stop();
    // Has the frames queued so far go to the decoder, as far as it takes them, and the
    // feed thread end; stop() still tears the output down. 0; the base has no feed.
    virtual int finish();

    ListQueue *frameQueue; // VideoFrameNode records, the channel's; not owned
    pthread_t sendThread;
    // 1 from a successful start until stop: frames may be queued only then. Read by
    // the RTSP client thread and the feed thread, so it is atomic.
    std::atomic<int32_t> running;

protected:
    explicit SdkMedi(ListQueue *queue);
};
