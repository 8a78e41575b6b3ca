// Start and stop of the decoder chain: the kit calls, their parameters and order, and
// what a failing step leaves behind.
#include "media_test.h"
#include "sdk_medi_hi3536.h"

#include <gmock/gmock.h>

#include <memory>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Builds outputs on the base fixture's queue and checks them through the journal of kit calls,
// where each line holds a call's name, arguments, output and result.
class DecoderChainTest : public MediaOutputTest {
protected:
    // The media system up as start-up leaves it, and a clean journal.
    void bringUpAndClearJournal(const VideoLimits &limits)
    {
        // Bringing the system up makes kit calls of its own, so the journal is cleared after it
        // and then holds only what the output does.
        bringUpSystem(limits);
        clearJournal();
    }
    // refFrames: the reference pictures the stream needs.
    std::unique_ptr<SdkMediHi3536> output(int type, uint32_t width, uint32_t height, uint32_t refFrames = 1)
    {
        // The output is returned unstarted and belongs to the test, which decides when start, stop
        // and the destructor run.
        return std::make_unique<SdkMediHi3536>(type, SIZE_S{width, height}, refFrames, mQueue);
    }
};

TEST_F(DecoderChainTest, CreatingAnOutputTouchesNoKitState)
{
    bringUpAndClearJournal(largeMemoryLimits());
    auto medi = output(PT_H264, 1920, 1080);
    EXPECT_EQ(medi->running, 0);
    EXPECT_TRUE(journal().empty());
}

TEST_F(DecoderChainTest, StartsAnH264FullHdChain)
{
    bringUpAndClearJournal(largeMemoryLimits());
    auto medi = output(PT_H264, 1920, 1080, 4);
    ASSERT_EQ(medi->start(), 0);
    // Running at once, so the key frame that made the output is queued too.
    EXPECT_EQ(medi->running, 1);
    std::vector<std::string> names;
    for (const auto &line : journal()) {
        // Sends come from the feed thread and have no fixed place among the start calls, so they
        // are left out of the ordered list.
        if (line.name == "HI_MPI_VDEC_SendStream")
            continue;
        names.push_back(line.name);
        EXPECT_EQ(line.result, "0x0") << line.name;
    }
    // ElementsAre is strict: an added, lost or moved call fails. Decoder, VPSS and VO are each
    // complete before the two bindings join them.
    EXPECT_THAT(names, ElementsAre("HI_MPI_VDEC_CreateChn", "HI_MPI_VDEC_StartRecvStream", "HI_MPI_VPSS_CreateGrp",
                                   "HI_MPI_VPSS_GetGrpParam", "HI_MPI_VPSS_SetGrpParam", "HI_MPI_VPSS_SetChnAttr",
                                   "HI_MPI_VPSS_EnableChn", "HI_MPI_VPSS_StartGrp", "HI_MPI_VO_SetChnAttr",
                                   "HI_MPI_VO_EnableChn", "HI_MPI_SYS_Bind", "HI_MPI_SYS_Bind"));
    // The stream buffer is width times height times 3: 1920 * 1080 * 3 = 6220800. The reference
    // count is the 4 passed to output().
    EXPECT_EQ(call("HI_MPI_VDEC_CreateChn").arguments,
              "0, {enType=96, u32BufSize=6220800, u32Priority=5, u32PicWidth=1920, u32PicHeight=1080, "
              "u32RefFrameNum=4, enMode=1, bTemporalMvpEnable=0}");
    // The group's height is 1080 rounded up to 1088, a multiple of 16; the 1536 of the H.265 test
    // is one already and stays.
    EXPECT_EQ(call("HI_MPI_VPSS_CreateGrp").arguments,
              "0, {u32MaxW=1920, u32MaxH=1088, enPixFmt=23, bIeEn=0, bDciEn=1, bNrEn=0, bHistEn=0, bEsEn=0, "
              "enDieMode=0, 0, 0}");
    KitJournalLine read = call("HI_MPI_VPSS_GetGrpParam");
    EXPECT_THAT(read.output, HasSubstr("u32IeStrength=8,"));
    std::string expected = read.output;
    // The expected argument is built from what GetGrpParam returned, so the test pins that one
    // field goes from 8 to 0 and the rest is written back unchanged. 15 is the length of
    // "u32IeStrength=8".
    expected.replace(expected.find("u32IeStrength=8"), 15, "u32IeStrength=0");
    EXPECT_EQ(call("HI_MPI_VPSS_SetGrpParam").arguments, "0, " + expected);
    EXPECT_EQ(call("HI_MPI_VPSS_SetChnAttr").arguments,
              "0, 0, {bSpEn=0, bUVInvert=0, bBorderEn=1, stBorder={u32TopWidth=2, u32BottomWidth=2, u32LeftWidth=2, "
              "u32RightWidth=2, u32Color=0xffffff}}");
    EXPECT_EQ(call("HI_MPI_VPSS_EnableChn").arguments, "0, 0");
    // The display rectangle is 1280x720 although the stream is 1920x1080: it does not follow the
    // picture size.
    EXPECT_EQ(call("HI_MPI_VO_SetChnAttr").arguments,
              "0, 0, {u32Priority=0, stRect={s32X=0, s32Y=0, u32Width=1280, u32Height=720}, bDeflicker=0}");
    // The two bindings make one path, from the decoder (5) to VPSS (7) and from there to VO (15);
    // call() without a number gives the first of them.
    EXPECT_EQ(call("HI_MPI_SYS_Bind").arguments,
              "{enModId=5, s32DevId=0, s32ChnId=0}, {enModId=7, s32DevId=0, s32ChnId=0}");
    EXPECT_EQ(call("HI_MPI_SYS_Bind", 2).arguments,
              "{enModId=7, s32DevId=0, s32ChnId=0}, {enModId=15, s32DevId=0, s32ChnId=0}");

    clearJournal();
    EXPECT_EQ(medi->stop(), 0);
    EXPECT_EQ(medi->running, 0);
    // Teardown runs from the display back to the decoder, with the bindings gone before any end of
    // them is destroyed. The unbinds themselves keep the order of the binds: decoder to VPSS comes
    // first, as the next check shows.
    EXPECT_THAT(callNames(), ElementsAre("HI_MPI_SYS_UnBind", "HI_MPI_SYS_UnBind", "HI_MPI_VO_DisableChn",
                                         "HI_MPI_VPSS_StopGrp", "HI_MPI_VPSS_DisableChn", "HI_MPI_VPSS_DestroyGrp",
                                         "HI_MPI_VDEC_StopRecvStream", "HI_MPI_VDEC_DestroyChn"));
    EXPECT_EQ(call("HI_MPI_SYS_UnBind").arguments,
              "{enModId=5, s32DevId=0, s32ChnId=0}, {enModId=7, s32DevId=0, s32ChnId=0}");
    expectEverySucceeded(journal());
}

// Reception is started, stopped for the protocol and channel parameters, and started again. The
// nine names compared reach from creating the channel to the first VPSS call, so they show that
// the second start follows both settings.
TEST_F(DecoderChainTest, AnH265StreamSetsItsProtocolLimitsBeforeReceiving)
{
    bringUpAndClearJournal(smallMemoryLimits());
    auto medi = output(PT_H265, 2048, 1536, 3);
    ASSERT_EQ(medi->start(), 0);
    std::vector<std::string> names = callNames();
    // Fatal, because the range below reaches nine names into the list.
    ASSERT_GE(names.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 9),
                ElementsAre("HI_MPI_VDEC_CreateChn", "HI_MPI_VDEC_StartRecvStream", "HI_MPI_VDEC_StopRecvStream",
                            "HI_MPI_VDEC_GetProtocolParam", "HI_MPI_VDEC_SetProtocolParam", "HI_MPI_VDEC_GetChnParam",
                            "HI_MPI_VDEC_SetChnParam", "HI_MPI_VDEC_StartRecvStream", "HI_MPI_VPSS_CreateGrp"));
    // Same buffer rule as for H.264: 2048 * 1536 * 3 = 9437184. Temporal motion vector prediction
    // is on here and off in the H.264 chain.
    EXPECT_EQ(call("HI_MPI_VDEC_CreateChn").arguments,
              "0, {enType=265, u32BufSize=9437184, u32Priority=5, u32PicWidth=2048, u32PicHeight=1536, "
              "u32RefFrameNum=3, enMode=1, bTemporalMvpEnable=1}");
    EXPECT_EQ(call("HI_MPI_VDEC_SetProtocolParam").arguments,
              "0, {enType=265, s32MaxSliceSegmentNum=100, s32MaxVpsNum=10, s32MaxSpsNum=2, s32MaxPpsNum=55}");
    // The seventh and eighth words become 2, the others stay as read.
    EXPECT_EQ(call("HI_MPI_VDEC_GetChnParam").output, "{50, 0, 0, 0, 0, 0, 4, 1, 0, 0}");
    EXPECT_EQ(call("HI_MPI_VDEC_SetChnParam").arguments, "0, {50, 0, 0, 0, 0, 0, 2, 2, 0, 0}");
    EXPECT_THAT(call("HI_MPI_VPSS_CreateGrp").arguments, HasSubstr("u32MaxW=2048, u32MaxH=1536,"));
    expectEverySucceeded(journal());
    EXPECT_EQ(medi->stop(), 0);
}

// The channel keeps the pictures the stream refers to, as many as the decoder's pool
// holds beside the one it decodes.
TEST_F(DecoderChainTest, TheDecoderChannelHoldsTheStreamsReferencePictures)
{
    // Counts up to 5 pass unchanged, 0 included, and larger ones are capped at 5. 0xFFFFFFFF shows
    // that the comparison is unsigned: as a signed value it would be -1 and slip under the cap.
    // The comma in each text ends the number, so 5 cannot match 50.
    struct Case {
        uint32_t stream;
        const char *channel;
    } cases[] = {{0, "u32RefFrameNum=0,"}, {1, "u32RefFrameNum=1,"}, {5, "u32RefFrameNum=5,"},
                 {6, "u32RefFrameNum=5,"}, {16, "u32RefFrameNum=5,"}, {0xFFFFFFFF, "u32RefFrameNum=5,"}};
    bringUpSystem(largeMemoryLimits());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        clearJournal();
        auto medi = output(PT_H264, 1280, 720, c.stream);
        ASSERT_EQ(medi->start(), 0);
        EXPECT_THAT(call("HI_MPI_VDEC_CreateChn").arguments, HasSubstr(c.channel));
        // Stopping destroys the decoder channel, so the next turn can create channel 0 again on
        // the same running system.
        EXPECT_EQ(medi->stop(), 0);
    }
}

// One kit call to fail during start: the nth call of function, for a stream of the given type, and
// the line that the failing step logs after it.
struct StartFailure {
    int type;
    const char *function;
    int nth;
    const char *line;
};

// GoogleTest finds this by argument lookup and prints the function's name for a parameter instead
// of the bytes of the struct.
void PrintTo(const StartFailure &value, std::ostream *os)
{
    *os << value.function;
}

class DecoderChainStartFailureTest : public DecoderChainTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(DecoderChainStartFailureTest, UndoesWhatItBuiltSoTheNextStartSucceeds)
{
    const StartFailure &failure = GetParam();
    bringUpAndClearJournal(largeMemoryLimits());
    mppStandInFailCall(failure.function, failure.nth);
    captureOutput();
    {
        auto medi = output(failure.type, 1280, 720);
        EXPECT_EQ(medi->start(), -1);
        EXPECT_EQ(medi->running, 0);
    } // deleted without stop, as the channel does after a failed start
    // Two log lines are expected back to back: the kit function with its code, then the step of
    // the chain that gave up.
    std::string logged = capturedOutput();
    EXPECT_THAT(logged, HasSubstr(std::string(failure.function) + " failed! ret=" + injectedCodeText() + "\n" +
                                  failure.line + "\n"));

    // The second output asks for the same channels on the system that is still up, so a channel,
    // group or binding left by the failed start would stand in its way.
    auto next = output(failure.type, 1280, 720);
    EXPECT_EQ(next->start(), 0);
    EXPECT_EQ(next->stop(), 0);
}

// The rows cover the decoder, VPSS, VO and both bindings. The second StartRecvStream exists only
// for H.265, where reception restarts after the parameters are set.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, DecoderChainStartFailureTest,
    ::testing::Values(StartFailure{PT_H264, "HI_MPI_VDEC_CreateChn", 1, "startVdec failed!"},
                      StartFailure{PT_H264, "HI_MPI_VDEC_StartRecvStream", 1, "startVdec failed!"},
                      StartFailure{PT_H265, "HI_MPI_VDEC_SetProtocolParam", 1, "startVdec failed!"},
                      StartFailure{PT_H265, "HI_MPI_VDEC_StartRecvStream", 2, "startVdec failed!"},
                      StartFailure{PT_H264, "HI_MPI_VPSS_CreateGrp", 1, "startVpss failed!"},
                      StartFailure{PT_H264, "HI_MPI_VPSS_SetChnAttr", 1, "startVpss failed!"},
                      StartFailure{PT_H264, "HI_MPI_VPSS_StartGrp", 1, "startVpss failed!"},
                      StartFailure{PT_H264, "HI_MPI_VO_SetChnAttr", 1, "startVo failed!"},
                      StartFailure{PT_H264, "HI_MPI_VO_EnableChn", 1, "startVo failed!"},
                      StartFailure{PT_H264, "HI_MPI_SYS_Bind", 1, "bindVdecVpss failed!"},
                      StartFailure{PT_H264, "HI_MPI_SYS_Bind", 2, "bindVpssVo failed!"}),
    [](const ::testing::TestParamInfo<StartFailure> &param) {
        // substr(7) drops "HI_MPI_", giving names such as H265_VDEC_StartRecvStream_2. The number
        // keeps the two SYS_Bind rows apart, as test names must be unique.
        return std::string(param.param.type == PT_H265 ? "H265_" : "H264_") + std::string(param.param.function).substr(7) +
               "_" + std::to_string(param.param.nth);
    });

TEST_F(DecoderChainTest, StopEndsAtItsFirstFailingStep)
{
    bringUpAndClearJournal(largeMemoryLimits());
    auto medi = output(PT_H264, 1920, 1080);
    ASSERT_EQ(medi->start(), 0);
    clearJournal();
    mppStandInFailCall("HI_MPI_SYS_UnBind", 2);
    captureOutput();
    EXPECT_EQ(medi->stop(), -1);
    EXPECT_THAT(capturedOutput(),
                HasSubstr("HI_MPI_SYS_UnBind failed! ret=" + injectedCodeText() + "\nunbindVpssVo failed!\n"));
    // Nothing follows the failed second unbind: VO, VPSS and the decoder are not touched, yet the
    // output no longer counts as running.
    EXPECT_THAT(callNames(), ElementsAre("HI_MPI_SYS_UnBind", "HI_MPI_SYS_UnBind"));
    EXPECT_EQ(medi->running, 0);
}

// The pools are made when the system comes up, not by the output, so the limits chosen there
// decide which pictures fit. The 2592x1944 clip of the feed thread tests runs under
// smallMemoryLimits.
TEST_F(DecoderChainTest, TheDecoderNeedsPoolsForItsPictureSize)
{
    bringUpAndClearJournal(largeMemoryLimits());
    captureOutput();
    auto medi = output(PT_H264, 2592, 1944); // larger than the 1080p pools
    EXPECT_EQ(medi->start(), -1);
    EXPECT_THAT(capturedOutput(), HasSubstr("HI_MPI_VDEC_CreateChn failed! ret=0xa005800c\n"));
}

} // namespace
