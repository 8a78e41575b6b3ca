// The largest picture sizes the video path accepts, fixed by main from the total
// memory before any thread starts and only read afterwards.
#pragma once

#include <cstdint>

struct VideoLimits {
    uint32_t h264MaxWidth;
    uint32_t h264MaxHeight;
    uint32_t h265MaxWidth;
    uint32_t h265MaxHeight;
    uint32_t poolMaxWidth; // sizes the video buffer pools
    uint32_t poolMaxHeight;
};

extern VideoLimits videoLimits;

// Total memory in MB above which the device runs with the smaller 1080p limits.
enum { VIDEO_LARGE_MEMORY_MB = 130 };

// The limits that go with a total memory (MB, -1 when unknown).
VideoLimits videoLimitsForMemory(int memTotal);

// The largest coded picture of the largest size the limits take: a coded macroblock
// of 8-bit 4:2:0 video is at most 400 bytes (its 384 raw bytes and its header), and
// 64 KiB more leave room for slice headers and SEI.
uint32_t videoMaxPictureBytes(const VideoLimits &limits);
