#include "bit_reader.h"

void bit_reader_init(BitReader* b, const uint8_t* buf, int size) {
  b->start = buf;
  b->pos = buf;
  b->end = buf + (size > 0 ? size : 0);
  b->bits_left = 8;
}

uint32_t read_bit(BitReader* b) {
  b->bits_left--;
  uint32_t bit = 0;
  if (b->pos < b->end) bit = (*b->pos >> b->bits_left) & 1u;
  if (b->bits_left == 0) {
    // pos stops one byte past the end: that is enough to show the overrun, and
    // it keeps a long run of reads past the end from walking away.
    if (b->pos <= b->end) b->pos++;
    b->bits_left = 8;
  }
  return bit;
}

uint32_t read_bits(BitReader* b, int n) {
  if (n < 0 || n > 32) {
    bit_reader_refuse(b);
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < n; i++) value = (value << 1) | read_bit(b);
  return value;
}

uint32_t read_u8(BitReader* b) {
  if (b->bits_left == 8 && b->pos < b->end) return *b->pos++;
  return read_bits(b, 8);
}

uint32_t read_ue(BitReader* b) {
  int zeros = 0;
  for (;;) {
    if (read_bit(b)) break;
    if (zeros == 32) break;
    if (b->pos >= b->end) break;
    zeros++;
  }
  uint32_t v = read_bits(b, zeros);
  // 2^zeros - 1 + v, modulo 2^32 (32 zeros wrap).
  uint64_t result = (uint64_t{1} << zeros) - 1 + v;
  return static_cast<uint32_t>(result);
}

int32_t read_se(BitReader* b) {
  uint64_t k = read_ue(b);
  int64_t value = (k & 1) ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool byte_aligned(const BitReader* b) { return b->bits_left == 8; }

uint32_t peek_bit(const BitReader* b) {
  if (b->pos >= b->end) return 0;
  return (*b->pos >> (b->bits_left - 1)) & 1u;
}

bool bit_reader_overrun(const BitReader* b) {
  return b->pos > b->end || (b->pos == b->end && b->bits_left != 8);
}

int64_t bits_remaining(const BitReader* b) {
  if (b->pos >= b->end) return 0;
  return static_cast<int64_t>(b->end - b->pos - 1) * 8 + b->bits_left;
}

void skip_bits(BitReader* b, int64_t n) {
  if (n <= 0) return;
  if (n > bits_remaining(b)) {
    bit_reader_refuse(b);
    return;
  }
  int64_t used = 8 - b->bits_left + n;
  b->pos += used / 8;
  b->bits_left = 8 - static_cast<int32_t>(used % 8);
}

void skip_to_end(BitReader* b) {
  if (b->pos < b->end) {
    b->pos = b->end;
    b->bits_left = 8;
  }
}

void bit_reader_refuse(BitReader* b) {
  b->pos = b->end + 1;
  b->bits_left = 8;
}

bool more_rbsp_data(const BitReader* b) {
  if (b->pos >= b->end) return false;
  const uint8_t* last = b->end - 1;
  while (last >= b->pos && *last == 0) last--;
  if (last < b->pos) return false;
  if (last > b->pos) return true;
  // The last non-zero byte is the current one: its lowest 1 bit is the stop bit.
  int stop_bit = __builtin_ctz(*last);  // bit index counted from the least significant
  uint32_t unread = *last & ((1u << b->bits_left) - 1);
  return unread != 0 && (b->bits_left - 1) > stop_bit;
}

int unescape_rbsp(int header_length, const uint8_t* nal_data, int* nal_length, uint8_t* rbsp_data,
                  int* rbsp_length) {
  if (header_length >= *nal_length) {
    *nal_length = header_length;
    *rbsp_length = 0;
    return 0;
  }
  int i = header_length;
  int j = 0;
  int zeros = 0;
  while (i < *nal_length) {
    if (j >= *rbsp_length) return -1;
    rbsp_data[j] = nal_data[i];
    zeros = nal_data[i] == 0x00 ? zeros + 1 : 0;
    i++;
    j++;
    if (i >= *nal_length) break;
    if (zeros == 2) {
      uint8_t next = nal_data[i];
      if (next <= 0x02) return -1;  // a start code or a forbidden sequence inside the unit
      if (next == 0x03) {
        if (i + 1 == *nal_length) break;  // a final 0x03 belongs to no RBSP byte
        if (nal_data[i + 1] > 0x03) return -1;
        i++;
        zeros = 0;
      }
    }
  }
  *nal_length = i;
  *rbsp_length = j;
  return j;
}
