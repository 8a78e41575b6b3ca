// The in-house RTSP client library: one RTSP session per handle, run by the
// handle's own client thread. Every frame and every session event reaches the
// owner through one callback, on that thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct MyRtspClient;

enum {
    MY_RTSP_TYPE_FRAME = 768,
    MY_RTSP_TYPE_EVENT = 770,
};

enum {
    MY_RTSP_EVENT_CONNECTING = 0,
    MY_RTSP_EVENT_CONNECT_SUCCESS = 1,
    MY_RTSP_EVENT_USERNAME_PASSWORD_ERROR = 3,
    MY_RTSP_EVENT_DESCRIBE_FAILED = 5,
    MY_RTSP_EVENT_SETUP_FAILED = 6,
    MY_RTSP_EVENT_STREAM_ENDED = 7,
    MY_RTSP_EVENT_RECV_TIMEOUT = 8,
};

enum {
    MY_RTSP_CODEC_H264 = 256,
    MY_RTSP_CODEC_H265 = 257,
};

// Frame kinds. A key frame is a random-access picture (H.264 IDR; H.265 IDR, CRA or
// BLA) with the stream's parameter sets in front; decoding can start at it. A
// leading frame (H.265 RASL) refers to pictures before the key frame it follows, so
// it cannot be decoded when decoding starts at that key frame.
enum {
    MY_RTSP_FRAME_IDR = 1024,
    MY_RTSP_FRAME_NON_IDR = 1025,
    MY_RTSP_FRAME_LEADING = 1026,
};

enum {
    MY_RTSP_PARAM_STREAM_USING_TCP = 256,
    MY_RTSP_PARAM_257 = 257,
    MY_RTSP_PARAM_258 = 258,
    MY_RTSP_PARAM_259 = 259,
    MY_RTSP_PARAM_KEEP_ALIVE = 260,
    MY_RTSP_PARAM_VERBOSITY = 261,
};
enum { MY_RTSP_PARAM_FIRST = MY_RTSP_PARAM_STREAM_USING_TCP, MY_RTSP_PARAM_COUNT = 6 };

// Keep-alive modes (parameter 260): 0 none, 2 GET_PARAMETER when the server offers
// it (else OPTIONS), any other value OPTIONS.
enum { MY_RTSP_KEEP_ALIVE_OFF = 0, MY_RTSP_KEEP_ALIVE_GET_PARAMETER = 2 };

struct MyRtspMsgHeader {
    uint32_t reserved; // not set
    uint32_t type;
    uint32_t event;
};

struct RtspEventInfo {
    MyRtspMsgHeader header;
};

struct RtspFrameInfo {
    MyRtspMsgHeader header;
    uint32_t codec;
    uint32_t kind;
    uint32_t length;
    uint16_t width;
    uint16_t height;
    uint32_t vpsLength;
    uint32_t spsLength;
    uint32_t ppsLength;
    uint32_t timeUsec;
    uint32_t timeSec;
    // Reference pictures the stream needs, from the last parsed SPS: H.264's
    // max_num_ref_frames, H.265's sps_max_dec_pic_buffering (of its highest sub-layer).
    uint32_t refFrames;
};
static_assert(sizeof(MyRtspMsgHeader) == 12, "three 32-bit words");
static_assert(sizeof(RtspEventInfo) == 12, "the header alone");
static_assert(offsetof(RtspFrameInfo, codec) == 12, "frame description follows the header");
static_assert(offsetof(RtspFrameInfo, width) == 24 && offsetof(RtspFrameInfo, height) == 26, "16-bit size");
static_assert(offsetof(RtspFrameInfo, timeSec) == 44 && offsetof(RtspFrameInfo, refFrames) == 48 &&
                  sizeof(RtspFrameInfo) == 52,
              "RtspFrameInfo layout");

// record begins with MyRtspMsgHeader; data is the frame (Annex B) for a frame
// record and null for an event. Record and data are valid only during the call.
// The result is ignored.
typedef int32_t (*MyRtspClientCallback)(void *handle, void *record, uint8_t *data, void *user);

// Calling order: Create, SetCallback, SetParam as needed, OpenStream; later
// CloseStream, then Destroy. Every call with a null handle returns -1.
MyRtspClient *MyRtspClientCreate();
int MyRtspClientSetParam(MyRtspClient *handle, uint32_t id, uint32_t value);
int MyRtspClientSetCallback(MyRtspClient *handle, MyRtspClientCallback callback, void *user);
// The largest picture a frame may carry (its bytes with start codes, parameter sets
// in front not counted): the sinks are made to hold it whole, and a larger picture
// is dropped whole, never cut. MY_RTSP_DEFAULT_MAX_FRAME_BYTES until set; set it
// before MyRtspClientOpenStream. -1 for 0 or a handle that is null.
enum { MY_RTSP_DEFAULT_MAX_FRAME_BYTES = 512 * 1024 };
int MyRtspClientSetMaxFrameSize(MyRtspClient *handle, uint32_t bytes);
// Starts the client thread. -1 without a url, when the scheduling attributes cannot
// be set, or when the thread cannot be created.
int MyRtspClientOpenStream(MyRtspClient *handle, const char *url, const char *username, const char *password);
int MyRtspClientCloseStream(MyRtspClient *handle);
int MyRtspClientDestroy(MyRtspClient *handle);

// Process-wide: whether client threads ask for FIFO real-time priority (on by
// default). Tests and hosts without the privilege turn it off, here or with
// KBD_RTSP_REALTIME=0 in the environment.
void MyRtspClientSetRealtimePriority(bool enabled);
