// seq_parameter_set_rbsp(), pic_parameter_set_rbsp() and scaling_list_data().
#include "h265_stream.h"
#include "record_reset.h"

namespace {

// Parses H.265 sequence and picture parameter sets into the context's tables, each under the id it
// carries, and makes the set just read the current one. The record is reset before it is filled,
// so an older set with the same id is replaced even if the new one breaks off halfway. The SPS
// reader also hands picture size, bit depth and tick rate to the shared VideoInfo, and it builds
// the reference picture sets that slice headers later select by index. An id past the table
// returns -1; refused counts further on return 0.
uint8_t u8(BitReader* b, int n) { return static_cast<uint8_t>(read_bits(b, n)); }
uint8_t flag(BitReader* b) { return static_cast<uint8_t>(read_bit(b)); }
int32_t ue(BitReader* b) { return static_cast<int32_t>(read_ue(b)); }

// Cropped picture size (H.265 7.4.3.2, Table 6-1), 64-bit and stored wrapped.
void h265_crop_video_info(H265Stream* h, const H265Sps* sps) {
  VideoInfo* info = h->info;
  info->frame_crop_left_offset = sps->conf_win_left_offset;
  info->frame_crop_right_offset = sps->conf_win_right_offset;
  info->frame_crop_top_offset = sps->conf_win_top_offset;
  info->frame_crop_bottom_offset = sps->conf_win_bottom_offset;
  // Window offsets count chroma units, so 4:2:0 doubles them in both directions and 4:2:2 only
  // horizontally. A 4:2:0 picture of 1920x1088 with a bottom offset of 4 becomes 1088 - 2 * 4 =
  // 1080 lines high.
  int64_t sub_width = 1, sub_height = 1;
  if (!sps->separate_colour_plane_flag && sps->chroma_format_idc == 1) sub_width = sub_height = 2;
  if (!sps->separate_colour_plane_flag && sps->chroma_format_idc == 2) sub_width = 2;
  int64_t width = int64_t{sps->pic_width_in_luma_samples} -
                  sub_width * (int64_t{sps->conf_win_left_offset} + sps->conf_win_right_offset);
  int64_t height = int64_t{sps->pic_height_in_luma_samples} -
                   sub_height * (int64_t{sps->conf_win_top_offset} + sps->conf_win_bottom_offset);
  info->width = video_info_wrap(width);
  info->height = video_info_wrap(height);
}

// A slice header may point at a set of the SPS that is about to be replaced.
void h265_forget_sps_sets(H265Stream* h, const H265Sps* sps) {
  const H265RpsDerived* in_use = h->slice_header->rps_in_use;
  if (!in_use || sps->st_rps.empty()) return;
  // Only a pointer into this SPS's own vector is cleared; one to the header's own set or to
  // another SPS stays valid and is kept.
  if (in_use >= sps->st_rps.data() && in_use < sps->st_rps.data() + sps->st_rps.size())
    h->slice_header->rps_in_use = nullptr;
}

}  // namespace

// A list with prediction mode flag 0 stores only its delta; its coefficients are not filled in
// from the list it refers to. Code that uses ScalingList must look at the flag first.
void h265_read_scaling_list_data(H265ScalingList* sl, BitReader* b) {
  for (int sizeId = 0; sizeId < 4; sizeId++) {
    // The largest size codes only matrices 0 and 3, hence the step of 3.
    for (int matrixId = 0; matrixId < 6; matrixId += (sizeId == 3) ? 3 : 1) {
      sl->scaling_list_pred_mode_flag[sizeId][matrixId] = flag(b);
      if (!sl->scaling_list_pred_mode_flag[sizeId][matrixId]) {
        sl->scaling_list_pred_matrix_id_delta[sizeId][matrixId] = ue(b);
        continue;
      }
      int64_t nextCoef = 8;
      // sizeId 0 gives 1 << 4 = 16 coefficients and sizeId 1 gives 64; sizes 2 and 3 would give
      // 256 and 1024 and are held to 64.
      sl->coefNum = 1 << (4 + (sizeId << 1));
      if (sl->coefNum > 64) sl->coefNum = 64;
      // The two larger sizes carry a separate DC value, which also replaces 8 as the start of the
      // running coefficient. Its table begins at sizeId 2, hence the index shift.
      if (sizeId > 1) {
        sl->scaling_list_dc_coef_minus8[sizeId - 2][matrixId] = read_se(b);
        nextCoef = int64_t{sl->scaling_list_dc_coef_minus8[sizeId - 2][matrixId]} + 8;
      }
      for (int i = 0; i < sl->coefNum; i++) {
        int64_t delta = read_se(b);
        // Each coefficient is the previous one plus a delta, modulo 256. Adding 256 first keeps an
        // ordinary negative step from giving a negative remainder: 8 - 10 + 256 = 254. The 64-bit
        // sum cannot overflow on a large delta.
        nextCoef = (nextCoef + delta + 256) % 256;
        sl->ScalingList[sizeId][matrixId][i] = static_cast<int32_t>(nextCoef);
      }
    }
  }
}

int h265_read_seq_parameter_set_rbsp(H265Stream* h, BitReader* b) {
  // The id comes only after these fields, so they wait in locals until the table slot is known. An
  // id past the table thus leaves the stored sets unchanged.
  uint8_t vps_id = u8(b, 4);
  uint8_t max_sub_layers_minus1 = u8(b, 3);
  uint8_t temporal_id_nesting = flag(b);
  H265ProfileTierLevel ptl{};
  h265_read_profile_tier_level(&ptl, b, 1, max_sub_layers_minus1);
  uint32_t id = read_ue(b);
  if (id >= H265_SPS_COUNT) return -1;  // past the table (the standard allows 0 to 15)

  H265Sps* sps = h->sps_list[id];
  // Must run before the reset, because it compares against the address range of the vector that
  // the reset discards.
  h265_forget_sps_sets(h, sps);
  h->sps = sps;
  reset_record(sps);
  sps->sps_video_parameter_set_id = vps_id;
  sps->sps_max_sub_layers_minus1 = max_sub_layers_minus1;
  sps->sps_temporal_id_nesting_flag = temporal_id_nesting;
  sps->profile_tier_level = std::move(ptl);
  sps->sps_seq_parameter_set_id = static_cast<int32_t>(id);

  sps->chroma_format_idc = ue(b);
  h->info->chroma_format_idc = sps->chroma_format_idc;
  if (sps->chroma_format_idc == 3) sps->separate_colour_plane_flag = flag(b);
  sps->pic_width_in_luma_samples = ue(b);
  sps->pic_height_in_luma_samples = ue(b);
  // The uncropped size is published first; a conformance window, if present, overwrites it below.
  h->info->width = sps->pic_width_in_luma_samples;
  h->info->height = sps->pic_height_in_luma_samples;
  sps->conformance_window_flag = flag(b);
  if (sps->conformance_window_flag) {
    sps->conf_win_left_offset = ue(b);
    sps->conf_win_right_offset = ue(b);
    sps->conf_win_top_offset = ue(b);
    sps->conf_win_bottom_offset = ue(b);
    h265_crop_video_info(h, sps);
  }
  sps->bit_depth_luma_minus8 = ue(b);
  sps->bit_depth_chroma_minus8 = ue(b);
  h->info->bit_depth_luma = video_info_wrap(int64_t{sps->bit_depth_luma_minus8} + 8);
  h->info->bit_depth_chroma = video_info_wrap(int64_t{sps->bit_depth_chroma_minus8} + 8);
  sps->log2_max_pic_order_cnt_lsb_minus4 = ue(b);

  sps->sps_sub_layer_ordering_info_present_flag = flag(b);
  int max_sub = sps->sps_max_sub_layers_minus1;
  // Without per-layer information only the highest sub-layer is coded, and the lower slots keep
  // their reset values. With max_sub 2 the loop then runs for i = 2 alone, otherwise for 0, 1 and
  // 2. max_sub comes from a 3-bit field, so i never passes 7.
  for (int i = sps->sps_sub_layer_ordering_info_present_flag ? 0 : max_sub; i <= max_sub; i++) {
    sps->sps_max_dec_pic_buffering_minus1[i] = ue(b);
    sps->sps_max_num_reorder_pics[i] = ue(b);
    sps->sps_max_latency_increase_plus1[i] = ue(b);
  }
  sps->log2_min_luma_coding_block_size_minus3 = ue(b);
  sps->log2_diff_max_min_luma_coding_block_size = ue(b);
  sps->log2_min_luma_transform_block_size_minus2 = ue(b);
  sps->log2_diff_max_min_luma_transform_block_size = ue(b);
  sps->max_transform_hierarchy_depth_inter = ue(b);
  sps->max_transform_hierarchy_depth_intra = ue(b);
  sps->scaling_list_enabled_flag = flag(b);
  if (sps->scaling_list_enabled_flag) {
    sps->sps_scaling_list_data_present_flag = flag(b);
    if (sps->sps_scaling_list_data_present_flag) h265_read_scaling_list_data(&sps->scaling_list_data, b);
  }
  sps->amp_enabled_flag = flag(b);
  sps->sample_adaptive_offset_enabled_flag = flag(b);
  sps->pcm_enabled_flag = flag(b);
  if (sps->pcm_enabled_flag) {
    sps->pcm_sample_bit_depth_luma_minus1 = u8(b, 4);
    sps->pcm_sample_bit_depth_chroma_minus1 = u8(b, 4);
    sps->log2_min_pcm_luma_coding_block_size_minus3 = ue(b);
    sps->log2_diff_max_min_pcm_luma_coding_block_size = ue(b);
    sps->pcm_loop_filter_disabled_flag = flag(b);
  }
  sps->num_short_term_ref_pic_sets = ue(b);
  if (static_cast<uint32_t>(sps->num_short_term_ref_pic_sets) > H265_MAX_SHORT_TERM_RPS) {
    bit_reader_refuse(b);  // more sets than the standard allows (64)
    return 0;
  }
  size_t sets = static_cast<size_t>(sps->num_short_term_ref_pic_sets);
  // Both lists get their full size before the first set is read, so the references into them stay
  // valid while a set is predicted from an earlier one. If the data runs out, the remaining sets
  // stay empty.
  sps->st_ref_pic_set.assign(sets, H265StRefPicSet{});
  sps->st_rps.assign(sets, H265RpsDerived{});
  for (size_t i = 0; i < sets && !bit_reader_overrun(b); i++)
    h265_read_st_ref_pic_set(b, sps, &sps->st_ref_pic_set[i], &sps->st_rps[i], static_cast<int>(i));

  sps->long_term_ref_pics_present_flag = flag(b);
  if (sps->long_term_ref_pics_present_flag) {
    sps->num_long_term_ref_pics_sps = ue(b);
    if (static_cast<uint32_t>(sps->num_long_term_ref_pics_sps) > H265_MAX_LONG_TERM_SPS) {
      bit_reader_refuse(b);  // more than the standard allows (32)
      return 0;
    }
    size_t n = static_cast<size_t>(sps->num_long_term_ref_pics_sps);
    sps->lt_ref_pic_poc_lsb_sps.assign(n, 0);
    sps->used_by_curr_pic_lt_sps_flag.assign(n, 0);
    for (size_t i = 0; i < n; i++) {
      // The same width as slice_pic_order_cnt_lsb in the slice header, since both hold the low
      // bits of an order count; a stored 4 means 8 bits.
      sps->lt_ref_pic_poc_lsb_sps_length = video_info_wrap(int64_t{sps->log2_max_pic_order_cnt_lsb_minus4} + 4);
      if (sps->lt_ref_pic_poc_lsb_sps_length > 0)
        sps->lt_ref_pic_poc_lsb_sps[i] = static_cast<int32_t>(read_bits(b, sps->lt_ref_pic_poc_lsb_sps_length));
      sps->used_by_curr_pic_lt_sps_flag[i] = flag(b);
    }
  }
  sps->sps_temporal_mvp_enabled_flag = flag(b);
  sps->strong_intra_smoothing_enabled_flag = flag(b);
  sps->vui_parameters_present_flag = flag(b);
  if (sps->vui_parameters_present_flag) {
    h265_read_vui_parameters(&sps->vui, b, sps->sps_max_sub_layers_minus1);
    // The test avoids a division by zero; tick_rate then keeps the value it had. A time scale of
    // 60000 with 1001 units gives about 59.94.
    if (sps->vui.vui_num_units_in_tick != 0)
      h->info->tick_rate =
          static_cast<float>(sps->vui.vui_time_scale) / static_cast<float>(sps->vui.vui_num_units_in_tick);
  }
  sps->sps_extension_present_flag = flag(b);
  if (sps->sps_extension_present_flag) {
    sps->sps_range_extension_flag = flag(b);
    sps->sps_multilayer_extension_flag = flag(b);
    sps->sps_3d_extension_flag = flag(b);
    sps->sps_extension_5bits = u8(b, 5);
  }
  // The extension flags stay 0 when no extension is present, so these tests need not be nested in
  // the block above.
  if (sps->sps_range_extension_flag) {
    sps->transform_skip_rotation_enabled_flag = flag(b);
    sps->transform_skip_context_enabled_flag = flag(b);
    sps->implicit_rdpcm_enabled_flag = flag(b);
    sps->explicit_rdpcm_enabled_flag = flag(b);
    sps->extended_precision_processing_flag = flag(b);
    sps->intra_smoothing_disabled_flag = flag(b);
    sps->high_precision_offsets_enabled_flag = flag(b);
    sps->persistent_rice_adaptation_enabled_flag = flag(b);
    sps->cabac_bypass_alignment_enabled_flag = flag(b);
  }
  if (sps->sps_multilayer_extension_flag) sps->inter_view_mv_vert_constraint_flag = flag(b);
  // Extension data behind these bits is not interpreted, so the reader moves to the end instead of
  // stopping inside it.
  if (sps->sps_extension_5bits) skip_to_end(b);
  return 0;
}

// Stores the SPS id without looking that SPS up, so a PPS may arrive before its SPS. The link is
// followed only when a slice header selects this PPS, and the id is range checked there.
int h265_read_pic_parameter_set_rbsp(H265Stream* h, BitReader* b) {
  uint32_t id = read_ue(b);
  if (id >= H265_PPS_COUNT) return -1;  // past the table (the standard allows 0 to 63)
  H265Pps* pps = h->pps_list[id];
  h->pps = pps;
  reset_record(pps);
  pps->pps_pic_parameter_set_id = static_cast<uint8_t>(id);
  pps->pps_seq_parameter_set_id = static_cast<uint8_t>(read_ue(b));
  pps->dependent_slice_segments_enabled_flag = flag(b);
  pps->output_flag_present_flag = flag(b);
  pps->num_extra_slice_header_bits = u8(b, 3);
  pps->sign_data_hiding_enabled_flag = flag(b);
  pps->cabac_init_present_flag = flag(b);
  pps->num_ref_idx_l0_default_active_minus1 = ue(b);
  pps->num_ref_idx_l1_default_active_minus1 = ue(b);
  pps->init_qp_minus26 = read_se(b);
  pps->constrained_intra_pred_flag = flag(b);
  pps->transform_skip_enabled_flag = flag(b);
  pps->cu_qp_delta_enabled_flag = flag(b);
  if (pps->cu_qp_delta_enabled_flag) pps->diff_cu_qp_delta_depth = ue(b);
  pps->pps_cb_qp_offset = read_se(b);
  pps->pps_cr_qp_offset = read_se(b);
  pps->pps_slice_chroma_qp_offsets_present_flag = flag(b);
  pps->weighted_pred_flag = flag(b);
  pps->weighted_bipred_flag = flag(b);
  pps->transquant_bypass_enabled_flag = flag(b);
  pps->tiles_enabled_flag = flag(b);
  pps->entropy_coding_sync_enabled_flag = flag(b);
  h->info->entropy_coding_mode_flag = pps->entropy_coding_sync_enabled_flag;
  if (pps->tiles_enabled_flag) {
    pps->num_tile_columns_minus1 = ue(b);
    pps->num_tile_rows_minus1 = ue(b);
    pps->uniform_spacing_flag = flag(b);
    if (!pps->uniform_spacing_flag) {
      // The last column and row take what remains and are not coded: num_tile_columns_minus1 3
      // means 4 columns with 3 coded widths.
      uint64_t columns = static_cast<uint32_t>(pps->num_tile_columns_minus1);
      uint64_t rows = static_cast<uint32_t>(pps->num_tile_rows_minus1);
      // Each size takes at least one bit, so the total is tested before the lists are sized. On
      // failure the fields after this point keep their reset values.
      if (!h265_fits(b, columns + rows, 1)) return 0;
      pps->column_width_minus1.assign(columns, 0);
      pps->row_height_minus1.assign(rows, 0);
      for (auto& w : pps->column_width_minus1) w = ue(b);
      for (auto& r : pps->row_height_minus1) r = ue(b);
    }
    pps->loop_filter_across_tiles_enabled_flag = flag(b);
  }
  pps->pps_loop_filter_across_slices_enabled_flag = flag(b);
  pps->deblocking_filter_control_present_flag = flag(b);
  if (pps->deblocking_filter_control_present_flag) {
    pps->deblocking_filter_override_enabled_flag = flag(b);
    pps->pps_deblocking_filter_disabled_flag = flag(b);
    if (!pps->pps_deblocking_filter_disabled_flag) {
      pps->pps_beta_offset_div2 = read_se(b);
      pps->pps_tc_offset_div2 = read_se(b);
    }
  }
  pps->pps_scaling_list_data_present_flag = flag(b);
  if (pps->pps_scaling_list_data_present_flag) h265_read_scaling_list_data(&pps->scaling_list_data, b);
  pps->lists_modification_present_flag = flag(b);
  pps->log2_parallel_merge_level_minus2 = ue(b);
  // This flag, like the other presence flags of the PPS, decides which fields the slice header
  // reader expects; a wrong value would misalign the headers that use this PPS.
  pps->slice_segment_header_extension_present_flag = flag(b);
  pps->pps_extension_present_flag = flag(b);
  if (pps->pps_extension_present_flag) {
    pps->pps_range_extension_flag = flag(b);
    pps->pps_multilayer_extension_flag = flag(b);
    pps->pps_3d_extension_flag = flag(b);
    pps->pps_extension_5bits = u8(b, 5);
  }
  if (pps->pps_range_extension_flag) {
    // Depends on a flag read much earlier in the main part of the PPS, not on one of the
    // extension's own.
    if (pps->transform_skip_enabled_flag) pps->log2_max_transform_skip_block_size_minus2 = ue(b);
    pps->cross_component_prediction_enabled_flag = flag(b);
    pps->chroma_qp_offset_list_enabled_flag = flag(b);
    if (pps->chroma_qp_offset_list_enabled_flag) {
      pps->diff_cu_chroma_qp_offset_depth = ue(b);
      pps->chroma_qp_offset_list_len_minus1 = ue(b);
      // The sum is 64-bit so that the largest 32-bit code cannot wrap to 0 pairs. The minimum of 2
      // bits per pair is one for each offset.
      uint64_t pairs = uint64_t{static_cast<uint32_t>(pps->chroma_qp_offset_list_len_minus1)} + 1;
      if (!h265_fits(b, pairs, 2)) return 0;
      pps->cb_qp_offset_list.assign(pairs, 0);
      pps->cr_qp_offset_list.assign(pairs, 0);
      // Cb and Cr offsets alternate in the stream, so one loop must fill both lists.
      for (uint64_t i = 0; i < pairs; i++) {
        pps->cb_qp_offset_list[i] = read_se(b);
        pps->cr_qp_offset_list[i] = read_se(b);
      }
    }
    pps->log2_sao_offset_scale_luma = ue(b);
    pps->log2_sao_offset_scale_chroma = ue(b);
  }
  if (pps->pps_extension_5bits) skip_to_end(b);
  return 0;
}
