// pic_parameter_set_rbsp() and the slice header of the coded slices.
#include <cstdlib>
#include <cstring>

#include "h264_stream.h"
#include "record_reset.h"

// Returns 0 for profiles 66, 77 and 88 when at least one of the constraint flags 0 to 2 is set,
// otherwise 1. Profile 66 with constraint_set1_flag gives 0; profile 100 gives 1 whatever its
// flags are.
int pps_extension_allowed(const H264Stream* h) {
  const H264Sps* sps = h->sps;
  bool constrained_profile = sps->profile_idc == 66 || sps->profile_idc == 77 || sps->profile_idc == 88;
  bool constrained =
      sps->constraint_set0_flag || sps->constraint_set1_flag || sps->constraint_set2_flag;
  return (constrained_profile && constrained) ? 0 : 1;
}

// Fills the table slot named by the set's own id and makes it the current PPS. An id out of range
// returns -1 before h or the table is touched. Later failures return 0 and show only as an overrun
// of the reader, so a caller has to check both.
int read_pic_parameter_set_rbsp(H264Stream* h, BitReader* b) {
  uint32_t pic_parameter_set_id = read_ue(b);
  uint32_t seq_parameter_set_id = read_ue(b);
  // A set whose slices would index past the PPS or SPS table is not stored.
  if (pic_parameter_set_id >= H264_PPS_COUNT || seq_parameter_set_id >= H264_SPS_COUNT) return -1;
  H264Pps* pps = &h->pps_list[pic_parameter_set_id];
  h->pps = pps;
  // The slot may still hold an earlier set with the same id. Many fields below are read only under
  // a condition, and without the reset they would keep that set's values.
  reset_record(pps);
  pps->pic_parameter_set_id = static_cast<int32_t>(pic_parameter_set_id);
  pps->seq_parameter_set_id = static_cast<int32_t>(seq_parameter_set_id);

  auto flag = [b]() { return static_cast<int32_t>(read_bit(b)); };
  auto ue = [b]() { return static_cast<int32_t>(read_ue(b)); };

  pps->entropy_coding_mode_flag = flag();
  h->info->entropy_coding_mode_flag = pps->entropy_coding_mode_flag;
  pps->bottom_field_pic_order_in_frame_present_flag = flag();
  pps->num_slice_groups_minus1 = ue();
  // A huge ue value turns negative when stored as int32_t; the unsigned comparison rejects it
  // together with the plainly too large ones.
  if (static_cast<uint32_t>(pps->num_slice_groups_minus1) >= H264_MAX_SLICE_GROUPS) {
    bit_reader_refuse(b);  // more slice groups than the tables hold (the standard allows 8)
    return 0;
  }
  if (pps->num_slice_groups_minus1 > 0) {
    pps->slice_group_map_type = ue();
    // Types 0 and 2 differ in their loop bounds: type 0 sends a run length for every group, while
    // type 2 sends rectangles for all but the last group, which takes whatever the rectangles
    // leave over. Type 1 has no parameters and falls to the default.
    switch (pps->slice_group_map_type) {
      case 0:
        for (int i = 0; i <= pps->num_slice_groups_minus1; i++) pps->run_length_minus1[i] = ue();
        break;
      case 2:
        for (int i = 0; i < pps->num_slice_groups_minus1; i++) {
          pps->top_left[i] = ue();
          pps->bottom_right[i] = ue();
        }
        break;
      case 3: case 4: case 5:
        pps->slice_group_change_direction_flag = flag();
        pps->slice_group_change_rate_minus1 = ue();
        break;
      case 6: {
        pps->pic_size_in_map_units_minus1 = ue();
        // The width follows from the number of groups, not from the highest id used: three groups
        // (num_slice_groups_minus1 = 2) need 2 bits per entry.
        pps->slice_group_id_bits = h264_ceil_log2(static_cast<uint64_t>(pps->num_slice_groups_minus1) + 1);
        // Going through uint32_t undoes the sign of a large stored value, and the 64-bit sum keeps
        // the + 1 from wrapping to 0.
        uint64_t count = static_cast<uint64_t>(static_cast<uint32_t>(pps->pic_size_in_map_units_minus1)) + 1;
        // Each entry takes at least one bit: more entries than bits left cannot be in the unit.
        if (count > static_cast<uint64_t>(bits_remaining(b))) {
          bit_reader_refuse(b);
          return 0;
        }
        // The check above has to come before this allocation: it limits the entry count to the
        // bits left in the unit, where the coded value alone could ask for billions.
        pps->slice_group_id.assign(count, 0);
        for (uint64_t i = 0; i < count; i++)
          pps->slice_group_id[i] = static_cast<int32_t>(read_bits(b, pps->slice_group_id_bits));
        break;
      }
      default:
        break;
    }
  }
  // Both defaults are stored as read, without a range check. read_slice_header() copies them into
  // slices that do not override them and checks the result before it indexes the weight tables.
  pps->num_ref_idx_l0_default_active_minus1 = ue();
  pps->num_ref_idx_l1_default_active_minus1 = ue();
  pps->weighted_pred_flag = flag();
  pps->weighted_bipred_idc = static_cast<int32_t>(read_bits(b, 2));
  pps->pic_init_qp_minus26 = read_se(b);
  pps->pic_init_qs_minus26 = read_se(b);
  pps->chroma_qp_index_offset = read_se(b);
  pps->deblocking_filter_control_present_flag = flag();
  pps->constrained_intra_pred_flag = flag();
  pps->redundant_pic_cnt_present_flag = flag();
  // The trailing fields are optional even where the profile allows them: a set
  // without them ends here, and its stop bit must not be taken for a flag.
  pps->extension_present = pps_extension_allowed(h) && more_rbsp_data(b) ? 1 : 0;
  if (!pps->extension_present) return 0;
  pps->transform_8x8_mode_flag = flag();
  pps->pic_scaling_matrix_present_flag = flag();
  if (pps->pic_scaling_matrix_present_flag) {
    for (int i = 0; i < 6 + 2 * pps->transform_8x8_mode_flag; i++) {
      pps->pic_scaling_list_present_flag[i] = flag();
      if (!pps->pic_scaling_list_present_flag[i]) continue;
      if (i < 6)
        read_scaling_list(b, pps->ScalingList4x4[i], 16);
      else
        read_scaling_list(b, pps->ScalingList8x8[i - 6], 64);
    }
  }
  pps->second_chroma_qp_index_offset = read_se(b);
  return 0;
}

// Width of slice_group_change_cycle in the slice header. Example: 20 by 15 map units and a rate of
// 10 give size_minus1 = 19 * 15 + 14 = 299 and q = 29; 2^4 - 1 = 15 is not above 29 but 2^5 - 1 =
// 31 is, so the result is 5. The result can exceed 32, which read_bits() then refuses.
int h264_slice_group_change_cycle_bits(const H264Sps* sps, const H264Pps* pps) {
  // Ceil(Log2(PicSizeInMapUnits / SliceGroupChangeRate + 1)) with the division exact,
  // in 64 bits (32-bit targets have no wider type): each factor is up to 2^32, so the
  // size itself may not fit, but size - 1 = (w - 1) * h + (h - 1) does. With
  // q = (size - 1) / rate, Ceil(size / rate) = q + 1 and the bits are the smallest n
  // with 2^n - 1 > q.
  uint64_t height = uint64_t{static_cast<uint32_t>(sps->pic_height_in_map_units_minus1)} + 1;
  uint64_t size_minus1 = uint64_t{static_cast<uint32_t>(sps->pic_width_in_mbs_minus1)} * height + (height - 1);
  uint64_t q = size_minus1 / (uint64_t{static_cast<uint32_t>(pps->slice_group_change_rate_minus1)} + 1);
  int n = 0;
  while (n < 64 && (uint64_t{1} << n) - 1 <= q) n++;
  // The loop stops at 64 because a 64-bit shift by 64 is undefined. At that point 2^64 - 1 exceeds
  // every q but UINT64_MAX, which needs one bit more.
  if (n == 64 && q == UINT64_MAX) n = 65;
  return n;
}

// Appends one list's commands to modification_entries, including the closing entry with value 3.
// Both lists share that vector, so in a B slice that modifies both, the first 3 marks where list 0
// ends and list 1 begins.
static void read_modification_loop(H264SliceHeader* sh, BitReader* b) {
  for (;;) {
    H264RefPicListModEntry e{};
    e.modification_of_pic_nums_idc = static_cast<int32_t>(read_ue(b));
    if (e.modification_of_pic_nums_idc == 0 || e.modification_of_pic_nums_idc == 1)
      e.abs_diff_pic_num_minus1 = static_cast<int32_t>(read_ue(b));
    else if (e.modification_of_pic_nums_idc == 2)
      e.long_term_pic_num = static_cast<int32_t>(read_ue(b));
    sh->modification_entries.push_back(e);
    // Past the end the reader delivers only zeros, so the closing 3 would never come. Without the
    // has_bits() test a truncated header would keep the loop appending entries until memory ran
    // out.
    if (e.modification_of_pic_nums_idc == 3 || !has_bits(b, 1)) break;
  }
}

void read_ref_pic_list_modification(H264Stream* h, BitReader* b) {
  H264SliceHeader* sh = h->slice_header;
  int kind = h264_slice_kind(sh->slice_type);
  if (kind == H264_SLICE_I || kind == H264_SLICE_SI) return;
  sh->ref_pic_list_modification_flag_l0 = static_cast<int32_t>(read_bit(b));
  if (sh->ref_pic_list_modification_flag_l0) read_modification_loop(sh, b);
  if (kind == H264_SLICE_B) {
    sh->ref_pic_list_modification_flag_l1 = static_cast<int32_t>(read_bit(b));
    if (sh->ref_pic_list_modification_flag_l1) read_modification_loop(sh, b);
  }
}

// Needs h->sps and the active reference counts in place, and both counts already checked against
// H264_MAX_REF_IDX, because the loops index the tables without a test of their own. Entries whose
// flag is 0 stay as the header's reset left them; the default weight they imply is not filled in.
int read_pred_weight_table(H264Stream* h, BitReader* b) {
  H264SliceHeader* sh = h->slice_header;
  auto& pwt = sh->pwt;
  // ChromaArrayType rather than chroma_format_idc decides: it is also 0 for 4:4:4 video coded as
  // three separate planes, whose slices carry no chroma weights.
  bool chroma = h->sps->ChromaArrayType != 0;
  pwt.luma_log2_weight_denom = static_cast<int32_t>(read_ue(b));
  if (chroma) pwt.chroma_log2_weight_denom = static_cast<int32_t>(read_ue(b));
  for (int i = 0; i <= sh->num_ref_idx_l0_active_minus1; i++) {
    pwt.luma_weight_l0_flag[i] = static_cast<int32_t>(read_bit(b));
    if (pwt.luma_weight_l0_flag[i]) {
      pwt.luma_weight_l0[i] = read_se(b);
      pwt.luma_offset_l0[i] = read_se(b);
    }
    if (!chroma) continue;
    pwt.chroma_weight_l0_flag[i] = static_cast<int32_t>(read_bit(b));
    if (!pwt.chroma_weight_l0_flag[i]) continue;
    // Index 0 is Cb and 1 is Cr, each with its weight before its offset.
    for (int j = 0; j < 2; j++) {
      pwt.chroma_weight_l0[i][j] = read_se(b);
      pwt.chroma_offset_l0[i][j] = read_se(b);
    }
  }
  // Only B slices have a second list; for P and SP slices the table ends here.
  if (h264_slice_kind(sh->slice_type) != H264_SLICE_B) return 0;
  for (int i = 0; i <= sh->num_ref_idx_l1_active_minus1; i++) {
    pwt.luma_weight_l1_flag[i] = static_cast<int32_t>(read_bit(b));
    if (pwt.luma_weight_l1_flag[i]) {
      pwt.luma_weight_l1[i] = read_se(b);
      pwt.luma_offset_l1[i] = read_se(b);
    }
    if (!chroma) continue;
    pwt.chroma_weight_l1_flag[i] = static_cast<int32_t>(read_bit(b));
    if (!pwt.chroma_weight_l1_flag[i]) continue;
    for (int j = 0; j < 2; j++) {
      pwt.chroma_weight_l1[i][j] = read_se(b);
      pwt.chroma_offset_l1[i][j] = read_se(b);
    }
  }
  return 0;
}

// Called only for units with a nonzero nal_ref_idc. An IDR picture (type 5) has just two flags,
// since it drops all earlier reference pictures and leaves nothing to mark one by one.
void read_dec_ref_pic_marking(H264Stream* h, BitReader* b) {
  H264SliceHeader* sh = h->slice_header;
  if (h->nal->nal_unit_type == 5) {
    sh->no_output_of_prior_pics_flag = static_cast<int32_t>(read_bit(b));
    sh->long_term_reference_flag = static_cast<int32_t>(read_bit(b));
    return;
  }
  sh->adaptive_ref_pic_marking_mode_flag = static_cast<int32_t>(read_bit(b));
  if (!sh->adaptive_ref_pic_marking_mode_flag) return;
  for (;;) {
    H264MmcoEntry e{};
    e.memory_management_control_operation = static_cast<int32_t>(read_ue(b));
    int op = e.memory_management_control_operation;
    // The tests follow the order of the operands in the bitstream. Operation 3 takes two of them,
    // first the picture difference and then the long-term index, so these lines cannot be
    // reordered or turned into an exclusive choice. Operation 5 has none.
    if (op == 1 || op == 3) e.difference_of_pic_nums_minus1 = static_cast<int32_t>(read_ue(b));
    if (op == 2) e.long_term_pic_num = static_cast<int32_t>(read_ue(b));
    if (op == 3 || op == 6) e.long_term_frame_idx = static_cast<int32_t>(read_ue(b));
    if (op == 4) e.max_long_term_frame_idx_plus1 = static_cast<int32_t>(read_ue(b));
    sh->marking_entries.push_back(e);
    // The closing 0 is stored like the other operations. The has_bits() test ends the loop when
    // the data runs out before a 0 is decoded.
    if (op == 0 || !has_bits(b, 1)) break;
  }
}

// Parses the header against the PPS it names and the SPS that one names, since these decide which
// fields exist and how wide some are. It returns 0 in every case; a failure shows only through
// bit_reader_overrun(). Fields that are absent keep the values of the reset.
int read_slice_header(H264Stream* h, BitReader* b) {
  H264SliceHeader* sh = h->slice_header;
  reset_record(sh);
  auto flag = [b]() { return static_cast<int32_t>(read_bit(b)); };
  auto ue = [b]() { return static_cast<int32_t>(read_ue(b)); };

  sh->first_mb_in_slice = ue();
  sh->slice_type = ue();
  sh->pic_parameter_set_id = ue();
  if (static_cast<uint32_t>(sh->pic_parameter_set_id) >= H264_PPS_COUNT) {
    bit_reader_refuse(b);
    return 0;
  }
  const H264Pps* pps = &h->pps_list[sh->pic_parameter_set_id];
  // A stored PPS never refers past the SPS table: its reader refuses such a set.
  const H264Sps* sps = &h->sps_list[pps->seq_parameter_set_id];
  // The helpers below take their sets from h, so both pointers must be switched before
  // read_pred_weight_table() runs. They stay on these sets after the slice.
  h->pps = &h->pps_list[sh->pic_parameter_set_id];
  h->sps = &h->sps_list[pps->seq_parameter_set_id];
  int kind = h264_slice_kind(sh->slice_type);

  if (sps->separate_colour_plane_flag) sh->colour_plane_id = static_cast<int32_t>(read_bits(b, 2));
  // A coded 0 means 4 bits and 12 means 16. The sum is made in 64 bits because the SPS value is
  // stored unchecked. A width of 0 or less skips the field, and one above 32 makes read_bits()
  // refuse the reader.
  sh->frame_num_bits = video_info_wrap(static_cast<int64_t>(sps->log2_max_frame_num_minus4) + 4);
  if (sh->frame_num_bits > 0) sh->frame_num = static_cast<int32_t>(read_bits(b, sh->frame_num_bits));
  if (!sps->frame_mbs_only_flag) {
    sh->field_pic_flag = flag();
    if (sh->field_pic_flag) sh->bottom_field_flag = flag();
  }
  if (h->nal->nal_unit_type == 5) sh->idr_pic_id = ue();
  if (sps->pic_order_cnt_type == 0) {
    sh->pic_order_cnt_lsb_bits = video_info_wrap(static_cast<int64_t>(sps->log2_max_pic_order_cnt_lsb_minus4) + 4);
    if (sh->pic_order_cnt_lsb_bits > 0)
      sh->pic_order_cnt_lsb = static_cast<int32_t>(read_bits(b, sh->pic_order_cnt_lsb_bits));
    // The bottom field's own delta exists only when a whole frame is coded; a single field has
    // just one order count. The same condition guards the second delta of type 1 below.
    if (pps->bottom_field_pic_order_in_frame_present_flag && !sh->field_pic_flag)
      sh->delta_pic_order_cnt_bottom = read_se(b);
  } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
    sh->delta_pic_order_cnt[0] = read_se(b);
    if (pps->bottom_field_pic_order_in_frame_present_flag && !sh->field_pic_flag)
      sh->delta_pic_order_cnt[1] = read_se(b);
  }
  if (pps->redundant_pic_cnt_present_flag) sh->redundant_pic_cnt = ue();
  if (kind == H264_SLICE_B) sh->direct_spatial_mv_pred_flag = flag();
  if (kind == H264_SLICE_P || kind == H264_SLICE_B || kind == H264_SLICE_SP) {
    sh->num_ref_idx_active_override_flag = flag();
    if (sh->num_ref_idx_active_override_flag) {
      sh->num_ref_idx_l0_active_minus1 = ue();
      if (kind == H264_SLICE_B) sh->num_ref_idx_l1_active_minus1 = ue();
    } else {
      // Without an override the slice takes the PPS defaults, so later code can use the slice's
      // counts without knowing where they came from.
      sh->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
      if (kind == H264_SLICE_B) sh->num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
    }
  }
  if (h->nal->nal_unit_type != 20 && h->nal->nal_unit_type != 21) read_ref_pic_list_modification(h, b);
  // For B slices only weighted_bipred_idc 1 sends a table. With 2 the weights are derived from
  // picture distances, and with 0 there are none.
  bool weights = (pps->weighted_pred_flag && (kind == H264_SLICE_P || kind == H264_SLICE_SP)) ||
                 (pps->weighted_bipred_idc == 1 && kind == H264_SLICE_B);
  if (weights) {
    // The weight tables hold 64 entries per list (the standard allows 32).
    if (static_cast<uint32_t>(sh->num_ref_idx_l0_active_minus1) >= H264_MAX_REF_IDX ||
        static_cast<uint32_t>(sh->num_ref_idx_l1_active_minus1) >= H264_MAX_REF_IDX) {
      bit_reader_refuse(b);
      return 0;
    }
    read_pred_weight_table(h, b);
  }
  if (h->nal->nal_ref_idc != 0) read_dec_ref_pic_marking(h, b);
  if (pps->entropy_coding_mode_flag && kind != H264_SLICE_I && kind != H264_SLICE_SI) sh->cabac_init_idc = ue();
  sh->slice_qp_delta = read_se(b);
  if (kind == H264_SLICE_SP) sh->sp_for_switch_flag = flag();
  if (kind == H264_SLICE_SP || kind == H264_SLICE_SI) sh->slice_qs_delta = read_se(b);
  if (pps->deblocking_filter_control_present_flag) {
    sh->disable_deblocking_filter_idc = ue();
    // The value 1 turns the filter off, and then no offsets are in the stream.
    if (sh->disable_deblocking_filter_idc != 1) {
      sh->slice_alpha_c0_offset_div2 = read_se(b);
      sh->slice_beta_offset_div2 = read_se(b);
    }
  }
  // Only map types 3 to 5 describe groups that change from picture to picture, so only they carry
  // a cycle, in a width computed from picture size and change rate.
  if (pps->num_slice_groups_minus1 > 0 && pps->slice_group_map_type >= 3 && pps->slice_group_map_type <= 5) {
    sh->slice_group_change_cycle_bits = h264_slice_group_change_cycle_bits(sps, pps);
    sh->slice_group_change_cycle = static_cast<int32_t>(read_bits(b, sh->slice_group_change_cycle_bits));
  }
  return 0;
}

// Parses the header and, when h->slice_data is set, replaces its bytes with a copy of the RBSP
// after the header. The buffer belongs to slice_data and is freed at the next slice. Every early
// exit below leaves it null with length 0, so no bytes of an earlier slice remain.
int read_slice_layer_rbsp(H264Stream* h, BitReader* b) {
  read_slice_header(h, b);
  H264SliceData* sd = h->slice_data;
  if (!sd) return 0;
  free(sd->bytes);
  sd->bytes = nullptr;
  sd->length = 0;
  // The header was read with only part of the unit unescaped, so b->end is not yet the real end.
  // This must come before the overrun test, which also catches a failed unescape, and before end
  // is used for the length.
  bit_reader_unescape_rest(b);
  if (bit_reader_overrun(b)) return 0;  // the header ran past the data: no slice bytes
  // When the header ends within a byte, the copy starts at the next one. A header that ends in the
  // last byte gives from == end and no copy.
  const uint8_t* from = byte_aligned(b) ? b->pos : b->pos + 1;
  if (from >= b->end) return 0;
  sd->length = static_cast<int32_t>(b->end - from);
  sd->bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(sd->length)));
  if (!sd->bytes) {
    sd->length = 0;
    return 0;
  }
  memcpy(sd->bytes, from, static_cast<size_t>(sd->length));
  return 0;
}
