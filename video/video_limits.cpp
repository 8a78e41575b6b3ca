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
