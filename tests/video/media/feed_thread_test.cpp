// Real clips through the feed thread: every access unit queued comes out of the
// stand-in's decoder as one picture of the stream's size, the last one as ffmpeg
// decodes it; stop frees what is still queued and never hangs on the decoder.
#include "access_units.h"
#include "media_test.h"
#include "process_use.h"
#include "sdk_medi_hi3536.h"
#include "test_deadline.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

// Waits until condition holds or seconds pass.
template <typename Condition>
bool waitFor(Condition condition, double seconds = 20)
{
    // The limit is stretched by testTimeScale(), and the steady clock keeps changes of the system
    // time out of it.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * testTimeScale());
    while (!condition()) {
        // Time is looked at only after the condition has failed, so a condition that already holds
        // succeeds whatever the limit.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class FeedThreadTest : public MediaOutputTest {
protected:
    void TearDown() override
    {
        mMedi.reset(); // its feed thread reads the queue
        MediaOutputTest::TearDown();
    }
    // refFrames: the reference pictures the stream needs (h264_small's one by default).
    void startOutput(const VideoLimits &limits, int type, uint32_t width, uint32_t height, uint32_t refFrames = 1)
    {
        bringUpSystem(limits);
        // The new output is constructed before the assignment deletes the old one, and both use
        // mQueue. A test that starts a second output therefore stops the first beforehand.
        mMedi = std::make_unique<SdkMediHi3536>(type, SIZE_S{width, height}, refFrames, mQueue);
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(mMedi->start(), 0);
    }
    // Queues one frame as the stream callback does: only while the output runs.
    void queueFrame(const AccessUnit &unit)
    {
        VideoFrameNode *node = allocVideoFrameNode(static_cast<uint32_t>(unit.bytes.size()));
        ASSERT_NE(node, nullptr);
        // 1024 marks a key frame and 1025 any other.
        node->kind = unit.key ? 1024 : 1025;
        std::memcpy(node->data, unit.bytes.data(), unit.bytes.size());
        ASSERT_EQ(mMedi->running, 1);
        // From here on the queue owns the node: the feed thread takes it, or stop frees it, and
        // the test must not touch it again.
        pushListQueue(mQueue, node);
    }

    // Null until startOutput and again after a reset.
    std::unique_ptr<SdkMediHi3536> mMedi;
};

// One clip for the parameterized test. The file lies in MEDIA_CLIP_DIR with its .expected file
// beside it, and smallMemory picks the limits, and with them the pools, that the system comes up
// with.
struct Clip {
    const char *name;
    const char *file;
    ClipCodec codec;
    bool smallMemory;
};

void PrintTo(const Clip &value, std::ostream *os)
{
    *os << value.name;
}

class FeedThreadClipTest : public FeedThreadTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(FeedThreadClipTest, EveryAccessUnitBecomesOnePictureOfTheStreamsSize)
{
    const Clip &clip = GetParam();
    std::string base = std::string(MEDIA_CLIP_DIR) + "/" + clip.file;
    std::vector<AccessUnit> units = readAccessUnits(base, clip.codec);
    // The extension is cut at the last dot, so h264_small.h264 leads to h264_small.expected.
    ClipExpectation expected = readClipExpectation(base.substr(0, base.rfind('.')) + ".expected");
    // Checked before anything is decoded, so that a wrong split of the clip is not mistaken for
    // lost pictures.
    ASSERT_EQ(units.size(), expected.pictures);
    ASSERT_TRUE(units.front().key);

    startOutput(clip.smallMemory ? smallMemoryLimits() : largeMemoryLimits(),
                clip.codec == ClipCodec::H265 ? PT_H265 : PT_H264, expected.width, expected.height, expected.refFrames);
    for (const AccessUnit &unit : units) {
        // The channel's queue holds 32 frames; keep within it as a live stream does.
        ASSERT_TRUE(waitFor([this] { return getListQueueCount(mQueue) < 16; }));
        queueFrame(unit);
    }
    // Stop frees queued frames instead of sending them, so every picture has to be out before it
    // is called.
    ASSERT_TRUE(waitFor([&] { return mppStandInPictures().shown >= expected.pictures; }))
        << mppStandInPictures().shown << " of " << expected.pictures;
    EXPECT_EQ(mMedi->stop(), 0);

    // Read after stop, when no further frame can be sent; the wait above asked for at least the
    // expected number, the check below for exactly that.
    MppStandInPictures pictures = mppStandInPictures();
    EXPECT_EQ(pictures.shown, expected.pictures);
    EXPECT_EQ(pictures.notShown, 0u);
    EXPECT_EQ(pictures.decodeErrors, 0u);
    EXPECT_EQ(pictures.lastWidth, expected.width);
    EXPECT_EQ(pictures.lastHeight, expected.height);
    EXPECT_EQ(pictures.lastChecksum, expected.checksum);

    std::string image = mRoot.path("/last.pgm");
    ASSERT_EQ(mppStandInWriteLastPicture(image), 0);
    std::ifstream pgm(image, std::ios::binary);
    std::string magic;
    unsigned width = 0, height = 0, maxValue = 0;
    // Only the text header of the PGM file is read here. The pixels are covered by the checksum
    // comparison above.
    pgm >> magic >> width >> height >> maxValue;
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);

    // Every frame went in as one whole packet, waiting a bounded time.
    KitJournalLine send = call("HI_MPI_VDEC_SendStream");
    // call() gives the first send, hence the first unit's size, which includes the four-byte start
    // codes that readAccessUnits puts in. The last argument is the limit on the wait.
    EXPECT_EQ(send.arguments, "0, {u32Len=" + std::to_string(units.front().bytes.size()) +
                                  ", u64PTS=0, bEndOfFrame=1, bEndOfStream=0}, 100");
}

// The two clips larger than 1080p, 2048x1536 and 2592x1944, use the small memory limits; the
// others fit the pools of the large ones.
INSTANTIATE_TEST_SUITE_P(Clips, FeedThreadClipTest,
                         ::testing::Values(Clip{"H264FullHd", "h264_1080p.h264", ClipCodec::H264, false},
                                           Clip{"H265At2048x1536", "h265_2048x1536.h265", ClipCodec::H265, true},
                                           Clip{"H264Small", "h264_small.h264", ClipCodec::H264, false},
                                           Clip{"H265Small", "h265_small.h265", ClipCodec::H265, false},
                                           Clip{"H264KeyPictureAbove512KiB", "h264_2592x1944_intra.h264",
                                                ClipCodec::H264, true}),
                         [](const ::testing::TestParamInfo<Clip> &param) { return std::string(param.param.name); });

// As a decoder does, the stand-in refuses a stream that refers to more pictures than
// its channel keeps: the channel must be made for the stream's own count.
TEST_F(FeedThreadTest, AStreamNeedingMoreReferencePicturesThanItsChannelHoldsIsRefused)
{
    // channelRefFrames is what the output is told, whatever the clip really needs; shown is
    // whether that is enough.
    struct Case {
        const char *file;
        ClipCodec codec;
        uint32_t channelRefFrames;
        bool shown;
    } cases[] = {
        {"h264_small.h264", ClipCodec::H264, 0, false}, {"h264_small.h264", ClipCodec::H264, 1, true},
        {"h265_small.h265", ClipCodec::H265, 2, false}, {"h265_small.h265", ClipCodec::H265, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on a channel for " + std::to_string(c.channelRefFrames));
        std::string base = std::string(MEDIA_CLIP_DIR) + "/" + c.file;
        std::vector<AccessUnit> units = readAccessUnits(base, c.codec);
        ClipExpectation expected = readClipExpectation(base.substr(0, base.rfind('.')) + ".expected");
        // Ties each row to its clip: h265_small needs 3, so the row with 3 must be shown and the
        // row with 2 is exactly one short. A clip made anew with another count fails here and not
        // in the decoder.
        ASSERT_EQ(expected.refFrames, c.shown ? c.channelRefFrames : c.channelRefFrames + 1);
        // Sets the picture counters back, which would otherwise still hold the five frames of the
        // previous turn.
        mppStandInReset();
        startOutput(largeMemoryLimits(), c.codec == ClipCodec::H265 ? PT_H265 : PT_H264, expected.width,
                    expected.height, c.channelRefFrames);
        const unsigned sent = 5;
        for (unsigned i = 0; i < sent; i++)
            queueFrame(units[i]);
        // Shown and failed are added up so that the wait ends for both kinds of row.
        ASSERT_TRUE(waitFor([&] { return mppStandInPictures().shown + mppStandInPictures().decodeErrors >= sent; }));
        EXPECT_EQ(mMedi->stop(), 0);
        EXPECT_EQ(mppStandInPictures().shown, c.shown ? sent : 0u);
        // On a channel that is too small every frame fails, the key frame included, not just those
        // that refer to a missing picture.
        EXPECT_EQ(mppStandInPictures().decodeErrors, c.shown ? 0u : sent);
        mMedi.reset();
    }
}

TEST_F(FeedThreadTest, StopFreesTheFramesStillQueued)
{
    std::vector<AccessUnit> units = readAccessUnits(std::string(MEDIA_CLIP_DIR) + "/h264_small.h264", ClipCodec::H264);
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    mppStandInSetDecoderStalled(true);
    for (int i = 0; i < 10; i++)
        queueFrame(units[static_cast<size_t>(i)]);
    // Until the feed thread sits in its send, the first frame may still be in the queue and the
    // count below would be 10 instead of 9. One of the ten is then in the blocked send.
    ASSERT_TRUE(waitFor([] { return mppStandInSendersWaiting() == 1; }));
    EXPECT_EQ(getListQueueCount(mQueue), 9);
    EXPECT_EQ(mMedi->stop(), 0);
    EXPECT_EQ(getListQueueCount(mQueue), 0); // the sanitizer build shows that their data went too
    EXPECT_EQ(mppStandInPictures().shown, 0u);
}

TEST_F(FeedThreadTest, FinishSendsWhatIsQueuedAndGivesUpOnADecoderThatTakesNothing)
{
    std::vector<AccessUnit> units = readAccessUnits(std::string(MEDIA_CLIP_DIR) + "/h264_small.h264", ClipCodec::H264);
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    for (int i = 0; i < 5; i++)
        queueFrame(units[static_cast<size_t>(i)]);
    // Unlike stop, finish sends the queued frames first. The count is checked right after it
    // without a wait, so finish may return only when all five are shown.
    EXPECT_EQ(mMedi->finish(), 0);
    EXPECT_EQ(mppStandInPictures().shown, 5u) << mppStandInPictures().notShown << " not shown, "
                                              << mppStandInPictures().decodeErrors << " failed, "
                                              << getListQueueCount(mQueue) << " still queued";
    EXPECT_EQ(mMedi->stop(), 0);

    // Second half, on a fresh system: the same five frames against a decoder that accepts none.
    mppStandInReset();
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    mppStandInSetDecoderStalled(true);
    for (int i = 0; i < 5; i++)
        queueFrame(units[static_cast<size_t>(i)]);
    ASSERT_TRUE(waitFor([] { return mppStandInSendersWaiting() == 1; }));
    auto begin = std::chrono::steady_clock::now();
    // Giving up still returns 0: the frames are discarded, and the caller learns nothing of it
    // from the result.
    EXPECT_EQ(mMedi->finish(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, testDeadline(std::chrono::seconds(1)));
    EXPECT_EQ(getListQueueCount(mQueue), 0);
    EXPECT_EQ(mMedi->stop(), 0);
    EXPECT_EQ(mppStandInPictures().shown, 0u);
}

TEST_F(FeedThreadTest, StopWaitsOutASendBlockedInTheDecoderButDoesNotHang)
{
    std::vector<AccessUnit> units = readAccessUnits(std::string(MEDIA_CLIP_DIR) + "/h264_small.h264", ClipCodec::H264);
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    mppStandInSetDecoderStalled(true);
    queueFrame(units[0]);
    // Makes sure that stop meets a send already under way, not a thread still waiting for a frame.
    ASSERT_TRUE(waitFor([] { return mppStandInSendersWaiting() == 1; }));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(mMedi->stop(), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The send's own time limit ends it, so stop takes about that long; two seconds leave ample
    // room and still catch a hang.
    EXPECT_LT(seconds, 2.0 * testTimeScale());
    EXPECT_EQ(mppStandInSendersWaiting(), 0); // the send had ended when stop returned
}

TEST_F(FeedThreadTest, ASendThatFailsLosesOnlyThatFrame)
{
    std::vector<AccessUnit> units = readAccessUnits(std::string(MEDIA_CLIP_DIR) + "/h264_small.h264", ClipCodec::H264);
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    // The second of five sends fails, which leaves four for the decoder.
    mppStandInFailCall("HI_MPI_VDEC_SendStream", 2);
    captureOutput();
    for (int i = 0; i < 5; i++)
        queueFrame(units[static_cast<size_t>(i)]);
    // Frames after the lost one may refer to it and decode with errors, so both counters are added
    // instead of expecting four shown.
    ASSERT_TRUE(waitFor([] { return mppStandInPictures().shown + mppStandInPictures().decodeErrors >= 4; }));
    EXPECT_EQ(mMedi->stop(), 0);
    EXPECT_THAT(capturedOutput(), HasSubstr("HI_MPI_VDEC_SendStream error " +
                                            std::to_string(MPP_STAND_IN_INJECTED_ERROR) + "\n"));
    // Exactly four: sending the failed frame again would make it five.
    EXPECT_EQ(mppStandInPictures().shown + mppStandInPictures().decodeErrors, 4u);
}

TEST_F(FeedThreadTest, PicturesOfAnIncompleteChainAreNotShown)
{
    std::vector<AccessUnit> units = readAccessUnits(std::string(MEDIA_CLIP_DIR) + "/h264_small.h264", ClipCodec::H264);
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    // Takes the display end out of the running chain behind the output's back. Decoding goes on,
    // and the picture is counted as not shown.
    ASSERT_EQ(HI_MPI_VO_DisableChn(0, 0), HI_SUCCESS);
    queueFrame(units[0]);
    ASSERT_TRUE(waitFor([] { return mppStandInPictures().notShown == 1; }));
    EXPECT_EQ(mppStandInPictures().shown, 0u);
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, 0), HI_SUCCESS);
    // With the channel enabled again the next picture is shown, without restarting the output.
    queueFrame(units[1]);
    ASSERT_TRUE(waitFor([] { return mppStandInPictures().shown == 1; }));
    EXPECT_EQ(mMedi->stop(), 0);
}

TEST_F(FeedThreadTest, AnEmptyQueueIsWaitedOnAndAFrameTakenAtOnce)
{
    std::vector<AccessUnit> units = readAccessUnits(std::string(MEDIA_CLIP_DIR) + "/h264_small.h264", ClipCodec::H264);
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the feed thread waits by now
    pid_t self = pid_t(syscall(SYS_gettid));
    // Drops the test's own thread from a sample, as its sleeping and measuring would count as
    // switches too. The sample is taken by value, so the erase works on a copy.
    auto others = [self](ProcessUse use) {
        use.threads.erase(std::remove_if(use.threads.begin(), use.threads.end(),
                                         [self](const ThreadUse &thread) { return thread.tid == self; }),
                          use.threads.end());
        return use;
    };
    ProcessUse before = others(processUse(getpid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // What the other threads did during the 300 ms pause, the same 0.3 seconds that the table is
    // scaled by.
    ProcessUse used = usedBetween(before, others(processUse(getpid())));
    // Looking at the queue every 5 ms would be 60 wakes.
    EXPECT_LT(used.switches(), 10) << perMinuteTable(used, 0.3);

    auto queued = std::chrono::steady_clock::now();
    queueFrame(units[0]);
    ASSERT_TRUE(waitFor([] { return mppStandInPictures().shown == 1; }));
    // Covers the whole way from the push to the shown picture, including up to 2 ms of waitFor's
    // polling.
    EXPECT_LT(std::chrono::steady_clock::now() - queued, testDeadline(std::chrono::milliseconds(500)));
    // Stop wakes the waiting thread.
    auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(mMedi->stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, testDeadline(std::chrono::milliseconds(500)));
}

TEST_F(FeedThreadTest, AnOutputDeletedWhileRunningEndsItsThread)
{
    startOutput(largeMemoryLimits(), PT_H264, 320, 240);
    // Deleted without stop: the destructor itself has to end the feed thread. A crash or a hang is
    // the failure here, so there is no value to compare, and TearDown finds mMedi already null.
    mMedi.reset();
    SUCCEED();
}

} // namespace
