/*
 * Packs values into a byte buffer most significant bit first, from single bits up to Exp-Golomb
 * codes, SEI size numbers and the closing stop bit. Apart from whole-byte shortcuts, each value
 * goes out through write_bit(), which alone moves the position within a byte. Calls return no
 * error: a caller writes everything, then asks bit_writer_overflow() once before using
 * bit_writer_length().
 */
#include "bit_writer.h"

#include <cstring>

void bit_writer_init(BitWriter* w, uint8_t* buf, int size) {
  w->start = buf;
  w->pos = buf;
  w->end = buf + (size > 0 ? size : 0);
  w->bits_left = 8;
}

void write_bit(BitWriter* w, uint32_t bit) {
  w->bits_left--;
  // Only the addressed bit changes, so the buffer need not be cleared beforehand. The position
  // stops at end + 1, however many bits follow.
  if (w->pos < w->end) {
    uint8_t mask = static_cast<uint8_t>(1u << w->bits_left);
    *w->pos = static_cast<uint8_t>((*w->pos & ~mask) | ((bit & 1u) ? mask : 0));
  }
  if (w->bits_left == 0) {
    if (w->pos <= w->end) w->pos++;
    w->bits_left = 8;
  }
}

void write_bits(BitWriter* w, int n, uint32_t value) {
  if (n < 0 || n > 32) {
    bit_writer_refuse(w);
    return;
  }
  for (int i = n - 1; i >= 0; i--) write_bit(w, (value >> i) & 1u);
}

void write_u8(BitWriter* w, uint32_t value) {
  // The shortcut needs a whole free byte; at the end of the buffer the slow path runs so that the
  // overflow gets recorded.
  if (w->bits_left == 8 && w->pos < w->end) {
    *w->pos++ = static_cast<uint8_t>(value);
    return;
  }
  write_bits(w, 8, value);
}

// Bit length of a byte value, for the Exp-Golomb prefix.
static const uint8_t kBitLength[256] = {
    0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

void write_ue(BitWriter* w, uint32_t value) {
  if (value == 0) {
    write_bit(w, 1);
    return;
  }
  // Example: value 3 gives code 4, binary 100, so len is 3 and the output is 00100.
  uint64_t code = uint64_t{value} + 1;  // 2^32 for the largest value: 33 bits
  int len = 0;
  if (code >= (uint64_t{1} << 32))
    len = 33;
  else if (code >= 0x1000000)
    len = 24 + kBitLength[(code >> 24) & 0xFF];
  else if (code >= 0x10000)
    len = 16 + kBitLength[(code >> 16) & 0xFF];
  else if (code >= 0x100)
    len = 8 + kBitLength[(code >> 8) & 0xFF];
  else
    len = kBitLength[code];
  // len - 1 zeros, then code in len bits.
  for (int i = 0; i < len - 1; i++) write_bit(w, 0);
  for (int i = len - 1; i >= 0; i--) write_bit(w, static_cast<uint32_t>((code >> i) & 1u));
}

void write_se(BitWriter* w, int32_t value) {
  int64_t v = value;
  // Positive values take the odd codes and the others the even ones: 2 becomes 3, -2 becomes 4.
  write_ue(w, static_cast<uint32_t>(v <= 0 ? -2 * v : 2 * v - 1));
}

void write_rbsp_trailing_bits(BitWriter* w) {
  // On an aligned writer this adds a whole byte, 0x80.
  write_bit(w, 1);
  while (w->bits_left != 8) write_bit(w, 0);
}

void write_ff_coded_number(BitWriter* w, int32_t value) {
  // 255 itself becomes FF 00, and 600 becomes FF FF 5A.
  while (value >= 255) {
    write_u8(w, 0xFF);
    value -= 255;
  }
  write_u8(w, static_cast<uint32_t>(value < 0 ? 0 : value));
}

bool bit_writer_aligned(const BitWriter* w) { return w->bits_left == 8; }

bool bit_writer_overflow(const BitWriter* w) {
  return w->pos > w->end || (w->pos == w->end && w->bits_left != 8);
}

void bit_writer_refuse(BitWriter* w) {
  w->pos = w->end + 1;
  w->bits_left = 8;
}

int bit_writer_length(const BitWriter* w) {
  return static_cast<int>(w->pos - w->start) + (w->bits_left != 8 ? 1 : 0);
}

void write_bytes(BitWriter* w, const uint8_t* bytes, int length) {
  if (length <= 0) return;
  // All or nothing: a block that does not fit is not copied in part.
  if (w->pos > w->end || length > w->end - w->pos) {
    bit_writer_refuse(w);
    return;
  }
  memcpy(w->pos, bytes, static_cast<size_t>(length));
  w->pos += length;
}
