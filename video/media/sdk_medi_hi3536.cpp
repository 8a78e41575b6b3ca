#include "sdk_medi_hi3536.h"

#include "sdk_kit_log.h"
#include "sdk_medi_kit.h"
#include "sdk_medi_system.h"

#include <cstdio>
#include <cstring>

namespace {

// The fixed kit objects of the one stream: decoder channel 0, processing group 0 with
// its channel 0, and the video layer's channel.
const VDEC_CHN kVdecChn = 0;
const VPSS_GRP kVpssGrp = 0;
const VPSS_CHN kVpssChn = 0;

const MPP_CHN_S kVdecEnd = {HI_ID_VDEC, 0, kVdecChn};
// Destination of the first bind and source of the second.
const MPP_CHN_S kVpssEnd = {HI_ID_VPSS, kVpssGrp, kVpssChn};
const MPP_CHN_S kVoEnd = {HI_ID_VOU, kVoLayer, kVoChn};

// The most reference pictures a decoder channel takes.
const HI_U32 kVdecMaxRefFrames = 16;

// The reference pictures a channel is made for: the stream's own count, as far as the
// kit takes it and the pool holds them beside the picture being decoded (a channel
// made for more could not be made at all).
HI_U32 channelRefFrames(HI_U32 streamRefFrames)
{
    HI_U32 most = kVdecPictureBuffers - 1 < kVdecMaxRefFrames ? kVdecPictureBuffers - 1 : kVdecMaxRefFrames;
    return streamRefFrames < most ? streamRefFrames : most;
}

// Sets the position-th 32-bit member (from 1) of a kit record whose members we know
// only by their place, whatever the kit calls them.
template <typename Record, size_t position>
void setMember(Record *record, HI_U32 value)
{
    // Place 7, for example, is byte offset 24; a place beyond the record fails to compile instead
    // of overwriting what lies behind it.
    static_assert(position >= 1 && position * 4 <= sizeof(Record), "the record has that member");
    std::memcpy(reinterpret_cast<unsigned char *>(record) + (position - 1) * 4, &value, sizeof(value));
}

} // namespace

// The kit call is an argument, so it is made in both modes; the mode only decides whether its
// result counts.
#define TEARDOWN_FAILED(mode, function, ...) teardownFailed(mode, #function, function(__VA_ARGS__))

// In order of construction: both ends exist before they are bound, and the thread starts last,
// when its frames have somewhere to go. The first three steps make several kit calls and can fail
// halfway, hence true; a bind is a single call, and startSendStream resets running itself.
const SdkMediHi3536::StartStep SdkMediHi3536::kStartSteps[] = {
    {[](SdkMediHi3536 &m) { return m.startVdec(); }, "startVdec failed!",
     [](SdkMediHi3536 &m, Teardown t) { return m.stopVdec(t); }, true},
    {[](SdkMediHi3536 &m) { return m.startVpss(); }, "startVpss failed!",
     [](SdkMediHi3536 &m, Teardown t) { return m.stopVpss(t); }, true},
    {[](SdkMediHi3536 &m) { return m.startVo(); }, "startVo failed!",
     [](SdkMediHi3536 &m, Teardown t) { return m.stopVo(t); }, true},
    {[](SdkMediHi3536 &m) { return m.bindVdecVpss(); }, "bindVdecVpss failed!",
     [](SdkMediHi3536 &m, Teardown t) { return m.unbindVdecVpss(t); }, false},
    {[](SdkMediHi3536 &m) { return m.bindVpssVo(); }, "bindVpssVo failed!",
     [](SdkMediHi3536 &m, Teardown t) { return m.unbindVpssVo(t); }, false},
    {[](SdkMediHi3536 &m) { return m.startSendStream(); }, "startSendStream failed!",
     [](SdkMediHi3536 &m, Teardown t) { return m.stopSendStream(t); }, false},
};

// The feed thread ends first, so that nothing is sent to a decoder being torn down; the binds go
// before the stages they join.
const SdkMediHi3536::StopStep SdkMediHi3536::kStopSteps[] = {
    {[](SdkMediHi3536 &m, Teardown t) { return m.stopSendStream(t); }, "stopSendStream failed!"},
    {[](SdkMediHi3536 &m, Teardown t) { return m.unbindVdecVpss(t); }, "unbindVdecVpss failed!"},
    {[](SdkMediHi3536 &m, Teardown t) { return m.unbindVpssVo(t); }, "unbindVpssVo failed!"},
    {[](SdkMediHi3536 &m, Teardown t) { return m.stopVo(t); }, "stopVo failed!"},
    {[](SdkMediHi3536 &m, Teardown t) { return m.stopVpss(t); }, "stopVpss failed!"},
    {[](SdkMediHi3536 &m, Teardown t) { return m.stopVdec(t); }, "stopVdec failed!"},
};

SdkMediHi3536::SdkMediHi3536(int type, SIZE_S size, HI_U32 refs, ListQueue *queue)
    : SdkMedi(queue), videoType(type), width(size.u32Width), height(size.u32Height), refFrames(refs),
      mThreadStarted(false), mFinishing(false)
{
}

SdkMediHi3536::~SdkMediHi3536()
{
    // After a completed stop there is no thread left to join, but the queue is still woken, so it
    // must outlive the output.
    stopSendStream(Teardown::Quiet);
}

int SdkMediHi3536::start()
{
    const int count = static_cast<int>(sizeof(kStartSteps) / sizeof(kStartSteps[0]));
    for (int i = 0; i < count; i++) {
        if (kStartSteps[i].run(*this) == 0)
            continue;
        // A failed startVpss is followed by stopVpss and stopVdec; a failed bindVdecVpss, which
        // left nothing of its own, by stopVo, stopVpss and stopVdec.
        std::printf("%s\n", kStartSteps[i].failure);
        // Leave the kit as we found it, or the next start meets our leftovers.
        for (int j = kStartSteps[i].undoWhenFailed ? i : i - 1; j >= 0; j--)
            kStartSteps[j].undo(*this, Teardown::Quiet);
        return -1;
    }
    return 0;
}

int SdkMediHi3536::stop()
{
    // A failing step leaves the later ones undone, but the thread has ended by then, since
    // stopSendStream comes first and gives 0.
    for (const StopStep &step : kStopSteps) {
        if (step.run(*this, Teardown::Strict) != 0) {
            std::printf("%s\n", step.failure);
            return -1;
        }
    }
    return 0;
}

// Quiet neither logs nor reports a failure, so an undo gets through all its calls even where an
// object was never made.
bool SdkMediHi3536::teardownFailed(Teardown mode, const char *function, HI_S32 ret)
{
    return mode == Teardown::Strict && kitFailed(function, ret);
}

int SdkMediHi3536::startVdec()
{
    VDEC_CHN_ATTR_S attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.enType = static_cast<PAYLOAD_TYPE_E>(videoType);
    attr.u32BufSize = width * height * 3;
    attr.u32Priority = 5;
    attr.u32PicWidth = width;
    attr.u32PicHeight = height;
    attr.stVdecVideoAttr.u32RefFrameNum = channelRefFrames(refFrames);
    attr.stVdecVideoAttr.enMode = VIDEO_MODE_FRAME; // each packet ends a frame
    attr.stVdecVideoAttr.bTemporalMvpEnable = videoType == PT_H265 ? HI_TRUE : HI_FALSE;
    if (KIT_FAILED(HI_MPI_VDEC_CreateChn, kVdecChn, &attr))
        return -1;
    if (KIT_FAILED(HI_MPI_VDEC_StartRecvStream, kVdecChn))
        return -1;
    if (videoType != PT_H265)
        return 0;

    // H.265 streams of cameras use many slice segments and parameter sets.
    if (KIT_FAILED(HI_MPI_VDEC_StopRecvStream, kVdecChn))
        return -1;
    VDEC_PRTCL_PARAM_S protocol;
    std::memset(&protocol, 0, sizeof(protocol));
    if (KIT_FAILED(HI_MPI_VDEC_GetProtocolParam, kVdecChn, &protocol))
        return -1;
    protocol.enType = PT_H265;
    protocol.stH265PrtclParam.s32MaxSliceSegmentNum = 100;
    protocol.stH265PrtclParam.s32MaxVpsNum = 10;
    protocol.stH265PrtclParam.s32MaxSpsNum = 2;
    protocol.stH265PrtclParam.s32MaxPpsNum = 55;
    if (KIT_FAILED(HI_MPI_VDEC_SetProtocolParam, kVdecChn, &protocol))
        return -1;
    VDEC_CHN_PARAM_S param;
    std::memset(&param, 0, sizeof(param));
    if (KIT_FAILED(HI_MPI_VDEC_GetChnParam, kVdecChn, &param))
        return -1;
    static_assert(sizeof(param) == 10 * 4, "decoder channel parameters are ten words");
    setMember<VDEC_CHN_PARAM_S, 7>(&param, 2);
    setMember<VDEC_CHN_PARAM_S, 8>(&param, 2);
    if (KIT_FAILED(HI_MPI_VDEC_SetChnParam, kVdecChn, &param))
        return -1;
    if (KIT_FAILED(HI_MPI_VDEC_StartRecvStream, kVdecChn))
        return -1;
    return 0;
}

int SdkMediHi3536::startVpss()
{
    VPSS_GRP_ATTR_S attr;
    std::memset(&attr, 0, sizeof(attr));
    // Rounded up to multiples of 16: a height of 1080 becomes 1088, while a width of 1920 stays.
    attr.u32MaxW = alignUp(width, 16);
    attr.u32MaxH = alignUp(height, 16);
    attr.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    setMember<VPSS_GRP_ATTR_S, 5>(&attr, 1);
    if (KIT_FAILED(HI_MPI_VPSS_CreateGrp, kVpssGrp, &attr))
        return -1;
    VPSS_GRP_PARAM_S param;
    std::memset(&param, 0, sizeof(param));
    if (KIT_FAILED(HI_MPI_VPSS_GetGrpParam, kVpssGrp, &param))
        return -1;
    // One word changes; the rest is what the kit reported for the new group.
    setMember<VPSS_GRP_PARAM_S, 3>(&param, 0);
    if (KIT_FAILED(HI_MPI_VPSS_SetGrpParam, kVpssGrp, &param))
        return -1;
    VPSS_CHN_ATTR_S chn;
    std::memset(&chn, 0, sizeof(chn));
    chn.bSpEn = HI_FALSE;
    chn.bUVInvert = HI_FALSE;
    chn.bBorderEn = HI_TRUE;
    chn.stBorder.u32TopWidth = 2;
    chn.stBorder.u32BottomWidth = 2;
    chn.stBorder.u32LeftWidth = 2;
    chn.stBorder.u32RightWidth = 2;
    chn.stBorder.u32Color = 0xFFFFFF;
    if (KIT_FAILED(HI_MPI_VPSS_SetChnAttr, kVpssGrp, kVpssChn, &chn))
        return -1;
    if (KIT_FAILED(HI_MPI_VPSS_EnableChn, kVpssGrp, kVpssChn))
        return -1;
    // The group starts last, with its parameters and its channel in place.
    if (KIT_FAILED(HI_MPI_VPSS_StartGrp, kVpssGrp))
        return -1;
    return 0;
}

// Start-up enables this channel too, but stopVo disables it after a stream, so each start sets it
// up again.
int SdkMediHi3536::startVo()
{
    return startVideoChannel(); // the picture fills the whole video layer
}

int SdkMediHi3536::bindVdecVpss()
{
    return KIT_FAILED(HI_MPI_SYS_Bind, &kVdecEnd, &kVpssEnd) ? -1 : 0;
}

int SdkMediHi3536::bindVpssVo()
{
    return KIT_FAILED(HI_MPI_SYS_Bind, &kVpssEnd, &kVoEnd) ? -1 : 0;
}

// Names the same two ends as bindVdecVpss, in the same order.
int SdkMediHi3536::unbindVdecVpss(Teardown mode)
{
    return TEARDOWN_FAILED(mode, HI_MPI_SYS_UnBind, &kVdecEnd, &kVpssEnd) ? -1 : 0;
}

int SdkMediHi3536::unbindVpssVo(Teardown mode)
{
    return TEARDOWN_FAILED(mode, HI_MPI_SYS_UnBind, &kVpssEnd, &kVoEnd) ? -1 : 0;
}

// Only the channel goes; the video layer belongs to the media system and stays for the next
// stream.
int SdkMediHi3536::stopVo(Teardown mode)
{
    return TEARDOWN_FAILED(mode, HI_MPI_VO_DisableChn, kVoLayer, kVoChn) ? -1 : 0;
}

// Reverses startVpss. In Strict mode the first failure returns before DestroyGrp, so the group
// still exists then.
int SdkMediHi3536::stopVpss(Teardown mode)
{
    if (TEARDOWN_FAILED(mode, HI_MPI_VPSS_StopGrp, kVpssGrp))
        return -1;
    if (TEARDOWN_FAILED(mode, HI_MPI_VPSS_DisableChn, kVpssGrp, kVpssChn))
        return -1;
    if (TEARDOWN_FAILED(mode, HI_MPI_VPSS_DestroyGrp, kVpssGrp))
        return -1;
    return 0;
}

// Input stops before the channel is destroyed; Quiet goes on to DestroyChn even when receiving was
// never started.
int SdkMediHi3536::stopVdec(Teardown mode)
{
    if (TEARDOWN_FAILED(mode, HI_MPI_VDEC_StopRecvStream, kVdecChn))
        return -1;
    if (TEARDOWN_FAILED(mode, HI_MPI_VDEC_DestroyChn, kVdecChn))
        return -1;
    return 0;
}
