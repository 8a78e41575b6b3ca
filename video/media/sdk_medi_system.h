// The chip's media system, brought up once at start-up by the main thread object:
// the kit with its video buffer pools, the video output with HDMI and the video
// layer on which the decoder chain shows the camera, and the GUI framebuffer layer
// above it. The counterparts run when that object is destroyed.
#pragma once

#include "hi_mpp.h"

// 0, or -1 at the first stage that fails (the stages before it stay up).
int SDKInitSystem();
// Always 0; runs every stage whatever the others give.
int SDKDeinitSystem();

// The open framebuffer descriptor, or -1 (nothing left open).
int SDKInitGuiFb();
// -1 for a negative descriptor; otherwise closes it and gives 0.
int SDKDeinitGuiFb(int fd);

// Registered with the kit; runs on the kit's HDMI event thread.
void hdmiEventCallback(HI_HDMI_EVENT_TYPE_E event, HI_VOID *privateData);

// Shows the video layer's channel over the whole layer, at start-up and for each
// stream's decoder chain: 0, or -1 (the failing call logged).
int startVideoChannel();

// The HDMI transmitter (sdk_medi_hdmi.cpp): 0 or -1; stopHdmi always 0.
int startHdmi();
int stopHdmi();
