#include "video_limits.h"

namespace {
// With little memory the chip's decoder gets the bigger pools it needs for 5 MP streams;
// the device with more memory runs everything at 1080p.
const VideoLimits smallMemoryLimits = {2592, 1944, 2048, 1536, 2592, 1944};
const VideoLimits largeMemoryLimits = {1920, 1080, 1920, 1080, 1920, 1080};
} // namespace

VideoLimits videoLimits = smallMemoryLimits;

VideoLimits videoLimitsForMemory(int memTotal)
{
    return memTotal > VIDEO_LARGE_MEMORY_MB ? largeMemoryLimits : smallMemoryLimits;
}

uint32_t videoMaxPictureBytes(const VideoLimits &limits)
{
    enum { MACROBLOCK = 16, MACROBLOCK_BYTES = 400, HEADER_ROOM = 64 * 1024 };
    auto macroblocks = [](uint32_t width, uint32_t height) {
        return uint64_t((width + MACROBLOCK - 1) / MACROBLOCK) * ((height + MACROBLOCK - 1) / MACROBLOCK);
    };
    uint64_t h264 = macroblocks(limits.h264MaxWidth, limits.h264MaxHeight);
    uint64_t h265 = macroblocks(limits.h265MaxWidth, limits.h265MaxHeight);
    uint64_t bytes = (h264 > h265 ? h264 : h265) * MACROBLOCK_BYTES + HEADER_ROOM;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}
