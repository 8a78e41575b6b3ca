// Parameter sets and slice headers parsed per second on the 1080p clips (Google
// Benchmark; run by hand: build-dir/bin/bitstream_benchmark).
#include <benchmark/benchmark.h>

#include "clip_files.h"
#include "h264_stream.h"
#include "h265_stream.h"

namespace {

std::vector<Bytes> unitsOfType(const std::string& clip, bool (*wanted)(const Bytes&)) {
  std::vector<Bytes> out;
  for (Bytes& u : splitAnnexB(readClip(clip)))
    if (!u.empty() && wanted(u)) out.push_back(std::move(u));
  return out;
}

template <typename Stream>
void parseUnits(benchmark::State& state, Stream* (*create)(), void (*destroy)(Stream*),
                int (*read)(Stream*, const uint8_t*, int), const std::vector<Bytes>& setup,
                const std::vector<Bytes>& units) {
  Stream* h = create();
  for (const Bytes& u : setup) read(h, u.data(), static_cast<int>(u.size()));
  int64_t count = 0;
  for (auto _ : state) {
    for (const Bytes& u : units) benchmark::DoNotOptimize(read(h, u.data(), static_cast<int>(u.size())));
    count += static_cast<int64_t>(units.size());
  }
  state.SetItemsProcessed(count);
  destroy(h);
}

void parseH264(benchmark::State& state, const std::vector<Bytes>& setup, const std::vector<Bytes>& units) {
  parseUnits(state, h264_stream_create, h264_stream_destroy, read_nal_unit, setup, units);
}
void parseH265(benchmark::State& state, const std::vector<Bytes>& setup, const std::vector<Bytes>& units) {
  parseUnits(state, h265_stream_create, h265_stream_destroy, h265_read_nal_unit, setup, units);
}

bool h264ParameterSet(const Bytes& u) { return (u[0] & 0x1F) == 7 || (u[0] & 0x1F) == 8; }
bool h264Slice(const Bytes& u) { return (u[0] & 0x1F) == 1 || (u[0] & 0x1F) == 5; }

void BM_H264ParameterSets(benchmark::State& state) {
  static const auto sets = unitsOfType("h264_1080p.h264", h264ParameterSet);
  parseH264(state, {}, sets);
}
BENCHMARK(BM_H264ParameterSets);

void BM_H264SliceHeaders(benchmark::State& state) {
  static const auto sets = unitsOfType("h264_1080p.h264", h264ParameterSet);
  static const auto slices = unitsOfType("h264_1080p.h264", h264Slice);
  parseH264(state, sets, slices);
}
BENCHMARK(BM_H264SliceHeaders);

int h265Type(const Bytes& u) { return (u[0] >> 1) & 0x3F; }
bool h265ParameterSet(const Bytes& u) { return h265Type(u) >= 32 && h265Type(u) <= 34; }
bool h265Slice(const Bytes& u) { return h265Type(u) <= 21; }

void BM_H265ParameterSets(benchmark::State& state) {
  static const auto sets = unitsOfType("h265_1080p.h265", h265ParameterSet);
  parseH265(state, {}, sets);
}
BENCHMARK(BM_H265ParameterSets);

void BM_H265SliceHeaders(benchmark::State& state) {
  static const auto sets = unitsOfType("h265_1080p.h265", h265ParameterSet);
  static const auto slices = unitsOfType("h265_1080p.h265", h265Slice);
  parseH265(state, sets, slices);
}
BENCHMARK(BM_H265SliceHeaders);

}  // namespace

BENCHMARK_MAIN();
