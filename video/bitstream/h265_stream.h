/*
 * Defines the records that hold parsed H.265 syntax and the functions that fill them. A caller
 * creates one H265Stream, feeds it NAL units in bitstream order, and after each call looks at
 * nal->nal_unit_type to know what nal->payload_record points to. Parameter sets are kept in lists
 * across calls, because a slice header names a PPS, which names an SPS, and the widths and
 * presence of many slice fields depend on both. The slice header and access unit delimiter have
 * one record each, so the next unit of that kind overwrites the last.
 */
#pragma once
// H.265 (ITU-T H.265) bitstream parser: one NAL unit at a time into plain records
// whose fields bear the standard's syntax element names, beside the H.264 parser
// and on the same bit reader. It reads; it never decodes pictures. Values are
// kept as read: only what would index past a table or list, or size memory beyond
// what the unit can hold, is refused (the unit then reads as failed, -1).
#include <cstdint>
#include <vector>

#include "bit_reader.h"
#include "video_info.h"

enum {
  // These sizes bound arrays indexed by ids from the stream, so an id must be checked against them
  // before use. The VPS id is a 4-bit field, which 16 slots cover completely.
  H265_VPS_COUNT = 16,
  H265_SPS_COUNT = 32,
  H265_PPS_COUNT = 256,
  // The sub-layer count is coded as a 3-bit value minus 1, so 7 + 1 = 8 is the largest a stream
  // can express.
  H265_MAX_SUB_LAYERS = 8,
  H265_MAX_LIST_ENTRIES = 32,   // list_entry_l0/l1
  H265_MAX_RPS_PICS = 101,      // UsedByCurrPic slots of one reference picture set
  H265_MAX_SHORT_TERM_RPS = 64,
  H265_MAX_LONG_TERM_SPS = 32,
  H265_MAX_CPB = 32,
};

// The numbers are the coded slice_type values, so the field can be compared with them directly.
// H.264 numbers P as 0 and B as 1, so the two parsers cannot share these constants.
enum { H265_SLICE_B = 0, H265_SLICE_P = 1, H265_SLICE_I = 2 };

struct H265Nal {
  int32_t forbidden_zero_bit;
  int32_t nal_unit_type;
  int32_t nuh_layer_id;
  int32_t nuh_temporal_id_plus1;
  // Borrowed from the stream and not to be freed by the caller. It is cleared at the start of each
  // unit, and h265_read_payload sets it for slices, SPS, PPS, access unit delimiters and SEI but
  // not for a VPS, which is reached through H265Stream::vps.
  void* payload_record;
  // The sizeof of the record in memory, not a byte count from the stream. Several records hold
  // vectors, so copying this many raw bytes does not give a usable copy.
  int32_t payload_record_size;
};

struct H265Aud {
  uint8_t pic_type;
};

// The general_ fields describe the whole stream, while the sub_layer_ vectors hold the same set of
// values per temporal sub-layer. A sub-layer's profile and level values are coded only when its
// two present flags say so.
struct H265ProfileTierLevel {
  uint8_t general_profile_space;
  uint8_t general_tier_flag;
  uint8_t general_profile_idc;
  uint8_t general_profile_compatibility_flag[32];
  uint8_t general_progressive_source_flag;
  uint8_t general_interlaced_source_flag;
  uint8_t general_non_packed_constraint_flag;
  uint8_t general_frame_only_constraint_flag;
  uint8_t general_max_12bit_constraint_flag;
  uint8_t general_max_10bit_constraint_flag;
  uint8_t general_max_8bit_constraint_flag;
  uint8_t general_max_422chroma_constraint_flag;
  uint8_t general_max_420chroma_constraint_flag;
  uint8_t general_max_monochrome_constraint_flag;
  uint8_t general_intra_constraint_flag;
  uint8_t general_one_picture_only_constraint_flag;
  uint8_t general_lower_bit_rate_constraint_flag;
  // 34 and 43 bits do not fit a 32-bit integer, hence the 64-bit type here and in the sub-layer
  // vectors.
  uint64_t general_reserved_zero_34bits;
  uint64_t general_reserved_zero_43bits;
  uint8_t general_inbld_flag;
  uint8_t general_reserved_zero_bit;
  uint8_t general_level_idc;
  std::vector<uint8_t> sub_layer_profile_present_flag;
  std::vector<uint8_t> sub_layer_level_present_flag;
  // Padding that brings the sub-layer present flags to 16 bits. With maxNumSubLayersMinus1 = 2
  // there are 2 * 2 flag bits, and positions 2 to 7 add 6 * 2 more.
  uint8_t reserved_zero_2bits[8];
  std::vector<uint8_t> sub_layer_profile_space;
  std::vector<uint8_t> sub_layer_tier_flag;
  std::vector<uint8_t> sub_layer_profile_idc;
  // The outer index is the sub-layer, the inner one the profile number, as in the 32-entry general
  // array.
  std::vector<std::vector<uint8_t>> sub_layer_profile_compatibility_flag;
  std::vector<uint8_t> sub_layer_progressive_source_flag;
  std::vector<uint8_t> sub_layer_interlaced_source_flag;
  std::vector<uint8_t> sub_layer_non_packed_constraint_flag;
  std::vector<uint8_t> sub_layer_frame_only_constraint_flag;
  std::vector<uint8_t> sub_layer_max_12bit_constraint_flag;
  std::vector<uint8_t> sub_layer_max_10bit_constraint_flag;
  std::vector<uint8_t> sub_layer_max_8bit_constraint_flag;
  std::vector<uint8_t> sub_layer_max_422chroma_constraint_flag;
  std::vector<uint8_t> sub_layer_max_420chroma_constraint_flag;
  std::vector<uint8_t> sub_layer_max_monochrome_constraint_flag;
  std::vector<uint8_t> sub_layer_intra_constraint_flag;
  std::vector<uint8_t> sub_layer_one_picture_only_constraint_flag;
  std::vector<uint8_t> sub_layer_lower_bit_rate_constraint_flag;
  std::vector<uint64_t> sub_layer_reserved_zero_34bits;
  std::vector<uint64_t> sub_layer_reserved_zero_43bits;
  std::vector<uint8_t> sub_layer_inbld_flag;
  std::vector<uint8_t> sub_layer_reserved_zero_bit;
  std::vector<uint8_t> sub_layer_level_idc;
};

// Each vector is indexed by coded picture buffer, with cpb_cnt_minus1 + 1 entries coded. The two
// _du_ vectors have data only when sub_pic_hrd_params_present_flag is set.
struct H265SubLayerHrd {
  std::vector<int32_t> bit_rate_value_minus1;
  std::vector<int32_t> cpb_size_value_minus1;
  std::vector<int32_t> cpb_size_du_value_minus1;
  std::vector<int32_t> bit_rate_du_value_minus1;
  std::vector<uint8_t> cbr_flag;
};

struct H265Hrd {
  uint8_t nal_hrd_parameters_present_flag;
  uint8_t vcl_hrd_parameters_present_flag;
  uint8_t sub_pic_hrd_params_present_flag;
  uint8_t tick_divisor_minus2;
  uint8_t du_cpb_removal_delay_increment_length_minus1;
  uint8_t sub_pic_cpb_params_in_pic_timing_sei_flag;
  uint8_t dpb_output_delay_du_length_minus1;
  // A shift applied to the sub-layer values: the bit rate is (bit_rate_value_minus1 + 1) * 2^(6 +
  // bit_rate_scale). A value of 15624 with scale 0 gives 15625 * 64 = 1,000,000 bits per second.
  uint8_t bit_rate_scale;
  // Works like bit_rate_scale but with base exponent 4, so a coded size of 0 with scale 0 means 16
  // bits.
  uint8_t cpb_size_scale;
  uint8_t cpb_size_du_scale;
  uint8_t initial_cpb_removal_delay_length_minus1;
  uint8_t au_cpb_removal_delay_length_minus1;
  uint8_t dpb_output_delay_length_minus1;
  // This vector and the four after it are indexed by temporal sub-layer, not by buffer.
  std::vector<uint8_t> fixed_pic_rate_general_flag;
  std::vector<uint8_t> fixed_pic_rate_within_cvs_flag;
  std::vector<int32_t> elemental_duration_in_tc_minus1;
  std::vector<uint8_t> low_delay_hrd_flag;
  std::vector<int32_t> cpb_cnt_minus1;
  H265SubLayerHrd nal_sub_layer_hrd;
  H265SubLayerHrd vcl_sub_layer_hrd;
};

struct H265Vui {
  uint8_t aspect_ratio_info_present_flag;
  uint8_t aspect_ratio_idc;
  // sar_width and sar_height are coded only when aspect_ratio_idc is 255; other values select a
  // ratio from the standard's table.
  int32_t sar_width;
  int32_t sar_height;
  uint8_t overscan_info_present_flag;
  uint8_t overscan_appropriate_flag;
  uint8_t video_signal_type_present_flag;
  uint8_t video_format;
  uint8_t video_full_range_flag;
  uint8_t colour_description_present_flag;
  uint8_t colour_primaries;
  uint8_t transfer_characteristics;
  uint8_t matrix_coeffs;
  uint8_t chroma_loc_info_present_flag;
  int32_t chroma_sample_loc_type_top_field;
  int32_t chroma_sample_loc_type_bottom_field;
  uint8_t neutral_chroma_indication_flag;
  uint8_t field_seq_flag;
  uint8_t frame_field_info_present_flag;
  uint8_t default_display_window_flag;
  int32_t def_disp_win_left_offset;
  int32_t def_disp_win_right_offset;
  int32_t def_disp_win_top_offset;
  int32_t def_disp_win_bottom_offset;
  uint8_t vui_timing_info_present_flag;
  // Both timing values use the full 32 bits, so they must stay unsigned. One clock tick lasts
  // vui_num_units_in_tick / vui_time_scale seconds, so 1001 and 60000 give about 16.68 ms. Values
  // are kept as read, so test the scale for zero before dividing.
  uint32_t vui_num_units_in_tick;
  uint32_t vui_time_scale;
  uint8_t vui_poc_proportional_to_timing_flag;
  int32_t vui_num_ticks_poc_diff_one_minus1;
  uint8_t vui_hrd_parameters_present_flag;
  H265Hrd hrd_parameters;
  uint8_t bitstream_restriction_flag;
  uint8_t tiles_fixed_structure_flag;
  uint8_t motion_vectors_over_pic_boundaries_flag;
  uint8_t restricted_ref_pic_lists_flag;
  int32_t min_spatial_segmentation_idc;
  int32_t max_bytes_per_pic_denom;
  int32_t max_bits_per_min_cu_denom;
  int32_t log2_max_mv_length_horizontal;
  int32_t log2_max_mv_length_vertical;
};

struct H265Vps {
  uint8_t vps_video_parameter_set_id;
  uint8_t vps_base_layer_internal_flag;
  uint8_t vps_base_layer_available_flag;
  uint8_t vps_max_layers_minus1;
  uint8_t vps_max_sub_layers_minus1;
  uint8_t vps_temporal_id_nesting_flag;
  int32_t vps_reserved_0xffff_16bits;
  H265ProfileTierLevel profile_tier_level;
  uint8_t vps_sub_layer_ordering_info_present_flag;
  // Indexed by temporal sub-layer. When vps_sub_layer_ordering_info_present_flag is 0 the stream
  // codes only the entry for the highest sub-layer, and it stands for the lower ones too.
  int32_t vps_max_dec_pic_buffering_minus1[H265_MAX_SUB_LAYERS];
  int32_t vps_max_num_reorder_pics[H265_MAX_SUB_LAYERS];
  int32_t vps_max_latency_increase_plus1[H265_MAX_SUB_LAYERS];
  uint8_t vps_max_layer_id;
  int32_t vps_num_layer_sets_minus1;
  // The outer index is the layer set, the inner one the layer id from 0 to vps_max_layer_id. The
  // syntax codes no flags for set 0, which is implied.
  std::vector<std::vector<uint8_t>> layer_id_included_flag;
  uint8_t vps_timing_info_present_flag;
  uint32_t vps_num_units_in_tick;
  uint32_t vps_time_scale;
  uint8_t vps_poc_proportional_to_timing_flag;
  int32_t vps_num_ticks_poc_diff_one_minus1;
  int32_t vps_num_hrd_parameters;
  std::vector<int32_t> hrd_layer_set_idx;
  std::vector<uint8_t> cprms_present_flag;
  H265Hrd hrd_parameters;
  uint8_t vps_extension_flag;
};

// The first index is the transform size, 0 for 4x4 up to 3 for 32x32, and the second is the
// matrix. The SPS and the PPS each carry one of these.
struct H265ScalingList {
  int32_t scaling_list_pred_mode_flag[4][6];
  // With the pred mode flag at 0 the list is copied instead of coded. For sizes below 32x32 the
  // source is matrixId minus this delta, so matrix 4 with delta 1 copies matrix 3; delta 0 selects
  // the default list.
  int32_t scaling_list_pred_matrix_id_delta[4][6];
  // Coded only for 16x16 and 32x32, whose 64 coefficients are upsampled and need a separate DC
  // value.
  int32_t scaling_list_dc_coef_minus8[4][6];
  int32_t ScalingList[4][6][64];
  // Coefficients coded per list: min(64, 1 << (4 + 2 * sizeId)), so 16 for 4x4 and 64 for all
  // larger sizes. That cap is why 64 entries suffice above.
  int32_t coefNum;
};

// Holds the syntax as read, in one of two forms chosen by inter_ref_pic_set_prediction_flag: a
// change against an earlier set, or explicit lists of distances. H265RpsDerived holds the result
// of either form, so code that needs picture distances should use that.
struct H265StRefPicSet {
  uint8_t inter_ref_pic_set_prediction_flag;
  // Coded only for a set in a slice header; within the SPS the reference is the set just before,
  // as if this were 0.
  int32_t delta_idx_minus1;
  uint8_t delta_rps_sign;
  // The shift is (1 - 2 * delta_rps_sign) * (abs_delta_rps_minus1 + 1), so sign 1 with value 2
  // moves the reference distances by -3.
  int32_t abs_delta_rps_minus1;
  // Has one entry more than the reference set has pictures, since the reference picture itself can
  // also join the new set.
  std::vector<uint8_t> used_by_curr_pic_flag;
  std::vector<uint8_t> use_delta_flag;
  int32_t num_negative_pics;
  int32_t num_positive_pics;
  // Each entry is the gap to the previous one, less 1, not a distance from the current picture.
  // Values {0, 1} here and {0} in delta_poc_s1_minus1 derive to DeltaPoc {-1, -3, 1}, with
  // NumDeltaPocs 3.
  std::vector<int32_t> delta_poc_s0_minus1;
  std::vector<uint8_t> used_by_curr_pic_s0_flag;
  std::vector<int32_t> delta_poc_s1_minus1;
  std::vector<uint8_t> used_by_curr_pic_s1_flag;
};

// The derived variables of one reference picture set (H.265 7.4.8): the negative
// pictures first, then the positive ones, in UsedByCurrPic and DeltaPoc.
struct H265RpsDerived {
  int32_t NumDeltaPocs;
  int32_t NumNegativePics;
  int32_t NumPositivePics;
  int32_t UsedByCurrPic[H265_MAX_RPS_PICS];
  int32_t DeltaPoc[H265_MAX_RPS_PICS];
};

struct H265Sps {
  uint8_t sps_video_parameter_set_id;
  uint8_t sps_max_sub_layers_minus1;
  uint8_t sps_temporal_id_nesting_flag;
  H265ProfileTierLevel profile_tier_level;
  int32_t sps_seq_parameter_set_id;
  int32_t chroma_format_idc;
  uint8_t separate_colour_plane_flag;
  int32_t pic_width_in_luma_samples;
  int32_t pic_height_in_luma_samples;
  int32_t conformance_window_flag;
  // Offsets count chroma units, not luma samples. In 4:2:0 a height of 1088 with a bottom offset
  // of 4 crops 4 * 2 lines and leaves 1080.
  int32_t conf_win_left_offset;
  int32_t conf_win_right_offset;
  int32_t conf_win_top_offset;
  int32_t conf_win_bottom_offset;
  int32_t bit_depth_luma_minus8;
  int32_t bit_depth_chroma_minus8;
  int32_t log2_max_pic_order_cnt_lsb_minus4;
  uint8_t sps_sub_layer_ordering_info_present_flag;
  int32_t sps_max_dec_pic_buffering_minus1[H265_MAX_SUB_LAYERS];
  int32_t sps_max_num_reorder_pics[H265_MAX_SUB_LAYERS];
  int32_t sps_max_latency_increase_plus1[H265_MAX_SUB_LAYERS];
  // The smallest coding block is 2^(this + 3) luma samples wide, and the next field gives the
  // further steps to the coding tree block: 0 and 3 mean 8 and 64.
  int32_t log2_min_luma_coding_block_size_minus3;
  int32_t log2_diff_max_min_luma_coding_block_size;
  int32_t log2_min_luma_transform_block_size_minus2;
  int32_t log2_diff_max_min_luma_transform_block_size;
  int32_t max_transform_hierarchy_depth_inter;
  int32_t max_transform_hierarchy_depth_intra;
  uint8_t scaling_list_enabled_flag;
  int32_t sps_scaling_list_data_present_flag;
  H265ScalingList scaling_list_data;
  uint8_t amp_enabled_flag;
  uint8_t sample_adaptive_offset_enabled_flag;
  uint8_t pcm_enabled_flag;
  uint8_t pcm_sample_bit_depth_luma_minus1;
  uint8_t pcm_sample_bit_depth_chroma_minus1;
  int32_t log2_min_pcm_luma_coding_block_size_minus3;
  int32_t log2_diff_max_min_pcm_luma_coding_block_size;
  uint8_t pcm_loop_filter_disabled_flag;
  int32_t num_short_term_ref_pic_sets;
  std::vector<H265StRefPicSet> st_ref_pic_set;
  // Parallel to st_ref_pic_set, with the same index. A slice header's rps_in_use may point into
  // this vector, so that pointer must be cleared before the vector is resized or freed.
  std::vector<H265RpsDerived> st_rps;
  uint8_t long_term_ref_pics_present_flag;
  int32_t num_long_term_ref_pics_sps;
  // A bit width, not a syntax element: these entries are as wide as the picture order count LSBs,
  // log2_max_pic_order_cnt_lsb_minus4 + 4 bits.
  int32_t lt_ref_pic_poc_lsb_sps_length;
  std::vector<int32_t> lt_ref_pic_poc_lsb_sps;
  std::vector<uint8_t> used_by_curr_pic_lt_sps_flag;
  uint8_t sps_temporal_mvp_enabled_flag;
  uint8_t strong_intra_smoothing_enabled_flag;
  uint8_t vui_parameters_present_flag;
  H265Vui vui;
  uint8_t sps_extension_present_flag;
  uint8_t sps_range_extension_flag;
  uint8_t sps_multilayer_extension_flag;
  uint8_t sps_3d_extension_flag;
  uint8_t sps_extension_5bits;
  uint8_t transform_skip_rotation_enabled_flag;
  uint8_t transform_skip_context_enabled_flag;
  uint8_t implicit_rdpcm_enabled_flag;
  uint8_t explicit_rdpcm_enabled_flag;
  uint8_t extended_precision_processing_flag;
  uint8_t intra_smoothing_disabled_flag;
  uint8_t high_precision_offsets_enabled_flag;
  uint8_t persistent_rice_adaptation_enabled_flag;
  uint8_t cabac_bypass_alignment_enabled_flag;
  uint8_t inter_view_mv_vert_constraint_flag;
};

struct H265Pps {
  uint8_t pps_pic_parameter_set_id;
  uint8_t pps_seq_parameter_set_id;
  uint8_t dependent_slice_segments_enabled_flag;
  uint8_t output_flag_present_flag;
  uint8_t num_extra_slice_header_bits;
  uint8_t sign_data_hiding_enabled_flag;
  uint8_t cabac_init_present_flag;
  int32_t num_ref_idx_l0_default_active_minus1;
  int32_t num_ref_idx_l1_default_active_minus1;
  // Signed offset from 26. The slice QP is 26 + init_qp_minus26 + slice_qp_delta, so -4 here and 2
  // in the slice give 24.
  int32_t init_qp_minus26;
  uint8_t constrained_intra_pred_flag;
  uint8_t transform_skip_enabled_flag;
  uint8_t cu_qp_delta_enabled_flag;
  int32_t diff_cu_qp_delta_depth;
  int32_t pps_cb_qp_offset;
  int32_t pps_cr_qp_offset;
  uint8_t pps_slice_chroma_qp_offsets_present_flag;
  uint8_t weighted_pred_flag;
  int32_t weighted_bipred_flag;
  uint8_t transquant_bypass_enabled_flag;
  uint8_t tiles_enabled_flag;
  uint8_t entropy_coding_sync_enabled_flag;
  int32_t num_tile_columns_minus1;
  int32_t num_tile_rows_minus1;
  int32_t uniform_spacing_flag;
  // Coded only when uniform_spacing_flag is 0, and without the last column, which takes the
  // remaining width: three columns have two entries. row_height_minus1 follows the same rule.
  std::vector<int32_t> column_width_minus1;
  std::vector<int32_t> row_height_minus1;
  uint8_t loop_filter_across_tiles_enabled_flag;
  uint8_t pps_loop_filter_across_slices_enabled_flag;
  uint8_t deblocking_filter_control_present_flag;
  uint8_t deblocking_filter_override_enabled_flag;
  uint8_t pps_deblocking_filter_disabled_flag;
  // Stored at half scale, like the tc offset and the slice-level pair: 3 means an offset of 6.
  int32_t pps_beta_offset_div2;
  int32_t pps_tc_offset_div2;
  uint8_t pps_scaling_list_data_present_flag;
  H265ScalingList scaling_list_data;
  uint8_t lists_modification_present_flag;
  int32_t log2_parallel_merge_level_minus2;
  uint8_t slice_segment_header_extension_present_flag;
  uint8_t pps_extension_present_flag;
  uint8_t pps_range_extension_flag;
  uint8_t pps_multilayer_extension_flag;
  uint8_t pps_3d_extension_flag;
  uint8_t pps_extension_5bits;
  int32_t log2_max_transform_skip_block_size_minus2;
  uint8_t cross_component_prediction_enabled_flag;
  uint8_t chroma_qp_offset_list_enabled_flag;
  int32_t diff_cu_chroma_qp_offset_depth;
  int32_t chroma_qp_offset_list_len_minus1;
  // Both lists have chroma_qp_offset_list_len_minus1 + 1 entries and are read in pairs, one Cb and
  // one Cr offset per index.
  std::vector<int32_t> cb_qp_offset_list;
  std::vector<int32_t> cr_qp_offset_list;
  int32_t log2_sao_offset_scale_luma;
  int32_t log2_sao_offset_scale_chroma;
};

struct H265SliceHeader {
  int32_t first_slice_segment_in_pic_flag;
  uint8_t no_output_of_prior_pics_flag;
  int32_t slice_pic_parameter_set_id;
  uint8_t dependent_slice_segment_flag;
  int32_t slice_segment_address;
  // Width in bits of slice_segment_address, the ceil log2 of the coding tree blocks in the
  // picture. 1920x1080 with 64x64 blocks has 30 * 17 = 510, so 9 bits.
  int32_t slice_segment_address_length;
  // One entry per extra header bit announced by the PPS in num_extra_slice_header_bits.
  std::vector<uint8_t> slice_reserved_flag;
  int32_t slice_type;
  uint8_t pic_output_flag;
  int32_t colour_plane_id;
  int32_t slice_pic_order_cnt_lsb_length;
  int32_t slice_pic_order_cnt_lsb;
  uint8_t short_term_ref_pic_set_sps_flag;
  H265StRefPicSet st_ref_pic_set_own;
  // The set this slice uses: rps_own, or an entry of the current SPS's st_rps.
  // Null once that SPS has been replaced, so it never points into a freed list.
  const H265RpsDerived* rps_in_use;
  // rps_in_use can point at this member, so copying the header by value leaves the copy's pointer
  // aimed at the original record.
  H265RpsDerived rps_own;
  int32_t short_term_ref_pic_set_idx;
  // Width in bits of the index, the ceil log2 of the SPS's set count: 5 sets need 3 bits, while a
  // single set needs none and the index is 0.
  int32_t short_term_ref_pic_set_idx_length;
  int32_t num_long_term_sps;
  int32_t num_long_term_pics;
  // The first num_long_term_sps pictures are chosen from the SPS table through this index; the
  // num_long_term_pics after them carry their own LSBs in poc_lsb_lt.
  std::vector<int32_t> lt_idx_sps;
  std::vector<int32_t> poc_lsb_lt;
  std::vector<uint8_t> used_by_curr_pic_lt_flag;
  std::vector<uint8_t> delta_poc_msb_present_flag;
  std::vector<int32_t> delta_poc_msb_cycle_lt;
  uint8_t slice_temporal_mvp_enabled_flag;
  uint8_t slice_sao_luma_flag;
  uint8_t slice_sao_chroma_flag;
  uint8_t num_ref_idx_active_override_flag;
  // Coded only when num_ref_idx_active_override_flag is set; otherwise the PPS default applies.
  int32_t num_ref_idx_l0_active_minus1;
  int32_t num_ref_idx_l1_active_minus1;
  uint8_t ref_pic_list_modification_flag_l0;
  int32_t list_entry_l0[H265_MAX_LIST_ENTRIES];
  uint8_t ref_pic_list_modification_flag_l1;
  int32_t list_entry_l1[H265_MAX_LIST_ENTRIES];
  uint8_t mvd_l1_zero_flag;
  uint8_t cabac_init_flag;
  uint8_t collocated_from_l0_flag;
  int32_t collocated_ref_idx;
  // Weights are deltas from 1 << denom: with denom 6, a delta_luma_weight_l0 of -4 means 60. The
  // chroma denom is this value plus delta_chroma_log2_weight_denom.
  int32_t luma_log2_weight_denom;
  int32_t delta_chroma_log2_weight_denom;
  std::vector<uint8_t> luma_weight_l0_flag;
  std::vector<uint8_t> chroma_weight_l0_flag;
  std::vector<int32_t> delta_luma_weight_l0;
  std::vector<int32_t> luma_offset_l0;
  // The outer index is the reference picture, the inner one the chroma component, Cb then Cr.
  std::vector<std::vector<int32_t>> delta_chroma_weight_l0;
  std::vector<std::vector<int32_t>> delta_chroma_offset_l0;
  std::vector<uint8_t> luma_weight_l1_flag;
  std::vector<uint8_t> chroma_weight_l1_flag;
  std::vector<int32_t> delta_luma_weight_l1;
  std::vector<int32_t> luma_offset_l1;
  std::vector<std::vector<int32_t>> delta_chroma_weight_l1;
  std::vector<std::vector<int32_t>> delta_chroma_offset_l1;
  // Subtracted from 5 to get the merge candidate limit, so 0 means 5 candidates.
  int32_t five_minus_max_num_merge_cand;
  int32_t slice_qp_delta;
  int32_t slice_cb_qp_offset;
  int32_t slice_cr_qp_offset;
  uint8_t cu_chroma_qp_offset_enabled_flag;
  uint8_t deblocking_filter_override_flag;
  uint8_t slice_deblocking_filter_disabled_flag;
  int32_t slice_beta_offset_div2;
  int32_t slice_tc_offset_div2;
  uint8_t slice_loop_filter_across_slices_enabled_flag;
  int32_t num_entry_point_offsets;
  int32_t offset_len_minus1;
  // offset_len_minus1 + 1, the width in bits of each entry_point_offset_minus1 entry.
  int32_t offset_len;
  std::vector<int32_t> entry_point_offset_minus1;
  int32_t slice_segment_header_extension_length;
  std::vector<int32_t> slice_segment_header_extension_data_byte;
};

struct H265Sei {
  int32_t payloadType;
  int32_t payloadSize;
  // payloadSize is the size the message declares, so it can be non-zero while no bytes are kept
  // here.
  uint8_t* data;  // owned; user data unregistered of a prefix SEI unit only
};

struct H265Stream {
  H265Nal* nal;
  // vps, sps and pps are borrowed pointers, set to slot 0 of their lists by h265_stream_create.
  // h265_stream_destroy frees the records through the lists only, so a record reachable only from
  // here would leak.
  H265Vps* vps;
  H265Sps* sps;
  H265Pps* pps;
  H265Aud* aud;
  // Also borrowed: destruction frees the first sei_count entries of sei_list and not this pointer.
  H265Sei* sei;
  int32_t sei_count;
  H265SliceHeader* slice_header;
  // Creation fills every slot of the three lists with a zeroed record, so a non-null slot does not
  // show that a parameter set with that id has arrived.
  H265Vps* vps_list[H265_VPS_COUNT];
  H265Sps* sps_list[H265_SPS_COUNT];
  H265Pps* pps_list[H265_PPS_COUNT];
  H265Sei** sei_list;
  VideoInfo* info;
};

// Returns null if any allocation fails, after freeing what was made. h265_stream_destroy accepts
// null.
H265Stream* h265_stream_create();
void h265_stream_destroy(H265Stream* h);
// buf is one NAL unit from its two-byte header (no start code). Returns the NAL
// bytes consumed, 0 for filler data, -1 on failure.
int h265_read_nal_unit(H265Stream* h, const uint8_t* buf, int size);

void h265_read_video_parameter_set_rbsp(H265Stream* h, BitReader* b);
void h265_read_profile_tier_level(H265ProfileTierLevel* ptl, BitReader* b, int profilePresentFlag,
                                  int maxNumSubLayersMinus1);
// A negative return makes the whole unit read as failed, and payload_record is then not set to the
// SPS. The PPS reader follows the same contract.
int h265_read_seq_parameter_set_rbsp(H265Stream* h, BitReader* b);
void h265_read_vui_parameters(H265Vui* vui, BitReader* b, int sps_max_sub_layers_minus1);
void h265_read_hrd_parameters(H265Hrd* hrd, BitReader* b, int commonInfPresentFlag, int maxNumSubLayersMinus1);
void h265_read_sub_layer_hrd_parameters(H265SubLayerHrd* sub, BitReader* b, int sub_pic_hrd_params_present_flag,
                                        int cpb_cnt_minus1);
int h265_read_pic_parameter_set_rbsp(H265Stream* h, BitReader* b);
void h265_read_scaling_list_data(H265ScalingList* sl, BitReader* b);
void h265_read_slice_segment_header(H265Stream* h, BitReader* b);
// stRpsIdx equal to the SPS's num_short_term_ref_pic_sets marks a set coded in a slice header;
// lower values are positions in the SPS list.
void h265_read_st_ref_pic_set(BitReader* b, const H265Sps* sps, H265StRefPicSet* st, H265RpsDerived* rps,
                              int stRpsIdx);
// NumPicTotalCurr sets the width of each list entry by ceil log2: 5 pictures take 3 bits.
void h265_read_ref_pic_lists_modification(BitReader* b, H265SliceHeader* sh, int NumPicTotalCurr);
void h265_read_pred_weight_table(H265Stream* h, BitReader* b);
void h265_read_sei_rbsp(H265Stream* h, BitReader* b);
void h265_read_sei_message(H265Stream* h, BitReader* b);
void h265_read_sei_payload(H265Stream* h, BitReader* b, int payloadType, int payloadSize);
void h265_read_sei_end_bits(BitReader* b);
H265Sei* h265_sei_new();
void h265_sei_free(H265Sei* s);
void h265_read_access_unit_delimiter_rbsp(H265Stream* h, BitReader* b);
// SEI payload types and sizes use this coding: each 0xFF byte adds 255 and the first other byte
// ends the number, so FF 05 is 260.
int32_t h265_read_ff_coded_number(BitReader* b);

// Smallest n with 2^n >= value (0 for value <= 1).
int h265_ceil_log2(uint64_t value);
// Sizes a list read from the stream: refuses (overrun state, false) a count whose
// entries, each at least bits_per_entry bits, cannot be in the data left.
bool h265_fits(BitReader* b, uint64_t count, int bits_per_entry);
