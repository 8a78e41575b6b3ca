// RTP (RFC 3550) fixed header and the RTCP packets the client reads.
#pragma once

#include <cstddef>
#include <cstdint>

struct RtpPacket {
    bool marker;
    uint8_t payloadType;
    uint16_t sequenceNumber;
    uint32_t timestamp;
    uint32_t ssrc;
    const uint8_t *payload;
    size_t payloadLength;
};

// False for anything that is not a well-formed RTP version 2 packet (CSRC list,
// header extension and padding are skipped over).
bool rtpParsePacket(const uint8_t *data, size_t length, RtpPacket *packet);

// Whether a compound RTCP packet holds a BYE that names ssrc.
bool rtcpHasByeFor(const uint8_t *data, size_t length, uint32_t ssrc);
