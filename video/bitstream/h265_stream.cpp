/*
 * Owns the H.265 stream record and routes one NAL unit at a time to the reader for its type.
 * h265_read_nal_unit decodes the two-byte header into h->nal, then passes h265_read_payload as a
 * callback to the shared h26x code; the callback picks the reader and points nal->payload_record
 * at the record that was filled. Those pointers borrow from the stream, so they die with
 * h265_stream_destroy. Two small helpers compute bit widths and vet counts taken from the stream.
 */
#include "h265_stream.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "h26x_nal.h"
#include "h26x_sei.h"

// Bounding n at 64 keeps the shift defined and ends the loop for values above 2^63. For 5, the
// powers 1, 2 and 4 are too small, so the result is 3.
int h265_ceil_log2(uint64_t value) {
  int n = 0;
  while (n < 64 && (uint64_t{1} << n) < value) n++;
  return n;
}

bool h265_fits(BitReader* b, uint64_t count, int bits_per_entry) {
  if (count == 0) return true;
  uint64_t per_entry = static_cast<uint64_t>(bits_per_entry);
  // Dividing first keeps count * per_entry from wrapping to a small product that has_bits would
  // accept. bits_per_entry must be above zero, since it is the divisor.
  if (count > UINT64_MAX / per_entry || !has_bits(b, count * per_entry)) {
    bit_reader_refuse(b);
    return false;
  }
  return true;
}

H265Stream* h265_stream_create() {
  H265Stream* h = new (std::nothrow) H265Stream{};
  if (!h) return nullptr;
  bool ok = true;
  h->nal = new (std::nothrow) H265Nal{};
  h->aud = new (std::nothrow) H265Aud{};
  h->slice_header = new (std::nothrow) H265SliceHeader{};
  h->info = new (std::nothrow) VideoInfo{};
  ok = h->nal && h->aud && h->slice_header && h->info;
  // The && stops allocating at the first failure; slots not reached stay null from the
  // value-initialised H265Stream, so h265_stream_destroy can delete the whole list.
  for (auto& v : h->vps_list) ok = ok && (v = new (std::nothrow) H265Vps{});
  for (auto& s : h->sps_list) ok = ok && (s = new (std::nothrow) H265Sps{});
  for (auto& p : h->pps_list) ok = ok && (p = new (std::nothrow) H265Pps{});
  if (!ok) {
    h265_stream_destroy(h);
    return nullptr;
  }
  h->info->codec_type = VIDEO_INFO_CODEC_H265;
  h->vps = h->vps_list[0];
  h->sps = h->sps_list[0];
  h->pps = h->pps_list[0];
  return h;
}

void h265_stream_destroy(H265Stream* h) {
  if (!h) return;
  for (auto* v : h->vps_list) delete v;
  for (auto* s : h->sps_list) delete s;
  for (auto* p : h->pps_list) delete p;
  for (int i = 0; i < h->sei_count; i++) h265_sei_free(h->sei_list[i]);
  // Released with free, so the pointer array must come from the malloc family, unlike the records
  // made with new.
  free(h->sei_list);
  delete h->nal;
  delete h->aud;
  delete h->slice_header;
  delete h->info;
  delete h;
}

void h265_read_access_unit_delimiter_rbsp(H265Stream* h, BitReader* b) {
  h->aud->pic_type = static_cast<uint8_t>(read_bits(b, 3));
}

int32_t h265_read_ff_coded_number(BitReader* b) { return h26x_read_ff_coded_number(b); }

// Reads the RBSP that nal_unit_type selects. Returns 1 when the unit counts as
// read, 0 for filler data, -1 when a reader refused the unit.
static int h265_read_payload(H265Stream* h, BitReader* b) {
  H265Nal* nal = h->nal;
  int type = nal->nal_unit_type;
  if ((type >= 0 && type <= 9) || (type >= 16 && type <= 21)) {
    h265_read_slice_segment_header(h, b);
    nal->payload_record = h->slice_header;
    nal->payload_record_size = sizeof(H265SliceHeader);
    return 1;
  }
  if (type <= 31) {
    printf("Note: found reserved VCL NAL unit.\n");
    return 1;
  }
  switch (type) {
    case 32:
      h265_read_video_parameter_set_rbsp(h, b);
      return 1;
    case 33:
      if (h265_read_seq_parameter_set_rbsp(h, b) < 0) return -1;
      nal->payload_record = h->sps;
      nal->payload_record_size = sizeof(H265Sps);
      return 1;
    case 34:
      if (h265_read_pic_parameter_set_rbsp(h, b) < 0) return -1;
      nal->payload_record = h->pps;
      nal->payload_record_size = sizeof(H265Pps);
      return 1;
    case 35:
      h265_read_access_unit_delimiter_rbsp(h, b);
      nal->payload_record = h->aud;
      nal->payload_record_size = 1;
      return 1;
    case 36: case 37:
      return 1;
    case 38:
      return 0;
    case 39: case 40:
      h265_read_sei_rbsp(h, b);
      nal->payload_record = h->sei;
      // A null h->sei reports size 0, so record and size agree.
      nal->payload_record_size = h->sei ? static_cast<int32_t>(sizeof(H265Sei)) : 0;
      return 1;
    default:
      printf(type <= 47 ? "Note: found reserved NAL unit.\n" : "Note: found unspecified NAL unit.\n");
      return 1;
  }
}

int h265_read_nal_unit(H265Stream* h, const uint8_t* buf, int size) {
  if (!h26x_nal_unit_arguments_ok(h, buf, "h265_stream h265_read_nal_unit")) return -1;
  if (size < 0) size = 0;

  // The header from a copy of its (at most) two bytes, so that a short unit is
  // read past its end only inside this copy.
  uint8_t header_bytes[3] = {0, 0, 0};
  int header_size = size < 2 ? size : 2;
  for (int i = 0; i < header_size; i++) header_bytes[i] = buf[i];
  BitReader header;
  bit_reader_init(&header, header_bytes, header_size);
  H265Nal* nal = h->nal;
  nal->forbidden_zero_bit = static_cast<int32_t>(read_bits(&header, 1));
  nal->nal_unit_type = static_cast<int32_t>(read_bits(&header, 6));
  nal->nuh_layer_id = static_cast<int32_t>(read_bits(&header, 6));
  nal->nuh_temporal_id_plus1 = static_cast<int32_t>(read_bits(&header, 3));
  nal->payload_record = nullptr;
  nal->payload_record_size = 0;
  // h->nal has already been overwritten here, so after this -1 it describes the failed unit, not
  // the previous one.
  if (size < 2) return -1;  // the unit ends inside its own header
  int type = nal->nal_unit_type;
  // This slice test must match the one in h265_read_payload; 2 is the length of the header parsed
  // above.
  return h26x_read_nal_payload(h, 2, buf, size, type <= 9 || (type >= 16 && type <= 21), h265_read_payload);
}
