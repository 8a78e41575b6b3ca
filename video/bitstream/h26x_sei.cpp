/*
 * Decodes the parts of an SEI message that do not depend on the codec: the 0xFF-extended numbers,
 * the raw user data bytes and the closing alignment bits.
 */
#include "h26x_sei.h"

#include <cstdio>
#include <cstdlib>

int32_t h26x_read_ff_coded_number(BitReader* b) {
  int64_t sum = 0;
  uint32_t byte;
  do {
    byte = read_u8(b);
    sum += byte;
    // Clamping in 64 bits keeps the final cast in range, however long the run of 0xFF. The bytes
    // FF FF 05 give 515.
    if (sum > INT32_MAX) sum = INT32_MAX;
  } while (byte == 0xFF);
  return static_cast<int32_t>(sum);
}

uint8_t* h26x_read_sei_bytes(BitReader* b, int32_t payloadSize) {
  if (payloadSize < 0 || static_cast<int64_t>(payloadSize) * 8 > bits_remaining(b)) {
    bit_reader_refuse(b);
    return nullptr;
  }
  // The minimum lets a caller read a whole UUID even from a shorter payload.
  size_t capacity = static_cast<size_t>(payloadSize < H26X_SEI_UUID_SIZE ? int32_t{H26X_SEI_UUID_SIZE} : payloadSize);
  uint8_t* data = static_cast<uint8_t*>(calloc(capacity, 1));
  if (!data) {
    // Without memory the payload is still skipped, so the next message starts at the right place.
    skip_bits(b, static_cast<int64_t>(payloadSize) * 8);
    return nullptr;
  }
  // Exactly payloadSize bytes, also when that is short of a whole UUID, so the
  // next message is read from where it starts.
  for (int32_t i = 0; i < payloadSize; i++) data[i] = static_cast<uint8_t>(read_u8(b));
  return data;
}

void h26x_read_sei_end_bits(BitReader* b) {
  if (byte_aligned(b)) return;
  if (read_bit(b) == 0) fprintf(stderr, "WARNING: bit_equal_to_one is 0!!!!\n");
  while (!byte_aligned(b)) {
    if (read_bit(b) == 1) fprintf(stderr, "WARNING: bit_equal_to_zero is 1!!!!\n");
  }
}
