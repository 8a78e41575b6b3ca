// The media system at start-up and shut-down: the kit's clean start, the pools sized
// from the limits, the output at 1280 x 720 60 Hz with HDMI, and every failure.
#include "media_test.h"
#include "sdk_medi_system.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class MediaSystemTest : public MediaTest {};

struct PoolCase {
    const char *name;
    // Three width and height pairs. In the small memory row the second pair differs from the
    // others, and the expected block sizes come from 2592 x 1944, not from 2048 x 1536.
    VideoLimits limits;
    // This and the next field hold the arguments exactly as the journal writes them, so a change
    // of the journal's format changes them too.
    const char *commonPool;
    const char *decoderPools;
};

void PrintTo(const PoolCase &value, std::ostream *os)
{
    *os << value.name;
}

class MediaSystemPoolTest : public MediaSystemTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(MediaSystemPoolTest, PoolsAreSizedFromThePoolLimits)
{
    // Has to be set before the start, which works out the block sizes from it.
    videoLimits = GetParam().limits;
    ASSERT_EQ(SDKInitSystem(), 0);
    // Two bytes a pixel of the unaligned limits: 2592 * 1944 * 2 = 10,077,696 and 1920 * 1080 * 2
    // = 4,147,200.
    EXPECT_EQ(call("HI_MPI_VB_SetConf").arguments, GetParam().commonPool);
    // For 2592 x 1944 the aligned size is 2624 x 1984; with a header of 31,744 bytes, 16 a line,
    // (5,206,016 + 31,744) * 3 / 2 = 7,856,640. For 1920 x 1088 the header comes to 8 a line:
    // (2,088,960 + 8,704) * 3 / 2 = 3,146,496. Motion vectors use whole-number division: 16 * 165
    // * 125 = 330,000, rounded up to 330,240.
    EXPECT_EQ(call("HI_MPI_VB_SetModPoolConf").arguments, GetParam().decoderPools);
}

// Block sizes worked out by hand from the pool formulas: pictures
// align256((W*H + header) * 3 / 2) with W, H the limits aligned to 64, motion vectors
// align256(16 * ((w + 63) / 16) * ((h + 63) / 16)) with the limits themselves.
INSTANTIATE_TEST_SUITE_P(
    Limits, MediaSystemPoolTest,
    ::testing::Values(PoolCase{"SmallMemory", {2592, 1944, 2048, 1536, 2592, 1944},
                               "{u32MaxPoolCnt=1, [0]={u32BlkSize=10077696, u32BlkCnt=3, acMmzName=\"\"}}",
                               "4, {u32MaxPoolCnt=4, [0]={u32BlkSize=7856640, u32BlkCnt=6, acMmzName=\"\"}, "
                               "[1]={u32BlkSize=330240, u32BlkCnt=6, acMmzName=\"\"}}"},
                      PoolCase{"LargeMemory", {1920, 1080, 1920, 1080, 1920, 1080},
                               "{u32MaxPoolCnt=1, [0]={u32BlkSize=4147200, u32BlkCnt=3, acMmzName=\"\"}}",
                               "4, {u32MaxPoolCnt=4, [0]={u32BlkSize=3146496, u32BlkCnt=6, acMmzName=\"\"}, "
                               "[1]={u32BlkSize=139776, u32BlkCnt=6, acMmzName=\"\"}}"}),
    [](const ::testing::TestParamInfo<PoolCase> &param) { return std::string(param.param.name); });

// Checks the clean-up by position in the journal: 0 is the system's exit, 1 to 22 the module pools
// of users 0 to 21, 23 to 278 the pools 0 to 255, and 279 the exit of the common pools.
TEST_F(MediaSystemTest, StartsFromACleanKit)
{
    ASSERT_EQ(SDKInitSystem(), 0);
    std::vector<std::string> names = callNames();
    // Guards the fixed indexes below, the highest of which is 279, and shows that calls follow the
    // clean-up.
    ASSERT_GT(names.size(), 280u);
    EXPECT_EQ(names[0], "HI_MPI_SYS_Exit");
    for (int user = 0; user < 22; user++) {
        KitJournalLine line = journal()[1 + user];
        EXPECT_EQ(line.name, "HI_MPI_VB_ExitModCommPool");
        EXPECT_EQ(line.arguments, std::to_string(user));
    }
    for (int pool = 0; pool < 256; pool++)
        EXPECT_EQ(names[23 + pool], "HI_MPI_VB_DestroyPool");
    EXPECT_EQ(journal()[23 + 255].arguments, "255");
    EXPECT_EQ(names[279], "HI_MPI_VB_Exit");
}

TEST_F(MediaSystemTest, BringsUpSystemPoolsOutputAndHdmiInOrder)
{
    mppStandInSetDisplayConnected(false); // no hot plug to interleave its calls
    ASSERT_EQ(SDKInitSystem(), 0);
    std::vector<std::string> names;
    // The version query is the first call after the clean-up, whose results are left out because
    // they do not count.
    for (const auto &line : journalFrom("HI_MPI_SYS_GetVersion")) {
        names.push_back(line.name);
        EXPECT_EQ(line.result, "0x0") << line.name;
    }
    // The output is enabled, disabled, and enabled again with its attributes read back in between,
    // so SetPubAttr and Enable each occur twice. The failure rows further down rely on those
    // counts.
    EXPECT_THAT(names,
                ElementsAre("HI_MPI_SYS_GetVersion", "HI_MPI_VB_SetConf", "HI_MPI_VB_Init", "HI_MPI_SYS_SetConf",
                            "HI_MPI_SYS_Init", "HI_MPI_VB_ExitModCommPool", "HI_MPI_VB_SetModPoolConf",
                            "HI_MPI_VB_InitModCommPool", "HI_MPI_VO_SetPubAttr", "HI_MPI_VO_Enable",
                            "HI_MPI_VO_Disable", "HI_MPI_VO_GetPubAttr", "HI_MPI_VO_SetPubAttr", "HI_MPI_VO_Enable",
                            "HI_MPI_HDMI_Init", "HI_MPI_HDMI_Open", "HI_MPI_HDMI_RegCallbackFunc",
                            "HI_MPI_HDMI_GetAttr", "HI_MPI_HDMI_SetAttr", "HI_MPI_VO_SetVideoLayerAttr",
                            "HI_MPI_VO_EnableVideoLayer", "HI_MPI_VO_SetChnAttr", "HI_MPI_VO_EnableChn"));
    EXPECT_EQ(call("HI_MPI_SYS_SetConf").arguments, "{u32AlignWidth=64}");
    EXPECT_EQ(call("HI_MPI_VO_SetPubAttr").arguments, "0, {u32BgColor=0x0, enIntfType=0x24, enIntfSync=8}");
    EXPECT_EQ(call("HI_MPI_VO_SetPubAttr", 2).arguments, "0, {u32BgColor=0x0, enIntfType=0x24, enIntfSync=8}");
    EXPECT_EQ(call("HI_MPI_VO_SetVideoLayerAttr").arguments,
              "0, {stDispRect={s32X=0, s32Y=0, u32Width=1280, u32Height=720}, stImageSize={u32Width=1280, "
              "u32Height=720}, u32DispFrmRt=60, enPixFormat=23, bDoubleFrame=0, bClusterMode=0}");
    EXPECT_EQ(call("HI_MPI_VO_SetChnAttr").arguments,
              "0, 0, {u32Priority=0, stRect={s32X=0, s32Y=0, u32Width=1280, u32Height=720}, bDeflicker=0}");
    EXPECT_EQ(call("HI_MPI_VO_EnableChn").arguments, "0, 0");
    // HDMI at 720p60, YCbCr 4:4:4, no deep colour, no audio; the rest as the kit had it.
    EXPECT_EQ(call("HI_MPI_HDMI_SetAttr").arguments,
              "0, {bEnableHdmi=1, bEnableVideo=1, enVideoFmt=7, enVidOutMode=2, enDeepColorMode=255, "
              "bxvYCCMode=0, bEnableAudio=0, enSoundIntf=0, bIsMultiChannel=0, enSampleRate=48000, "
              "u8DownSampleParm=0, enBitDepth=16, u8I2SCtlVbit=0, bEnableAviInfoFrame=1, bEnableAudInfoFrame=1, "
              "bEnableSpdInfoFrame=0, bEnableMpegInfoFrame=0, bDebugFlag=0, bHDCPEnable=0, b3DEnable=0, "
              "u83DParam=0}");
    EXPECT_FALSE(mppStandInHdmiState().transmitting); // only a hot plug starts it
}

TEST_F(MediaSystemTest, CleanUpResultsDoNotCount)
{
    mppStandInFailCall("HI_MPI_SYS_Exit", 1);
    // The clean start exits the module pools of 22 users, numbered from 0, so the fifth call is
    // user 4 and the 23rd is the first one after that loop.
    mppStandInFailCall("HI_MPI_VB_ExitModCommPool", 5);
    mppStandInFailCall("HI_MPI_VB_Exit", 1);
    mppStandInFailCall("HI_MPI_VB_ExitModCommPool", 23); // the decoder pools' own clean-up
    captureOutput();
    EXPECT_EQ(SDKInitSystem(), 0);
    // A failed clean-up step must not be logged as a failure either, as on a fresh system there
    // may be nothing to clean.
    EXPECT_EQ(capturedOutput().find("failed"), std::string::npos);
}

struct InitFailure {
    const char *function;
    // Counts from 1; the rows with 2 are for functions that one start calls twice.
    int nth;
    const char *lines; // what the log shows after the kit's own line
};

void PrintTo(const InitFailure &value, std::ostream *os)
{
    *os << value.function;
}

class MediaSystemFailureTest : public MediaSystemTest, public ::testing::WithParamInterface<InitFailure> {};

// A start that fails makes no attempt to undo its earlier steps, so the next start has to cope
// with whatever is left; its opening clean-up does that.
TEST_P(MediaSystemFailureTest, StopsAtTheFailingCallAndAStartAgainSucceeds)
{
    const InitFailure &failure = GetParam();
    // With a display present, calls from the event thread could land behind the failing one and
    // become the journal's last line.
    mppStandInSetDisplayConnected(false);
    mppStandInFailCall(failure.function, failure.nth);
    captureOutput();
    EXPECT_EQ(SDKInitSystem(), -1);
    std::string output = capturedOutput();
    // Searched as one block, so the stage's own line has to follow the kit's line directly.
    EXPECT_THAT(output, HasSubstr(std::string(failure.function) + " failed! ret=" + injectedCodeText() + "\n" +
                                  failure.lines));
    // Nothing runs after the failing call.
    std::vector<KitJournalLine> lines = journal();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().name, failure.function);
    EXPECT_TRUE(lines.back().injected);

    // Started again (as after a crash), the kit's clean start clears what was left.
    EXPECT_EQ(SDKInitSystem(), 0);
    // HDMI is opened late in the start-up, which shows that the second run got well past the early
    // stages.
    EXPECT_TRUE(mppStandInHdmiState().opened);
}

// The rows follow the start-up's order. The HDMI ones expect an extra line because the error
// passes through startHdmi, which reports its own -1 as 0xffffffff. HI_MPI_VB_ExitModCommPool has
// no row, as its result is ignored.
INSTANTIATE_TEST_SUITE_P(
    EveryCall, MediaSystemFailureTest,
    ::testing::Values(InitFailure{"HI_MPI_SYS_GetVersion", 1, "initSdkSystem failed\n"},
                      InitFailure{"HI_MPI_VB_SetConf", 1, "initSdkSystem failed\n"},
                      InitFailure{"HI_MPI_VB_Init", 1, "initSdkSystem failed\n"},
                      InitFailure{"HI_MPI_SYS_SetConf", 1, "initSdkSystem failed\n"},
                      InitFailure{"HI_MPI_SYS_Init", 1, "initSdkSystem failed\n"},
                      InitFailure{"HI_MPI_VB_SetModPoolConf", 1, "initVideoPool failed\n"},
                      InitFailure{"HI_MPI_VB_InitModCommPool", 1, "initVideoPool failed\n"},
                      InitFailure{"HI_MPI_VO_SetPubAttr", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_Enable", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_Disable", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_GetPubAttr", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_SetPubAttr", 2, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_Enable", 2, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_HDMI_Init", 1, "startHdmi failed! ret=0xffffffff\ninitVideoOutput failed\n"},
                      InitFailure{"HI_MPI_HDMI_Open", 1, "startHdmi failed! ret=0xffffffff\ninitVideoOutput failed\n"},
                      InitFailure{"HI_MPI_HDMI_RegCallbackFunc", 1,
                                  "startHdmi failed! ret=0xffffffff\ninitVideoOutput failed\n"},
                      InitFailure{"HI_MPI_HDMI_GetAttr", 1, "startHdmi failed! ret=0xffffffff\ninitVideoOutput failed\n"},
                      InitFailure{"HI_MPI_HDMI_SetAttr", 1, "startHdmi failed! ret=0xffffffff\ninitVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_SetVideoLayerAttr", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_EnableVideoLayer", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_SetChnAttr", 1, "initVideoOutput failed\n"},
                      InitFailure{"HI_MPI_VO_EnableChn", 1, "initVideoOutput failed\n"}),
    [](const ::testing::TestParamInfo<InitFailure> &param) {
        // Drops the seven characters of HI_MPI_ and adds the count, so HI_MPI_VO_Enable gives
        // VO_Enable_1 and VO_Enable_2.
        return std::string(param.param.function).substr(7) + "_" + std::to_string(param.param.nth);
    });

// The shut-down goes from the channel back to the pools. HDMI is stopped even though nothing was
// transmitting, and that call has to succeed too.
TEST_F(MediaSystemTest, ShutsDownOutputPoolsAndSystem)
{
    mppStandInSetDisplayConnected(false);
    ASSERT_EQ(SDKInitSystem(), 0);
    // Leaves only the shut-down's calls in the journal, so the sequence below can be compared
    // whole.
    clearJournal();
    EXPECT_EQ(SDKDeinitSystem(), 0);
    EXPECT_THAT(callNames(), ElementsAre("HI_MPI_VO_DisableChn", "HI_MPI_HDMI_Stop", "HI_MPI_HDMI_Close",
                                         "HI_MPI_HDMI_DeInit", "HI_MPI_VO_DisableVideoLayer", "HI_MPI_VO_Disable",
                                         "HI_MPI_VB_ExitModCommPool", "HI_MPI_SYS_Exit", "HI_MPI_VB_Exit"));
    expectEverySucceeded(journal());
    // The same module number that the start-up sized the decoder pools for.
    EXPECT_EQ(call("HI_MPI_VB_ExitModCommPool").arguments, "4");
    EXPECT_FALSE(mppStandInHdmiState().initialised);
}

// Breaks one call in each of the three stages, output, pools and system. Each stage logs its own
// failure, the next still runs, and the result remains 0.
TEST_F(MediaSystemTest, ShutDownRunsEveryStageWhateverTheOthersGive)
{
    ASSERT_EQ(SDKInitSystem(), 0);
    mppStandInFailCall("HI_MPI_VO_DisableChn", 1);
    // The count begins when the failure is armed: the start has already made many calls of this
    // function, yet 1 means the next one.
    mppStandInFailCall("HI_MPI_VB_ExitModCommPool", 1);
    mppStandInFailCall("HI_MPI_SYS_Exit", 1);
    captureOutput();
    EXPECT_EQ(SDKDeinitSystem(), 0);
    std::string output = capturedOutput();
    std::string code = injectedCodeText();
    EXPECT_THAT(output, HasSubstr("HI_MPI_VO_DisableChn failed! ret=" + code + "\ndeinitVideoOutput failed\n"));
    EXPECT_THAT(output, HasSubstr("HI_MPI_VB_ExitModCommPool failed! ret=" + code + "\ndeinitVideoPool failed\n"));
    EXPECT_THAT(output, HasSubstr("HI_MPI_SYS_Exit failed! ret=" + code + "\ndeinitSdkSystem failed\n"));
    EXPECT_THAT(callNames(), ::testing::Contains("HI_MPI_VB_ExitModCommPool"));
}

} // namespace
