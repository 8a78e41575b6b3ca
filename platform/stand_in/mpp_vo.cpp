// Video output module of the stand-in: device 0 with its video layer 0.
#include "kit_call.h"
#include "kit_state.h"

namespace {

// Output errors carry the VOU module id. The lambdas below return it as HI_S32 and cast their
// success value to match.
HI_S32 voError(int code)
{
    return kitError(HI_ID_VOU, code);
}

std::string describeRect(const RECT_S &rect)
{
    return textf("{s32X=%d, s32Y=%d, u32Width=%u, u32Height=%u}", rect.s32X, rect.s32Y, rect.u32Width,
                 rect.u32Height);
}

// The null case is needed because the text is built before the call itself rejects a null pointer.
std::string describePub(const VO_PUB_ATTR_S *attr)
{
    if (!attr)
        return "NULL";
    return textf("{u32BgColor=0x%x, enIntfType=0x%x, enIntfSync=%d}", attr->u32BgColor, attr->enIntfType,
                 attr->enIntfSync);
}

std::string describeLayer(const VO_VIDEO_LAYER_ATTR_S *attr)
{
    if (!attr)
        return "NULL";
    return textf("{stDispRect=%s, stImageSize={u32Width=%u, u32Height=%u}, u32DispFrmRt=%u, enPixFormat=%d, "
                 "bDoubleFrame=%d, bClusterMode=%d}",
                 describeRect(attr->stDispRect).c_str(), attr->stImageSize.u32Width, attr->stImageSize.u32Height,
                 attr->u32DispFrmRt, attr->enPixFormat, attr->bDoubleFrame, attr->bClusterMode);
}

std::string describeChn(const VO_CHN_ATTR_S *attr)
{
    if (!attr)
        return "NULL";
    return textf("{u32Priority=%u, stRect=%s, bDeflicker=%d}", attr->u32Priority, describeRect(attr->stRect).c_str(),
                 attr->bDeflicker);
}

// The interfaces and timings the device's output offers.
bool validPub(const VO_PUB_ATTR_S &attr)
{
    const HI_U32 interfaces = VO_INTF_VGA | VO_INTF_HDMI;
    return attr.enIntfType != 0 && (attr.enIntfType & ~interfaces) == 0 && static_cast<int>(attr.enIntfSync) >= 0 &&
           static_cast<int>(attr.enIntfSync) <= 20 && attr.u32BgColor <= 0xFFFFFF;
}

// Runs action on device 0 (layer 0 for the layer calls) once the system is up.
template <typename Action>
HI_S32 onOutput(KitCall &call, HI_S32 id, int invalidId, Action action)
{
    // The number is checked before the system state, so a wrong device is reported even when the
    // system is down. The action sees only the output's state, never the other modules.
    return onKit(call, [id, invalidId, &action](KitState &state) {
        if (id != 0)
            return voError(invalidId);
        if (!state.sysInitialised)
            return voError(EN_ERR_NOTREADY);
        return action(state.vo);
    });
}

// One call on one channel of layer 0.
template <typename Action>
HI_S32 onOutputChn(KitCall &call, VO_LAYER layer, VO_CHN chn, Action action)
{
    // The layer number goes through the device check of onOutput first. The action runs only with
    // a channel number in range, so it may index the channel arrays directly.
    return onOutput(call, layer, EN_ERR_INVALID_DEVID, [chn, &action](KitVo &vo) {
        if (chn < 0 || chn >= KIT_VO_CHNS)
            return voError(EN_ERR_INVALID_CHNID);
        return action(vo);
    });
}

} // namespace

HI_S32 HI_MPI_VO_SetPubAttr(VO_DEV dev, const VO_PUB_ATTR_S *attr)
{
    KitCall call("HI_MPI_VO_SetPubAttr", "%d, %s", dev, describePub(attr).c_str());
    return onOutput(call, dev, EN_ERR_INVALID_DEVID, [attr](KitVo &vo) {
        if (!attr)
            return voError(EN_ERR_NULL_PTR);
        // Interface and timing can change only while the device is off; a running output must be
        // disabled first.
        if (vo.enabled)
            return voError(EN_ERR_NOT_PERM);
        if (!validPub(*attr))
            return voError(EN_ERR_ILLEGAL_PARAM);
        vo.pub = *attr;
        vo.pubSet = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_GetPubAttr(VO_DEV dev, VO_PUB_ATTR_S *attr)
{
    KitCall call("HI_MPI_VO_GetPubAttr", "%d", dev);
    return onOutput(call, dev, EN_ERR_INVALID_DEVID, [&call, attr](KitVo &vo) {
        if (!attr)
            return voError(EN_ERR_NULL_PTR);
        // Until HI_MPI_VO_SetPubAttr has succeeded there is nothing to return, and the caller's
        // structure stays untouched.
        if (!vo.pubSet)
            return voError(EN_ERR_NOT_CONFIG);
        *attr = vo.pub;
        call.output("%s", describePub(attr).c_str());
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_Enable(VO_DEV dev)
{
    KitCall call("HI_MPI_VO_Enable", "%d", dev);
    return onOutput(call, dev, EN_ERR_INVALID_DEVID, [](KitVo &vo) {
        // Enabling needs attributes that were set before, and unlike the layer and channel calls a
        // second enable is refused.
        if (!vo.pubSet)
            return voError(EN_ERR_NOT_CONFIG);
        if (vo.enabled)
            return voError(EN_ERR_NOT_PERM);
        vo.enabled = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_Disable(VO_DEV dev)
{
    KitCall call("HI_MPI_VO_Disable", "%d", dev);
    return onOutput(call, dev, EN_ERR_INVALID_DEVID, [](KitVo &vo) {
        // Output is taken down from the inside out: channels, then layer, then device. This keeps
        // the rule that an enabled layer implies an enabled device. The public attributes stay, so
        // the device can be enabled again without setting them.
        if (vo.layerEnabled)
            return voError(EN_ERR_BUSY);
        vo.enabled = false;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_SetVideoLayerAttr(VO_LAYER layer, const VO_VIDEO_LAYER_ATTR_S *attr)
{
    KitCall call("HI_MPI_VO_SetVideoLayerAttr", "%d, %s", layer, describeLayer(attr).c_str());
    return onOutput(call, layer, EN_ERR_INVALID_DEVID, [attr](KitVo &vo) {
        if (!attr)
            return voError(EN_ERR_NULL_PTR);
        // Allowed only in the gap between enabling the device and enabling the layer. A channel's
        // rectangle is checked against this image size, so the size must not change under a
        // running layer.
        if (!vo.enabled || vo.layerEnabled)
            return voError(EN_ERR_NOT_PERM);
        // Neither rectangle nor image may be empty, and the frame rate must be 1 to 120.
        if (attr->stDispRect.u32Width == 0 || attr->stDispRect.u32Height == 0 || attr->stImageSize.u32Width == 0 ||
            attr->stImageSize.u32Height == 0 || attr->u32DispFrmRt == 0 || attr->u32DispFrmRt > 120)
            return voError(EN_ERR_ILLEGAL_PARAM);
        if (attr->enPixFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420)
            return voError(EN_ERR_NOT_SUPPORT);
        vo.layer = *attr;
        vo.layerAttrSet = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_EnableVideoLayer(VO_LAYER layer)
{
    KitCall call("HI_MPI_VO_EnableVideoLayer", "%d", layer);
    return onOutput(call, layer, EN_ERR_INVALID_DEVID, [](KitVo &vo) {
        // The device check comes first, so a disabled device is reported even if the layer has no
        // attributes either.
        if (!vo.enabled)
            return voError(EN_ERR_NOT_PERM);
        if (!vo.layerAttrSet)
            return voError(EN_ERR_NOT_CONFIG);
        vo.layerEnabled = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_DisableVideoLayer(VO_LAYER layer)
{
    KitCall call("HI_MPI_VO_DisableVideoLayer", "%d", layer);
    return onOutput(call, layer, EN_ERR_INVALID_DEVID, [](KitVo &vo) {
        // One enabled channel is enough to refuse. An enabled channel therefore always has an
        // enabled layer beneath it.
        for (bool enabled : vo.chnEnabled)
            if (enabled)
                return voError(EN_ERR_BUSY);
        // Bindings to the layer are not looked at and stay in the list; kitChainComplete reads
        // this flag to see that the path is broken.
        vo.layerEnabled = false;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_SetChnAttr(VO_LAYER layer, VO_CHN chn, const VO_CHN_ATTR_S *attr)
{
    KitCall call("HI_MPI_VO_SetChnAttr", "%d, %d, %s", layer, chn, describeChn(attr).c_str());
    return onOutputChn(call, layer, chn, [chn, attr](KitVo &vo) {
        if (!attr)
            return voError(EN_ERR_NULL_PTR);
        // The layer must be on, so its image size is already settled when the rectangle is checked
        // against it.
        if (!vo.layerEnabled)
            return voError(EN_ERR_NOT_PERM);
        const RECT_S &rect = attr->stRect;
        // Negative positions are refused first, because the sums below are computed as unsigned.
        // The rectangle may touch the image edge: in a 1920 wide image, x=960 with width 960 gives
        // 1920 and passes, while width 961 gives 1921 and is refused.
        if (rect.s32X < 0 || rect.s32Y < 0 || rect.u32Width == 0 || rect.u32Height == 0 ||
            rect.s32X + rect.u32Width > vo.layer.stImageSize.u32Width ||
            rect.s32Y + rect.u32Height > vo.layer.stImageSize.u32Height)
            return voError(EN_ERR_ILLEGAL_PARAM);
        // Stored whether or not the channel is enabled, so a picture can be moved or resized while
        // it is shown.
        vo.chn[chn] = *attr;
        vo.chnAttrSet[chn] = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_EnableChn(VO_LAYER layer, VO_CHN chn)
{
    KitCall call("HI_MPI_VO_EnableChn", "%d, %d", layer, chn);
    return onOutputChn(call, layer, chn, [chn](KitVo &vo) {
        if (!vo.layerEnabled)
            return voError(EN_ERR_NOT_PERM);
        // Each channel needs its own attributes; having set those of channel 0 does not help
        // channel 1.
        if (!vo.chnAttrSet[chn])
            return voError(EN_ERR_NOT_CONFIG);
        vo.chnEnabled[chn] = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_VO_DisableChn(VO_LAYER layer, VO_CHN chn)
{
    KitCall call("HI_MPI_VO_DisableChn", "%d, %d", layer, chn);
    return onOutputChn(call, layer, chn, [chn](KitVo &vo) {
        // With the layer off, all channels are off already, and the call is refused rather than
        // accepted without effect. Disabling a channel twice under an enabled layer succeeds.
        if (!vo.layerEnabled)
            return voError(EN_ERR_NOT_PERM);
        vo.chnEnabled[chn] = false;
        return HI_S32(HI_SUCCESS);
    });
}
