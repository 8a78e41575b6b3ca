// The RTSP channel and its stream callback: the first key frame within the limits
// starts the output (and the stand-in decodes every picture at its size), over-size
// streams switch to the second profile once, breaks arm the 5-s reconnect.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "list_queue.h"
#include "mpp_stand_in.h"
#include "profile_select.h"
#include "reconnect_timer.h"
#include "rtsp_camera.h"
#include "rtsp_channel.h"
#include "sdk_medi.h"
#include "sdk_medi_system.h"
#include "test_deadline.h"
#include "test_root.h"
#include "video_limits.h"

namespace {
typedef std::vector<uint8_t> Bytes;

// One frame record with its data, as the client library hands it over.
struct Frame {
    RtspFrameInfo info{};
    Bytes data;
};

class RtspChannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MyRtspClientSetRealtimePriority(false); }
    void SetUp() override
    {
        signal(SIGALRM, SIG_IGN); // the reconnect timer is really armed
        setenv("KBD_MPP_JOURNAL", root.path("/mpp.journal").c_str(), 1);
        mppStandInReset();
        mppStandInSetDisplayConnected(false);
        videoLimits = videoLimitsForMemory(256);
        videoLimits.h264MaxWidth = 320;
        videoLimits.h264MaxHeight = 240;
        videoLimits.h265MaxWidth = 320;
        videoLimits.h265MaxHeight = 240;
        ASSERT_EQ(SDKInitSystem(), 0);
        *getProfileSelect() = ProfileSelect{1, 0};
        reconnectTimerArm(0);
    }
    void TearDown() override
    {
        channel.reset();
        camera.reset();
        reconnectTimerArm(0);
        SDKDeinitSystem();
        unsetenv("KBD_MPP_JOURNAL");
    }
    // The arguments of every kit call of that name so far, in order.
    std::vector<std::string> kitCalls(const std::string &name) const
    {
        std::vector<std::string> calls;
        std::istringstream journal(root.readFile("/mpp.journal"));
        std::string line;
        while (std::getline(journal, line)) {
            if (line.compare(0, name.size() + 1, name + "(") == 0)
                calls.push_back(line.substr(name.size() + 1));
        }
        return calls;
    }
    void makeChannel(const std::string &url = "rtsp://127.0.0.1:1/none")
    {
        channel.reset(new RtspChannel(url.c_str(), "admin", "secret", rtspRecvCallback));
    }
    int32_t offer(Frame &frame)
    {
        return rtspRecvCallback(channel->handle, &frame.info, frame.data.data(), channel.get());
    }
    int32_t offerEvent(uint32_t event)
    {
        RtspEventInfo info{};
        info.header.type = MY_RTSP_TYPE_EVENT;
        info.header.event = event;
        return rtspRecvCallback(channel->handle, &info, nullptr, channel.get());
    }
    // The camera double serving `options`, and a channel opened on its stream.
    void openChannelOnCamera(const RtspCameraOptions &options)
    {
        camera.reset(new RtspCamera(options));
        ASSERT_TRUE(camera->start());
        makeChannel(camera->url());
        ASSERT_EQ(channel->openChannel(), 0);
    }
    static std::string clipPath(const std::string &clip) { return std::string(KBD_RTSP_FIXTURE_DIR) + "/" + clip; }
    // The clip's first key picture (parameter sets in front) or its second picture; the
    // reference pictures as many as any of these clips needs.
    static Frame clipFrame(const std::string &clip, bool h265, bool key, uint16_t width = 320, uint16_t height = 240)
    {
        auto pictures = RtspCamera::loadClip(clipPath(clip), h265);
        Frame frame;
        for (const auto &nal : pictures[key ? 0 : 1].nalUnits) {
            frame.data.insert(frame.data.end(), {0, 0, 0, 1});
            frame.data.insert(frame.data.end(), nal.begin(), nal.end());
        }
        frame.info.header.type = MY_RTSP_TYPE_FRAME;
        frame.info.codec = h265 ? MY_RTSP_CODEC_H265 : MY_RTSP_CODEC_H264;
        frame.info.kind = key ? MY_RTSP_FRAME_IDR : MY_RTSP_FRAME_NON_IDR;
        frame.info.length = uint32_t(frame.data.size());
        frame.info.width = width;
        frame.info.height = height;
        frame.info.refFrames = 5;
        return frame;
    }
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    TestRoot root;
    std::unique_ptr<RtspCamera> camera;
    std::unique_ptr<RtspChannel> channel;
};
} // namespace

TEST_F(RtspChannelTest, ConstructionBoundsTheTextsAndOpeningStartsTheClient)
{
    // All three texts are longer than the channel keeps: the URL is cut from 300 to 255
    // characters, the name and password from 40 to 31.
    std::string longUrl(300, 'u');
    RtspChannel bounded(longUrl.c_str(), std::string(40, 'n').c_str(), std::string(40, 'p').c_str(), rtspRecvCallback);
    EXPECT_EQ(std::string(bounded.url), longUrl.substr(0, 255));
    EXPECT_EQ(std::string(bounded.username).size(), 31u);
    EXPECT_EQ(std::string(bounded.password).size(), 31u);
    EXPECT_EQ(bounded.handle, nullptr);
    EXPECT_EQ(bounded.medi, nullptr);
    ASSERT_NE(bounded.frameQueue, nullptr);
    // Closing must also succeed on a channel that was never opened and has no output.
    EXPECT_EQ(bounded.closeChannel(), 0);
}

TEST_F(RtspChannelTest, OnlyAKeyFrameCanStartTheOutputAndItIsQueuedToo)
{
    makeChannel();
    Frame slice = clipFrame("h264_320x240.h264", false, false);
    // The same slice is refused here and accepted further down. The only difference is the output
    // the key frame has started in between.
    EXPECT_EQ(offer(slice), -1);
    EXPECT_EQ(channel->medi, nullptr);
    Frame key = clipFrame("h264_320x240.h264", false, true);
    EXPECT_EQ(offer(key), 0);
    ASSERT_NE(channel->medi, nullptr);
    // The key frame is the only one offered so far, so a picture shown proves that it was queued
    // as well as used to start the output. Decoding runs on another thread, hence the wait.
    EXPECT_TRUE(waitFor([] { return mppStandInPictures().shown >= 1; }, 2000));
    EXPECT_EQ(mppStandInPictures().lastWidth, 320u);
    EXPECT_EQ(offer(slice), 0);
    EXPECT_EQ(channel->closeChannel(), 0);
    EXPECT_EQ(channel->medi, nullptr);
}

TEST_F(RtspChannelTest, KeyFramesAreHeldToTheLimitsOfTheirCodec)
{
    struct Case {
        const char *name;
        bool h265;
        uint16_t width, height;
        bool output;
    } cases[] = {
        {"H.264 at the limit", false, 320, 240, true},
        {"H.264 one wider", false, 321, 240, false},
        {"H.264 one higher", false, 320, 241, false},
        {"H.265 at the limit", true, 320, 240, true},
        {"H.265 over its limit, within H.264's", true, 320, 240, false},
        {"no size read", false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *getProfileSelect() = ProfileSelect{1, 0};
        // An oversize case leaves profile 2, the armed flag and a timer value of 1 behind, which
        // would falsify the next case.
        reconnectTimerArm(0);
        // The case's name selects the limit: text containing "over its limit" lowers H.265 to 160
        // wide while H.264 stays at 320. Rewording that name changes what is tested.
        videoLimits.h265MaxWidth = std::string(c.name).find("over its limit") != std::string::npos ? 160 : 320;
        videoLimits.h264MaxWidth = 320;
        makeChannel();
        Frame key = clipFrame(c.h265 ? "h265_320x240.h265" : "h264_320x240.h264", c.h265, true, c.width, c.height);
        offer(key);
        EXPECT_EQ(channel->medi != nullptr, c.output);
        // A record without a size gets no output either, but it must not count as oversize: the
        // profile stays 1 and the timer 0.
        bool oversize = !c.output && c.width != 0;
        EXPECT_EQ(getProfileSelect()->profileNumber, oversize ? 2 : 1);
        EXPECT_EQ(reconnectTimerLastArmed(), oversize ? 1u : 0u);
        channel->closeChannel();
    }
}

TEST_F(RtspChannelTest, OversizeArmsTheShortReconnectOnceAndStopsARunningOutput)
{
    makeChannel();
    Frame fits = clipFrame("h264_320x240.h264", false, true);
    Frame big = clipFrame("h264_320x240.h264", false, true, 640, 480);
    offer(fits);
    ASSERT_NE(channel->medi, nullptr);
    EXPECT_EQ(offer(big), 0); // the camera changed its stream
    EXPECT_EQ(channel->medi, nullptr);
    EXPECT_EQ(getProfileSelect()->profileNumber, 2);
    EXPECT_EQ(getProfileSelect()->oversizeReconnectArmed, 1);
    EXPECT_EQ(reconnectTimerLastArmed(), 1u);
    // Cleared so that a second arming would show as 1 again.
    reconnectTimerArm(0);
    offer(big);
    EXPECT_EQ(reconnectTimerLastArmed(), 0u); // not armed a second time
    EXPECT_EQ(channel->medi, nullptr);
}

TEST_F(RtspChannelTest, EveryEventButConnectingBreaksTheStream)
{
    makeChannel();
    for (uint32_t event : {MY_RTSP_EVENT_CONNECTING, MY_RTSP_EVENT_CONNECT_SUCCESS}) {
        EXPECT_EQ(offerEvent(event), 0);
        EXPECT_EQ(reconnectTimerLastArmed(), 0u);
    }
    for (uint32_t event : {3u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(event);
        reconnectTimerArm(0);
        // Starts from the second profile, since a fallback to 1 could not be told from a value
        // that was 1 all along.
        getProfileSelect()->profileNumber = 2;
        Frame key = clipFrame("h264_320x240.h264", false, true);
        offer(key);
        ASSERT_NE(channel->medi, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(offerEvent(event), 0);
        fflush(stdout);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Device Disconnect...\n"), std::string::npos);
        EXPECT_EQ(channel->medi, nullptr);
        EXPECT_EQ(getProfileSelect()->profileNumber, 1);
        EXPECT_EQ(reconnectTimerLastArmed(), 5u);
    }
    // Without an output, too.
    reconnectTimerArm(0);
    offerEvent(MY_RTSP_EVENT_STREAM_ENDED);
    EXPECT_EQ(reconnectTimerLastArmed(), 5u);
}

TEST_F(RtspChannelTest, UnknownCodecIsRefused)
{
    makeChannel();
    Frame key = clipFrame("h264_320x240.h264", false, true);
    key.info.codec = 999;
    // The return value is 0 although nothing is started, so only medi shows the refusal.
    EXPECT_EQ(offer(key), 0);
    EXPECT_EQ(channel->medi, nullptr);
}

// An output started at a CRA picture leaves out its leading pictures that refer to
// pictures before it (never received); leading pictures of later key pictures go on.
TEST_F(RtspChannelTest, OutputStartedAtACraLeavesOutItsSkippableLeadingPictures)
{
    makeChannel();
    Frame key = clipFrame("h265_cra_start_320x240.h265", true, true);
    Frame leading = clipFrame("h265_cra_start_320x240.h265", true, false);
    // clipFrame marks every picture that is not a key as NON_IDR, so the leading kind is set by
    // hand.
    leading.info.kind = MY_RTSP_FRAME_LEADING;
    Frame trailing = clipFrame("h265_320x240.h265", true, false);
    // Stalled before the key picture is offered: the feed thread then takes that one frame and no
    // more, which makes the queue counts below exact.
    mppStandInSetDecoderStalled(true);
    EXPECT_EQ(offer(leading), -1);
    ASSERT_EQ(offer(key), 0);
    ASSERT_NE(channel->medi, nullptr);
    // The feed thread holds the key picture at the stalled decoder.
    ASSERT_TRUE(waitFor([] { return mppStandInSendersWaiting() == 1; }, 2000));
    // The two leading pictures right after the start are left out, so the count stays 0. The first
    // trailing picture ends that: from then on leading pictures are queued too, also those after
    // the second key.
    struct Step {
        Frame *frame;
        int queued; // frames in the queue afterwards
    } steps[] = {
        {&leading, 0}, {&leading, 0}, {&trailing, 1}, {&leading, 2}, {&key, 3}, {&leading, 4}, {&trailing, 5},
    };
    for (const Step &step : steps) {
        // A left-out picture returns 0 like a queued one; the count tells them apart.
        EXPECT_EQ(offer(*step.frame), 0);
        EXPECT_EQ(getListQueueCount(channel->frameQueue), step.queued);
    }
    // Released before closing, so that the feed thread is not still held at the decoder when the
    // channel shuts down.
    mppStandInSetDecoderStalled(false);
    channel->closeChannel();
}

TEST_F(RtspChannelTest, StalledDecoderKeepsTheNewestThirtyTwoFrames)
{
    makeChannel();
    Frame key = clipFrame("h264_320x240.h264", false, true);
    offer(key);
    ASSERT_NE(channel->medi, nullptr);
    mppStandInSetDecoderStalled(true);
    // The key frame was offered before the stall and may or may not have been decoded. An empty
    // queue gives a known start either way.
    ASSERT_TRUE(waitFor([&] { return getListQueueCount(channel->frameQueue) == 0; }, 2000));
    Frame slice = clipFrame("h264_320x240.h264", false, false);
    // With 45 slices offered, 32 at most queued and perhaps one held by the feed thread, 12 or 13
    // must have been dropped.
    for (int i = 0; i < 45; i++) {
        offer(slice);
    }
    EXPECT_LE(getListQueueCount(channel->frameQueue), 32);
    EXPECT_GE(getListQueueCount(channel->frameQueue), 31); // the feed thread may hold one
    mppStandInSetDecoderStalled(false);
    channel->closeChannel();
}

TEST_F(RtspChannelTest, LiveStreamsAreDecodedAtTheirSize)
{
    struct Case {
        const char *clip;
        const char *codec;
        bool inBandParameterSets; // else in the SDP only
        unsigned notShown;        // pictures that cannot be shown
        unsigned refFrames;       // the reference pictures the stream needs (x264's and x265's own)
    } cases[] = {
        {"h264_slices_320x240.h264", "H264", true, 0, 3},
        {"h265_320x240.h265", "H265", true, 0, 4},
        {"h264_320x240.h264", "H264", false, 0, 3},
        {"h265_320x240.h265", "H265", false, 0, 4},
        // Joined at a CRA picture: its two leading pictures refer to pictures never sent.
        {"h265_cra_start_320x240.h265", "H265", true, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.clip) + (c.inBandParameterSets ? "" : ", parameter sets in the SDP only"));
        mppStandInReset();
        mppStandInSetDisplayConnected(false);
        ASSERT_EQ(SDKInitSystem(), 0);
        std::remove(root.path("/mpp.journal").c_str());
        RtspCameraOptions options;
        options.clipPath = clipPath(c.clip);
        options.codec = c.codec;
        options.inBandParameterSets = c.inBandParameterSets;
        options.auth = RtspCameraOptions::AUTH_DIGEST;
        ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
        ASSERT_TRUE(waitFor([] { return mppStandInPictures().shown >= 30; }, 5000));
        MppStandInPictures pictures = mppStandInPictures();
        EXPECT_EQ(pictures.lastWidth, 320u);
        EXPECT_EQ(pictures.lastHeight, 240u);
        EXPECT_EQ(pictures.decodeErrors, 0u);
        // The decoder channel keeps as many pictures as the stream refers to.
        std::vector<std::string> made = kitCalls("HI_MPI_VDEC_CreateChn");
        ASSERT_EQ(made.size(), 1u);
        EXPECT_NE(made[0].find("u32RefFrameNum=" + std::to_string(c.refFrames) + ","), std::string::npos) << made[0];
        EXPECT_EQ(channel->closeChannel(), 0);
        EXPECT_TRUE(camera->waitForRequests("TEARDOWN", 1, 1000));
        // Every picture sent reached the decoder (the first ones may still be on the way at close).
        EXPECT_GE(mppStandInPictures().shown + 3 + c.notShown, camera->picturesSent());
        camera.reset();
        SDKDeinitSystem();
    }
}

// A key picture above 512 KiB at the largest size the limits take reaches the
// decoder whole: the picture shown is the one ffmpeg decodes from the clip.
TEST_F(RtspChannelTest, KeyPictureAtTheLargestSizeReachesTheDecoderWhole)
{
    // SetUp started the SDK under the small limits, so it is shut down before they are replaced
    // and started again afterwards.
    SDKDeinitSystem();
    videoLimits = videoLimitsForMemory(64);
    ASSERT_EQ(SDKInitSystem(), 0);
    std::string clip = std::string(KBD_MEDIA_CLIP_DIR) + "/h264_2592x1944_intra.h264";
    std::ifstream expectedFile(std::string(KBD_MEDIA_CLIP_DIR) + "/h264_2592x1944_intra.expected");
    unsigned pictures = 0, width = 0, height = 0;
    std::string checksum;
    // The file holds the picture count, width, height and checksum in this order. If it cannot be
    // read, width stays 0 and the comparison with the limit fails.
    expectedFile >> pictures >> width >> height >> checksum;
    ASSERT_EQ(width, videoLimits.h264MaxWidth);
    ASSERT_EQ(height, videoLimits.h264MaxHeight);
    auto units = RtspCamera::loadClip(clip, false);
    size_t keyBytes = 0;
    for (const auto &nal : units[0].nalUnits) {
        // Start codes are not counted, so the picture handed over is larger still than this sum.
        keyBytes += nal.size();
    }
    ASSERT_GT(keyBytes, 512u * 1024);

    RtspCameraOptions options;
    options.clipPath = clip;
    ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
    // The clip once: a slow decoder's full queue would drop frames and leave gaps.
    ASSERT_TRUE(camera->waitForPictures(pictures, 5000));
    camera->stopSending();
    ASSERT_TRUE(waitFor([&] { return mppStandInPictures().shown >= pictures; }, 10000));
    EXPECT_EQ(channel->closeChannel(), 0);
    MppStandInPictures shown = mppStandInPictures();
    EXPECT_EQ(shown.decodeErrors, 0u);
    EXPECT_EQ(shown.lastWidth, width);
    EXPECT_EQ(shown.lastHeight, height);
    // Sixteen hex digits and the terminating zero. The zero padding matters because the checksum
    // is compared as text.
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(shown.lastChecksum));
    EXPECT_EQ(text, checksum);
}

TEST_F(RtspChannelTest, BrokenStreamStopsTheOutputAndArmsTheFiveSecondReconnect)
{
    RtspCameraOptions options;
    options.clipPath = clipPath("h264_320x240.h264");
    ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
    ASSERT_TRUE(waitFor([&] { return channel->medi != nullptr && mppStandInPictures().shown >= 3; }, 5000));
    camera->sendBye();
    // The checks that follow do not wait, so the callback has to stop the output and go back to
    // profile 1 before it arms the timer.
    ASSERT_TRUE(waitFor([] { return reconnectTimerLastArmed() == 5; }, 3000));
    EXPECT_EQ(channel->medi, nullptr);
    EXPECT_EQ(getProfileSelect()->profileNumber, 1);
}

TEST_F(RtspChannelTest, DroppedConnectionBreaksTheStreamWithinASecond)
{
    RtspCameraOptions options;
    options.clipPath = clipPath("h264_320x240.h264");
    ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
    ASSERT_TRUE(waitFor([&] { return channel->medi != nullptr && mppStandInPictures().shown >= 3; }, 5000));
    auto dropped = std::chrono::steady_clock::now();
    camera->dropConnections();
    ASSERT_TRUE(waitFor([] { return reconnectTimerLastArmed() == 5; }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, testDeadline(std::chrono::seconds(1)));
    EXPECT_EQ(channel->medi, nullptr);
    EXPECT_EQ(getProfileSelect()->profileNumber, 1);
}

TEST_F(RtspChannelTest, OversizeLiveStreamSwitchesToTheSecondProfile)
{
    // Here the size comes from the client library and not from a hand-made record: the clip's
    // 320x240 is over 160x120.
    videoLimits.h264MaxWidth = 160;
    videoLimits.h264MaxHeight = 120;
    RtspCameraOptions options;
    options.clipPath = clipPath("h264_320x240.h264");
    ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
    ASSERT_TRUE(waitFor([] { return getProfileSelect()->profileNumber == 2; }, 5000));
    EXPECT_EQ(reconnectTimerLastArmed(), 1u);
    EXPECT_EQ(getProfileSelect()->oversizeReconnectArmed, 1);
    EXPECT_EQ(channel->medi, nullptr);
    // The stream is refused before an output exists, so not even its first picture may be shown.
    EXPECT_EQ(mppStandInPictures().shown, 0u);
}

// Both profiles over the limits: the camera cannot be shown. That is told once, with
// the size and the limits, and the camera is tried again at the reconnect interval,
// not at once.
TEST_F(RtspChannelTest, SecondProfileOverTheLimitsTooIsToldOnceAndRetriedAtTheReconnectInterval)
{
    videoLimits.h264MaxWidth = 160;
    videoLimits.h264MaxHeight = 120;
    getProfileSelect()->profileNumber = 2; // the first profile's stream was over the limits
    RtspCameraOptions options;
    options.clipPath = clipPath("h264_320x240.h264"); // a key picture every 25
    testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
    bool armed = waitFor([] { return reconnectTimerLastArmed() == 5; }, 5000);
    reconnectTimerArm(0);
    // The next key picture is over the limits as well: neither told nor armed again.
    bool more = armed && camera->waitForPictures(camera->picturesSent() + 30, 5000);
    EXPECT_EQ(channel->closeChannel(), 0);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(armed) << "armed for " << reconnectTimerLastArmed() << " s";
    ASSERT_TRUE(more);
    EXPECT_EQ(reconnectTimerLastArmed(), 0u);
    EXPECT_EQ(getProfileSelect()->profileNumber, 2);
    EXPECT_EQ(channel->medi, nullptr);
    EXPECT_EQ(mppStandInPictures().shown, 0u);
    const std::string told = "H264 stream of the second profile too large: 320x240, the limits 160x120; retried in 5 s";
    size_t first = log.find(told);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(told, first + 1), std::string::npos);
}

// A camera reconfigured while it streams: each new picture size in new parameter sets
// gets a decoder channel of its own, from its key picture on, and every picture is shown.
TEST_F(RtspChannelTest, StreamThatChangesItsPictureSizeGetsADecoderChannelForEachSize)
{
    videoLimits.h264MaxWidth = 1920;
    videoLimits.h264MaxHeight = 1080;
    RtspCameraOptions options;
    options.clipPath = clipPath("h264_size_change.h264");
    options.loop = false;
    const unsigned pictures = 9; // 1280x720, 1920x1080 and 640x360, three each
    ASSERT_EQ(RtspCamera::loadClip(options.clipPath, false).size(), pictures);
    testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
    ASSERT_TRUE(camera->waitForPictures(pictures, 5000));
    bool allShown = waitFor([&] { return mppStandInPictures().shown + mppStandInPictures().decodeErrors >= pictures; },
                            20000);
    EXPECT_EQ(channel->closeChannel(), 0);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(allShown) << mppStandInPictures().shown << " shown";
    MppStandInPictures shown = mppStandInPictures();
    EXPECT_EQ(shown.shown, pictures);
    EXPECT_EQ(shown.decodeErrors, 0u);
    EXPECT_EQ(shown.lastWidth, 640u);
    EXPECT_EQ(shown.lastHeight, 360u);
    std::vector<std::string> made = kitCalls("HI_MPI_VDEC_CreateChn");
    const char *sizes[] = {"u32PicWidth=1280, u32PicHeight=720,", "u32PicWidth=1920, u32PicHeight=1080,",
                           "u32PicWidth=640, u32PicHeight=360,"};
    ASSERT_EQ(made.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_NE(made[i].find(sizes[i]), std::string::npos) << made[i];
    }
    EXPECT_NE(log.find("Stream changed: 1920x1080, 3 reference pictures"), std::string::npos) << log;
    EXPECT_NE(log.find("Stream changed: 640x360, 3 reference pictures"), std::string::npos);
}

// The feed thread behind the stream when it changes (a busy machine, a slow decoder):
// the pictures of the old size still queued are shown before the new channel is made.
TEST_F(RtspChannelTest, PicturesQueuedWhenTheStreamChangesAreShownBeforeTheNewChannel)
{
    videoLimits.h264MaxWidth = 1920;
    videoLimits.h264MaxHeight = 1080;
    makeChannel();
    Frame key = clipFrame("h264_320x240.h264", false, true);
    Frame next = clipFrame("h264_320x240.h264", false, false);
    mppStandInSetDecoderStalled(true); // the decoder holds the key picture, the next one waits
    ASSERT_EQ(offer(key), 0);
    ASSERT_TRUE(waitFor([] { return mppStandInSendersWaiting() == 1; }, 5000));
    ASSERT_EQ(offer(next), 0);
    mppStandInSetDecoderStalled(false);
    Frame larger = clipFrame("h264_320x240.h264", false, true, 640, 480);
    ASSERT_EQ(offer(larger), 0);
    bool allShown = waitFor([] { return mppStandInPictures().shown + mppStandInPictures().decodeErrors >= 3; }, 5000);
    EXPECT_EQ(channel->closeChannel(), 0);
    ASSERT_TRUE(allShown) << mppStandInPictures().shown << " shown";
    EXPECT_EQ(mppStandInPictures().shown, 3u);
    std::vector<std::string> made = kitCalls("HI_MPI_VDEC_CreateChn");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0].find("u32PicWidth=320, u32PicHeight=240,"), std::string::npos) << made[0];
    EXPECT_NE(made[1].find("u32PicWidth=640, u32PicHeight=480,"), std::string::npos) << made[1];
}

// A live camera is joined wherever its stream is: the output starts at the next
// picture decoding can start at, IDR or not, and shows the pictures from the point
// the stream is whole again on.
TEST_F(RtspChannelTest, StreamJoinedBetweenItsKeyPicturesIsShownFromTheNextOne)
{
    struct Case {
        const char *clip;
        const char *codec;
        size_t joinAt;      // the first picture sent; the clip has 50, and is sent once
        unsigned keyPeriod; // pictures from one picture decoding can start at to the next
        unsigned unshown;   // pictures after that which a decoder does not show: leading
                            // ones, those before a recovery point is reached, and those
                            // still held for reordering when the clip ends
    } cases[] = {
        // I pictures with a recovery point SEI after the first IDR picture.
        {"h264_open_gop_320x240.h264", "H264", 12, 10, 4},
        // One IDR picture, then intra refresh: whole again 9 pictures after each recovery point.
        {"h264_intra_refresh_320x240.h264", "H264", 13, 10, 9},
        // CRA pictures after the first IDR picture.
        {"h265_320x240.h265", "H265", 13, 25, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clip);
        mppStandInReset();
        mppStandInSetDisplayConnected(false);
        ASSERT_EQ(SDKInitSystem(), 0);
        RtspCameraOptions options;
        options.clipPath = clipPath(c.clip);
        options.codec = c.codec;
        options.firstPicture = c.joinAt;
        options.loop = false;
        ASSERT_NO_FATAL_FAILURE(openChannelOnCamera(options));
        const unsigned sent = unsigned(RtspCamera::loadClip(options.clipPath, options.codec == "H265").size() - c.joinAt);
        const unsigned atLeast = sent - c.keyPeriod - c.unshown;
        EXPECT_TRUE(waitFor([&] { return mppStandInPictures().shown >= atLeast; }, 20000))
            << mppStandInPictures().shown << " of " << sent << " shown";
        EXPECT_EQ(mppStandInPictures().decodeErrors, 0u);
        EXPECT_EQ(channel->closeChannel(), 0);
        camera.reset();
        SDKDeinitSystem();
    }
}
