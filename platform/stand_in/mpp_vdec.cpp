// Video decoder module of the stand-in: channel rules, and the stream really decoded
// with libavcodec so that tests see the pictures that reach the output.
#include "kit_call.h"
#include "kit_state.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

HI_S32 vdecError(int code)
{
    return kitError(HI_ID_VDEC, code);
}

// Text for the call record, made before the arguments are checked, hence the null case here and in
// the helpers below.
std::string describeChnAttr(const VDEC_CHN_ATTR_S *attr)
{
    if (!attr)
        return "NULL";
    return textf("{enType=%d, u32BufSize=%u, u32Priority=%u, u32PicWidth=%u, u32PicHeight=%u, "
                 "u32RefFrameNum=%u, enMode=%d, bTemporalMvpEnable=%d}",
                 attr->enType, attr->u32BufSize, attr->u32Priority, attr->u32PicWidth, attr->u32PicHeight,
                 attr->stVdecVideoAttr.u32RefFrameNum, attr->stVdecVideoAttr.enMode,
                 attr->stVdecVideoAttr.bTemporalMvpEnable);
}

std::string describeProtocol(const VDEC_PRTCL_PARAM_S *param)
{
    if (!param)
        return "NULL";
    // The type selects which parameter set is read; every type other than H.265 is shown with the
    // H.264 fields.
    if (param->enType == PT_H265)
        return textf("{enType=265, s32MaxSliceSegmentNum=%d, s32MaxVpsNum=%d, s32MaxSpsNum=%d, s32MaxPpsNum=%d}",
                     param->stH265PrtclParam.s32MaxSliceSegmentNum, param->stH265PrtclParam.s32MaxVpsNum,
                     param->stH265PrtclParam.s32MaxSpsNum, param->stH265PrtclParam.s32MaxPpsNum);
    return textf("{enType=%d, s32MaxSliceNum=%d, s32MaxSpsNum=%d, s32MaxPpsNum=%d}", param->enType,
                 param->stH264PrtclParam.s32MaxSliceNum, param->stH264PrtclParam.s32MaxSpsNum,
                 param->stH264PrtclParam.s32MaxPpsNum);
}

std::string describeChnParam(const VDEC_CHN_PARAM_S *param)
{
    if (!param)
        return "NULL";
    // Reads the structure as ten consecutive 32-bit values. HI_MPI_VDEC_CreateChn fills it with
    // ten values as well, so a change to the structure's layout has to be carried into this loop.
    const HI_S32 *word = reinterpret_cast<const HI_S32 *>(param);
    std::string text = "{";
    for (int i = 0; i < 10; i++)
        text += textf("%s%d", i ? ", " : "", word[i]);
    return text + "}";
}

std::string describeStream(const VDEC_STREAM_S *stream)
{
    if (!stream)
        return "NULL";
    return textf("{u32Len=%u, u64PTS=%llu, bEndOfFrame=%d, bEndOfStream=%d}", stream->u32Len,
                 static_cast<unsigned long long>(stream->u64PTS), stream->bEndOfFrame, stream->bEndOfStream);
}

// The channel, or an error code in *error.
KitVdecChn *findChn(KitState &state, VDEC_CHN chn, HI_S32 *error)
{
    if (chn < 0 || chn >= KIT_VDEC_CHNS) {
        *error = vdecError(EN_ERR_INVALID_CHNID);
        return nullptr;
    }
    if (!state.sysInitialised) {
        *error = vdecError(EN_ERR_NOTREADY);
        return nullptr;
    }
    if (!state.vdec[chn].exists) {
        *error = vdecError(EN_ERR_UNEXIST);
        return nullptr;
    }
    return &state.vdec[chn];
}

HI_U32 align(HI_U32 value, HI_U32 to)
{
    // Rounds up to the next multiple by integer division. For 1080 and 16: 1095 / 16 is 68, times
    // 16 is 1088; a value that is already a multiple stays as it is. The second argument must not
    // be zero.
    return (value + to - 1) / to * to;
}

// The decoder's picture buffers come from the module pool of user 4.
bool poolHolds(const KitState &state, const VDEC_CHN_ATTR_S &attr)
{
    // Decoding therefore depends on HI_MPI_VB_InitModCommPool for this user having run before a
    // channel is created.
    const KitModPool &pool = state.modPools[VB_UID_VDEC];
    if (!pool.initialised)
        return false;
    // Size of one 4:2:0 picture with both sides rounded up to 16: full-size luma plus half as much
    // chroma. For 1920x1080 that is 1920 * 1088 * 3 / 2 = 3133440 bytes. The caller has already
    // limited both sides to 4096, so the product fits in 32 bits.
    HI_U32 picture = align(attr.u32PicWidth, 16) * align(attr.u32PicHeight, 16) * 3 / 2;
    // One block more than the reference frames: 4 references need 5 blocks. Only the first pool of
    // the configuration is considered, so blocks in later slots do not help.
    HI_U32 needed = attr.stVdecVideoAttr.u32RefFrameNum + 1;
    return pool.conf.astCommPool[0].u32BlkSize >= picture && pool.conf.astCommPool[0].u32BlkCnt >= needed;
}

// One call on an existing channel.
template <typename Action>
HI_S32 onChannel(KitCall &call, VDEC_CHN chn, Action action)
{
    // The channel is looked up before the action runs, so a missing channel is reported ahead of a
    // null argument or a value out of range.
    return onKit(call, [chn, &action](KitState &state) {
        HI_S32 error = HI_SUCCESS;
        KitVdecChn *channel = findChn(state, chn, &error);
        if (!channel)
            return error;
        return action(state, *channel);
    });
}

} // namespace

HI_S32 HI_MPI_VDEC_CreateChn(VDEC_CHN chn, const VDEC_CHN_ATTR_S *attr)
{
    KitCall call("HI_MPI_VDEC_CreateChn", "%d, %s", chn, describeChnAttr(attr).c_str());
    return onKit(call, [chn, attr](KitState &state) {
        if (chn < 0 || chn >= KIT_VDEC_CHNS)
            return vdecError(EN_ERR_INVALID_CHNID);
        if (!attr)
            return vdecError(EN_ERR_NULL_PTR);
        if (!state.sysInitialised)
            return vdecError(EN_ERR_NOTREADY);
        if (state.vdec[chn].exists)
            return vdecError(EN_ERR_EXIST);
        if (attr->enType != PT_H264 && attr->enType != PT_H265)
            return vdecError(EN_ERR_NOT_SUPPORT);
        const VDEC_ATTR_VIDEO_S &video = attr->stVdecVideoAttr;
        // Width and height are limited before they are multiplied, so the product cannot overflow.
        // The stream buffer must hold at least one byte per pixel: 1920x1080 needs 2073600.
        if (attr->u32PicWidth < 64 || attr->u32PicHeight < 64 || attr->u32PicWidth > 4096 || attr->u32PicHeight > 4096 ||
            attr->u32BufSize < attr->u32PicWidth * attr->u32PicHeight || attr->u32Priority > 255 ||
            video.u32RefFrameNum > 16 || (video.enMode != VIDEO_MODE_STREAM && video.enMode != VIDEO_MODE_FRAME) ||
            (video.bTemporalMvpEnable != HI_FALSE && video.bTemporalMvpEnable != HI_TRUE))
            return vdecError(EN_ERR_ILLEGAL_PARAM);
        // Must follow the range check, whose limits poolHolds relies on. A pool that is absent,
        // too small or too short of blocks is reported as lack of memory.
        if (!poolHolds(state, *attr))
            return vdecError(EN_ERR_NOMEM);
        // Created before the slot is touched, so a failure leaves the channel non-existent. From
        // then on the channel owns the decoder; HI_MPI_VDEC_DestroyChn and kitDropMediaModules
        // release it.
        StandInDecoder *decoder = createStandInDecoder(attr->enType);
        if (!decoder)
            return vdecError(EN_ERR_NOMEM);
        KitVdecChn &channel = state.vdec[chn];
        channel = KitVdecChn();
        channel.exists = true;
        channel.attr = *attr;
        channel.decoder = decoder;
        // The type stored here has to match the channel's, as HI_MPI_VDEC_SetProtocolParam later
        // accepts only the same type. The parameter sets below are the defaults a caller reads
        // back before setting its own.
        channel.protocol.enType = attr->enType;
        if (attr->enType == PT_H265)
            channel.protocol.stH265PrtclParam = VDEC_PRTCL_PARAM_H265_S{32, 2, 4, 16};
        else
            channel.protocol.stH264PrtclParam = VDEC_PRTCL_PARAM_H264_S{32, 4, 16};
        channel.param = VDEC_CHN_PARAM_S{50, 0, 0, 0, 0, 0, 4, 1, 0, 0};
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_DestroyChn(VDEC_CHN chn)
{
    KitCall call("HI_MPI_VDEC_DestroyChn", "%d", chn);
    return onChannel(call, chn, [chn](KitState &state, KitVdecChn &channel) {
        // Shutdown order is stop, unbind, destroy. The binding test uses device 0 because that is
        // the only decoder device bindEndExists admits.
        if (channel.receiving)
            return vdecError(EN_ERR_NOT_PERM);
        if (kitIsBoundSource(state, HI_ID_VDEC, 0, chn))
            return vdecError(EN_ERR_BUSY);
        // Release comes first, because resetting the slot loses the pointer.
        destroyStandInDecoder(channel.decoder);
        channel = KitVdecChn();
        state.decoderChanged.notify_all();
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_StartRecvStream(VDEC_CHN chn)
{
    KitCall call("HI_MPI_VDEC_StartRecvStream", "%d", chn);
    return onChannel(call, chn, [](KitState &, KitVdecChn &channel) {
        // Starting a channel twice is accepted and changes nothing.
        channel.receiving = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_StopRecvStream(VDEC_CHN chn)
{
    KitCall call("HI_MPI_VDEC_StopRecvStream", "%d", chn);
    return onChannel(call, chn, [](KitState &state, KitVdecChn &channel) {
        channel.receiving = false;
        // Wakes senders blocked on a stalled decoder; they see that the channel no longer receives
        // and give up with EN_ERR_NOT_PERM.
        state.decoderChanged.notify_all();
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_GetProtocolParam(VDEC_CHN chn, VDEC_PRTCL_PARAM_S *param)
{
    KitCall call("HI_MPI_VDEC_GetProtocolParam", "%d", chn);
    return onChannel(call, chn, [&call, param](KitState &, KitVdecChn &channel) {
        if (!param)
            return vdecError(EN_ERR_NULL_PTR);
        *param = channel.protocol;
        call.output("%s", describeProtocol(param).c_str());
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_SetProtocolParam(VDEC_CHN chn, const VDEC_PRTCL_PARAM_S *param)
{
    KitCall call("HI_MPI_VDEC_SetProtocolParam", "%d, %s", chn, describeProtocol(param).c_str());
    return onChannel(call, chn, [param](KitState &, KitVdecChn &channel) {
        if (!param)
            return vdecError(EN_ERR_NULL_PTR);
        // Parameters are fixed while the channel receives, so they are set between create and
        // start, or after a stop.
        if (channel.receiving)
            return vdecError(EN_ERR_NOT_PERM);
        if (param->enType != channel.attr.enType)
            return vdecError(EN_ERR_ILLEGAL_PARAM);
        if (param->enType == PT_H265) {
            const VDEC_PRTCL_PARAM_H265_S &h265 = param->stH265PrtclParam;
            if (h265.s32MaxSliceSegmentNum < 1 || h265.s32MaxSliceSegmentNum > 600 || h265.s32MaxVpsNum < 1 ||
                h265.s32MaxVpsNum > 16 || h265.s32MaxSpsNum < 1 || h265.s32MaxSpsNum > 16 || h265.s32MaxPpsNum < 1 ||
                h265.s32MaxPpsNum > 64)
                return vdecError(EN_ERR_ILLEGAL_PARAM);
        }
        // The whole set is replaced, so callers that want to change one value read the present set
        // first, alter it and write it back.
        channel.protocol = *param;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_GetChnParam(VDEC_CHN chn, VDEC_CHN_PARAM_S *param)
{
    KitCall call("HI_MPI_VDEC_GetChnParam", "%d", chn);
    return onChannel(call, chn, [&call, param](KitState &, KitVdecChn &channel) {
        if (!param)
            return vdecError(EN_ERR_NULL_PTR);
        *param = channel.param;
        call.output("%s", describeChnParam(param).c_str());
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_SetChnParam(VDEC_CHN chn, const VDEC_CHN_PARAM_S *param)
{
    KitCall call("HI_MPI_VDEC_SetChnParam", "%d, %s", chn, describeChnParam(param).c_str());
    return onChannel(call, chn, [param](KitState &, KitVdecChn &channel) {
        if (!param)
            return vdecError(EN_ERR_NULL_PTR);
        if (channel.receiving)
            return vdecError(EN_ERR_NOT_PERM);
        // Two fields are limited to 0 through 16, both ends included. The structure is then stored
        // whole.
        if (param->s32DisplayFrameNum < 0 || param->s32DisplayFrameNum > 16 || param->s32OutputFrameNum < 0 ||
            param->s32OutputFrameNum > 16)
            return vdecError(EN_ERR_ILLEGAL_PARAM);
        channel.param = *param;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VDEC_SendStream(VDEC_CHN chn, const VDEC_STREAM_S *stream, HI_S32 milliSec)
{
    KitCall call("HI_MPI_VDEC_SendStream", "%d, %s, %d", chn, describeStream(stream).c_str(), milliSec);
    if (call.injected())
        return call.result();
    KitState &state = kit();
    // This call may have to wait, and a condition variable needs a unique_lock that it can release
    // meanwhile, so the function takes the mutex itself instead of using onKit. The lock is held
    // again while the data is decoded.
    std::unique_lock<std::mutex> lock(state.mutex);
    HI_S32 error = HI_SUCCESS;
    if (!findChn(state, chn, &error))
        return call.done(error);
    // A null address is allowed with length zero, which is how a bare end-of-stream mark is sent.
    // Length zero without that mark is refused further down.
    if (!stream || (!stream->pu8Addr && stream->u32Len))
        return call.done(vdecError(EN_ERR_NULL_PTR));
    if (!state.vdec[chn].receiving)
        return call.done(vdecError(EN_ERR_NOT_PERM)); // a stream goes only to a started channel
    if (stream->u32Len == 0 && !stream->bEndOfStream)
        return call.done(vdecError(EN_ERR_ILLEGAL_PARAM));

    // True when waiting makes no more sense: the decoder is free, or the channel was stopped or
    // destroyed. The channel is read from the state each time because other calls can change it
    // while the lock is released.
    auto takes = [&state, chn] {
        return !state.decoderStalled || !state.vdec[chn].exists || !state.vdec[chn].receiving;
    };
    if (!takes()) {
        state.sendersWaiting++;
        // A negative time waits without limit, a positive one up to that many milliseconds, and
        // zero not at all. The predicate also deals with spurious wake-ups.
        if (milliSec < 0)
            state.decoderChanged.wait(lock, takes);
        else if (milliSec > 0)
            state.decoderChanged.wait_for(lock, std::chrono::milliseconds(milliSec), takes);
        state.sendersWaiting--;
        // Still stalled means the time ran out. With 100 ms and no change the result is
        // HI_ERR_VDEC_BUF_FULL after the full time; if the channel is stopped after 40 ms, the
        // next test returns EN_ERR_NOT_PERM instead.
        if (!takes())
            return call.done(HI_ERR_VDEC_BUF_FULL);
        if (!state.vdec[chn].exists || !state.vdec[chn].receiving)
            return call.done(vdecError(EN_ERR_NOT_PERM));
    }
    standInDecode(state, chn, stream->pu8Addr, stream->u32Len, stream->bEndOfStream == HI_TRUE);
    return call.done(HI_SUCCESS);
}

void mppStandInSetDecoderStalled(bool stalled)
{
    KitState &state = kit();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.decoderStalled = stalled;
    // Notifying is harmless when a stall begins, since waiting senders test their condition again
    // and go back to sleep.
    state.decoderChanged.notify_all();
}

int mppStandInSendersWaiting()
{
    KitState &state = kit();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The count is raised under the same mutex that the wait releases, so a non-zero value seen
    // here means a sender has really entered its wait. A test can poll for this before it ends the
    // stall or stops the channel.
    return state.sendersWaiting;
}

MppStandInPictures mppStandInPictures()
{
    KitState &state = kit();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Returned by value and copied under the lock, so later decoding does not alter what the
    // caller holds.
    return state.pictures;
}
