// libFuzzer target over the NAL unit reader (and the H.264 writer behind it): the
// input is an Annex B byte stream, read unit by unit into one fresh context, so
// parameter sets and the slices that refer to them meet. Built twice, for H.264
// (BITSTREAM_FUZZ_H265 0) and H.265 (1).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "h264_stream.h"
#include "h264_writer.h"
#include "h265_stream.h"

namespace {

template <typename Each>
void forEachUnit(const uint8_t* data, size_t size, Each each) {
  size_t i = 0;
  size_t start = SIZE_MAX;
  auto emit = [&](size_t end) {
    if (start != SIZE_MAX && end > start) each(data + start, static_cast<int>(end - start));
  };
  while (i + 2 < size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      emit(i);
      i += 3;
      start = i;
      continue;
    }
    i++;
  }
  if (start == SIZE_MAX) start = 0;  // no start code: the whole input is one unit
  emit(size);
}

void fuzzH264(const uint8_t* data, size_t size) {
  H264Stream* h = h264_stream_create();
  H264SliceData slice{};
  h->slice_data = &slice;
  std::vector<uint8_t> out;
  forEachUnit(data, size, [&](const uint8_t* unit, int length) {
    // A copy of exactly the unit's length, so that a read past it is caught.
    std::vector<uint8_t> copy(unit, unit + length);
    int result = read_nal_unit(h, copy.data(), length);
    if (result > length) __builtin_trap();
    if (result > 0) {
      out.assign(static_cast<size_t>(length) * 2 + 16, 0);
      int written = write_nal_unit(h, out.data(), static_cast<int>(out.size()));
      if (written > static_cast<int>(out.size())) __builtin_trap();
    }
  });
  free(slice.bytes);
  h264_stream_destroy(h);
}

void fuzzH265(const uint8_t* data, size_t size) {
  H265Stream* h = h265_stream_create();
  forEachUnit(data, size, [&](const uint8_t* unit, int length) {
    std::vector<uint8_t> copy(unit, unit + length);
    int result = h265_read_nal_unit(h, copy.data(), length);
    if (result > length) __builtin_trap();
  });
  h265_stream_destroy(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if BITSTREAM_FUZZ_H265
  fuzzH265(data, size);
#else
  fuzzH264(data, size);
#endif
  return 0;
}
