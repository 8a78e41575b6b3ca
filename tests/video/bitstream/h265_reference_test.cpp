// Every syntax element the reference (ffmpeg's trace_headers) read from the
// libx265 clips, compared by name with what the parser read, unit by unit.
#include <gtest/gtest.h>

#include "h265_stream.h"
#include "reference_fields.h"

namespace {

using Table = FieldTable<H265Stream>;

// Builds one table row: the syntax element's name as a string and a lambda that reads its value
// from the parsed stream. rec and field are pasted as code, so field may be a path such as
// vui.sar_width, while name stays the plain name the row is known by. The lambda captures nothing;
// the stream and the expected field come in as arguments.
#define SCALAR(rec, name, field) {#name, [](const H265Stream& h, const ExpectedField&) -> Value { return h.rec->field; }}
// The row for a field that holds a list. The index comes from the expected field, so one row
// serves all the elements of the list: with f.i at 2 the lambda asks at() for element 2.
#define ARRAY(rec, name, field) \
  {#name, [](const H265Stream& h, const ExpectedField& f) -> Value { return at(h.rec->field, f.i); }}
// Profile, tier and level fields lie one level down, in the record's profile_tier_level, yet their
// rows carry the bare element name.
#define PTL(rec, name) SCALAR(rec, name, profile_tier_level.name)
// As PTL, for the profile and level fields that are lists, such as the compatibility flags and the
// sub-layer levels.
#define PTL_A(rec, name) ARRAY(rec, name, profile_tier_level.name)
// Short form for a field whose member in the record has the same name as the syntax element. Where
// the two differ, or the member lies in a nested struct, a row must spell out SCALAR.
#define S(rec, name) SCALAR(rec, name, name)
// The same short form for a list, indexed by f.i.
#define A(rec, name) ARRAY(rec, name, name)
// Fields of the reference picture set that the reference began last in the unit.
#define RPS_SPS(name)                                                                   \
  {#name, [](const H265Stream& h, const ExpectedField& f) -> Value {                   \
     const H265StRefPicSet* s = entry(h.sps->st_ref_pic_set, f.rps);                    \
     if (!s) return std::nullopt;                                                       \
     return RpsValue<decltype(&H265StRefPicSet::name)>::get(s->name, f.i);              \
   }}
// A slice header holds a single set of its own, so there is no lookup by f.rps and no missing set
// to answer with nullopt, unlike in RPS_SPS. The rest is the same: the member's type picks the
// RpsValue that reads it.
#define RPS_OWN(name)                                                                   \
  {#name, [](const H265Stream& h, const ExpectedField& f) -> Value {                   \
     return RpsValue<decltype(&H265StRefPicSet::name)>::get(h.slice_header->st_ref_pic_set_own.name, f.i); \
   }}

// Lets one macro serve both single values and lists of H265StRefPicSet:
// decltype(&H265StRefPicSet::name) is a pointer-to-member type, and the specializations below
// match on it. The primary template stays undefined, so any other type fails to compile. The
// macros above may name it before this point because they are expanded further down, in the
// tables.
template <typename Member>
struct RpsValue;
// Matches every data member of the set. For a list the specialization below is narrower and wins,
// so this one ends up serving the single values.
template <typename T>
struct RpsValue<T H265StRefPicSet::*> {
  // The index is accepted and ignored, which keeps the call in the macros the same for both kinds
  // of member.
  static Value get(const T& v, int) { return v; }
};
// Chosen for vector members such as delta_poc_s0_minus1, where the expected field's index picks
// the element.
template <typename T>
struct RpsValue<std::vector<T> H265StRefPicSet::*> {
  // Goes through at(), as the ARRAY rows do, so list members of a set and of a record are looked
  // up the same way.
  static Value get(const std::vector<T>& v, int i) { return at(v, i); }
};

// The VPS and the SPS both contain a profile_tier_level, so its rows are written once and expanded
// with either record. The list ends without a comma; the table that uses it supplies one. Rows
// with PTL_A are lists: the compatibility flags, and the sub-layer flags and levels.
#define PTL_FIELDS(rec)                                                                                         \
  PTL(rec, general_profile_space), PTL(rec, general_tier_flag), PTL(rec, general_profile_idc),                  \
      PTL_A(rec, general_profile_compatibility_flag), PTL(rec, general_progressive_source_flag),               \
      PTL(rec, general_interlaced_source_flag), PTL(rec, general_non_packed_constraint_flag),                  \
      PTL(rec, general_frame_only_constraint_flag), PTL(rec, general_max_12bit_constraint_flag),               \
      PTL(rec, general_max_10bit_constraint_flag), PTL(rec, general_max_8bit_constraint_flag),                 \
      PTL(rec, general_max_422chroma_constraint_flag), PTL(rec, general_max_420chroma_constraint_flag),        \
      PTL(rec, general_max_monochrome_constraint_flag), PTL(rec, general_intra_constraint_flag),               \
      PTL(rec, general_one_picture_only_constraint_flag), PTL(rec, general_lower_bit_rate_constraint_flag),    \
      PTL(rec, general_inbld_flag), PTL(rec, general_level_idc), PTL_A(rec, sub_layer_profile_present_flag),   \
      PTL_A(rec, sub_layer_level_present_flag), PTL_A(rec, sub_layer_level_idc)

// hrd is the path from the record to its HRD struct: hrd_parameters in the VPS, vui.hrd_parameters
// in the SPS. The flags and lists from fixed_pic_rate_general_flag to cpb_cnt_minus1 are indexed
// by f.i in the struct itself, while the last three rows go one level deeper and read the NAL
// values from nal_sub_layer_hrd.
#define HRD_FIELDS(rec, hrd)                                                                                   \
  SCALAR(rec, nal_hrd_parameters_present_flag, hrd.nal_hrd_parameters_present_flag),                          \
      SCALAR(rec, vcl_hrd_parameters_present_flag, hrd.vcl_hrd_parameters_present_flag),                      \
      SCALAR(rec, sub_pic_hrd_params_present_flag, hrd.sub_pic_hrd_params_present_flag),                      \
      SCALAR(rec, bit_rate_scale, hrd.bit_rate_scale), SCALAR(rec, cpb_size_scale, hrd.cpb_size_scale),       \
      SCALAR(rec, initial_cpb_removal_delay_length_minus1, hrd.initial_cpb_removal_delay_length_minus1),      \
      SCALAR(rec, au_cpb_removal_delay_length_minus1, hrd.au_cpb_removal_delay_length_minus1),                \
      SCALAR(rec, dpb_output_delay_length_minus1, hrd.dpb_output_delay_length_minus1),                        \
      ARRAY(rec, fixed_pic_rate_general_flag, hrd.fixed_pic_rate_general_flag),                               \
      ARRAY(rec, fixed_pic_rate_within_cvs_flag, hrd.fixed_pic_rate_within_cvs_flag),                         \
      ARRAY(rec, elemental_duration_in_tc_minus1, hrd.elemental_duration_in_tc_minus1),                       \
      ARRAY(rec, low_delay_hrd_flag, hrd.low_delay_hrd_flag), ARRAY(rec, cpb_cnt_minus1, hrd.cpb_cnt_minus1), \
      ARRAY(rec, bit_rate_value_minus1, hrd.nal_sub_layer_hrd.bit_rate_value_minus1),                         \
      ARRAY(rec, cpb_size_value_minus1, hrd.nal_sub_layer_hrd.cpb_size_value_minus1),                         \
      ARRAY(rec, cbr_flag, hrd.nal_sub_layer_hrd.cbr_flag)

// Reads through h.vps, which the parser points at the VPS it has just read, so a comparison has to
// take place before the next VPS replaces it. The three ordering lists use A, since they hold a
// value for each sub-layer.
const Table kVpsFields = {
    S(vps, vps_video_parameter_set_id), S(vps, vps_base_layer_internal_flag), S(vps, vps_base_layer_available_flag),
    S(vps, vps_max_layers_minus1), S(vps, vps_max_sub_layers_minus1), S(vps, vps_temporal_id_nesting_flag),
    S(vps, vps_reserved_0xffff_16bits), PTL_FIELDS(vps), S(vps, vps_sub_layer_ordering_info_present_flag),
    A(vps, vps_max_dec_pic_buffering_minus1), A(vps, vps_max_num_reorder_pics), A(vps, vps_max_latency_increase_plus1),
    S(vps, vps_max_layer_id), S(vps, vps_num_layer_sets_minus1), S(vps, vps_timing_info_present_flag),
    S(vps, vps_num_units_in_tick), S(vps, vps_time_scale), S(vps, vps_poc_proportional_to_timing_flag),
    S(vps, vps_num_hrd_parameters), S(vps, vps_extension_flag), HRD_FIELDS(vps, hrd_parameters),
};

// Three kinds of row meet here. Direct members use S and A, the RPS_SPS rows first pick the
// short-term set by f.rps and then the element by f.i, and the VUI rows use SCALAR because their
// members lie in sps->vui. One of them also bridges a difference in names: matrix_coefficients is
// stored as vui.matrix_coeffs.
const Table kSpsFields = {
    S(sps, sps_video_parameter_set_id), S(sps, sps_max_sub_layers_minus1), S(sps, sps_temporal_id_nesting_flag),
    PTL_FIELDS(sps), S(sps, sps_seq_parameter_set_id), S(sps, chroma_format_idc), S(sps, separate_colour_plane_flag),
    S(sps, pic_width_in_luma_samples), S(sps, pic_height_in_luma_samples), S(sps, conformance_window_flag),
    S(sps, conf_win_left_offset), S(sps, conf_win_right_offset), S(sps, conf_win_top_offset),
    S(sps, conf_win_bottom_offset), S(sps, bit_depth_luma_minus8), S(sps, bit_depth_chroma_minus8),
    S(sps, log2_max_pic_order_cnt_lsb_minus4), S(sps, sps_sub_layer_ordering_info_present_flag),
    A(sps, sps_max_dec_pic_buffering_minus1), A(sps, sps_max_num_reorder_pics), A(sps, sps_max_latency_increase_plus1),
    S(sps, log2_min_luma_coding_block_size_minus3), S(sps, log2_diff_max_min_luma_coding_block_size),
    S(sps, log2_min_luma_transform_block_size_minus2), S(sps, log2_diff_max_min_luma_transform_block_size),
    S(sps, max_transform_hierarchy_depth_inter), S(sps, max_transform_hierarchy_depth_intra),
    S(sps, scaling_list_enabled_flag), S(sps, sps_scaling_list_data_present_flag), S(sps, amp_enabled_flag),
    S(sps, sample_adaptive_offset_enabled_flag), S(sps, pcm_enabled_flag), S(sps, num_short_term_ref_pic_sets),
    RPS_SPS(inter_ref_pic_set_prediction_flag), RPS_SPS(num_negative_pics), RPS_SPS(num_positive_pics),
    RPS_SPS(delta_poc_s0_minus1), RPS_SPS(used_by_curr_pic_s0_flag), RPS_SPS(delta_poc_s1_minus1),
    RPS_SPS(used_by_curr_pic_s1_flag), S(sps, long_term_ref_pics_present_flag), S(sps, num_long_term_ref_pics_sps),
    S(sps, sps_temporal_mvp_enabled_flag), S(sps, strong_intra_smoothing_enabled_flag),
    S(sps, vui_parameters_present_flag), SCALAR(sps, aspect_ratio_info_present_flag, vui.aspect_ratio_info_present_flag),
    SCALAR(sps, aspect_ratio_idc, vui.aspect_ratio_idc), SCALAR(sps, sar_width, vui.sar_width),
    SCALAR(sps, sar_height, vui.sar_height), SCALAR(sps, overscan_info_present_flag, vui.overscan_info_present_flag),
    SCALAR(sps, video_signal_type_present_flag, vui.video_signal_type_present_flag),
    SCALAR(sps, video_format, vui.video_format), SCALAR(sps, video_full_range_flag, vui.video_full_range_flag),
    SCALAR(sps, colour_description_present_flag, vui.colour_description_present_flag),
    SCALAR(sps, colour_primaries, vui.colour_primaries), SCALAR(sps, transfer_characteristics, vui.transfer_characteristics),
    SCALAR(sps, matrix_coefficients, vui.matrix_coeffs),
    SCALAR(sps, chroma_loc_info_present_flag, vui.chroma_loc_info_present_flag),
    SCALAR(sps, neutral_chroma_indication_flag, vui.neutral_chroma_indication_flag),
    SCALAR(sps, field_seq_flag, vui.field_seq_flag), SCALAR(sps, frame_field_info_present_flag, vui.frame_field_info_present_flag),
    SCALAR(sps, default_display_window_flag, vui.default_display_window_flag),
    SCALAR(sps, vui_timing_info_present_flag, vui.vui_timing_info_present_flag),
    SCALAR(sps, vui_num_units_in_tick, vui.vui_num_units_in_tick), SCALAR(sps, vui_time_scale, vui.vui_time_scale),
    SCALAR(sps, vui_poc_proportional_to_timing_flag, vui.vui_poc_proportional_to_timing_flag),
    SCALAR(sps, vui_hrd_parameters_present_flag, vui.vui_hrd_parameters_present_flag),
    HRD_FIELDS(sps, vui.hrd_parameters), SCALAR(sps, bitstream_restriction_flag, vui.bitstream_restriction_flag),
    S(sps, sps_extension_present_flag), S(sps, sps_range_extension_flag),
};

// Apart from column_width_minus1 and row_height_minus1, these are single values. The two lists are
// coded when uniform_spacing_flag is 0, and they leave out the last column and the last row, whose
// size follows from the picture.
const Table kPpsFields = {
    S(pps, pps_pic_parameter_set_id), S(pps, pps_seq_parameter_set_id), S(pps, dependent_slice_segments_enabled_flag),
    S(pps, output_flag_present_flag), S(pps, num_extra_slice_header_bits), S(pps, sign_data_hiding_enabled_flag),
    S(pps, cabac_init_present_flag), S(pps, num_ref_idx_l0_default_active_minus1),
    S(pps, num_ref_idx_l1_default_active_minus1), S(pps, init_qp_minus26), S(pps, constrained_intra_pred_flag),
    S(pps, transform_skip_enabled_flag), S(pps, cu_qp_delta_enabled_flag), S(pps, diff_cu_qp_delta_depth),
    S(pps, pps_cb_qp_offset), S(pps, pps_cr_qp_offset), S(pps, pps_slice_chroma_qp_offsets_present_flag),
    S(pps, weighted_pred_flag), S(pps, weighted_bipred_flag), S(pps, transquant_bypass_enabled_flag),
    S(pps, tiles_enabled_flag), S(pps, entropy_coding_sync_enabled_flag), S(pps, num_tile_columns_minus1),
    S(pps, num_tile_rows_minus1), S(pps, uniform_spacing_flag), A(pps, column_width_minus1), A(pps, row_height_minus1),
    S(pps, pps_loop_filter_across_slices_enabled_flag), S(pps, deblocking_filter_control_present_flag),
    S(pps, deblocking_filter_override_enabled_flag), S(pps, pps_deblocking_filter_disabled_flag),
    S(pps, pps_beta_offset_div2), S(pps, pps_tc_offset_div2), S(pps, pps_scaling_list_data_present_flag),
    S(pps, lists_modification_present_flag), S(pps, log2_parallel_merge_level_minus2),
    S(pps, slice_segment_header_extension_present_flag), S(pps, pps_extension_present_flag),
    S(pps, pps_range_extension_flag),
};

// The RPS_OWN rows stand for a set coded in the slice header itself. Beyond the rows the SPS table
// has, they include delta_rps_sign, abs_delta_rps_minus1, used_by_curr_pic_flag and
// use_delta_flag, the elements of a set predicted from another one. Reference list entries,
// weights and entry points are lists and take their index from f.i.
const Table kSliceFields = {
    S(slice_header, first_slice_segment_in_pic_flag), S(slice_header, no_output_of_prior_pics_flag),
    S(slice_header, slice_pic_parameter_set_id), S(slice_header, dependent_slice_segment_flag),
    S(slice_header, slice_segment_address), S(slice_header, slice_type), S(slice_header, pic_output_flag),
    S(slice_header, colour_plane_id), S(slice_header, slice_pic_order_cnt_lsb),
    S(slice_header, short_term_ref_pic_set_sps_flag), RPS_OWN(inter_ref_pic_set_prediction_flag),
    RPS_OWN(num_negative_pics), RPS_OWN(num_positive_pics), RPS_OWN(delta_poc_s0_minus1),
    RPS_OWN(used_by_curr_pic_s0_flag), RPS_OWN(delta_poc_s1_minus1), RPS_OWN(used_by_curr_pic_s1_flag),
    RPS_OWN(delta_rps_sign), RPS_OWN(abs_delta_rps_minus1), RPS_OWN(used_by_curr_pic_flag), RPS_OWN(use_delta_flag),
    S(slice_header, short_term_ref_pic_set_idx), S(slice_header, num_long_term_sps), S(slice_header, num_long_term_pics),
    S(slice_header, slice_temporal_mvp_enabled_flag), S(slice_header, slice_sao_luma_flag),
    S(slice_header, slice_sao_chroma_flag), S(slice_header, num_ref_idx_active_override_flag),
    S(slice_header, num_ref_idx_l0_active_minus1), S(slice_header, num_ref_idx_l1_active_minus1),
    S(slice_header, ref_pic_list_modification_flag_l0), A(slice_header, list_entry_l0),
    S(slice_header, ref_pic_list_modification_flag_l1), A(slice_header, list_entry_l1),
    S(slice_header, mvd_l1_zero_flag), S(slice_header, cabac_init_flag), S(slice_header, collocated_from_l0_flag),
    S(slice_header, collocated_ref_idx), S(slice_header, luma_log2_weight_denom),
    S(slice_header, delta_chroma_log2_weight_denom), A(slice_header, luma_weight_l0_flag),
    A(slice_header, chroma_weight_l0_flag), A(slice_header, delta_luma_weight_l0), A(slice_header, luma_offset_l0),
    A(slice_header, luma_weight_l1_flag), A(slice_header, chroma_weight_l1_flag), A(slice_header, delta_luma_weight_l1),
    A(slice_header, luma_offset_l1), S(slice_header, five_minus_max_num_merge_cand), S(slice_header, slice_qp_delta),
    S(slice_header, slice_cb_qp_offset), S(slice_header, slice_cr_qp_offset),
    S(slice_header, deblocking_filter_override_flag), S(slice_header, slice_deblocking_filter_disabled_flag),
    S(slice_header, slice_beta_offset_div2), S(slice_header, slice_tc_offset_div2),
    S(slice_header, slice_loop_filter_across_slices_enabled_flag), S(slice_header, num_entry_point_offsets),
    S(slice_header, offset_len_minus1), A(slice_header, entry_point_offset_minus1),
    S(slice_header, slice_segment_header_extension_length),
};

// The SEI rows come from a template over the stream type in the shared header, so they are not
// spelled out here.
const Table kSeiFields = seiFields<H265Stream>();

const Table kAudFields = {S(aud, pic_type)};

// Kept apart from the tables by type because the header has the same form in every unit; kCodec
// hands it over separately from fieldsOf.
const Table kHeaderFields = {S(nal, nal_unit_type), S(nal, nuh_layer_id), S(nal, nuh_temporal_id_plus1)};

// Picks the table for a nal_unit_type. The result points to a constant of this file, so the caller
// owns nothing, and it is null for a type without a table.
const Table* fieldsOf(int type) {
  // The lower types are the slice segments, such as 1 for TRAIL_R, 19 for IDR_W_RADL and 21 for
  // CRA. Testing the range first leaves the switch with the parameter sets and the other non-VCL
  // units.
  if (type <= 21) return &kSliceFields;
  switch (type) {
    case 32: return &kVpsFields;
    case 33: return &kSpsFields;
    case 34: return &kPpsFields;
    case 35: return &kAudFields;
    // Prefix and suffix SEI units share one message syntax, hence one table.
    case 39: case 40: return &kSeiFields;
    // Reached, for example, by end of sequence (36) and filler data (38), which have no syntax
    // elements to look up here.
    default: return nullptr;
  }
}

// Ties the generic comparison to this parser: the functions that create, destroy and feed a
// stream, the header rows and the choice of table. The values are matched by position, so their
// order must follow ReferenceCodec.
const ReferenceCodec<H265Stream> kCodec = {".h265", 33, h265_stream_create, h265_stream_destroy,
                                           h265_read_nal_unit, &kHeaderFields, fieldsOf};

// Holds no state of its own; it exists to give the test its ReferenceClip parameter.
class H265Reference : public ::testing::TestWithParam<ReferenceClip> {};

// Runs once for each clip instantiated below. All the checks sit in compareClip, which gets
// everything specific to H.265 through kCodec.
TEST_P(H265Reference, FieldsMatchTheReferencePerNalUnit) { compareClip(kCodec, GetParam()); }

// referenceClipName turns each clip into the suffix of its test's name. GoogleTest requires these
// names to be unique, so a clip added here needs one of its own.
INSTANTIATE_TEST_SUITE_P(Clips, H265Reference,
                         ::testing::Values(ReferenceClip{"h265_main_odd", 300}, ReferenceClip{"h265_422_10bit", 300},
                                           ReferenceClip{"h265_444_12bit", 300}, ReferenceClip{"h265_gray", 300},
                                           ReferenceClip{"h265_vui_hrd_scaling", 300}, ReferenceClip{"h265_slices_wpp", 300},
                                           ReferenceClip{"h265_1080p", 200}),
                         referenceClipName);

}  // namespace
