// Hand-made H.264 units: the syntax no encoder here produces (FMO, long-term
// references, several SEI messages in one unit, out-of-table values) and the
// corner cases of the NAL unit reader.
#include <gtest/gtest.h>

#include <memory>

#include "h264_stream.h"
#include "h264_units.h"

namespace {

// Lets unique_ptr release the stream through the parser's own function, also when a failed ASSERT
// leaves a test early.
struct StreamDeleter {
  void operator()(H264Stream* h) const { h264_stream_destroy(h); }
};
using Stream = std::unique_ptr<H264Stream, StreamDeleter>;
Stream newStream() { return Stream(h264_stream_create()); }

// Passes on the parser's result: the length consumed, 0 or -1.
int readUnit(H264Stream* h, const std::vector<uint8_t>& unit) {
  return read_nal_unit(h, unit.data(), static_cast<int>(unit.size()));
}

// Separates an empty unit, which gives 0 and a zeroed header, from a unit that has its header but
// lacks its payload, which gives -1.
TEST(H264NalReader, EmptyAndHeaderOnlyUnits) {
  Stream h = newStream();
  uint8_t header = 0;
  EXPECT_EQ(read_nal_unit(h.get(), &header, 0), 0);
  EXPECT_EQ(h->nal->forbidden_zero_bit, 0);
  EXPECT_EQ(h->nal->nal_ref_idc, 0);
  EXPECT_EQ(h->nal->nal_unit_type, 0);

  // Even a payload short by a few bits is a failed read.
  uint8_t aud = 0x09;
  // 0x09 is type 9 with nal_ref_idc 0. Its payload starts with a 3-bit value that is not there, so
  // the read fails and the field stays 0.
  EXPECT_EQ(read_nal_unit(h.get(), &aud, 1), -1);
  EXPECT_EQ(h->aud->primary_pic_type, 0);
  uint8_t sps = 0x67;
  EXPECT_EQ(read_nal_unit(h.get(), &sps, 1), -1);
}

// Types 10 and 11 end a sequence or stream: the unit counts as read in full, yet there is no
// record to point to.
TEST(H264NalReader, TypesWithoutPayload) {
  Stream h = newStream();
  for (uint8_t type : {10, 11}) {
    uint8_t unit[] = {type, 0x80};
    EXPECT_EQ(read_nal_unit(h.get(), unit, 2), 2);
    EXPECT_EQ(h->nal->payload_record, nullptr);
  }
  // 0x74 is 0 11 10100 in bits: nal_ref_idc 3, type 20. The result for this type is 0, not -1, and
  // the header fields are still filled in.
  uint8_t ext[] = {0x74, 0x80, 0x11};
  EXPECT_EQ(read_nal_unit(h.get(), ext, 3), 0);
  EXPECT_EQ(h->nal->nal_unit_type, 20);
}

// A null stream or buffer is an error, -1, unlike the size of 0 above, which gives 0.
TEST(H264NalReader, NullArguments) {
  Stream h = newStream();
  uint8_t unit = 0x09;
  EXPECT_EQ(read_nal_unit(nullptr, &unit, 1), -1);
  EXPECT_EQ(read_nal_unit(h.get(), nullptr, 1), -1);
}

TEST(H264NalReader, FinalEmulationPreventionByteIsNotPartOfTheRbsp) {
  Stream h = newStream();
  // 0x50 is 010 1 0000: primary_pic_type 2, then the stop bit. The closing 03 is left out of the
  // length while the two zeros before it count, so 5 bytes give 4.
  std::vector<uint8_t> unit = {0x09, 0x50, 0x00, 0x00, 0x03};
  EXPECT_EQ(readUnit(h.get(), unit), 4);
  EXPECT_EQ(h->aud->primary_pic_type, 2);
}

// Each case removes 8 lines from 1088, but the crop unit differs. 4:2:0 frames crop in steps of 2
// lines, 4 * 2; with fields allowed the step is 4, 2 * 4, and the height is 34 * 16 * 2. The other
// chroma formats have a step of 1 line and need 8.
TEST(H264Sps, PictureSizeTable) {
  struct Case {
    const char* what;
    SpsSpec spec;
    int width, height;
  } cases[] = {
      {"1080p progressive", SpsSpec{}, 1920, 1080},
      {"1080 interlaced", [] { SpsSpec s; s.frame_mbs_only_flag = 0; s.height_map_units = 34; s.crop_bottom = 2; return s; }(), 1920, 1080},
      {"Main profile", [] { SpsSpec s; s.profile_idc = 77; return s; }(), 1920, 1080},
      {"4:2:2 crop unit 1 line", [] { SpsSpec s; s.chroma_format_idc = 2; s.crop_bottom = 8; return s; }(), 1920, 1080},
      {"4:4:4 in profile 244", [] { SpsSpec s; s.profile_idc = 244; s.chroma_format_idc = 3; s.crop_bottom = 8; return s; }(), 1920, 1080},
      {"4:0:0", [] { SpsSpec s; s.chroma_format_idc = 0; s.crop_bottom = 8; return s; }(), 1920, 1080},
      {"no cropping", [] { SpsSpec s; s.crop_bottom = 0; return s; }(), 1920, 1088},
  };
  for (const Case& c : cases) {
    // A new stream per case, so no value can be left over from the case before.
    Stream h = newStream();
    std::vector<uint8_t> unit = spsUnit(c.spec);
    EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size())) << c.what;
    EXPECT_EQ(h->info->width, c.width) << c.what;
    EXPECT_EQ(h->info->height, c.height) << c.what;
    EXPECT_EQ(h->info->chroma_format_idc, c.spec.profile_idc == 77 ? 1 : c.spec.chroma_format_idc) << c.what;
    EXPECT_EQ(h->info->bit_depth_luma, 8) << c.what;
    EXPECT_EQ(h->nal->payload_record, h->sps) << c.what;
  }
}

// spsUnit writes the chroma block for four profiles only, so the bits are built with the block
// forced on. A parser that did not expect the block for some profile would read its bits as later
// elements, which the depth and width checks would show.
TEST(H264Sps, EveryHighProfileCarriesTheChromaBlock) {
  for (int profile : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135}) {
    Stream h = newStream();
    SpsSpec s;
    s.profile_idc = profile;
    s.chroma_format_idc = 2;
    s.bit_depth_luma_minus8 = 2;
    std::vector<uint8_t> unit = spsUnitOf(spsBits(s, true));
    EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size())) << profile;
    EXPECT_EQ(h->sps->chroma_format_idc, 2) << profile;
    EXPECT_EQ(h->info->bit_depth_luma, 10) << profile;
    EXPECT_EQ(h->info->width, 1920) << profile;
  }
  // Main profile has no chroma block, so chroma_format_idc must be inferred as 1.
  Stream h = newStream();
  SpsSpec main;
  main.profile_idc = 77;
  readUnit(h.get(), spsUnit(main));
  EXPECT_EQ(h->sps->chroma_format_idc, 1);
  EXPECT_EQ(h->sps->ChromaArrayType, 1);
}

TEST(H264Sps, ScalingListsInTheSps) {
  // Lists 0 and 6 present; list 0 ends early by a delta that makes nextScale 0.
  BitString b;
  // In order: profile, constraint byte, level, id 0, 4:2:0, two bit depths of 8, no transform
  // bypass, scaling matrix present.
  b.byte(100).u(8, 0).byte(40).ue(0).ue(1).ue(0).ue(0).flag(false).flag(true);
  // Deltas add to a running scale that starts at 8: 8 + 2 = 10, then 10 - 10 = 0.
  b.flag(true).se(2).se(-10);  // 10, then nextScale 0: the remaining 14 entries repeat 10
  for (int i = 1; i < 6; i++) b.flag(false);
  b.flag(true);
  // List 6 is the first 8x8 list. Its first delta gives 8 + 8 = 16 and the 63 zeros keep that
  // value; list 7 is then marked absent.
  for (int j = 0; j < 64; j++) b.se(j == 0 ? 8 : 0);  // 16, 16, ...
  b.flag(false);
  // A value other than 0 right behind the lists: if the parser took one delta too many or too few,
  // this and the width would come out wrong.
  b.ue(5);  // log2_max_frame_num_minus4
  // pic_order_cnt_type 2 has no further elements. Both sizes are 10 + 1 = 11 macroblocks, hence
  // the width of 176.
  b.ue(2).ue(1).flag(false).ue(10).ue(10).flag(true).flag(true).flag(false).flag(false);
  Stream h = newStream();
  std::vector<uint8_t> unit = spsUnitOf(b);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  EXPECT_EQ(h->sps->log2_max_frame_num_minus4, 5);
  EXPECT_EQ(h->sps->ScalingList4x4[0][0], 10);
  EXPECT_EQ(h->sps->ScalingList4x4[0][15], 10);
  EXPECT_EQ(h->sps->ScalingList8x8[0][0], 16);
  EXPECT_EQ(h->sps->ScalingList8x8[0][63], 16);
  // A list that is absent stays zero in the record; no fallback list is filled in.
  EXPECT_EQ(h->sps->ScalingList4x4[1][0], 0);
  EXPECT_EQ(h->info->width, 176);
}

// VUI bits with optional parts. The tick values give 60000 / 1001 per second, and 255 as aspect
// ratio means that explicit width and height follow.
BitString vuiBits(int aspect_ratio_idc, bool nal_hrd, bool vcl_hrd) {
  BitString b;
  b.flag(true).byte(static_cast<uint8_t>(aspect_ratio_idc));
  if (aspect_ratio_idc == 255) b.u(16, 7).u(16, 5);
  b.flag(false).flag(false).flag(false);
  b.flag(true).u(32, 1001).u(32, 60000).flag(true);
  // cpb is the count minus 1, so the loop includes it: hrd(1, 1000) writes two schedules with
  // rates 1000 and 1001.
  auto hrd = [&b](int cpb, int rate) {
    b.ue(static_cast<uint64_t>(cpb)).u(4, 1).u(4, 2);
    for (int i = 0; i <= cpb; i++) b.ue(static_cast<uint64_t>(rate + i)).ue(100).flag(true);
    b.u(5, 23).u(5, 23).u(5, 5).u(5, 24);
  };
  b.flag(nal_hrd);
  if (nal_hrd) hrd(1, 1000);
  b.flag(vcl_hrd);
  if (vcl_hrd) hrd(0, 2000);
  // low_delay_hrd_flag is present only if at least one HRD is.
  if (nal_hrd || vcl_hrd) b.flag(false);
  b.flag(false).flag(false);
  return b;
}

TEST(H264Sps, VuiTimingAspectAndHrd) {
  struct Case {
    // With both HRDs the record must hold the VCL one, which is read last: count 0 and rate 2000,
    // not 1 and 1000. Aspect 1 has no explicit size, so sar_width stays 0.
    int aspect;
    bool nal, vcl;
    int sar_width, cpb_cnt, rate0;
  } cases[] = {{255, true, true, 7, 0, 2000}, {1, true, false, 0, 1, 1000}, {255, false, false, 7, 0, 0}};
  for (const Case& c : cases) {
    SpsSpec s;
    s.vui = true;
    BitString b = spsBits(s, true);
    // spsBits ends with the VUI flag, so the VUI has to come right behind it and before the
    // trailing bits.
    b.append(vuiBits(c.aspect, c.nal, c.vcl));
    Stream h = newStream();
    std::vector<uint8_t> unit = spsUnitOf(b);
    EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
    EXPECT_EQ(h->sps->vui.sar_width, c.sar_width);
    EXPECT_EQ(h->sps->hrd.cpb_cnt_minus1, c.cpb_cnt);
    EXPECT_EQ(h->sps->hrd.bit_rate_value_minus1[0], c.rate0);
    EXPECT_FLOAT_EQ(h->info->tick_rate, 60000.0f / 1001.0f);
  }
}

// A second id must not overwrite the first. sps points into sps_list at the set read last, and the
// widths are stored minus 1: 120 becomes 119 and 80 becomes 79.
TEST(H264Sps, TwoIdsStayAndTheLastIsCurrent) {
  Stream h = newStream();
  SpsSpec a, b;
  a.id = 1;
  b.id = 5;
  b.width_mbs = 80;
  readUnit(h.get(), spsUnit(a));
  readUnit(h.get(), spsUnit(b));
  EXPECT_EQ(h->sps, &h->sps_list[5]);
  EXPECT_EQ(h->sps_list[1].pic_width_in_mbs_minus1, 119);
  EXPECT_EQ(h->sps_list[5].pic_width_in_mbs_minus1, 79);
}

TEST(H264Sps, ValuesBeyondTheTablesAreRefused) {
  Stream h = newStream();
  SpsSpec bad;
  // Ids run from 0 to 31, so 32 is the first one too large. The refusal leaves payload_record null
  // and the size untouched at 0.
  bad.id = 32;
  EXPECT_EQ(readUnit(h.get(), spsUnit(bad)), -1);
  EXPECT_EQ(h->nal->payload_record, nullptr);
  EXPECT_EQ(h->info->width, 0);

  // pic_order_cnt_type 1 with a cycle of 300 frames.
  BitString cycle;
  cycle.byte(77).u(8, 0).byte(40).ue(0).ue(0).ue(1).flag(false).se(0).se(0).ue(300);
  // All 300 offsets are written although the limit is 255, so the failure comes from the count and
  // not from running out of bits.
  for (int i = 0; i < 300; i++) cycle.se(1);
  EXPECT_EQ(readUnit(h.get(), spsUnitOf(cycle)), -1);

  // An HRD with 33 schedules.
  SpsSpec s;
  s.vui = true;
  BitString hrd = spsBits(s, true);
  // The first five flags skip aspect ratio, overscan, signal type, chroma location and timing; the
  // sixth announces a NAL HRD. Its 32 is a count minus 1, one above the 32 schedules that are
  // allowed.
  hrd.flag(false).flag(false).flag(false).flag(false).flag(false).flag(true).ue(32).u(4, 0).u(4, 0);
  for (int i = 0; i < 33; i++) hrd.ue(1).ue(1).flag(false);
  EXPECT_EQ(readUnit(h.get(), spsUnitOf(hrd)), -1);
}

// The sizes must be computed in unsigned arithmetic, where too large a product wraps: 0x7FFFFFFF *
// 16 keeps the low 32 bits 0xFFFFFFF0, which is -16 as a signed width. The syntax itself is
// complete, so the unit still counts as read.
TEST(H264Sps, HugeSizesWrapWithoutOverflow) {
  SpsSpec s;
  s.width_mbs = 0x7FFFFFFF;
  s.height_map_units = 0x40000000;
  s.frame_mbs_only_flag = 0;
  s.crop_bottom = 0x7FFFFFF0;
  Stream h = newStream();
  std::vector<uint8_t> unit = spsUnit(s);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  EXPECT_EQ(h->info->width, static_cast<int32_t>(0x7FFFFFFFu * 16u));
}

// Running out of bits differs from a refused value: the result is -1 in both cases, but here the
// record stays attached and the size is worked out from what was read.
TEST(H264Sps, TruncatedSpsReportsFailureButKeepsTheSize) {
  std::vector<uint8_t> unit = spsUnit(SpsSpec{});
  unit.resize(unit.size() - 1);  // the stop bit and the last crop bits are gone
  Stream h = newStream();
  EXPECT_EQ(readUnit(h.get(), unit), -1);
  EXPECT_EQ(h->info->width, 1920);
  EXPECT_EQ(h->nal->payload_record, h->sps);
}

TEST(H264Pps, IdsEntropyAndOptionalTrailingFields) {
  Stream h = newStream();
  // The SPS goes first because the PPS refers to it, and its profile decides whether trailing
  // fields may follow.
  readUnit(h.get(), spsUnit(SpsSpec{}));
  PpsSpec p;
  p.id = 3;
  p.entropy_coding_mode_flag = 1;
  std::vector<uint8_t> unit = ppsUnit(p);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  EXPECT_EQ(h->pps, &h->pps_list[3]);
  EXPECT_EQ(h->info->entropy_coding_mode_flag, 1);
  // A High profile set without the optional fields: its stop bit is not a flag.
  EXPECT_EQ(h->pps->extension_present, 0);
  EXPECT_EQ(h->pps->transform_8x8_mode_flag, 0);

  // The same id is sent again, so the new set must replace the old one in slot 3.
  p.trailing_fields = true;
  unit = ppsUnit(p);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  EXPECT_EQ(h->pps->extension_present, 1);
  EXPECT_EQ(h->pps->transform_8x8_mode_flag, 1);
  EXPECT_EQ(h->pps->second_chroma_qp_index_offset, -2);
}

// Profile 66 with constraint_set1_flag does not know the trailing fields. They are in the bits,
// with the transform flag at 1, yet must be left unread.
TEST(H264Pps, ConstrainedBaselineHasNoTrailingFields) {
  Stream h = newStream();
  SpsSpec s;
  s.profile_idc = 66;
  s.constraint_set1_flag = 1;
  readUnit(h.get(), spsUnit(s));
  PpsSpec p;
  p.trailing_fields = true;
  readUnit(h.get(), ppsUnit(p));
  EXPECT_EQ(h->pps->extension_present, 0);
  EXPECT_EQ(h->pps->transform_8x8_mode_flag, 0);
}

// The blocks share one stream and send PPS id 0 each time, so every unit also has to clear what
// the one before it left in the record.
TEST(H264Pps, SliceGroupMapTypes) {
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  {
    BitString g;
    // The 3 is also a count minus 1. Ids take Ceil(Log2(groups)) bits, which is 1 for two groups.
    g.ue(1).ue(6).ue(3).text("0 1 1 0");  // two groups, four 1-bit slice_group_id
    std::vector<uint8_t> unit = ppsUnit(PpsSpec{}, &g);
    EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
    EXPECT_EQ(h->pps->slice_group_id_bits, 1);
    EXPECT_EQ(h->pps->slice_group_id, (std::vector<int32_t>{0, 1, 1, 0}));
  }
  {
    BitString g;
    g.ue(2).ue(0).ue(10).ue(20).ue(30);  // interleaved: a run length per group
    readUnit(h.get(), ppsUnit(PpsSpec{}, &g));
    EXPECT_EQ(h->pps->run_length_minus1[2], 30);
    // The previous unit filled this list with four ids; a map type without explicit ids must leave
    // it empty.
    EXPECT_TRUE(h->pps->slice_group_id.empty());
  }
  {
    BitString g;
    // Three groups, so two boxes: (1, 2) and (3, 4), each as top left and bottom right. The last
    // group is the background and keeps 0.
    g.ue(2).ue(2).ue(1).ue(2).ue(3).ue(4);  // foreground boxes: one per group but the last
    readUnit(h.get(), ppsUnit(PpsSpec{}, &g));
    EXPECT_EQ(h->pps->top_left[1], 3);
    EXPECT_EQ(h->pps->bottom_right[1], 4);
    EXPECT_EQ(h->pps->top_left[2], 0);
  }
  {
    BitString g;
    // The ids have three bits each, so 7 is the largest that fits; 2 means three of them.
    g.ue(7).ue(6).ue(2).u(3, 7).u(3, 5).u(3, 1);  // eight groups: 3-bit ids
    readUnit(h.get(), ppsUnit(PpsSpec{}, &g));
    EXPECT_EQ(h->pps->slice_group_id, (std::vector<int32_t>{7, 5, 1}));
  }
}

// Each wrong value is put back to 0 before the next one is tried, so that a refusal has a single
// cause.
TEST(H264Pps, ValuesBeyondTheTablesAreRefused) {
  Stream h = newStream();
  PpsSpec p;
  p.id = 256;
  EXPECT_EQ(readUnit(h.get(), ppsUnit(p)), -1);
  p.id = 0;
  p.sps_id = 32;
  EXPECT_EQ(readUnit(h.get(), ppsUnit(p)), -1);
  p.sps_id = 0;
  BitString g;
  // 8 stands for nine groups, one more than the limit.
  g.ue(8).ue(1);
  EXPECT_EQ(readUnit(h.get(), ppsUnit(p, &g)), -1);
  BitString many;
  many.ue(1).ue(6).ue(1000000);  // a million slice group ids in a few bytes
  EXPECT_EQ(readUnit(h.get(), ppsUnit(p, &many)), -1);
}

// A slice header up to the point where the tests vary it; everything below
// assumes SpsSpec{} (frame_num 4 bits, POC lsb 6 bits, frames only) and a PPS
// made from PpsSpec with deblocking control.
struct Slice {
  BitString bits;
  // The whole NAL header byte, kept apart from bits because nal() writes it unescaped in front.
  uint8_t header;
  // The unit: the header, then the bits with their rbsp_trailing_bits().
  std::vector<uint8_t> unit() { return bits.trailing().nal({header}); }
};

// Writes first_mb_in_slice 0, the slice type, the PPS id, frame_num 3 and the POC lsb 10, with
// idr_pic_id 7 between the last two for IDR units. The field widths are fixed here, so an SPS with
// other lengths would put the parser out of step. For (3, 5, ...) the header is 3 << 5 | 5 = 0x65.
Slice sliceStart(int nal_ref_idc, int nal_unit_type, int slice_type, int pps_id = 0) {
  Slice s;
  s.header = static_cast<uint8_t>((nal_ref_idc << 5) | nal_unit_type);
  s.bits.ue(0).ue(static_cast<uint64_t>(slice_type)).ue(static_cast<uint64_t>(pps_id)).u(4, 3);
  if (nal_unit_type == 5) s.bits.ue(7);
  s.bits.u(6, 10);
  return s;
}

TEST(H264Slice, IdrReadsItsIdAndBothMarkingFlags) {
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  readUnit(h.get(), ppsUnit(PpsSpec{}));
  Slice s = sliceStart(3, 5, 7);
  // The two marking flags of an IDR slice, the qp delta, then deblocking idc 0, which is what
  // makes the two filter offsets follow.
  s.bits.flag(true).flag(true).se(-3).ue(0).se(1).se(-1);
  std::vector<uint8_t> unit = s.unit();
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  const H264SliceHeader* sh = h->slice_header;
  EXPECT_EQ(sh->frame_num, 3);
  EXPECT_EQ(sh->idr_pic_id, 7);
  EXPECT_EQ(sh->pic_order_cnt_lsb, 10);
  EXPECT_EQ(sh->no_output_of_prior_pics_flag, 1);
  EXPECT_EQ(sh->long_term_reference_flag, 1);
  // An IDR slice has no adaptive marking flag in its syntax, so the field keeps 0.
  EXPECT_EQ(sh->adaptive_ref_pic_marking_mode_flag, 0);
  EXPECT_EQ(sh->slice_qp_delta, -3);
  EXPECT_EQ(sh->slice_alpha_c0_offset_div2, 1);
  EXPECT_EQ(sh->slice_beta_offset_div2, -1);
}

// Without an override the reference count comes from the PPS: 2 means three entries, so three sets
// of weights must be read.
TEST(H264Slice, WeightedPSliceUsesTheDefaultCount) {
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  PpsSpec p;
  p.weighted_pred_flag = 1;
  p.num_ref_idx_l0_default_active_minus1 = 2;
  readUnit(h.get(), ppsUnit(p));
  Slice s = sliceStart(2, 1, 0);
  s.bits.flag(false);          // num_ref_idx_active_override_flag
  s.bits.flag(false);          // ref_pic_list_modification_flag_l0
  s.bits.ue(5).ue(4);          // denominators
  for (int i = 0; i < 3; i++) {
    // Entry i has luma weight i + 1 and offset -i. Only entry 2 has chroma values: weight 3 and
    // offset 4 for Cb, 5 and 6 for Cr.
    s.bits.flag(true).se(i + 1).se(-i);
    s.bits.flag(i == 2);
    if (i == 2) s.bits.se(3).se(4).se(5).se(6);
  }
  s.bits.flag(false).se(0).ue(1);  // no adaptive marking, qp delta, deblocking off
  std::vector<uint8_t> unit = s.unit();
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  const auto& pwt = h->slice_header->pwt;
  EXPECT_EQ(h->slice_header->num_ref_idx_l0_active_minus1, 2);
  EXPECT_EQ(pwt.luma_log2_weight_denom, 5);
  EXPECT_EQ(pwt.luma_weight_l0[2], 3);
  EXPECT_EQ(pwt.luma_offset_l0[2], -2);
  EXPECT_EQ(pwt.chroma_weight_l0[2][1], 5);
  EXPECT_EQ(pwt.chroma_offset_l0[2][1], 6);
  // Index 3 lies behind the last active reference and must not have been written.
  EXPECT_EQ(pwt.luma_weight_l0_flag[3], 0);
}

TEST(H264Slice, BSliceModificationsOfBothListsInOneList) {
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  PpsSpec p;
  p.entropy_coding_mode_flag = 1;
  readUnit(h.get(), ppsUnit(p));
  // nal_ref_idc 0, so there is no reference marking, and type 6 is a B slice. As
  // weighted_bipred_idc is 0, no weight table follows either.
  Slice s = sliceStart(0, 1, 6);
  s.bits.flag(true);            // direct_spatial_mv_pred_flag
  s.bits.flag(true).ue(1).ue(2);  // override: two lists
  // List 0: operation 0 with 4, operation 2 with 9, end. List 1 on the next line: operation 1 with
  // 0, end. The end markers are stored as entries too, which makes 3 + 2 = 5.
  s.bits.flag(true).ue(0).ue(4).ue(2).ue(9).ue(3);
  s.bits.flag(true).ue(1).ue(0).ue(3);
  s.bits.ue(2).se(1).ue(1);  // cabac_init_idc, qp delta, deblocking off
  std::vector<uint8_t> unit = s.unit();
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  const auto& e = h->slice_header->modification_entries;
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].abs_diff_pic_num_minus1, 4);
  EXPECT_EQ(e[1].long_term_pic_num, 9);
  EXPECT_EQ(e[2].modification_of_pic_nums_idc, 3);
  EXPECT_EQ(e[3].modification_of_pic_nums_idc, 1);
  EXPECT_EQ(e[4].modification_of_pic_nums_idc, 3);
  EXPECT_EQ(h->slice_header->cabac_init_idc, 2);
}

TEST(H264Slice, LongTermReferenceMarking) {
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  readUnit(h.get(), ppsUnit(PpsSpec{}));
  Slice s = sliceStart(1, 1, 5);
  s.bits.flag(false).flag(false);  // no override, no modification
  s.bits.flag(true);                // adaptive_ref_pic_marking_mode_flag
  // The operations take different numbers of operands: 1(4), 2(5), 3(6, 1), 4(2), 6(3), 5 and the
  // closing 0. Operation 3 fills two fields, 5 and 0 none. The final 0 is stored as well, so there
  // are seven entries.
  s.bits.ue(1).ue(4).ue(2).ue(5).ue(3).ue(6).ue(1).ue(4).ue(2).ue(6).ue(3).ue(5).ue(0);
  s.bits.se(0).ue(1);
  std::vector<uint8_t> unit = s.unit();
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  const auto& m = h->slice_header->marking_entries;
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0].difference_of_pic_nums_minus1, 4);
  EXPECT_EQ(m[1].long_term_pic_num, 5);
  EXPECT_EQ(m[2].difference_of_pic_nums_minus1, 6);
  EXPECT_EQ(m[2].long_term_frame_idx, 1);
  EXPECT_EQ(m[3].max_long_term_frame_idx_plus1, 2);
  EXPECT_EQ(m[4].long_term_frame_idx, 3);
  EXPECT_EQ(m[5].memory_management_control_operation, 5);
  EXPECT_EQ(m[6].memory_management_control_operation, 0);
}

// The element's length is not sent but follows from the picture size in the SPS and the change
// rate in the PPS. Here 99 units at rate 10 give Log2(10.9) = 3.4, rounded up to 4 bits.
TEST(H264Slice, SliceGroupChangeCycle) {
  Stream h = newStream();
  SpsSpec sps;
  sps.width_mbs = 11;
  sps.height_map_units = 9;  // 99 map units
  sps.crop_bottom = 0;
  readUnit(h.get(), spsUnit(sps));
  BitString g;
  g.ue(1).ue(4).flag(true).ue(9);  // box-out, rate 10: Ceil(Log2(99/10 + 1)) = 4 bits
  readUnit(h.get(), ppsUnit(PpsSpec{}, &g));
  Slice s = sliceStart(0, 1, 7);
  s.bits.se(0).ue(1).u(4, 9);
  std::vector<uint8_t> unit = s.unit();
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  EXPECT_EQ(h->slice_header->slice_group_change_cycle_bits, 4);
  EXPECT_EQ(h->slice_header->slice_group_change_cycle, 9);
}

// The picture size in map units is a product of two values of up to 2^32 each: the
// count must come out exact on a 32-bit target too, whose widest type is 64 bits.
TEST(H264Slice, SliceGroupChangeCycleBitsAtTheLimits) {
  // The quotient is not rounded before 1 is added: 4 units at rate 3 give 2.33, which needs 2
  // bits. In the last two rows the quotient is 2^32, where the added 1 asks for a 33rd bit, and
  // 2^32 - 1, where the sum is exactly 2^32 and 32 bits are enough.
  struct Case {
    uint32_t width_minus1, height_minus1, rate_minus1;
    int bits;
  } cases[] = {
      {10, 8, 9, 4},                            // 99 units, rate 10: Ceil(Log2(9.9 + 1))
      {0, 0, 0, 1},                             // 1 unit, rate 1: Ceil(Log2(2))
      {1, 1, 3, 1},                             // 4 units, rate 4: Ceil(Log2(2))
      {1, 1, 2, 2},                             // 4 units, rate 3: Ceil(Log2(4/3 + 1))
      {0xFFFFFFFF, 0, 0, 33},                   // 2^32 units, rate 1
      {0xFFFFFFFF, 0xFFFFFFFF, 0, 65},          // 2^64 units, rate 1
      {0xFFFFFFFF, 0xFFFFFFFF, 1, 64},          // 2^64 units, rate 2
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 33}, // 2^64 units, rate 2^32
      {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 32}, // 2^64 - 2^32 units, rate 2^32
  };
  for (const Case& c : cases) {
    H264Sps sps{};
    H264Pps pps{};
    // The fields are signed but hold the 32-bit pattern, so 0xFFFFFFFF is stored as -1 and has to
    // be read back as unsigned.
    sps.pic_width_in_mbs_minus1 = static_cast<int32_t>(c.width_minus1);
    sps.pic_height_in_map_units_minus1 = static_cast<int32_t>(c.height_minus1);
    pps.slice_group_change_rate_minus1 = static_cast<int32_t>(c.rate_minus1);
    EXPECT_EQ(h264_slice_group_change_cycle_bits(&sps, &pps), c.bits)
        << c.width_minus1 << " x " << c.height_minus1 << " / " << c.rate_minus1;
  }
}

TEST(H264Slice, ValuesBeyondTheTablesAreRefused) {
  Stream h = newStream();
  SpsSpec sps;
  // 40 + 4 = 44 bits do not fit a 32-bit frame_num. The slice below gets 64 extra zero bits, so
  // the refusal cannot come from a lack of data.
  sps.log2_max_frame_num_minus4 = 40;  // frame_num of 44 bits
  readUnit(h.get(), spsUnit(sps));
  PpsSpec p;
  p.weighted_pred_flag = 1;
  readUnit(h.get(), ppsUnit(p));
  Slice wide = sliceStart(0, 1, 7);
  wide.bits.u(64, 0);
  EXPECT_EQ(readUnit(h.get(), wide.unit()), -1);

  // The default SPS replaces the wide one under the same id 0, and the weighted PPS stays in force
  // for the next slice.
  readUnit(h.get(), spsUnit(SpsSpec{}));
  Slice weights = sliceStart(0, 1, 5);
  weights.bits.flag(true).ue(64).flag(false);  // 65 references with weights
  // Enough zero flags for 65 entries, so that the count alone must cause the failure.
  for (int i = 0; i < 200; i++) weights.bits.flag(false);
  EXPECT_EQ(readUnit(h.get(), weights.unit()), -1);

  // A slice can name PPS ids up to 255; 256 has no slot.
  Slice pps = sliceStart(0, 1, 7, 256);
  EXPECT_EQ(readUnit(h.get(), pps.unit()), -1);
}

TEST(H264Slice, SliceDataIsCopiedFromTheByteBoundary) {
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  readUnit(h.get(), ppsUnit(PpsSpec{}));
  H264SliceData data{};
  // Slice bytes are copied out only when the stream has a place for them.
  h->slice_data = &data;
  Slice s = sliceStart(0, 1, 7);
  s.bits.se(0).ue(1).align().byte(0xAB).byte(0xCD).byte(0x80);
  // nal() is called without trailing(), because the 0x80 already holds the stop bit.
  std::vector<uint8_t> unit = s.bits.nal({s.header});
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  // An ASSERT, since the next lines index the copied bytes. The three are AB, CD and 80: the copy
  // begins at the first whole byte behind the header.
  ASSERT_EQ(data.length, 3);
  EXPECT_EQ(data.bytes[0], 0xAB);
  EXPECT_EQ(data.bytes[2], 0x80);
  // The copied bytes come from the C heap and are the test's to free.
  free(data.bytes);
}

// A slice is unescaped only as far as its header is read: emulation prevention
// inside the header is read through, the data behind it is looked at only when
// the slice bytes are asked for, and the unit's length still leaves out a final
// emulation prevention byte.
TEST(H264Slice, HeaderIsReadThroughEmulationPreventionAndDataOnlyWhenAsked) {
  // first_mb_in_slice 2^24: 24 leading zeros, so the header itself holds 00 00 03 00.
  auto header = [] {
    Slice s = sliceStart(0, 1, 7);
    // The start made by sliceStart is thrown away and only its header byte kept, because
    // first_mb_in_slice must be large here.
    s.bits = BitString();
    s.bits.ue(uint64_t{1} << 24).ue(7).ue(0).u(4, 3).u(6, 10).se(5).ue(1).align();
    return s;
  };
  BitString data;
  // The bytes run from 0x40 to 0x7F, so the data holds no zeros and needs no escaping; where tail
  // bytes are dropped or refused, the tail is the cause.
  for (int i = 0; i < 600; i++) data.byte(static_cast<uint8_t>(0x40 + i % 64));
  struct Case {
    const char* what;
    // Appended after nal() has done the escaping, so these bytes reach the parser exactly as
    // written.
    std::vector<uint8_t> tail;  // raw bytes after the escaped header and data
    bool ask_for_data;
    int dropped;                // bytes of the unit not counted in its length
    bool fails;
  } cases[] = {
      {"plain data", {0x80}, false, 0, false},
      {"plain data, asked for", {0x80}, true, 0, false},
      {"final emulation prevention byte", {0x80, 0x00, 0x00, 0x03}, false, 1, false},
      {"final emulation prevention byte, asked for", {0x80, 0x00, 0x00, 0x03}, true, 1, false},
      {"forbidden sequence in the data", {0x00, 0x00, 0x01, 0x80}, false, 0, false},
      {"forbidden sequence in the data, asked for", {0x00, 0x00, 0x01, 0x80}, true, 0, true},
  };
  for (const Case& c : cases) {
    Stream h = newStream();
    readUnit(h.get(), spsUnit(SpsSpec{}));
    readUnit(h.get(), ppsUnit(PpsSpec{}));
    H264SliceData slice{};
    if (c.ask_for_data) h->slice_data = &slice;
    Slice s = header();
    s.bits.append(data);
    std::vector<uint8_t> unit = s.bits.nal({s.header});
    // Behind the header byte come 00 00 03, which proves that the escape falls inside the slice
    // header.
    ASSERT_EQ(unit[1], 0x00) << c.what;
    ASSERT_EQ(unit[3], 0x03) << c.what;  // escaped inside the header
    unit.insert(unit.end(), c.tail.begin(), c.tail.end());
    int size = static_cast<int>(unit.size());
    // For the tail 80 00 00 03 the result is size - 1, whether the data is asked for or not. The
    // sequence 00 00 01 in the data fails the unit only when the data is asked for.
    EXPECT_EQ(readUnit(h.get(), unit), c.fails ? -1 : size - c.dropped) << c.what;
    const H264SliceHeader* sh = h->slice_header;
    EXPECT_EQ(sh->first_mb_in_slice, 1 << 24) << c.what;
    EXPECT_EQ(sh->pic_order_cnt_lsb, 10) << c.what;
    EXPECT_EQ(sh->slice_qp_delta, 5) << c.what;
    // On failure the record is detached, although the header fields checked above were already
    // read.
    EXPECT_EQ(h->nal->payload_record, c.fails ? nullptr : sh) << c.what;
    if (c.ask_for_data && !c.fails) {
      // The stop byte and zeros of the tail are part of the data: 600 + 4 - 1 = 603 for the
      // escaped tail.
      EXPECT_EQ(slice.length, 600 + static_cast<int>(c.tail.size()) - c.dropped) << c.what;
      EXPECT_EQ(slice.bytes[599], 0x40 + 599 % 64) << c.what;
    }
    // Where no data was asked for, bytes is still null and free does nothing.
    free(slice.bytes);
  }

  // A forbidden sequence where the header is read fails the unit.
  Stream h = newStream();
  readUnit(h.get(), spsUnit(SpsSpec{}));
  readUnit(h.get(), ppsUnit(PpsSpec{}));
  // 00 00 02 may not occur inside a unit. It lies right where the header is read, so the unit
  // fails without the data being asked for.
  std::vector<uint8_t> broken = {0x01, 0x00, 0x00, 0x02, 0x80};
  EXPECT_EQ(readUnit(h.get(), broken), -1);
  EXPECT_EQ(h->nal->payload_record, nullptr);
}

// Works on a copy, as adding the trailing bits would change the caller's messages.
std::vector<uint8_t> seiUnit(const BitString& messages) {
  BitString b(messages);
  return b.trailing().nal({0x06});
}

// A type 5 message: the first 16 bytes, the place of its UUID, count up from 0 and the rest are
// fill. size must stay below 255, because 255 in the size byte means that another byte follows.
BitString userData(int size, uint8_t fill) {
  BitString b;
  b.byte(5).byte(static_cast<uint8_t>(size));
  for (int i = 0; i < size; i++) b.byte(static_cast<uint8_t>(i < 16 ? i : fill));
  return b;
}

TEST(H264Sei, Messages) {
  Stream h = newStream();
  std::vector<uint8_t> one = seiUnit(userData(20, 0xEE));
  EXPECT_EQ(readUnit(h.get(), one), static_cast<int>(one.size()));
  ASSERT_EQ(h->sei_count, 1);
  EXPECT_EQ(h->sei->payloadType, 5);
  EXPECT_EQ(h->sei->payloadSize, 20);
  EXPECT_EQ(h->sei->data[15], 15);
  EXPECT_EQ(h->sei->data[19], 0xEE);
  EXPECT_EQ(h->nal->payload_record, h->sei);

  // Recovery point, then a message whose type byte is 128 or more, then user data.
  BitString three;
  three.byte(6).byte(1).byte(0x84);
  // 0xC8 is 200; if the byte were taken as signed, the type would come out negative.
  three.byte(0xC8).byte(2).byte(1).byte(2);
  three.append(userData(16, 0));
  std::vector<uint8_t> unit = seiUnit(three);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  ASSERT_EQ(h->sei_count, 3);
  EXPECT_EQ(h->sei_list[0]->payloadType, 6);
  EXPECT_EQ(h->sei_list[0]->data, nullptr);
  EXPECT_EQ(h->sei_list[1]->payloadType, 200);
  EXPECT_EQ(h->sei_list[2]->payloadType, 5);
  // sei is the last message of the unit, not the first.
  EXPECT_EQ(h->sei, h->sei_list[2]);

  BitString extended;
  // Each FF adds 255 and the first other byte ends the number: 255 + 1 = 256. The count of 1 below
  // also shows that the three earlier messages are gone.
  extended.byte(0xFF).byte(0x01).byte(1).byte(0x55);
  unit = seiUnit(extended);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  ASSERT_EQ(h->sei_count, 1);
  EXPECT_EQ(h->sei->payloadType, 256);
}

// Four bytes are too few for the 16-byte UUID. The reader must still step over exactly four, or it
// would take the wrong byte as the next message's type.
TEST(H264Sei, ShortUserDataStaysInStep) {
  Stream h = newStream();
  BitString b = userData(4, 0);
  b.byte(6).byte(1).byte(0x84);
  std::vector<uint8_t> unit = seiUnit(b);
  EXPECT_EQ(readUnit(h.get(), unit), static_cast<int>(unit.size()));
  ASSERT_EQ(h->sei_count, 2);
  EXPECT_EQ(h->sei_list[0]->payloadSize, 4);
  EXPECT_EQ(h->sei_list[0]->data[3], 3);
  EXPECT_EQ(h->sei_list[1]->payloadType, 6);
}

TEST(H264Sei, PayloadLongerThanTheUnitFails) {
  Stream h = newStream();
  BitString b;
  // The size is 255 + 255 + 10 = 520, but one byte follows. The unit fails and the message is left
  // without data.
  b.byte(5).byte(0xFF).byte(0xFF).byte(10).byte(1);
  EXPECT_EQ(readUnit(h.get(), seiUnit(b)), -1);
  EXPECT_EQ(h->sei->data, nullptr);
}

}  // namespace
