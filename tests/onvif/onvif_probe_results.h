// The search results a test's search context reports, kept under a lock: the
// discovery thread reports them while the test waits.
#pragma once

#include <mutex>
#include <vector>

#include "onvif_client_api.h"

struct ProbeResults {
    std::mutex mutex;
    std::vector<OnvifProbeResult> results;
};

inline int32_t collectProbeResult(OnvifProbeResult *result, void *user)
{
    ProbeResults *collected = static_cast<ProbeResults *>(user);
    std::lock_guard<std::mutex> lock(collected->mutex);
    collected->results.push_back(*result);
    return 0;
}

// A search context about to run, reporting into *collected.
inline void initSearchContext(OnvifSearchContext *context, int timeout, ProbeResults *collected)
{
    context->timeout = timeout;
    context->status = ONVIF_SEARCH_STATUS_INIT;
    context->state = ONVIF_SEARCH_STATE_RUNNING;
    context->callback = collectProbeResult;
    context->user = collected;
}
