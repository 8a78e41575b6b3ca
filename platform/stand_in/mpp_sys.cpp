// System and video-buffer modules of the stand-in, the bindings between modules, and
// the power-on reset.
#include "kit_call.h"
#include "kit_state.h"

#include <cstdio>
#include <cstring>

namespace {

// Codes from the HI_MPI_SYS calls pass through here, so they carry the system module's id. It
// returns HI_S32, which is why the lambdas below write HI_S32(HI_SUCCESS): every return in such a
// lambda must have the same type.
HI_S32 sysError(int code)
{
    return kitError(HI_ID_SYS, code);
}

HI_S32 vbError(int code)
{
    return kitError(HI_ID_VB, code);
}

// Builds the text of a pool configuration for the call record. It accepts null because the record
// is made before the call checks its arguments.
std::string describeVbConf(const VB_CONF_S *conf)
{
    if (!conf)
        return "NULL";
    std::string text = textf("{u32MaxPoolCnt=%u", conf->u32MaxPoolCnt);
    for (int i = 0; i < VB_MAX_COMM_POOLS; i++) {
        const auto &pool = conf->astCommPool[i];
        // Slots with no size, count or name are left out, so the text shows just what the caller
        // filled in. The name is printed with a length limit because it may fill its array without
        // a terminator.
        if (pool.u32BlkSize || pool.u32BlkCnt || pool.acMmzName[0])
            text += textf(", [%d]={u32BlkSize=%u, u32BlkCnt=%u, acMmzName=\"%.*s\"}", i, pool.u32BlkSize,
                          pool.u32BlkCnt, MAX_MMZ_NAME_LEN, pool.acMmzName);
    }
    return text + "}";
}

// A pool configuration the kit accepts: 1 to 16 pools, each with blocks of some size.
bool validPoolConf(const VB_CONF_S *conf)
{
    // An upper limit here also keeps the limit used in the loop within the array.
    if (conf->u32MaxPoolCnt == 0 || conf->u32MaxPoolCnt > VB_MAX_COMM_POOLS)
        return false;
    for (int i = 0; i < VB_MAX_COMM_POOLS; i++) {
        const auto &pool = conf->astCommPool[i];
        // Size and count go together: both zero marks an unused slot, both non-zero a used one. A
        // slot with 5 blocks of size 0 is refused.
        if ((pool.u32BlkCnt != 0) != (pool.u32BlkSize != 0))
            return false;
        // Used slots must lie below the declared count. With u32MaxPoolCnt=2, slots 0 and 1 may
        // hold blocks, but blocks in slot 2 give 2 >= 2 and the whole configuration is refused.
        // Unused slots below the count are accepted.
        if (pool.u32BlkCnt && static_cast<HI_U32>(i) >= conf->u32MaxPoolCnt)
            return false;
    }
    return true;
}

bool sameChn(const MPP_CHN_S &a, const MPP_CHN_S &b)
{
    return a.enModId == b.enModId && a.s32DevId == b.s32DevId && a.s32ChnId == b.s32ChnId;
}

// Whether one end of a binding exists now.
bool bindEndExists(const KitState &state, const MPP_CHN_S &end, bool source)
{
    // The role of the end matters as much as its numbers: a decoder can only be a source, the
    // output only a destination, and a processing group either one. Each case tests the ranges
    // before it indexes the state arrays, so the order of the conditions must stay.
    switch (end.enModId) {
    case HI_ID_VDEC:
        return source && end.s32DevId == 0 && end.s32ChnId >= 0 && end.s32ChnId < KIT_VDEC_CHNS &&
               state.vdec[end.s32ChnId].exists;
    case HI_ID_VPSS:
        // As a source a group offers KIT_VPSS_CHNS channels, but as a destination it has a single
        // input, channel 0. Whether the channel is enabled plays no part here; kitChainComplete
        // looks at that later.
        return end.s32DevId >= 0 && end.s32DevId < KIT_VPSS_GRPS && state.vpss[end.s32DevId].exists &&
               end.s32ChnId >= 0 && end.s32ChnId < (source ? KIT_VPSS_CHNS : 1);
    // The layer must be on, yet the output channel itself may still be disabled when it is bound.
    case HI_ID_VOU:
        return !source && end.s32DevId >= 0 && end.s32DevId < KIT_VO_LAYERS && state.vo.layerEnabled &&
               end.s32ChnId >= 0 && end.s32ChnId < KIT_VO_CHNS;
    default:
        return false;
    }
}

} // namespace

KitState &kit()
{
    // Allocated once on first use and never deleted, so the state stays usable for threads or
    // static destructors that still run while the program ends. Initialisation of a function's
    // static is thread-safe in C++11 and later.
    static KitState *state = new KitState();
    return *state;
}

std::string describeChn(const MPP_CHN_S *chn)
{
    if (!chn)
        return "NULL";
    return textf("{enModId=%d, s32DevId=%d, s32ChnId=%d}", chn->enModId, chn->s32DevId, chn->s32ChnId);
}

// Returns decoder, processing and output modules to their defaults and forgets all bindings. It
// takes no lock itself; mppStandInReset holds state.mutex around the call.
void kitDropMediaModules(KitState &state)
{
    for (auto &chn : state.vdec) {
        // The decoder must be released before the slot is overwritten, since the slot holds the
        // pointer to it.
        destroyStandInDecoder(chn.decoder);
        chn = KitVdecChn();
    }
    for (auto &grp : state.vpss)
        grp = KitVpssGrp();
    state.vo = KitVo();
    state.bindings.clear();
    // A sender blocked in HI_MPI_VDEC_SendStream waits on this condition. After the wake-up it
    // finds its channel gone and returns an error instead of waiting on.
    state.decoderChanged.notify_all();
}

// A negative chn matches every channel of the device. HI_MPI_VPSS_DestroyGrp passes -1 to ask
// about the whole group, while HI_MPI_VDEC_DestroyChn asks about one channel.
bool kitIsBoundSource(const KitState &state, MOD_ID_E module, HI_S32 dev, HI_S32 chn)
{
    for (const auto &binding : state.bindings)
        if (binding.src.enModId == module && binding.src.s32DevId == dev && (chn < 0 || binding.src.s32ChnId == chn))
            return true;
    return false;
}

bool kitIsBoundDest(const KitState &state, MOD_ID_E module, HI_S32 dev)
{
    for (const auto &binding : state.bindings)
        if (binding.dest.enModId == module && binding.dest.s32DevId == dev)
            return true;
    return false;
}

// Looks for a working path from one decoder channel to the screen: a binding from the decoder to a
// group, then a second one from that group to the output. Bindings stay listed when a group is
// stopped or an output is turned off, so the present state of each stage is tested again here.
bool kitChainComplete(const KitState &state, VDEC_CHN chn)
{
    for (const auto &first : state.bindings) {
        // One decoder channel may feed several groups, so a binding that leads nowhere is skipped
        // and the search goes on.
        if (first.src.enModId != HI_ID_VDEC || first.src.s32ChnId != chn || first.dest.enModId != HI_ID_VPSS)
            continue;
        // The stored numbers can be used as indexes because HI_MPI_SYS_Bind admits only ends that
        // passed bindEndExists.
        const KitVpssGrp &grp = state.vpss[first.dest.s32DevId];
        if (!grp.exists || !grp.started)
            continue;
        for (const auto &second : state.bindings) {
            if (second.src.enModId != HI_ID_VPSS || second.src.s32DevId != first.dest.s32DevId ||
                second.dest.enModId != HI_ID_VOU)
                continue;
            if (!grp.chnEnabled[second.src.s32ChnId])
                continue;
            if (state.vo.enabled && state.vo.layerEnabled && state.vo.chnEnabled[second.dest.s32ChnId])
                return true;
        }
    }
    return false;
}

void mppStandInReset()
{
    resetStandInHdmi();
    resetStandInFramebuffer();
    KitState &state = kit();
    {
        // The lock covers just the shared state; the HDMI, framebuffer and call-record resets run
        // outside it.
        std::lock_guard<std::mutex> lock(state.mutex);
        kitDropMediaModules(state);
        state.vbConfigured = state.vbInitialised = false;
        state.vbConf = VB_CONF_S();
        for (auto &pool : state.modPools)
            pool = KitModPool();
        state.sysConfigured = state.sysInitialised = false;
        state.sysConf = MPP_SYS_CONF_S();
        state.decoderStalled = false;
        state.pictures = MppStandInPictures();
        state.lastLuma.clear();
    }
    resetKitCalls();
}

// Succeeds even if the system was never initialised. Both flags are cleared, so HI_MPI_SYS_SetConf
// is needed again before the next init. Video-buffer state and module pools survive and have their
// own exit calls.
HI_S32 HI_MPI_SYS_Exit(HI_VOID)
{
    KitCall call("HI_MPI_SYS_Exit", "%s", "");
    return onKit(call, [](KitState &state) {
        kitDropMediaModules(state);
        state.sysInitialised = false;
        state.sysConfigured = false;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_SYS_GetVersion(MPP_VERSION_S *version)
{
    KitCall call("HI_MPI_SYS_GetVersion", "%p", static_cast<void *>(version));
    // This call reads no shared state and does not go through onKit, so it looks for an injected
    // result itself.
    if (call.injected())
        return call.result();
    if (!version)
        return call.done(sysError(EN_ERR_NULL_PTR));
    std::snprintf(version->aVersion, sizeof(version->aVersion), "HI_VERSION=Hi3536D_MPP_V1.0.4.3 B020 Release");
    call.output("{aVersion=\"%s\"}", version->aVersion);
    return call.done(HI_SUCCESS);
}

HI_S32 HI_MPI_SYS_SetConf(const MPP_SYS_CONF_S *conf)
{
    KitCall call("HI_MPI_SYS_SetConf", "%s", conf ? textf("{u32AlignWidth=%u}", conf->u32AlignWidth).c_str() : "NULL");
    return onKit(call, [conf](KitState &state) {
        if (!conf)
            return sysError(EN_ERR_NULL_PTR);
        if (state.sysInitialised)
            return sysError(EN_ERR_NOT_PERM);
        HI_U32 align = conf->u32AlignWidth;
        // A power of two has a single bit set, so masking it with its predecessor gives zero. For
        // 64, 64 & 63 is 0 and the width passes; for 48, 48 & 47 is 32 and it is refused.
        if (align < 16 || align > 1024 || (align & (align - 1)))
            return sysError(EN_ERR_ILLEGAL_PARAM);
        state.sysConf = *conf;
        state.sysConfigured = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_SYS_Init(HI_VOID)
{
    KitCall call("HI_MPI_SYS_Init", "%s", "");
    return onKit(call, [](KitState &state) {
        if (state.sysInitialised)
            return sysError(EN_ERR_NOT_PERM);
        if (!state.sysConfigured)
            return sysError(EN_ERR_NOT_CONFIG);
        // Video buffers have to be up first. The full order is VB_SetConf and VB_Init, with
        // SYS_SetConf at any point before SYS_Init; HI_MPI_VB_Exit enforces the reverse by
        // refusing while the system is up.
        if (!state.vbInitialised)
            return sysError(EN_ERR_NOTREADY);
        state.sysInitialised = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_SYS_Bind(const MPP_CHN_S *src, const MPP_CHN_S *dest)
{
    KitCall call("HI_MPI_SYS_Bind", "%s, %s", describeChn(src).c_str(), describeChn(dest).c_str());
    return onKit(call, [src, dest](KitState &state) {
        if (!src || !dest)
            return sysError(EN_ERR_NULL_PTR);
        if (!state.sysInitialised)
            return sysError(EN_ERR_NOTREADY);
        if (!bindEndExists(state, *src, true) || !bindEndExists(state, *dest, false))
            return sysError(EN_ERR_UNEXIST);
        // Only the destination is compared, so one source may feed several receivers, while
        // binding the same pair twice fails with EN_ERR_EXIST.
        for (const auto &binding : state.bindings)
            if (sameChn(binding.dest, *dest))
                return sysError(EN_ERR_EXIST); // a receiver takes one source
        state.bindings.push_back(KitBinding{*src, *dest});
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_SYS_UnBind(const MPP_CHN_S *src, const MPP_CHN_S *dest)
{
    KitCall call("HI_MPI_SYS_UnBind", "%s, %s", describeChn(src).c_str(), describeChn(dest).c_str());
    return onKit(call, [src, dest](KitState &state) {
        if (!src || !dest)
            return sysError(EN_ERR_NULL_PTR);
        for (auto it = state.bindings.begin(); it != state.bindings.end(); ++it) {
            if (sameChn(it->src, *src) && sameChn(it->dest, *dest)) {
                // Erasing invalidates the iterator, so the function returns at once. At most one
                // entry can match, as destinations are unique in the list.
                state.bindings.erase(it);
                return HI_S32(HI_SUCCESS);
            }
        }
        return sysError(EN_ERR_UNEXIST);
    });
}

HI_S32 HI_MPI_VB_SetConf(const VB_CONF_S *conf)
{
    KitCall call("HI_MPI_VB_SetConf", "%s", describeVbConf(conf).c_str());
    return onKit(call, [conf](KitState &state) {
        if (!conf)
            return vbError(EN_ERR_NULL_PTR);
        if (state.vbInitialised)
            return vbError(EN_ERR_NOT_PERM); // pools are sized before init
        if (!validPoolConf(conf))
            return vbError(EN_ERR_ILLEGAL_PARAM);
        state.vbConf = *conf;
        state.vbConfigured = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VB_Init(HI_VOID)
{
    KitCall call("HI_MPI_VB_Init", "%s", "");
    return onKit(call, [](KitState &state) {
        if (state.vbInitialised)
            return vbError(EN_ERR_NOT_PERM);
        if (!state.vbConfigured)
            return vbError(EN_ERR_NOT_CONFIG);
        state.vbInitialised = true;
        return HI_S32(HI_SUCCESS);
    });
}

// Goes last in the shutdown: the system and every module pool must already be down. The
// configuration flag is cleared too, so a new HI_MPI_VB_SetConf must come before the next init.
HI_S32 HI_MPI_VB_Exit(HI_VOID)
{
    KitCall call("HI_MPI_VB_Exit", "%s", "");
    return onKit(call, [](KitState &state) {
        if (state.sysInitialised)
            return vbError(EN_ERR_BUSY);
        for (const auto &pool : state.modPools)
            if (pool.initialised)
                return vbError(EN_ERR_BUSY);
        state.vbInitialised = false;
        state.vbConfigured = false;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VB_DestroyPool(VB_POOL pool)
{
    KitCall call("HI_MPI_VB_DestroyPool", "%u", pool);
    if (call.injected())
        return call.result();
    if (pool >= VB_MAX_POOLS)
        return call.done(vbError(EN_ERR_ILLEGAL_PARAM));
    // The service makes no pools of its own, so there is never one to destroy.
    return call.done(vbError(EN_ERR_UNEXIST));
}

HI_S32 HI_MPI_VB_SetModPoolConf(VB_UID_E user, const VB_CONF_S *conf)
{
    KitCall call("HI_MPI_VB_SetModPoolConf", "%d, %s", user, describeVbConf(conf).c_str());
    return onKit(call, [user, conf](KitState &state) {
        // The user number indexes state.modPools below, so its range is tested before anything
        // else.
        if (user < 0 || user >= VB_UID_BUTT)
            return vbError(EN_ERR_ILLEGAL_PARAM);
        if (!conf)
            return vbError(EN_ERR_NULL_PTR);
        if (!state.vbInitialised)
            return vbError(EN_ERR_NOTREADY);
        if (state.modPools[user].initialised)
            return vbError(EN_ERR_NOT_PERM); // pools are sized before init
        if (!validPoolConf(conf))
            return vbError(EN_ERR_ILLEGAL_PARAM);
        state.modPools[user].conf = *conf;
        state.modPools[user].configured = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VB_InitModCommPool(VB_UID_E user)
{
    KitCall call("HI_MPI_VB_InitModCommPool", "%d", user);
    return onKit(call, [user](KitState &state) {
        if (user < 0 || user >= VB_UID_BUTT)
            return vbError(EN_ERR_ILLEGAL_PARAM);
        if (!state.vbInitialised)
            return vbError(EN_ERR_NOTREADY);
        // Configuration comes before init, and leaving the pool clears it, so each init needs a
        // fresh HI_MPI_VB_SetModPoolConf.
        if (!state.modPools[user].configured)
            return vbError(EN_ERR_NOT_CONFIG);
        if (state.modPools[user].initialised)
            return vbError(EN_ERR_NOT_PERM);
        state.modPools[user].initialised = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VB_ExitModCommPool(VB_UID_E user)
{
    KitCall call("HI_MPI_VB_ExitModCommPool", "%d", user);
    return onKit(call, [user](KitState &state) {
        if (user < 0 || user >= VB_UID_BUTT)
            return vbError(EN_ERR_ILLEGAL_PARAM);
        // Only the decoder's pool has users to check. One existing channel is enough to refuse;
        // destroying the channels or calling HI_MPI_SYS_Exit clears the way.
        if (user == VB_UID_VDEC)
            for (const auto &chn : state.vdec)
                if (chn.exists)
                    return vbError(EN_ERR_BUSY); // the decoder still holds its buffers
        // Resets configuration and init flag together. A pool that was never set up passes as well
        // and simply stays empty.
        state.modPools[user] = KitModPool();
        return HI_S32(HI_SUCCESS);
    });
}
