// The chip's media kit as the video path uses it: system, video buffers, decoder,
// video processing, video output and HDMI. On the device the vendor's own headers
// and libraries take this file's place (KBD_DEVICE_BUILD); here the declarations
// below are served by the stand-in in platform/, which keeps the kit's rules and
// really decodes the stream.
#pragma once

#ifdef KBD_DEVICE_BUILD

#include "hi_common.h"
#include "hi_comm_hdmi.h"
#include "hi_comm_sys.h"
#include "hi_comm_vb.h"
#include "hi_comm_vdec.h"
#include "hi_comm_vo.h"
#include "hi_comm_vpss.h"
#include "mpi_hdmi.h"
#include "mpi_sys.h"
#include "mpi_vb.h"
#include "mpi_vdec.h"
#include "mpi_vo.h"
#include "mpi_vpss.h"

#else

#include <cstdint>

typedef int32_t HI_S32;
typedef uint32_t HI_U32;
typedef uint16_t HI_U16;
typedef uint8_t HI_U8;
typedef uint64_t HI_U64;
typedef char HI_CHAR;
typedef void HI_VOID;
// As an enum this normally takes a whole 32-bit word. Records below count on that, so replacing it
// with a one-byte bool would shift their fields and break the size checks at the end.
typedef enum { HI_FALSE = 0, HI_TRUE = 1 } HI_BOOL;

// Error codes have the top bit set, so as HI_S32 they are negative like HI_FAILURE. Compare with
// HI_SUCCESS to catch both kinds.
#define HI_SUCCESS 0
#define HI_FAILURE (-1)

// Error codes: 0xA0000000 | module << 16 | level (error) << 13 | code.
#define HI_DEF_ERR(module, code) ((HI_S32)(0xA0000000u | ((HI_U32)(module) << 16) | (4u << 13) | (HI_U32)(code)))
// These values fill the bits below the level field, which starts at bit 13, so a new code has to
// stay under 0x2000.
enum {
    EN_ERR_INVALID_DEVID = 1,
    EN_ERR_INVALID_CHNID = 2,
    EN_ERR_ILLEGAL_PARAM = 3,
    EN_ERR_EXIST = 4,
    EN_ERR_UNEXIST = 5,
    EN_ERR_NULL_PTR = 6,
    EN_ERR_NOT_CONFIG = 7,
    EN_ERR_NOT_SUPPORT = 8,
    EN_ERR_NOT_PERM = 9,
    EN_ERR_NOMEM = 12,
    EN_ERR_BUF_FULL = 15,
    EN_ERR_BUSY = 16,
    EN_ERR_NOTREADY = 18,
};

// The same numbers serve two purposes: they name the module in an error code, from bit 16 up, and
// an end of a binding in MPP_CHN_S.
typedef enum {
    HI_ID_VB = 1,
    HI_ID_SYS = 2,
    HI_ID_VDEC = 5,
    HI_ID_VPSS = 7,
    HI_ID_VOU = 15,
    HI_ID_HDMI = 35,
} MOD_ID_E;

// Worked out: module 5 gives 0x00050000, the level 0x8000 and the code 0xF, together 0xA005800F.
// It differs from the buffer-full code of another module, so compare the whole value.
#define HI_ERR_VDEC_BUF_FULL HI_DEF_ERR(HI_ID_VDEC, EN_ERR_BUF_FULL)

// 265 does not fit into a byte; storing the type in a HI_U8 would turn it into 9.
typedef enum { PT_H264 = 96, PT_H265 = 265 } PAYLOAD_TYPE_E;
// A full-size luma plane followed by interleaved chroma at half size both ways, so 1280 x 720
// needs 921600 + 460800 = 1382400 bytes before alignment.
typedef enum { PIXEL_FORMAT_YUV_SEMIPLANAR_420 = 23 } PIXEL_FORMAT_E;

typedef struct {
    HI_U32 u32Width;
    HI_U32 u32Height;
} SIZE_S;

// The origin is signed but the size is not, and adding them in C++ gives an unsigned result: -8 +
// 4 becomes 4294967292. Cast the size first when an edge may be negative.
typedef struct {
    HI_S32 s32X;
    HI_S32 s32Y;
    HI_U32 u32Width;
    HI_U32 u32Height;
} RECT_S;

// ---- system ----

typedef struct {
    HI_CHAR aVersion[64];
} MPP_VERSION_S;

typedef struct {
    HI_U32 u32AlignWidth;
} MPP_SYS_CONF_S;

// One record describes either end of a binding. UnBind takes the same source and destination pair
// as Bind, so tear-down needs both ends again.
typedef struct {
    MOD_ID_E enModId;
    HI_S32 s32DevId;
    HI_S32 s32ChnId;
} MPP_CHN_S;

HI_S32 HI_MPI_SYS_Exit(HI_VOID);
HI_S32 HI_MPI_SYS_GetVersion(MPP_VERSION_S *version);
HI_S32 HI_MPI_SYS_SetConf(const MPP_SYS_CONF_S *conf);
HI_S32 HI_MPI_SYS_Init(HI_VOID);
HI_S32 HI_MPI_SYS_Bind(const MPP_CHN_S *src, const MPP_CHN_S *dest);
HI_S32 HI_MPI_SYS_UnBind(const MPP_CHN_S *src, const MPP_CHN_S *dest);

// ---- video buffers ----

#define VB_MAX_COMM_POOLS 16
// Not a bound for astCommPool, which has VB_MAX_COMM_POOLS entries: a loop to 256 would run far
// past its 16.
#define VB_MAX_POOLS 256
#define MAX_MMZ_NAME_LEN 16

// Pool numbers are unsigned, so a test for "less than 0" cannot detect a failure.
typedef HI_U32 VB_POOL;

// Users of module pools, 0 to VB_UID_BUTT - 1; the decoder is user 4.
typedef enum { VB_UID_VDEC = 4, VB_UID_BUTT = 22 } VB_UID_E;

// Describes common pools and module pools alike. Each entry stands for u32BlkSize times u32BlkCnt
// bytes: six blocks of 1382400 make 8294400. Clear the record before filling it, so that unused
// entries hold no stray values.
typedef struct {
    HI_U32 u32MaxPoolCnt;
    struct {
        HI_U32 u32BlkSize;
        HI_U32 u32BlkCnt;
        HI_CHAR acMmzName[MAX_MMZ_NAME_LEN];
    } astCommPool[VB_MAX_COMM_POOLS];
} VB_CONF_S;

HI_S32 HI_MPI_VB_SetConf(const VB_CONF_S *conf);
HI_S32 HI_MPI_VB_Init(HI_VOID);
HI_S32 HI_MPI_VB_Exit(HI_VOID);
HI_S32 HI_MPI_VB_DestroyPool(VB_POOL pool);
HI_S32 HI_MPI_VB_SetModPoolConf(VB_UID_E user, const VB_CONF_S *conf);
HI_S32 HI_MPI_VB_InitModCommPool(VB_UID_E user);
HI_S32 HI_MPI_VB_ExitModCommPool(VB_UID_E user);

// ---- video decoder ----

typedef HI_S32 VDEC_CHN;

// In frame mode a packet carries one complete picture; in stream mode the data may be cut
// anywhere.
typedef enum { VIDEO_MODE_STREAM = 0, VIDEO_MODE_FRAME = 1 } VIDEO_MODE_E;

typedef struct {
    HI_U32 u32RefFrameNum;
    VIDEO_MODE_E enMode;
    HI_BOOL bTemporalMvpEnable;
} VDEC_ATTR_VIDEO_S;

// Width and height are the channel's upper limits, not the size of the coming stream; a larger
// picture counts as a decoding error.
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32BufSize;
    HI_U32 u32Priority;
    HI_U32 u32PicWidth;
    HI_U32 u32PicHeight;
    VDEC_ATTR_VIDEO_S stVdecVideoAttr;
} VDEC_CHN_ATTR_S;

typedef struct {
    HI_S32 s32MaxSliceNum;
    HI_S32 s32MaxSpsNum;
    HI_S32 s32MaxPpsNum;
} VDEC_PRTCL_PARAM_H264_S;

typedef struct {
    HI_S32 s32MaxSliceSegmentNum;
    HI_S32 s32MaxVpsNum;
    HI_S32 s32MaxSpsNum;
    HI_S32 s32MaxPpsNum;
} VDEC_PRTCL_PARAM_H265_S;

// enType tells which union member is valid. The two layouts differ from the second word on:
// writing s32MaxSpsNum through the H.264 member sets s32MaxVpsNum of the H.265 one.
typedef struct {
    PAYLOAD_TYPE_E enType;
    union {
        VDEC_PRTCL_PARAM_H264_S stH264PrtclParam;
        VDEC_PRTCL_PARAM_H265_S stH265PrtclParam;
    };
} VDEC_PRTCL_PARAM_S;

// Ten words; the seventh and eighth hold how many pictures the decoder keeps for
// display and how many it hands on before it waits.
typedef struct {
    HI_S32 s32ChanErrThr;
    HI_S32 s32ChanStrmOFThr;
    HI_S32 s32DecMode;
    HI_S32 s32DecOrderOutput;
    HI_S32 enCompressMode;
    HI_S32 enVideoFormat;
    // Six words precede this one, which puts it at byte 24 and the next at byte 28. Inserting a
    // field above would move both.
    HI_S32 s32DisplayFrameNum;
    HI_S32 s32OutputFrameNum;
    HI_S32 s32Reserved0;
    HI_S32 s32Reserved1;
} VDEC_CHN_PARAM_S;

// With 64-bit pointers there is padding after u32Len, so the size depends on the build; use sizeof
// rather than a fixed number.
typedef struct {
    HI_U8 *pu8Addr;
    HI_U32 u32Len;
    HI_U64 u64PTS;
    HI_BOOL bEndOfFrame;
    HI_BOOL bEndOfStream;
} VDEC_STREAM_S;

// A channel is created before it starts receiving, and receiving is stopped before the channel is
// destroyed.
HI_S32 HI_MPI_VDEC_CreateChn(VDEC_CHN chn, const VDEC_CHN_ATTR_S *attr);
HI_S32 HI_MPI_VDEC_DestroyChn(VDEC_CHN chn);
HI_S32 HI_MPI_VDEC_StartRecvStream(VDEC_CHN chn);
HI_S32 HI_MPI_VDEC_StopRecvStream(VDEC_CHN chn);
HI_S32 HI_MPI_VDEC_GetProtocolParam(VDEC_CHN chn, VDEC_PRTCL_PARAM_S *param);
HI_S32 HI_MPI_VDEC_SetProtocolParam(VDEC_CHN chn, const VDEC_PRTCL_PARAM_S *param);
// Reading the parameters, changing the wanted words and setting the whole record keeps the others
// at their current values.
HI_S32 HI_MPI_VDEC_GetChnParam(VDEC_CHN chn, VDEC_CHN_PARAM_S *param);
HI_S32 HI_MPI_VDEC_SetChnParam(VDEC_CHN chn, const VDEC_CHN_PARAM_S *param);
// milliSec: -1 waits until the decoder takes the packet, 0 not at all.
HI_S32 HI_MPI_VDEC_SendStream(VDEC_CHN chn, const VDEC_STREAM_S *stream, HI_S32 milliSec);

// ---- video processing ----

typedef HI_S32 VPSS_GRP;
// Group and channel are both plain HI_S32, so the compiler accepts them in the wrong order; the
// group comes first in the calls below.
typedef HI_S32 VPSS_CHN;

// Eleven words.
typedef struct {
    HI_U32 u32MaxW;
    HI_U32 u32MaxH;
    PIXEL_FORMAT_E enPixFmt;
    HI_BOOL bIeEn;
    HI_BOOL bDciEn;
    HI_BOOL bNrEn;
    HI_BOOL bHistEn;
    HI_BOOL bEsEn;
    HI_U32 enDieMode;
    HI_U32 u32Reserved0;
    HI_U32 u32Reserved1;
} VPSS_GRP_ATTR_S;

typedef struct {
    HI_U32 u32Contrast;
    HI_U32 u32DieStrength;
    HI_U32 u32IeStrength;
    HI_U32 u32SfStrength;
    HI_U32 u32TfStrength;
    HI_U32 u32CfStrength;
    HI_U32 u32CTfStrength;
    HI_U32 u32CvbsStrength;
} VPSS_GRP_PARAM_S;

typedef struct {
    HI_U32 u32TopWidth;
    HI_U32 u32BottomWidth;
    HI_U32 u32LeftWidth;
    HI_U32 u32RightWidth;
    HI_U32 u32Color;
} BORDER_S;

// stBorder matters only while bBorderEn is set.
typedef struct {
    HI_BOOL bSpEn;
    HI_BOOL bUVInvert;
    HI_BOOL bBorderEn;
    BORDER_S stBorder;
} VPSS_CHN_ATTR_S;

HI_S32 HI_MPI_VPSS_CreateGrp(VPSS_GRP grp, const VPSS_GRP_ATTR_S *attr);
HI_S32 HI_MPI_VPSS_DestroyGrp(VPSS_GRP grp);
HI_S32 HI_MPI_VPSS_GetGrpParam(VPSS_GRP grp, VPSS_GRP_PARAM_S *param);
HI_S32 HI_MPI_VPSS_SetGrpParam(VPSS_GRP grp, const VPSS_GRP_PARAM_S *param);
HI_S32 HI_MPI_VPSS_SetChnAttr(VPSS_GRP grp, VPSS_CHN chn, const VPSS_CHN_ATTR_S *attr);
// Enabling a channel and starting its group are separate steps, and pictures pass only when both
// have been done.
HI_S32 HI_MPI_VPSS_EnableChn(VPSS_GRP grp, VPSS_CHN chn);
HI_S32 HI_MPI_VPSS_DisableChn(VPSS_GRP grp, VPSS_CHN chn);
HI_S32 HI_MPI_VPSS_StartGrp(VPSS_GRP grp);
HI_S32 HI_MPI_VPSS_StopGrp(VPSS_GRP grp);

// ---- video output ----

typedef HI_S32 VO_DEV;
typedef HI_S32 VO_LAYER;
typedef HI_S32 VO_CHN;

// An integer type rather than an enum, because the values are single bits that can be combined:
// VGA 4 and HDMI 32 give 36 for both outputs at once.
typedef HI_U32 VO_INTF_TYPE_E;
#define VO_INTF_VGA (0x01u << 2)
#define VO_INTF_HDMI (0x01u << 5)

typedef enum { VO_OUTPUT_720P60 = 8 } VO_INTF_SYNC_E;

typedef struct {
    HI_U32 u32BgColor;
    VO_INTF_TYPE_E enIntfType;
    VO_INTF_SYNC_E enIntfSync;
} VO_PUB_ATTR_S;

typedef struct {
    RECT_S stDispRect;
    SIZE_S stImageSize;
    HI_U32 u32DispFrmRt;
    PIXEL_FORMAT_E enPixFormat;
    HI_BOOL bDoubleFrame;
    HI_BOOL bClusterMode;
} VO_VIDEO_LAYER_ATTR_S;

typedef struct {
    HI_U32 u32Priority;
    RECT_S stRect;
    HI_BOOL bDeflicker;
} VO_CHN_ATTR_S;

HI_S32 HI_MPI_VO_SetPubAttr(VO_DEV dev, const VO_PUB_ATTR_S *attr);
HI_S32 HI_MPI_VO_GetPubAttr(VO_DEV dev, VO_PUB_ATTR_S *attr);
// Device, layer and channel are each enabled on their own, and a picture appears only with all
// three on. Tear-down goes the other way: channel, layer, device.
HI_S32 HI_MPI_VO_Enable(VO_DEV dev);
HI_S32 HI_MPI_VO_Disable(VO_DEV dev);
HI_S32 HI_MPI_VO_SetVideoLayerAttr(VO_LAYER layer, const VO_VIDEO_LAYER_ATTR_S *attr);
HI_S32 HI_MPI_VO_EnableVideoLayer(VO_LAYER layer);
HI_S32 HI_MPI_VO_DisableVideoLayer(VO_LAYER layer);
HI_S32 HI_MPI_VO_SetChnAttr(VO_LAYER layer, VO_CHN chn, const VO_CHN_ATTR_S *attr);
HI_S32 HI_MPI_VO_EnableChn(VO_LAYER layer, VO_CHN chn);
HI_S32 HI_MPI_VO_DisableChn(VO_LAYER layer, VO_CHN chn);

// ---- HDMI ----

typedef enum { HI_HDMI_ID_0 = 0 } HI_HDMI_ID_E;

typedef enum {
    HI_HDMI_EVENT_HOTPLUG = 0x10,
    HI_HDMI_EVENT_NO_PLUG = 0x11,
    HI_HDMI_EVENT_EDID_FAIL = 0x12,
} HI_HDMI_EVENT_TYPE_E;

// Runs on the kit's event thread, so state shared with other threads needs synchronising.
// privateData is the registered pPrivateData and must stay valid as long as events can arrive.
typedef HI_VOID (*HI_HDMI_CALLBACK)(HI_HDMI_EVENT_TYPE_E event, HI_VOID *privateData);

typedef struct {
    HI_HDMI_CALLBACK pfnHdmiEventCallback;
    HI_VOID *pPrivateData;
} HI_HDMI_CALLBACK_FUNC_S;

// The same 720p mode is 7 here but 8 in VO_INTF_SYNC_E, so the two numbers cannot be exchanged.
typedef enum { HI_HDMI_VIDEO_FMT_720P_60 = 7 } HI_HDMI_VIDEO_FMT_E;
typedef enum { HI_HDMI_VIDEO_MODE_YCBCR444 = 2 } HI_HDMI_VIDEO_MODE_E;
// Off is 255, not 0: clearing HI_HDMI_ATTR_S does not switch deep colour off, it has to be set.
typedef enum { HI_HDMI_DEEP_COLOR_OFF = 255 } HI_HDMI_DEEP_COLOR_E;
typedef enum { HI_HDMI_BIT_DEPTH_16 = 16 } HI_HDMI_BIT_DEPTH_E;

typedef struct {
    HI_BOOL bEnableHdmi; // HDMI rather than DVI
    HI_BOOL bEnableVideo;
    HI_U32 enVideoFmt;
    HI_U32 enVidOutMode;
    HI_U32 enDeepColorMode;
    HI_BOOL bxvYCCMode;
    HI_BOOL bEnableAudio;
    HI_U32 enSoundIntf;
    HI_BOOL bIsMultiChannel;
    HI_U32 enSampleRate;
    HI_U8 u8DownSampleParm;
    HI_U32 enBitDepth;
    HI_U8 u8I2SCtlVbit;
    HI_BOOL bEnableAviInfoFrame;
    HI_BOOL bEnableAudInfoFrame;
    HI_BOOL bEnableSpdInfoFrame;
    HI_BOOL bEnableMpegInfoFrame;
    HI_BOOL bDebugFlag;
    HI_BOOL bHDCPEnable;
    HI_BOOL b3DEnable;
    HI_U32 u83DParam;
} HI_HDMI_ATTR_S;

typedef struct {
    HI_BOOL bConnected;
    HI_BOOL bSupportHdmi;
    HI_BOOL bIsSinkPowerOn;
    HI_U32 enNativeVideoFormat;
    HI_U32 u32MaxTmdsClock;
} HI_HDMI_SINK_CAPABILITY_S;

// The order is Init, Open, attributes, Start, and back through Stop, Close and DeInit.
HI_S32 HI_MPI_HDMI_Init(HI_VOID);
HI_S32 HI_MPI_HDMI_DeInit(HI_VOID);
HI_S32 HI_MPI_HDMI_Open(HI_HDMI_ID_E id);
HI_S32 HI_MPI_HDMI_Close(HI_HDMI_ID_E id);
// An already connected display is reported as a hot plug on registration, so whatever the callback
// uses must be ready before this call.
HI_S32 HI_MPI_HDMI_RegCallbackFunc(HI_HDMI_ID_E id, const HI_HDMI_CALLBACK_FUNC_S *callback);
HI_S32 HI_MPI_HDMI_GetAttr(HI_HDMI_ID_E id, HI_HDMI_ATTR_S *attr);
HI_S32 HI_MPI_HDMI_SetAttr(HI_HDMI_ID_E id, const HI_HDMI_ATTR_S *attr);
HI_S32 HI_MPI_HDMI_GetSinkCapability(HI_HDMI_ID_E id, HI_HDMI_SINK_CAPABILITY_S *capability);
HI_S32 HI_MPI_HDMI_Start(HI_HDMI_ID_E id);
HI_S32 HI_MPI_HDMI_Stop(HI_HDMI_ID_E id);

// A new field in either record has to take the place of a reserved word, or these checks stop the
// build.
static_assert(sizeof(VPSS_GRP_ATTR_S) == 11 * 4, "group attributes are eleven words");
static_assert(sizeof(VDEC_CHN_PARAM_S) == 10 * 4, "decoder channel parameters are ten words");

#endif
