#include "stream_address.h"

#include <gtest/gtest.h>

TEST(StreamAddress, HostIsReplacedExactlyPortPathAndUserKept)
{
    struct Case {
        const char *reported;
        const char *camera;
        bool ok;
        const char *expected;
    } cases[] = {
        {"rtsp://10.0.0.5:554/Streaming/101", "10.0.0.5", true, "rtsp://10.0.0.5:554/Streaming/101"},
        {"rtsp://192.168.0.9:8554/live?x=1", "10.0.0.5", true, "rtsp://10.0.0.5:8554/live?x=1"},
        // A prefix of the camera's address is another host, not the same one.
        {"rtsp://10.0.0.50:554/a", "10.0.0.5", true, "rtsp://10.0.0.5:554/a"},
        {"rtsp://10.0.0.5/a", "10.0.0.50", true, "rtsp://10.0.0.50/a"},
        {"rtsp://cam.local/a", "10.0.0.5", true, "rtsp://10.0.0.5/a"},
        {"rtsp://user:p@ss@192.168.0.9:554/a", "10.0.0.5", true, "rtsp://user:p@ss@10.0.0.5:554/a"},
        {"rtsp://[fe80::1]:554/a", "10.0.0.5", true, "rtsp://10.0.0.5:554/a"},
        {"RTSP://192.168.0.9", "10.0.0.5", true, "RTSP://10.0.0.5"},
        {"http://192.168.0.9/a", "10.0.0.5", false, ""},
        {"rtsp:/broken", "10.0.0.5", false, ""},
    };
    for (const Case &c : cases) {
        char out[128] = "unchanged";
        EXPECT_EQ(rewriteStreamHost(c.reported, c.camera, out, sizeof out), c.ok) << c.reported;
        if (c.ok) {
            EXPECT_STREQ(out, c.expected) << c.reported;
        }
    }
}

TEST(StreamAddress, TooLongForTheFieldIsRefusedNotCut)
{
    char out[128];
    // 15 + 112 characters, one more with the longer host: 128 does not fit with its end.
    std::string tooLong = "rtsp://1.2.3.4/" + std::string(112, 'p');
    EXPECT_FALSE(rewriteStreamHost(tooLong.c_str(), "10.0.0.5", out, sizeof out));
    std::string fits = "rtsp://1.2.3.4/" + std::string(111, 'p');
    ASSERT_TRUE(rewriteStreamHost(fits.c_str(), "10.0.0.5", out, sizeof out));
    EXPECT_EQ(std::string(out).size(), 127u);
}

TEST(StreamAddress, LogFormHasNoCredentials)
{
    EXPECT_EQ(streamAddressForLog("rtsp://admin:secret@10.0.0.5:554/a"), "rtsp://10.0.0.5:554/a");
    EXPECT_EQ(streamAddressForLog("rtsp://10.0.0.5:554/a"), "rtsp://10.0.0.5:554/a");
}
