// How long a test waits for an event. A deadline is written for native code on an
// idle machine; under qemu-user and under the sanitizers everything takes several
// times as long, and CI runs there on a loaded machine. KBD_TEST_TIME_SCALE stretches
// every deadline by its factor (scripts/emulate.sh and scripts/test.sh --sanitize set
// it; 1 when unset). Every wait of the test tools passes its deadline through here,
// and so does a test's own bound on how long something may take (a reply "within
// 1 s"). A bound that the system's own timers give (at least 5 s between two
// attempts) is not stretched: a slow run only makes such a time longer.
#pragma once

#include <chrono>
#include <cstdlib>

inline double testTimeScale()
{
    static const double scale = [] {
        const char *text = std::getenv("KBD_TEST_TIME_SCALE");
        double value = text ? std::atof(text) : 1.0;
        return value > 1.0 ? value : 1.0;
    }();
    return scale;
}

inline int testDeadlineMs(int ms)
{
    return int(ms * testTimeScale());
}

inline std::chrono::milliseconds testDeadline(std::chrono::milliseconds time)
{
    return std::chrono::milliseconds(testDeadlineMs(int(time.count())));
}
