/*
 * Writes parameter sets bit by bit from small structs whose defaults describe a valid stream, so
 * that a test sets just the fields it is about. spsBits and ppsUnit append the syntax elements in
 * bitstream order; a trailing step then adds the stop bit and nal puts the header byte in front.
 * The SPS is built in two steps so that a test can append VUI bits before the unit is closed.
 * Values are not checked, which lets tests write ones out of range.
 */
#pragma once
// Hand-made H.264 parameter sets for the tests, with the fields the tests vary.
#include "bit_string.h"

// The defaults give 1920x1080: 120 * 16 = 1920, and 68 * 16 = 1088 less 4 crop units of 2 lines.
struct SpsSpec {
  int profile_idc = 100;
  int constraint_set1_flag = 0;
  int level_idc = 40;
  int id = 0;
  int chroma_format_idc = 1;  // written only for the profiles that carry it
  int bit_depth_luma_minus8 = 0;
  int log2_max_frame_num_minus4 = 0;
  int pic_order_cnt_type = 0;
  int log2_max_pic_order_cnt_lsb_minus4 = 2;
  int width_mbs = 120;
  int height_map_units = 68;
  int frame_mbs_only_flag = 1;
  int crop_bottom = 4;
  bool vui = false;
};

// The chroma block follows with_chroma_block, not the profile, so a test can write it for any
// profile.
inline BitString spsBits(const SpsSpec& s, bool with_chroma_block) {
  BitString b;
  b.byte(static_cast<uint8_t>(s.profile_idc)).u(1, 0).u(1, s.constraint_set1_flag).u(4, 0).u(2, 0);
  b.byte(static_cast<uint8_t>(s.level_idc)).ue(static_cast<uint64_t>(s.id));
  if (with_chroma_block) {
    b.ue(static_cast<uint64_t>(s.chroma_format_idc));
    // separate_colour_plane_flag exists only for 4:4:4.
    if (s.chroma_format_idc == 3) b.flag(false);
    b.ue(static_cast<uint64_t>(s.bit_depth_luma_minus8)).ue(0).flag(false).flag(false);
  }
  b.ue(static_cast<uint64_t>(s.log2_max_frame_num_minus4)).ue(static_cast<uint64_t>(s.pic_order_cnt_type));
  if (s.pic_order_cnt_type == 0) b.ue(static_cast<uint64_t>(s.log2_max_pic_order_cnt_lsb_minus4));
  // Both sizes must be at least 1, since they are written minus 1.
  b.ue(1).flag(false).ue(static_cast<uint64_t>(s.width_mbs - 1)).ue(static_cast<uint64_t>(s.height_map_units - 1));
  b.flag(s.frame_mbs_only_flag != 0);
  if (!s.frame_mbs_only_flag) b.flag(false);
  b.flag(true);  // direct_8x8_inference_flag
  b.flag(s.crop_bottom != 0);
  if (s.crop_bottom) b.ue(0).ue(0).ue(0).ue(static_cast<uint64_t>(s.crop_bottom));
  // With vui set only the flag is written; the caller must append the VUI itself.
  b.flag(s.vui);
  return b;
}

// An SPS unit (nal_ref_idc 3): the header, then the bits of
// seq_parameter_set_rbsp() with their rbsp_trailing_bits().
inline std::vector<uint8_t> spsUnitOf(BitString rbsp) { return rbsp.trailing().nal({0x67}); }

// Knows four profiles with a chroma block; for others use spsBits(s, true) with spsUnitOf.
inline std::vector<uint8_t> spsUnit(const SpsSpec& s) {
  bool chroma = s.profile_idc == 100 || s.profile_idc == 110 || s.profile_idc == 122 || s.profile_idc == 244;
  return spsUnitOf(spsBits(s, chroma));
}

struct PpsSpec {
  int id = 0;
  int sps_id = 0;
  int entropy_coding_mode_flag = 0;
  int bottom_field_pic_order_in_frame_present_flag = 0;
  int num_ref_idx_l0_default_active_minus1 = 0;
  int num_ref_idx_l1_default_active_minus1 = 0;
  int weighted_pred_flag = 0;
  int weighted_bipred_idc = 0;
  int deblocking_filter_control_present_flag = 1;
  int redundant_pic_cnt_present_flag = 0;
  bool trailing_fields = false;  // transform_8x8_mode_flag 1, no scaling matrix, offset -2
};

// The slice group syntax comes from `groups` (num_slice_groups_minus1 and what
// follows it); without it, a single group.
inline std::vector<uint8_t> ppsUnit(const PpsSpec& p, const BitString* groups = nullptr) {
  BitString b;
  b.ue(static_cast<uint64_t>(p.id)).ue(static_cast<uint64_t>(p.sps_id)).flag(p.entropy_coding_mode_flag != 0);
  b.flag(p.bottom_field_pic_order_in_frame_present_flag != 0);
  // *groups must begin with num_slice_groups_minus1, as it replaces that element too.
  if (groups)
    b.append(*groups);
  else
    b.ue(0);
  b.ue(static_cast<uint64_t>(p.num_ref_idx_l0_default_active_minus1))
      .ue(static_cast<uint64_t>(p.num_ref_idx_l1_default_active_minus1))
      .flag(p.weighted_pred_flag != 0)
      .u(2, static_cast<uint64_t>(p.weighted_bipred_idc))
      .se(0)
      .se(0)
      .se(0)
      .flag(p.deblocking_filter_control_present_flag != 0)
      .flag(false)
      .flag(p.redundant_pic_cnt_present_flag != 0);
  // These bits are optional at the end of a PPS; without them the stop bit follows directly.
  if (p.trailing_fields) b.flag(true).flag(false).se(-2);
  return b.trailing().nal({0x68});
}
