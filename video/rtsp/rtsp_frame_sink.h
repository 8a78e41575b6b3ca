// The frame sink of one subsession: keeps the stream's parameter sets, reads the
// picture size from each sequence parameter set, gathers the slices of a picture
// and hands each picture to the frame callback (key pictures with the parameter
// sets in front), straight from its receive buffer. A key picture is one decoding
// can start at: H.264 IDR, recovery point or I picture behind its parameter sets;
// H.265 IDR, CRA or BLA.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

#include "my_rtsp_client.h"
#include "rtsp_media_sink.h"

class RtspMediaSubsession;
class RtspTaskScheduler;
struct H264Stream;
struct H265Stream;
struct MyRtspClient;

class MySink : public RtspMediaSink {
public:
    typedef void (*FrameCallback)(RtspFrameInfo *record, uint8_t *data, MyRtspClient *owner);
    enum {
        PARAM_SET_ROOM = 256, // room for the parameter sets in front of a picture
        START_CODE_LENGTH = 4,
        MIN_FRAME_BYTES = 64,
    };

    // maxFrameBytes: the largest picture it delivers (with start codes, parameter
    // sets not counted); a larger one is dropped whole.
    static MySink *createNew(RtspTaskScheduler &env, RtspMediaSubsession &subsession, const char *streamId,
                             uint32_t maxFrameBytes = MY_RTSP_DEFAULT_MAX_FRAME_BYTES);
    ~MySink() override;

    int setFrameCallback(FrameCallback callback, MyRtspClient *owner);
    // The owner's SDP parameter sets, referred to (not owned); the VPS is H.265's.
    void setSdpParameterSets(const uint8_t *vps, int32_t vpsLength, const uint8_t *sps, int32_t spsLength,
                             const uint8_t *pps, int32_t ppsLength);

    // For a source-less test: one received NAL unit, as the RTP source hands it over.
    void deliverNalUnit(const uint8_t *nal, unsigned size, bool endOfAccessUnit, uint32_t rtpTimestamp);

private:
    MySink(RtspMediaSubsession &subsession, const char *streamId, uint32_t maxFrameBytes);
    bool continuePlaying() override;
    static void afterGettingFrame(void *clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                  struct timeval presentationTime, bool endOfAccessUnit, uint32_t rtpTimestamp);
    void afterGettingFrame(unsigned frameSize, unsigned truncatedBytes, struct timeval presentationTime,
                           bool endOfAccessUnit, uint32_t rtpTimestamp);
    void flushPicture();
    // The picture being gathered does not fit: it and its further slices are dropped.
    void dropPicture(uint32_t rtpTimestamp);
    void resetPictureKind();
    // One more unit of the picture, just received behind what is gathered.
    void addToPicture(unsigned unitLength, struct timeval presentationTime, uint32_t rtpTimestamp);
    // An H.264 SEI unit with a recovery point message.
    bool carriesRecoveryPoint(const uint8_t *nal, unsigned size);
    // An H.264 slice of an I (or SI) picture.
    bool isIntraSlice(const uint8_t *nal, unsigned size);
    void readPictureParameters(const uint8_t *nal, unsigned size);
    // Bytes a unit starting at the next free place may have.
    unsigned roomForUnit() { return unsigned(receiveBufferSize - (unitStart() + START_CODE_LENGTH - receiveBuffer)); }
    bool keepParameterSet(int which, const uint8_t *unit, unsigned length);
    // The picture size and the reference pictures the stream needs, from an SPS.
    void readSequenceFormat(const uint8_t *nal, unsigned size);
    // Whether the SDP gave every set the codec needs, and they fit in front of a picture.
    bool sdpSetsUsable() const;
    uint8_t *unitStart() { return receiveBuffer + PARAM_SET_ROOM + pictureLength; }

    enum { SET_VPS, SET_SPS, SET_PPS, SET_COUNT };

    size_t receiveBufferSize; // the parameter set room and the largest picture
    uint8_t *receiveBuffer;
    // The kept parameter sets, each with its start code; together they always fit
    // the room in front of a picture.
    uint8_t *paramSets[SET_COUNT];
    int32_t paramSetLength[SET_COUNT];
    unsigned pictureLength = 0; // bytes of the picture gathered so far, from the room's end
    bool pictureIsIdr = false; // a random-access picture (H.264: IDR or recovery point)
    bool pictureIsLeading = false;
    bool pictureHasSlice = false;
    // H.264 parameter sets came in band right before this picture, and all its slices
    // so far are intra.
    bool pictureAfterSets = false;
    bool pictureAllIntra = false;
    bool setsBeforePicture = false; // in band since the last picture began
    bool pictureDropped = false; // the rest of the picture at pictureTimestamp is not kept
    uint32_t pictureTimestamp = 0;
    struct timeval picturePresentationTime {};
    bool isVideo;
    int codec; // 0 none, else MY_RTSP_CODEC_*
    RtspMediaSubsession &subsession;
    std::string streamId;
    RtspFrameInfo frameInfo;
    H265Stream *h265Parser;
    H264Stream *h264Parser;
    FrameCallback frameCallback = nullptr;
    MyRtspClient *frameCallbackOwner = nullptr;
    const uint8_t *sdpSets[SET_COUNT] = {nullptr, nullptr, nullptr};
    int32_t sdpSetLength[SET_COUNT] = {0, 0, 0};
};
