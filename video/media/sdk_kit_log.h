// Every failing media kit call is logged as "<kit function> failed! ret=0x%x".
#pragma once

#include "hi_mpp.h"

// True (after writing the line) when ret is not success.
bool kitFailed(const char *function, HI_S32 ret);
// The HDMI calls fail with a negative result only.
bool kitFailedNegative(const char *function, HI_S32 ret);

#define KIT_FAILED(function, ...) kitFailed(#function, function(__VA_ARGS__))
#define KIT_FAILED_NEGATIVE(function, ...) kitFailedNegative(#function, function(__VA_ARGS__))
