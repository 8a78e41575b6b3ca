// Which media profile the next connection opens: written by the stream callback of
// the RTSP channel (2 after an over-size stream, 1 after a break), read and cleared
// by the camera connection. One record for the process, without a lock.
#pragma once

#include <cstdint>

struct ProfileSelect {
    int32_t profileNumber;          // 1-based; initially 1
    int32_t oversizeReconnectArmed; // the over-size reconnect was armed; initially 0
};
static_assert(sizeof(ProfileSelect) == 8, "two 32-bit words");

ProfileSelect *getProfileSelect();
