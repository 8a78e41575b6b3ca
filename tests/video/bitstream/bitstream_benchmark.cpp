// Parameter sets and slice headers parsed per second on the 1080p clips, by this
// parser and by GStreamer's codecparsers on the same units in the same run (Google
// Benchmark; run by hand: build-dir/bin/bitstream_benchmark). After the usual table
// it prints, per kind of unit, the rate of this parser over codecparsers' rate as
// min/median/max over the repetitions (9 unless --benchmark_repetitions says).
#include <benchmark/benchmark.h>
// codecparsers calls its API unstable; the benchmark accepts that.
#define GST_USE_UNSTABLE_API
#include <gst/codecparsers/gsth264parser.h>
#include <gst/codecparsers/gsth265parser.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "clip_files.h"
#include "h264_stream.h"
#include "h265_stream.h"

namespace {

// Empty units are dropped before wanted sees them, because the predicates passed here read u[0]
// without a check. Each call reads and splits the whole clip again, so the callers below keep the
// result in a static.
std::vector<Bytes> unitsOfType(const std::string& clip, bool (*wanted)(const Bytes&)) {
  std::vector<Bytes> out;
  // The loop keeps the vector returned by splitAnnexB alive until it ends, so moving units out of
  // it is allowed and saves a copy of each slice.
  for (Bytes& u : splitAnnexB(readClip(clip)))
    if (!u.empty() && wanted(u)) out.push_back(std::move(u));
  return out;
}

// codecparsers finds a unit behind its start code: the same units with one in front.
std::vector<Bytes> withStartCodes(const std::vector<Bytes>& units) {
  std::vector<Bytes> out;
  for (const Bytes& u : units) {
    Bytes b = {0, 0, 1};
    b.insert(b.end(), u.begin(), u.end());
    out.push_back(std::move(b));
  }
  return out;
}

// The setup units go through the parser once, before the timed loop, so slice headers find the
// parameter sets they refer to; their results are not looked at. One iteration parses the whole
// list on the same stream, and an item is one unit: 3 units over 1000 iterations count as 3000
// items, which makes lists of different length comparable.
template <typename Stream>
void parseUnits(benchmark::State& state, Stream* (*create)(), void (*destroy)(Stream*),
                int (*read)(Stream*, const uint8_t*, int), const std::vector<Bytes>& setup,
                const std::vector<Bytes>& units) {
  Stream* h = create();
  for (const Bytes& u : setup) read(h, u.data(), static_cast<int>(u.size()));
  int64_t count = 0;
  for (auto _ : state) {
    // DoNotOptimize keeps the result alive, so the call cannot be dropped as unused.
    for (const Bytes& u : units) benchmark::DoNotOptimize(read(h, u.data(), static_cast<int>(u.size())));
    count += static_cast<int64_t>(units.size());
  }
  state.SetItemsProcessed(count);
  destroy(h);
}

// Stream is deduced from the create function, and the other two function pointers must agree with
// it, so the functions of the two codecs cannot be mixed.
void parseH264(benchmark::State& state, const std::vector<Bytes>& setup, const std::vector<Bytes>& units) {
  parseUnits(state, h264_stream_create, h264_stream_destroy, read_nal_unit, setup, units);
}
void parseH265(benchmark::State& state, const std::vector<Bytes>& setup, const std::vector<Bytes>& units) {
  parseUnits(state, h265_stream_create, h265_stream_destroy, h265_read_nal_unit, setup, units);
}

// One unit through codecparsers as its own parser reads it: identified behind its
// start code (the header only, the size is given), then parsed into the parser's
// tables or a slice header record, which is released again.
template <typename Parser, typename Nal, typename Result>
struct GstCodec {
  // The signatures match the library's functions, so those are stored directly. parse returns a
  // plain int because it points to one of the two dispatchers below, which turn the library's
  // result enum into an int.
  Parser* (*create)();
  void (*destroy)(Parser*);
  Result (*identify)(Parser*, const guint8*, guint, gsize, Nal*);
  int (*parse)(Parser*, Nal*);
};

// Same shape as parseUnits: setup outside the timed loop, the whole list per iteration, units as
// items. The two must stay alike, or the printed ratio compares different work.
template <typename Parser, typename Nal, typename Result>
void parseGst(benchmark::State& state, const GstCodec<Parser, Nal, Result>& codec, const std::vector<Bytes>& setup,
              const std::vector<Bytes>& units) {
  Parser* parser = codec.create();
  auto one = [&](const Bytes& u) {
    Nal nalu;
    // The offset is 0 because each buffer holds a single unit with its start code in front. Result
    // 0 is the OK value of both codecs' enums; a unit that cannot be identified gives -1 and is
    // not parsed.
    if (codec.identify(parser, u.data(), 0, u.size(), &nalu) != 0) return -1;
    return codec.parse(parser, &nalu);
  };
  for (const Bytes& u : setup) one(u);
  int64_t count = 0;
  for (auto _ : state) {
    for (const Bytes& u : units) benchmark::DoNotOptimize(one(u));
    count += static_cast<int64_t>(units.size());
  }
  state.SetItemsProcessed(count);
  codec.destroy(parser);
}

// Parses one identified unit into a record on the stack. Types other than SPS and PPS are taken as
// slices, so the caller must pass in nothing else; the lists made with h264ParameterSet and
// h264Slice keep to that.
int gstH264Unit(GstH264NalParser* parser, GstH264NalUnit* nalu) {
  switch (nalu->type) {
    case GST_H264_NAL_SPS: {
      GstH264SPS sps;
      int result = gst_h264_parser_parse_sps(parser, nalu, &sps);
      // The record itself is on the stack; clear releases what parsing attached to it. The result
      // is saved first, and the clearing is done for a failed parse too.
      gst_h264_sps_clear(&sps);
      return result;
    }
    case GST_H264_NAL_PPS: {
      GstH264PPS pps;
      int result = gst_h264_parser_parse_pps(parser, nalu, &pps);
      gst_h264_pps_clear(&pps);
      return result;
    }
    default: {
      GstH264SliceHdr slice;
      // The two TRUE arguments ask for the prediction weight table and the reference marking as
      // well, so the header is read to its end.
      return gst_h264_parser_parse_slice_hdr(parser, nalu, &slice, TRUE, TRUE);
    }
  }
}

// The H.265 counterpart, with the VPS as a third kind of parameter set. Here the slice header is
// the one record that is released after parsing, since it can own allocated entry point offsets.
int gstH265Unit(GstH265Parser* parser, GstH265NalUnit* nalu) {
  switch (nalu->type) {
    case GST_H265_NAL_VPS: {
      GstH265VPS vps;
      return gst_h265_parser_parse_vps(parser, nalu, &vps);
    }
    case GST_H265_NAL_SPS: {
      GstH265SPS sps;
      // TRUE asks for the VUI parameters to be parsed too.
      return gst_h265_parser_parse_sps(parser, nalu, &sps, TRUE);
    }
    case GST_H265_NAL_PPS: {
      GstH265PPS pps;
      return gst_h265_parser_parse_pps(parser, nalu, &pps);
    }
    default: {
      GstH265SliceHdr slice;
      int result = gst_h265_parser_parse_slice_hdr(parser, nalu, &slice);
      gst_h265_slice_hdr_free(&slice);
      return result;
    }
  }
}

const GstCodec<GstH264NalParser, GstH264NalUnit, GstH264ParserResult> kGstH264 = {
    gst_h264_nal_parser_new, gst_h264_nal_parser_free, gst_h264_parser_identify_nalu_unchecked, gstH264Unit};
const GstCodec<GstH265Parser, GstH265NalUnit, GstH265ParserResult> kGstH265 = {
    gst_h265_parser_new, gst_h265_parser_free, gst_h265_parser_identify_nalu_unchecked, gstH265Unit};

// The low five bits of the first byte are the unit type: 0x67 & 0x1F is 7, an SPS, and 0x68 gives
// 8, a PPS. The unit must not be empty.
bool h264ParameterSet(const Bytes& u) { return (u[0] & 0x1F) == 7 || (u[0] & 0x1F) == 8; }
// Types 1 (non-IDR) and 5 (IDR) carry a whole slice; data partitions, 2 to 4, are left out.
bool h264Slice(const Bytes& u) { return (u[0] & 0x1F) == 1 || (u[0] & 0x1F) == 5; }
// H.265 keeps the type in the six bits below the top one: 0x42 >> 1 is 33, an SPS.
int h265Type(const Bytes& u) { return (u[0] >> 1) & 0x3F; }
// 32, 33 and 34 are VPS, SPS and PPS.
bool h265ParameterSet(const Bytes& u) { return h265Type(u) >= 32 && h265Type(u) <= 34; }
bool h265Slice(const Bytes& u) { return h265Type(u) <= 21; }

// The clip is read on the first call, which happens while a benchmark's arguments are prepared and
// thus outside the timed loop. Later calls return the same vector, so both parsers measure
// identical units.
const std::vector<Bytes>& h264Sets() {
  static const auto units = unitsOfType("h264_1080p.h264", h264ParameterSet);
  return units;
}
const std::vector<Bytes>& h264Slices() {
  static const auto units = unitsOfType("h264_1080p.h264", h264Slice);
  return units;
}
const std::vector<Bytes>& h265Sets() {
  static const auto units = unitsOfType("h265_1080p.h265", h265ParameterSet);
  return units;
}
const std::vector<Bytes>& h265Slices() {
  static const auto units = unitsOfType("h265_1080p.h265", h265Slice);
  return units;
}

// No setup is needed, since parameter sets are themselves what is measured; each iteration parses
// the same sets into the same stream again.
void BM_H264ParameterSets(benchmark::State& state) { parseH264(state, {}, h264Sets()); }
void BM_H264SliceHeaders(benchmark::State& state) { parseH264(state, h264Sets(), h264Slices()); }
void BM_H265ParameterSets(benchmark::State& state) { parseH265(state, {}, h265Sets()); }
void BM_H265SliceHeaders(benchmark::State& state) { parseH265(state, h265Sets(), h265Slices()); }

void BM_GstH264ParameterSets(benchmark::State& state) {
  // The library calls a benchmark function several times, to find the iteration count and for
  // repetitions; the static makes the prefixed copies once.
  static const auto sets = withStartCodes(h264Sets());
  parseGst(state, kGstH264, {}, sets);
}
void BM_GstH264SliceHeaders(benchmark::State& state) {
  static const auto sets = withStartCodes(h264Sets());
  static const auto slices = withStartCodes(h264Slices());
  parseGst(state, kGstH264, sets, slices);
}
void BM_GstH265ParameterSets(benchmark::State& state) {
  static const auto sets = withStartCodes(h265Sets());
  parseGst(state, kGstH265, {}, sets);
}
void BM_GstH265SliceHeaders(benchmark::State& state) {
  static const auto sets = withStartCodes(h265Sets());
  static const auto slices = withStartCodes(h265Slices());
  parseGst(state, kGstH265, sets, slices);
}

// printRatios finds the results by these function names: for each kind there must be a BM_ and a
// BM_Gst benchmark, or that kind's line is left out.
BENCHMARK(BM_H264ParameterSets);
BENCHMARK(BM_GstH264ParameterSets);
BENCHMARK(BM_H264SliceHeaders);
BENCHMARK(BM_GstH264SliceHeaders);
BENCHMARK(BM_H265ParameterSets);
BENCHMARK(BM_GstH265ParameterSets);
BENCHMARK(BM_H265SliceHeaders);
BENCHMARK(BM_GstH265SliceHeaders);

// Keeps every repetition's rate, to pair this parser's with codecparsers' afterwards.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<int64_t, double>> rates;  // benchmark -> repetition -> items/s

  // Called with batches of finished runs. Only single repetitions that succeeded are stored, not
  // the mean or median rows; items_per_second exists because the benchmarks call
  // SetItemsProcessed. Storing by repetition index makes the order of arrival irrelevant, which
  // matters with random interleaving. The base class then prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto rate = run.counters.find("items_per_second");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end())
        rates[run.run_name.function_name][run.repetition_index] = rate->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Divides the rates of equal repetition indexes, then sorts the quotients. The median printed is
// thus a median of ratios, not a ratio of two medians.
void printRatios(const RateReporter& reporter) {
  printf("\nthis parser's rate / codecparsers' rate, min / median / max over the repetitions:\n");
  for (const char* kind : {"H264ParameterSets", "H264SliceHeaders", "H265ParameterSets", "H265SliceHeaders"}) {
    auto ours = reporter.rates.find(std::string("BM_") + kind);
    auto theirs = reporter.rates.find(std::string("BM_Gst") + kind);
    if (ours == reporter.rates.end() || theirs == reporter.rates.end()) continue;
    std::vector<double> ratios;
    for (const auto& [repetition, rate] : ours->second) {
      auto other = theirs->second.find(repetition);
      // A repetition without a partner is skipped, and so is a zero rate, which could not be
      // divided by.
      if (other != theirs->second.end() && other->second > 0) ratios.push_back(rate / other->second);
    }
    if (ratios.empty()) continue;
    std::sort(ratios.begin(), ratios.end());
    // With 9 ratios, index 9 / 2 = 4 is the fifth, the true middle. An even count takes the upper
    // of the two middle values: of 4, the third.
    printf("  %-18s %.3f / %.3f / %.3f  (%zu repetitions)\n", kind, ratios.front(), ratios[ratios.size() / 2],
           ratios.back(), ratios.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // These are named strings because args stores pointers to their characters, which must stay
  // valid while the arguments are in use.
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  // A prefix match, so --benchmark_repetitions=3 counts as given. In that case interleaving is not
  // switched on either; both defaults go together.
  bool given = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  });
  if (!given) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  int count = static_cast<int>(args.size());
  // Initialize removes the flags it knows and lowers count, so whatever is still there afterwards
  // is unknown and ends the program with 1 before anything runs.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printRatios(reporter);
  return 0;
}
