// sei_rbsp() of prefix and suffix SEI units; only user data unregistered in a
// prefix unit keeps its bytes.
#include <cstdlib>
#include <new>

#include "h265_stream.h"
#include "h26x_sei.h"

// Reads the messages of an H.265 SEI unit through the shared h26x loop, which is handed this
// record's allocate, free and read functions; each message then goes from type and size to payload
// to end bits.
H265Sei* h265_sei_new() { return new (std::nothrow) H265Sei{}; }

void h265_sei_free(H265Sei* s) {
  if (!s) return;
  // The payload is released with free, so it must come from malloc, unlike the record itself,
  // which comes from new.
  free(s->data);
  delete s;
}

void h265_read_sei_end_bits(BitReader* b) { h26x_read_sei_end_bits(b); }

void h265_read_sei_payload(H265Stream* h, BitReader* b, int payloadType, int payloadSize) {
  if (h->nal->nal_unit_type == 39 && payloadType == H26X_SEI_USER_DATA_UNREGISTERED)
    h->sei->data = h26x_read_sei_bytes(b, payloadSize);
  else
    skip_bits(b, static_cast<int64_t>(payloadSize) * 8);
  h265_read_sei_end_bits(b);
}

void h265_read_sei_message(H265Stream* h, BitReader* b) {
  h->sei->payloadType = h26x_read_ff_coded_number(b);
  h->sei->payloadSize = h26x_read_ff_coded_number(b);
  h265_read_sei_payload(h, b, h->sei->payloadType, h->sei->payloadSize);
}

void h265_read_sei_rbsp(H265Stream* h, BitReader* b) {
  h26x_read_sei_rbsp(h, b, h265_sei_new, h265_sei_free, h265_read_sei_message);
}
