// Every syntax element the reference (ffmpeg's trace_headers) read from the
// libx264 clips, compared by name with what the parser read, unit by unit.
#include <gtest/gtest.h>

#include "h264_stream.h"
#include "reference_fields.h"

namespace {

using Table = FieldTable<H264Stream>;

// The reference's element name -> the parser's field, per kind of unit.
#define SCALAR(rec, name, field) {#name, [](const H264Stream& h, const ExpectedField&) -> Value { return h.rec->field; }}
// For elements the reference writes with one index: f.i selects the entry, and at turns the array
// and index into a Value. The first use of name is stringised, the second is the path to the
// field.
#define ARRAY(rec, name, field) \
  {#name, [](const H264Stream& h, const ExpectedField& f) -> Value { return at(h.rec->field, f.i); }}
// Both indexes come from the expected field, so ScalingList4x4[0][15] reads list 0, coefficient
// 15.
#define ARRAY2(rec, name, field) \
  {#name, [](const H264Stream& h, const ExpectedField& f) -> Value { return at(h.rec->field, f.i, f.j); }}
// Shorthand for the many elements whose field has the reference's own name. An element that is
// spelled differently in the parser has to use SCALAR or ARRAY directly.
#define S_SPS(name) SCALAR(sps, name, name)
// The key stays the bare element name while the field path gets the vui. prefix, as the VUI is a
// record inside the SPS.
#define S_VUI(name) SCALAR(sps, name, vui.name)
// The SPS has one hrd record for both the NAL and the VCL parameters. When a unit carries both, it
// holds those read second, the VCL ones, so earlier values of the same elements can no longer be
// found in it.
#define S_HRD(name) SCALAR(sps, name, hrd.name)
#define S_PPS(name) SCALAR(pps, name, name)
#define S_SH(name) SCALAR(slice_header, name, name)
// Weight table entries are indexed by reference picture.
#define A_PWT(name) ARRAY(slice_header, name, pwt.name)
// The first index is the reference picture, the second the chroma component: 0 for Cb, 1 for Cr.
#define A2_PWT(name) ARRAY2(slice_header, name, pwt.name)
// These elements repeat without an index in their name, so the entry is found by f.modification,
// the count that loadExpected raises at each modification_of_pic_nums_idc. If the parser's list
// has no such entry the result is empty rather than a read past its end. Value(...) is spelled out
// because the two branches of ?: need a common type.
#define MOD(name)                                                                   \
  {#name, [](const H264Stream& h, const ExpectedField& f) -> Value {               \
     auto* e = entry(h.slice_header->modification_entries, f.modification);         \
     return e ? Value(e->name) : std::nullopt;                                      \
   }}
// The same for reference marking: the fields behind the third memory_management_control_operation
// have f.mmco 2 and are looked up in marking_entries[2].
#define MMCO(name)                                                          \
  {#name, [](const H264Stream& h, const ExpectedField& f) -> Value {       \
     auto* e = entry(h.slice_header->marking_entries, f.mmco);              \
     return e ? Value(e->name) : std::nullopt;                              \
   }}

// Keys are the reference's names and must match its output letter for letter. Where the two
// differ, the key follows the reference and the last argument the parser, as for
// gaps_in_frame_num_allowed_flag. VUI and HRD elements belong here because they arrive inside the
// SPS unit.
const Table kSpsFields = {
    S_SPS(profile_idc), S_SPS(constraint_set0_flag), S_SPS(constraint_set1_flag), S_SPS(constraint_set2_flag),
    S_SPS(constraint_set3_flag), S_SPS(constraint_set4_flag), S_SPS(constraint_set5_flag),
    S_SPS(reserved_zero_2bits), S_SPS(level_idc), S_SPS(seq_parameter_set_id), S_SPS(chroma_format_idc),
    S_SPS(separate_colour_plane_flag), S_SPS(bit_depth_luma_minus8), S_SPS(bit_depth_chroma_minus8),
    S_SPS(qpprime_y_zero_transform_bypass_flag), S_SPS(seq_scaling_matrix_present_flag),
    ARRAY(sps, seq_scaling_list_present_flag, seq_scaling_list_present_flag),
    ARRAY2(sps, ScalingList4x4, ScalingList4x4), ARRAY2(sps, ScalingList8x8, ScalingList8x8),
    S_SPS(log2_max_frame_num_minus4), S_SPS(pic_order_cnt_type), S_SPS(log2_max_pic_order_cnt_lsb_minus4),
    S_SPS(delta_pic_order_always_zero_flag), S_SPS(offset_for_non_ref_pic), S_SPS(offset_for_top_to_bottom_field),
    S_SPS(num_ref_frames_in_pic_order_cnt_cycle), ARRAY(sps, offset_for_ref_frame, offset_for_ref_frame),
    S_SPS(max_num_ref_frames), SCALAR(sps, gaps_in_frame_num_allowed_flag, gaps_in_frame_num_value_allowed_flag),
    S_SPS(pic_width_in_mbs_minus1), S_SPS(pic_height_in_map_units_minus1), S_SPS(frame_mbs_only_flag),
    S_SPS(mb_adaptive_frame_field_flag), S_SPS(direct_8x8_inference_flag), S_SPS(frame_cropping_flag),
    S_SPS(frame_crop_left_offset), S_SPS(frame_crop_right_offset), S_SPS(frame_crop_top_offset),
    S_SPS(frame_crop_bottom_offset), S_SPS(vui_parameters_present_flag),
    S_VUI(aspect_ratio_info_present_flag), S_VUI(aspect_ratio_idc), S_VUI(sar_width), S_VUI(sar_height),
    S_VUI(overscan_info_present_flag), S_VUI(overscan_appropriate_flag), S_VUI(video_signal_type_present_flag),
    S_VUI(video_format), S_VUI(video_full_range_flag), S_VUI(colour_description_present_flag),
    S_VUI(colour_primaries), S_VUI(transfer_characteristics), S_VUI(matrix_coefficients),
    S_VUI(chroma_loc_info_present_flag), S_VUI(chroma_sample_loc_type_top_field),
    S_VUI(chroma_sample_loc_type_bottom_field), S_VUI(timing_info_present_flag), S_VUI(num_units_in_tick),
    S_VUI(time_scale), S_VUI(fixed_frame_rate_flag), S_VUI(nal_hrd_parameters_present_flag),
    S_VUI(vcl_hrd_parameters_present_flag), S_VUI(low_delay_hrd_flag), S_VUI(pic_struct_present_flag),
    S_VUI(bitstream_restriction_flag), S_VUI(motion_vectors_over_pic_boundaries_flag),
    S_VUI(max_bytes_per_pic_denom), S_VUI(max_bits_per_mb_denom), S_VUI(log2_max_mv_length_horizontal),
    S_VUI(log2_max_mv_length_vertical), S_VUI(max_num_reorder_frames), S_VUI(max_dec_frame_buffering),
    S_HRD(cpb_cnt_minus1), S_HRD(bit_rate_scale), S_HRD(cpb_size_scale),
    ARRAY(sps, bit_rate_value_minus1, hrd.bit_rate_value_minus1),
    ARRAY(sps, cpb_size_value_minus1, hrd.cpb_size_value_minus1), ARRAY(sps, cbr_flag, hrd.cbr_flag),
    S_HRD(initial_cpb_removal_delay_length_minus1), S_HRD(cpb_removal_delay_length_minus1),
    S_HRD(dpb_output_delay_length_minus1), S_HRD(time_offset_length),
};

// Some keys, such as seq_parameter_set_id and ScalingList4x4, occur in the SPS table as well. They
// do not clash because the table is chosen by unit type, and here they read from h.pps.
const Table kPpsFields = {
    S_PPS(pic_parameter_set_id), S_PPS(seq_parameter_set_id), S_PPS(entropy_coding_mode_flag),
    S_PPS(bottom_field_pic_order_in_frame_present_flag), S_PPS(num_slice_groups_minus1),
    S_PPS(slice_group_map_type), S_PPS(num_ref_idx_l0_default_active_minus1),
    S_PPS(num_ref_idx_l1_default_active_minus1), S_PPS(weighted_pred_flag), S_PPS(weighted_bipred_idc),
    S_PPS(pic_init_qp_minus26), S_PPS(pic_init_qs_minus26), S_PPS(chroma_qp_index_offset),
    S_PPS(deblocking_filter_control_present_flag), S_PPS(constrained_intra_pred_flag),
    S_PPS(redundant_pic_cnt_present_flag), S_PPS(transform_8x8_mode_flag), S_PPS(pic_scaling_matrix_present_flag),
    ARRAY(pps, pic_scaling_list_present_flag, pic_scaling_list_present_flag),
    ARRAY2(pps, ScalingList4x4, ScalingList4x4), ARRAY2(pps, ScalingList8x8, ScalingList8x8),
    S_PPS(second_chroma_qp_index_offset),
};

// The weight denominators use SCALAR because they are single values inside pwt. Modifications of
// list 0 and list 1 share modification_entries, and the expected counter is not restarted between
// the lists either, so one running index serves both. The mmco counter is separate, since marking
// has its own list.
const Table kSliceFields = {
    S_SH(first_mb_in_slice), S_SH(slice_type), S_SH(pic_parameter_set_id), S_SH(colour_plane_id),
    S_SH(frame_num), S_SH(field_pic_flag), S_SH(bottom_field_flag), S_SH(idr_pic_id), S_SH(pic_order_cnt_lsb),
    S_SH(delta_pic_order_cnt_bottom), ARRAY(slice_header, delta_pic_order_cnt, delta_pic_order_cnt),
    S_SH(redundant_pic_cnt), S_SH(direct_spatial_mv_pred_flag), S_SH(num_ref_idx_active_override_flag),
    S_SH(num_ref_idx_l0_active_minus1), S_SH(num_ref_idx_l1_active_minus1), S_SH(cabac_init_idc),
    S_SH(slice_qp_delta), S_SH(sp_for_switch_flag), S_SH(slice_qs_delta), S_SH(disable_deblocking_filter_idc),
    S_SH(slice_alpha_c0_offset_div2), S_SH(slice_beta_offset_div2), S_SH(slice_group_change_cycle),
    SCALAR(slice_header, luma_log2_weight_denom, pwt.luma_log2_weight_denom),
    SCALAR(slice_header, chroma_log2_weight_denom, pwt.chroma_log2_weight_denom),
    A_PWT(luma_weight_l0_flag), A_PWT(luma_weight_l0), A_PWT(luma_offset_l0), A_PWT(chroma_weight_l0_flag),
    A2_PWT(chroma_weight_l0), A2_PWT(chroma_offset_l0), A_PWT(luma_weight_l1_flag), A_PWT(luma_weight_l1),
    A_PWT(luma_offset_l1), A_PWT(chroma_weight_l1_flag), A2_PWT(chroma_weight_l1), A2_PWT(chroma_offset_l1),
    S_SH(ref_pic_list_modification_flag_l0), S_SH(ref_pic_list_modification_flag_l1),
    MOD(modification_of_pic_nums_idc), MOD(abs_diff_pic_num_minus1), MOD(long_term_pic_num),
    S_SH(no_output_of_prior_pics_flag), S_SH(long_term_reference_flag), S_SH(adaptive_ref_pic_marking_mode_flag),
    MMCO(memory_management_control_operation), MMCO(difference_of_pic_nums_minus1),
    MMCO(long_term_frame_idx), MMCO(max_long_term_frame_idx_plus1),
};

// SEI fields come from a template over the stream type instead of being listed here.
const Table kSeiFields = seiFields<H264Stream>();

const Table kAudFields = {SCALAR(aud, primary_pic_type, primary_pic_type)};

// The two header elements are kept out of the tables chosen by fieldsOf, because a unit of
// whichever type starts with them.
const Table kHeaderFields = {
    SCALAR(nal, nal_ref_idc, nal_ref_idc), SCALAR(nal, nal_unit_type, nal_unit_type)};

// Picks the payload table by unit type. Null means there is no payload table for the type, for
// instance 10 and 11, which end a sequence or stream and carry no payload. The tables live at
// namespace scope, so the returned pointer stays valid for the whole run.
const Table* fieldsOf(int nal_unit_type) {
  switch (nal_unit_type) {
    // IDR and non-IDR slices share one header syntax; elements such as idr_pic_id simply do not
    // occur in type 1.
    case 1: case 5: return &kSliceFields;
    case 6: return &kSeiFields;
    case 7: return &kSpsFields;
    case 8: return &kPpsFields;
    case 9: return &kAudFields;
    default: return nullptr;
  }
}

// The initialisers are matched by position, so their order must follow the members of
// ReferenceCodec. The stream functions are the parser's own, and fieldsOf is passed as a function
// so that the table is looked up for each unit's type.
const ReferenceCodec<H264Stream> kCodec = {".h264", 7, h264_stream_create, h264_stream_destroy,
                                           read_nal_unit, &kHeaderFields, fieldsOf};

// An empty fixture: it exists so that TEST_P can take a clip as its parameter.
class H264Reference : public ::testing::TestWithParam<ReferenceClip> {};

// One test per clip, so a mismatch in one clip does not keep the others from being compared.
TEST_P(H264Reference, FieldsMatchTheReferencePerNalUnit) { compareClip(kCodec, GetParam()); }

// referenceClipName builds the test name from the parameter. Such names must be unique and hold
// only letters, digits and underscores, so a clip added here needs a name that gives one.
INSTANTIATE_TEST_SUITE_P(Clips, H264Reference,
                         ::testing::Values(ReferenceClip{"h264_baseline_odd", 150}, ReferenceClip{"h264_main_slices", 300},
                                           ReferenceClip{"h264_high_vui_hrd", 200}, ReferenceClip{"h264_interlaced", 200},
                                           ReferenceClip{"h264_422_10bit", 200}, ReferenceClip{"h264_444_lossless", 200},
                                           ReferenceClip{"h264_gray_cqm", 300}, ReferenceClip{"h264_refs_pyramid", 200},
                                           ReferenceClip{"h264_1080p", 100}),
                         referenceClipName);

}  // namespace
