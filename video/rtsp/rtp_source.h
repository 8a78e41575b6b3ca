// The receiving end of one RTP stream: turns the packets of an interleaved channel
// into frames (for H.264 and H.265 one NAL unit each) and writes each straight into
// the buffer that its sink asked to fill.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

struct RtpPacket;

class RtpSource {
public:
    // endOfAccessUnit: the frame ended the RTP packet that carried the marker bit.
    typedef void (*AfterGettingFunc)(void *clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                     struct timeval presentationTime, bool endOfAccessUnit, uint32_t rtpTimestamp);
    typedef void (*OnCloseFunc)(void *clientData);

    explicit RtpSource(unsigned clockFrequency);
    virtual ~RtpSource();
    RtpSource(const RtpSource &) = delete;
    RtpSource &operator=(const RtpSource &) = delete;

    // One outstanding request at a time; the next frame is written to `to`.
    void getNextFrame(uint8_t *to, unsigned maxSize, AfterGettingFunc afterGetting, void *afterGettingData,
                      OnCloseFunc onClose, void *onCloseData);
    void stopGettingFrames();
    bool isCurrentlyAwaitingData() const { return awaiting; }

    void handleRtpPacket(const uint8_t *data, size_t length);
    // The stream is over: the sink's closure handler runs.
    void handleClosure();

    // Whether RTP from this synchronisation source has arrived (RTCP BYE is taken
    // only from active senders).
    bool activeSsrc(uint32_t *ssrc) const
    {
        *ssrc = lastSsrc;
        return seenAny;
    }

    // The codec-specific half: one RTP payload into frames through the helpers below.
    // packetLost tells that packets went missing before this one.
    virtual void processPayload(const RtpPacket &packet, bool packetLost) = 0;

protected:
    bool beginFrame();
    void appendToFrame(const uint8_t *data, size_t length);
    void completeFrame(bool endOfAccessUnit);
    void abandonFrame() { inFrame = false; }
    bool frameInProgress() const { return inFrame; }
    void deliverWhole(const uint8_t *data, size_t length, bool endOfAccessUnit);
    // The units of an aggregation packet from offset on (a 16-bit size before
    // each), each a frame; the last one ends the access unit when the packet does.
    void deliverAggregated(const uint8_t *payload, size_t length, size_t offset, bool endOfAccessUnit);
    // One fragment of a fragmented NAL unit: the start fragment opens the frame
    // with the unit's header (rebuilt from the fragment's), a lost packet before a
    // later fragment drops the unit, the end fragment completes it.
    void takeFragment(bool start, bool end, const uint8_t *unitHeader, size_t headerLength, const uint8_t *data,
                      size_t length, bool endOfAccessUnit, bool packetLost);

private:
    // Wall-clock time of the current packet: the first packet's arrival plus the
    // RTP time since.
    struct timeval presentationTime() const;

    unsigned clock;
    uint8_t *to = nullptr;
    unsigned maxSize = 0;
    bool awaiting = false;
    AfterGettingFunc afterGetting = nullptr;
    void *afterGettingData = nullptr;
    OnCloseFunc onClose = nullptr;
    void *onCloseData = nullptr;

    bool inFrame = false;
    unsigned frameSize = 0;
    unsigned truncated = 0;
    uint32_t currentTimestamp = 0;

    bool seenAny = false;
    uint32_t lastSsrc = 0;
    uint16_t expectedSequence = 0;
    uint32_t lastTimestamp = 0;
    int64_t extendedTimestamp = 0;
    struct timeval baseTime {};
};

// One frame per RTP payload: what other media (audio, ...) give their sink.
class SimpleRtpSource : public RtpSource {
public:
    using RtpSource::RtpSource;
    void processPayload(const RtpPacket &packet, bool packetLost) override;
};

// H.264 (RFC 6184): single NAL unit, STAP-A and FU-A packets; one NAL unit per frame.
class H264RtpSource : public RtpSource {
public:
    using RtpSource::RtpSource;
    void processPayload(const RtpPacket &packet, bool packetLost) override;
};

// H.265 (RFC 7798, without DONL): single NAL unit, AP and FU packets.
class H265RtpSource : public RtpSource {
public:
    using RtpSource::RtpSource;
    void processPayload(const RtpPacket &packet, bool packetLost) override;
};
