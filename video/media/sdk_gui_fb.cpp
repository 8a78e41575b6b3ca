// The GUI layer: the framebuffer into which the GUI program draws above the video.
#include "sdk_medi_system.h"

#include "hifb.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// Closes the half set-up layer after a failed request.
int failRequest(int fd, const char *line)
{
    std::printf("%s\n", line);
    // The descriptor is gone after this, so callers only pass on the -1.
    hifbClose(fd);
    return -1;
}

} // namespace

// Hides the layer, sets position, blending and pixel format, then shows it, so no half-configured
// picture appears. The caller owns the returned descriptor and ends it with SDKDeinitGuiFb.
int SDKInitGuiFb()
{
    int fd = hifbOpen("/dev/fb0", O_RDWR);
    if (fd < 0) {
        std::printf("open failed\n");
        return -1;
    }
    uint32_t show = 0; // hidden while it is set up
    if (hifbIoctl(fd, FBIOPUT_SHOW_HIFB, &show) < 0)
        return failRequest(fd, "ioctl FBIOPUT_SHOW_HIFB failed");
    HIFB_POINT_S origin = {0, 0};
    if (hifbIoctl(fd, FBIOPUT_SCREEN_ORIGIN_HIFB, &origin) < 0)
        return failRequest(fd, "ioctl FBIOPUT_SCREEN_ORIGIN_HIFB failed");
    HIFB_ALPHA_S alpha;
    std::memset(&alpha, 0, sizeof(alpha));
    alpha.bAlphaEnable = 1;
    alpha.bAlphaChannel = 0;
    alpha.u8Alpha0 = 0;
    alpha.u8Alpha1 = 255;
    alpha.u8GlobalAlpha = 128;
    if (hifbIoctl(fd, FBIOPUT_ALPHA_HIFB, &alpha) < 0)
        return failRequest(fd, "ioctl FBIOPUT_ALPHA_HIFB failed");
    HIFB_COLORKEY_S key = {1, 0x00000000}; // GUI pixels of this value let the video through
    if (hifbIoctl(fd, FBIOPUT_COLORKEY_HIFB, &key) < 0)
        return failRequest(fd, "ioctl FBIOPUT_COLORKEY_HIFB failed");

    fb_var_screeninfo var;
    std::memset(&var, 0, sizeof(var));
    // The current settings are fetched first, so members not assigned below, such as timings, go
    // back to the driver unchanged.
    if (hifbIoctl(fd, FBIOGET_VSCREENINFO, &var) < 0)
        return failRequest(fd, "ioctl FBIOGET_VSCREENINFO failed");
    // The virtual size equals the visible one, leaving no room to pan, hence the zero offsets. One
    // frame takes 1280 * 720 * 4 = 3686400 bytes.
    var.xres = var.xres_virtual = 1280;
    var.yres = var.yres_virtual = 720;
    var.xoffset = var.yoffset = 0;
    var.bits_per_pixel = 32; // ARGB 8888
    // Each triple is bit offset, length and bit order: alpha fills bits 24 to 31, so 0xFFFF0000 is
    // opaque red.
    var.transp = fb_bitfield{24, 8, 0};
    var.red = fb_bitfield{16, 8, 0};
    var.green = fb_bitfield{8, 8, 0};
    var.blue = fb_bitfield{0, 8, 0};
    var.activate = FB_ACTIVATE_NOW;
    if (hifbIoctl(fd, FBIOPUT_VSCREENINFO, &var) < 0)
        return failRequest(fd, "ioctl FBIOPUT_VSCREENINFO failed");

    show = 1;
    if (hifbIoctl(fd, FBIOPUT_SHOW_HIFB, &show) < 0)
        return failRequest(fd, "ioctl FBIOPUT_SHOW_HIFB failed");
    return fd;
}

int SDKDeinitGuiFb(int fd)
{
    // Accepts the -1 of a failed SDKInitGuiFb without trying to close it.
    if (fd < 0)
        return -1;
    hifbClose(fd);
    return 0;
}
