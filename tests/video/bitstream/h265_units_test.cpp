// Hand-made H.265 units: what no encoder here produces (predicted reference
// picture sets, long-term pictures, tiles, range extensions, several HRD blocks
// and sub-layers) and the values that would index past a table.
#include <gtest/gtest.h>

#include <memory>

#include "h265_stream.h"
#include "h265_units.h"

namespace {

// Lets unique_ptr release a stream through the parser's own destroy function. The stream is then
// freed on every way out of a test, including the early return of a failed ASSERT.
struct StreamDeleter {
  void operator()(H265Stream* h) const { h265_stream_destroy(h); }
};
using Stream = std::unique_ptr<H265Stream, StreamDeleter>;
// Each caller gets a stream with no parameter sets from earlier tests, and owns it.
Stream newStream() { return Stream(h265_stream_create()); }

// Returns what the parser returns. In these tests that is the unit's size when all of it was read,
// 0 for a unit that is passed over, and -1 for a refusal.
int readUnit(H265Stream* h, const std::vector<uint8_t>& unit) {
  return h265_read_nal_unit(h, unit.data(), static_cast<int>(unit.size()));
}
// The size as an int, so that it compares with readUnit's result without mixing signed and
// unsigned.
int sized(const std::vector<uint8_t>& unit) { return static_cast<int>(unit.size()); }

TEST(H265NalReader, TypesWithoutPayloadRecords) {
  Stream h = newStream();
  // 0x46 is type 35 shifted left by one. In 0x50, binary 010 10000, the first three bits give
  // pic_type 2 and the next 1 is the stop bit.
  std::vector<uint8_t> aud = {0x46, 0x01, 0x50};
  EXPECT_EQ(readUnit(h.get(), aud), 3);
  EXPECT_EQ(h->aud->pic_type, 2);
  EXPECT_EQ(h->nal->payload_record, h->aud);
  EXPECT_EQ(h->nal->payload_record_size, 1);

  // 0x4C is type 38, filler data. The result is 0 rather than the size, and the record left by the
  // unit before must be gone.
  std::vector<uint8_t> filler = {0x4C, 0x01, 0xFF, 0xFF, 0x80};
  EXPECT_EQ(readUnit(h.get(), filler), 0);
  EXPECT_EQ(h->nal->payload_record, nullptr);
  // End of sequence and end of bitstream consist of the header alone, so two bytes are a complete
  // unit.
  for (uint8_t type : {36, 37}) {
    std::vector<uint8_t> unit = {static_cast<uint8_t>(type << 1), 0x01};
    EXPECT_EQ(readUnit(h.get(), unit), 2);
  }
  // Capturing has to start before the two reads that print their notes, and it ends with
  // GetCapturedStdout below.
  testing::internal::CaptureStdout();
  // 0x60 is type 48, in the unspecified range; 0x16 below is type 11, a reserved VCL type. Both
  // are still consumed to the end.
  std::vector<uint8_t> unspecified = {0x60, 0x01, 0x80};
  EXPECT_EQ(readUnit(h.get(), unspecified), 3);
  std::vector<uint8_t> reserved_vcl = {0x16, 0x01, 0x80};
  EXPECT_EQ(readUnit(h.get(), reserved_vcl), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Note: found unspecified NAL unit.\nNote: found reserved VCL NAL unit.\n");
  // Still the header of the last unit read, 0x16 0x01: 0x16 shifted right by one is 11.
  EXPECT_EQ(h->nal->nal_unit_type, 11);
  EXPECT_EQ(h->nal->nuh_temporal_id_plus1, 1);
  // A unit that ends inside its two-byte header.
  uint8_t eos = 0x48;
  // One byte already holds the whole type, 0x48 >> 1 = 36, so nal_unit_type is updated although
  // the read fails in the second byte.
  EXPECT_EQ(h265_read_nal_unit(h.get(), &eos, 1), -1);
  EXPECT_EQ(h->nal->nal_unit_type, 36);
  EXPECT_EQ(h265_read_nal_unit(nullptr, aud.data(), 3), -1);
  EXPECT_EQ(h265_read_nal_unit(h.get(), nullptr, 3), -1);
}

// The window offsets count in chroma units. From 1088 coded lines, a bottom offset of 4 removes 8
// lines in 4:2:0, giving 1080, but 4 lines in 4:2:2, giving 1084. In 4:4:4 and monochrome the unit
// is one line, so 8 is needed to reach 1080.
TEST(H265Sps, PictureSizeTable) {
  struct Case {
    int chroma, bottom;
    bool window;
    int width, height;
  } cases[] = {{1, 4, true, 1920, 1080}, {2, 4, true, 1920, 1084}, {1, 4, false, 1920, 1088},
               {3, 8, true, 1920, 1080}, {0, 8, true, 1920, 1080}};
  for (const Case& c : cases) {
    Sps265 s;
    s.chroma_format_idc = c.chroma;
    s.win_bottom = c.bottom;
    s.window = c.window;
    // A new stream for each case, so no size can be left over from the case before.
    Stream h = newStream();
    std::vector<uint8_t> unit = sps265Unit(s);
    EXPECT_EQ(readUnit(h.get(), unit), sized(unit)) << c.chroma;
    EXPECT_EQ(h->info->width, c.width) << c.chroma;
    EXPECT_EQ(h->info->height, c.height) << c.chroma;
    EXPECT_EQ(h->info->chroma_format_idc, c.chroma);
    EXPECT_EQ(h->nal->payload_record, h->sps);
  }
}

// The bits stop right after the picture height, before conformance_window_flag. The read reports
// -1, yet the size found so far must already be in info.
TEST(H265Sps, CutShortAfterTheSizeStillGivesTheSize) {
  BitString b;
  b.u(4, 0).u(3, 0).flag(true);
  ptlBits(b, 0);
  b.ue(0).ue(1).ue(1280).ue(720);
  Stream h = newStream();
  // align() is used in place of the usual trailing bits, and the header is given by hand: 0x42 is
  // type 33 shifted left by one.
  EXPECT_EQ(readUnit(h.get(), b.align().nal({0x42, 0x01})), -1);
  EXPECT_EQ(h->info->width, 1280);
  EXPECT_EQ(h->info->height, 720);
}

// An SPS is stored in the slot of its id, and a later one with the same id replaces it as a whole.
TEST(H265Sps, SlotsIdsAndReplacement) {
  Stream h = newStream();
  Sps265 a;
  a.id = 3;
  a.width = 640;
  readUnit(h.get(), sps265Unit(a, {explicitSet(0, {0}, {})}));
  EXPECT_EQ(h->sps, h->sps_list[3]);
  // Slots that were never filled exist as well and read as zero, so looking into one is not a null
  // access.
  EXPECT_EQ(h->sps_list[0]->pic_width_in_luma_samples, 0);
  Sps265 b;
  b.id = 3;
  b.width = 320;
  readUnit(h.get(), sps265Unit(b));
  EXPECT_EQ(h->sps_list[3]->pic_width_in_luma_samples, 320);
  // The first SPS had one short-term set and the second has none. A list left over from the first
  // would show here.
  EXPECT_TRUE(h->sps_list[3]->st_ref_pic_set.empty());
  Sps265 bad;
  // Ids run from 0 to 31, so 32 is the first one past the table. The refusal must also leave
  // h->sps at the last good SPS.
  bad.id = 32;
  EXPECT_EQ(readUnit(h.get(), sps265Unit(bad)), -1);
  EXPECT_EQ(h->sps, h->sps_list[3]);
}

// Builds the SPS by hand from sps265Head on, because sps265Unit always writes the long-term, VUI
// and extension flags as 0.
TEST(H265Sps, SubLayersLongTermVuiAndExtensions) {
  Sps265 s;
  s.max_sub_layers_minus1 = 1;
  BitString b = sps265Head(s);
  b.ue(0);                                      // no short-term sets
  // The values take 8 bits since log2_poc_lsb_minus4 is 4 by default, and 4 + 4 = 8. The flag
  // after each one is used_by_curr_pic_lt_sps_flag.
  b.flag(true).ue(2).u(8, 17).flag(true).u(8, 200).flag(false);  // two long-term pictures of 8 bits
  b.flag(true).flag(true).flag(true);           // temporal MVP, strong smoothing, VUI
  // VUI: no aspect/overscan/signal/chroma loc, four flags, timing 1/25 without HRD.
  b.flag(false).flag(false).flag(false).flag(false).text("0 0 0 0").flag(true).u(32, 1).u(32, 25).flag(false).flag(false);
  b.flag(false);                                // no bitstream restriction
  b.flag(true).flag(true).flag(false).flag(false).u(5, 1);  // range extension, then extension data
  // The nine flags of the range extension in order, alternating so that a skipped or doubled bit
  // would shift the values checked below: the first, third and ninth are 1.
  b.text("1 0 1 0 1 0 1 0 1");
  // Extension data that the parser has no fields for. The full size must be returned all the same.
  b.byte(0xAB).byte(0xCD);
  Stream h = newStream();
  std::vector<uint8_t> unit = h265Unit(SPS_NUT, b);
  EXPECT_EQ(readUnit(h.get(), unit), sized(unit));
  const H265Sps* sps = h->sps;
  // sps265Head writes 4 + i for sub-layer i, so sub-layer 1 has 5. In the same way ptlBits lowers
  // the level by 3 for each sub-layer, giving 93 - 3 = 90.
  EXPECT_EQ(sps->sps_max_dec_pic_buffering_minus1[1], 5);
  EXPECT_EQ(sps->sps_max_num_reorder_pics[1], 1);
  EXPECT_EQ(sps->profile_tier_level.sub_layer_level_idc[0], 90);
  EXPECT_EQ(sps->lt_ref_pic_poc_lsb_sps_length, 8);
  EXPECT_EQ(sps->lt_ref_pic_poc_lsb_sps, (std::vector<int32_t>{17, 200}));
  EXPECT_EQ(sps->used_by_curr_pic_lt_sps_flag, (std::vector<uint8_t>{1, 0}));
  // The tick rate is time scale over units in tick, 25 / 1.
  EXPECT_FLOAT_EQ(h->info->tick_rate, 25.0f);
  EXPECT_EQ(sps->transform_skip_rotation_enabled_flag, 1);
  EXPECT_EQ(sps->implicit_rdpcm_enabled_flag, 1);
  EXPECT_EQ(sps->cabac_bypass_alignment_enabled_flag, 1);
}

// hrd_parameters() with the given common part and one sub-layer per entry of
// `cpb`: fixed rate, cpb_cnt_minus1 = cpb[i], NAL parameters only.
void hrdBits(BitString& b, bool common, const std::vector<int>& cpb, int rate) {
  // NAL parameters present, VCL and sub-picture parameters absent, then bit_rate_scale 2,
  // cpb_size_scale 3 and the three delay lengths. With the sub-picture flag at 0, none of its
  // fields may follow, here or in the sub-layers.
  if (common) b.flag(true).flag(false).flag(false).u(4, 2).u(4, 3).u(5, 23).u(5, 23).u(5, 4);
  for (int c : cpb) {
    // Each flag decides whether the next is coded: with both fixed-rate flags at 0
    // low_delay_hrd_flag follows, and with that at 0 cpb_cnt_minus1 follows.
    b.flag(false).flag(false).flag(false);  // not fixed rate, low_delay_hrd_flag 0
    b.ue(static_cast<uint64_t>(c));
    // A count of c means c + 1 entries. With c = 2 and rate 1000, the bit rates are 1000, 1001 and
    // 1002, so the values tell which sub-layer they came from.
    for (int k = 0; k <= c; k++) b.ue(static_cast<uint64_t>(rate + k)).ue(100).flag(false);
  }
}

// Both HRD blocks are read into the single hrd_parameters of the VPS. The checks at the end pin
// down what survives: the common part of the first block and the sub-layers of the second.
TEST(H265Vps, ProfileLayersAndHrdBlocks) {
  BitString b;
  b.u(4, 2).flag(true).flag(true).u(6, 0).u(3, 2).flag(true).u(16, 0xFFFF);
  ptlBits(b, 2, 120, 1);
  // With the ordering flag at 0 a single triple is coded, for the highest sub-layer. The parser
  // stores it at index 2 and leaves 0 and 1 at zero, as checked below.
  b.flag(false).ue(5).ue(2).ue(1);  // ordering info only for sub-layer 2
  // vps_max_layer_id 3 makes four flags per set. Only set 1 is coded; set 0 has no bits in the
  // stream and stays all zero.
  b.u(6, 3).ue(1).text("1 0 1 1");   // two layer sets of four layers
  b.flag(true).u(32, 1).u(32, 50).flag(false);
  b.ue(2);
  // The first block has no cprms_present_flag in the stream; it counts as 1, which is why the
  // expected list starts with 1.
  b.ue(0);  // first block: common part and three sub-layers
  hrdBits(b, true, {0, 1, 2}, 1000);
  b.ue(1).flag(false);  // second block without common part, three sub-layers
  hrdBits(b, false, {0, 0, 0}, 7);
  b.flag(true).byte(0x12).byte(0x34);  // extension data, passed over
  Stream h = newStream();
  std::vector<uint8_t> unit = h265Unit(VPS_NUT, b);
  EXPECT_EQ(readUnit(h.get(), unit), sized(unit));
  EXPECT_EQ(h->nal->payload_record, nullptr);
  const H265Vps* vps = h->vps_list[2];
  EXPECT_EQ(h->vps, vps);
  EXPECT_EQ(h->info->level_idc, 120);
  EXPECT_EQ(h->info->tier_flag, 1);
  EXPECT_EQ(h->info->profile_idc, 1);
  EXPECT_EQ(vps->vps_max_dec_pic_buffering_minus1[2], 5);
  EXPECT_EQ(vps->vps_max_dec_pic_buffering_minus1[0], 0);
  EXPECT_EQ(vps->profile_tier_level.sub_layer_level_idc, (std::vector<uint8_t>{117, 114}));
  ASSERT_EQ(vps->layer_id_included_flag.size(), 2u);
  EXPECT_EQ(vps->layer_id_included_flag[0], (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(vps->layer_id_included_flag[1], (std::vector<uint8_t>{1, 0, 1, 1}));
  EXPECT_EQ(vps->cprms_present_flag, (std::vector<uint8_t>{1, 0}));
  const H265Hrd& hrd = vps->hrd_parameters;
  EXPECT_EQ(hrd.bit_rate_scale, 2);  // common part of the first block
  EXPECT_EQ(hrd.cpb_size_scale, 3);
  // The second block's own values, none of the first's sub-layer part.
  EXPECT_EQ(hrd.cpb_cnt_minus1, (std::vector<int32_t>{0, 0, 0}));
  // One entry, because the highest sub-layer of the second block has cpb_cnt_minus1 0. An entry
  // such as 1000 would come from the first block.
  EXPECT_EQ(hrd.nal_sub_layer_hrd.bit_rate_value_minus1, (std::vector<int32_t>{7}));
}

// Calls the HRD reader directly, without a unit around it. cpb_cnt_minus1 keeps a value for each
// sub-layer, but nal_sub_layer_hrd is one struct that each sub-layer overwrites, so the last one's
// rates remain.
TEST(H265Vps, HighestSubLayerHrdIsKept) {
  H265Hrd hrd{};
  BitString b;
  hrdBits(b, true, {0, 1, 2}, 1000);
  std::vector<uint8_t> data = b.trailing().bytes();
  BitReader r;
  bit_reader_init(&r, data.data(), sized(data));
  h265_read_hrd_parameters(&hrd, &r, 1, 2);
  EXPECT_FALSE(bit_reader_overrun(&r));
  EXPECT_EQ(hrd.nal_sub_layer_hrd.bit_rate_value_minus1, (std::vector<int32_t>{1000, 1001, 1002}));
  EXPECT_EQ(hrd.cpb_cnt_minus1, (std::vector<int32_t>{0, 1, 2}));

  // Fixed rate within the stream: elemental duration instead of low delay; low
  // delay 1 reads no cpb_cnt_minus1.
  BitString fixed;
  fixed.flag(true).flag(false).flag(false).u(4, 0).u(4, 0).u(5, 0).u(5, 0).u(5, 0);
  // Sub-layer 0 has the general fixed-rate flag set, so the flag within the stream is not coded
  // but taken as 1. The duration 4 comes next, then the count 0 and one entry.
  fixed.flag(true).ue(4).ue(0).ue(9).ue(9).flag(true);
  // Sub-layer 1 sets low_delay_hrd_flag, so its single entry follows directly, with no count
  // before it.
  fixed.flag(false).flag(false).flag(true).ue(0).ue(0).flag(false);
  data = fixed.trailing().bytes();
  // The reader works on the vector's memory, so it has to be set up again after data was assigned.
  bit_reader_init(&r, data.data(), sized(data));
  h265_read_hrd_parameters(&hrd, &r, 1, 1);
  // hrd is the same struct as in the first read. Lists of two entries show that the three from
  // before were replaced and not extended.
  EXPECT_EQ(hrd.fixed_pic_rate_within_cvs_flag, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(hrd.elemental_duration_in_tc_minus1, (std::vector<int32_t>{4, 0}));
  EXPECT_EQ(hrd.low_delay_hrd_flag, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(hrd.nal_sub_layer_hrd.bit_rate_value_minus1, (std::vector<int32_t>{0}));
}

TEST(H265Pps, TilesRangeExtensionAndReplacement) {
  Stream h = newStream();
  Pps265 p;
  p.id = 5;
  p.tiles = true;
  p.middle = [](BitString& b) {
    // Three rows need two heights, since the last row takes what is left. One column needs no
    // width at all, hence the empty list below.
    b.ue(0).ue(2).flag(false).ue(7).ue(8).flag(true);  // one column, three rows: two row heights
    b.flag(true).flag(false).flag(false);
  };
  std::vector<uint8_t> unit = pps265Unit(p);
  EXPECT_EQ(readUnit(h.get(), unit), sized(unit));
  EXPECT_EQ(h->pps, h->pps_list[5]);
  EXPECT_TRUE(h->pps->column_width_minus1.empty());
  EXPECT_EQ(h->pps->row_height_minus1, (std::vector<int32_t>{7, 8}));

  // Same id but no tiles: the flag and the row heights of the first PPS must not shine through.
  Pps265 second;
  second.id = 5;
  second.entropy_sync = true;
  readUnit(h.get(), pps265Unit(second));
  EXPECT_EQ(h->pps->tiles_enabled_flag, 0);
  EXPECT_TRUE(h->pps->row_height_minus1.empty());
  EXPECT_EQ(h->info->entropy_coding_mode_flag, 1);

  // Range extension with six chroma QP offset pairs, then extension data.
  BitString b;
  b.ue(1).ue(0).flag(false).flag(false).u(3, 0).flag(false).flag(false).ue(0).ue(0).se(0);
  b.flag(false).flag(false).flag(false).se(0).se(0).flag(false).flag(false).flag(false).flag(false).flag(false).flag(false);
  b.flag(false).flag(false).flag(false).flag(false).ue(0).flag(false);
  b.flag(true).flag(true).flag(false).flag(false).u(5, 2);
  // transform_skip_enabled_flag is 0 in this PPS, so log2_max_transform_skip_block_size_minus2 is
  // not coded and reads as 0 below. The 5 is a length minus 1, which makes six pairs.
  b.flag(true).flag(true).ue(1).ue(5);
  // Opposite signs for Cb and Cr, so swapping the two lists would be noticed.
  for (int i = 0; i < 6; i++) b.se(i).se(-i);
  b.ue(2).ue(3).byte(0x77);
  unit = h265Unit(PPS_NUT, b);
  EXPECT_EQ(readUnit(h.get(), unit), sized(unit));
  EXPECT_EQ(h->pps->log2_max_transform_skip_block_size_minus2, 0);
  EXPECT_EQ(h->pps->cb_qp_offset_list, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(h->pps->cr_qp_offset_list, (std::vector<int32_t>{0, -1, -2, -3, -4, -5}));
  EXPECT_EQ(h->pps->log2_sao_offset_scale_chroma, 3);

  Pps265 bad;
  // PPS ids run from 0 to 255, so 256 is the first to be refused.
  bad.id = 256;
  EXPECT_EQ(readUnit(h.get(), pps265Unit(bad)), -1);
}

// Runs the scaling list reader directly, on bits that cover both ways of coding a list: predicted
// and explicit.
TEST(H265Pps, ScalingListData) {
  BitString b;
  int lists = 0;
  for (int sizeId = 0; sizeId < 4; sizeId++) {
    // Size 3 has just the matrices 0 and 3, so the total is 3 * 6 + 2 = 20 lists.
    for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
      lists++;
      if (matrixId == 1) {
        b.flag(false).ue(1);  // predicted from the list before: nothing copied
        continue;
      }
      b.flag(true);
      if (sizeId > 1) b.se(8);  // DC 16
      int coefs = sizeId == 0 ? 16 : 64;
      // The coefficients are coded as differences, starting from 8 or, for the larger sizes, from
      // the DC. For small lists 8 - 8 = 0, then steps of 1 up to 15 for a 4x4 list. For large ones
      // 16 + 0 = 16, rising to 16 + 63 = 79.
      b.se(sizeId > 1 ? 0 : -8);  // from 8 (or the DC) down to 0, or staying
      for (int i = 1; i < coefs; i++) b.se(1);
    }
  }
  EXPECT_EQ(lists, 20);
  H265ScalingList sl{};
  std::vector<uint8_t> data = b.trailing().bytes();
  BitReader r;
  bit_reader_init(&r, data.data(), sized(data));
  h265_read_scaling_list_data(&sl, &r);
  EXPECT_FALSE(bit_reader_overrun(&r));
  EXPECT_EQ(sl.ScalingList[0][0][0], 0);
  EXPECT_EQ(sl.ScalingList[0][0][15], 15);
  EXPECT_EQ(sl.scaling_list_pred_matrix_id_delta[0][1], 1);
  // A predicted list keeps just its delta; its coefficients stay at zero.
  EXPECT_EQ(sl.ScalingList[0][1][5], 0);
  // The first index is sizeId - 2, because DC values exist from size 2 on. This is therefore size
  // 3, matrix 3.
  EXPECT_EQ(sl.scaling_list_dc_coef_minus8[1][3], 8);
  EXPECT_EQ(sl.ScalingList[3][3][0], 16);
  EXPECT_EQ(sl.ScalingList[3][3][63], 79);
  EXPECT_EQ(sl.coefNum, 64);
}

// A stream with an SPS of 1920x1088 (64x64 blocks) and a PPS, ready for slices.
struct SliceSetup {
  // Initialized before the constructor's body runs, so the stream is ready for the two reads.
  Stream h = newStream();
  SliceSetup(const Sps265& s, const std::vector<BitString>& sets, const Pps265& p) {
    // The SPS goes first and the PPS second, as a slice finds its SPS by way of its PPS. EXPECT is
    // used because ASSERT returns from the function and cannot stand in a constructor.
    EXPECT_GT(readUnit(h.get(), sps265Unit(s, sets)), 0);
    EXPECT_GT(readUnit(h.get(), pps265Unit(p)), 0);
  }
};

// The header of a P slice (TRAIL_R) up to short_term_ref_pic_set_sps_flag.
BitString pSliceStart(int poc) {
  BitString b;
  // First segment, PPS 0, slice type 1 (P), then the order count in 8 bits. That width matches the
  // default log2_poc_lsb_minus4 of 4; an SPS with another value would need another width.
  b.flag(true).ue(0).ue(1).u(8, static_cast<uint64_t>(poc));
  return b;
}

// After the reference picture sets: temporal MVP, SAO, no override, then the rest.
void pSliceEnd(BitString& b, bool collocated_ref_idx) {
  // These flags are coded because the default SPS turns on temporal MVP and SAO. A test that turns
  // one off cannot use this helper.
  b.flag(true).flag(true).flag(true).flag(false);
  // collocated_ref_idx is coded when list 0 has more than one active entry, so the argument must
  // agree with the PPS's l0_default.
  if (collocated_ref_idx) b.ue(1);
  b.ue(2).se(-3).flag(true);
}

// An IDR slice has no order count and no picture set in its header. The parser then points
// rps_in_use at the slice's own set, which must be empty even though the SPS offers one.
TEST(H265Slice, IdrCarriesNoReferenceFields) {
  SliceSetup s(Sps265{}, {explicitSet(0, {0}, {})}, Pps265{});
  BitString b;
  b.flag(true).flag(false).ue(0).ue(2);  // first slice, no_output_of_prior_pics_flag, pps 0, I
  b.flag(true).flag(true).se(1).flag(true);
  std::vector<uint8_t> unit = h265Unit(IDR_W_RADL, b);
  EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit));
  const H265SliceHeader* sh = s.h->slice_header;
  EXPECT_EQ(sh->rps_in_use, &sh->rps_own);
  EXPECT_EQ(sh->rps_own.NumDeltaPocs, 0);
  EXPECT_EQ(sh->slice_pic_order_cnt_lsb, 0);
  EXPECT_EQ(sh->slice_qp_delta, 1);
  EXPECT_EQ(s.h->nal->payload_record, sh);
}

TEST(H265Slice, SegmentAddressBits) {
  struct Case {
    // The address takes Ceil(Log2(n)) bits for n blocks of 64x64: 1 block needs 0 bits, 2 need 1,
    // 5 need 3, and 30 * 17 = 510 need 9.
    int width, height, bits;
  } cases[] = {{64, 64, 0}, {128, 64, 1}, {320, 64, 3}, {1920, 1088, 9}};
  for (const Case& c : cases) {
    Sps265 sps;
    sps.width = c.width;
    sps.height = c.height;
    sps.window = false;
    Pps265 pps;
    // Without this PPS flag the slice header has no dependent_slice_segment_flag, and the bits
    // below would be read as other fields.
    pps.dependent_slices = true;
    SliceSetup s(sps, {explicitSet(0, {0}, {})}, pps);
    BitString b;
    b.flag(false).ue(0).flag(true);  // a dependent segment
    if (c.bits) b.u(c.bits, 1);
    std::vector<uint8_t> unit = h265Unit(TRAIL_R, b);
    EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit)) << c.width;
    EXPECT_EQ(s.h->slice_header->slice_segment_address_length, c.bits) << c.width;
    EXPECT_EQ(s.h->slice_header->slice_segment_address, c.bits ? 1 : 0) << c.width;
    EXPECT_EQ(s.h->slice_header->slice_type, 0) << "a dependent segment reads no slice type";
  }
}

TEST(H265Slice, PSliceWithTheSpsSetAndTheDefaultCount) {
  Pps265 pps;
  // Two active references by default, which is what makes collocated_ref_idx part of the header.
  pps.l0_default = 1;
  SliceSetup s(Sps265{}, {explicitSet(0, {0, 1}, {})}, pps);
  BitString b = pSliceStart(7);
  b.flag(true);  // the only set of the SPS: no index bits
  pSliceEnd(b, true);
  std::vector<uint8_t> unit = h265Unit(TRAIL_R, b);
  EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit));
  const H265SliceHeader* sh = s.h->slice_header;
  // The slice refers to the set derived in the SPS and does not copy it.
  EXPECT_EQ(sh->rps_in_use, &s.h->sps->st_rps[0]);
  EXPECT_EQ(sh->num_ref_idx_l0_active_minus1, 1);
  EXPECT_EQ(sh->collocated_from_l0_flag, 1);
  EXPECT_EQ(sh->collocated_ref_idx, 1);
  EXPECT_EQ(sh->five_minus_max_num_merge_cand, 2);
  EXPECT_EQ(sh->slice_qp_delta, -3);
  EXPECT_EQ(sh->slice_loop_filter_across_slices_enabled_flag, 1);
  // The second delta counts from the first: -1 - (1 + 1) = -3.
  EXPECT_EQ(s.h->sps->st_rps[0].DeltaPoc[1], -3);
}

TEST(H265Slice, PredictedReferencePictureSet) {
  // Set 0: POC deltas -1, -3, +2, +4 (used: all). Set 1 predicted from it with
  // deltaRps -1: the five candidates shift to -2, -4, +1, +3 and -1 itself.
  BitString predicted;
  predicted.flag(true).flag(true).ue(0);  // inter_ref_pic_set_prediction_flag, delta_rps_sign 1, abs 0
  // A use_delta_flag follows just the candidates that are not used, so six bits cover five
  // candidates: 1, then 0 with its 0, then 1, 1, 1.
  predicted.flag(true).flag(false).flag(false).flag(true).flag(true).flag(true);
  // j = 0 (-1 -> -2) used; j = 1 (-3 -> -4) not used and not kept (use_delta 0);
  // j = 2 (+2 -> +1) used; j = 3 (+4 -> +3) used; j = 4 (deltaRps itself) used.
  SliceSetup s(Sps265{}, {explicitSet(0, {0, 1}, {1, 1}), predicted}, Pps265{});
  const H265StRefPicSet& st = s.h->sps->st_ref_pic_set[1];
  const H265RpsDerived& rps = s.h->sps->st_rps[1];
  // One flag for each of the four deltas of set 0 and one for deltaRps itself.
  EXPECT_EQ(st.used_by_curr_pic_flag.size(), 5u);
  EXPECT_EQ(st.use_delta_flag, (std::vector<uint8_t>{1, 0, 1, 1, 1}));
  // Of the five candidates -4 was dropped. The others are stored negatives first, each group by
  // growing distance: -1, -2, then 1, 3.
  EXPECT_EQ(rps.NumNegativePics, 2);
  EXPECT_EQ(rps.NumPositivePics, 2);
  EXPECT_EQ(rps.NumDeltaPocs, 4);
  EXPECT_EQ(rps.DeltaPoc[0], -1);
  EXPECT_EQ(rps.DeltaPoc[1], -2);
  EXPECT_EQ(rps.DeltaPoc[2], 1);
  EXPECT_EQ(rps.DeltaPoc[3], 3);

  // A slice choosing set 1 (1 index bit) with list modification: NumPicTotalCurr 4, 2 bits each.
  Pps265 pps;
  pps.lists_modification = true;
  // Three active entries in list 0, hence the three list_entry_l0 values below.
  pps.l0_default = 2;
  EXPECT_GT(readUnit(s.h.get(), pps265Unit(pps)), 0);
  BitString b = pSliceStart(9);
  b.flag(true).u(1, 1);
  b.flag(true).flag(true).flag(true).flag(false);  // temporal MVP, SAO, no override
  b.flag(true).u(2, 3).u(2, 0).u(2, 2);          // list_entry_l0
  b.ue(0).ue(2).se(0).flag(true);
  std::vector<uint8_t> unit = h265Unit(TRAIL_R, b);
  EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit));
  EXPECT_EQ(s.h->slice_header->rps_in_use, &s.h->sps->st_rps[1]);
  EXPECT_EQ(s.h->slice_header->list_entry_l0[0], 3);
  EXPECT_EQ(s.h->slice_header->list_entry_l0[2], 2);
  EXPECT_EQ(s.h->slice_header->collocated_ref_idx, 0);
}

TEST(H265Slice, OwnSetPredictedFromTheSps) {
  SliceSetup s(Sps265{}, {explicitSet(0, {0}, {}), explicitSet(1, {1}, {})}, Pps265{});
  BitString b = pSliceStart(4);
  // The SPS holds sets 0 and 1, so a set in the slice header gets the next index.
  b.flag(false);                           // own set, stRpsIdx 2
  // delta_idx_minus1 1 leads to set 2 - (1 + 1) = 0. The sign flag with abs_delta_rps_minus1 1
  // gives -(1 + 1) = -2.
  b.flag(true).ue(1).flag(true).ue(1);     // predicted from set 0 with deltaRps -2
  b.flag(true).flag(true);                 // both candidates used
  pSliceEnd(b, false);
  std::vector<uint8_t> unit = h265Unit(TRAIL_R, b);
  EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit));
  const H265SliceHeader* sh = s.h->slice_header;
  EXPECT_EQ(sh->rps_in_use, &sh->rps_own);
  EXPECT_EQ(sh->st_ref_pic_set_own.delta_idx_minus1, 1);
  EXPECT_EQ(sh->rps_own.NumNegativePics, 2);
  // Set 0 holds just -1. Shifted by -2 it becomes -3, and deltaRps itself adds -2, which is nearer
  // and comes first.
  EXPECT_EQ(sh->rps_own.DeltaPoc[0], -2);
  EXPECT_EQ(sh->rps_own.DeltaPoc[1], -3);
}

TEST(H265Slice, LongTermPictures) {
  BitString sps = sps265Head(Sps265{});
  sps.ue(1).append(explicitSet(0, {0}, {}));
  sps.flag(true).ue(2).u(8, 10).flag(true).u(8, 20).flag(false);
  Sps265 spec;
  sps265Tail(sps, spec);
  Stream h = newStream();
  ASSERT_GT(readUnit(h.get(), h265Unit(SPS_NUT, sps)), 0);
  ASSERT_GT(readUnit(h.get(), pps265Unit(Pps265{})), 0);
  BitString b = pSliceStart(3);
  b.flag(true);
  b.ue(1).ue(1);                           // one from the SPS, one in the header
  // Two candidates in the SPS need one index bit. The flag after it says that no MSB part follows.
  b.u(1, 1).flag(false);                    // lt_idx_sps 1
  b.u(8, 99).flag(true).flag(true).ue(6);   // poc_lsb_lt, used, msb present
  pSliceEnd(b, false);
  std::vector<uint8_t> unit = h265Unit(TRAIL_R, b);
  EXPECT_EQ(readUnit(h.get(), unit), sized(unit));
  const H265SliceHeader* sh = h->slice_header;
  // The lists cover both kinds of picture, those from the SPS first. An entry that a kind does not
  // code, such as poc_lsb_lt for the first, stays 0.
  EXPECT_EQ(sh->lt_idx_sps, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(sh->poc_lsb_lt, (std::vector<int32_t>{0, 99}));
  EXPECT_EQ(sh->delta_poc_msb_cycle_lt, (std::vector<int32_t>{0, 6}));
}

TEST(H265Slice, IndexesBeyondTheListsAreRefused) {
  {  // an SPS without sets, a slice that asks for one of them
    SliceSetup s(Sps265{}, {}, Pps265{});
    BitString b = pSliceStart(1);
    b.flag(true);
    pSliceEnd(b, false);
    EXPECT_EQ(readUnit(s.h.get(), h265Unit(TRAIL_R, b)), -1);
    EXPECT_EQ(s.h->slice_header->rps_in_use, nullptr);
  }
  {  // a predicted own set whose reference lies before the first set
    SliceSetup s(Sps265{}, {explicitSet(0, {0}, {})}, Pps265{});
    BitString b = pSliceStart(1);
    // This set has index 1, and delta_idx_minus1 5 would lead to set 1 - 6 = -5.
    b.flag(false).flag(true).ue(5).flag(false).ue(0).flag(true).flag(true);
    pSliceEnd(b, false);
    EXPECT_EQ(readUnit(s.h.get(), h265Unit(TRAIL_R, b)), -1);
  }
  {  // 33 references
    Pps265 pps;
    pps.l0_default = 32;
    SliceSetup s(Sps265{}, {explicitSet(0, {0}, {})}, pps);
    BitString b = pSliceStart(1);
    b.flag(true);
    pSliceEnd(b, true);
    EXPECT_EQ(readUnit(s.h.get(), h265Unit(TRAIL_R, b)), -1);
  }
  {  // a PPS id past the table
    SliceSetup s(Sps265{}, {}, Pps265{});
    BitString b;
    b.flag(true).ue(300);
    EXPECT_EQ(readUnit(s.h.get(), h265Unit(TRAIL_R, b)), -1);
  }
}

// rps_in_use points into the SPS, so replacing that SPS has to clear the pointer, or it would
// refer to a set that no longer exists.
TEST(H265Slice, ReplacedSpsLeavesNoDanglingSet) {
  SliceSetup s(Sps265{}, {explicitSet(0, {0}, {})}, Pps265{});
  BitString b = pSliceStart(2);
  b.flag(true);
  pSliceEnd(b, false);
  ASSERT_GT(readUnit(s.h.get(), h265Unit(TRAIL_R, b)), 0);
  ASSERT_EQ(s.h->slice_header->rps_in_use, &s.h->sps->st_rps[0]);
  ASSERT_GT(readUnit(s.h.get(), sps265Unit(Sps265{}, {explicitSet(0, {3}, {})})), 0);
  EXPECT_EQ(s.h->slice_header->rps_in_use, nullptr);
}

TEST(H265Slice, HugeBlockSizesNeitherShiftNorDivideByZero) {
  Sps265 sps;
  sps.log2_min_cb_minus3 = 40;
  // Added to the 40 + 3 of the smallest block size, this exceeds an int. The parser must neither
  // shift by such a sum nor divide by the result; it settles for an address of 0 bits.
  sps.log2_diff_max_min_cb = 0x7FFFFFFF;
  SliceSetup s(sps, {}, Pps265{});
  BitString b;
  b.flag(false).flag(false).ue(0).ue(2).flag(true).flag(true).se(0).flag(true);  // an IDR segment, not the first
  std::vector<uint8_t> unit = h265Unit(IDR_W_RADL, b);
  EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit));
  EXPECT_EQ(s.h->slice_header->slice_segment_address_length, 0);
}

TEST(H265Slice, EntryPoints) {
  Pps265 pps;
  // Entry points are coded when the PPS has tiles or entropy coding sync, so the flag is needed
  // for the fields below.
  pps.entropy_sync = true;
  SliceSetup s(Sps265{}, {}, pps);
  BitString b;
  b.flag(true).flag(false).ue(0).ue(2).flag(true).flag(true).se(0).flag(true);  // IDR, I slice
  // Three offsets, each of 9 + 1 = 10 bits.
  b.ue(3).ue(9).u(10, 100).u(10, 200).u(10, 300);
  std::vector<uint8_t> unit = h265Unit(IDR_W_RADL, b);
  EXPECT_EQ(readUnit(s.h.get(), unit), sized(unit));
  EXPECT_EQ(s.h->slice_header->offset_len, 10);
  EXPECT_EQ(s.h->slice_header->entry_point_offset_minus1, (std::vector<int32_t>{100, 200, 300}));
  BitString wide;
  // An offset length of 40 + 1 = 41 bits, more than the 32 the syntax allows.
  wide.flag(true).flag(false).ue(0).ue(2).flag(true).flag(true).se(0).flag(true).ue(1).ue(40).u(41, 0);
  EXPECT_EQ(readUnit(s.h.get(), h265Unit(IDR_W_RADL, wide)), -1);
  BitString many;
  // Announces 100000 offsets with just a byte of data behind them; the read has to fail.
  many.flag(true).flag(false).ue(0).ue(2).flag(true).flag(true).se(0).flag(true).ue(100000).ue(0).u(8, 0);
  EXPECT_EQ(readUnit(s.h.get(), h265Unit(IDR_W_RADL, many)), -1);
}


BitString userData265(int size) {
  BitString b;
  // Type 5 is user data with no registration. The size goes into a single byte, so it must stay
  // below 255, since 0xFF would announce a further size byte.
  b.byte(5).byte(static_cast<uint8_t>(size));
  for (int i = 0; i < size; i++) b.byte(static_cast<uint8_t>(0x30 + i));
  return b;
}

TEST(H265Sei, Messages) {
  Stream h = newStream();
  std::vector<uint8_t> prefix = h265Unit(PREFIX_SEI_NUT, userData265(20));
  EXPECT_EQ(readUnit(h.get(), prefix), sized(prefix));
  ASSERT_EQ(h->sei_count, 1);
  EXPECT_EQ(h->sei->payloadSize, 20);
  EXPECT_EQ(h->sei->data[19], 0x30 + 19);
  EXPECT_EQ(h->nal->payload_record, h->sei);

  BitString two = userData265(20);
  two.byte(1).byte(1).byte(0x80);
  std::vector<uint8_t> suffix = h265Unit(SUFFIX_SEI_NUT, two);
  EXPECT_EQ(readUnit(h.get(), suffix), sized(suffix));
  // The count belongs to the unit just read: 2 for this one, not 3 with the message before. In
  // this suffix unit the type 5 message is listed, but its data stays null.
  ASSERT_EQ(h->sei_count, 2);
  EXPECT_EQ(h->sei_list[0]->data, nullptr);
  EXPECT_EQ(h->sei_list[1]->payloadType, 1);

  BitString wide;
  // Each 0xFF adds 255 and continues the type: 255 + 255 + 5 = 515. The size is 1 and the payload
  // one zero byte.
  wide.byte(0xFF).byte(0xFF).byte(0x05).byte(1).byte(0);
  wide.byte(0x90).byte(1).byte(0);  // a type byte of 128 or more still starts a message
  std::vector<uint8_t> unit = h265Unit(PREFIX_SEI_NUT, wide);
  EXPECT_EQ(readUnit(h.get(), unit), sized(unit));
  ASSERT_EQ(h->sei_count, 2);
  EXPECT_EQ(h->sei_list[0]->payloadType, 515);
  EXPECT_EQ(h->sei_list[1]->payloadType, 0x90);
}

TEST(H265Sei, EndBitWarnings) {
  BitString b;
  b.text("000 0 1100");  // after 3 bits: bit_equal_to_one 0, then two 1 bits among the zeros
  std::vector<uint8_t> data = b.bytes();
  BitReader r;
  bit_reader_init(&r, data.data(), sized(data));
  // Moves to bit 3, so the end bits start in the middle of a byte and run up to its end.
  read_bits(&r, 3);
  testing::internal::CaptureStderr();
  h265_read_sei_end_bits(&r);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: bit_equal_to_one is 0!!!!\nWARNING: bit_equal_to_zero is 1!!!!\n"
            "WARNING: bit_equal_to_zero is 1!!!!\n");
  EXPECT_TRUE(byte_aligned(&r));
}

}  // namespace
