#include "bit_reader.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Unescapes nal[*i] on into out[*j] on until out holds out_limit bytes or the unit
// ends. Returns 1 at the end of the unit (*nal_length then leaves out a final
// emulation prevention byte), 0 when out_limit came first (*i < *nal_length), -1
// for a byte sequence that must not occur inside a NAL unit.
int unescape_run(const uint8_t* nal, int* nal_length, int* i, int* zeros, uint8_t* out, int* j, int out_limit) {
  int n = *nal_length;
  int at = *i;
  int written = *j;
  int z = *zeros;
  int result = 1;
  while (at < n) {
    if (written >= out_limit) {
      result = 0;
      break;
    }
    uint8_t byte = nal[at++];
    out[written++] = byte;
    z = byte == 0x00 ? z + 1 : 0;
    if (at >= n) break;
    if (z == 2) {
      uint8_t next = nal[at];
      if (next <= 0x02) return -1;  // a start code or a forbidden sequence inside the unit
      if (next == 0x03) {
        if (at + 1 == n) break;  // a final 0x03 belongs to no RBSP byte
        if (nal[at + 1] > 0x03) return -1;
        at++;
        z = 0;
      }
    }
  }
  if (result == 1) *nal_length = at;
  *i = at;
  *j = written;
  *zeros = z;
  return result;
}

// Makes at least `bytes` bytes from pos readable where the unit has them; false
// when the data ends first (or cannot be had). Unescapes a little ahead, so that
// a header's reads seldom come back here.
bool fill(BitReader* b, int64_t bytes) {
  RbspSource* s = b->source;
  if (!s) return false;
  int64_t wanted = (b->pos - b->start) + bytes;
  int64_t target = wanted > s->length + 32 ? wanted : s->length + 32;
  int whole = s->nal_length - s->header_length;
  if (target > s->capacity && s->buffer == s->local && whole > s->capacity) {
    // Beyond the local buffer: room for the whole RBSP, once.
    uint8_t* heap = static_cast<uint8_t*>(malloc(static_cast<size_t>(whole) + 1));
    if (!heap) {
      s->failed = true;
      bit_reader_refuse(b);
      return false;
    }
    memcpy(heap, s->local, static_cast<size_t>(s->length));
    std::ptrdiff_t pos = b->pos - b->start;
    s->heap = s->buffer = heap;
    s->capacity = whole;
    b->start = heap;
    b->pos = heap + pos;
  }
  int limit = target < s->capacity ? static_cast<int>(target) : s->capacity;
  int result = unescape_run(s->nal, &s->nal_length, &s->next, &s->zeros, s->buffer, &s->length, limit);
  b->end = b->start + s->length;
  if (result < 0) {
    s->failed = true;
    bit_reader_refuse(b);
    return false;
  }
  if (result == 1) {
    s->done = true;
    b->source = nullptr;
  }
  return b->end - b->pos >= bytes;
}

uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Moves on by n bits that are known to lie before end.
void advance(BitReader* b, int n) {
  int used = 8 - b->bits_left + n;
  b->pos += used >> 3;
  b->bits_left = 8 - (used & 7);
}

// The next 64 bits from the current bit on, when 8 whole bytes from pos are there
// (the bits_left-th bit of pos is the highest): the fast path of the reads.
inline bool window(BitReader* b, uint64_t* bits) {
  if (__builtin_expect(b->end - b->pos < 8, 0) && !fill(b, 8)) return false;
  *bits = load_be64(b->pos) << (8 - b->bits_left);
  return true;
}

uint32_t read_bit_at_end(BitReader* b) {
  b->bits_left--;
  if (b->bits_left == 0) {
    // pos stops one byte past the end: that is enough to show the overrun, and
    // it keeps a long run of reads past the end from walking away.
    if (b->pos <= b->end) b->pos++;
    b->bits_left = 8;
  }
  return 0;
}

}  // namespace

void bit_reader_init(BitReader* b, const uint8_t* buf, int size) {
  b->start = buf;
  b->pos = buf;
  b->end = buf + (size > 0 ? size : 0);
  b->bits_left = 8;
  b->source = nullptr;
}

void bit_reader_init_nal(BitReader* b, RbspSource* s, int header_length, const uint8_t* nal, int nal_length) {
  s->nal = nal;
  s->nal_length = nal_length;
  s->header_length = header_length;
  s->next = header_length;
  s->zeros = 0;
  s->length = 0;
  s->capacity = RBSP_LOCAL_BYTES;
  s->done = false;
  s->failed = false;
  s->buffer = s->local;
  s->heap = nullptr;
  bit_reader_init(b, s->local, 0);
  if (header_length >= nal_length) {
    s->nal_length = header_length;
    s->done = true;
    return;
  }
  b->source = s;
}

void rbsp_source_release(RbspSource* s) {
  free(s->heap);
  s->heap = nullptr;
}

void bit_reader_unescape_rest(BitReader* b) {
  while (b->source) fill(b, (b->end - b->pos) + (1 << 16));
}

int rbsp_source_nal_length(RbspSource* s) {
  if (s->done || s->failed) return s->nal_length;
  int n = s->nal_length;
  if (s->next >= n - 3) {
    // The end is near: unescape it for the exact answer.
    uint8_t scratch[4];
    int written = 0;
    int next = s->next, zeros = s->zeros;
    if (unescape_run(s->nal, &n, &next, &zeros, scratch, &written, 4) < 0) s->failed = true;
    return n;
  }
  const uint8_t* tail = s->nal + n - 3;
  return tail[0] == 0x00 && tail[1] == 0x00 && tail[2] == 0x03 ? n - 1 : n;
}

uint32_t read_bit(BitReader* b) {
  if (b->pos >= b->end && !fill(b, 1)) return read_bit_at_end(b);
  b->bits_left--;
  uint32_t bit = (*b->pos >> b->bits_left) & 1u;
  if (b->bits_left == 0) {
    b->pos++;
    b->bits_left = 8;
  }
  return bit;
}

uint32_t read_bits(BitReader* b, int n) {
  if (n < 0 || n > 32) {
    bit_reader_refuse(b);
    return 0;
  }
  if (n == 0) return 0;
  uint64_t bits;
  if (window(b, &bits)) {
    advance(b, n);
    return static_cast<uint32_t>(bits >> (64 - n));
  }
  uint32_t value = 0;
  for (int i = 0; i < n; i++) value = (value << 1) | read_bit(b);
  return value;
}

uint32_t read_u8(BitReader* b) {
  if (b->bits_left == 8 && (b->pos < b->end || fill(b, 1))) return *b->pos++;
  return read_bits(b, 8);
}

uint32_t read_ue(BitReader* b) {
  uint64_t bits;
  // Up to 28 leading zeros the whole code lies in the window (2 * 28 + 1 <= 57 bits).
  if (window(b, &bits) && (bits >> 35) != 0) {
    int zeros = __builtin_clzll(bits);
    int length = 2 * zeros + 1;
    advance(b, length);
    return static_cast<uint32_t>(bits >> (64 - length)) - 1;
  }
  int zeros = 0;
  for (;;) {
    if (read_bit(b)) break;
    if (zeros == 32) break;
    if (b->pos >= b->end && !fill(b, 1)) break;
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

uint32_t peek_bit(BitReader* b) {
  if (b->pos >= b->end && !fill(b, 1)) return 0;
  return (*b->pos >> (b->bits_left - 1)) & 1u;
}

bool bit_reader_overrun(const BitReader* b) {
  return b->pos > b->end || (b->pos == b->end && b->bits_left != 8);
}

int64_t bits_remaining(BitReader* b) {
  bit_reader_unescape_rest(b);
  if (b->pos >= b->end) return 0;
  return static_cast<int64_t>(b->end - b->pos - 1) * 8 + b->bits_left;
}

bool has_bits(BitReader* b, uint64_t n) {
  if (n == 0) return true;
  if (b->pos > b->end) return false;
  // Whole bytes from pos that hold the n bits after the bits already read of pos.
  uint64_t bytes = (n + static_cast<uint64_t>(8 - b->bits_left) + 7) / 8;
  if (static_cast<uint64_t>(b->end - b->pos) >= bytes) return true;
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return false;  // more than any unit holds
  return fill(b, static_cast<int64_t>(bytes));
}

void skip_bits(BitReader* b, int64_t n) {
  if (n <= 0) return;
  if (!has_bits(b, static_cast<uint64_t>(n))) {
    bit_reader_refuse(b);
    return;
  }
  int64_t used = 8 - b->bits_left + n;
  b->pos += used / 8;
  b->bits_left = 8 - static_cast<int32_t>(used % 8);
}

void skip_to_end(BitReader* b) {
  bit_reader_unescape_rest(b);
  if (b->pos < b->end) {
    b->pos = b->end;
    b->bits_left = 8;
  }
}

void bit_reader_refuse(BitReader* b) {
  b->source = nullptr;  // nothing more is unescaped for a refused reader
  b->pos = b->end + 1;
  b->bits_left = 8;
}

bool more_rbsp_data(BitReader* b) {
  bit_reader_unescape_rest(b);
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
  if (unescape_run(nal_data, nal_length, &i, &zeros, rbsp_data, &j, *rbsp_length) != 1) return -1;
  *rbsp_length = j;
  return j;
}
