// The stand-in's picture of the chip: which modules, pools, channels and bindings
// exist. One lock covers it all; the HDMI part keeps its own (its event thread calls
// back into the service).
#pragma once

#include "hi_mpp.h"
#include "kit_call.h"
#include "mpp_stand_in.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class StandInDecoder;

enum { KIT_VDEC_CHNS = 4, KIT_VPSS_GRPS = 4, KIT_VPSS_CHNS = 4, KIT_VO_LAYERS = 1, KIT_VO_CHNS = 16 };

struct KitModPool {
    bool configured;
    bool initialised;
    VB_CONF_S conf;
};

struct KitVdecChn {
    bool exists;
    bool receiving;
    VDEC_CHN_ATTR_S attr;
    VDEC_PRTCL_PARAM_S protocol;
    VDEC_CHN_PARAM_S param;
    StandInDecoder *decoder;
};

struct KitVpssGrp {
    bool exists;
    bool started;
    VPSS_GRP_ATTR_S attr;
    VPSS_GRP_PARAM_S param;
    bool chnEnabled[KIT_VPSS_CHNS];
    VPSS_CHN_ATTR_S chnAttr[KIT_VPSS_CHNS];
};

struct KitVo {
    bool pubSet;
    bool enabled;
    VO_PUB_ATTR_S pub;
    bool layerAttrSet;
    bool layerEnabled;
    VO_VIDEO_LAYER_ATTR_S layer;
    bool chnAttrSet[KIT_VO_CHNS];
    bool chnEnabled[KIT_VO_CHNS];
    VO_CHN_ATTR_S chn[KIT_VO_CHNS];
};

struct KitBinding {
    MPP_CHN_S src;
    MPP_CHN_S dest;
};

struct KitState {
    std::mutex mutex;
    std::condition_variable decoderChanged; // stall lifted, channel stopped or destroyed

    bool vbConfigured;
    bool vbInitialised;
    VB_CONF_S vbConf;
    KitModPool modPools[VB_UID_BUTT];
    bool sysConfigured;
    bool sysInitialised;
    MPP_SYS_CONF_S sysConf;

    KitVdecChn vdec[KIT_VDEC_CHNS];
    KitVpssGrp vpss[KIT_VPSS_GRPS];
    KitVo vo;
    std::vector<KitBinding> bindings;

    bool decoderStalled;
    int sendersWaiting;
    MppStandInPictures pictures;
    std::vector<uint8_t> lastLuma;
};

// The state, and the error code of a module's rule.
KitState &kit();
inline HI_S32 kitError(MOD_ID_E module, int code)
{
    return HI_DEF_ERR(module, code);
}

// One call on the chip's state (runKitCall).
template <typename Rules>
HI_S32 onKit(KitCall &call, Rules rules)
{
    return runKitCall(call, kit(), rules);
}

// Called with the lock held: drops the media modules (what HI_MPI_SYS_Exit does).
void kitDropMediaModules(KitState &state);
// Called with the lock held: whether a picture leaving decoder channel chn reaches
// an enabled output channel through an enabled processing channel.
bool kitChainComplete(const KitState &state, VDEC_CHN chn);
bool kitIsBoundSource(const KitState &state, MOD_ID_E module, HI_S32 dev, HI_S32 chn);
bool kitIsBoundDest(const KitState &state, MOD_ID_E module, HI_S32 dev);

// The decoder behind a channel (libavcodec).
StandInDecoder *createStandInDecoder(PAYLOAD_TYPE_E type);
void destroyStandInDecoder(StandInDecoder *decoder);
// Decodes one packet; every picture that comes out is handed to kitDeliverPicture.
void standInDecode(KitState &state, VDEC_CHN chn, const HI_U8 *data, HI_U32 length, bool endOfStream);

// HDMI part of the reset.
void resetStandInHdmi();
// Framebuffer part of the reset.
void resetStandInFramebuffer();

std::string describeChn(const MPP_CHN_S *chn);
