// Truncated and bit-flipped copies of every unit of every clip: the parser must
// stay inside its buffers (the sanitizer build checks that) and answer with a
// length, 0 or -1, never more than it was given.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "clip_files.h"
#include "h264_stream.h"
#include "h265_stream.h"

namespace {

using Reader = std::function<int(const uint8_t*, int)>;

void corruptEveryUnit(const std::string& clip, const Reader& read) {
  std::vector<Bytes> units = splitAnnexB(readClip(clip));
  ASSERT_FALSE(units.empty());
  for (const Bytes& unit : units) {
    int size = static_cast<int>(unit.size());
    // Every length for small units, 64 spread lengths for large ones.
    int step = size <= 256 ? 1 : size / 64;
    for (int len = 0; len < size; len += step) {
      Bytes cut(unit.begin(), unit.begin() + len);  // its own allocation: an over-read shows
      int result = read(cut.data(), len);
      ASSERT_LE(result, len) << clip;
      ASSERT_GE(result, -1) << clip;
    }
    // Each bit of the first 48 bytes, where the headers are.
    for (int bit = 0; bit < std::min(size, 48) * 8; bit++) {
      Bytes flipped = unit;
      flipped[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      int result = read(flipped.data(), size);
      ASSERT_LE(result, size) << clip;
      ASSERT_GE(result, -1) << clip;
    }
  }
}

class H264Corruption : public ::testing::TestWithParam<const char*> {};

TEST_P(H264Corruption, TruncatedAndFlippedUnitsStayInBounds) {
  std::unique_ptr<H264Stream, void (*)(H264Stream*)> h(h264_stream_create(), h264_stream_destroy);
  H264SliceData data{};
  h->slice_data = &data;
  // The stream state carries over between units, as it does on a real stream.
  corruptEveryUnit(std::string(GetParam()) + ".h264", [&](const uint8_t* buf, int size) {
    return read_nal_unit(h.get(), buf, size);
  });
  free(data.bytes);
}

INSTANTIATE_TEST_SUITE_P(Clips, H264Corruption,
                         ::testing::Values("h264_baseline_odd", "h264_main_slices", "h264_high_vui_hrd", "h264_interlaced",
                                           "h264_422_10bit", "h264_444_lossless", "h264_gray_cqm", "h264_refs_pyramid",
                                           "h264_1080p"));

class H265Corruption : public ::testing::TestWithParam<const char*> {};

TEST_P(H265Corruption, TruncatedAndFlippedUnitsStayInBounds) {
  std::unique_ptr<H265Stream, void (*)(H265Stream*)> h(h265_stream_create(), h265_stream_destroy);
  testing::internal::CaptureStdout();  // notes about reserved unit types
  corruptEveryUnit(std::string(GetParam()) + ".h265", [&](const uint8_t* buf, int size) {
    return h265_read_nal_unit(h.get(), buf, size);
  });
  testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Clips, H265Corruption,
                         ::testing::Values("h265_main_odd", "h265_422_10bit", "h265_444_12bit", "h265_gray",
                                           "h265_vui_hrd_scaling", "h265_slices_wpp", "h265_1080p"));

}  // namespace
