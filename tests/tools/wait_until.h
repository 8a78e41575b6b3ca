// Polls a condition until it holds or the time is up (stretched on slow runs:
// test_deadline.h), for tests that wait on another process or thread.
#pragma once

#include "test_deadline.h"

#include <chrono>
#include <thread>

template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
