#pragma once

#include <cstdint>

// Copies at most n-1 bytes of src, pads the rest of dst up to n-1 with zeros and
// always terminates dst within n bytes. Returns dst, or nullptr when dst or src is
// missing (then nothing is written).
char *safeStrncpy(char *dst, const char *src, uint32_t n);

// The same copy for a fixed-size char array field.
template <uint32_t N> char *safeCopyField(char (&dst)[N], const char *src)
{
    return safeStrncpy(dst, src, N);
}
