// seq_parameter_set_rbsp() with vui_parameters() and hrd_parameters(), and the
// picture size derived from it.
#include "h264_stream.h"
#include "record_reset.h"

// Each entry is coded as a difference from the one before, starting from 8. Once nextScale becomes
// 0 no more bits are read and the last value fills the rest: deltas 8 and -16 give 16, then 0, so
// all remaining entries are 16. A null list or a size below 1 returns without consuming bits.
void read_scaling_list(BitReader* b, int32_t* scalingList, int sizeOfScalingList) {
  if (!scalingList || sizeOfScalingList < 1) return;
  int lastScale = 8;
  int nextScale = 8;
  for (int j = 0; j < sizeOfScalingList; j++) {
    if (nextScale != 0) {
      // Held in 64 bits so that adding lastScale and 256 to an extreme delta cannot overflow.
      int64_t delta_scale = read_se(b);
      nextScale = static_cast<int>((lastScale + delta_scale + 256) % 256);
    }
    scalingList[j] = nextScale == 0 ? lastScale : nextScale;
    lastScale = scalingList[j];
  }
}

// Fills h->sps->hrd, which the NAL and VCL parameters of the VUI share: when both are present, the
// VCL values are written over the NAL ones. Returns -1 when the schedule count exceeds the table,
// so that the VUI reader stops too.
int read_hrd_parameters(H264Stream* h, BitReader* b) {
  auto& hrd = h->sps->hrd;
  hrd.cpb_cnt_minus1 = static_cast<int32_t>(read_ue(b));
  hrd.bit_rate_scale = static_cast<int32_t>(read_bits(b, 4));
  hrd.cpb_size_scale = static_cast<int32_t>(read_bits(b, 4));
  if (static_cast<uint32_t>(hrd.cpb_cnt_minus1) >= H264_MAX_CPB) {
    bit_reader_refuse(b);  // more schedules than the table holds (the standard allows 32)
    return -1;
  }
  // The count is coded less one, hence the inclusive bound: 0 still means one schedule.
  for (int i = 0; i <= hrd.cpb_cnt_minus1; i++) {
    hrd.bit_rate_value_minus1[i] = static_cast<int32_t>(read_ue(b));
    hrd.cpb_size_value_minus1[i] = static_cast<int32_t>(read_ue(b));
    hrd.cbr_flag[i] = static_cast<int32_t>(read_bit(b));
  }
  hrd.initial_cpb_removal_delay_length_minus1 = static_cast<int32_t>(read_bits(b, 5));
  hrd.cpb_removal_delay_length_minus1 = static_cast<int32_t>(read_bits(b, 5));
  hrd.dpb_output_delay_length_minus1 = static_cast<int32_t>(read_bits(b, 5));
  hrd.time_offset_length = static_cast<int32_t>(read_bits(b, 5));
  return 0;
}

// Reads the optional groups in stream order, each behind its own presence flag, into the current
// SPS. It returns nothing: after a refused HRD block it stops, the later fields keep their reset
// values and the failure shows as an overrun.
void read_vui_parameters(H264Stream* h, BitReader* b) {
  auto& vui = h->sps->vui;
  auto flag = [b]() { return static_cast<int32_t>(read_bit(b)); };
  auto ue = [b]() { return static_cast<int32_t>(read_ue(b)); };
  vui.aspect_ratio_info_present_flag = flag();
  if (vui.aspect_ratio_info_present_flag) {
    vui.aspect_ratio_idc = static_cast<int32_t>(read_u8(b));
    if (vui.aspect_ratio_idc == 255) {  // Extended_SAR
      vui.sar_width = static_cast<int32_t>(read_bits(b, 16));
      vui.sar_height = static_cast<int32_t>(read_bits(b, 16));
    }
  }
  vui.overscan_info_present_flag = flag();
  if (vui.overscan_info_present_flag) vui.overscan_appropriate_flag = flag();
  vui.video_signal_type_present_flag = flag();
  if (vui.video_signal_type_present_flag) {
    vui.video_format = static_cast<int32_t>(read_bits(b, 3));
    vui.video_full_range_flag = flag();
    vui.colour_description_present_flag = flag();
    if (vui.colour_description_present_flag) {
      vui.colour_primaries = static_cast<int32_t>(read_u8(b));
      vui.transfer_characteristics = static_cast<int32_t>(read_u8(b));
      vui.matrix_coefficients = static_cast<int32_t>(read_u8(b));
    }
  }
  vui.chroma_loc_info_present_flag = flag();
  if (vui.chroma_loc_info_present_flag) {
    vui.chroma_sample_loc_type_top_field = ue();
    vui.chroma_sample_loc_type_bottom_field = ue();
  }
  vui.timing_info_present_flag = flag();
  if (vui.timing_info_present_flag) {
    vui.num_units_in_tick = static_cast<int32_t>(read_bits(b, 32));
    vui.time_scale = static_cast<int32_t>(read_bits(b, 32));
    vui.fixed_frame_rate_flag = flag();
  }
  vui.nal_hrd_parameters_present_flag = flag();
  // The call sits behind the && because the block's bits exist only when the flag is set.
  if (vui.nal_hrd_parameters_present_flag && read_hrd_parameters(h, b) < 0) return;
  vui.vcl_hrd_parameters_present_flag = flag();
  if (vui.vcl_hrd_parameters_present_flag && read_hrd_parameters(h, b) < 0) return;
  // One flag serves both HRD blocks, so it is read once, after the second, if either of them was
  // present.
  if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag) vui.low_delay_hrd_flag = flag();
  vui.pic_struct_present_flag = flag();
  vui.bitstream_restriction_flag = flag();
  if (vui.bitstream_restriction_flag) {
    vui.motion_vectors_over_pic_boundaries_flag = flag();
    vui.max_bytes_per_pic_denom = ue();
    vui.max_bits_per_mb_denom = ue();
    vui.log2_max_mv_length_horizontal = ue();
    vui.log2_max_mv_length_vertical = ue();
    vui.max_num_reorder_frames = ue();
    vui.max_dec_frame_buffering = ue();
  }
}

// Picture size and the rest of the summary (H.264 7.4.2.1.1).
static void h264_update_video_info(H264Stream* h) {
  // Example for 1920x1080 in 4:2:0: 120 macroblocks give a width of 1920, and 68 map units of a
  // frame-only stream give 1088 lines. A bottom crop offset of 4 in units of 2 lines removes 8,
  // leaving 1080. The sums run in 64 bits because the SPS fields are not range-checked.
  const H264Sps* sps = h->sps;
  VideoInfo* info = h->info;
  // In a stream that may hold fields, a map unit covers two macroblock rows of the frame, so both
  // the height and the vertical crop unit double.
  int64_t field_factor = 2 - static_cast<int64_t>(sps->frame_mbs_only_flag);
  int64_t width = (static_cast<int64_t>(sps->pic_width_in_mbs_minus1) + 1) * 16;
  int64_t height = field_factor * (static_cast<int64_t>(sps->pic_height_in_map_units_minus1) + 1) * 16;
  // These are copied as coded, in crop units and not in pixels; info->width and info->height
  // already have them taken off.
  info->frame_crop_left_offset = sps->frame_crop_left_offset;
  info->frame_crop_right_offset = sps->frame_crop_right_offset;
  info->frame_crop_top_offset = sps->frame_crop_top_offset;
  info->frame_crop_bottom_offset = sps->frame_crop_bottom_offset;
  if (sps->frame_cropping_flag) {
    // The starting values also serve 4:4:4, which no branch below handles. Subsampled chroma
    // doubles the unit in the direction it is halved, so that a crop never splits a chroma sample.
    int64_t crop_unit_x = 1;
    int64_t crop_unit_y = field_factor;
    if (sps->chroma_format_idc == 0) {
      crop_unit_x = 1;
      crop_unit_y = field_factor;
    } else if (sps->chroma_format_idc == 1) {
      crop_unit_x = 2;
      crop_unit_y = 2 * field_factor;
    } else if (sps->chroma_format_idc == 2) {
      crop_unit_x = 2;
      crop_unit_y = field_factor;
    }
    width -= crop_unit_x * (static_cast<int64_t>(sps->frame_crop_left_offset) + sps->frame_crop_right_offset);
    height -= crop_unit_y * (static_cast<int64_t>(sps->frame_crop_top_offset) + sps->frame_crop_bottom_offset);
  }
  info->width = video_info_wrap(width);
  info->height = video_info_wrap(height);
  info->profile_idc = sps->profile_idc;
  info->level_idc = sps->level_idc;
  info->chroma_format_idc = sps->chroma_format_idc;
  info->bit_depth_luma = video_info_wrap(static_cast<int64_t>(sps->bit_depth_luma_minus8) + 8);
  info->bit_depth_chroma = video_info_wrap(static_cast<int64_t>(sps->bit_depth_chroma_minus8) + 8);
  // The zero test avoids a division by zero; without usable timing tick_rate keeps what it held
  // before. This is the rate of ticks, not frames: H.264 counts two ticks per frame, so 25 frames
  // per second show as 50.
  if (sps->vui_parameters_present_flag && sps->vui.num_units_in_tick != 0) {
    info->tick_rate = static_cast<float>(sps->vui.time_scale) / static_cast<float>(sps->vui.num_units_in_tick);
  }
}

// Stores the set in the slot of its id and makes it the current SPS, then refreshes the summary in
// h->info. Returns -1 only for an id out of range; any later failure returns 0 and shows as an
// overrun.
int read_seq_parameter_set_rbsp(H264Stream* h, BitReader* b) {
  // Profile, constraint flags and level come before the id in the stream, so they wait in locals
  // until the slot is known. A rejected id thus leaves the table and h->sps untouched.
  int32_t profile_idc = static_cast<int32_t>(read_u8(b));
  int32_t constraint_flags[6];
  for (int32_t& f : constraint_flags) f = static_cast<int32_t>(read_bit(b));
  int32_t reserved_zero_2bits = static_cast<int32_t>(read_bits(b, 2));
  int32_t level_idc = static_cast<int32_t>(read_u8(b));
  uint32_t seq_parameter_set_id = read_ue(b);
  if (seq_parameter_set_id >= H264_SPS_COUNT) return -1;

  H264Sps* sps = &h->sps_list[seq_parameter_set_id];
  h->sps = sps;
  reset_record(sps);
  // Profiles that do not send the chroma format are 4:2:0 by definition, so both fields start at 1
  // and are replaced only in the branch below.
  sps->chroma_format_idc = 1;
  sps->ChromaArrayType = 1;
  sps->profile_idc = profile_idc;
  sps->constraint_set0_flag = constraint_flags[0];
  sps->constraint_set1_flag = constraint_flags[1];
  sps->constraint_set2_flag = constraint_flags[2];
  sps->constraint_set3_flag = constraint_flags[3];
  sps->constraint_set4_flag = constraint_flags[4];
  sps->constraint_set5_flag = constraint_flags[5];
  sps->reserved_zero_2bits = reserved_zero_2bits;
  sps->level_idc = level_idc;
  sps->seq_parameter_set_id = static_cast<int32_t>(seq_parameter_set_id);

  auto flag = [b]() { return static_cast<int32_t>(read_bit(b)); };
  auto ue = [b]() { return static_cast<int32_t>(read_ue(b)); };

  if (h264_profile_has_chroma_info(profile_idc)) {
    sps->chroma_format_idc = ue();
    sps->ChromaArrayType = sps->chroma_format_idc;
    if (sps->chroma_format_idc == 3) {
      sps->separate_colour_plane_flag = flag();
      // Each plane is then coded like a monochrome picture. With 0 here, read_pred_weight_table()
      // skips chroma.
      if (sps->separate_colour_plane_flag) sps->ChromaArrayType = 0;
    }
    sps->bit_depth_luma_minus8 = ue();
    sps->bit_depth_chroma_minus8 = ue();
    sps->qpprime_y_zero_transform_bypass_flag = flag();
    sps->seq_scaling_matrix_present_flag = flag();
    if (sps->seq_scaling_matrix_present_flag) {
      // Six 4x4 lists come first, then the 8x8 ones: six for 4:4:4, otherwise two. That is why
      // index 6 maps to ScalingList8x8[0].
      int lists = sps->chroma_format_idc == 3 ? 12 : 8;
      for (int i = 0; i < lists; i++) {
        sps->seq_scaling_list_present_flag[i] = flag();
        if (!sps->seq_scaling_list_present_flag[i]) continue;
        if (i < 6)
          read_scaling_list(b, sps->ScalingList4x4[i], 16);
        else
          read_scaling_list(b, sps->ScalingList8x8[i - 6], 64);
      }
    }
  }
  sps->log2_max_frame_num_minus4 = ue();
  sps->pic_order_cnt_type = ue();
  // Type 2 derives the order from frame_num and has no fields here.
  if (sps->pic_order_cnt_type == 0) {
    sps->log2_max_pic_order_cnt_lsb_minus4 = ue();
  } else if (sps->pic_order_cnt_type == 1) {
    sps->delta_pic_order_always_zero_flag = flag();
    sps->offset_for_non_ref_pic = read_se(b);
    sps->offset_for_top_to_bottom_field = read_se(b);
    sps->num_ref_frames_in_pic_order_cnt_cycle = ue();
    // This is a plain count and not a count less one, so a value equal to the limit is accepted.
    // The unsigned cast catches values that turned negative.
    if (static_cast<uint32_t>(sps->num_ref_frames_in_pic_order_cnt_cycle) > H264_MAX_POC_CYCLE) {
      bit_reader_refuse(b);  // longer than the table (the standard allows 255)
      return 0;
    }
    for (int i = 0; i < sps->num_ref_frames_in_pic_order_cnt_cycle; i++) sps->offset_for_ref_frame[i] = read_se(b);
  }
  sps->max_num_ref_frames = ue();
  sps->gaps_in_frame_num_value_allowed_flag = flag();
  sps->pic_width_in_mbs_minus1 = ue();
  sps->pic_height_in_map_units_minus1 = ue();
  sps->frame_mbs_only_flag = flag();
  if (!sps->frame_mbs_only_flag) sps->mb_adaptive_frame_field_flag = flag();
  sps->direct_8x8_inference_flag = flag();
  sps->frame_cropping_flag = flag();
  if (sps->frame_cropping_flag) {
    sps->frame_crop_left_offset = ue();
    sps->frame_crop_right_offset = ue();
    sps->frame_crop_top_offset = ue();
    sps->frame_crop_bottom_offset = ue();
  }
  sps->vui_parameters_present_flag = flag();
  if (sps->vui_parameters_present_flag) read_vui_parameters(h, b);
  // Runs after the VUI because the tick rate comes from it. The early return for an oversized
  // order count cycle skips this, so info then keeps the earlier summary.
  h264_update_video_info(h);
  return 0;
}
