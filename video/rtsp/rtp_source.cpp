/*
 * Writes the payload of RTP packets straight into a buffer lent through getNextFrame.
 * handleRtpPacket tracks sequence and time, then the codec's processPayload picks deliverWhole,
 * deliverAggregated or takeFragment, which share the begin, append and complete steps. One
 * completed frame uses up the request, so the sink has to ask again, at the latest before the next
 * unit begins; units that begin with no request outstanding are dropped.
 */
#include "rtp_source.h"

#include <cstring>

#include "rtp_packet.h"
#include "rtp_payload_types.h"

RtpSource::RtpSource(unsigned clockFrequency) : clock(clockFrequency ? clockFrequency : 90000) {}

RtpSource::~RtpSource() = default;

void RtpSource::getNextFrame(uint8_t *buffer, unsigned size, AfterGettingFunc after, void *afterData,
                             OnCloseFunc close, void *closeData)
{
    to = buffer;
    maxSize = size;
    afterGetting = after;
    afterGettingData = afterData;
    onClose = close;
    onCloseData = closeData;
    awaiting = true;
}

void RtpSource::stopGettingFrames()
{
    awaiting = false;
    inFrame = false;
    afterGetting = nullptr;
    onClose = nullptr;
}

void RtpSource::handleClosure()
{
    // Taken out first because stopGettingFrames clears onClose; the handler then finds the source
    // idle.
    OnCloseFunc close = onClose;
    void *data = onCloseData;
    stopGettingFrames();
    if (close) {
        close(data);
    }
}

void RtpSource::handleRtpPacket(const uint8_t *data, size_t length)
{
    RtpPacket packet;
    if (!rtpParsePacket(data, length, &packet)) {
        return;
    }
    // Any number but the expected one counts as loss, so a late or repeated packet does too. The
    // expected number wraps from 65535 to 0.
    bool lost = seenAny && (packet.ssrc != lastSsrc || packet.sequenceNumber != expectedSequence);
    // A new sender has its own timestamp origin, so the time base starts afresh.
    if (!seenAny || packet.ssrc != lastSsrc) {
        gettimeofday(&baseTime, nullptr);
        extendedTimestamp = 0;
        lastTimestamp = packet.timestamp;
    }
    seenAny = true;
    lastSsrc = packet.ssrc;
    expectedSequence = uint16_t(packet.sequenceNumber + 1);
    // The signed 32-bit difference survives the wrap: from 0xFFFFFFF0 to 0x10 is +32, and a step
    // back is negative.
    extendedTimestamp += int32_t(packet.timestamp - lastTimestamp);
    lastTimestamp = packet.timestamp;
    currentTimestamp = packet.timestamp;
    processPayload(packet, lost);
}

struct timeval RtpSource::presentationTime() const
{
    // At 90000 Hz, 45000 ticks add 500000 microseconds.
    int64_t usec = int64_t(baseTime.tv_sec) * 1000000 + baseTime.tv_usec + extendedTimestamp * 1000000 / int64_t(clock);
    struct timeval result;
    result.tv_sec = time_t(usec / 1000000);
    result.tv_usec = suseconds_t(usec % 1000000);
    if (result.tv_usec < 0) {
        result.tv_usec += 1000000;
        result.tv_sec -= 1;
    }
    return result;
}

bool RtpSource::beginFrame()
{
    inFrame = awaiting;
    frameSize = 0;
    truncated = 0;
    return inFrame;
}

void RtpSource::appendToFrame(const uint8_t *data, size_t length)
{
    if (!inFrame) {
        return;
    }
    size_t room = maxSize - frameSize;
    size_t copied = length < room ? length : room;
    memcpy(to + frameSize, data, copied);
    frameSize += unsigned(copied);
    truncated += unsigned(length - copied);
}

void RtpSource::completeFrame(bool endOfAccessUnit)
{
    if (!inFrame) {
        return;
    }
    inFrame = false;
    // Cleared before the callback, which may call getNextFrame and set it again; the next unit of
    // the same packet then goes to the new buffer.
    awaiting = false;
    AfterGettingFunc after = afterGetting;
    if (after) {
        after(afterGettingData, frameSize, truncated, presentationTime(), endOfAccessUnit,
              currentTimestamp);
    }
}

void RtpSource::deliverWhole(const uint8_t *data, size_t length, bool endOfAccessUnit)
{
    if (beginFrame()) {
        appendToFrame(data, length);
        completeFrame(endOfAccessUnit);
    }
}

void RtpSource::deliverAggregated(const uint8_t *p, size_t length, size_t offset, bool endOfAccessUnit)
{
    while (offset + 2 <= length) {
        size_t size = size_t((p[offset] << 8) | p[offset + 1]);
        offset += 2;
        if (size == 0 || offset + size > length) {
            return;
        }
        // Fewer than two bytes left means no further size field: with length 10, a unit of 7 bytes
        // at offset 3 is the last.
        deliverWhole(p + offset, size, endOfAccessUnit && offset + size + 2 > length);
        offset += size;
    }
}

void RtpSource::takeFragment(bool start, bool end, const uint8_t *unitHeader, size_t headerLength,
                             const uint8_t *data, size_t length, bool endOfAccessUnit, bool packetLost)
{
    if (start) {
        abandonFrame();
        if (!beginFrame()) {
            return;
        }
        appendToFrame(unitHeader, headerLength);
    } else if (packetLost) {
        // With the frame abandoned, the remaining fragments fall through append and complete
        // without effect until the next start.
        abandonFrame();
        return;
    }
    appendToFrame(data, length);
    if (end) {
        completeFrame(endOfAccessUnit);
    }
}

void SimpleRtpSource::processPayload(const RtpPacket &packet, bool)
{
    deliverWhole(packet.payload, packet.payloadLength, packet.marker);
}

void H264RtpSource::processPayload(const RtpPacket &packet, bool packetLost)
{
    const uint8_t *p = packet.payload;
    size_t length = packet.payloadLength;
    if (length == 0) {
        return;
    }
    uint8_t type = p[0] & 0x1F;
    if (type >= H264_RTP_SINGLE_FIRST && type <= H264_RTP_SINGLE_LAST) {
        abandonFrame();
        deliverWhole(p, length, packet.marker);
    } else if (type == H264_RTP_STAP_A) {
        abandonFrame();
        deliverAggregated(p, length, 1, packet.marker);
    } else if (type == H264_RTP_FU_A && length > 2) {
        // The top three bits come from the first byte, the type from the second: 0x7C and 0x85
        // give 0x65.
        uint8_t header = uint8_t((p[0] & 0xE0) | (p[1] & 0x1F));
        takeFragment((p[1] & 0x80) != 0, (p[1] & 0x40) != 0, &header, 1, p + 2, length - 2, packet.marker,
                     packetLost);
    }
}

void H265RtpSource::processPayload(const RtpPacket &packet, bool packetLost)
{
    const uint8_t *p = packet.payload;
    size_t length = packet.payloadLength;
    if (length < 2) {
        return;
    }
    uint8_t type = (p[0] >> 1) & 0x3F;
    if (type < H265_RTP_AP) {
        abandonFrame();
        deliverWhole(p, length, packet.marker);
    } else if (type == H265_RTP_AP) {
        abandonFrame();
        deliverAggregated(p, length, 2, packet.marker);
    } else if (type == H265_RTP_FU && length > 3) {
        // The unit type replaces the packet type in bits 1 to 6: first byte 0x62 with third byte
        // 0x93 (type 19) gives 0x26.
        uint8_t header[2] = {uint8_t((p[0] & 0x81) | ((p[2] & 0x3F) << 1)), p[1]};
        takeFragment((p[2] & 0x80) != 0, (p[2] & 0x40) != 0, header, 2, p + 3, length - 3, packet.marker,
                     packetLost);
    }
}
