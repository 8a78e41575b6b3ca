// Video processing module of the stand-in.
#include "kit_call.h"
#include "kit_state.h"

namespace {

// Puts the VPSS module id on the error, so that it differs from the same error reported by another
// module.
HI_S32 vpssError(int code)
{
    return kitError(HI_ID_VPSS, code);
}

KitVpssGrp *findGrp(KitState &state, VPSS_GRP grp, HI_S32 *error)
{
    // The group number is tested first because it indexes state.vpss; then the system, then the
    // group's existence. The caller's error value changes only when null is returned.
    if (grp < 0 || grp >= KIT_VPSS_GRPS) {
        *error = vpssError(EN_ERR_INVALID_DEVID);
        return nullptr;
    }
    if (!state.sysInitialised) {
        *error = vpssError(EN_ERR_NOTREADY);
        return nullptr;
    }
    if (!state.vpss[grp].exists) {
        *error = vpssError(EN_ERR_UNEXIST);
        return nullptr;
    }
    return &state.vpss[grp];
}

// Makes the text for the call record before any argument is checked, so a null pointer has to be
// accepted here and in the two helpers that follow.
std::string describeGrpAttr(const VPSS_GRP_ATTR_S *attr)
{
    if (!attr)
        return "NULL";
    return textf("{u32MaxW=%u, u32MaxH=%u, enPixFmt=%d, bIeEn=%d, bDciEn=%d, bNrEn=%d, bHistEn=%d, bEsEn=%d, "
                 "enDieMode=%u, %u, %u}",
                 attr->u32MaxW, attr->u32MaxH, attr->enPixFmt, attr->bIeEn, attr->bDciEn, attr->bNrEn, attr->bHistEn,
                 attr->bEsEn, attr->enDieMode, attr->u32Reserved0, attr->u32Reserved1);
}

std::string describeGrpParam(const VPSS_GRP_PARAM_S *param)
{
    if (!param)
        return "NULL";
    return textf("{u32Contrast=%u, u32DieStrength=%u, u32IeStrength=%u, u32SfStrength=%u, u32TfStrength=%u, "
                 "u32CfStrength=%u, u32CTfStrength=%u, u32CvbsStrength=%u}",
                 param->u32Contrast, param->u32DieStrength, param->u32IeStrength, param->u32SfStrength,
                 param->u32TfStrength, param->u32CfStrength, param->u32CTfStrength, param->u32CvbsStrength);
}

std::string describeChnAttr(const VPSS_CHN_ATTR_S *attr)
{
    if (!attr)
        return "NULL";
    return textf("{bSpEn=%d, bUVInvert=%d, bBorderEn=%d, stBorder={u32TopWidth=%u, u32BottomWidth=%u, "
                 "u32LeftWidth=%u, u32RightWidth=%u, u32Color=0x%06x}}",
                 attr->bSpEn, attr->bUVInvert, attr->bBorderEn, attr->stBorder.u32TopWidth,
                 attr->stBorder.u32BottomWidth, attr->stBorder.u32LeftWidth, attr->stBorder.u32RightWidth,
                 attr->stBorder.u32Color);
}

// One call on an existing group.
template <typename Action>
HI_S32 onGroup(KitCall &call, VPSS_GRP grp, Action action)
{
    // Group errors are settled before the action runs, so a null argument to a group that does not
    // exist is reported as EN_ERR_UNEXIST.
    return onKit(call, [grp, &action](KitState &state) {
        HI_S32 error = HI_SUCCESS;
        KitVpssGrp *group = findGrp(state, grp, &error);
        if (!group)
            return error;
        return action(state, *group);
    });
}

// One call on one channel of an existing group.
template <typename Action>
HI_S32 onGroupChn(KitCall &call, VPSS_GRP grp, VPSS_CHN chn, Action action)
{
    // Drops the shared state from the action's arguments, since channel calls change nothing
    // outside their group. The channel number is in range once the action runs.
    return onGroup(call, grp, [chn, &action](KitState &, KitVpssGrp &group) {
        if (chn < 0 || chn >= KIT_VPSS_CHNS)
            return vpssError(EN_ERR_INVALID_CHNID);
        return action(group);
    });
}

} // namespace

HI_S32 HI_MPI_VPSS_CreateGrp(VPSS_GRP grp, const VPSS_GRP_ATTR_S *attr)
{
    KitCall call("HI_MPI_VPSS_CreateGrp", "%d, %s", grp, describeGrpAttr(attr).c_str());
    return onKit(call, [grp, attr](KitState &state) {
        // Creation cannot use onGroup, which demands an existing group, so it repeats the number
        // and system checks in its own order, with the null test between them.
        if (grp < 0 || grp >= KIT_VPSS_GRPS)
            return vpssError(EN_ERR_INVALID_DEVID);
        if (!attr)
            return vpssError(EN_ERR_NULL_PTR);
        if (!state.sysInitialised)
            return vpssError(EN_ERR_NOTREADY);
        if (state.vpss[grp].exists)
            return vpssError(EN_ERR_EXIST);
        if (attr->enPixFmt != PIXEL_FORMAT_YUV_SEMIPLANAR_420)
            return vpssError(EN_ERR_NOT_SUPPORT);
        // Both sides must be 64 to 4096 and multiples of 16. A height of 1080 leaves a remainder
        // of 8 and is refused; a group for such pictures is created with 1088.
        if (attr->u32MaxW < 64 || attr->u32MaxH < 64 || attr->u32MaxW > 4096 || attr->u32MaxH > 4096 ||
            attr->u32MaxW % 16 || attr->u32MaxH % 16)
            return vpssError(EN_ERR_ILLEGAL_PARAM);
        KitVpssGrp &group = state.vpss[grp];
        // Resetting the slot first keeps nothing from an earlier group of the same number. The
        // parameters below are the defaults that HI_MPI_VPSS_GetGrpParam returns until the caller
        // sets others.
        group = KitVpssGrp();
        group.exists = true;
        group.attr = *attr;
        group.param = VPSS_GRP_PARAM_S{32, 32, 8, 32, 8, 8, 8, 32};
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_DestroyGrp(VPSS_GRP grp)
{
    KitCall call("HI_MPI_VPSS_DestroyGrp", "%d", grp);
    return onGroup(call, grp, [grp](KitState &state, KitVpssGrp &group) {
        // A group must be stopped and free of bindings before it goes.
        if (group.started)
            return vpssError(EN_ERR_NOT_PERM);
        // Both directions count: -1 asks for a binding from any of the group's channels, the
        // second call for one into its input. Without this test a binding could be left pointing
        // at a group that is gone.
        if (kitIsBoundSource(state, HI_ID_VPSS, grp, -1) || kitIsBoundDest(state, HI_ID_VPSS, grp))
            return vpssError(EN_ERR_BUSY);
        // Channel settings and parameters go with the group, so one created again under this
        // number starts afresh.
        group = KitVpssGrp();
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_GetGrpParam(VPSS_GRP grp, VPSS_GRP_PARAM_S *param)
{
    KitCall call("HI_MPI_VPSS_GetGrpParam", "%d", grp);
    return onGroup(call, grp, [&call, param](KitState &, KitVpssGrp &group) {
        if (!param)
            return vpssError(EN_ERR_NULL_PTR);
        *param = group.param;
        // Recorded after the copy, so the call record shows the values the caller received. On an
        // error nothing is written to the caller's structure.
        call.output("%s", describeGrpParam(param).c_str());
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_SetGrpParam(VPSS_GRP grp, const VPSS_GRP_PARAM_S *param)
{
    KitCall call("HI_MPI_VPSS_SetGrpParam", "%d, %s", grp, describeGrpParam(param).c_str());
    return onGroup(call, grp, [param](KitState &, KitVpssGrp &group) {
        if (!param)
            return vpssError(EN_ERR_NULL_PTR);
        // Replaces all parameters at once and is accepted while the group runs. To change one
        // value, read the set, alter it and write it back.
        group.param = *param;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_SetChnAttr(VPSS_GRP grp, VPSS_CHN chn, const VPSS_CHN_ATTR_S *attr)
{
    KitCall call("HI_MPI_VPSS_SetChnAttr", "%d, %d, %s", grp, chn, describeChnAttr(attr).c_str());
    return onGroupChn(call, grp, chn, [chn, attr](KitVpssGrp &group) {
        if (!attr)
            return vpssError(EN_ERR_NULL_PTR);
        const BORDER_S &border = attr->stBorder;
        // Border values are examined only when the border is enabled, so a caller that leaves it
        // off may pass anything in those fields. When it is on, each side may be at most 14 and
        // the colour must fit in 24 bits.
        if (attr->bBorderEn && (border.u32TopWidth > 14 || border.u32BottomWidth > 14 || border.u32LeftWidth > 14 ||
                                border.u32RightWidth > 14 || border.u32Color > 0xFFFFFF))
            return vpssError(EN_ERR_ILLEGAL_PARAM);
        group.chnAttr[chn] = *attr;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_EnableChn(VPSS_GRP grp, VPSS_CHN chn)
{
    KitCall call("HI_MPI_VPSS_EnableChn", "%d, %d", grp, chn);
    return onGroupChn(call, grp, chn, [chn](KitVpssGrp &group) {
        // Needs no attributes beforehand, unlike an output channel, and works whether the group is
        // started or not. The flag counts towards the path that kitChainComplete looks for.
        group.chnEnabled[chn] = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_DisableChn(VPSS_GRP grp, VPSS_CHN chn)
{
    KitCall call("HI_MPI_VPSS_DisableChn", "%d, %d", grp, chn);
    return onGroupChn(call, grp, chn, [chn](KitVpssGrp &group) {
        // A binding from this channel stays in place, but kitChainComplete no longer accepts it
        // until the channel is enabled again.
        group.chnEnabled[chn] = false;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_StartGrp(VPSS_GRP grp)
{
    KitCall call("HI_MPI_VPSS_StartGrp", "%d", grp);
    return onGroup(call, grp, [](KitState &, KitVpssGrp &group) {
        // Group and channels are switched separately: pictures have a complete path only when the
        // group is started and the bound channel is enabled, in whichever order that was done.
        // Starting twice is accepted.
        group.started = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VPSS_StopGrp(VPSS_GRP grp)
{
    KitCall call("HI_MPI_VPSS_StopGrp", "%d", grp);
    return onGroup(call, grp, [](KitState &, KitVpssGrp &group) {
        // Only the group's own flag changes; its channels stay enabled and its bindings remain, so
        // a later start restores the path. Stopping is also the first step before
        // HI_MPI_VPSS_DestroyGrp.
        group.started = false;
        return HI_S32(HI_SUCCESS);
    });
}
