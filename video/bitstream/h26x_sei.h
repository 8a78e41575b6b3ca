#pragma once
// The pieces of sei_message() that H.264 and H.265 share.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bit_reader.h"

enum { H26X_SEI_USER_DATA_UNREGISTERED = 5, H26X_SEI_RECOVERY_POINT = 6, H26X_SEI_UUID_SIZE = 16 };

// payloadType and payloadSize: bytes summed while each is 0xFF. The sum stops
// growing at INT32_MAX, which no real unit reaches.
int32_t h26x_read_ff_coded_number(BitReader* b);
// The payloadSize bytes of a user data unregistered payload in a buffer of at
// least 16 bytes (the UUID), zero-filled past what the payload holds. NULL, with
// the reader in the overrun state, when the payload is longer than the data left.
uint8_t* h26x_read_sei_bytes(BitReader* b, int32_t payloadSize);
// bit_equal_to_one and the bit_equal_to_zero bits that end a payload that is not
// byte aligned; a wrong bit is reported on standard error and reading goes on.
void h26x_read_sei_end_bits(BitReader* b);

// sei_rbsp(): the stream's list of the previous unit's messages emptied, then
// every message up to the rbsp_trailing_bits(), whatever its first bit, each
// made by create and read by read_message while it is h->sei. std::bad_alloc
// when no message can be made.
template <typename Stream, typename Sei>
void h26x_read_sei_rbsp(Stream* h, BitReader* b, Sei* (*create)(), void (*destroy)(Sei*),
                        void (*read_message)(Stream*, BitReader*)) {
  for (int i = 0; i < h->sei_count; i++) destroy(h->sei_list[i]);
  h->sei_count = 0;
  h->sei = nullptr;
  do {
    Sei** grown = static_cast<Sei**>(realloc(h->sei_list, sizeof(Sei*) * (h->sei_count + 1)));
    Sei* sei = grown ? create() : nullptr;
    if (grown) h->sei_list = grown;
    if (!sei) throw std::bad_alloc();
    h->sei_list[h->sei_count++] = sei;
    h->sei = sei;
    read_message(h, b);
  } while (!bit_reader_overrun(b) && more_rbsp_data(b));
}
