// sei_rbsp(): the messages of one SEI NAL unit; only user data unregistered keeps
// its bytes.
#include <cstdlib>
#include <new>

#include "h264_stream.h"
#include "h26x_sei.h"

// Returns null when memory runs out. The braces start data as null, so a message without kept
// bytes can be destroyed too.
H264Sei* h264_sei_create() { return new (std::nothrow) H264Sei{}; }

void h264_sei_destroy(H264Sei* s) {
  if (!s) return;
  free(s->data);
  delete s;
}

void read_sei_payload_trailing_bits(H264Stream* /*h*/, BitReader* b) { h26x_read_sei_end_bits(b); }

void read_sei_payload(H264Stream* h, BitReader* b, int payloadType, int payloadSize) {
  if (payloadType == H26X_SEI_USER_DATA_UNREGISTERED)
    h->sei->data = h26x_read_sei_bytes(b, payloadSize);
  else
    skip_bits(b, static_cast<int64_t>(payloadSize) * 8);
  read_sei_payload_trailing_bits(h, b);
}

// Type comes before size in the stream, so these two reads must keep their order.
void read_sei_message(H264Stream* h, BitReader* b) {
  h->sei->payloadType = h26x_read_ff_coded_number(b);
  h->sei->payloadSize = h26x_read_ff_coded_number(b);
  read_sei_payload(h, b, h->sei->payloadType, h->sei->payloadSize);
}

void read_sei_rbsp(H264Stream* h, BitReader* b) {
  h26x_read_sei_rbsp(h, b, h264_sei_create, h264_sei_destroy, read_sei_message);
}
