// The packet types of the H.264 and H.265 RTP payload formats, by the names their RFCs
// give them: the type field of the first payload byte(s) names a packet that carries
// one NAL unit, several (aggregation) or a piece of one (fragmentation).
#pragma once

#include <cstdint>

enum : uint8_t {
    // RFC 6184: nal_unit_type 1-23 is a single NAL unit packet.
    H264_RTP_SINGLE_FIRST = 1,
    H264_RTP_SINGLE_LAST = 23,
    H264_RTP_STAP_A = 24, // single-time aggregation packet
    H264_RTP_FU_A = 28,   // fragmentation unit
    // RFC 7798: types below 48 are single NAL unit packets.
    H265_RTP_AP = 48, // aggregation packet
    H265_RTP_FU = 49, // fragmentation unit
};
