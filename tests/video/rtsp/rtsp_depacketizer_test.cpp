// RTP payloads into NAL units (H.264 RFC 6184, H.265 RFC 7798), RTCP BYE, and the
// SDP's parameter sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "rtp_packet.h"
#include "rtp_source.h"
#include "rtsp_session_client.h"

namespace {
typedef std::vector<uint8_t> Bytes;

// One delivery as the callback reported it. The bytes are an own copy, so a unit stays readable
// after the collector's buffer is filled again.
struct Unit {
    Bytes bytes;
    bool endOfAccessUnit;
    uint32_t timestamp;
};

// Stands for a sink: always asks for the next unit, like the frame sink does.
class Collector {
public:
    // Makes the first request at once, so a buffer is already on offer when the first packet is
    // fed. The source is held by reference and must outlive the collector; the tests declare it
    // first for that reason.
    explicit Collector(RtpSource &s) : source(s) { request(); }
    void request() { source.getNextFrame(buffer, sizeof buffer, after, this, nullptr, nullptr); }
    // Runs once for each unit. The bytes are copied out before the next request, because that
    // request offers the same buffer again. Asking from inside the callback also lets one packet
    // give several units: the STAP-A below yields two from a single feed().
    static void after(void *data, unsigned size, unsigned, struct timeval, bool end, uint32_t timestamp)
    {
        Collector *self = static_cast<Collector *>(data);
        self->units.push_back({Bytes(self->buffer, self->buffer + size), end, timestamp});
        self->request();
    }
    RtpSource &source;
    uint8_t buffer[4096];
    std::vector<Unit> units;
};

// Builds a packet with the plain 12-byte header: version 2, no padding, no extension, no CSRC.
// Fields go out in network byte order, so timestamp 200 ends in the bytes 0, 0, 0, 0xC8. Sequence
// numbers are left to the caller, which is how a test creates a gap.
Bytes rtp(uint16_t sequence, uint32_t timestamp, bool marker, const Bytes &payload, uint32_t ssrc = 0x01020304)
{
    // The second byte is payload type 96 (0x60), with the marker bit 0x80 added for the last
    // packet of a picture: 0xE0.
    const uint8_t header[12] = {0x80, uint8_t(marker ? 0xE0 : 0x60), uint8_t(sequence >> 8), uint8_t(sequence),
                                uint8_t(timestamp >> 24), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8),
                                uint8_t(timestamp), uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8),
                                uint8_t(ssrc)};
    Bytes packet(sizeof header + payload.size());
    std::copy(header, header + sizeof header, packet.begin());
    std::copy(payload.begin(), payload.end(), packet.begin() + sizeof header);
    return packet;
}

// Units come out during this call, with no event loop, so the tests can check the collector right
// after it.
void feed(RtpSource &source, const Bytes &packet) { source.handleRtpPacket(packet.data(), packet.size()); }
} // namespace

TEST(RtpPacket, HeaderWithCsrcExtensionAndPaddingIsSkipped)
{
    // 0xB1 is version 2 with the padding and extension bits set and one CSRC. The payload starts
    // at 12 + 4 (CSRC) + 4 (extension header) + 4 (one extension word) = 24. The last byte says 2
    // bytes of padding, itself included, so 28 - 24 - 2 leaves a payload of 2.
    Bytes packet{0xB1, 0x60, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7, /*csrc*/ 1, 2, 3, 4,
                 /*extension*/ 0xBE, 0xDE, 0, 1, 9, 9, 9, 9, /*payload*/ 0x65, 0xAA, /*padding*/ 0, 2};
    RtpPacket parsed;
    ASSERT_TRUE(rtpParsePacket(packet.data(), packet.size(), &parsed));
    EXPECT_EQ(parsed.payloadLength, 2u);
    EXPECT_EQ(parsed.payload[0], 0x65);
    EXPECT_EQ(parsed.timestamp, 9u);
    EXPECT_EQ(parsed.ssrc, 7u);
    // One byte less than the fixed header must be refused.
    EXPECT_FALSE(rtpParsePacket(packet.data(), 11, &parsed));
    // The padding bit is set and the last byte claims 40 bytes, but only 2 follow the header.
    // Subtracting without a check would give a negative length.
    Bytes badPadding{0xA0, 0x60, 0, 1, 0, 0, 0, 9, 0, 0, 0, 7, 0x65, 40};
    EXPECT_FALSE(rtpParsePacket(badPadding.data(), badPadding.size(), &parsed));
}

TEST(RtpPacket, ByeIsFoundForItsSenderOnly)
{
    // Two RTCP packets of 8 bytes each: a receiver report (201), then a BYE (203) naming source 7.
    // The length field counts 32-bit words less one, so 1 means (1 + 1) * 4 = 8 bytes, and the
    // parser has to step over the first packet to reach the second.
    const uint8_t compound[] = {0x80, 201, 0, 1, 0, 0, 0, 7, 0x81, 203, 0, 1, 0, 0, 0, 7};
    EXPECT_TRUE(rtcpHasByeFor(compound, sizeof compound, 7));
    EXPECT_FALSE(rtcpHasByeFor(compound, sizeof compound, 8));
    EXPECT_FALSE(rtcpHasByeFor(compound, 12, 7)); // cut short
}

TEST(H264RtpSource, SingleStapAndFragmentedUnits)
{
    H264RtpSource source(90000);
    Collector out(source);
    feed(source, rtp(1, 100, false, {0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x68, 0xCE}));  // STAP-A: SPS, PPS
    // The NAL header is rebuilt from two bytes: the top three bits of 0x7C (0x60) and the low five
    // of the FU header 0x85 (type 5) give 0x65. Bit 0x80 of the FU header marks the start and 0x40
    // the end.
    feed(source, rtp(2, 100, false, {0x7C, 0x85, 1, 2, 3}));                             // FU-A start, IDR
    feed(source, rtp(3, 100, false, {0x7C, 0x05, 4, 5}));                                // middle
    feed(source, rtp(4, 100, true, {0x7C, 0x45, 6}));                                    // end, marker
    feed(source, rtp(5, 200, true, {0x41, 9, 9}));                                       // single NAL unit
    // Five packets make four units: two from the STAP-A, one from the three fragments and one sent
    // singly.
    ASSERT_EQ(out.units.size(), 4u);
    EXPECT_EQ(out.units[0].bytes, (Bytes{0x67, 0x42}));
    EXPECT_FALSE(out.units[0].endOfAccessUnit);
    EXPECT_EQ(out.units[1].bytes, (Bytes{0x68, 0xCE}));
    EXPECT_EQ(out.units[2].bytes, (Bytes{0x65, 1, 2, 3, 4, 5, 6}));
    // The marker of the packet with the last fragment passes to the whole unit.
    EXPECT_TRUE(out.units[2].endOfAccessUnit);
    EXPECT_EQ(out.units[3].bytes, (Bytes{0x41, 9, 9}));
    EXPECT_EQ(out.units[3].timestamp, 200u);
}

// Each sequence fed here is broken in a different way, and none may leave a partial unit behind.
// Joining across the gap, for instance, would give 0x65, 1, 3, which looks like a valid slice.
TEST(H264RtpSource, FragmentWithALostPacketIsDropped)
{
    H264RtpSource source(90000);
    Collector out(source);
    feed(source, rtp(1, 100, false, {0x7C, 0x85, 1}));
    feed(source, rtp(3, 100, true, {0x7C, 0x45, 3})); // 2 went missing
    feed(source, rtp(4, 200, false, {0x7C, 0x05, 4})); // continuation without a start
    feed(source, rtp(5, 200, true, {0x7C, 0x45, 5}));
    // The size field announces 9 bytes where 1 is left.
    feed(source, rtp(6, 300, true, {0x78, 0x00, 0x09, 0x41})); // STAP-A with a size past its end
    EXPECT_TRUE(out.units.empty());
}

// H.265 has a two-byte NAL header with the type in bits 1 to 6 of the first byte: 0x60 is type 48
// (aggregation) and 0x62 is type 49 (fragmentation).
TEST(H265RtpSource, SingleAggregationAndFragmentationUnits)
{
    H265RtpSource source(90000);
    Collector out(source);
    feed(source, rtp(1, 10, false, {0x60, 0x01, 0, 3, 0x40, 0x01, 0xAA, 0, 2, 0x42, 0x01})); // AP: VPS, SPS
    // The type comes from the FU header: 0x94 & 0x3F = 20, shifted left by one gives 0x28. The
    // second header byte, 0x01, is kept, so the unit starts 0x28, 0x01.
    feed(source, rtp(2, 10, false, {0x62, 0x01, 0x94, 1, 2}));                             // FU start, type 20
    feed(source, rtp(3, 10, true, {0x62, 0x01, 0x54, 3}));                                 // FU end
    feed(source, rtp(4, 20, true, {0x2A, 0x01, 7}));                                       // CRA, single
    ASSERT_EQ(out.units.size(), 4u);
    EXPECT_EQ(out.units[0].bytes, (Bytes{0x40, 0x01, 0xAA}));
    EXPECT_EQ(out.units[1].bytes, (Bytes{0x42, 0x01}));
    EXPECT_EQ(out.units[2].bytes, (Bytes{0x28, 0x01, 1, 2, 3}));
    EXPECT_TRUE(out.units[2].endOfAccessUnit);
    EXPECT_EQ(out.units[3].bytes, (Bytes{0x2A, 0x01, 7}));
}

TEST(RtpSource, UnitLargerThanTheBufferIsTruncatedNotOverrun)
{
    H264RtpSource source(90000);
    uint8_t buffer[8] = {};
    unsigned gotSize = 0, gotTruncated = 0;
    struct Result {
        unsigned *size, *truncated;
    } result{&gotSize, &gotTruncated};
    // Only 4 of the 8 bytes are offered, so the rest can show an overrun. The lambda captures
    // nothing, as it must convert to a plain function pointer, and gets its results out through
    // the data argument.
    source.getNextFrame(buffer, 4, [](void *d, unsigned size, unsigned truncated, struct timeval, bool, uint32_t) {
        *static_cast<Result *>(d)->size = size;
        *static_cast<Result *>(d)->truncated = truncated;
    }, &result, nullptr, nullptr);
    feed(source, rtp(1, 1, true, {0x41, 1, 2, 3, 4, 5}));
    EXPECT_EQ(gotSize, 4u);
    EXPECT_EQ(gotTruncated, 2u);
    // The unit's fifth byte is 4, so a zero here shows that writing stopped at the offered size.
    EXPECT_EQ(buffer[4], 0);
}

// RFC 7798: each set a parameter of its own; of a list, the first.
TEST(SdpParameterSets, H265SetsAreTakenFromTheirOwnParameters)
{
    const std::string vps = "QAEMAf//AWAAAAMAkAAAAwAAAwA8koCQ";
    const std::string sps = "QgEBAWAAAAMAkAAAAwAAAwA8oAoIDxZZKkkyvAWgIAAAAwAgAAADAyE=";
    const std::string pps = "RAHBcrRiQA==";
    // The found cases vary the order, the spacing and the line end. The third puts a second entry
    // in two of the lists; a PPS length of 7 rather than 41 shows that the first was used.
    struct Case {
        std::string sdp;
        bool found;
    } cases[] = {
        {"a=fmtp:96 sprop-vps=" + vps + "; sprop-sps=" + sps + "; sprop-pps=" + pps + "\r\n", true},
        {"a=fmtp:96 profile-id=1;sprop-pps=" + pps + ";sprop-sps=" + sps + ";sprop-vps=" + vps, true},
        {"a=fmtp:96 sprop-vps=" + vps + "," + vps + ";sprop-sps=" + sps + ";sprop-pps=" + pps + "," + sps + "\r\n", true},
        {"a=fmtp:96 sprop-vps=" + vps + ";sprop-sps=" + sps + "\r\n", false}, // no PPS
        {"a=fmtp:96 sprop-vps=;sprop-sps=" + sps + ";sprop-pps=" + pps + "\r\n", false},
        {"a=fmtp:96 sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==\r\n", false},
    };
    for (const Case &c : cases) {
        // Null and zero at the start, so a parse that fails leaves values that can still be
        // checked and passed to free().
        uint8_t *sets[3] = {nullptr, nullptr, nullptr};
        int32_t lengths[3] = {0, 0, 0};
        EXPECT_EQ(parseSdpH265ParameterSets(c.sdp.c_str(), &sets[0], &lengths[0], &sets[1], &lengths[1], &sets[2],
                                            &lengths[2]),
                  c.found)
            << c.sdp;
        if (c.found) {
            EXPECT_EQ(lengths[0], 24) << c.sdp;
            EXPECT_EQ(lengths[1], 41) << c.sdp;
            EXPECT_EQ(lengths[2], 7) << c.sdp;
            for (int i = 0; i < 3; i++) {
                // H.265 types 32, 33 and 34 are VPS, SPS and PPS, which catches sets returned in
                // the wrong slots.
                EXPECT_EQ((sets[i][0] >> 1) & 0x3F, 32 + i) << c.sdp;
            }
        } else {
            // A partial find counts as none: the case without a PPS has a VPS and an SPS, yet no
            // length may be reported.
            EXPECT_EQ(lengths[0] + lengths[1] + lengths[2], 0) << c.sdp;
        }
        // The caller owns the decoded sets and releases them with free().
        for (uint8_t *set : sets) {
            free(set);
        }
    }
}

TEST(SdpParameterSets, TakenFromTheFirstAttribute)
{
    // The lengths follow from the base64 text: 16 characters with two pads decode to 10 bytes, and
    // 8 with two pads to 4. The list may end at a line end, a semicolon or the end of the string.
    // In the fourth case the comma on the next line must not be taken for the separator.
    struct Case {
        const char *sdp;
        bool found;
        int spsLength, ppsLength;
    } cases[] = {
        {"a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==\r\n", true, 10, 4},
        {"a=fmtp:96 sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==;profile-level-id=42001f\r\n", true, 10, 4},
        {"a=fmtp:96 sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==", true, 10, 4},
        {"a=fmtp:96 sprop-parameter-sets=Z0IAH5WoFAFuQA==\r\na=x:1,2\r\n", false, 0, 0}, // no comma of its own
        {"a=fmtp:96 packetization-mode=1\r\n", false, 0, 0},
    };
    for (const Case &c : cases) {
        uint8_t *sps = nullptr, *pps = nullptr;
        int32_t spsLength = 0, ppsLength = 0;
        EXPECT_EQ(parseSdpParameterSets(c.sdp, &sps, &spsLength, &pps, &ppsLength), c.found) << c.sdp;
        EXPECT_EQ(spsLength, c.spsLength) << c.sdp;
        EXPECT_EQ(ppsLength, c.ppsLength) << c.sdp;
        if (c.found) {
            EXPECT_EQ(sps[0], 0x67);
            EXPECT_EQ(pps[0], 0x68);
        }
        free(sps);
        free(pps);
    }
}
