#pragma once
// H.264 (ITU-T H.264) bitstream parser: one NAL unit at a time into plain records
// whose fields bear the standard's syntax element names. It reads; it never
// decodes pictures. Values are kept as read: only what would index past a table
// is refused.
#include <cstdint>
#include <vector>

#include "bit_reader.h"
#include "video_info.h"

enum {
  H264_SPS_COUNT = 32,
  H264_PPS_COUNT = 256,
  H264_SCALING_LIST_FLAGS = 12,
  H264_MAX_POC_CYCLE = 256,
  H264_MAX_CPB = 32,
  H264_MAX_SLICE_GROUPS = 8,
  H264_MAX_REF_IDX = 64,
};

// Slice types after folding 5..9 onto 0..4.
enum { H264_SLICE_P = 0, H264_SLICE_B = 1, H264_SLICE_I = 2, H264_SLICE_SP = 3, H264_SLICE_SI = 4 };

struct H264Nal {
  int32_t forbidden_zero_bit;
  int32_t nal_ref_idc;
  int32_t nal_unit_type;
  void* payload_record;
  int32_t payload_record_size;
};

struct H264Aud {
  int32_t primary_pic_type;
};

struct H264SliceData {
  int32_t length;
  uint8_t* bytes;  // owned by whoever set the context's slice_data
};

struct H264Sps {
  int32_t profile_idc;
  int32_t constraint_set0_flag;
  int32_t constraint_set1_flag;
  int32_t constraint_set2_flag;
  int32_t constraint_set3_flag;
  int32_t constraint_set4_flag;
  int32_t constraint_set5_flag;
  int32_t reserved_zero_2bits;
  int32_t level_idc;
  int32_t seq_parameter_set_id;
  int32_t chroma_format_idc;
  int32_t separate_colour_plane_flag;
  int32_t ChromaArrayType;
  int32_t bit_depth_luma_minus8;
  int32_t bit_depth_chroma_minus8;
  int32_t qpprime_y_zero_transform_bypass_flag;
  int32_t seq_scaling_matrix_present_flag;
  int32_t seq_scaling_list_present_flag[H264_SCALING_LIST_FLAGS];
  int32_t ScalingList4x4[6][16];
  int32_t ScalingList8x8[6][64];
  int32_t log2_max_frame_num_minus4;
  int32_t pic_order_cnt_type;
  int32_t log2_max_pic_order_cnt_lsb_minus4;
  int32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  int32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[H264_MAX_POC_CYCLE];
  int32_t max_num_ref_frames;
  int32_t gaps_in_frame_num_value_allowed_flag;
  int32_t pic_width_in_mbs_minus1;
  int32_t pic_height_in_map_units_minus1;
  int32_t frame_mbs_only_flag;
  int32_t mb_adaptive_frame_field_flag;
  int32_t direct_8x8_inference_flag;
  int32_t frame_cropping_flag;
  int32_t frame_crop_left_offset;
  int32_t frame_crop_right_offset;
  int32_t frame_crop_top_offset;
  int32_t frame_crop_bottom_offset;
  int32_t vui_parameters_present_flag;
  struct {
    int32_t aspect_ratio_info_present_flag;
    int32_t aspect_ratio_idc;
    int32_t sar_width;
    int32_t sar_height;
    int32_t overscan_info_present_flag;
    int32_t overscan_appropriate_flag;
    int32_t video_signal_type_present_flag;
    int32_t video_format;
    int32_t video_full_range_flag;
    int32_t colour_description_present_flag;
    int32_t colour_primaries;
    int32_t transfer_characteristics;
    int32_t matrix_coefficients;
    int32_t chroma_loc_info_present_flag;
    int32_t chroma_sample_loc_type_top_field;
    int32_t chroma_sample_loc_type_bottom_field;
    int32_t timing_info_present_flag;
    int32_t num_units_in_tick;
    int32_t time_scale;
    int32_t fixed_frame_rate_flag;
    int32_t nal_hrd_parameters_present_flag;
    int32_t vcl_hrd_parameters_present_flag;
    int32_t low_delay_hrd_flag;
    int32_t pic_struct_present_flag;
    int32_t bitstream_restriction_flag;
    int32_t motion_vectors_over_pic_boundaries_flag;
    int32_t max_bytes_per_pic_denom;
    int32_t max_bits_per_mb_denom;
    int32_t log2_max_mv_length_horizontal;
    int32_t log2_max_mv_length_vertical;
    int32_t max_num_reorder_frames;
    int32_t max_dec_frame_buffering;
  } vui;
  // One HRD block: with both NAL and VCL parameters, the VCL ones (read second) stay.
  struct {
    int32_t cpb_cnt_minus1;
    int32_t bit_rate_scale;
    int32_t cpb_size_scale;
    int32_t bit_rate_value_minus1[H264_MAX_CPB];
    int32_t cpb_size_value_minus1[H264_MAX_CPB];
    int32_t cbr_flag[H264_MAX_CPB];
    int32_t initial_cpb_removal_delay_length_minus1;
    int32_t cpb_removal_delay_length_minus1;
    int32_t dpb_output_delay_length_minus1;
    int32_t time_offset_length;
  } hrd;
};

struct H264Pps {
  int32_t pic_parameter_set_id;
  int32_t seq_parameter_set_id;
  int32_t entropy_coding_mode_flag;
  int32_t bottom_field_pic_order_in_frame_present_flag;
  int32_t num_slice_groups_minus1;
  int32_t slice_group_map_type;
  int32_t run_length_minus1[H264_MAX_SLICE_GROUPS];
  int32_t top_left[H264_MAX_SLICE_GROUPS];
  int32_t bottom_right[H264_MAX_SLICE_GROUPS];
  int32_t slice_group_change_direction_flag;
  int32_t slice_group_change_rate_minus1;
  int32_t pic_size_in_map_units_minus1;
  int32_t slice_group_id_bits;
  std::vector<int32_t> slice_group_id;
  int32_t num_ref_idx_l0_default_active_minus1;
  int32_t num_ref_idx_l1_default_active_minus1;
  int32_t weighted_pred_flag;
  int32_t weighted_bipred_idc;
  int32_t pic_init_qp_minus26;
  int32_t pic_init_qs_minus26;
  int32_t chroma_qp_index_offset;
  int32_t deblocking_filter_control_present_flag;
  int32_t constrained_intra_pred_flag;
  int32_t redundant_pic_cnt_present_flag;
  int32_t extension_present;
  int32_t transform_8x8_mode_flag;
  int32_t pic_scaling_matrix_present_flag;
  int32_t pic_scaling_list_present_flag[8];
  int32_t ScalingList4x4[6][16];
  int32_t ScalingList8x8[2][64];
  int32_t second_chroma_qp_index_offset;
};

struct H264RefPicListModEntry {
  int32_t modification_of_pic_nums_idc;
  int32_t abs_diff_pic_num_minus1;
  int32_t long_term_pic_num;
};

struct H264MmcoEntry {
  int32_t memory_management_control_operation;
  int32_t difference_of_pic_nums_minus1;
  int32_t long_term_pic_num;
  int32_t long_term_frame_idx;
  int32_t max_long_term_frame_idx_plus1;
};

struct H264SliceHeader {
  int32_t first_mb_in_slice;
  int32_t slice_type;
  int32_t pic_parameter_set_id;
  int32_t colour_plane_id;
  int32_t frame_num_bits;
  int32_t frame_num;
  int32_t field_pic_flag;
  int32_t bottom_field_flag;
  int32_t idr_pic_id;
  int32_t pic_order_cnt_lsb_bits;
  int32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
  int32_t redundant_pic_cnt;
  int32_t direct_spatial_mv_pred_flag;
  int32_t num_ref_idx_active_override_flag;
  int32_t num_ref_idx_l0_active_minus1;
  int32_t num_ref_idx_l1_active_minus1;
  int32_t cabac_init_idc;
  int32_t slice_qp_delta;
  int32_t sp_for_switch_flag;
  int32_t slice_qs_delta;
  int32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
  int32_t slice_group_change_cycle_bits;
  int32_t slice_group_change_cycle;
  struct {
    int32_t luma_log2_weight_denom;
    int32_t chroma_log2_weight_denom;
    int32_t luma_weight_l0_flag[H264_MAX_REF_IDX];
    int32_t luma_weight_l0[H264_MAX_REF_IDX];
    int32_t luma_offset_l0[H264_MAX_REF_IDX];
    int32_t chroma_weight_l0_flag[H264_MAX_REF_IDX];
    int32_t chroma_weight_l0[H264_MAX_REF_IDX][2];
    int32_t chroma_offset_l0[H264_MAX_REF_IDX][2];
    int32_t luma_weight_l1_flag[H264_MAX_REF_IDX];
    int32_t luma_weight_l1[H264_MAX_REF_IDX];
    int32_t luma_offset_l1[H264_MAX_REF_IDX];
    int32_t chroma_weight_l1_flag[H264_MAX_REF_IDX];
    int32_t chroma_weight_l1[H264_MAX_REF_IDX][2];
    int32_t chroma_offset_l1[H264_MAX_REF_IDX][2];
  } pwt;
  int32_t ref_pic_list_modification_flag_l0;
  int32_t ref_pic_list_modification_flag_l1;
  std::vector<H264RefPicListModEntry> modification_entries;
  int32_t no_output_of_prior_pics_flag;
  int32_t long_term_reference_flag;
  int32_t adaptive_ref_pic_marking_mode_flag;
  std::vector<H264MmcoEntry> marking_entries;
};

struct H264Sei {
  int32_t payloadType;
  int32_t payloadSize;
  uint8_t* data;  // owned; user data unregistered only
};

struct H264Stream {
  H264Nal* nal;
  H264Sps* sps;
  H264Pps* pps;
  H264Aud* aud;
  H264Sei* sei;
  int32_t sei_count;
  H264SliceHeader* slice_header;
  H264SliceData* slice_data;  // set by a user that wants the slice bytes; not owned
  H264Sps* sps_list;          // H264_SPS_COUNT records
  H264Pps* pps_list;          // H264_PPS_COUNT records
  H264Sei** sei_list;         // sei_count messages of the SEI unit read last
  VideoInfo* info;
};

H264Stream* h264_stream_create();
void h264_stream_destroy(H264Stream* h);

// buf is one NAL unit from its header byte (no start code). Returns the NAL bytes
// consumed, 0 for a type the reader does not handle, -1 on failure (a forbidden
// byte sequence, a payload that needs more bits than it has, or a value that
// would index past a table).
int read_nal_unit(H264Stream* h, const uint8_t* buf, int size);

// Payload readers; each returns 0, or -1 when it refused the unit before storing
// anything (an id or count beyond its table).
int read_seq_parameter_set_rbsp(H264Stream* h, BitReader* b);
void read_vui_parameters(H264Stream* h, BitReader* b);
int read_hrd_parameters(H264Stream* h, BitReader* b);
void read_scaling_list(BitReader* b, int32_t* scalingList, int sizeOfScalingList);
int read_pic_parameter_set_rbsp(H264Stream* h, BitReader* b);
int pps_extension_allowed(const H264Stream* h);
int read_slice_layer_rbsp(H264Stream* h, BitReader* b);
int read_slice_header(H264Stream* h, BitReader* b);
void read_ref_pic_list_modification(H264Stream* h, BitReader* b);
int read_pred_weight_table(H264Stream* h, BitReader* b);
void read_dec_ref_pic_marking(H264Stream* h, BitReader* b);
void read_sei_rbsp(H264Stream* h, BitReader* b);
void read_sei_message(H264Stream* h, BitReader* b);
void read_sei_payload(H264Stream* h, BitReader* b, int payloadType, int payloadSize);
void read_sei_payload_trailing_bits(H264Stream* h, BitReader* b);
H264Sei* h264_sei_create();
void h264_sei_destroy(H264Sei* s);

// The slice type folded onto 0..4 (P, B, I, SP, SI).
int h264_slice_kind(int slice_type);
// The profiles whose SPS carries chroma_format_idc and the bit depths.
bool h264_profile_has_chroma_info(int profile_idc);
// Ceil(Log2(n)) for n >= 1; 0 for n <= 1.
int h264_ceil_log2(uint64_t n);
// Bits of slice_group_change_cycle for the slice's SPS and PPS.
int h264_slice_group_change_cycle_bits(const H264Sps* sps, const H264Pps* pps);
