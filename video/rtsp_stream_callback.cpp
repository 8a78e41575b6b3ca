// rtspRecvCallback: connection events into the reconnect timer, frames into work
// for the decoder feed thread. Runs on the RTSP client thread, which alone creates,
// stops and deletes the channel's output while the stream runs.
#include <cstdio>
#include <cstring>

#include "list_queue.h"
#include "log.h"
#include "profile_select.h"
#include "reconnect_timer.h"
#include "rtsp_channel.h"
#include "sdk_medi_hi3536.h"
#include "video_frame_node.h"
#include "video_limits.h"

namespace {
const char *sourceName()
{
    const char *slash = strrchr(__FILE__, '/');
    return slash ? slash + 1 : __FILE__;
}

#define STREAM_LOG(text) printf("\033[33m[%s-%s:%d] " text "\033[0m", sourceName(), "rtspRecvCallback", __LINE__)
#define STREAM_INFO(...) kbdLog(KBD_LOG_LEVEL_INFO, __FILE__, "rtspRecvCallback", __LINE__, __VA_ARGS__)
#define STREAM_ERROR(...) kbdLog(KBD_LOG_LEVEL_ERROR, __FILE__, "rtspRecvCallback", __LINE__, __VA_ARGS__)

enum { PAYLOAD_H264 = 96, PAYLOAD_H265 = 265 };
// The reconnect interval (a broken stream, a camera that cannot be shown), and the
// short step from an over-size first profile to the second.
enum { RECONNECT_INTERVAL_SECONDS = 5, OVERSIZE_RECONNECT_SECONDS = 1 };

void rearmReconnect(unsigned seconds)
{
    reconnectTimerArm(0);
    reconnectTimerArm(seconds);
}

bool fitsLimits(int payload, const RtspFrameInfo *info)
{
    if (payload == PAYLOAD_H264) {
        return info->width <= videoLimits.h264MaxWidth && info->height <= videoLimits.h264MaxHeight;
    }
    return info->width <= videoLimits.h265MaxWidth && info->height <= videoLimits.h265MaxHeight;
}

// Over-size: the next connection takes the second profile; the 1-s reconnect is
// armed once until a successful open clears the mark. When the stream is the second
// profile's already, or the camera has no other, the camera cannot be shown: that is
// told once, and the camera is tried again at the reconnect interval, as one that
// cannot be reached.
void handleOversize(const RtspChannel *channel, int payload, const RtspFrameInfo *info)
{
    if (payload == PAYLOAD_H264) {
        STREAM_LOG("H264 Out of maximum range... \n");
    } else {
        STREAM_LOG("H265 Out of maximum range... \n");
    }
    ProfileSelect *select = getProfileSelect();
    bool onlyProfile = channel->profileCount < 2;
    bool lastProfile = onlyProfile || channel->profileNumber >= 2;
    select->profileNumber = 2;
    if (select->oversizeReconnectArmed != 0) {
        return;
    }
    select->oversizeReconnectArmed = 1;
    if (!lastProfile) {
        rearmReconnect(OVERSIZE_RECONNECT_SECONDS);
        return;
    }
    bool h264 = payload == PAYLOAD_H264;
    STREAM_ERROR("%s stream of the %s profile too large: %ux%u, the limits %ux%u; retried in %u s\n",
                 h264 ? "H264" : "H265", onlyProfile ? "only" : "second", unsigned(info->width),
                 unsigned(info->height),
                 unsigned(h264 ? videoLimits.h264MaxWidth : videoLimits.h265MaxWidth),
                 unsigned(h264 ? videoLimits.h264MaxHeight : videoLimits.h265MaxHeight),
                 unsigned(RECONNECT_INTERVAL_SECONDS));
    rearmReconnect(RECONNECT_INTERVAL_SECONDS);
}

int handleEvent(RtspChannel *channel, uint32_t event)
{
    if (event == MY_RTSP_EVENT_CONNECTING) {
        STREAM_LOG("MY_RTSP_EVENT_CONNECTING\r\n");
        return 0;
    }
    if (event == MY_RTSP_EVENT_CONNECT_SUCCESS) {
        STREAM_LOG("MY_RTSP_EVENT_CONNECT_SUCCESS\r\n");
        return 0;
    }
    channel->stopOutput();
    STREAM_LOG("Device Disconnect...\n");
    getProfileSelect()->profileNumber = 1;
    rearmReconnect(RECONNECT_INTERVAL_SECONDS);
    return 0;
}

void queueFrame(RtspChannel *channel, const RtspFrameInfo *info, const uint8_t *data)
{
    VideoFrameNode *node = allocVideoFrameNode(info->length);
    if (!node) {
        return;
    }
    node->codec = info->codec;
    node->kind = info->kind;
    node->length = info->length;
    node->width = info->width;
    node->height = info->height;
    node->vpsLength = info->vpsLength;
    node->spsLength = info->spsLength;
    node->ppsLength = info->ppsLength;
    node->timeUsec = info->timeUsec;
    node->timeSec = info->timeSec;
    node->refFrames = info->refFrames;
    memcpy(node->data, data, info->length);
    if (channel->medi && channel->medi->running) {
        pushListQueue(channel->frameQueue, node);
    } else {
        freeVideoFrameNode(node);
    }
}

// 0 stands for a codec that is neither of the two; handleFrame ignores such frames.
int payloadOf(uint32_t codec)
{
    return codec == MY_RTSP_CODEC_H264 ? PAYLOAD_H264 : codec == MY_RTSP_CODEC_H265 ? PAYLOAD_H265 : 0;
}

// No output yet: the first key frame within the limits makes and starts one. 1 when
// it did; 0 when it did not and the frame goes no further; -1 for a frame that
// cannot start an output.
int startOutput(RtspChannel *channel, const RtspFrameInfo *info)
{
    if (info->kind != MY_RTSP_FRAME_IDR) {
        return -1;
    }
    int payload = payloadOf(info->codec);
    if (payload == 0) {
        STREAM_LOG("Not support form... \n");
        return 0;
    }
    printf("videoType:%d res.u32Width:%d res.u32Height:%d\n", payload, info->width, info->height);
    if (!fitsLimits(payload, info)) {
        handleOversize(channel, payload, info);
        return 0;
    }
    // A picture of no size (no sequence parameter set read) cannot size a decoder.
    if (info->width == 0 || info->height == 0) {
        return -1;
    }
    SdkMediHi3536 *output =
        new SdkMediHi3536(payload, SIZE_S{info->width, info->height}, info->refFrames, channel->frameQueue);
    channel->medi = output;
    if (output->start() != 0) {
        delete output;
        channel->medi = nullptr;
        return 0;
    }
    // The key frame that made the output is its first frame.
    channel->skippingLeading = true;
    return 1;
}

// Whether the running output was made for the stream as this frame describes it: a
// camera reconfigured while it streams sends new parameter sets, with a new picture
// size or more reference pictures than the decoder channel keeps.
bool outputMadeFor(const RtspChannel *channel, const RtspFrameInfo *info)
{
    const SdkMediHi3536 *output = static_cast<const SdkMediHi3536 *>(channel->medi); // made by startOutput
    return output->width == info->width && output->height == info->height && info->refFrames <= output->refFrames;
}

int handleFrame(RtspChannel *channel, const RtspFrameInfo *info, const uint8_t *data)
{
    if (channel->medi) {
        int payload = payloadOf(info->codec);
        if (payload == 0) {
            STREAM_LOG("Not support stream form... \n");
            return 0;
        }
        if (!fitsLimits(payload, info)) {
            channel->stopOutput();
            handleOversize(channel, payload, info);
            return 0;
        }
        if (!outputMadeFor(channel, info)) {
            // A new decoder channel for the new stream, from its first key frame on, once
            // the old one has shown the pictures still queued for it.
            STREAM_INFO("Stream changed: %ux%u, %u reference pictures\n", unsigned(info->width),
                        unsigned(info->height), unsigned(info->refFrames));
            channel->finishOutput();
        }
    }
    bool starting = !channel->medi;
    if (starting) {
        int started = startOutput(channel, info);
        if (started <= 0) {
            return started;
        }
    }
    if (info->kind == MY_RTSP_FRAME_LEADING) {
        if (channel->skippingLeading) {
            return 0;
        }
    } else if (!starting) {
        channel->skippingLeading = false;
    }
    queueFrame(channel, info, data);
    return 0;
}
} // namespace

int32_t rtspRecvCallback(void *, void *record, uint8_t *data, void *user)
{
    RtspChannel *channel = static_cast<RtspChannel *>(user);
    const MyRtspMsgHeader *header = static_cast<const MyRtspMsgHeader *>(record);
    if (!channel || !header) {
        return 0;
    }
    // The type in the common header decides how the rest of the record is read, so it is tested
    // before the cast to frame information.
    if (header->type == MY_RTSP_TYPE_EVENT) {
        return handleEvent(channel, header->event);
    }
    if (header->type == MY_RTSP_TYPE_FRAME && data) {
        return handleFrame(channel, static_cast<const RtspFrameInfo *>(record), data);
    }
    return 0;
}
