/*
 * Serialises the records of an H264Stream back into a NAL unit, and finds and checks NAL units in
 * a byte buffer. write_nal_unit puts the header byte in the output, has write_payload build the
 * unescaped payload in a scratch buffer, then lets escape_rbsp copy it behind the header. The
 * parameter set writers take the current h->sps and h->pps, whereas the slice writers look their
 * sets up by id in pps_list and sps_list. Each optional syntax element is written under a
 * condition on earlier fields, so field order and conditions must stay in step with the bitstream
 * syntax. A writer may return -1 after emitting some bits, so its output counts only on success.
 */
#include "h264_writer.h"

#include <cstdlib>
#include <new>

#include "h26x_sei.h"

static void write_flag(BitWriter* w, int32_t flag) { write_bit(w, static_cast<uint32_t>(flag)); }
// The cast keeps the bit pattern, so a field holding -1 goes out as 4294967295 and not as a signed
// code.
static void write_uev(BitWriter* w, int32_t value) { write_ue(w, static_cast<uint32_t>(value)); }

// Writes the single hrd block of the current SPS. write_vui_parameters calls it once for each HRD
// flag that is set.
int write_hrd_parameters(H264Stream* h, BitWriter* w) {
  const auto& hrd = h->sps->hrd;
  // The unsigned cast folds two checks into one: a negative count becomes huge and is refused,
  // leaving 0 to 31, the valid indexes of the H264_MAX_CPB arrays.
  if (static_cast<uint32_t>(hrd.cpb_cnt_minus1) >= H264_MAX_CPB) return -1;
  write_uev(w, hrd.cpb_cnt_minus1);
  write_bits(w, 4, static_cast<uint32_t>(hrd.bit_rate_scale));
  write_bits(w, 4, static_cast<uint32_t>(hrd.cpb_size_scale));
  // The count is stored minus one, so the loop is inclusive: cpb_cnt_minus1 of 0 still writes one
  // entry.
  for (int i = 0; i <= hrd.cpb_cnt_minus1; i++) {
    write_uev(w, hrd.bit_rate_value_minus1[i]);
    write_uev(w, hrd.cpb_size_value_minus1[i]);
    write_flag(w, hrd.cbr_flag[i]);
  }
  write_bits(w, 5, static_cast<uint32_t>(hrd.initial_cpb_removal_delay_length_minus1));
  write_bits(w, 5, static_cast<uint32_t>(hrd.cpb_removal_delay_length_minus1));
  write_bits(w, 5, static_cast<uint32_t>(hrd.dpb_output_delay_length_minus1));
  write_bits(w, 5, static_cast<uint32_t>(hrd.time_offset_length));
  return 0;
}

// Writes the VUI part of the current SPS. Each present flag goes out first and decides whether its
// group follows. It fails only when the HRD block is refused.
int write_vui_parameters(H264Stream* h, BitWriter* w) {
  const auto& vui = h->sps->vui;
  write_flag(w, vui.aspect_ratio_info_present_flag);
  if (vui.aspect_ratio_info_present_flag) {
    write_u8(w, static_cast<uint32_t>(vui.aspect_ratio_idc));
    // 255 is Extended_SAR in the standard, the one code that is followed by an explicit width and
    // height.
    if (vui.aspect_ratio_idc == 255) {
      write_bits(w, 16, static_cast<uint32_t>(vui.sar_width));
      write_bits(w, 16, static_cast<uint32_t>(vui.sar_height));
    }
  }
  write_flag(w, vui.overscan_info_present_flag);
  if (vui.overscan_info_present_flag) write_flag(w, vui.overscan_appropriate_flag);
  write_flag(w, vui.video_signal_type_present_flag);
  if (vui.video_signal_type_present_flag) {
    write_bits(w, 3, static_cast<uint32_t>(vui.video_format));
    write_flag(w, vui.video_full_range_flag);
    write_flag(w, vui.colour_description_present_flag);
    if (vui.colour_description_present_flag) {
      write_u8(w, static_cast<uint32_t>(vui.colour_primaries));
      write_u8(w, static_cast<uint32_t>(vui.transfer_characteristics));
      write_u8(w, static_cast<uint32_t>(vui.matrix_coefficients));
    }
  }
  write_flag(w, vui.chroma_loc_info_present_flag);
  if (vui.chroma_loc_info_present_flag) {
    write_uev(w, vui.chroma_sample_loc_type_top_field);
    write_uev(w, vui.chroma_sample_loc_type_bottom_field);
  }
  write_flag(w, vui.timing_info_present_flag);
  if (vui.timing_info_present_flag) {
    // Full 32-bit fields kept in int32_t: the cast restores values of 2^31 and above, which the
    // record shows as negative.
    write_bits(w, 32, static_cast<uint32_t>(vui.num_units_in_tick));
    write_bits(w, 32, static_cast<uint32_t>(vui.time_scale));
    write_flag(w, vui.fixed_frame_rate_flag);
  }
  write_flag(w, vui.nal_hrd_parameters_present_flag);
  if (vui.nal_hrd_parameters_present_flag && write_hrd_parameters(h, w) < 0) return -1;
  write_flag(w, vui.vcl_hrd_parameters_present_flag);
  // With both flags set, the same hrd block is written twice, since the record has room for one.
  if (vui.vcl_hrd_parameters_present_flag && write_hrd_parameters(h, w) < 0) return -1;
  // One low_delay_hrd_flag serves both HRD kinds, so it appears once if either is present.
  if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag)
    write_flag(w, vui.low_delay_hrd_flag);
  write_flag(w, vui.pic_struct_present_flag);
  write_flag(w, vui.bitstream_restriction_flag);
  if (vui.bitstream_restriction_flag) {
    write_flag(w, vui.motion_vectors_over_pic_boundaries_flag);
    write_uev(w, vui.max_bytes_per_pic_denom);
    write_uev(w, vui.max_bits_per_mb_denom);
    write_uev(w, vui.log2_max_mv_length_horizontal);
    write_uev(w, vui.log2_max_mv_length_vertical);
    write_uev(w, vui.max_num_reorder_frames);
    write_uev(w, vui.max_dec_frame_buffering);
  }
  return 0;
}

// Codes a list as signed differences between neighbours, starting from 8: the values 8, 8, 16 give
// 0, 0, 8. With useDefaultScalingMatrixFlag set, the first difference is -8, which brings the next
// scale to 0 and ends the list after one code.
void write_scaling_list(BitWriter* w, const int32_t* scalingList, int sizeOfScalingList,
                        int useDefaultScalingMatrixFlag) {
  int lastScale = 8;
  int nextScale = 8;
  for (int j = 0; j < sizeOfScalingList; j++) {
    if (nextScale != 0) {
      nextScale = useDefaultScalingMatrixFlag ? 0 : scalingList[j];
      write_se(w, (nextScale - lastScale) % 256);
      // A next scale of 0 is the stop signal, so no further differences may follow it.
      if (nextScale == 0) return;  // the rest of the list repeats the last value
    }
    lastScale = scalingList[j];
  }
}

// Writes h->sps, not an entry chosen by id, so the caller must point h->sps at the wanted record
// first.
int write_seq_parameter_set_rbsp(H264Stream* h, BitWriter* w) {
  const H264Sps* sps = h->sps;
  write_u8(w, static_cast<uint32_t>(sps->profile_idc));
  write_flag(w, sps->constraint_set0_flag);
  write_flag(w, sps->constraint_set1_flag);
  write_flag(w, sps->constraint_set2_flag);
  write_flag(w, sps->constraint_set3_flag);
  write_flag(w, sps->constraint_set4_flag);
  write_flag(w, sps->constraint_set5_flag);
  // Written as zeros whatever the record's reserved_zero_2bits holds.
  write_bits(w, 2, 0);  // reserved_zero_2bits
  write_u8(w, static_cast<uint32_t>(sps->level_idc));
  write_uev(w, sps->seq_parameter_set_id);
  // Other profiles, such as 66 or 77, have no chroma and bit depth fields in their syntax. Writing
  // them there would shift everything after them for a reader.
  if (h264_profile_has_chroma_info(sps->profile_idc)) {
    write_uev(w, sps->chroma_format_idc);
    if (sps->chroma_format_idc == 3) write_flag(w, sps->separate_colour_plane_flag);
    write_uev(w, sps->bit_depth_luma_minus8);
    write_uev(w, sps->bit_depth_chroma_minus8);
    write_flag(w, sps->qpprime_y_zero_transform_bypass_flag);
    write_flag(w, sps->seq_scaling_matrix_present_flag);
    if (sps->seq_scaling_matrix_present_flag) {
      // There are six 4x4 lists followed by 8x8 ones: two normally, six for 4:4:4. Index 7
      // therefore maps to ScalingList8x8[1].
      int lists = sps->chroma_format_idc == 3 ? 12 : 8;
      for (int i = 0; i < lists; i++) {
        write_flag(w, sps->seq_scaling_list_present_flag[i]);
        if (!sps->seq_scaling_list_present_flag[i]) continue;
        if (i < 6)
          write_scaling_list(w, sps->ScalingList4x4[i], 16, 0);
        else
          write_scaling_list(w, sps->ScalingList8x8[i - 6], 64, 0);
      }
    }
  }
  write_uev(w, sps->log2_max_frame_num_minus4);
  write_uev(w, sps->pic_order_cnt_type);
  if (sps->pic_order_cnt_type == 0) {
    write_uev(w, sps->log2_max_pic_order_cnt_lsb_minus4);
  } else if (sps->pic_order_cnt_type == 1) {
    // Checked before the loop indexes offset_for_ref_frame. A negative count turns into a large
    // unsigned value and is refused too, while 256 exactly fills the array.
    if (static_cast<uint32_t>(sps->num_ref_frames_in_pic_order_cnt_cycle) > H264_MAX_POC_CYCLE) return -1;
    write_flag(w, sps->delta_pic_order_always_zero_flag);
    write_se(w, sps->offset_for_non_ref_pic);
    write_se(w, sps->offset_for_top_to_bottom_field);
    write_uev(w, sps->num_ref_frames_in_pic_order_cnt_cycle);
    // Type 2 matches neither branch, as it has no extra fields in the syntax.
    for (int i = 0; i < sps->num_ref_frames_in_pic_order_cnt_cycle; i++) write_se(w, sps->offset_for_ref_frame[i]);
  }
  write_uev(w, sps->max_num_ref_frames);
  write_flag(w, sps->gaps_in_frame_num_value_allowed_flag);
  write_uev(w, sps->pic_width_in_mbs_minus1);
  write_uev(w, sps->pic_height_in_map_units_minus1);
  write_flag(w, sps->frame_mbs_only_flag);
  // The macroblock adaptive flag exists only for streams that may contain fields.
  if (!sps->frame_mbs_only_flag) write_flag(w, sps->mb_adaptive_frame_field_flag);
  write_flag(w, sps->direct_8x8_inference_flag);
  write_flag(w, sps->frame_cropping_flag);
  if (sps->frame_cropping_flag) {
    write_uev(w, sps->frame_crop_left_offset);
    write_uev(w, sps->frame_crop_right_offset);
    write_uev(w, sps->frame_crop_top_offset);
    write_uev(w, sps->frame_crop_bottom_offset);
  }
  write_flag(w, sps->vui_parameters_present_flag);
  if (sps->vui_parameters_present_flag && write_vui_parameters(h, w) < 0) return -1;
  write_rbsp_trailing_bits(w);
  return 0;
}

// Writes h->pps. The record is not const because the type 6 map below may resize slice_group_id.
int write_pic_parameter_set_rbsp(H264Stream* h, BitWriter* w) {
  H264Pps* pps = h->pps;
  // Allows 1 to 8 slice groups. Negative values fail through the unsigned cast, which protects the
  // run_length_minus1, top_left and bottom_right arrays.
  if (static_cast<uint32_t>(pps->num_slice_groups_minus1) >= H264_MAX_SLICE_GROUPS) return -1;
  write_uev(w, pps->pic_parameter_set_id);
  write_uev(w, pps->seq_parameter_set_id);
  write_flag(w, pps->entropy_coding_mode_flag);
  write_flag(w, pps->bottom_field_pic_order_in_frame_present_flag);
  write_uev(w, pps->num_slice_groups_minus1);
  if (pps->num_slice_groups_minus1 > 0) {
    write_uev(w, pps->slice_group_map_type);
    switch (pps->slice_group_map_type) {
      case 0:
        for (int i = 0; i <= pps->num_slice_groups_minus1; i++) write_uev(w, pps->run_length_minus1[i]);
        break;
      case 2:
        // One rectangle fewer than there are groups, hence < where type 0 uses <=: the last group
        // is whatever the rectangles leave uncovered.
        for (int i = 0; i < pps->num_slice_groups_minus1; i++) {
          write_uev(w, pps->top_left[i]);
          write_uev(w, pps->bottom_right[i]);
        }
        break;
      case 3: case 4: case 5:
        write_flag(w, pps->slice_group_change_direction_flag);
        write_uev(w, pps->slice_group_change_rate_minus1);
        break;
      case 6: {
        write_uev(w, pps->pic_size_in_map_units_minus1);
        // Each id takes just enough bits for the number of groups: 3 groups need 2 bits, 8 groups
        // need 3.
        int bits = h264_ceil_log2(static_cast<uint64_t>(pps->num_slice_groups_minus1) + 1);
        // Widened through uint32_t before adding one, so a stored -1 becomes 4294967296 instead of
        // wrapping to 0.
        uint64_t count = static_cast<uint64_t>(static_cast<uint32_t>(pps->pic_size_in_map_units_minus1)) + 1;
        // Each entry takes at least one bit: a list longer than the output cannot fit.
        if (count > static_cast<uint64_t>(w->end - w->start) * 8) return -1;
        // Makes the vector match the declared size: missing ids become group 0 and surplus ones
        // are dropped from the record. This may throw std::bad_alloc, which write_nal_unit
        // catches.
        pps->slice_group_id.resize(count, 0);
        for (uint64_t i = 0; i < count; i++) write_bits(w, bits, static_cast<uint32_t>(pps->slice_group_id[i]));
        break;
      }
      // Type 1 ends up here; its map follows from a formula in the standard and carries no
      // parameters.
      default:
        break;
    }
  }
  write_uev(w, pps->num_ref_idx_l0_default_active_minus1);
  write_uev(w, pps->num_ref_idx_l1_default_active_minus1);
  write_flag(w, pps->weighted_pred_flag);
  write_bits(w, 2, static_cast<uint32_t>(pps->weighted_bipred_idc));
  write_se(w, pps->pic_init_qp_minus26);
  write_se(w, pps->pic_init_qs_minus26);
  write_se(w, pps->chroma_qp_index_offset);
  write_flag(w, pps->deblocking_filter_control_present_flag);
  write_flag(w, pps->constrained_intra_pred_flag);
  write_flag(w, pps->redundant_pic_cnt_present_flag);
  // The extension has no flag of its own in the bitstream. A reader infers it from the data left
  // before the trailing bits, so the record has to remember whether it was there.
  if (pps->extension_present) {
    write_flag(w, pps->transform_8x8_mode_flag);
    write_flag(w, pps->pic_scaling_matrix_present_flag);
    if (pps->pic_scaling_matrix_present_flag) {
      // Six 4x4 lists, plus two 8x8 lists when the 8x8 transform is on: 8 in total, the size of
      // pic_scaling_list_present_flag.
      for (int i = 0; i < 6 + 2 * (pps->transform_8x8_mode_flag ? 1 : 0); i++) {
        write_flag(w, pps->pic_scaling_list_present_flag[i]);
        if (!pps->pic_scaling_list_present_flag[i]) continue;
        if (i < 6)
          write_scaling_list(w, pps->ScalingList4x4[i], 16, 0);
        else
          write_scaling_list(w, pps->ScalingList8x8[i - 6], 64, 0);
      }
    }
    write_se(w, pps->second_chroma_qp_index_offset);
  }
  write_rbsp_trailing_bits(w);
  return 0;
}

// One list's modification entries from index *next on, up to and with the entry
// of idc 3 that closes it (written when the record lacks it).
static void write_modification_list(BitWriter* w, const H264SliceHeader* sh, size_t* next) {
  // Both lists share this one vector. With idc values 0, 3, 1, 3, the first call consumes indexes
  // 0 and 1 and leaves *next at 2, where the second call starts.
  const auto& entries = sh->modification_entries;
  for (; *next < entries.size(); ++*next) {
    const H264RefPicListModEntry& e = entries[*next];
    write_uev(w, e.modification_of_pic_nums_idc);
    if (e.modification_of_pic_nums_idc == 0 || e.modification_of_pic_nums_idc == 1)
      write_uev(w, e.abs_diff_pic_num_minus1);
    else if (e.modification_of_pic_nums_idc == 2)
      write_uev(w, e.long_term_pic_num);
    if (e.modification_of_pic_nums_idc == 3) {
      // Steps past the closing entry so that the next list does not begin with it.
      ++*next;
      return;
    }
  }
  write_uev(w, 3);
}

static void write_ref_pic_list_modification(const H264SliceHeader* sh, BitWriter* w) {
  int kind = h264_slice_kind(sh->slice_type);
  if (kind == H264_SLICE_I || kind == H264_SLICE_SI) return;
  size_t next = 0;
  write_flag(w, sh->ref_pic_list_modification_flag_l0);
  if (sh->ref_pic_list_modification_flag_l0) write_modification_list(w, sh, &next);
  if (kind != H264_SLICE_B) return;
  write_flag(w, sh->ref_pic_list_modification_flag_l1);
  if (sh->ref_pic_list_modification_flag_l1) write_modification_list(w, sh, &next);
}

// Type 5 (IDR) carries two plain flags. Other slices carry either a zero flag or a list of
// operations ended by operation 0.
static void write_dec_ref_pic_marking(const H264Stream* h, const H264SliceHeader* sh, BitWriter* w) {
  if (h->nal->nal_unit_type == 5) {
    write_flag(w, sh->no_output_of_prior_pics_flag);
    write_flag(w, sh->long_term_reference_flag);
    return;
  }
  write_flag(w, sh->adaptive_ref_pic_marking_mode_flag);
  if (!sh->adaptive_ref_pic_marking_mode_flag) return;
  for (const H264MmcoEntry& e : sh->marking_entries) {
    int op = e.memory_management_control_operation;
    write_uev(w, op);
    // The operation decides its operands, and their order matters: operation 3 writes the picture
    // number difference and then the frame index, while 5 writes none.
    if (op == 1 || op == 3) write_uev(w, e.difference_of_pic_nums_minus1);
    if (op == 2) write_uev(w, e.long_term_pic_num);
    if (op == 3 || op == 6) write_uev(w, e.long_term_frame_idx);
    if (op == 4) write_uev(w, e.max_long_term_frame_idx_plus1);
    // The closing 0 has just been written, so any entries after it are ignored. The write after
    // the loop supplies it when the record has none.
    if (op == 0) return;
  }
  write_uev(w, 0);
}

// Writes the weights of one reference list, count entries long; a count of 0 or less writes
// nothing. Weight and offset follow a flag only when it is set. Without chroma, even the chroma
// flag is left out.
static void write_weights(BitWriter* w, bool chroma, int count, const int32_t* luma_flag, const int32_t* luma_weight,
                          const int32_t* luma_offset, const int32_t* chroma_flag, const int32_t (*chroma_weight)[2],
                          const int32_t (*chroma_offset)[2]) {
  for (int i = 0; i < count; i++) {
    write_flag(w, luma_flag[i]);
    if (luma_flag[i]) {
      write_se(w, luma_weight[i]);
      write_se(w, luma_offset[i]);
    }
    if (!chroma) continue;
    write_flag(w, chroma_flag[i]);
    if (!chroma_flag[i]) continue;
    // Index 0 is Cb and index 1 is Cr, each written as weight then offset.
    for (int j = 0; j < 2; j++) {
      write_se(w, chroma_weight[i][j]);
      write_se(w, chroma_offset[i][j]);
    }
  }
}

// Both table ids are used here without a range check, so they must have been validated first, as
// write_slice_header does. It returns -1 before writing any bits when a reference count exceeds
// the arrays.
int write_pred_weight_table(H264Stream* h, BitWriter* w) {
  const H264SliceHeader* sh = h->slice_header;
  const H264Pps* pps = &h->pps_list[sh->pic_parameter_set_id];
  const H264Sps* sps = &h->sps_list[pps->seq_parameter_set_id];
  const auto& pwt = sh->pwt;
  // ChromaArrayType is a derived value that the SPS writer does not emit or compute, so an SPS
  // filled in by hand needs it set. Left at 0, the chroma weights are omitted.
  bool chroma = sps->ChromaArrayType != 0;
  int kind = h264_slice_kind(sh->slice_type);
  // The slice's own counts apply only with the override flag; otherwise the PPS defaults do. The
  // 64-bit sum keeps a stored INT32_MAX from overflowing.
  int64_t l0 = int64_t{sh->num_ref_idx_active_override_flag ? sh->num_ref_idx_l0_active_minus1
                                                            : pps->num_ref_idx_l0_default_active_minus1} + 1;
  int64_t l1 = int64_t{sh->num_ref_idx_active_override_flag ? sh->num_ref_idx_l1_active_minus1
                                                            : pps->num_ref_idx_l1_default_active_minus1} + 1;
  // A stored 63 gives 64 entries and passes, while 64 gives 65 and is refused. The list 1 count
  // matters only for B slices, so a large value elsewhere does no harm.
  if (l0 > H264_MAX_REF_IDX || (kind == H264_SLICE_B && l1 > H264_MAX_REF_IDX)) return -1;
  write_uev(w, pwt.luma_log2_weight_denom);
  if (chroma) write_uev(w, pwt.chroma_log2_weight_denom);
  write_weights(w, chroma, static_cast<int>(l0), pwt.luma_weight_l0_flag, pwt.luma_weight_l0, pwt.luma_offset_l0,
                pwt.chroma_weight_l0_flag, pwt.chroma_weight_l0, pwt.chroma_offset_l0);
  if (kind == H264_SLICE_B)
    write_weights(w, chroma, static_cast<int>(l1), pwt.luma_weight_l1_flag, pwt.luma_weight_l1, pwt.luma_offset_l1,
                  pwt.chroma_weight_l1_flag, pwt.chroma_weight_l1, pwt.chroma_offset_l1);
  return 0;
}

// Writes the header of h->slice_header, resolving slice to PPS to SPS by id in the tables. Both
// ids are checked before the first bit is written, and later steps such as write_pred_weight_table
// rely on that.
int write_slice_header(H264Stream* h, BitWriter* w) {
  const H264SliceHeader* sh = h->slice_header;
  if (static_cast<uint32_t>(sh->pic_parameter_set_id) >= H264_PPS_COUNT) return -1;
  const H264Pps* pps = &h->pps_list[sh->pic_parameter_set_id];
  if (static_cast<uint32_t>(pps->seq_parameter_set_id) >= H264_SPS_COUNT) return -1;
  const H264Sps* sps = &h->sps_list[pps->seq_parameter_set_id];
  int kind = h264_slice_kind(sh->slice_type);

  write_uev(w, sh->first_mb_in_slice);
  write_uev(w, sh->slice_type);
  write_uev(w, sh->pic_parameter_set_id);
  if (sps->separate_colour_plane_flag) write_bits(w, 2, static_cast<uint32_t>(sh->colour_plane_id));
  // The width comes from the SPS, not from the frame_num_bits kept in the slice record: a minus4
  // value of 0 gives 4 bits. The addition is done in 64 bits so it cannot overflow.
  int frame_num_bits = video_info_wrap(int64_t{sps->log2_max_frame_num_minus4} + 4);
  if (frame_num_bits > 0) write_bits(w, frame_num_bits, static_cast<uint32_t>(sh->frame_num));
  if (!sps->frame_mbs_only_flag) {
    write_flag(w, sh->field_pic_flag);
    if (sh->field_pic_flag) write_flag(w, sh->bottom_field_flag);
  }
  if (h->nal->nal_unit_type == 5) write_uev(w, sh->idr_pic_id);
  if (sps->pic_order_cnt_type == 0) {
    int lsb_bits = video_info_wrap(int64_t{sps->log2_max_pic_order_cnt_lsb_minus4} + 4);
    if (lsb_bits > 0) write_bits(w, lsb_bits, static_cast<uint32_t>(sh->pic_order_cnt_lsb));
    // The bottom field delta makes sense only for a whole frame. field_pic_flag is tested even for
    // frame-only streams, where it is not written, so it should then be 0 in the record.
    if (pps->bottom_field_pic_order_in_frame_present_flag && !sh->field_pic_flag)
      write_se(w, sh->delta_pic_order_cnt_bottom);
  } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
    write_se(w, sh->delta_pic_order_cnt[0]);
    if (pps->bottom_field_pic_order_in_frame_present_flag && !sh->field_pic_flag)
      write_se(w, sh->delta_pic_order_cnt[1]);
  }
  if (pps->redundant_pic_cnt_present_flag) write_uev(w, sh->redundant_pic_cnt);
  if (kind == H264_SLICE_B) write_flag(w, sh->direct_spatial_mv_pred_flag);
  if (kind == H264_SLICE_P || kind == H264_SLICE_B || kind == H264_SLICE_SP) {
    write_flag(w, sh->num_ref_idx_active_override_flag);
    if (sh->num_ref_idx_active_override_flag) {
      write_uev(w, sh->num_ref_idx_l0_active_minus1);
      if (kind == H264_SLICE_B) write_uev(w, sh->num_ref_idx_l1_active_minus1);
    }
  }
  // The standard gives types 20 and 21 a different modification syntax. write_payload sends only
  // 1, 5 and 19 this way, so the test matters to direct callers.
  if (h->nal->nal_unit_type != 20 && h->nal->nal_unit_type != 21) write_ref_pic_list_modification(sh, w);
  // Explicit weights only: a weighted_bipred_idc of 2 means implicit weighting, which the decoder
  // derives without a table.
  bool weights = (pps->weighted_pred_flag && (kind == H264_SLICE_P || kind == H264_SLICE_SP)) ||
                 (pps->weighted_bipred_idc == 1 && kind == H264_SLICE_B);
  if (weights && write_pred_weight_table(h, w) < 0) return -1;
  // A nal_ref_idc of 0 marks a non-reference picture, which has no marking syntax.
  if (h->nal->nal_ref_idc != 0) write_dec_ref_pic_marking(h, sh, w);
  if (pps->entropy_coding_mode_flag && kind != H264_SLICE_I && kind != H264_SLICE_SI)
    write_uev(w, sh->cabac_init_idc);
  write_se(w, sh->slice_qp_delta);
  if (kind == H264_SLICE_SP) write_flag(w, sh->sp_for_switch_flag);
  if (kind == H264_SLICE_SP || kind == H264_SLICE_SI) write_se(w, sh->slice_qs_delta);
  if (pps->deblocking_filter_control_present_flag) {
    write_uev(w, sh->disable_deblocking_filter_idc);
    // A value of 1 switches the filter off, so no offsets follow.
    if (sh->disable_deblocking_filter_idc != 1) {
      write_se(w, sh->slice_alpha_c0_offset_div2);
      write_se(w, sh->slice_beta_offset_div2);
    }
  }
  // Only map types 3 to 5 evolve from picture to picture and need a cycle value.
  if (pps->num_slice_groups_minus1 > 0 && pps->slice_group_map_type >= 3 && pps->slice_group_map_type <= 5)
    write_bits(w, h264_slice_group_change_cycle_bits(sps, pps), static_cast<uint32_t>(sh->slice_group_change_cycle));
  return 0;
}

// Writes the header and then the bytes of slice_data, if the user has set it. Those bytes are
// copied as they are, with no trailing bits added, so they must already include their own. Without
// slice_data, the unit is just a header closed by trailing bits.
int write_slice_layer_rbsp(H264Stream* h, BitWriter* w) {
  if (write_slice_header(h, w) < 0) return -1;
  const H264SliceData* sd = h->slice_data;
  if (!sd) {
    write_rbsp_trailing_bits(w);
    return 0;
  }
  // The reader takes the slice bytes from the first byte boundary after the
  // header; the bits up to it are cabac_alignment_one_bit for CABAC, and zeros
  // otherwise, so that reading the output gives the same bytes back.
  const H264Pps* pps = &h->pps_list[h->slice_header->pic_parameter_set_id];
  // The id was range checked by write_slice_header, so the pps_list lookup above stays in bounds.
  uint32_t fill = pps->entropy_coding_mode_flag ? 1 : 0;
  while (!bit_writer_aligned(w)) write_bit(w, fill);
  if (sd->bytes) write_bytes(w, sd->bytes, sd->length);
  return 0;
}

// Writes the payload bytes of h->sei, which the caller must have set. payloadSize must not exceed
// the length of data.
void write_sei_payload(H264Stream* h, BitWriter* w, int /*payloadType*/, int payloadSize) {
  const H264Sei* sei = h->sei;
  if (!sei->data) return;
  for (int i = 0; i < payloadSize; i++) write_u8(w, sei->data[i]);
}

void write_sei_message(H264Stream* h, BitWriter* w) {
  // Type and size use the SEI byte code, a 0xFF for each full 255 and then the remainder: 300
  // becomes FF 2D.
  write_ff_coded_number(w, h->sei->payloadType);
  write_ff_coded_number(w, h->sei->payloadSize);
  write_sei_payload(h, w, h->sei->payloadType, h->sei->payloadSize);
}

int write_sei_rbsp(H264Stream* h, BitWriter* w) {
  // Only messages whose payload bytes were kept can be written faithfully; the
  // others (skipped on reading) are left out rather than filled with zeros.
  int written = 0;
  for (int i = 0; i < h->sei_count; i++) {
    H264Sei* sei = h->sei_list[i];
    // An empty message passes, because it needs no data pointer.
    if (!sei || (sei->payloadSize > 0 && !sei->data)) continue;
    // h->sei serves as the cursor that write_sei_message reads. It is null once the loop is done,
    // even if it pointed at a message before the call.
    h->sei = sei;
    write_sei_message(h, w);
    written++;
  }
  h->sei = nullptr;
  // An SEI unit with no message is not valid, so this fails instead of writing bare trailing bits.
  if (written == 0) return -1;
  write_rbsp_trailing_bits(w);
  return 0;
}

// Three bits plus the stop bit and padding make one byte: a primary_pic_type of 7 gives 0xF0.
void write_access_unit_delimiter_rbsp(H264Stream* h, BitWriter* w) {
  write_bits(w, 3, static_cast<uint32_t>(h->aud->primary_pic_type));
  write_rbsp_trailing_bits(w);
}

void write_filler_data_rbsp(H264Stream* /*h*/, BitWriter* w) {
  while (w->pos < w->end && *w->pos == 0xFF && bit_writer_aligned(w)) write_u8(w, 0xFF);
  write_rbsp_trailing_bits(w);
}

// Copies the payload behind the header byte already in nal[0], inserting 0x03 wherever two zeros
// would be followed by a byte of 3 or less: 00 00 01 becomes 00 00 03 01. On entry *nal_length is
// the capacity; on success it becomes the total length, header included, which is also returned.
// An empty payload gives 1.
int escape_rbsp(const uint8_t* rbsp, int* rbsp_length, uint8_t* nal, int* nal_length) {
  if (*rbsp_length <= 0) {
    *nal_length = 1;
    return 1;
  }
  if (*nal_length < 2) return -1;
  int capacity = *nal_length;
  int j = 1;
  int zeros = 0;
  for (int i = 0; i < *rbsp_length; i++) {
    if (zeros == 2 && rbsp[i] <= 0x03) {
      if (j >= capacity) return -1;
      nal[j++] = 0x03;
      // The inserted byte breaks the run of zeros, so counting restarts with the byte copied next.
      zeros = 0;
    }
    if (j >= capacity) return -1;
    nal[j++] = rbsp[i];
    zeros = rbsp[i] == 0x00 ? zeros + 1 : 0;
  }
  *nal_length = j;
  return j;
}

// Writes the RBSP of the context's nal_unit_type. Returns 1 when written, 0 for a
// type without a writer, -1 when the records cannot be written.
static int write_payload(H264Stream* h, BitWriter* w) {
  switch (h->nal->nal_unit_type) {
    case 1: case 5: case 19:
      return write_slice_layer_rbsp(h, w) < 0 ? -1 : 1;
    case 6:
      return write_sei_rbsp(h, w) < 0 ? -1 : 1;
    case 7:
      return write_seq_parameter_set_rbsp(h, w) < 0 ? -1 : 1;
    case 8:
      return write_pic_parameter_set_rbsp(h, w) < 0 ? -1 : 1;
    case 9:
      write_access_unit_delimiter_rbsp(h, w);
      return 1;
    // End of sequence and end of stream consist of the header byte alone.
    case 10: case 11:
      return 1;
    default:
      return 0;
  }
}

// Returns the bytes written to buf, 0 for a type without a writer, or -1 on failure. buf[0] is set
// before the payload is tried, so it changes even when the result is 0 or -1.
int write_nal_unit(H264Stream* h, uint8_t* buf, int size) {
  if (!h || !h->nal || !buf) return -1;
  const H264Nal* nal = h->nal;
  if (size >= 1)
    buf[0] = static_cast<uint8_t>(((nal->forbidden_zero_bit & 1) << 7) | ((nal->nal_ref_idc & 3) << 5) |
                                  (nal->nal_unit_type & 0x1F));
  // Limits the unescaped payload to three quarters of the output: size 100 allows 75 bytes.
  // Escaping can still outgrow that, since 75 zero bytes need 37 more, so escape_rbsp checks the
  // capacity again.
  int rbsp_capacity = size > 0 ? static_cast<int>((3 * static_cast<int64_t>(size)) / 4) : 0;
  // One spare byte keeps the writer's position one past the end inside the buffer.
  uint8_t* rbsp = static_cast<uint8_t*>(calloc(static_cast<size_t>(rbsp_capacity) + 1, 1));
  if (!rbsp) return -1;
  BitWriter w;
  bit_writer_init(&w, rbsp, rbsp_capacity);
  int result;
  // Caught here so that the scratch buffer is still freed below.
  try {
    result = write_payload(h, &w);
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  if (result > 0) {
    // Overflow is tested once after the whole payload, so individual writes need no check of their
    // own.
    if (bit_writer_overflow(&w) || size < 1) {
      result = -1;
    } else {
      int rbsp_length = bit_writer_length(&w);
      int nal_length = size;
      result = escape_rbsp(rbsp, &rbsp_length, buf, &nal_length);
    }
  }
  free(rbsp);
  return result;
}

// Finds the first unit between start codes and returns its length, or 0 when no start code is
// found. In 00 00 00 01 09 F0 00 00 01 65, *nal_start is 4, *nal_end is 6 and the result is 2.
int locate_nal_unit(const uint8_t* buf, int size, int* nal_start, int* nal_end) {
  *nal_start = 0;
  *nal_end = 0;
  if (!buf || size < 4) return 0;
  auto start_code3 = [buf](int p) { return buf[p] == 0 && buf[p + 1] == 0 && buf[p + 2] == 1; };
  auto start_code4 = [buf](int p) { return buf[p] == 0 && buf[p + 1] == 0 && buf[p + 2] == 0 && buf[p + 3] == 1; };
  int p = 0;
  while (!start_code3(p) && !start_code4(p)) {
    p++;
    if (p + 4 >= size) return 0;
  }
  if (!start_code3(p)) p++;  // four-byte start code
  p += 3;
  *nal_start = p;
  // Three zeros end the unit as well as 00 00 01, since escaping keeps both out of a NAL unit.
  // Zeros ahead of the next start code are thus not counted.
  while (p + 3 <= size && !(buf[p] == 0 && buf[p + 1] == 0 && buf[p + 2] <= 1)) {
    p++;
    if (p + 3 >= size) {
      *nal_end = size;
      // No closing start code was found, so the unit is taken to run to the end of the buffer.
      // Both offsets are usable despite the -1.
      return -1;
    }
  }
  if (p + 3 > size) {
    *nal_end = size;
    return -1;
  }
  *nal_end = p;
  return *nal_end - *nal_start;
}

// Returns the unit type, or -1 when the header breaks a rule. The three fields are stored in
// h->nal either way, overwriting those of the last unit.
int check_nal_unit_header(H264Stream* h, const uint8_t* buf, int size) {
  BitReader b;
  bit_reader_init(&b, buf, size > 0 ? 1 : 0);
  H264Nal* nal = h->nal;
  nal->forbidden_zero_bit = static_cast<int32_t>(read_bits(&b, 1));
  nal->nal_ref_idc = static_cast<int32_t>(read_bits(&b, 2));
  nal->nal_unit_type = static_cast<int32_t>(read_bits(&b, 5));
  int type = nal->nal_unit_type;
  if (nal->forbidden_zero_bit) return -1;
  if (type == 0 || type == 16 || type == 17 || type == 18 || type > 20) return -1;
  // An IDR slice must be a reference, whereas SEI, delimiter, end and filler units must have
  // nal_ref_idc 0.
  if (nal->nal_ref_idc == 0 && type == 5) return -1;
  if (nal->nal_ref_idc != 0 && (type == 6 || type == 9 || type == 10 || type == 11 || type == 12)) return -1;
  return type;
}

int32_t read_ff_coded_number(BitReader* b) { return h26x_read_ff_coded_number(b); }

void read_access_unit_delimiter_rbsp(H264Stream* h, BitReader* b) {
  h->aud->primary_pic_type = static_cast<int32_t>(read_bits(b, 3));
}

// Skips the 0xFF filler and stops at the first other byte, normally the trailing bits, which it
// leaves unread.
void read_filler_data_rbsp(H264Stream* /*h*/, BitReader* b) {
  while (b->pos < b->end && byte_aligned(b) && *b->pos == 0xFF) read_u8(b);
}
