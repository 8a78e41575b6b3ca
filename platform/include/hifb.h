// The chip's framebuffer driver as the GUI layer uses it: the driver's own requests
// next to the standard screen-information ones, and the three calls through which
// the video path reaches the device. On the device they are open, ioctl and close
// on the real "/dev/fb0"; here the stand-in acts on a file under the device root.
#pragma once

#include <linux/fb.h>

#include <cstdint>

typedef struct {
    int32_t s32XPos;
    int32_t s32YPos;
} HIFB_POINT_S;

typedef struct {
    uint32_t bAlphaEnable;
    uint32_t bAlphaChannel;
    uint8_t u8Alpha0;
    uint8_t u8Alpha1;
    uint8_t u8GlobalAlpha;
    uint8_t u8Reserved;
} HIFB_ALPHA_S;

typedef struct {
    uint32_t bKeyEnable;
    uint32_t u32Key;
} HIFB_COLORKEY_S;

static_assert(sizeof(HIFB_POINT_S) == 8, "screen origin is two words");
static_assert(sizeof(HIFB_ALPHA_S) == 12, "alpha record is 12 bytes");
static_assert(sizeof(HIFB_COLORKEY_S) == 8, "colour key record is 8 bytes");

enum : unsigned long {
    FBIOPUT_SHOW_HIFB = 0x40044665,          // uint32_t: layer shown
    FBIOPUT_SCREEN_ORIGIN_HIFB = 0x4008465F, // HIFB_POINT_S
    FBIOPUT_ALPHA_HIFB = 0x400C465D,         // HIFB_ALPHA_S
    FBIOPUT_COLORKEY_HIFB = 0x4008465B,      // HIFB_COLORKEY_S
};

// path is a device path ("/dev/fb0"); the result is a descriptor or -1 with errno.
int hifbOpen(const char *path, int flags);
// 0 or more on success, -1 with errno.
int hifbIoctl(int fd, unsigned long request, void *argument);
int hifbClose(int fd);
