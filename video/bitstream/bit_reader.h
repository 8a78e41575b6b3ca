#pragma once
// Bit-level reading of H.264/H.265 RBSP data, shared by both stream parsers.
//
// Reads never fail: a bit at or beyond `end` reads as 0. A parse that asked for
// more bits than the data holds shows afterwards through bit_reader_overrun().
#include <cstdint>

struct RbspSource;

struct BitReader {
  const uint8_t* start;
  const uint8_t* pos;  // byte being read; at most end + 1 (see bit_reader_overrun)
  const uint8_t* end;  // one past the last byte (of those unescaped so far, while source is set)
  int32_t bits_left;   // bits of the byte at pos not yet read, 8 down to 1
  RbspSource* source;  // the NAL unit still to unescape behind end; null once there is none
};

void bit_reader_init(BitReader* b, const uint8_t* buf, int size);

// The RBSP of one NAL unit, unescaped only as far as a reader takes it: a slice
// header is read without copying the slice data behind it. Short RBSPs stay in
// `local`; a longer one moves to the heap once.
enum { RBSP_LOCAL_BYTES = 256 };
struct RbspSource {
  const uint8_t* nal;
  int nal_length;     // the unit's bytes; less a final emulation prevention byte once unescaped
  int next;           // the next unit byte to unescape
  int zeros;          // zero bytes unescaped just before next
  int length;         // RBSP bytes unescaped so far
  int capacity;       // of buffer
  int header_length;
  bool done;          // the whole unit is unescaped
  bool failed;        // a byte sequence that must not occur inside a unit, or no memory
  uint8_t* buffer;    // local or heap
  uint8_t* heap;
  uint8_t local[RBSP_LOCAL_BYTES];
};

// A reader over the RBSP after the header_length header bytes of the unit.
void bit_reader_init_nal(BitReader* b, RbspSource* s, int header_length, const uint8_t* nal, int nal_length);
void rbsp_source_release(RbspSource* s);
// Unescapes what is left of the unit: [pos, end) is then the rest of the RBSP.
// On failure (see RbspSource::failed) the reader is left refused.
void bit_reader_unescape_rest(BitReader* b);
// The unit's length as unescape_rbsp() gives it: the bytes not unescaped all
// count, but a final emulation prevention byte (00 00 03 at the very end). The
// last few bytes are unescaped here when the reads came near them (a broken
// sequence there marks the source failed).
int rbsp_source_nal_length(RbspSource* s);

uint32_t read_bit(BitReader* b);
// u(n) and f(n): n bits, most significant first. n above 32 (or negative) is
// refused: the reader is put into the overrun state and 0 is returned, so the
// NAL unit that asked for it is reported as failed.
uint32_t read_bits(BitReader* b, int n);
uint32_t read_u8(BitReader* b);
uint32_t read_ue(BitReader* b);
int32_t read_se(BitReader* b);
bool byte_aligned(const BitReader* b);

// The next bit without consuming it (0 at or beyond the end).
uint32_t peek_bit(BitReader* b);
// True when more bits were read than the data holds, also by a single bit.
bool bit_reader_overrun(const BitReader* b);
// Bits still unread before the end of the data (0 once it is used up).
int64_t bits_remaining(BitReader* b);
// True when at least n bits are left unread (unescaping no further than that).
bool has_bits(BitReader* b, uint64_t n);
// Advances by n bits; past the end it leaves the reader in the overrun state.
void skip_bits(BitReader* b, int64_t n);
// Moves to the end of the data without reading it (extension data nobody parses).
void skip_to_end(BitReader* b);
// Puts the reader into the overrun state: what follows reads 0 and the caller
// sees a failed parse. Used for values that would index past a table.
void bit_reader_refuse(BitReader* b);
// more_rbsp_data(): true while anything other than rbsp_trailing_bits() (the
// last 1 bit and the zeros after it) is left to read.
bool more_rbsp_data(BitReader* b);

// Copies a NAL unit's bytes after its header_length header bytes into rbsp_data,
// dropping every emulation_prevention_three_byte. nal_length and rbsp_length are
// in/out: the NAL unit's length and the RBSP capacity on entry; the NAL bytes
// consumed and the RBSP bytes written on success. Returns the RBSP length, or -1
// for a byte sequence that must not occur inside a NAL unit or a full buffer.
int unescape_rbsp(int header_length, const uint8_t* nal_data, int* nal_length, uint8_t* rbsp_data,
                  int* rbsp_length);
