// slice_segment_header() with st_ref_pic_set(), ref_pic_lists_modification() and
// pred_weight_table().
#include "h265_stream.h"
#include "record_reset.h"

namespace {

// Parses an H.265 slice segment header into the stream's current slice record, using the PPS and
// SPS that the header itself selects. Fields are read in bitstream order, since earlier flags and
// counts decide whether later fields exist and how wide they are. The short-term set reader also
// serves the SPS parser and turns a set into signed picture distances. The header reader counts
// the used pictures in the chosen set, and that count sizes the list modification entries. A count
// or index that would run past a table ends the parse early and leaves the record partly filled.
uint8_t flag(BitReader* b) { return static_cast<uint8_t>(read_bit(b)); }
// Values of 2^31 and up turn negative here, so the range checks below cast back to uint32_t before
// they compare.
int32_t ue(BitReader* b) { return static_cast<int32_t>(read_ue(b)); }

// Delta POCs are sums of values as read: kept in 64 bits, stored wrapped.
int32_t poc(int64_t v) { return video_info_wrap(v); }

// A set predicted from RefRpsIdx (H.265 7.4.8, equations 7-61 and 7-62).
void derivePredictedSet(const H265StRefPicSet* st, const H265RpsDerived* ref, H265RpsDerived* rps) {
  // The sign bit selects the direction: sign 1 with abs_delta_rps_minus1 2 gives (1 - 2) * 3 = -3.
  int64_t deltaRps = (1 - 2 * int64_t{st->delta_rps_sign}) * (int64_t{st->abs_delta_rps_minus1} + 1);
  int refNeg = ref->NumNegativePics;
  int refPos = ref->NumPositivePics;
  // Flag index refAll, one past the last reference entry, belongs to the extra candidate whose
  // distance is deltaRps alone. That is why the two flag lists must hold refAll + 1 values.
  int refAll = ref->NumDeltaPocs;
  const int32_t* refDelta = ref->DeltaPoc;  // negative pictures first, then positive
  auto used = [st](int j) { return static_cast<int32_t>(st->used_by_curr_pic_flag[static_cast<size_t>(j)]); };
  auto useDelta = [st](int j) { return st->use_delta_flag[static_cast<size_t>(j)] != 0; };
  int32_t s0[H265_MAX_RPS_PICS], s1[H265_MAX_RPS_PICS];
  int32_t u0[H265_MAX_RPS_PICS], u1[H265_MAX_RPS_PICS];
  int i = 0;
  // The negative side is gathered nearest first: positive reference entries from farthest to
  // nearest, then deltaRps itself, then negative entries outward. With reference distances -1, -3
  // and 2, deltaRps -4 and all flags set, the result is -2, -4, -5, -7.
  for (int j = refPos - 1; j >= 0; j--) {
    int64_t dPoc = int64_t{refDelta[refNeg + j]} + deltaRps;
    // A shifted distance of exactly 0 would be the current picture itself; it passes neither this
    // test nor the one for the positive side and so drops out.
    if (dPoc < 0 && useDelta(refNeg + j)) {
      s0[i] = poc(dPoc);
      u0[i++] = used(refNeg + j);
    }
  }
  if (deltaRps < 0 && useDelta(refAll)) {
    s0[i] = poc(deltaRps);
    u0[i++] = used(refAll);
  }
  for (int j = 0; j < refNeg; j++) {
    int64_t dPoc = int64_t{refDelta[j]} + deltaRps;
    if (dPoc < 0 && useDelta(j)) {
      s0[i] = poc(dPoc);
      u0[i++] = used(j);
    }
  }
  int negative = i;
  i = 0;
  // The positive side mirrors this walk: negative entries from farthest to nearest, then deltaRps,
  // then positive entries outward. With distances -1, -3 and 2 and deltaRps 4 it yields 1, 3, 4,
  // 6.
  for (int j = refNeg - 1; j >= 0; j--) {
    int64_t dPoc = int64_t{refDelta[j]} + deltaRps;
    if (dPoc > 0 && useDelta(j)) {
      s1[i] = poc(dPoc);
      u1[i++] = used(j);
    }
  }
  if (deltaRps > 0 && useDelta(refAll)) {
    s1[i] = poc(deltaRps);
    u1[i++] = used(refAll);
  }
  for (int j = 0; j < refPos; j++) {
    int64_t dPoc = int64_t{refDelta[refNeg + j]} + deltaRps;
    if (dPoc > 0 && useDelta(refNeg + j)) {
      s1[i] = poc(dPoc);
      u1[i++] = used(refNeg + j);
    }
  }
  int positive = i;
  // Each reference picture lands on one side at most: the total stays within
  // the reference's count plus one, which the caller has checked.
  reset_record(rps);
  rps->NumNegativePics = negative;
  rps->NumPositivePics = positive;
  rps->NumDeltaPocs = negative + positive;
  // Positive entries follow directly after the negative ones, the layout that a later prediction
  // reads back through refNeg + j.
  for (int k = 0; k < negative; k++) {
    rps->DeltaPoc[k] = s0[k];
    rps->UsedByCurrPic[k] = u0[k];
  }
  for (int k = 0; k < positive; k++) {
    rps->DeltaPoc[negative + k] = s1[k];
    rps->UsedByCurrPic[negative + k] = u1[k];
  }
}

}  // namespace

// Reads one short-term set and derives its distances. The SPS parser passes the set's own index,
// while the slice header passes num_short_term_ref_pic_sets, which marks a set carried in the
// header. The counts in rps are written only after the range checks, so a refused set ends up with
// no derived pictures.
void h265_read_st_ref_pic_set(BitReader* b, const H265Sps* sps, H265StRefPicSet* st, H265RpsDerived* rps,
                              int stRpsIdx) {
  reset_record(st);
  reset_record(rps);
  // Set 0 has no earlier set to predict from, so no flag is coded and it is read explicitly.
  if (stRpsIdx != 0) st->inter_ref_pic_set_prediction_flag = flag(b);
  if (st->inter_ref_pic_set_prediction_flag) {
    // Only a set in a slice header chooses its reference; within the SPS the delta stays 0 and
    // selects the set just before. With stRpsIdx 5 and delta_idx_minus1 1, RefRpsIdx is 5 - 2 = 3.
    if (stRpsIdx == sps->num_short_term_ref_pic_sets) st->delta_idx_minus1 = ue(b);
    // Widening the delta as unsigned makes an oversized code give a negative index, which the test
    // below rejects, instead of one past stRpsIdx.
    int64_t RefRpsIdx = int64_t{stRpsIdx} - (int64_t{static_cast<uint32_t>(st->delta_idx_minus1)} + 1);
    // The reference must be one of the SPS's sets read before this one.
    if (RefRpsIdx < 0 || RefRpsIdx >= stRpsIdx || static_cast<size_t>(RefRpsIdx) >= sps->st_rps.size()) {
      bit_reader_refuse(b);
      return;
    }
    const H265RpsDerived* ref = &sps->st_rps[static_cast<size_t>(RefRpsIdx)];
    st->delta_rps_sign = flag(b);
    st->abs_delta_rps_minus1 = ue(b);
    // The derived set may keep all pictures of its reference and add one more, so a reference with
    // N pictures needs N + 1 slots.
    if (ref->NumDeltaPocs + 1 > H265_MAX_RPS_PICS) {
      bit_reader_refuse(b);
      return;
    }
    size_t n = static_cast<size_t>(ref->NumDeltaPocs) + 1;
    st->used_by_curr_pic_flag.assign(n, 0);
    st->use_delta_flag.assign(n, 1);  // inferred 1 when not present
    for (size_t j = 0; j < n; j++) {
      st->used_by_curr_pic_flag[j] = flag(b);
      // This flag is coded only for a picture the current one does not use; a 0 removes the
      // picture from the derived set, a 1 keeps it for later pictures.
      if (!st->used_by_curr_pic_flag[j]) st->use_delta_flag[j] = flag(b);
    }
    derivePredictedSet(st, ref, rps);
    return;
  }
  st->num_negative_pics = ue(b);
  st->num_positive_pics = ue(b);
  // Taken as unsigned 64-bit values, the two counts cannot wrap when added, and a count stored as
  // negative fails the limit as a huge one.
  uint64_t neg = static_cast<uint32_t>(st->num_negative_pics);
  uint64_t pos = static_cast<uint32_t>(st->num_positive_pics);
  if (neg + pos > H265_MAX_RPS_PICS - 1) {  // one slot stays for a set predicted from this one
    bit_reader_refuse(b);
    return;
  }
  st->delta_poc_s0_minus1.assign(neg, 0);
  st->used_by_curr_pic_s0_flag.assign(neg, 0);
  st->delta_poc_s1_minus1.assign(pos, 0);
  st->used_by_curr_pic_s1_flag.assign(pos, 0);
  rps->NumNegativePics = static_cast<int32_t>(neg);
  rps->NumPositivePics = static_cast<int32_t>(pos);
  int64_t delta = 0;
  // Codes are gaps minus one, accumulated away from the current picture: codes 0 and 1 give
  // distances -1 and then -3.
  for (size_t i = 0; i < neg; i++) {
    st->delta_poc_s0_minus1[i] = ue(b);
    st->used_by_curr_pic_s0_flag[i] = flag(b);
    delta -= int64_t{static_cast<uint32_t>(st->delta_poc_s0_minus1[i])} + 1;
    rps->DeltaPoc[i] = poc(delta);
    rps->UsedByCurrPic[i] = st->used_by_curr_pic_s0_flag[i];
  }
  delta = 0;
  // The sum starts again from 0 for the positive side, stored behind the negatives; codes 1 and 0
  // give distances 2 and 3.
  for (size_t i = 0; i < pos; i++) {
    st->delta_poc_s1_minus1[i] = ue(b);
    st->used_by_curr_pic_s1_flag[i] = flag(b);
    delta += int64_t{static_cast<uint32_t>(st->delta_poc_s1_minus1[i])} + 1;
    rps->DeltaPoc[neg + i] = poc(delta);
    rps->UsedByCurrPic[neg + i] = st->used_by_curr_pic_s1_flag[i];
  }
  rps->NumDeltaPocs = static_cast<int32_t>(neg + pos);
}

// The caller must have limited both active counts to H265_MAX_LIST_ENTRIES, because the loops
// write that many entries without a check of their own.
void h265_read_ref_pic_lists_modification(BitReader* b, H265SliceHeader* sh, int NumPicTotalCurr) {
  // An entry picks one of NumPicTotalCurr pictures, so 3 pictures take 2 bits and 5 take 3. A
  // wrong total would misalign everything read afterwards.
  int bits = h265_ceil_log2(static_cast<uint64_t>(NumPicTotalCurr > 0 ? NumPicTotalCurr : 0));
  sh->ref_pic_list_modification_flag_l0 = flag(b);
  if (sh->ref_pic_list_modification_flag_l0)
    for (int i = 0; i <= sh->num_ref_idx_l0_active_minus1; i++)
      sh->list_entry_l0[i] = NumPicTotalCurr > 1 ? static_cast<int32_t>(read_bits(b, bits)) : 0;
  if (sh->slice_type != H265_SLICE_B) return;
  sh->ref_pic_list_modification_flag_l1 = flag(b);
  if (sh->ref_pic_list_modification_flag_l1)
    for (int i = 0; i <= sh->num_ref_idx_l1_active_minus1; i++)
      sh->list_entry_l1[i] = NumPicTotalCurr > 1 ? static_cast<int32_t>(read_bits(b, bits)) : 0;
}

// Separately coded colour planes are each handled like monochrome, so the result is 0 then,
// whatever chroma_format_idc says.
static int h265_chroma_array_type(const H265Sps* sps) {
  return sps->separate_colour_plane_flag ? 0 : sps->chroma_format_idc;
}

// Sizes the lists with zeros first and then fills only entries whose flag is set, so an absent
// weight or offset reads as 0. It needs h->sps selected and both active counts already range
// checked, as they become vector sizes. List 1 is sized for P slices too, but read only for B
// slices.
void h265_read_pred_weight_table(H265Stream* h, BitReader* b) {
  H265SliceHeader* sh = h->slice_header;
  bool chroma = h265_chroma_array_type(h->sps) != 0;
  size_t n0 = static_cast<size_t>(sh->num_ref_idx_l0_active_minus1) + 1;
  size_t n1 = static_cast<size_t>(sh->num_ref_idx_l1_active_minus1) + 1;
  auto size = [](size_t n, std::vector<uint8_t>& lf, std::vector<uint8_t>& cf, std::vector<int32_t>& lw,
                 std::vector<int32_t>& lo, std::vector<std::vector<int32_t>>& cw,
                 std::vector<std::vector<int32_t>>& co) {
    lf.assign(n, 0);
    cf.assign(n, 0);
    lw.assign(n, 0);
    lo.assign(n, 0);
    cw.assign(n, std::vector<int32_t>(2, 0));
    co.assign(n, std::vector<int32_t>(2, 0));
  };
  size(n0, sh->luma_weight_l0_flag, sh->chroma_weight_l0_flag, sh->delta_luma_weight_l0, sh->luma_offset_l0,
       sh->delta_chroma_weight_l0, sh->delta_chroma_offset_l0);
  size(n1, sh->luma_weight_l1_flag, sh->chroma_weight_l1_flag, sh->delta_luma_weight_l1, sh->luma_offset_l1,
       sh->delta_chroma_weight_l1, sh->delta_chroma_offset_l1);
  sh->luma_log2_weight_denom = ue(b);
  if (chroma) sh->delta_chroma_log2_weight_denom = read_se(b);
  auto list = [b, chroma](size_t n, std::vector<uint8_t>& lf, std::vector<uint8_t>& cf, std::vector<int32_t>& lw,
                          std::vector<int32_t>& lo, std::vector<std::vector<int32_t>>& cw,
                          std::vector<std::vector<int32_t>>& co) {
    // The stream holds all luma flags of a list, then all chroma flags, then the values picture by
    // picture, so these loops cannot be merged.
    for (size_t i = 0; i < n; i++) lf[i] = flag(b);
    if (chroma)
      for (size_t i = 0; i < n; i++) cf[i] = flag(b);
    for (size_t i = 0; i < n; i++) {
      if (lf[i]) {
        lw[i] = read_se(b);
        lo[i] = read_se(b);
      }
      // Without chroma the flags keep the 0 from sizing, so no separate chroma test is needed.
      // Index j runs over Cb and then Cr, each a weight followed by its offset.
      if (cf[i]) {
        for (int j = 0; j < 2; j++) {
          cw[i][static_cast<size_t>(j)] = read_se(b);
          co[i][static_cast<size_t>(j)] = read_se(b);
        }
      }
    }
  };
  list(n0, sh->luma_weight_l0_flag, sh->chroma_weight_l0_flag, sh->delta_luma_weight_l0, sh->luma_offset_l0,
       sh->delta_chroma_weight_l0, sh->delta_chroma_offset_l0);
  if (sh->slice_type == H265_SLICE_B)
    list(n1, sh->luma_weight_l1_flag, sh->chroma_weight_l1_flag, sh->delta_luma_weight_l1, sh->luma_offset_l1,
         sh->delta_chroma_weight_l1, sh->delta_chroma_offset_l1);
}

// PicSizeInCtbsY (H.265 7.4.3.2) without a shift or product that can overflow.
static uint64_t h265_pic_size_in_ctbs(const H265Sps* sps) {
  // Summed in 64 bits, as the stored values may be any 32-bit code. Stored values 0 and 3 give 0 +
  // 3 + 3 = 6, a block of 64 samples.
  uint64_t log2_ctb = uint64_t{static_cast<uint32_t>(sps->log2_min_luma_coding_block_size_minus3)} + 3 +
                      static_cast<uint32_t>(sps->log2_diff_max_min_luma_coding_block_size);
  uint64_t width = static_cast<uint32_t>(sps->pic_width_in_luma_samples);
  uint64_t height = static_cast<uint32_t>(sps->pic_height_in_luma_samples);
  // A block of 2^32 samples or more covers any 32-bit side, so the picture is a single block, or
  // none when a side is 0.
  if (log2_ctb >= 32) return (width > 0 ? 1 : 0) * (height > 0 ? 1 : 0);
  uint64_t ctb = uint64_t{1} << log2_ctb;
  // Partial blocks at the right and bottom edges count as whole ones: 1920x1080 with 64-sample
  // blocks gives 30 * 17 = 510.
  return ((width + ctb - 1) / ctb) * ((height + ctb - 1) / ctb);
}

// Fills h->slice_header and switches h->pps and h->sps to the sets the slice names, so those must
// have been read before. A dependent segment skips from its address to the entry points; the
// fields between are not read or copied from the preceding segment and stay reset.
void h265_read_slice_segment_header(H265Stream* h, BitReader* b) {
  H265SliceHeader* sh = h->slice_header;
  reset_record(sh);
  int type = h->nal->nal_unit_type;
  sh->first_slice_segment_in_pic_flag = flag(b);
  // Types 16 to 23 are the random access (IRAP) range, the only ones that carry this flag.
  if (type >= 16 && type <= 23) sh->no_output_of_prior_pics_flag = flag(b);
  sh->slice_pic_parameter_set_id = ue(b);
  if (static_cast<uint32_t>(sh->slice_pic_parameter_set_id) >= H265_PPS_COUNT) {
    bit_reader_refuse(b);
    return;
  }
  // Kept in a local until the SPS id is checked as well, so a header refused up to here leaves the
  // context's current PPS and SPS as they were.
  const H265Pps* pps = h->pps_list[sh->slice_pic_parameter_set_id];
  if (pps->pps_seq_parameter_set_id >= H265_SPS_COUNT) {
    bit_reader_refuse(b);
    return;
  }
  h->pps = h->pps_list[sh->slice_pic_parameter_set_id];
  h->sps = h->sps_list[pps->pps_seq_parameter_set_id];
  const H265Sps* sps = h->sps;

  // The first segment of a picture starts at block 0 and cannot be dependent, so neither field is
  // coded for it.
  if (!sh->first_slice_segment_in_pic_flag) {
    if (pps->dependent_slice_segments_enabled_flag) sh->dependent_slice_segment_flag = flag(b);
    uint64_t ctbs = h265_pic_size_in_ctbs(sps);
    // The address must be able to name every block: 510 blocks take 9 bits. With a single block
    // the width would be 0, so nothing is read.
    if (ctbs >= 2) {
      sh->slice_segment_address_length = h265_ceil_log2(ctbs);
      sh->slice_segment_address = static_cast<int32_t>(read_bits(b, sh->slice_segment_address_length));
    }
  }
  if (!sh->dependent_slice_segment_flag) {
    // The count is a 3-bit PPS field, so at most 7 flags are stored.
    sh->slice_reserved_flag.assign(pps->num_extra_slice_header_bits, 0);
    for (auto& f : sh->slice_reserved_flag) f = flag(b);
    sh->slice_type = ue(b);
    if (pps->output_flag_present_flag) sh->pic_output_flag = flag(b);
    if (sps->separate_colour_plane_flag) sh->colour_plane_id = static_cast<int32_t>(read_bits(b, 2));
    // The header's own set is the default and stays empty for IDR slices; choosing an SPS set
    // redirects the pointer below.
    sh->rps_in_use = &sh->rps_own;
    // Types 19 and 20 are IDR pictures, which reference no earlier pictures, so the order count
    // and the reference sets are not coded.
    if (type != 19 && type != 20) {
      sh->slice_pic_order_cnt_lsb_length = video_info_wrap(int64_t{sps->log2_max_pic_order_cnt_lsb_minus4} + 4);
      if (sh->slice_pic_order_cnt_lsb_length > 0)
        sh->slice_pic_order_cnt_lsb = static_cast<int32_t>(read_bits(b, sh->slice_pic_order_cnt_lsb_length));
      sh->short_term_ref_pic_set_sps_flag = flag(b);
      if (!sh->short_term_ref_pic_set_sps_flag) {
        h265_read_st_ref_pic_set(b, sps, &sh->st_ref_pic_set_own, &sh->rps_own, sps->num_short_term_ref_pic_sets);
      } else {
        // A single set needs no index, which then stays 0. Five sets take 3 bits, which can also
        // code 5 to 7, hence the test that follows.
        if (sps->num_short_term_ref_pic_sets > 1) {
          sh->short_term_ref_pic_set_idx_length =
              h265_ceil_log2(static_cast<uint64_t>(sps->num_short_term_ref_pic_sets));
          sh->short_term_ref_pic_set_idx = static_cast<int32_t>(read_bits(b, sh->short_term_ref_pic_set_idx_length));
        }
        // The index must name one of the SPS's sets, and an SPS may have none.
        if (static_cast<size_t>(sh->short_term_ref_pic_set_idx) >= sps->st_rps.size()) {
          sh->rps_in_use = nullptr;
          bit_reader_refuse(b);
          return;
        }
        // This points into the SPS's vector and is no copy, so it holds only until that SPS is
        // read again; the SPS reader clears it beforehand.
        sh->rps_in_use = &sps->st_rps[static_cast<size_t>(sh->short_term_ref_pic_set_idx)];
      }
      if (sps->long_term_ref_pics_present_flag) {
        if (sps->num_long_term_ref_pics_sps > 0) sh->num_long_term_sps = ue(b);
        sh->num_long_term_pics = ue(b);
        uint64_t count = uint64_t{static_cast<uint32_t>(sh->num_long_term_sps)} +
                         static_cast<uint32_t>(sh->num_long_term_pics);
        // Each entry takes at least its one-bit delta_poc_msb_present_flag, the minimum passed
        // here before five lists are sized from the count.
        if (!h265_fits(b, count, 1)) return;
        sh->lt_idx_sps.assign(count, 0);
        sh->poc_lsb_lt.assign(count, 0);
        sh->used_by_curr_pic_lt_flag.assign(count, 0);
        sh->delta_poc_msb_present_flag.assign(count, 0);
        sh->delta_poc_msb_cycle_lt.assign(count, 0);
        int lt_idx_bits = h265_ceil_log2(static_cast<uint64_t>(sps->num_long_term_ref_pics_sps));
        for (uint64_t i = 0; i < count; i++) {
          // Pictures listed in the SPS come first and are named by index only; the rest carry
          // their order count bits and used flag in the header.
          if (i < static_cast<uint32_t>(sh->num_long_term_sps)) {
            if (sps->num_long_term_ref_pics_sps > 1) sh->lt_idx_sps[i] = static_cast<int32_t>(read_bits(b, lt_idx_bits));
            if (static_cast<size_t>(sh->lt_idx_sps[i]) >= sps->used_by_curr_pic_lt_sps_flag.size()) {
              bit_reader_refuse(b);  // names a long-term picture the SPS does not list
              return;
            }
          } else {
            int lsb_bits = video_info_wrap(int64_t{sps->log2_max_pic_order_cnt_lsb_minus4} + 4);
            if (lsb_bits > 0) sh->poc_lsb_lt[i] = static_cast<int32_t>(read_bits(b, lsb_bits));
            sh->used_by_curr_pic_lt_flag[i] = flag(b);
          }
          sh->delta_poc_msb_present_flag[i] = flag(b);
          if (sh->delta_poc_msb_present_flag[i]) sh->delta_poc_msb_cycle_lt[i] = ue(b);
          // Ends the loop once the data has run out instead of working through the rest of a large
          // count.
          if (bit_reader_overrun(b)) return;
        }
      }
      if (sps->sps_temporal_mvp_enabled_flag) sh->slice_temporal_mvp_enabled_flag = flag(b);
    }
    if (sps->sample_adaptive_offset_enabled_flag) {
      sh->slice_sao_luma_flag = flag(b);
      if (h265_chroma_array_type(sps) != 0) sh->slice_sao_chroma_flag = flag(b);
    }
    if (sh->slice_type == H265_SLICE_P || sh->slice_type == H265_SLICE_B) {
      sh->num_ref_idx_active_override_flag = flag(b);
      if (sh->num_ref_idx_active_override_flag) {
        sh->num_ref_idx_l0_active_minus1 = ue(b);
        if (sh->slice_type == H265_SLICE_B) sh->num_ref_idx_l1_active_minus1 = ue(b);
      } else {
        // Without an override the PPS defaults apply. They are only range checked below, together
        // with the coded values, since the PPS reader stores them as read.
        sh->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
        if (sh->slice_type == H265_SLICE_B) sh->num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
      }
      // The entry and weight lists hold 32 (the standard allows 15).
      if (static_cast<uint32_t>(sh->num_ref_idx_l0_active_minus1) >= H265_MAX_LIST_ENTRIES ||
          static_cast<uint32_t>(sh->num_ref_idx_l1_active_minus1) >= H265_MAX_LIST_ENTRIES) {
        bit_reader_refuse(b);
        return;
      }
      // Counts the pictures the current one may reference, short-term and long-term alike. Three
      // short-term entries with flags 1, 0, 1 plus one used long-term picture give 3.
      int NumPicTotalCurr = 0;
      if (sh->rps_in_use) {
        int all = sh->rps_in_use->NumNegativePics + sh->rps_in_use->NumPositivePics;
        for (int i = 0; i < all && i < H265_MAX_RPS_PICS; i++) NumPicTotalCurr += sh->rps_in_use->UsedByCurrPic[i] != 0;
      }
      // lt_idx_sps has a slot for every long-term picture, not just those from the SPS, so its
      // size is the full count. The used flag comes from the SPS for the first kind and from the
      // header for the others.
      for (size_t i = 0; i < sh->lt_idx_sps.size(); i++) {
        bool used = i < static_cast<uint32_t>(sh->num_long_term_sps)
                        ? sps->used_by_curr_pic_lt_sps_flag[static_cast<size_t>(sh->lt_idx_sps[i])] != 0
                        : sh->used_by_curr_pic_lt_flag[i] != 0;
        NumPicTotalCurr += used;
      }
      // With fewer than two pictures there is no order to change, and the stream has no
      // modification data.
      if (pps->lists_modification_present_flag && NumPicTotalCurr > 1)
        h265_read_ref_pic_lists_modification(b, sh, NumPicTotalCurr);
      if (sh->slice_type == H265_SLICE_B) sh->mvd_l1_zero_flag = flag(b);
      if (pps->cabac_init_present_flag) sh->cabac_init_flag = flag(b);
      if (sh->slice_temporal_mvp_enabled_flag) {
        // A P slice has only list 0, so the flag is set rather than read.
        if (sh->slice_type == H265_SLICE_B)
          sh->collocated_from_l0_flag = flag(b);
        else
          sh->collocated_from_l0_flag = 1;
        // count is the chosen list's size minus one; a list with a single entry leaves nothing to
        // choose, and the index stays 0.
        int count = sh->collocated_from_l0_flag ? sh->num_ref_idx_l0_active_minus1 : sh->num_ref_idx_l1_active_minus1;
        if (count > 0) sh->collocated_ref_idx = ue(b);
      }
      if ((pps->weighted_pred_flag && sh->slice_type == H265_SLICE_P) ||
          (pps->weighted_bipred_flag && sh->slice_type == H265_SLICE_B))
        h265_read_pred_weight_table(h, b);
      sh->five_minus_max_num_merge_cand = ue(b);
    }
    sh->slice_qp_delta = read_se(b);
    if (pps->pps_slice_chroma_qp_offsets_present_flag) {
      sh->slice_cb_qp_offset = read_se(b);
      sh->slice_cr_qp_offset = read_se(b);
    }
    if (pps->chroma_qp_offset_list_enabled_flag) sh->cu_chroma_qp_offset_enabled_flag = flag(b);
    if (pps->deblocking_filter_override_enabled_flag) sh->deblocking_filter_override_flag = flag(b);
    if (sh->deblocking_filter_override_flag) {
      sh->slice_deblocking_filter_disabled_flag = flag(b);
      if (!sh->slice_deblocking_filter_disabled_flag) {
        sh->slice_beta_offset_div2 = read_se(b);
        sh->slice_tc_offset_div2 = read_se(b);
      }
    } else {
      sh->slice_deblocking_filter_disabled_flag = pps->pps_deblocking_filter_disabled_flag;
    }
    // Coded only when some in-loop filter acts on the slice: SAO on luma or chroma, or deblocking
    // that is not disabled. The disabled flag must therefore be settled first, from the header or
    // the PPS.
    if (pps->pps_loop_filter_across_slices_enabled_flag &&
        (sh->slice_sao_luma_flag || sh->slice_sao_chroma_flag || !sh->slice_deblocking_filter_disabled_flag))
      sh->slice_loop_filter_across_slices_enabled_flag = flag(b);
  }
  // From here on the fields are present in dependent segments too.
  if (pps->tiles_enabled_flag || pps->entropy_coding_sync_enabled_flag) {
    sh->num_entry_point_offsets = ue(b);
    if (static_cast<uint32_t>(sh->num_entry_point_offsets) > 0) {
      sh->offset_len_minus1 = ue(b);
      sh->offset_len = video_info_wrap(int64_t{sh->offset_len_minus1} + 1);
      uint64_t count = static_cast<uint32_t>(sh->num_entry_point_offsets);
      // An offset is read in one call and stored in 32 bits, which sets the range of 1 to 32;
      // offset_len_minus1 15 means 16-bit offsets.
      if (sh->offset_len < 1 || sh->offset_len > 32) {
        bit_reader_refuse(b);
        return;
      }
      if (!h265_fits(b, count, sh->offset_len)) return;
      sh->entry_point_offset_minus1.assign(count, 0);
      for (auto& o : sh->entry_point_offset_minus1) o = static_cast<int32_t>(read_bits(b, sh->offset_len));
    }
  }
  if (pps->slice_segment_header_extension_present_flag) {
    sh->slice_segment_header_extension_length = ue(b);
    uint64_t count = static_cast<uint32_t>(sh->slice_segment_header_extension_length);
    // The length counts bytes, so each entry is tested as 8 bits before the list is sized. The
    // bytes are kept without being interpreted.
    if (!h265_fits(b, count, 8)) return;
    sh->slice_segment_header_extension_data_byte.assign(count, 0);
    for (auto& e : sh->slice_segment_header_extension_data_byte) e = static_cast<int32_t>(read_u8(b));
  }
}
