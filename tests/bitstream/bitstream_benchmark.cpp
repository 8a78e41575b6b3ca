// Parameter sets and slice headers parsed per second on the 1080p clip (Google
// Benchmark; run by hand: build-dir/bin/bitstream_benchmark).
#include <benchmark/benchmark.h>

#include "clip_files.h"
#include "h264_stream.h"

namespace {

// Times read_nal_unit over NAL units that are read, split and filtered by type once per benchmark,
// outside the timed loop. Slice headers depend on parameter sets, so their benchmark first feeds
// those to the same parser handle as untimed setup.
std::vector<Bytes> unitsOfType(const std::string& clip, bool (*wanted)(const Bytes&)) {
  std::vector<Bytes> out;
  for (Bytes& u : splitAnnexB(readClip(clip)))
    if (!u.empty() && wanted(u)) out.push_back(std::move(u));
  return out;
}

void parseUnits(benchmark::State& state, const std::vector<Bytes>& setup, const std::vector<Bytes>& units) {
  H264Stream* h = h264_stream_create();
  for (const Bytes& u : setup) read_nal_unit(h, u.data(), static_cast<int>(u.size()));
  int64_t count = 0;
  for (auto _ : state) {
    for (const Bytes& u : units) benchmark::DoNotOptimize(read_nal_unit(h, u.data(), static_cast<int>(u.size())));
    count += static_cast<int64_t>(units.size());
  }
  // The total is units times iterations, so the reported rate is units per second, not passes over
  // the clip.
  state.SetItemsProcessed(count);
  h264_stream_destroy(h);
}

// The low five bits of the first byte hold the NAL unit type: 0x67 & 0x1F is 7, a sequence
// parameter set. Callers must pass a non-empty unit, which unitsOfType checks first.
bool h264ParameterSet(const Bytes& u) { return (u[0] & 0x1F) == 7 || (u[0] & 0x1F) == 8; }
bool h264Slice(const Bytes& u) { return (u[0] & 0x1F) == 1 || (u[0] & 0x1F) == 5; }

void BM_H264ParameterSets(benchmark::State& state) {
  static const auto sets = unitsOfType("h264_1080p.h264", h264ParameterSet);
  parseUnits(state, {}, sets);
}
BENCHMARK(BM_H264ParameterSets);

void BM_H264SliceHeaders(benchmark::State& state) {
  static const auto sets = unitsOfType("h264_1080p.h264", h264ParameterSet);
  static const auto slices = unitsOfType("h264_1080p.h264", h264Slice);
  parseUnits(state, sets, slices);
}
BENCHMARK(BM_H264SliceHeaders);

}  // namespace

BENCHMARK_MAIN();
