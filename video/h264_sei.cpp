// sei_rbsp(): the messages of one SEI NAL unit; only user data unregistered keeps
// its bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "h264_stream.h"
#include "h26x_sei.h"

// Yields NULL instead of throwing, which read_sei_rbsp turns into std::bad_alloc itself.
H264Sei* h264_sei_create() { return new (std::nothrow) H264Sei{}; }

void h264_sei_destroy(H264Sei* s) {
  if (!s) return;
  free(s->data);
  delete s;
}

void read_sei_payload_trailing_bits(H264Stream* /*h*/, BitReader* b) { h26x_read_sei_end_bits(b); }

void read_sei_payload(H264Stream* h, BitReader* b, int payloadType, int payloadSize) {
  // The buffer belongs to the message and is freed by h264_sei_destroy; for other types the
  // payload is skipped.
  if (payloadType == H26X_SEI_USER_DATA_UNREGISTERED)
    h->sei->data = h26x_read_sei_bytes(b, payloadSize);
  else
    skip_bits(b, static_cast<int64_t>(payloadSize) * 8);
  read_sei_payload_trailing_bits(h, b);
}

// Needs h->sei to be set, and reads the type before the size, as they are coded.
void read_sei_message(H264Stream* h, BitReader* b) {
  h->sei->payloadType = h26x_read_ff_coded_number(b);
  h->sei->payloadSize = h26x_read_ff_coded_number(b);
  read_sei_payload(h, b, h->sei->payloadType, h->sei->payloadSize);
}

void read_sei_rbsp(H264Stream* h, BitReader* b) {
  for (int i = 0; i < h->sei_count; i++) h264_sei_destroy(h->sei_list[i]);
  h->sei_count = 0;
  h->sei = nullptr;
  // Every message up to the rbsp_trailing_bits(), whatever its first bit.
  do {
    H264Sei** grown = static_cast<H264Sei**>(realloc(h->sei_list, sizeof(H264Sei*) * (h->sei_count + 1)));
    H264Sei* sei = grown ? h264_sei_create() : nullptr;
    // Stored even when no message was made, because realloc may already have released the old
    // block.
    if (grown) h->sei_list = grown;
    if (!sei) throw std::bad_alloc();
    // Listed before it is read, so the next call's cleanup finds it even if reading stops midway.
    h->sei_list[h->sei_count++] = sei;
    h->sei = sei;
    read_sei_message(h, b);
  } while (!bit_reader_overrun(b) && more_rbsp_data(b));
}
