/*
 * Runs delayed tasks and GLib socket events in one loop. Each step works out the time to the
 * nearest task, spends it in one pass of the private main context, then runs what is due. Tokens
 * rise from 1 and key an ordered map, so tasks due in the same step run in the order they were
 * scheduled, not by due time.
 */
#include "rtsp_task_scheduler.h"

#include <glib.h>

#include <vector>

RtspTaskScheduler *RtspTaskScheduler::createNew(unsigned maxSchedulerGranularityUs)
{
    return new RtspTaskScheduler(maxSchedulerGranularityUs);
}

RtspTaskScheduler::RtspTaskScheduler(unsigned granularity)
    : granularityUs(granularity), mainContext(g_main_context_new())
{
}

RtspTaskScheduler::~RtspTaskScheduler() { g_main_context_unref(mainContext); }

RtspTaskToken RtspTaskScheduler::scheduleDelayedTask(int64_t microseconds, TaskFunc proc, void *clientData)
{
    RtspTaskToken token = nextToken++;
    tasks[token] = Task{g_get_monotonic_time() + (microseconds > 0 ? microseconds : 0), proc, clientData};
    return token;
}

void RtspTaskScheduler::unscheduleDelayedTask(RtspTaskToken &token)
{
    tasks.erase(token);
    token = 0;
}

void RtspTaskScheduler::pollSockets(int maxWaitMs)
{
    // Acquiring fails while another thread owns the context; the call then returns without
    // waiting.
    if (!g_main_context_acquire(mainContext)) {
        return;
    }
    gint maxPriority = 0;
    g_main_context_prepare(mainContext, &maxPriority);
    std::vector<GPollFD> fds(8);
    gint sourceTimeout = -1;
    gint count;
    // The query returns how many descriptors it needs. If that is 10, the array grows from 8 to 10
    // and the query is repeated.
    while ((count = g_main_context_query(mainContext, maxPriority, &sourceTimeout, fds.data(), gint(fds.size()))) >
           gint(fds.size())) {
        fds.resize(size_t(count));
    }
    int wait = maxWaitMs;
    // A source timeout of -1 means no limit, so the caller's wait stands.
    if (sourceTimeout >= 0 && sourceTimeout < wait) {
        wait = sourceTimeout;
    }
    g_poll(fds.data(), guint(count), wait);
    if (g_main_context_check(mainContext, maxPriority, fds.data(), count)) {
        g_main_context_dispatch(mainContext);
    }
    g_main_context_release(mainContext);
}

void RtspTaskScheduler::singleStep()
{
    int64_t now = g_get_monotonic_time();
    int64_t waitUs = granularityUs;
    for (const auto &entry : tasks) {
        if (entry.second.due - now < waitUs) {
            waitUs = entry.second.due - now;
        }
    }
    // Rounded up, so 1500 us waits 2 ms; rounding down would end the wait before the task is due.
    // An overdue task gives 0.
    pollSockets(waitUs > 0 ? int((waitUs + 999) / 1000) : 0);

    now = g_get_monotonic_time();
    std::vector<RtspTaskToken> due;
    for (const auto &entry : tasks) {
        if (entry.second.due <= now) {
            due.push_back(entry.first);
        }
    }
    // A task may unschedule or add others; each runs only while still scheduled.
    for (RtspTaskToken token : due) {
        auto it = tasks.find(token);
        if (it == tasks.end()) {
            continue;
        }
        Task task = it->second;
        // Removed before it runs, so each scheduling runs once.
        tasks.erase(it);
        task.proc(task.clientData);
    }
}
