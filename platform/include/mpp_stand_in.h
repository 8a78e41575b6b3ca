// What tests can ask of the media kit stand-in beyond the kit's own calls. Only the
// stand-in build has these.
//
// Environment:
//   KBD_MPP_JOURNAL  file to which every kit and framebuffer call is appended as one
//                    line "name(arguments) = result" (results of kit calls in hex)
//   KBD_MPP_FAULTS   "name:n[:code],...": the n-th call of that function in this
//                    process fails with code (hex or decimal; a kit error by default)
//   KBD_MPP_DECODE   "0" leaves the stream undecoded (the decoder only takes it)
#pragma once

#include "hi_mpp.h"

#include <cstdint>
#include <string>

#ifndef KBD_DEVICE_BUILD

// The code an injected failure returns unless the test names one.
#define MPP_STAND_IN_INJECTED_ERROR HI_DEF_ERR(0x3F, EN_ERR_BUSY)

// Puts the kit back into the state of a freshly powered chip: no modules, pools,
// channels, bindings or HDMI; counters, faults and pictures cleared. The display
// counts as connected again.
void mppStandInReset();

// The nth call of function from now on (1: the next one) returns code instead of
// doing anything. Framebuffer calls are named "open", "close" and by their request
// ("FBIOPUT_SHOW_HIFB", "FBIOGET_VSCREENINFO", ...); a failing one sets errno EIO.
void mppStandInFailCall(const char *function, int nth, HI_S32 code = MPP_STAND_IN_INJECTED_ERROR);

// Pictures that left the decoder. A picture is shown only while decoder channel 0,
// processing group 0 (started, channel 0 enabled) and output layer 0 (device, layer
// and channel 0 enabled) exist and are bound decoder -> processing -> output.
struct MppStandInPictures {
    uint32_t shown;
    uint32_t notShown;     // decoded while the chain was incomplete
    uint32_t decodeErrors; // packets the decoder rejected, pictures larger than the channel
    uint32_t lastWidth;
    uint32_t lastHeight;
    uint64_t lastChecksum; // FNV-1a 64 over the luma samples of the last shown picture
};
MppStandInPictures mppStandInPictures();
// Writes the luma of the last shown picture as a binary PGM; 0 or -1.
int mppStandInWriteLastPicture(const std::string &path);

// A stalled decoder takes no stream: HI_MPI_VDEC_SendStream waits as its time-out says.
void mppStandInSetDecoderStalled(bool stalled);
// How many HI_MPI_VDEC_SendStream calls are waiting for the decoder.
int mppStandInSendersWaiting();

// HDMI: the display at the far end of the cable. Plugging or unplugging it makes the
// kit's event thread call the registered callback (hot plug, no plug); a display that
// is connected when the callback is registered is reported as a hot plug as well.
void mppStandInSetDisplayConnected(bool connected);
// Any event, delivered on the event thread as the cable events are.
void mppStandInRaiseHdmiEvent(HI_HDMI_EVENT_TYPE_E event);
// Waits until the event thread has delivered every raised event; false on time-out.
bool mppStandInWaitHdmiEvents(int timeoutMs);

struct MppStandInHdmi {
    bool initialised;
    bool opened;
    bool transmitting; // between HI_MPI_HDMI_Start and HI_MPI_HDMI_Stop
    uint32_t starts;
    uint32_t callbacks; // events delivered to the registered callback
    HI_HDMI_ATTR_S attr;
};
MppStandInHdmi mppStandInHdmiState();

// The framebuffer layer as the driver holds it.
struct MppStandInFramebuffer {
    int openDescriptors;
    bool shown;
    int32_t originX;
    int32_t originY;
    uint32_t alpha[5]; // enable, channel, alpha 0, alpha 1, global alpha
    uint32_t colorKeyEnable;
    uint32_t colorKey;
    uint32_t xres;
    uint32_t yres;
    uint32_t xresVirtual;
    uint32_t yresVirtual;
    uint32_t bitsPerPixel;
    uint32_t redOffset, greenOffset, blueOffset, transpOffset;
    uint32_t redLength, greenLength, blueLength, transpLength;
};
MppStandInFramebuffer mppStandInFramebuffer();

#endif
