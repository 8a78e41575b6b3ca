// The framebuffer driver's stand-in: "/dev/fb0" is a file under the device root that
// holds the layer's pixels; the layer's settings live here. Without a device root it
// refuses, so this host's own framebuffer is never touched.
#include "hifb.h"

#include "device_path.h"
#include "kit_call.h"
#include "kit_state.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// One framebuffer layer shared by every call; mutex guards the other members. descriptors holds
// what hifbOpen handed out and hifbClose has not yet taken back. var is what FBIOGET_VSCREENINFO
// returns, while state is the view given to tests; state takes its screen values from var only
// when an FBIOPUT_VSCREENINFO succeeds.
struct Layer {
    std::mutex mutex;
    std::set<int> descriptors;
    MppStandInFramebuffer state;
    fb_var_screeninfo var;
};

// The settings before the first FBIOPUT_VSCREENINFO. Each colour field is offset, length,
// msb_right: blue fills bits 0 to 4, green 5 to 9, red 10 to 14 and transp bit 15, so 5 + 5 + 5 +
// 1 uses up the 16 bits per pixel.
fb_var_screeninfo defaultVar()
{
    fb_var_screeninfo var = {};
    var.xres = var.xres_virtual = 1920;
    var.yres = var.yres_virtual = 1080;
    var.bits_per_pixel = 16;
    var.red = {10, 5, 0};
    var.green = {5, 5, 0};
    var.blue = {0, 5, 0};
    var.transp = {15, 1, 0};
    return var;
}

Layer &layer()
{
    // Built once, on first use, and not deleted, so the mutex stays usable while other static
    // objects are destroyed at exit.
    static Layer *instance = [] {
        Layer *created = new Layer();
        created->state = MppStandInFramebuffer();
        created->var = defaultVar();
        return created;
    }();
    return *instance;
}

// The name becomes the KitCall's name, so it is also the key for counting calls and injecting
// faults. Requests outside the list share one counter, "unknown".
const char *requestName(unsigned long request)
{
    switch (request) {
    case FBIOPUT_SHOW_HIFB:
        return "FBIOPUT_SHOW_HIFB";
    case FBIOPUT_SCREEN_ORIGIN_HIFB:
        return "FBIOPUT_SCREEN_ORIGIN_HIFB";
    case FBIOPUT_ALPHA_HIFB:
        return "FBIOPUT_ALPHA_HIFB";
    case FBIOPUT_COLORKEY_HIFB:
        return "FBIOPUT_COLORKEY_HIFB";
    case FBIOGET_VSCREENINFO:
        return "FBIOGET_VSCREENINFO";
    case FBIOPUT_VSCREENINFO:
        return "FBIOPUT_VSCREENINFO";
    default:
        return "unknown";
    }
}

std::string describeVar(const fb_var_screeninfo &var)
{
    // Colour fields print as offset/length/msb_right, so the default red reads 10/5/0.
    return textf("{xres=%u, yres=%u, xres_virtual=%u, yres_virtual=%u, xoffset=%u, yoffset=%u, "
                 "bits_per_pixel=%u, red=%u/%u/%u, green=%u/%u/%u, blue=%u/%u/%u, transp=%u/%u/%u, activate=%u}",
                 var.xres, var.yres, var.xres_virtual, var.yres_virtual, var.xoffset, var.yoffset, var.bits_per_pixel,
                 var.red.offset, var.red.length, var.red.msb_right, var.green.offset, var.green.length,
                 var.green.msb_right, var.blue.offset, var.blue.length, var.blue.msb_right, var.transp.offset,
                 var.transp.length, var.transp.msb_right, var.activate);
}

// Reads the argument as the type that belongs to the request, so the caller must pass a pointer to
// that type. It runs before the descriptor is checked, which means refused calls are journalled
// with their arguments too.
std::string describeArgument(unsigned long request, const void *argument)
{
    if (!argument)
        return "NULL";
    switch (request) {
    case FBIOPUT_SHOW_HIFB:
        return textf("%u", *static_cast<const uint32_t *>(argument));
    case FBIOPUT_SCREEN_ORIGIN_HIFB: {
        const HIFB_POINT_S *point = static_cast<const HIFB_POINT_S *>(argument);
        return textf("{s32XPos=%d, s32YPos=%d}", point->s32XPos, point->s32YPos);
    }
    case FBIOPUT_ALPHA_HIFB: {
        const HIFB_ALPHA_S *alpha = static_cast<const HIFB_ALPHA_S *>(argument);
        return textf("{bAlphaEnable=%u, bAlphaChannel=%u, u8Alpha0=%u, u8Alpha1=%u, u8GlobalAlpha=%u}",
                     alpha->bAlphaEnable, alpha->bAlphaChannel, alpha->u8Alpha0, alpha->u8Alpha1,
                     alpha->u8GlobalAlpha);
    }
    case FBIOPUT_COLORKEY_HIFB: {
        const HIFB_COLORKEY_S *key = static_cast<const HIFB_COLORKEY_S *>(argument);
        return textf("{bKeyEnable=%u, u32Key=0x%08x}", key->bKeyEnable, key->u32Key);
    }
    case FBIOPUT_VSCREENINFO:
        return describeVar(*static_cast<const fb_var_screeninfo *>(argument));
    default:
        return "...";
    }
}

// A field may be empty or up to 8 bits long and must end inside the pixel. Offset 10 with length 5
// ends at 15 and fits 16 bits; offset 24 with length 8 ends at 32 and needs a 32-bit pixel.
bool fieldFits(const fb_bitfield &field, uint32_t bits)
{
    return field.length <= 8 && field.offset + field.length <= bits && field.msb_right == 0;
}

// The screen settings the driver accepts: up to 1920 x 1080, 16 or 32 bits per pixel.
bool validVar(const fb_var_screeninfo &var)
{
    // The virtual screen must cover the visible one. Its width stops at 1920 but its height may
    // reach 2160, room for two full 1080-line screens one above the other.
    if (var.xres == 0 || var.yres == 0 || var.xres > 1920 || var.yres > 1080 || var.xres_virtual < var.xres ||
        var.yres_virtual < var.yres || var.xres_virtual > 1920 || var.yres_virtual > 2160)
        return false;
    // Both depths are whole bytes, which keeps the division by 8 in apply exact: 2 or 4 bytes per
    // pixel.
    if (var.bits_per_pixel != 16 && var.bits_per_pixel != 32)
        return false;
    return fieldFits(var.red, var.bits_per_pixel) && fieldFits(var.green, var.bits_per_pixel) &&
           fieldFits(var.blue, var.bits_per_pixel) && fieldFits(var.transp, var.bits_per_pixel);
}

// Copies the settings into the view for tests; call it under the layer's lock, together with the
// change to var.
void recordVar(MppStandInFramebuffer &state, const fb_var_screeninfo &var)
{
    state.xres = var.xres;
    state.yres = var.yres;
    state.xresVirtual = var.xres_virtual;
    state.yresVirtual = var.yres_virtual;
    state.bitsPerPixel = var.bits_per_pixel;
    state.redOffset = var.red.offset;
    state.greenOffset = var.green.offset;
    state.blueOffset = var.blue.offset;
    state.transpOffset = var.transp.offset;
    state.redLength = var.red.length;
    state.greenLength = var.green.length;
    state.blueLength = var.blue.length;
    state.transpLength = var.transp.length;
}

// Framebuffer calls fail the POSIX way: -1, with the reason in errno.
int failed(KitCall &call, int error)
{
    // The reason goes to errno alone; the journal line shows just " = -1".
    errno = error;
    return call.done(-1);
}

// Framebuffer calls give plain results; one a test made fail fails with EIO.
bool injectedFailure(KitCall &call)
{
    // Set before the fault is looked at, so injected failures are journalled in decimal as well:
    // -1 rather than 0xffffffff. The injected code itself is not used, since callers answer with
    // failed(call, EIO).
    call.decimalResult();
    return call.injected();
}

// One call on a descriptor the layer handed out, run under the layer's lock.
template <typename Action>
int onDescriptor(KitCall &call, int fd, Action action)
{
    // An injected fault comes before the lock and the descriptor check, so it wins over EBADF and
    // leaves the layer as it was.
    if (injectedFailure(call))
        return failed(call, EIO);
    Layer &fb = layer();
    std::lock_guard<std::mutex> lock(fb.mutex);
    // A number that hifbOpen did not hand out, or that was closed since, stops here and never
    // reaches ftruncate or close. The action then runs with the lock held, so it must not call
    // anything that locks the layer again.
    if (!fb.descriptors.count(fd))
        return failed(call, EBADF);
    return action(fb);
}

// Carries out one request; 0, or an errno value.
int apply(Layer &fb, int fd, unsigned long request, void *argument)
{
    // Each case below checks its input before it stores anything, so a refused request leaves the
    // old settings in place.
    if (!argument)
        return EFAULT;
    switch (request) {
    case FBIOPUT_SHOW_HIFB:
        // Any value other than zero shows the layer.
        fb.state.shown = *static_cast<uint32_t *>(argument) != 0;
        return 0;
    case FBIOPUT_SCREEN_ORIGIN_HIFB: {
        const HIFB_POINT_S *point = static_cast<const HIFB_POINT_S *>(argument);
        if (point->s32XPos < 0 || point->s32YPos < 0)
            return EINVAL;
        fb.state.originX = point->s32XPos;
        fb.state.originY = point->s32YPos;
        return 0;
    }
    case FBIOPUT_ALPHA_HIFB: {
        const HIFB_ALPHA_S *alpha = static_cast<const HIFB_ALPHA_S *>(argument);
        // The slots of alpha follow this fixed order: enable, channel, alpha 0, alpha 1, global
        // alpha.
        fb.state.alpha[0] = alpha->bAlphaEnable;
        fb.state.alpha[1] = alpha->bAlphaChannel;
        fb.state.alpha[2] = alpha->u8Alpha0;
        fb.state.alpha[3] = alpha->u8Alpha1;
        fb.state.alpha[4] = alpha->u8GlobalAlpha;
        return 0;
    }
    case FBIOPUT_COLORKEY_HIFB: {
        const HIFB_COLORKEY_S *key = static_cast<const HIFB_COLORKEY_S *>(argument);
        fb.state.colorKeyEnable = key->bKeyEnable;
        fb.state.colorKey = key->u32Key;
        return 0;
    }
    case FBIOGET_VSCREENINFO:
        *static_cast<fb_var_screeninfo *>(argument) = fb.var;
        return 0;
    case FBIOPUT_VSCREENINFO: {
        const fb_var_screeninfo &var = *static_cast<const fb_var_screeninfo *>(argument);
        if (!validVar(var))
            return EINVAL;
        // The file is the layer's memory: one virtual screen of pixels.
        off_t size = static_cast<off_t>(var.xres_virtual) * var.yres_virtual * (var.bits_per_pixel / 8);
        // The file is resized before the settings are stored, so a failure here keeps the old
        // ones. The default screen needs 1920 * 1080 * 2 = 4147200 bytes. Growing the file adds
        // zero bytes; shrinking it cuts off the pixels at the end.
        if (ftruncate(fd, size) != 0)
            return errno;
        fb.var = var;
        recordVar(fb.state, var);
        return 0;
    }
    default:
        // The usual errno for a request that a device does not know.
        return ENOTTY;
    }
}

} // namespace

int hifbOpen(const char *path, int flags)
{
    KitCall call("open", "%s, 0x%x", path ? path : "NULL", static_cast<unsigned>(flags));
    if (injectedFailure(call))
        return failed(call, EIO);
    if (!path || deviceRoot().empty())
        return failed(call, ENODEV); // never this host's own framebuffer
    std::string file = devicePath(path);
    std::error_code ignored;
    // An error here is dropped because the open below fails anyway if the directory is not there.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    // O_CREAT makes the pixel file on first use, and O_CLOEXEC keeps the descriptor out of
    // programs this process starts. Access mode comes from the caller's flags.
    int fd = open(file.c_str(), flags | O_CREAT | O_CLOEXEC, 0600);
    // open has already put its reason in errno, so only the -1 is recorded.
    if (fd < 0)
        return call.done(-1);
    Layer &fb = layer();
    std::lock_guard<std::mutex> lock(fb.mutex);
    fb.descriptors.insert(fd);
    // The count is taken from the set each time instead of being stepped up and down, so it cannot
    // drift from it.
    fb.state.openDescriptors = static_cast<int>(fb.descriptors.size());
    return call.done(fd);
}

int hifbIoctl(int fd, unsigned long request, void *argument)
{
    // FBIOGET_VSCREENINFO only writes through its argument, so there is nothing to print yet; its
    // result goes to call.output below. Other requests give lines such as "FBIOPUT_SHOW_HIFB(5, 1)
    // = 0".
    std::string described = request == FBIOGET_VSCREENINFO ? "" : ", " + describeArgument(request, argument);
    KitCall call(requestName(request), "%d%s", fd, described.c_str());
    return onDescriptor(call, fd, [&call, fd, request, argument](Layer &fb) {
        int error = apply(fb, fd, request, argument);
        if (error != 0)
            return failed(call, error);
        // Still under the lock, so the journalled settings are the ones just copied to the caller.
        if (request == FBIOGET_VSCREENINFO)
            call.output("%s", describeVar(fb.var).c_str());
        return call.done(0);
    });
}

int hifbClose(int fd)
{
    KitCall call("close", "%d", fd);
    return onDescriptor(call, fd, [&call, fd](Layer &fb) {
        // Erase and close happen under one lock. Once closed, the number may be given to another
        // hifbOpen, which must wait for the lock to insert it, so this erase cannot remove the
        // newer entry. The descriptor is forgotten even if close fails.
        fb.descriptors.erase(fd);
        fb.state.openDescriptors = static_cast<int>(fb.descriptors.size());
        return call.done(close(fd));
    });
}

void resetStandInFramebuffer()
{
    Layer &fb = layer();
    std::lock_guard<std::mutex> lock(fb.mutex);
    // Closes what callers left open; using one of those descriptors afterwards gives EBADF until
    // hifbOpen hands the number out again. The pixel file itself is left alone.
    for (int fd : fb.descriptors)
        close(fd);
    fb.descriptors.clear();
    fb.state = MppStandInFramebuffer();
    fb.var = defaultVar();
}

MppStandInFramebuffer mppStandInFramebuffer()
{
    Layer &fb = layer();
    std::lock_guard<std::mutex> lock(fb.mutex);
    return fb.state;
}
