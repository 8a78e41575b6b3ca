// Records what the RTSP client library hands its owner: events and frames (copied).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <vector>

#include "my_rtsp_client.h"

struct RecordedFrame {
    RtspFrameInfo info;
    std::vector<uint8_t> data;
};

class RtspRecorder {
public:
    static int32_t callback(void *handle, void *record, uint8_t *data, void *user);

    std::vector<uint32_t> events() const;
    std::vector<RecordedFrame> frames() const;
    bool waitForEvent(uint32_t event, int timeoutMs) const;
    bool waitForFrames(size_t count, int timeoutMs) const;
    // Time of the first event (steady clock).
    std::chrono::steady_clock::time_point firstEventTime() const;
    void *lastHandle = nullptr;
    // The thread that made the last call: the handle's client thread.
    pid_t callingThread() const;

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<uint32_t> recordedEvents;
    std::chrono::steady_clock::time_point eventTime;
    std::vector<RecordedFrame> recordedFrames;
    pid_t lastThread = 0;
};
