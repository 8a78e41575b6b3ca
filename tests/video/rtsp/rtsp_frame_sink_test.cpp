// The frame sink: parameter sets in front of key pictures, the slices of a picture
// together, the picture size from the SPS, the SDP's sets as a fallback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtsp_camera.h"
#include "rtsp_frame_sink.h"
#include "rtsp_media_session.h"
#include "rtsp_recorder.h"
#include "rtsp_task_scheduler.h"

namespace {
typedef std::vector<uint8_t> Bytes;
// Four-byte Annex B start code. The lengths the sink reports for parameter sets count it, hence
// the size() + 4 in the checks below.
const Bytes startCode{0, 0, 0, 1};

// Collects the frames the sink hands out. The callback is static, so its owner argument carries
// the address of this object; nothing here uses it as a client.
struct Frames {
    std::vector<RecordedFrame> list;
    static void callback(RtspFrameInfo *record, uint8_t *data, MyRtspClient *owner)
    {
        Frames *self = reinterpret_cast<Frames *>(owner);
        RecordedFrame frame;
        frame.info = *record;
        frame.data.assign(data, data + record->length);
        self->list.push_back(frame);
    }
};

// Builds the bytes expected from the sink: each unit behind its own start code, in the order
// given. Units of 4 and 3 bytes give 4 + 4 + 4 + 3 = 15 bytes.
Bytes annexB(std::initializer_list<const Bytes *> units)
{
    Bytes out;
    for (const Bytes *unit : units) {
        out.insert(out.end(), startCode.begin(), startCode.end());
        out.insert(out.end(), unit->begin(), unit->end());
    }
    return out;
}

class FrameSinkTest : public ::testing::Test {
protected:
    // Each test calls this once before it delivers anything. The SDP has a single media section,
    // so subsession 0 is the one under test, and its rtpmap line names the codec.
    void makeSink(const std::string &medium, const std::string &codec,
                  uint32_t maxFrameBytes = MY_RTSP_DEFAULT_MAX_FRAME_BYTES)
    {
        std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\nm=" + medium + " 0 RTP/AVP 96\r\n" +
                          "a=rtpmap:96 " + codec + "/90000\r\n";
        session.reset(RtspMediaSession::createNew(sdp.c_str()));
        ASSERT_TRUE(session && session->hasSubsessions());
        sink.reset(MySink::createNew(*scheduler, session->subsession(0), "rtsp://127.0.0.1/x", maxFrameBytes));
        ASSERT_TRUE(sink);
        sink->setFrameCallback(Frames::callback, reinterpret_cast<MyRtspClient *>(&frames));
    }
    // Hands over one unit without a start code. Units with the same timestamp belong to one
    // picture, and end is the marker on its last unit.
    void deliver(const Bytes &nal, bool end, uint32_t timestamp)
    {
        sink->deliverNalUnit(nal.data(), unsigned(nal.size()), end, timestamp);
    }
    // The first units of a given type of a clip.
    static Bytes unitOf(const std::string &clip, bool h265, unsigned type)
    {
        for (const auto &picture : RtspCamera::loadClip(std::string(KBD_RTSP_FIXTURE_DIR) + "/" + clip, h265)) {
            for (const auto &nal : picture.nalUnits) {
                // H.265 keeps the type in the six bits above the lowest bit, H.264 in the low
                // five: 0x4E gives 39 and 0x65 gives 5.
                if ((h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F) == type) {
                    return nal;
                }
            }
        }
        return {};
    }

    // Members are destroyed in reverse order: the sink before the session whose subsession it was
    // made from, the session before the scheduler.
    std::unique_ptr<RtspTaskScheduler> scheduler{RtspTaskScheduler::createNew(10000)};
    std::unique_ptr<RtspMediaSession> session;
    std::unique_ptr<MySink> sink;
    Frames frames;
};
} // namespace

TEST_F(FrameSinkTest, H264SlicesOfAKeyPictureGoOutTogetherBehindTheParameterSets)
{
    makeSink("video", "H264");
    Bytes sps = unitOf("h264_320x240.h264", false, 7);
    Bytes pps = unitOf("h264_320x240.h264", false, 8);
    Bytes sei{0x06, 0x05, 0x01, 0x80};
    // By the low five bits 0x65 is type 5, an IDR slice, and 0x41 is type 1, a non-IDR slice. The
    // second byte opens the slice header: the leading 1 bit of 0x88 means first macroblock 0,
    // while 0x40 starts with 010, macroblock 1, so idr2 is a further slice of the same picture.
    Bytes idr1{0x65, 0x88, 1, 2}, idr2{0x65, 0x40, 3}, slice{0x41, 0x9A, 5};
    deliver(sps, false, 100);
    deliver(pps, false, 100);
    deliver(sei, false, 100);
    deliver(idr1, false, 100);
    deliver(idr2, true, 100);
    // 3600 ticks later, 40 ms on the 90000 Hz clock, so this is the next picture.
    deliver(slice, true, 3700);
    ASSERT_EQ(frames.list.size(), 2u);
    const RecordedFrame &key = frames.list[0];
    EXPECT_EQ(key.info.header.type, unsigned(MY_RTSP_TYPE_FRAME));
    EXPECT_EQ(key.info.codec, unsigned(MY_RTSP_CODEC_H264));
    EXPECT_EQ(key.info.kind, unsigned(MY_RTSP_FRAME_IDR));
    EXPECT_EQ(key.info.width, 320);
    EXPECT_EQ(key.info.height, 240);
    EXPECT_EQ(key.info.refFrames, 3u); // the SPS's max_num_ref_frames
    EXPECT_EQ(key.info.spsLength, sps.size() + 4);
    EXPECT_EQ(key.info.ppsLength, pps.size() + 4);
    // The user data SEI is absent from the expected bytes: it is not passed on.
    EXPECT_EQ(key.data, annexB({&sps, &pps, &idr1, &idr2}));
    EXPECT_EQ(key.info.length, key.data.size());
    const RecordedFrame &next = frames.list[1];
    EXPECT_EQ(next.info.kind, unsigned(MY_RTSP_FRAME_NON_IDR));
    EXPECT_EQ(next.data, annexB({&slice}));
    EXPECT_EQ(next.info.spsLength, 0u);
}

// A picture can end in two ways: a unit with another timestamp ends the one before it, and the
// marker ends the current one at once.
TEST_F(FrameSinkTest, PictureWithoutMarkerEndsWhenTheTimestampChanges)
{
    makeSink("video", "H264");
    Bytes a{0x41, 0x9A, 1}, b{0x41, 0x9A, 2};
    deliver(a, false, 100);
    deliver(b, false, 200);
    // b has timestamp 200, so it pushes out a but stays pending itself.
    ASSERT_EQ(frames.list.size(), 1u);
    EXPECT_EQ(frames.list[0].data, annexB({&a}));
    deliver(b, true, 200);
    ASSERT_EQ(frames.list.size(), 2u);
    // The second b joined the pending one although its bytes are the same; duplicates are kept.
    EXPECT_EQ(frames.list[1].data, annexB({&b, &b}));
}

TEST_F(FrameSinkTest, H264WithoutInBandSetsTakesTheSdpSetsForEveryKeyPicture)
{
    makeSink("video", "H264");
    Bytes sps = unitOf("h264_320x240.h264", false, 7);
    Bytes pps = unitOf("h264_320x240.h264", false, 8);
    // No VPS, as H.264 has none. These sets never arrive through deliver, so whatever stands in
    // front of the key pictures below comes from here.
    sink->setSdpParameterSets(nullptr, 0, sps.data(), int32_t(sps.size()), pps.data(), int32_t(pps.size()));
    Bytes slice{0x41, 0x9A, 5}, idr{0x65, 0x88, 1};
    deliver(slice, true, 1);
    deliver(idr, true, 2);
    deliver(idr, true, 3);
    ASSERT_EQ(frames.list.size(), 3u);
    EXPECT_EQ(frames.list[0].info.width, 0); // no SPS seen yet
    // Both IDR pictures are checked, since the sets have to be repeated and not just put in front
    // of the first.
    for (size_t i = 1; i < 3; i++) {
        EXPECT_EQ(frames.list[i].info.kind, unsigned(MY_RTSP_FRAME_IDR));
        EXPECT_EQ(frames.list[i].data, annexB({&sps, &pps, &idr}));
        EXPECT_EQ(frames.list[i].info.width, 320);
        EXPECT_EQ(frames.list[i].info.height, 240);
    }
}

TEST_F(FrameSinkTest, ParameterSetThatDoesNotFitTheRoomIsDropped)
{
    makeSink("video", "H264");
    Bytes sps = unitOf("h264_320x240.h264", false, 7);
    Bytes pps = unitOf("h264_320x240.h264", false, 8);
    // 0x68 & 0x1F is 8, so this is a PPS like the one delivered before it, only 300 bytes long.
    // Dropping it must leave the earlier PPS in force, which the expected bytes show.
    Bytes hugePps(300, 0x11);
    hugePps[0] = 0x68;
    Bytes idr{0x65, 0x88, 1};
    deliver(sps, false, 1);
    deliver(pps, false, 1);
    deliver(hugePps, false, 1);
    deliver(idr, true, 1);
    ASSERT_EQ(frames.list.size(), 1u);
    EXPECT_EQ(frames.list[0].data, annexB({&sps, &pps, &idr}));
}

// Where an H.264 decoder can start without an IDR picture: at a picture behind a
// recovery point SEI, which goes to the decoder with it, or at an I picture right
// behind its parameter sets.
TEST_F(FrameSinkTest, H264KeysAtRecoveryPointsAndAtIPicturesBehindTheirParameterSets)
{
    makeSink("video", "H264");
    std::string base = std::string(KBD_RTSP_FIXTURE_DIR) + "/";
    // The open GOP clip's tenth picture is its second key picture: SPS, PPS, recovery
    // point SEI and an I slice that is not IDR; its second picture is a P picture. The
    // intra refresh clip's eleventh picture is a P picture behind a recovery point.
    auto open = RtspCamera::loadClip(base + "h264_open_gop_320x240.h264", false);
    auto refresh = RtspCamera::loadClip(base + "h264_intra_refresh_320x240.h264", false);
    // These are references into the loaded clip, and the case table below points to them, so open
    // has to live as long as the cases.
    const Bytes &sps = open[9].nalUnits[0], &pps = open[9].nalUnits[1], &recovery = open[9].nalUnits[2];
    const Bytes &intra = open[9].nalUnits[3], &predicted = open[1].nalUnits[0];
    ASSERT_EQ(open[9].nalUnits.size(), 4u);
    ASSERT_EQ(refresh[10].nalUnits.size(), 4u);
    Bytes userData{0x06, 0x05, 0x01, 0x80};
    struct Case {
        const char *name;
        std::vector<const Bytes *> units;
        bool key;
        std::vector<const Bytes *> delivered; // with the sets kept last in front of a key picture
    } cases[] = {
        {"recovery point, I picture", {&sps, &pps, &recovery, &intra}, true, {&sps, &pps, &recovery, &intra}},
        {"I picture behind its parameter sets", {&sps, &pps, &intra}, true, {&sps, &pps, &intra}},
        {"I picture alone", {&intra}, false, {&intra}},
        {"P picture behind parameter sets", {&sps, &pps, &predicted}, false, {&predicted}},
        {"other SEI, P picture", {&userData, &predicted}, false, {&predicted}},
        {"intra refresh: recovery point, P picture",
         {&refresh[10].nalUnits[0], &refresh[10].nalUnits[1], &refresh[10].nalUnits[2], &refresh[10].nalUnits[3]},
         true,
         {&refresh[10].nalUnits[0], &refresh[10].nalUnits[1], &refresh[10].nalUnits[2], &refresh[10].nalUnits[3]}},
    };
    uint32_t timestamp = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frames.list.clear();
        for (size_t i = 0; i < c.units.size(); i++) {
            deliver(*c.units[i], i + 1 == c.units.size(), timestamp);
        }
        timestamp += 3600;
        ASSERT_EQ(frames.list.size(), 1u);
        EXPECT_EQ(frames.list[0].info.kind, unsigned(c.key ? MY_RTSP_FRAME_IDR : MY_RTSP_FRAME_NON_IDR));
        Bytes expected;
        for (const Bytes *unit : c.delivered) {
            Bytes one = annexB({unit});
            expected.insert(expected.end(), one.begin(), one.end());
        }
        EXPECT_EQ(frames.list[0].data, expected);
    }
    // A recovery point whose picture never came is not delivered alone.
    frames.list.clear();
    deliver(recovery, false, timestamp);
    // The new timestamp ends the picture the recovery point belonged to, so it must not turn this
    // P picture into a key picture.
    deliver(predicted, true, timestamp + 3600);
    ASSERT_EQ(frames.list.size(), 1u);
    EXPECT_EQ(frames.list[0].info.kind, unsigned(MY_RTSP_FRAME_NON_IDR));
    EXPECT_EQ(frames.list[0].data, annexB({&predicted}));
}

// Every random-access picture (IDR, CRA, BLA) is a key picture with the sets in
// front; leading pictures that need pictures before it (RASL) are marked.
TEST_F(FrameSinkTest, H265KeysOnEveryRandomAccessPictureAndMarksSkippableLeadingOnes)
{
    makeSink("video", "H265");
    Bytes vps = unitOf("h265_320x240.h265", true, 32);
    Bytes sps = unitOf("h265_320x240.h265", true, 33);
    Bytes pps = unitOf("h265_320x240.h265", true, 34);
    // Sent just once, ahead of the loop: the key pictures below have to get them from what the
    // sink has kept.
    deliver(vps, false, 1);
    deliver(sps, false, 1);
    deliver(pps, false, 1);
    struct Case {
        unsigned type;
        const char *name;
        uint32_t kind;
    } cases[] = {
        {19, "IDR_W_RADL", MY_RTSP_FRAME_IDR}, {20, "IDR_N_LP", MY_RTSP_FRAME_IDR},
        {21, "CRA", MY_RTSP_FRAME_IDR},        {16, "BLA_W_LP", MY_RTSP_FRAME_IDR},
        {17, "BLA_W_RADL", MY_RTSP_FRAME_IDR}, {18, "BLA_N_LP", MY_RTSP_FRAME_IDR},
        {8, "RASL_N", MY_RTSP_FRAME_LEADING},  {9, "RASL_R", MY_RTSP_FRAME_LEADING},
        {6, "RADL_N", MY_RTSP_FRAME_NON_IDR},  {7, "RADL_R", MY_RTSP_FRAME_NON_IDR},
        {0, "TRAIL_N", MY_RTSP_FRAME_NON_IDR}, {1, "TRAIL_R", MY_RTSP_FRAME_NON_IDR},
    };
    uint32_t timestamp = 1;
    for (const Case &c : cases) {
        frames.list.clear();
        // Two header bytes come first, with the type above the lowest bit: 19 << 1 is 0x26. The
        // top bit of 0xAF marks the first slice segment of a picture.
        Bytes slice{uint8_t(c.type << 1), 0x01, 0xAF, 1};
        Bytes sei{0x4E, 0x01, 5};
        deliver(sei, false, timestamp);
        deliver(slice, true, timestamp++);
        ASSERT_EQ(frames.list.size(), 1u) << c.name;
        const RecordedFrame &frame = frames.list[0];
        EXPECT_EQ(frame.info.codec, unsigned(MY_RTSP_CODEC_H265));
        EXPECT_EQ(frame.info.kind, c.kind) << c.name;
        if (c.kind == MY_RTSP_FRAME_IDR) {
            EXPECT_EQ(frame.info.vpsLength, vps.size() + 4) << c.name;
            EXPECT_EQ(frame.data, annexB({&vps, &sps, &pps, &slice})) << c.name;
            EXPECT_EQ(frame.info.width, 320);
            EXPECT_EQ(frame.info.height, 240);
            EXPECT_EQ(frame.info.refFrames, 4u); // the SPS's sps_max_dec_pic_buffering
        } else {
            EXPECT_EQ(frame.info.vpsLength + frame.info.spsLength + frame.info.ppsLength, 0u) << c.name;
            EXPECT_EQ(frame.data, annexB({&slice})) << c.name;
        }
    }
}

// Slices that together pass the frame size drop their picture whole, with or
// without its marker; a unit cut short drops its picture; the next picture comes.
TEST_F(FrameSinkTest, PictureLargerThanTheFrameSizeIsDroppedWhole)
{
    makeSink("video", "H264", 1000);
    Bytes sps = unitOf("h264_320x240.h264", false, 7);
    Bytes pps = unitOf("h264_320x240.h264", false, 8);
    // With a start code each 400-byte slice takes 404 bytes: two make 808 and fit into 1000, three
    // make 1212 and do not.
    Bytes slice(400, 0xAB), idrSlice(400, 0xAB), small{0x41, 0x9A, 1}, huge(1200, 0xCD);
    slice[0] = 0x41;
    idrSlice[0] = huge[0] = 0x65;
    deliver(sps, false, 1);
    deliver(pps, false, 1);
    for (int i = 0; i < 3; i++) {
        deliver(idrSlice, i == 2, 1); // 1212 bytes with start codes
    }
    // Has to come out, which shows that the dropped picture before it leaves nothing behind.
    deliver(small, true, 2);
    for (int i = 0; i < 3; i++) {
        deliver(slice, false, 3); // no marker: the next timestamp ends it
    }
    deliver(huge, true, 4); // one unit larger than the frame
    deliver(slice, false, 5);
    deliver(slice, true, 5);
    // Five pictures went in; those with timestamps 2 and 5 come out.
    ASSERT_EQ(frames.list.size(), 2u);
    EXPECT_EQ(frames.list[0].data, annexB({&small}));
    EXPECT_EQ(frames.list[1].data, annexB({&slice, &slice}));
    EXPECT_EQ(frames.list[1].info.kind, unsigned(MY_RTSP_FRAME_NON_IDR));
}

TEST_F(FrameSinkTest, OtherMediaAreDropped)
{
    // The session still has a subsession and a sink is made for it; the samples are dropped on
    // delivery. The marker is set, so the empty list is not just a picture waiting for its end.
    makeSink("audio", "PCMU");
    Bytes samples{0xFF, 0xFF};
    deliver(samples, true, 1);
    EXPECT_TRUE(frames.list.empty());
}
