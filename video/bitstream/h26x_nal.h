#pragma once
// The pieces of nal_unit() that H.264 and H.265 share: the arguments every reader
// refuses, and the RBSP read from the unit with its emulation prevention bytes removed.
#include <cstdint>
#include <cstdio>
#include <new>

#include "bit_reader.h"

// False, with "<reader> h = NULL" (or h->nal, buf) on standard output, for a
// missing stream, NAL record or buffer.
template <typename Stream>
bool h26x_nal_unit_arguments_ok(const Stream* h, const uint8_t* buf, const char* reader) {
  if (!h) {
    printf("%s h = NULL\r\n", reader);
    return false;
  }
  if (!h->nal) {
    printf("%s h->nal = NULL\r\n", reader);
    return false;
  }
  if (!buf) {
    printf("%s buf = NULL\r\n", reader);
    return false;
  }
  return true;
}

// Hands the RBSP after the header_length header bytes of buf (size bytes, at
// least 0) to read_payload, which returns 1 when the unit counts as read, 0 for
// a type it passes over, -1 when it refused the unit. Returns the NAL unit's
// length, 0 for a type passed over, or -1: a byte sequence that must not occur
// inside a unit, no memory, a refused unit (its payload record cleared then), or
// a payload that asked for more bits than the unit holds.
//
// Any other unit is unescaped and checked whole before its payload is read, so a
// broken parameter set leaves the stored one alone. A slice (slice_header true)
// is unescaped only as far as its header is read: its data is not looked at unless
// the reader asks for it, and a broken sequence is found only in what is read.
template <typename Stream>
int h26x_read_nal_payload(Stream* h, int header_length, const uint8_t* buf, int size, bool slice_header,
                          int (*read_payload)(Stream*, BitReader*)) {
  RbspSource source;
  BitReader b;
  bit_reader_init_nal(&b, &source, header_length, buf, size);
  if (!slice_header) bit_reader_unescape_rest(&b);
  if (source.failed) {
    rbsp_source_release(&source);
    return -1;
  }
  int handled;
  try {
    handled = read_payload(h, &b);
  } catch (const std::bad_alloc&) {
    handled = -1;
  }
  int nal_length = rbsp_source_nal_length(&source);
  bool failed = source.failed;
  rbsp_source_release(&source);
  if (handled == 0 && !failed) return 0;
  if (handled < 0 || failed) {
    h->nal->payload_record = nullptr;
    h->nal->payload_record_size = 0;
    return -1;
  }
  if (bit_reader_overrun(&b)) return -1;
  return nal_length;
}
