/*
 * Manages the lifetime of an H264Stream context and reads one NAL unit at a time into it.
 * read_nal_unit decodes the header byte into h->nal, then passes h264_read_payload as the callback
 * that picks a payload reader by type. The resulting record is published through payload_record,
 * which points at storage the context owns, so callers must not free it.
 */
#include "h264_stream.h"

#include <cstdlib>
#include <new>

#include "h26x_nal.h"

H264Stream* h264_stream_create() {
  // The braces zero the context, so a failure part way through leaves null pointers that
  // h264_stream_destroy can delete harmlessly.
  H264Stream* h = new (std::nothrow) H264Stream{};
  if (!h) return nullptr;
  h->nal = new (std::nothrow) H264Nal{};
  h->sps_list = new (std::nothrow) H264Sps[H264_SPS_COUNT]{};
  h->pps_list = new (std::nothrow) H264Pps[H264_PPS_COUNT]{};
  h->aud = new (std::nothrow) H264Aud{};
  h->slice_header = new (std::nothrow) H264SliceHeader{};
  h->info = new (std::nothrow) VideoInfo{};
  if (!h->nal || !h->sps_list || !h->pps_list || !h->aud || !h->slice_header || !h->info) {
    h264_stream_destroy(h);
    return nullptr;
  }
  h->info->codec_type = VIDEO_INFO_CODEC_H264;
  h->sps = &h->sps_list[0];
  h->pps = &h->pps_list[0];
  return h;
}

// Also drops h->sei, which may point at one of the destroyed messages. The sei_list array itself
// stays allocated.
static void h264_free_sei_list(H264Stream* h) {
  for (int i = 0; i < h->sei_count; i++) h264_sei_destroy(h->sei_list[i]);
  h->sei_count = 0;
  h->sei = nullptr;
}

void h264_stream_destroy(H264Stream* h) {
  if (!h) return;
  h264_free_sei_list(h);
  // Released with free, so code that fills sei_list must allocate it with the malloc family.
  // slice_data is not released here because the context does not own it.
  free(h->sei_list);
  delete h->nal;
  delete[] h->sps_list;
  delete[] h->pps_list;
  delete h->aud;
  delete h->slice_header;
  delete h->info;
  delete h;
}

// Type 7 folds to 2 (I), while 2 stays 2.
int h264_slice_kind(int slice_type) { return slice_type >= 5 ? slice_type - 5 : slice_type; }

bool h264_profile_has_chroma_info(int profile_idc) {
  switch (profile_idc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
      return true;
    default:
      return false;
  }
}

// Finds the smallest power of two that reaches n: 5 gives 3, and so does 8. The bound of 64 keeps
// the shift defined.
int h264_ceil_log2(uint64_t n) {
  int bits = 0;
  while (bits < 64 && (uint64_t{1} << bits) < n) bits++;
  return bits;
}

static void read_access_unit_delimiter(H264Stream* h, BitReader* b) {
  h->aud->primary_pic_type = static_cast<int32_t>(read_bits(b, 3));
}

// Dispatches the RBSP by nal_unit_type. Returns 1 when the type is read, 0 for a
// type the reader does not handle, -1 when a payload reader refused the unit.
static int h264_read_payload(H264Stream* h, BitReader* b) {
  H264Nal* nal = h->nal;
  switch (nal->nal_unit_type) {
    case 1: case 5: case 19:
      if (read_slice_layer_rbsp(h, b) < 0) return -1;
      nal->payload_record = h->slice_header;
      nal->payload_record_size = sizeof(H264SliceHeader);
      return 1;
    case 6:
      read_sei_rbsp(h, b);
      nal->payload_record = h->sei;
      // An SEI unit may leave no current message, in which case the size must be 0 to match the
      // null record.
      nal->payload_record_size = h->sei ? static_cast<int32_t>(sizeof(H264Sei)) : 0;
      return 1;
    case 7:
      if (read_seq_parameter_set_rbsp(h, b) < 0) return -1;
      nal->payload_record = h->sps;
      nal->payload_record_size = sizeof(H264Sps);
      return 1;
    case 8:
      if (read_pic_parameter_set_rbsp(h, b) < 0) return -1;
      nal->payload_record = h->pps;
      nal->payload_record_size = sizeof(H264Pps);
      return 1;
    case 9:
      read_access_unit_delimiter(h, b);
      nal->payload_record = h->aud;
      nal->payload_record_size = sizeof(H264Aud);
      return 1;
    case 10: case 11:
      return 1;
    default:
      return 0;
  }
}

int read_nal_unit(H264Stream* h, const uint8_t* buf, int size) {
  if (!h26x_nal_unit_arguments_ok(h, buf, "h264_stream read_nal_unit")) return -1;
  if (size < 0) size = 0;

  H264Nal* nal = h->nal;
  BitReader header;
  bit_reader_init(&header, buf, size > 0 ? 1 : 0);
  nal->forbidden_zero_bit = static_cast<int32_t>(read_bits(&header, 1));
  nal->nal_ref_idc = static_cast<int32_t>(read_bits(&header, 2));
  nal->nal_unit_type = static_cast<int32_t>(read_bits(&header, 5));
  // Cleared before the payload is read, so a refused or unhandled unit does not expose the
  // previous unit's record.
  nal->payload_record = nullptr;
  nal->payload_record_size = 0;
  int type = nal->nal_unit_type;
  return h26x_read_nal_payload(h, 1, buf, size, type == 1 || type == 5 || type == 19, h264_read_payload);
}
