/*
 * Reads the two kinds of packet an interleaved channel carries, checking each length field against
 * the bytes at hand before using it. Nothing is copied: the payload pointer leads into the
 * caller's buffer and lives as long as that does.
 */
#include "rtp_packet.h"

namespace {
uint32_t read32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
enum { RTP_HEADER_LENGTH = 12, RTCP_BYE = 203 };
} // namespace

bool rtpParsePacket(const uint8_t *data, size_t length, RtpPacket *packet)
{
    if (length < RTP_HEADER_LENGTH || (data[0] >> 6) != 2) {
        return false;
    }
    size_t offset = RTP_HEADER_LENGTH + 4u * (data[0] & 0x0F);
    if (data[0] & 0x10) {
        if (length < offset + 4) {
            return false;
        }
        // The extension's length field counts 32-bit words after its own four bytes: a value of 3
        // moves offset on by 16.
        offset += 4 + 4u * ((data[offset + 2] << 8) | data[offset + 3]);
    }
    size_t end = length;
    if (data[0] & 0x20) {
        uint8_t padding = data[length - 1];
        if (padding == 0 || padding > length) {
            return false;
        }
        end -= padding;
    }
    // Without this check payloadLength would wrap around; an empty payload passes.
    if (offset > end) {
        return false;
    }
    packet->marker = (data[1] & 0x80) != 0;
    packet->payloadType = data[1] & 0x7F;
    packet->sequenceNumber = uint16_t((data[2] << 8) | data[3]);
    packet->timestamp = read32(data + 4);
    packet->ssrc = read32(data + 8);
    packet->payload = data + offset;
    packet->payloadLength = end - offset;
    return true;
}

bool rtcpHasByeFor(const uint8_t *data, size_t length, uint32_t ssrc)
{
    size_t offset = 0;
    while (offset + 4 <= length) {
        const uint8_t *p = data + offset;
        if ((p[0] >> 6) != 2) {
            return false;
        }
        // The field holds the size in words less one, so 6 means 28 bytes.
        size_t packetLength = 4 * (size_t((p[2] << 8) | p[3]) + 1);
        if (offset + packetLength > length) {
            return false;
        }
        if (p[1] == RTCP_BYE) {
            unsigned count = p[0] & 0x1F;
            // The source count is bounded by the packet too: 8 bytes hold one source, even if
            // count says 3.
            for (unsigned i = 0; i < count && 4 + 4 * (i + 1) <= packetLength; i++) {
                if (read32(p + 4 + 4 * i) == ssrc) {
                    return true;
                }
            }
        }
        offset += packetLength;
    }
    return false;
}
