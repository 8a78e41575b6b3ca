// video_parameter_set_rbsp(), profile_tier_level(), vui_parameters() and
// hrd_parameters().
#include "h265_stream.h"
#include "record_reset.h"

namespace {

// The cast keeps only the low eight bits, so n must not exceed 8; the widest field read through
// this helper here has 6.
uint8_t u8(BitReader* b, int n) { return static_cast<uint8_t>(read_bits(b, n)); }
uint8_t flag(BitReader* b) { return static_cast<uint8_t>(read_bit(b)); }
// Codes are stored signed, so one above INT32_MAX turns negative. Where such a value becomes a
// count, the code below either refuses a negative or converts it back to uint32_t first.
int32_t ue(BitReader* b) { return static_cast<int32_t>(read_ue(b)); }

// n bits (33 to 64), the high part first.
uint64_t read_long(BitReader* b, int n) {
  // The high part gets its own statement because the operands of | have no fixed evaluation order,
  // and two reads in one expression could swap the halves. It is 64 bits wide so that the shift by
  // 32 is defined. For n = 34 it takes 2 bits, then 32: high 1 and low 5 give 0x100000005.
  uint64_t high = read_bits(b, n - 32);
  return (high << 32) | read_bits(b, 32);
}

// The profile part that general and sub-layer profiles share (7.3.3).
struct ProfileFields {
  // Each pointer says where a value goes, so one reader serves both the general members and
  // element i of the sub-layer vectors. Both callers fill the struct by position, so a change of
  // order here must be made there too. compat points to 32 entries.
  uint8_t *space, *tier, *idc, *compat, *progressive, *interlaced, *non_packed, *frame_only;
  uint8_t *max_12bit, *max_10bit, *max_8bit, *max_422, *max_420, *max_mono, *intra, *one_picture, *lower_bit_rate;
  uint64_t *zero_34, *zero_43;
  uint8_t *inbld, *zero_bit;
};

// Takes 88 bits whichever branches run: 8 for space, tier and idc, 32 compatibility flags, 4
// source and constraint flags, 43 in the first branch and 1 in the second. What follows in the
// stream therefore stays aligned for every profile.
void readProfile(const ProfileFields& f, BitReader* b) {
  *f.space = u8(b, 2);
  *f.tier = flag(b);
  *f.idc = u8(b, 5);
  // The first bit read is the flag for profile 0 and lands in bit 31, hence the reversed shift.
  // 0x60000000 sets entries 1 and 2.
  uint32_t compat = read_bits(b, 32);
  for (int j = 0; j < 32; j++) f.compat[j] = static_cast<uint8_t>((compat >> (31 - j)) & 1);
  *f.progressive = flag(b);
  *f.interlaced = flag(b);
  *f.non_packed = flag(b);
  *f.frame_only = flag(b);
  // A range matches through the profile itself or through a compatibility flag, so both must have
  // been read by now. With idc 1 and only flag 2 set, 4 to 7 fails and 1 to 5 succeeds.
  auto profile_or_compatible = [&f](int from, int to) {
    for (int j = from; j <= to; j++)
      if (*f.idc == j || f.compat[j]) return true;
    return false;
  };
  // Both branches take 43 bits, here nine flags and 34 reserved bits. The members of the branch
  // not taken are left as they were.
  if (profile_or_compatible(4, 7)) {
    *f.max_12bit = flag(b);
    *f.max_10bit = flag(b);
    *f.max_8bit = flag(b);
    *f.max_422 = flag(b);
    *f.max_420 = flag(b);
    *f.max_mono = flag(b);
    *f.intra = flag(b);
    *f.one_picture = flag(b);
    *f.lower_bit_rate = flag(b);
    *f.zero_34 = read_long(b, 34);
  } else {
    *f.zero_43 = read_long(b, 43);
  }
  if (profile_or_compatible(1, 5))
    *f.inbld = flag(b);
  else
    *f.zero_bit = flag(b);
}

}  // namespace

// Reads the general profile and level, then the presence flags of the sub-layers, then the data
// those flags announce. Without profilePresentFlag the general profile members are not touched and
// reading starts at the level.
void h265_read_profile_tier_level(H265ProfileTierLevel* p, BitReader* b, int profilePresentFlag,
                                  int maxNumSubLayersMinus1) {
  if (maxNumSubLayersMinus1 < 0) maxNumSubLayersMinus1 = 0;
  if (maxNumSubLayersMinus1 > 7) maxNumSubLayersMinus1 = 7;  // a 3-bit value in every caller
  if (profilePresentFlag) {
    readProfile({&p->general_profile_space, &p->general_tier_flag, &p->general_profile_idc,
                 p->general_profile_compatibility_flag, &p->general_progressive_source_flag,
                 &p->general_interlaced_source_flag, &p->general_non_packed_constraint_flag,
                 &p->general_frame_only_constraint_flag, &p->general_max_12bit_constraint_flag,
                 &p->general_max_10bit_constraint_flag, &p->general_max_8bit_constraint_flag,
                 &p->general_max_422chroma_constraint_flag, &p->general_max_420chroma_constraint_flag,
                 &p->general_max_monochrome_constraint_flag, &p->general_intra_constraint_flag,
                 &p->general_one_picture_only_constraint_flag, &p->general_lower_bit_rate_constraint_flag,
                 &p->general_reserved_zero_34bits, &p->general_reserved_zero_43bits, &p->general_inbld_flag,
                 &p->general_reserved_zero_bit},
                b);
  }
  // The level is coded even when the general profile is absent, so it stands outside the
  // condition.
  p->general_level_idc = static_cast<uint8_t>(read_u8(b));
  // The highest sub-layer has no entry, as the general values describe it. A maxNumSubLayersMinus1
  // of 2 means three sub-layers and entries for 0 and 1.
  size_t n = static_cast<size_t>(maxNumSubLayersMinus1);
  p->sub_layer_profile_present_flag.assign(n, 0);
  p->sub_layer_level_present_flag.assign(n, 0);
  // The flag pairs of all sub-layers come before the first sub-layer profile, so this loop cannot
  // be merged with the one that reads the profiles.
  for (size_t i = 0; i < n; i++) {
    p->sub_layer_profile_present_flag[i] = flag(b);
    p->sub_layer_level_present_flag[i] = flag(b);
  }
  // Pads the flag pairs to eight 2-bit slots: with n = 2, two pairs and six reserved entries make
  // 16 bits. With n = 0 the stream holds neither pairs nor padding.
  if (n > 0)
    for (size_t i = n; i < 8; i++) p->reserved_zero_2bits[i] = u8(b, 2);
  // The lists get their final size before the loop below takes addresses of their elements, since
  // a later resize could move them. Refilling with 0 also drops values of an earlier parse, so a
  // sub-layer without a profile or level reads as 0.
  for (auto* list : {&p->sub_layer_profile_space, &p->sub_layer_tier_flag, &p->sub_layer_profile_idc,
                     &p->sub_layer_progressive_source_flag, &p->sub_layer_interlaced_source_flag,
                     &p->sub_layer_non_packed_constraint_flag, &p->sub_layer_frame_only_constraint_flag,
                     &p->sub_layer_max_12bit_constraint_flag, &p->sub_layer_max_10bit_constraint_flag,
                     &p->sub_layer_max_8bit_constraint_flag, &p->sub_layer_max_422chroma_constraint_flag,
                     &p->sub_layer_max_420chroma_constraint_flag, &p->sub_layer_max_monochrome_constraint_flag,
                     &p->sub_layer_intra_constraint_flag, &p->sub_layer_one_picture_only_constraint_flag,
                     &p->sub_layer_lower_bit_rate_constraint_flag, &p->sub_layer_inbld_flag,
                     &p->sub_layer_reserved_zero_bit, &p->sub_layer_level_idc})
    list->assign(n, 0);
  // These two hold 64-bit elements and so cannot join the list of 8-bit vectors above.
  p->sub_layer_reserved_zero_34bits.assign(n, 0);
  p->sub_layer_reserved_zero_43bits.assign(n, 0);
  // Each inner vector needs all 32 entries in place, because readProfile writes through data()
  // without a size.
  p->sub_layer_profile_compatibility_flag.assign(n, std::vector<uint8_t>(32, 0));
  // Within a sub-layer the profile precedes the level, and either can be missing without the
  // other.
  for (size_t i = 0; i < n; i++) {
    if (p->sub_layer_profile_present_flag[i]) {
      readProfile({&p->sub_layer_profile_space[i], &p->sub_layer_tier_flag[i], &p->sub_layer_profile_idc[i],
                   p->sub_layer_profile_compatibility_flag[i].data(), &p->sub_layer_progressive_source_flag[i],
                   &p->sub_layer_interlaced_source_flag[i], &p->sub_layer_non_packed_constraint_flag[i],
                   &p->sub_layer_frame_only_constraint_flag[i], &p->sub_layer_max_12bit_constraint_flag[i],
                   &p->sub_layer_max_10bit_constraint_flag[i], &p->sub_layer_max_8bit_constraint_flag[i],
                   &p->sub_layer_max_422chroma_constraint_flag[i], &p->sub_layer_max_420chroma_constraint_flag[i],
                   &p->sub_layer_max_monochrome_constraint_flag[i], &p->sub_layer_intra_constraint_flag[i],
                   &p->sub_layer_one_picture_only_constraint_flag[i], &p->sub_layer_lower_bit_rate_constraint_flag[i],
                   &p->sub_layer_reserved_zero_34bits[i], &p->sub_layer_reserved_zero_43bits[i],
                   &p->sub_layer_inbld_flag[i], &p->sub_layer_reserved_zero_bit[i]},
                  b);
    }
    if (p->sub_layer_level_present_flag[i]) p->sub_layer_level_idc[i] = static_cast<uint8_t>(read_u8(b));
  }
}

// Reads cpb_cnt_minus1 + 1 schedules into parallel lists, entry i of each belonging to the same
// schedule.
void h265_read_sub_layer_hrd_parameters(H265SubLayerHrd* sub, BitReader* b, int sub_pic_hrd_params_present_flag,
                                        int cpb_cnt_minus1) {
  // Each sub-layer's values replace those of the one before whole.
  *sub = H265SubLayerHrd{};
  // Tested before the conversion to size_t, where a negative count would become a huge allocation.
  // The refusal leaves the lists empty and puts the reader in the overrun state, which ends the
  // sub-layer loop of h265_read_hrd_parameters.
  if (cpb_cnt_minus1 < 0 || cpb_cnt_minus1 >= H265_MAX_CPB) {
    bit_reader_refuse(b);  // more schedules than the standard allows (32)
    return;
  }
  size_t n = static_cast<size_t>(cpb_cnt_minus1) + 1;
  sub->bit_rate_value_minus1.assign(n, 0);
  sub->cpb_size_value_minus1.assign(n, 0);
  sub->cpb_size_du_value_minus1.assign(n, 0);
  sub->bit_rate_du_value_minus1.assign(n, 0);
  sub->cbr_flag.assign(n, 0);
  for (size_t i = 0; i < n; i++) {
    sub->bit_rate_value_minus1[i] = ue(b);
    sub->cpb_size_value_minus1[i] = ue(b);
    // In this pair the size comes before the rate, the reverse of the pair above. Without
    // sub-picture parameters both entries stay 0.
    if (sub_pic_hrd_params_present_flag) {
      sub->cpb_size_du_value_minus1[i] = ue(b);
      sub->bit_rate_du_value_minus1[i] = ue(b);
    }
    sub->cbr_flag[i] = flag(b);
  }
}

void h265_read_hrd_parameters(H265Hrd* hrd, BitReader* b, int commonInfPresentFlag, int maxNumSubLayersMinus1) {
  // Nothing of an earlier block carries over except the common part, which a
  // block without it takes from the block before (E.2.2).
  if (commonInfPresentFlag) {
    *hrd = H265Hrd{};
  } else {
    // Building a new record and copying only the common part means that every member not named
    // here starts from its default. The caller must pass a record that an earlier block has
    // filled, or there is nothing to inherit.
    H265Hrd fresh{};
    fresh.nal_hrd_parameters_present_flag = hrd->nal_hrd_parameters_present_flag;
    fresh.vcl_hrd_parameters_present_flag = hrd->vcl_hrd_parameters_present_flag;
    fresh.sub_pic_hrd_params_present_flag = hrd->sub_pic_hrd_params_present_flag;
    fresh.tick_divisor_minus2 = hrd->tick_divisor_minus2;
    fresh.du_cpb_removal_delay_increment_length_minus1 = hrd->du_cpb_removal_delay_increment_length_minus1;
    fresh.sub_pic_cpb_params_in_pic_timing_sei_flag = hrd->sub_pic_cpb_params_in_pic_timing_sei_flag;
    fresh.dpb_output_delay_du_length_minus1 = hrd->dpb_output_delay_du_length_minus1;
    fresh.bit_rate_scale = hrd->bit_rate_scale;
    fresh.cpb_size_scale = hrd->cpb_size_scale;
    fresh.cpb_size_du_scale = hrd->cpb_size_du_scale;
    fresh.initial_cpb_removal_delay_length_minus1 = hrd->initial_cpb_removal_delay_length_minus1;
    fresh.au_cpb_removal_delay_length_minus1 = hrd->au_cpb_removal_delay_length_minus1;
    fresh.dpb_output_delay_length_minus1 = hrd->dpb_output_delay_length_minus1;
    *hrd = std::move(fresh);
  }
  if (commonInfPresentFlag) {
    hrd->nal_hrd_parameters_present_flag = flag(b);
    hrd->vcl_hrd_parameters_present_flag = flag(b);
    // With neither NAL nor VCL parameters the common part ends after these two flags, and the
    // lengths and scales keep their defaults.
    if (hrd->nal_hrd_parameters_present_flag || hrd->vcl_hrd_parameters_present_flag) {
      hrd->sub_pic_hrd_params_present_flag = flag(b);
      if (hrd->sub_pic_hrd_params_present_flag) {
        hrd->tick_divisor_minus2 = static_cast<uint8_t>(read_u8(b));
        hrd->du_cpb_removal_delay_increment_length_minus1 = u8(b, 5);
        hrd->sub_pic_cpb_params_in_pic_timing_sei_flag = flag(b);
        hrd->dpb_output_delay_du_length_minus1 = u8(b, 5);
      }
      hrd->bit_rate_scale = u8(b, 4);
      hrd->cpb_size_scale = u8(b, 4);
      // Coded between the two scales and the delay lengths, so it cannot move into the sub-picture
      // block above.
      if (hrd->sub_pic_hrd_params_present_flag) hrd->cpb_size_du_scale = u8(b, 4);
      hrd->initial_cpb_removal_delay_length_minus1 = u8(b, 5);
      hrd->au_cpb_removal_delay_length_minus1 = u8(b, 5);
      hrd->dpb_output_delay_length_minus1 = u8(b, 5);
    }
  }
  // Keeps the lists below at eight entries or fewer, whatever the caller passes.
  if (maxNumSubLayersMinus1 < 0 || maxNumSubLayersMinus1 > 7) maxNumSubLayersMinus1 = 7;
  // Here the highest sub-layer has its own entry, unlike in the profile lists: a value of 2 gives
  // entries 0, 1 and 2.
  size_t n = static_cast<size_t>(maxNumSubLayersMinus1) + 1;
  hrd->fixed_pic_rate_general_flag.assign(n, 0);
  hrd->fixed_pic_rate_within_cvs_flag.assign(n, 0);
  hrd->elemental_duration_in_tc_minus1.assign(n, 0);
  hrd->low_delay_hrd_flag.assign(n, 0);
  hrd->cpb_cnt_minus1.assign(n, 0);
  for (size_t i = 0; i < n; i++) {
    hrd->fixed_pic_rate_general_flag[i] = flag(b);
    // A rate fixed in general is also fixed within the sequence, so the second flag is not coded
    // then and is inferred as 1.
    if (!hrd->fixed_pic_rate_general_flag[i])
      hrd->fixed_pic_rate_within_cvs_flag[i] = flag(b);
    else
      hrd->fixed_pic_rate_within_cvs_flag[i] = 1;
    // Only one of the two is coded: a fixed rate brings a duration and leaves low_delay_hrd_flag
    // at 0, so the schedule count is read next. With low delay set, the count is not coded and
    // stays 0, which means one schedule.
    if (hrd->fixed_pic_rate_within_cvs_flag[i])
      hrd->elemental_duration_in_tc_minus1[i] = ue(b);
    else
      hrd->low_delay_hrd_flag[i] = flag(b);
    if (!hrd->low_delay_hrd_flag[i]) hrd->cpb_cnt_minus1[i] = ue(b);
    // One NAL and one VCL record serve the whole loop, so what remains after it belongs to the
    // last sub-layer read.
    if (hrd->nal_hrd_parameters_present_flag)
      h265_read_sub_layer_hrd_parameters(&hrd->nal_sub_layer_hrd, b, hrd->sub_pic_hrd_params_present_flag,
                                         hrd->cpb_cnt_minus1[i]);
    if (hrd->vcl_hrd_parameters_present_flag)
      h265_read_sub_layer_hrd_parameters(&hrd->vcl_sub_layer_hrd, b, hrd->sub_pic_hrd_params_present_flag,
                                         hrd->cpb_cnt_minus1[i]);
    // Stops once the data has run out or a schedule count was refused; the entries of later
    // sub-layers stay 0.
    if (bit_reader_overrun(b)) return;
  }
}

// Each presence flag decides whether its group is in the stream. Nothing is cleared here, so the
// members of an absent group keep what the caller's record held.
void h265_read_vui_parameters(H265Vui* vui, BitReader* b, int sps_max_sub_layers_minus1) {
  vui->aspect_ratio_info_present_flag = flag(b);
  if (vui->aspect_ratio_info_present_flag) {
    vui->aspect_ratio_idc = static_cast<uint8_t>(read_u8(b));
    if (vui->aspect_ratio_idc == 255) {  // EXTENDED_SAR
      vui->sar_width = static_cast<int32_t>(read_bits(b, 16));
      vui->sar_height = static_cast<int32_t>(read_bits(b, 16));
    }
  }
  vui->overscan_info_present_flag = flag(b);
  if (vui->overscan_info_present_flag) vui->overscan_appropriate_flag = flag(b);
  vui->video_signal_type_present_flag = flag(b);
  if (vui->video_signal_type_present_flag) {
    vui->video_format = u8(b, 3);
    vui->video_full_range_flag = flag(b);
    vui->colour_description_present_flag = flag(b);
    if (vui->colour_description_present_flag) {
      vui->colour_primaries = static_cast<uint8_t>(read_u8(b));
      vui->transfer_characteristics = static_cast<uint8_t>(read_u8(b));
      vui->matrix_coeffs = static_cast<uint8_t>(read_u8(b));
    }
  }
  vui->chroma_loc_info_present_flag = flag(b);
  if (vui->chroma_loc_info_present_flag) {
    vui->chroma_sample_loc_type_top_field = ue(b);
    vui->chroma_sample_loc_type_bottom_field = ue(b);
  }
  vui->neutral_chroma_indication_flag = flag(b);
  vui->field_seq_flag = flag(b);
  vui->frame_field_info_present_flag = flag(b);
  vui->default_display_window_flag = flag(b);
  if (vui->default_display_window_flag) {
    vui->def_disp_win_left_offset = ue(b);
    vui->def_disp_win_right_offset = ue(b);
    vui->def_disp_win_top_offset = ue(b);
    vui->def_disp_win_bottom_offset = ue(b);
  }
  vui->vui_timing_info_present_flag = flag(b);
  if (vui->vui_timing_info_present_flag) {
    vui->vui_num_units_in_tick = read_bits(b, 32);
    vui->vui_time_scale = read_bits(b, 32);
    vui->vui_poc_proportional_to_timing_flag = flag(b);
    if (vui->vui_poc_proportional_to_timing_flag) vui->vui_num_ticks_poc_diff_one_minus1 = ue(b);
    // The HRD flag lies inside the timing group, so a stream without timing information has no HRD
    // block here either.
    vui->vui_hrd_parameters_present_flag = flag(b);
    // The 1 asks for the common part, as this single block has no earlier one to take it from.
    if (vui->vui_hrd_parameters_present_flag)
      h265_read_hrd_parameters(&vui->hrd_parameters, b, 1, sps_max_sub_layers_minus1);
  }
  vui->bitstream_restriction_flag = flag(b);
  if (vui->bitstream_restriction_flag) {
    vui->tiles_fixed_structure_flag = flag(b);
    vui->motion_vectors_over_pic_boundaries_flag = flag(b);
    vui->restricted_ref_pic_lists_flag = flag(b);
    vui->min_spatial_segmentation_idc = ue(b);
    vui->max_bytes_per_pic_denom = ue(b);
    vui->max_bits_per_min_cu_denom = ue(b);
    vui->log2_max_mv_length_horizontal = ue(b);
    vui->log2_max_mv_length_vertical = ue(b);
  }
}

// Stores the set in the slot its id names, makes it the current one and copies profile, level and
// tier to the stream summary. The early returns below leave the later members at their reset
// values.
void h265_read_video_parameter_set_rbsp(H265Stream* h, BitReader* b) {
  // Four bits give 0 to 15, which is the index range vps_list has to cover.
  uint8_t id = u8(b, 4);
  H265Vps* vps = h->vps_list[id];
  h->vps = vps;
  // Resetting in place keeps h->vps and the list entry pointing at the same record. It wipes the
  // id too, so the id is stored afterwards.
  reset_record(vps);
  vps->vps_video_parameter_set_id = id;
  vps->vps_base_layer_internal_flag = flag(b);
  vps->vps_base_layer_available_flag = flag(b);
  vps->vps_max_layers_minus1 = u8(b, 6);
  vps->vps_max_sub_layers_minus1 = u8(b, 3);
  vps->vps_temporal_id_nesting_flag = flag(b);
  vps->vps_reserved_0xffff_16bits = static_cast<int32_t>(read_bits(b, 16));
  h265_read_profile_tier_level(&vps->profile_tier_level, b, 1, vps->vps_max_sub_layers_minus1);
  h->info->profile_idc = vps->profile_tier_level.general_profile_idc;
  h->info->level_idc = vps->profile_tier_level.general_level_idc;
  h->info->tier_flag = vps->profile_tier_level.general_tier_flag;

  vps->vps_sub_layer_ordering_info_present_flag = flag(b);
  int max_sub = vps->vps_max_sub_layers_minus1;
  // Without per-sub-layer information only the highest entry is coded. For max_sub = 2 the loop
  // then reads index 2 alone, and entries 0 and 1 stay 0 instead of receiving a copy.
  for (int i = vps->vps_sub_layer_ordering_info_present_flag ? 0 : max_sub; i <= max_sub; i++) {
    vps->vps_max_dec_pic_buffering_minus1[i] = ue(b);
    vps->vps_max_num_reorder_pics[i] = ue(b);
    vps->vps_max_latency_increase_plus1[i] = ue(b);
  }
  vps->vps_max_layer_id = u8(b, 6);
  vps->vps_num_layer_sets_minus1 = ue(b);
  // Going through uint32_t undoes the signed storage, and the 64-bit addition keeps 0xFFFFFFFF + 1
  // from wrapping to 0 rows.
  uint64_t rows = static_cast<uint64_t>(static_cast<uint32_t>(vps->vps_num_layer_sets_minus1)) + 1;
  // At most 64, so the product below cannot overflow. Three layer sets and a highest layer id of 1
  // give 3 rows of 2 columns, of which 4 bits are coded.
  uint64_t columns = uint64_t{vps->vps_max_layer_id} + 1;
  // Row 0 is not coded; every other entry takes one bit.
  if (!h265_fits(b, (rows - 1) * columns, 1)) return;
  // Allocated only after the size was compared with the data left, so a damaged count cannot
  // demand a huge table. Row 0 stays all 0.
  vps->layer_id_included_flag.assign(rows, std::vector<uint8_t>(columns, 0));
  for (uint64_t i = 1; i < rows; i++)
    for (uint64_t j = 0; j < columns; j++) vps->layer_id_included_flag[i][j] = flag(b);

  vps->vps_timing_info_present_flag = flag(b);
  if (vps->vps_timing_info_present_flag) {
    vps->vps_num_units_in_tick = read_bits(b, 32);
    vps->vps_time_scale = read_bits(b, 32);
    vps->vps_poc_proportional_to_timing_flag = flag(b);
    if (vps->vps_poc_proportional_to_timing_flag) vps->vps_num_ticks_poc_diff_one_minus1 = ue(b);
    vps->vps_num_hrd_parameters = ue(b);
    uint64_t count = static_cast<uint32_t>(vps->vps_num_hrd_parameters);
    // Bounds both lists by the data left before they are allocated.
    if (!h265_fits(b, count, 2)) return;  // an index and at least one HRD bit each
    vps->hrd_layer_set_idx.assign(count, 0);
    vps->cprms_present_flag.assign(count, 0);
    for (uint64_t i = 0; i < count && !bit_reader_overrun(b); i++) {
      vps->hrd_layer_set_idx[i] = ue(b);
      // The first block has no predecessor, so its flag is not coded and counts as 1. All blocks
      // share vps->hrd_parameters: one with flag 0 inherits the common part from the block just
      // read, and only the last remains afterwards.
      vps->cprms_present_flag[i] = i > 0 ? flag(b) : 1;
      h265_read_hrd_parameters(&vps->hrd_parameters, b, vps->cprms_present_flag[i], max_sub);
    }
  }
  vps->vps_extension_flag = flag(b);
  // Extension content is passed over, not stored.
  if (vps->vps_extension_flag) skip_to_end(b);
}
