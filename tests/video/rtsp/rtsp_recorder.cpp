/*
 * Collects in one locked store what the client library passes to a callback, so that a test thread
 * can wait for it and look at it. The callback finds its recorder through the user pointer,
 * appends under the lock and wakes the waiters, while the getters take the same lock and return
 * copies. The waits check everything recorded so far, so an event or frame that came before the
 * wait counts too.
 */
#include "rtsp_recorder.h"

#include "test_deadline.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

int32_t RtspRecorder::callback(void *handle, void *record, uint8_t *data, void *user)
{
    RtspRecorder *self = static_cast<RtspRecorder *>(user);
    // Event and frame records begin with the same header, so its type is read before the record is
    // taken for a frame.
    MyRtspMsgHeader *header = static_cast<MyRtspMsgHeader *>(record);
    std::lock_guard<std::mutex> guard(self->lock);
    self->lastHandle = handle;
    self->lastThread = pid_t(syscall(SYS_gettid));
    if (header->type == MY_RTSP_TYPE_EVENT) {
        if (self->recordedEvents.empty()) {
            self->eventTime = std::chrono::steady_clock::now();
        }
        self->recordedEvents.push_back(header->event);
    } else if (header->type == MY_RTSP_TYPE_FRAME) {
        RecordedFrame frame;
        memcpy(&frame.info, record, sizeof frame.info);
        frame.data.assign(data, data + frame.info.length);
        self->recordedFrames.push_back(std::move(frame));
    }
    self->changed.notify_all();
    return 0;
}

pid_t RtspRecorder::callingThread() const
{
    std::lock_guard<std::mutex> guard(lock);
    return lastThread;
}

std::vector<uint32_t> RtspRecorder::events() const
{
    std::lock_guard<std::mutex> guard(lock);
    return recordedEvents;
}

std::vector<RecordedFrame> RtspRecorder::frames() const
{
    std::lock_guard<std::mutex> guard(lock);
    return recordedFrames;
}

bool RtspRecorder::waitForEvent(uint32_t event, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(testDeadlineMs(timeoutMs)), [&] {
        for (uint32_t e : recordedEvents) {
            if (e == event) {
                return true;
            }
        }
        return false;
    });
}

// The count is the total since the recorder was made, not the number of further frames.
bool RtspRecorder::waitForFrames(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(testDeadlineMs(timeoutMs)),
                            [&] { return recordedFrames.size() >= count; });
}

std::chrono::steady_clock::time_point RtspRecorder::firstEventTime() const
{
    std::lock_guard<std::mutex> guard(lock);
    return eventTime;
}
