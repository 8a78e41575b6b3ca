/*
 * Terminates the last byte first, then lets strncpy fill the n-1 before it.
 */
#include "safe_strncpy.h"

#include <cstring>

char *safeStrncpy(char *dst, const char *src, uint32_t n)
{
    if (!dst || !src)
        return nullptr;
    if (n == 0)
        return dst;
    dst[n - 1] = '\0';
    std::strncpy(dst, src, n - 1);
    return dst;
}
