#include "startup.h"
#include "video_limits.h"

#include <gtest/gtest.h>

TEST(Startup, TotalMemoryFromFreeOutput)
{
    struct Case {
        const char *text;
        int total;
    } cases[] = {
        {"              total        used        free\nMem:            123          45          78\nSwap: 0 0 0\n", 123},
        {"Mem:      24102 1 2\n", 24102},
        {"junk Mem: 77", 77},
        {"no memory line here", -1},
        {"Mem:", -1},
        {"Mem:\n", 0}, // the piece is "Mem:\n", not "Mem:"
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseMemTotal(c.text), c.total) << c.text;
}

TEST(Startup, VideoLimitsFollowTheMemory)
{
    struct Case {
        int total;
        int large;
        uint32_t h264W, h264H, h265W, h265H, poolW, poolH;
    } cases[] = {
        {-1, 0, 2592, 1944, 2048, 1536, 2592, 1944},
        {130, 0, 2592, 1944, 2048, 1536, 2592, 1944},
        {131, 1, 1920, 1080, 1920, 1080, 1920, 1080},
    };
    for (const Case &c : cases) {
        selectVideoLimits(c.total);
        EXPECT_EQ(memTotal, c.total);
        EXPECT_EQ(largeMemory, c.large) << c.total;
        EXPECT_EQ(videoLimits.h264MaxWidth, c.h264W);
        EXPECT_EQ(videoLimits.h264MaxHeight, c.h264H);
        EXPECT_EQ(videoLimits.h265MaxWidth, c.h265W);
        EXPECT_EQ(videoLimits.h265MaxHeight, c.h265H);
        EXPECT_EQ(videoLimits.poolMaxWidth, c.poolW);
        EXPECT_EQ(videoLimits.poolMaxHeight, c.poolH) << c.total;
    }
}
