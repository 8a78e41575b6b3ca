// What the media system and the decoder chain must agree on: the video layer that
// start-up sets up and every stream's picture is shown on, and how the kit rounds
// its sizes.
#pragma once

#include "hi_mpp.h"

// Output layer 0 with its channel 0, as large as the 720p screen.
const VO_LAYER kVoLayer = 0;
const VO_CHN kVoChn = 0;
const HI_U32 kScreenWidth = 1280;
const HI_U32 kScreenHeight = 720;

// Pictures the decoder's module pools hold (a picture buffer and its motion vectors
// each): the one being decoded and the references it refers to.
const HI_U32 kVdecPictureBuffers = 6;

inline HI_U32 alignUp(HI_U32 value, HI_U32 to)
{
    return (value + to - 1) / to * to;
}
