// The stand-in keeps the kit's rules that the service relies on, and a test can make
// any call fail: checked here so that the media output's tests can trust it.
#include "media_test.h"

#include <gmock/gmock.h>

namespace {

class KitRulesTest : public MediaTest {
protected:
    // A 640x480 H.264 channel fed whole frames, with a stream buffer of 640 * 480 * 3 = 921,600
    // bytes. Fields not named stay zero through the empty initialiser.
    static VDEC_CHN_ATTR_S decoderAttr()
    {
        VDEC_CHN_ATTR_S attr = {};
        attr.enType = PT_H264;
        attr.u32BufSize = 640 * 480 * 3;
        attr.u32PicWidth = 640;
        attr.u32PicHeight = 480;
        attr.stVdecVideoAttr.u32RefFrameNum = 2;
        attr.stVdecVideoAttr.enMode = VIDEO_MODE_FRAME;
        return attr;
    }
    // The same 640x480 as the decoder's attributes, so the two can be bound to each other.
    static VPSS_GRP_ATTR_S groupAttr()
    {
        VPSS_GRP_ATTR_S attr = {};
        attr.u32MaxW = 640;
        attr.u32MaxH = 480;
        attr.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
        return attr;
    }
};

// Walks the life of the pools in order: initialising without a configuration is refused, and so is
// configuring after initialising. Module pools follow the same rule on top of the common ones, and
// have to be gone before the common ones can be shut down.
TEST_F(KitRulesTest, PoolsAreSizedBeforeInit)
{
    VB_CONF_S conf = {};
    conf.u32MaxPoolCnt = 1;
    conf.astCommPool[0].u32BlkSize = 1024;
    conf.astCommPool[0].u32BlkCnt = 1;
    EXPECT_EQ(HI_MPI_VB_Init(), HI_DEF_ERR(HI_ID_VB, EN_ERR_NOT_CONFIG));
    ASSERT_EQ(HI_MPI_VB_SetConf(&conf), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_SetConf(&conf), HI_DEF_ERR(HI_ID_VB, EN_ERR_NOT_PERM));
    ASSERT_EQ(HI_MPI_VB_SetModPoolConf(VB_UID_VDEC, &conf), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_InitModCommPool(VB_UID_VDEC), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_SetModPoolConf(VB_UID_VDEC, &conf), HI_DEF_ERR(HI_ID_VB, EN_ERR_NOT_PERM));
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_DEF_ERR(HI_ID_VB, EN_ERR_BUSY)); // module pools still up
}

TEST_F(KitRulesTest, WhatExistsCannotBeCreatedAgain)
{
    bringUpSystem(largeMemoryLimits());
    VDEC_CHN_ATTR_S vdec = decoderAttr();
    VPSS_GRP_ATTR_S vpss = groupAttr();
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &vdec), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(0, &vdec), HI_DEF_ERR(HI_ID_VDEC, EN_ERR_EXIST));
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(0, &vpss), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(0, &vpss), HI_DEF_ERR(HI_ID_VPSS, EN_ERR_EXIST));
}

// The channel checks are made with null attribute pointers too, so getting the channel's code back
// shows that the number is looked at before the pointer.
TEST_F(KitRulesTest, NumbersOutsideAModuleAreRefusedBeforeAnythingElse)
{
    bringUpSystem(largeMemoryLimits());
    VPSS_GRP_ATTR_S vpss = groupAttr();
    // Group 0 has to exist, or the bad channel numbers below would be answered with the missing
    // group instead.
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(0, &vpss), HI_SUCCESS);
    const HI_S32 vdecChn = HI_DEF_ERR(HI_ID_VDEC, EN_ERR_INVALID_CHNID);
    const HI_S32 vpssChn = HI_DEF_ERR(HI_ID_VPSS, EN_ERR_INVALID_CHNID);
    const HI_S32 voChn = HI_DEF_ERR(HI_ID_VOU, EN_ERR_INVALID_CHNID);
    // Four decoder channels, four processing groups of four channels, sixteen output channels.
    EXPECT_EQ(HI_MPI_VDEC_StartRecvStream(-1), vdecChn);
    // Numbers count from 0, so 4 is the first one past the last channel.
    EXPECT_EQ(HI_MPI_VDEC_StartRecvStream(4), vdecChn);
    EXPECT_EQ(HI_MPI_VDEC_GetChnParam(4, nullptr), vdecChn);
    EXPECT_EQ(HI_MPI_VPSS_EnableChn(0, -1), vpssChn);
    EXPECT_EQ(HI_MPI_VPSS_DisableChn(0, 4), vpssChn);
    EXPECT_EQ(HI_MPI_VPSS_SetChnAttr(0, 4, nullptr), vpssChn);
    // For a group or layer number out of range the reason is an invalid device, not an invalid
    // channel.
    EXPECT_EQ(HI_MPI_VPSS_EnableChn(4, 0), HI_DEF_ERR(HI_ID_VPSS, EN_ERR_INVALID_DEVID));
    EXPECT_EQ(HI_MPI_VPSS_EnableChn(1, 4), HI_DEF_ERR(HI_ID_VPSS, EN_ERR_UNEXIST)); // the group comes first
    EXPECT_EQ(HI_MPI_VO_EnableChn(0, -1), voChn);
    EXPECT_EQ(HI_MPI_VO_DisableChn(0, 16), voChn);
    EXPECT_EQ(HI_MPI_VO_SetChnAttr(0, 16, nullptr), voChn);
    EXPECT_EQ(HI_MPI_VO_EnableChn(1, 0), HI_DEF_ERR(HI_ID_VOU, EN_ERR_INVALID_DEVID));
}

// Tries the same bind with neither end created, with only the decoder, and with both; only the
// last succeeds. A second bind is refused as existing, a second unbind as missing.
TEST_F(KitRulesTest, ABindNeedsBothEndsAndAnUnbindABinding)
{
    bringUpSystem(largeMemoryLimits());
    MPP_CHN_S vdec = {HI_ID_VDEC, 0, 0};
    MPP_CHN_S vpss = {HI_ID_VPSS, 0, 0};
    EXPECT_EQ(HI_MPI_SYS_Bind(&vdec, &vpss), HI_DEF_ERR(HI_ID_SYS, EN_ERR_UNEXIST));
    VDEC_CHN_ATTR_S attr = decoderAttr();
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_Bind(&vdec, &vpss), HI_DEF_ERR(HI_ID_SYS, EN_ERR_UNEXIST));
    VPSS_GRP_ATTR_S group = groupAttr();
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(0, &group), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_Bind(&vdec, &vpss), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_Bind(&vdec, &vpss), HI_DEF_ERR(HI_ID_SYS, EN_ERR_EXIST));
    // A caller taking the chain down has to unbind before it destroys the channel.
    EXPECT_EQ(HI_MPI_VDEC_DestroyChn(0), HI_DEF_ERR(HI_ID_VDEC, EN_ERR_BUSY)); // still bound
    EXPECT_EQ(HI_MPI_SYS_UnBind(&vdec, &vpss), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_UnBind(&vdec, &vpss), HI_DEF_ERR(HI_ID_SYS, EN_ERR_UNEXIST));
}

TEST_F(KitRulesTest, AStreamGoesOnlyToAStartedChannel)
{
    bringUpSystem(largeMemoryLimits());
    uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88};
    // In order: the data, its length, a time stamp of 0, end of frame set and end of stream not
    // set.
    VDEC_STREAM_S stream = {bytes, sizeof(bytes), 0, HI_TRUE, HI_FALSE};
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &stream, 0), HI_DEF_ERR(HI_ID_VDEC, EN_ERR_UNEXIST));
    VDEC_CHN_ATTR_S attr = decoderAttr();
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &stream, 0), HI_DEF_ERR(HI_ID_VDEC, EN_ERR_NOT_PERM));
    ASSERT_EQ(HI_MPI_VDEC_StartRecvStream(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &stream, 0), HI_SUCCESS);
    // Receiving has to be stopped before the channel can go. The reason differs from that of a
    // bound channel, which is reported as busy.
    EXPECT_EQ(HI_MPI_VDEC_DestroyChn(0), HI_DEF_ERR(HI_ID_VDEC, EN_ERR_NOT_PERM)); // still receiving
    mppStandInSetDecoderStalled(true);
    // With a timeout of 0 a full decoder is reported at once, with 20 after waiting; the code is
    // the same, so a sender handles both cases alike.
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &stream, 0), HI_ERR_VDEC_BUF_FULL);
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &stream, 20), HI_ERR_VDEC_BUF_FULL);
}

// The injected failure hits exactly the second of three calls: the first and the third succeed, so
// an armed failure is used up once it has struck.
TEST_F(KitRulesTest, TheNthCallOfAFunctionFailsAndIsJournalled)
{
    // The third argument picks the code to return; tests that leave it out get the default
    // injected one.
    mppStandInFailCall("HI_MPI_SYS_GetVersion", 2, HI_DEF_ERR(HI_ID_SYS, EN_ERR_BUSY));
    MPP_VERSION_S version;
    EXPECT_EQ(HI_MPI_SYS_GetVersion(&version), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_GetVersion(&version), HI_DEF_ERR(HI_ID_SYS, EN_ERR_BUSY));
    EXPECT_EQ(HI_MPI_SYS_GetVersion(&version), HI_SUCCESS);
    std::vector<KitJournalLine> lines = journal();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].injected);
    EXPECT_EQ(lines[0].output, "{aVersion=\"HI_VERSION=Hi3536D_MPP_V1.0.4.3 B020 Release\"}");
    EXPECT_TRUE(lines[1].injected);
    // The journal writes results as hexadecimal text, so codes are compared as strings there.
    EXPECT_EQ(lines[1].result, "0xa0028010");
}

} // namespace
