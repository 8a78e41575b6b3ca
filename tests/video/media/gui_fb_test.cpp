// The GUI framebuffer layer: 1280 x 720 ARGB 8888 above the video, half transparent,
// colour key 0 letting the video through; every failing request closes it again.
#include "hifb.h"
#include "media_test.h"
#include "sdk_medi_system.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class GuiFbTest : public MediaTest {};

TEST_F(GuiFbTest, SetsUpTheLayerAndShowsIt)
{
    int fd = SDKInitGuiFb();
    ASSERT_GE(fd, 0);
    // The layer is hidden first and shown last, so nothing half configured is visible. The screen
    // information is read before it is written, the usual framebuffer way to change some fields
    // and hand back the rest.
    EXPECT_THAT(callNames(), ElementsAre("open", "FBIOPUT_SHOW_HIFB", "FBIOPUT_SCREEN_ORIGIN_HIFB", "FBIOPUT_ALPHA_HIFB",
                                         "FBIOPUT_COLORKEY_HIFB", "FBIOGET_VSCREENINFO", "FBIOPUT_VSCREENINFO",
                                         "FBIOPUT_SHOW_HIFB"));
    // The journal keeps the path as the caller gave it, without the device root; 0x2 is O_RDWR on
    // Linux.
    EXPECT_EQ(call("open").arguments, "/dev/fb0, 0x2");
    EXPECT_EQ(call("FBIOPUT_SHOW_HIFB").arguments, std::to_string(fd) + ", 0");
    EXPECT_EQ(call("FBIOPUT_SHOW_HIFB", 2).arguments, std::to_string(fd) + ", 1");
    MppStandInFramebuffer layer = mppStandInFramebuffer();
    EXPECT_TRUE(layer.shown);
    EXPECT_EQ(layer.originX, 0);
    EXPECT_EQ(layer.originY, 0);
    EXPECT_THAT(layer.alpha, ElementsAre(1u, 0u, 0u, 255u, 128u));
    EXPECT_EQ(layer.colorKeyEnable, 1u);
    EXPECT_EQ(layer.colorKey, 0u);
    EXPECT_EQ(layer.xres, 1280u);
    EXPECT_EQ(layer.yres, 720u);
    // The virtual size equals the visible one, so the layer has a single page and no room for
    // flipping between two.
    EXPECT_EQ(layer.xresVirtual, 1280u);
    EXPECT_EQ(layer.yresVirtual, 720u);
    EXPECT_EQ(layer.bitsPerPixel, 32u);
    // The offsets put alpha in the top byte, then red, green and blue: opaque red is 0xFFFF0000 as
    // a 32-bit word.
    EXPECT_EQ(layer.transpOffset, 24u);
    EXPECT_EQ(layer.redOffset, 16u);
    EXPECT_EQ(layer.greenOffset, 8u);
    EXPECT_EQ(layer.blueOffset, 0u);
    EXPECT_EQ(layer.redLength + layer.greenLength + layer.blueLength + layer.transpLength, 32u);
    // In the Linux framebuffer interface 0 is FB_ACTIVATE_NOW: the new mode takes effect with this
    // request, not at a later one.
    EXPECT_THAT(call("FBIOPUT_VSCREENINFO").arguments, HasSubstr("activate=0"));

    struct stat file;
    ASSERT_EQ(stat(mRoot.path("/dev/fb0").c_str(), &file), 0); // the layer's memory, under the device root
    // One page of four bytes a pixel, 3,686,400 bytes.
    EXPECT_EQ(file.st_size, 1280 * 720 * 4);

    EXPECT_EQ(SDKDeinitGuiFb(fd), 0);
    EXPECT_EQ(mppStandInFramebuffer().openDescriptors, 0);
    // The value a failed set-up returns can be passed on to the shut-down, which refuses it with
    // -1.
    EXPECT_EQ(SDKDeinitGuiFb(-1), -1);
}

struct FbFailure {
    const char *request;
    // Counts calls of the same request from 1: the second FBIOPUT_SHOW_HIFB is the one that shows
    // the finished layer.
    int nth;
    // Held without its newline, which the test appends before it searches the output.
    const char *line;
};

// Prints the request alone, so the two FBIOPUT_SHOW_HIFB rows look the same here; the number in
// the test's name tells them apart.
void PrintTo(const FbFailure &value, std::ostream *os)
{
    *os << value.request;
}

class GuiFbFailureTest : public GuiFbTest, public ::testing::WithParamInterface<FbFailure> {};

TEST_P(GuiFbFailureTest, WritesItsLineClosesTheLayerAndFails)
{
    mppStandInFailCall(GetParam().request, GetParam().nth);
    captureOutput();
    EXPECT_EQ(SDKInitGuiFb(), -1);
    EXPECT_THAT(capturedOutput(), HasSubstr(std::string(GetParam().line) + "\n"));
    EXPECT_EQ(mppStandInFramebuffer().openDescriptors, 0);
    std::vector<std::string> names = callNames();
    // When open itself fails there is no descriptor to close, so a close is expected as the last
    // call only for the other requests.
    if (std::string(GetParam().request) != "open") {
        EXPECT_EQ(names.back(), "close");
    }
}

// The rows follow the order of the calls on the good path, one for each of its eight steps.
INSTANTIATE_TEST_SUITE_P(EveryRequest, GuiFbFailureTest,
                         ::testing::Values(FbFailure{"open", 1, "open failed"},
                                           FbFailure{"FBIOPUT_SHOW_HIFB", 1, "ioctl FBIOPUT_SHOW_HIFB failed"},
                                           FbFailure{"FBIOPUT_SCREEN_ORIGIN_HIFB", 1,
                                                     "ioctl FBIOPUT_SCREEN_ORIGIN_HIFB failed"},
                                           FbFailure{"FBIOPUT_ALPHA_HIFB", 1, "ioctl FBIOPUT_ALPHA_HIFB failed"},
                                           FbFailure{"FBIOPUT_COLORKEY_HIFB", 1, "ioctl FBIOPUT_COLORKEY_HIFB failed"},
                                           FbFailure{"FBIOGET_VSCREENINFO", 1, "ioctl FBIOGET_VSCREENINFO failed"},
                                           FbFailure{"FBIOPUT_VSCREENINFO", 1, "ioctl FBIOPUT_VSCREENINFO failed"},
                                           FbFailure{"FBIOPUT_SHOW_HIFB", 2, "ioctl FBIOPUT_SHOW_HIFB failed"}),
                         [](const ::testing::TestParamInfo<FbFailure> &param) {
                             // The count keeps the names unique, as GoogleTest requires:
                             // FBIOPUT_SHOW_HIFB_1 and FBIOPUT_SHOW_HIFB_2.
                             return std::string(param.param.request) + "_" + std::to_string(param.param.nth);
                         });

// Failing closes the descriptor but does not roll back: the size and depth set before the last
// request remain, and the layer stays hidden.
TEST_F(GuiFbTest, AFailedFinalShowLeavesTheScreenSettingsApplied)
{
    mppStandInFailCall("FBIOPUT_SHOW_HIFB", 2);
    EXPECT_EQ(SDKInitGuiFb(), -1);
    MppStandInFramebuffer layer = mppStandInFramebuffer();
    EXPECT_EQ(layer.xres, 1280u);
    EXPECT_EQ(layer.bitsPerPixel, 32u);
    EXPECT_FALSE(layer.shown);
}

TEST_F(GuiFbTest, WithoutADeviceRootTheHostsFramebufferIsNeverOpened)
{
    // The root is kept so that it can be put back ahead of the checks; whatever runs after this
    // test's call sees the same environment as before.
    std::string root = mRoot.root();
    unsetenv("KBD_ROOT");
    captureOutput();
    EXPECT_EQ(SDKInitGuiFb(), -1);
    std::string output = capturedOutput();
    setenv("KBD_ROOT", root.c_str(), 1);
    EXPECT_THAT(output, HasSubstr("open failed\n"));
    EXPECT_EQ(mppStandInFramebuffer().openDescriptors, 0);
}

TEST_F(GuiFbTest, ADescriptorTheLayerDidNotHandOutIsRefused)
{
    int fd = SDKInitGuiFb();
    ASSERT_GE(fd, 0);
    clearJournal();
    uint32_t show = 1;
    // Cleared before each of the two calls, so an EBADF left by the first cannot pass for the
    // second's.
    errno = 0;
    EXPECT_EQ(hifbIoctl(fd + 1, FBIOPUT_SHOW_HIFB, &show), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(hifbClose(fd + 1), -1);
    EXPECT_EQ(errno, EBADF);
    std::vector<KitJournalLine> lines = journal();
    // Refused calls are journalled as well, with the result -1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "FBIOPUT_SHOW_HIFB");
    EXPECT_EQ(lines[1].name, "close");
    for (const auto &line : lines)
        EXPECT_EQ(line.result, "-1") << line.name;
    EXPECT_EQ(mppStandInFramebuffer().openDescriptors, 1); // the layer's own stays open
    EXPECT_EQ(SDKDeinitGuiFb(fd), 0);
}

} // namespace
