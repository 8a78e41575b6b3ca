#include "rtsp_channel.h"

#include <cstdio>

#include "list_queue.h"
#include "profile_select.h"
#include "safe_strncpy.h"
#include "sdk_medi.h"
#include "video_frame_node.h"
#include "video_limits.h"

RtspChannel::RtspChannel(const char *streamUrl, const char *user, const char *pass, MyRtspClientCallback cb)
    : handle(nullptr), url(), username(), password(), medi(nullptr), frameQueue(nullptr), callback(cb),
      skippingLeading(false), profileNumber(1), profileCount(2)
{
    safeCopyField(url, streamUrl ? streamUrl : "");
    safeCopyField(username, user ? user : "");
    safeCopyField(password, pass ? pass : "");
    // Frames the queue drops on overflow go with their data.
    frameQueue = createListQueue(LIST_QUEUE_MAX_COUNT, 1, freeVideoFrameNode);
}

RtspChannel::~RtspChannel()
{
    if (handle) {
        MyRtspClientCloseStream(handle);
        MyRtspClientDestroy(handle);
        handle = nullptr;
    }
    // The output was given the queue's pointer, so it has to go before the queue does.
    stopOutput();
    if (frameQueue) {
        destroyListQueue(frameQueue);
    }
}

void RtspChannel::stopOutput()
{
    if (medi) {
        medi->stop();
        delete medi;
        // With the pointer cleared, a second call does nothing and the next key frame can start a
        // new output.
        medi = nullptr;
    }
}

void RtspChannel::finishOutput()
{
    if (medi)
        medi->finish();
    stopOutput();
}

int RtspChannel::openChannel()
{
    profileNumber = getProfileSelect()->profileNumber;
    if (!handle) {
        handle = MyRtspClientCreate();
    }
    if (!handle) {
        printf("MyRtspClientCreate failed!\n");
        return -1;
    }
    if (MyRtspClientSetCallback(handle, callback, this) != 0) {
        printf("MyRtspClientSetCallback failed!\n");
        return -1;
    }
    if (MyRtspClientSetParam(handle, MY_RTSP_PARAM_STREAM_USING_TCP, 1) != 0 ||
        MyRtspClientSetParam(handle, MY_RTSP_PARAM_VERBOSITY, 0) != 0 ||
        MyRtspClientSetParam(handle, MY_RTSP_PARAM_KEEP_ALIVE, MY_RTSP_KEEP_ALIVE_GET_PARAMETER) != 0) {
        printf("MyRtspClientSetParam failed!\n");
        return -1;
    }
    // A key picture of the largest stream the decoder takes arrives whole.
    if (MyRtspClientSetMaxFrameSize(handle, videoMaxPictureBytes(videoLimits)) != 0) {
        printf("MyRtspClientSetMaxFrameSize failed!\n");
        return -1;
    }
    if (MyRtspClientOpenStream(handle, url, username, password) != 0) {
        printf("MyRtspClientOpenStream failed!\n");
        return -1;
    }
    return 0;
}

int RtspChannel::closeChannel()
{
    if (handle) {
        // A failure here is only logged: the handle is still destroyed and cleared, so the next
        // open creates a new one.
        if (MyRtspClientCloseStream(handle) != 0) {
            printf("MyRtspClientCloseStream failed!\n");
        }
        if (MyRtspClientDestroy(handle) != 0) {
            printf("MyRtspClientDestroy failed!\n");
        }
        handle = nullptr;
    }
    stopOutput();
    return 0;
}
