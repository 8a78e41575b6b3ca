// The HDMI transmitter: set up once at start-up, then started and stopped by the
// kit's hot-plug events as a display is plugged in and out.
#include "sdk_medi_system.h"

#include "sdk_kit_log.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const HI_HDMI_ID_E kHdmi = HI_HDMI_ID_0;

// The kit may report a connected display as soon as the callback is registered, while
// startHdmi still sets the attributes: the callback waits for that, or it would write
// back the attributes it read before and start the output with them. Recursive, in
// case a kit calls back on the registering thread.
std::recursive_mutex &hdmiSetupMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void hdmiHotPlug()
{
    HI_HDMI_SINK_CAPABILITY_S capability;
    std::memset(&capability, 0, sizeof(capability));
    if (HI_MPI_HDMI_GetSinkCapability(kHdmi, &capability) != HI_SUCCESS)
        std::printf("get sink caps failed!\n");
    else
        std::printf("get sink caps success!\n");

    // The attributes set at start-up, written again for the display just plugged in.
    HI_HDMI_ATTR_S attr;
    std::memset(&attr, 0, sizeof(attr));
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_GetAttr, kHdmi, &attr))
        return;
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_SetAttr, kHdmi, &attr))
        return;
    HI_MPI_HDMI_Start(kHdmi);
}

void hdmiUnplug()
{
    HI_MPI_HDMI_Stop(kHdmi);
}

} // namespace

void hdmiEventCallback(HI_HDMI_EVENT_TYPE_E event, HI_VOID *)
{
    std::lock_guard<std::recursive_mutex> setup(hdmiSetupMutex());
    switch (event) {
    case HI_HDMI_EVENT_HOTPLUG:
        hdmiHotPlug();
        break;
    case HI_HDMI_EVENT_NO_PLUG:
        hdmiUnplug();
        break;
    default:
        break;
    }
}

int startHdmi()
{
    std::lock_guard<std::recursive_mutex> setup(hdmiSetupMutex());
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_Init))
        return -1;
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_Open, kHdmi))
        return -1;
    HI_HDMI_CALLBACK_FUNC_S callback;
    callback.pfnHdmiEventCallback = hdmiEventCallback;
    callback.pPrivateData = nullptr;
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_RegCallbackFunc, kHdmi, &callback))
        return -1;

    HI_HDMI_ATTR_S attr;
    std::memset(&attr, 0, sizeof(attr));
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_GetAttr, kHdmi, &attr))
        return -1;
    attr.bEnableHdmi = HI_TRUE;
    attr.bEnableVideo = HI_TRUE;
    attr.enVideoFmt = HI_HDMI_VIDEO_FMT_720P_60; // matches the output timing
    attr.enVidOutMode = HI_HDMI_VIDEO_MODE_YCBCR444;
    attr.enDeepColorMode = HI_HDMI_DEEP_COLOR_OFF;
    attr.bxvYCCMode = HI_FALSE;
    attr.bEnableAudio = HI_FALSE;
    attr.enSoundIntf = 0;
    attr.bIsMultiChannel = HI_FALSE;
    attr.enBitDepth = HI_HDMI_BIT_DEPTH_16;
    attr.bEnableAviInfoFrame = HI_TRUE;
    attr.bEnableAudInfoFrame = HI_TRUE;
    attr.bEnableSpdInfoFrame = HI_FALSE;
    attr.bEnableMpegInfoFrame = HI_FALSE;
    attr.bDebugFlag = HI_FALSE;
    attr.bHDCPEnable = HI_FALSE;
    attr.b3DEnable = HI_FALSE;
    if (KIT_FAILED_NEGATIVE(HI_MPI_HDMI_SetAttr, kHdmi, &attr))
        return -1;
    // Transmission starts with the hot-plug event, which the kit also sends for a
    // display that is already connected.
    return 0;
}

int stopHdmi()
{
    HI_MPI_HDMI_Stop(kHdmi);
    HI_MPI_HDMI_Close(kHdmi);
    HI_MPI_HDMI_DeInit();
    return 0;
}
