#pragma once
// The pieces of sei_message() that H.264 and H.265 share.
#include <cstdint>

#include "bit_reader.h"

enum { H26X_SEI_USER_DATA_UNREGISTERED = 5, H26X_SEI_UUID_SIZE = 16 };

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
