#include "rtsp_task_scheduler.h"

#include <poll.h>
#include <time.h>

RtspTaskScheduler *RtspTaskScheduler::createNew(unsigned maxSchedulerGranularityUs)
{
    return new RtspTaskScheduler(maxSchedulerGranularityUs);
}

RtspTaskScheduler::RtspTaskScheduler(unsigned granularity) : granularityUs(granularity) {}

int64_t RtspTaskScheduler::monotonicMicroseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

RtspTaskToken RtspTaskScheduler::scheduleDelayedTask(int64_t microseconds, TaskFunc proc, void *clientData)
{
    RtspTaskToken token = nextToken++;
    tasks[token] = Task{monotonicMicroseconds() + (microseconds > 0 ? microseconds : 0), proc, clientData};
    return token;
}

void RtspTaskScheduler::unscheduleDelayedTask(RtspTaskToken &token)
{
    tasks.erase(token);
    token = 0;
}

void RtspTaskScheduler::setBackgroundHandling(int fd, ReadHandler handler, void *clientData)
{
    turnOffBackgroundReadHandling(fd);
    readers.push_back(Reader{fd, handler, clientData});
}

void RtspTaskScheduler::turnOffBackgroundReadHandling(int fd)
{
    for (auto it = readers.begin(); it != readers.end(); ++it) {
        if (it->fd == fd) {
            readers.erase(it);
            return;
        }
    }
}

void RtspTaskScheduler::singleStep()
{
    int64_t now = monotonicMicroseconds();
    int64_t waitUs = granularityUs;
    for (const auto &entry : tasks) {
        if (entry.second.due - now < waitUs) {
            waitUs = entry.second.due - now;
        }
    }
    int waitMs = waitUs > 0 ? int((waitUs + 999) / 1000) : 0;

    pollSet.clear();
    for (const Reader &reader : readers) {
        pollSet.push_back(pollfd{reader.fd, POLLIN, 0});
    }
    if (poll(pollSet.data(), nfds_t(pollSet.size()), waitMs) > 0) {
        for (const pollfd &p : pollSet) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            // A handler may turn handling off (its own or another's): look it up again.
            for (const Reader &reader : readers) {
                if (reader.fd == p.fd) {
                    Reader copy = reader;
                    copy.handler(copy.clientData);
                    break;
                }
            }
        }
    }

    now = monotonicMicroseconds();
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
        tasks.erase(it);
        task.proc(task.clientData);
    }
}
