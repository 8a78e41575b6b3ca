/*
 * Turns a kit result into a failed-or-not answer and prints the failures; kitFailedNegative lets
 * positive results pass unlogged.
 */
#include "sdk_kit_log.h"

#include <cstdio>

bool kitFailed(const char *function, HI_S32 ret)
{
    if (ret == HI_SUCCESS)
        return false;
    std::printf("%s failed! ret=0x%x\n", function, static_cast<unsigned>(ret));
    return true;
}

bool kitFailedNegative(const char *function, HI_S32 ret)
{
    return ret < 0 && kitFailed(function, ret);
}
