#include "sdk_medi_system.h"

#include "sdk_kit_log.h"
#include "sdk_medi_kit.h"
#include "video_limits.h"

#include <cstdio>
#include <cstring>

namespace {

const VO_DEV kVoDev = 0;

int initSdkSystem()
{
    // A service started again after a crash finds nothing of the earlier run.
    HI_MPI_SYS_Exit();
    // Results are ignored in this clean-up: without an earlier run there is nothing to release,
    // and a failure means nothing.
    for (int user = 0; user < VB_UID_BUTT; user++)
        HI_MPI_VB_ExitModCommPool(static_cast<VB_UID_E>(user));
    for (VB_POOL pool = 0; pool < VB_MAX_POOLS; pool++)
        HI_MPI_VB_DestroyPool(pool);
    HI_MPI_VB_Exit();

    MPP_VERSION_S version;
    std::memset(&version, 0, sizeof(version));
    if (KIT_FAILED(HI_MPI_SYS_GetVersion, &version))
        return -1;

    // One common pool of three blocks at two bytes per pixel: limits of 1920x1080 would give
    // 4147200 bytes a block. The configuration must be in place before HI_MPI_VB_Init.
    VB_CONF_S vbConf;
    std::memset(&vbConf, 0, sizeof(vbConf));
    vbConf.u32MaxPoolCnt = 1;
    vbConf.astCommPool[0].u32BlkSize = videoLimits.poolMaxWidth * videoLimits.poolMaxHeight * 2;
    vbConf.astCommPool[0].u32BlkCnt = 3;
    if (KIT_FAILED(HI_MPI_VB_SetConf, &vbConf))
        return -1;
    if (KIT_FAILED(HI_MPI_VB_Init))
        return -1;

    MPP_SYS_CONF_S sysConf;
    std::memset(&sysConf, 0, sizeof(sysConf));
    sysConf.u32AlignWidth = 64;
    if (KIT_FAILED(HI_MPI_SYS_SetConf, &sysConf))
        return -1;
    if (KIT_FAILED(HI_MPI_SYS_Init))
        return -1;
    return 0;
}

// The decoder's module pools, sized for the largest picture of the limits.
int initVideoPool()
{
    HI_MPI_VB_ExitModCommPool(VB_UID_VDEC);

    const HI_U32 maxWidth = videoLimits.poolMaxWidth;
    const HI_U32 maxHeight = videoLimits.poolMaxHeight;
    const HI_U32 w = alignUp(maxWidth, 64);
    const HI_U32 h = alignUp(maxHeight, 64);
    const HI_U32 header = (w + 2047) / 2048 * 16 * ((h + 63) / 64) * 32;

    VB_CONF_S conf;
    std::memset(&conf, 0, sizeof(conf));
    conf.u32MaxPoolCnt = 4;
    conf.astCommPool[0].u32BlkSize = alignUp((w * h + header) * 3 / 2, 256); // pictures
    conf.astCommPool[0].u32BlkCnt = kVdecPictureBuffers;
    conf.astCommPool[1].u32BlkSize = alignUp(16 * ((maxWidth + 63) / 16) * ((maxHeight + 63) / 16), 256); // motion
    conf.astCommPool[1].u32BlkCnt = kVdecPictureBuffers;
    if (KIT_FAILED(HI_MPI_VB_SetModPoolConf, VB_UID_VDEC, &conf))
        return -1;
    if (KIT_FAILED(HI_MPI_VB_InitModCommPool, VB_UID_VDEC))
        return -1;
    return 0;
}

// Shared by both writes of the attributes, so that they cannot differ. The timing must agree with
// the HDMI format in startHdmi and with kScreenWidth and kScreenHeight.
void setOutputTiming(VO_PUB_ATTR_S *attr)
{
    attr->enIntfType = VO_INTF_HDMI | VO_INTF_VGA;
    attr->enIntfSync = VO_OUTPUT_720P60;
}

int initVideoOutput()
{
    VO_PUB_ATTR_S pub;
    std::memset(&pub, 0, sizeof(pub));
    setOutputTiming(&pub);
    if (KIT_FAILED(HI_MPI_VO_SetPubAttr, kVoDev, &pub))
        return -1;
    if (KIT_FAILED(HI_MPI_VO_Enable, kVoDev))
        return -1;
    if (KIT_FAILED(HI_MPI_VO_Disable, kVoDev))
        return -1;
    // With the device off again, its attributes are read back and only interface and timing are
    // replaced, so the other values the kit reports are kept for the second enable.
    if (KIT_FAILED(HI_MPI_VO_GetPubAttr, kVoDev, &pub))
        return -1;
    setOutputTiming(&pub);
    if (KIT_FAILED(HI_MPI_VO_SetPubAttr, kVoDev, &pub))
        return -1;
    if (KIT_FAILED(HI_MPI_VO_Enable, kVoDev))
        return -1;

    // The transmitter is set up on a device that already runs with its timing.
    int ret = startHdmi();
    if (ret != 0) {
        std::printf("startHdmi failed! ret=0x%x\n", static_cast<unsigned>(ret));
        return -1;
    }

    VO_VIDEO_LAYER_ATTR_S layer;
    std::memset(&layer, 0, sizeof(layer));
    layer.stDispRect = RECT_S{0, 0, kScreenWidth, kScreenHeight};
    layer.stImageSize = SIZE_S{kScreenWidth, kScreenHeight};
    layer.u32DispFrmRt = 60;
    layer.enPixFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    layer.bDoubleFrame = HI_FALSE;
    layer.bClusterMode = HI_FALSE;
    if (KIT_FAILED(HI_MPI_VO_SetVideoLayerAttr, kVoLayer, &layer))
        return -1;
    if (KIT_FAILED(HI_MPI_VO_EnableVideoLayer, kVoLayer))
        return -1;
    return startVideoChannel();
}

// The first failure ends this stage and leaves the rest of it enabled; SDKDeinitSystem goes on to
// the pools all the same.
int deinitVideoOutput()
{
    if (KIT_FAILED(HI_MPI_VO_DisableChn, kVoLayer, kVoChn))
        return -1;
    int ret = stopHdmi();
    if (ret != 0) {
        std::printf("stopHdmi failed! ret=0x%x\n", static_cast<unsigned>(ret));
        return -1;
    }
    if (KIT_FAILED(HI_MPI_VO_DisableVideoLayer, kVoLayer))
        return -1;
    if (KIT_FAILED(HI_MPI_VO_Disable, kVoDev))
        return -1;
    return 0;
}

int deinitVideoPool()
{
    return KIT_FAILED(HI_MPI_VB_ExitModCommPool, VB_UID_VDEC) ? -1 : 0;
}

// The system exits before its buffers, as in the clean-up of initSdkSystem.
int deinitSdkSystem()
{
    if (KIT_FAILED(HI_MPI_SYS_Exit))
        return -1;
    if (KIT_FAILED(HI_MPI_VB_Exit))
        return -1;
    return 0;
}

} // namespace

// Attributes go in before the channel is enabled; a stream's start repeats both after an earlier
// stopVo.
int startVideoChannel()
{
    VO_CHN_ATTR_S chn;
    std::memset(&chn, 0, sizeof(chn));
    chn.u32Priority = 0;
    chn.stRect = RECT_S{0, 0, kScreenWidth, kScreenHeight};
    chn.bDeflicker = HI_FALSE;
    if (KIT_FAILED(HI_MPI_VO_SetChnAttr, kVoLayer, kVoChn, &chn))
        return -1;
    if (KIT_FAILED(HI_MPI_VO_EnableChn, kVoLayer, kVoChn))
        return -1;
    return 0;
}

int SDKInitSystem()
{
    if (initSdkSystem() != 0) {
        std::printf("initSdkSystem failed\n");
        return -1;
    }
    if (initVideoPool() != 0) {
        std::printf("initVideoPool failed\n");
        return -1;
    }
    if (initVideoOutput() != 0) {
        std::printf("initVideoOutput failed\n");
        return -1;
    }
    return 0;
}

// Failures are only printed, so that one stage cannot keep the later ones from being released.
int SDKDeinitSystem()
{
    if (deinitVideoOutput() != 0)
        std::printf("deinitVideoOutput failed\n");
    if (deinitVideoPool() != 0)
        std::printf("deinitVideoPool failed\n");
    if (deinitSdkSystem() != 0)
        std::printf("deinitSdkSystem failed\n");
    return 0;
}
