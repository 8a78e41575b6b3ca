#pragma once
// Bit-level writing of RBSP data, the mirror of BitReader. Bits at or beyond
// `end` are not stored, but the position advances as if they were, so an output
// that did not fit shows afterwards as bit_writer_overflow().
#include <cstdint>

struct BitWriter {
  uint8_t* start;
  uint8_t* pos;  // at most end + 1
  uint8_t* end;
  int32_t bits_left;
};

void bit_writer_init(BitWriter* w, uint8_t* buf, int size);
void write_bit(BitWriter* w, uint32_t bit);
// n above 32 (or negative) is refused: the writer is put into the overflow state.
void write_bits(BitWriter* w, int n, uint32_t value);
void write_u8(BitWriter* w, uint32_t value);
void write_ue(BitWriter* w, uint32_t value);
void write_se(BitWriter* w, int32_t value);
void write_rbsp_trailing_bits(BitWriter* w);
// payloadType/payloadSize coding: 0xFF while the value is 255 or more, then the rest.
void write_ff_coded_number(BitWriter* w, int32_t value);
bool bit_writer_aligned(const BitWriter* w);
bool bit_writer_overflow(const BitWriter* w);
void bit_writer_refuse(BitWriter* w);
// Bytes written so far (the last one counted when partly written).
int bit_writer_length(const BitWriter* w);
// Copies whole bytes at the write position, which must be byte aligned.
void write_bytes(BitWriter* w, const uint8_t* bytes, int length);
