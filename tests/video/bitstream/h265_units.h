#pragma once
// Hand-made H.265 units for the tests: any unit from its RBSP bits, and parameter
// sets with the fields the tests vary.
#include <functional>

#include "bit_string.h"

// nal_unit_type of the units the tests make.
enum {
  TRAIL_R = 1,
  IDR_W_RADL = 19,
  VPS_NUT = 32,
  SPS_NUT = 33,
  PPS_NUT = 34,
  PREFIX_SEI_NUT = 39,
  SUFFIX_SEI_NUT = 40,
};

// A unit of layer 0 and temporal id 0: its header, then the RBSP bits with
// their rbsp_trailing_bits().
inline std::vector<uint8_t> h265Unit(int nal_unit_type, BitString rbsp) {
  return rbsp.trailing().nal({static_cast<uint8_t>(nal_unit_type << 1), 0x01});
}

// profile_tier_level(1, maxNumSubLayersMinus1) of a Main profile stream whose
// sub-layers carry only a level.
inline void ptlBits(BitString& b, int maxNumSubLayersMinus1, int level_idc = 93, int tier = 0) {
  b.u(2, 0).u(1, static_cast<uint64_t>(tier)).u(5, 1);
  b.u(32, 0x60000000);  // compatible with profiles 1 and 2
  b.text("1 0 0 1").u(43, 0).u(1, 0);
  b.byte(static_cast<uint8_t>(level_idc));
  for (int i = 0; i < maxNumSubLayersMinus1; i++) b.flag(false).flag(true);
  if (maxNumSubLayersMinus1 > 0)
    for (int i = maxNumSubLayersMinus1; i < 8; i++) b.u(2, 0);
  for (int i = 0; i < maxNumSubLayersMinus1; i++) b.byte(static_cast<uint8_t>(level_idc - 3 * (i + 1)));
}

struct Sps265 {
  int id = 0;
  int max_sub_layers_minus1 = 0;
  int chroma_format_idc = 1;
  int width = 1920;
  int height = 1088;
  bool window = true;
  int win_bottom = 4;
  int log2_poc_lsb_minus4 = 4;
  int log2_min_cb_minus3 = 0;
  int log2_diff_max_min_cb = 3;  // 64x64 coding tree blocks
  bool sao = true;
  bool temporal_mvp = true;
};

// seq_parameter_set_rbsp() up to num_short_term_ref_pic_sets (not included).
inline BitString sps265Head(const Sps265& s) {
  BitString b;
  b.u(4, 0).u(3, static_cast<uint64_t>(s.max_sub_layers_minus1)).flag(true);
  ptlBits(b, s.max_sub_layers_minus1);
  b.ue(static_cast<uint64_t>(s.id)).ue(static_cast<uint64_t>(s.chroma_format_idc));
  if (s.chroma_format_idc == 3) b.flag(false);
  b.ue(static_cast<uint64_t>(s.width)).ue(static_cast<uint64_t>(s.height)).flag(s.window);
  if (s.window) b.ue(0).ue(0).ue(0).ue(static_cast<uint64_t>(s.win_bottom));
  b.ue(0).ue(0).ue(static_cast<uint64_t>(s.log2_poc_lsb_minus4));
  b.flag(true);
  for (int i = 0; i <= s.max_sub_layers_minus1; i++) b.ue(static_cast<uint64_t>(4 + i)).ue(static_cast<uint64_t>(i)).ue(0);
  b.ue(static_cast<uint64_t>(s.log2_min_cb_minus3)).ue(static_cast<uint64_t>(s.log2_diff_max_min_cb)).ue(0).ue(3).ue(1).ue(1);
  b.flag(false).flag(false).flag(s.sao).flag(false);  // scaling lists, amp, SAO, PCM
  return b;
}

// The end of an SPS after the long-term part: temporal MVP, strong intra
// smoothing, no VUI, no extension.
inline BitString& sps265Tail(BitString& b, const Sps265& s) {
  return b.flag(s.temporal_mvp).flag(true).flag(false).flag(false);
}

// A whole SPS with the given short-term sets (each the bits of one
// st_ref_pic_set()) and no long-term pictures.
inline std::vector<uint8_t> sps265Unit(const Sps265& s, const std::vector<BitString>& sets = {}) {
  BitString b = sps265Head(s);
  b.ue(sets.size());
  for (const BitString& set : sets) b.append(set);
  b.flag(false);
  sps265Tail(b, s);
  return h265Unit(SPS_NUT, b);
}

// An explicit st_ref_pic_set(): negative deltas (each minus 1) and positive ones,
// all used by the current picture. idx > 0 adds inter_ref_pic_set_prediction_flag 0.
inline BitString explicitSet(int idx, const std::vector<int>& neg, const std::vector<int>& pos) {
  BitString b;
  if (idx != 0) b.flag(false);
  b.ue(neg.size()).ue(pos.size());
  for (int d : neg) b.ue(static_cast<uint64_t>(d)).flag(true);
  for (int d : pos) b.ue(static_cast<uint64_t>(d)).flag(true);
  return b;
}

struct Pps265 {
  int id = 0;
  int sps_id = 0;
  bool dependent_slices = false;
  int extra_slice_header_bits = 0;
  bool cabac_init_present = false;
  int l0_default = 0;
  int l1_default = 0;
  bool weighted_pred = false;
  bool tiles = false;
  bool entropy_sync = false;
  bool lists_modification = false;
  // Bits in place of the tiles, deblocking and scaling part when set.
  std::function<void(BitString&)> middle;
};

inline std::vector<uint8_t> pps265Unit(const Pps265& p) {
  BitString b;
  b.ue(static_cast<uint64_t>(p.id)).ue(static_cast<uint64_t>(p.sps_id)).flag(p.dependent_slices).flag(false);
  b.u(3, static_cast<uint64_t>(p.extra_slice_header_bits)).flag(false).flag(p.cabac_init_present);
  b.ue(static_cast<uint64_t>(p.l0_default)).ue(static_cast<uint64_t>(p.l1_default)).se(0);
  b.flag(false).flag(false).flag(false).se(0).se(0).flag(false);
  b.flag(p.weighted_pred).flag(false).flag(false).flag(p.tiles).flag(p.entropy_sync);
  if (p.middle) {
    p.middle(b);
  } else {
    if (p.tiles) b.ue(1).ue(1).flag(true).flag(true);
    b.flag(true).flag(false).flag(false);  // loop filter across slices, no deblocking control, no scaling
  }
  b.flag(p.lists_modification).ue(0).flag(false).flag(false);
  return h265Unit(PPS_NUT, b);
}
