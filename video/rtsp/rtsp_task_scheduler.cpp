#include "rtsp_task_scheduler.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace {
// Without a wake descriptor a step must still end now and then for a stop to be seen.
const unsigned unwakeableGranularityUs = 10000;
} // namespace

RtspTaskScheduler *RtspTaskScheduler::createNew(unsigned maxSchedulerGranularityUs)
{
    return new RtspTaskScheduler(maxSchedulerGranularityUs);
}

RtspTaskScheduler::RtspTaskScheduler(unsigned granularity)
    : granularityUs(granularity), wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wakeFd < 0 && granularityUs == 0) {
        granularityUs = unwakeableGranularityUs;
    }
}

RtspTaskScheduler::~RtspTaskScheduler()
{
    if (wakeFd >= 0) {
        close(wakeFd);
    }
}

void RtspTaskScheduler::wakeUp()
{
    if (wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(wakeFd, &one, sizeof one); // only fails when the count is full: still readable
        (void)ignored;
    }
}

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

int RtspTaskScheduler::waitMilliseconds() const
{
    int64_t now = monotonicMicroseconds();
    bool bounded = granularityUs > 0;
    int64_t waitUs = granularityUs;
    for (const auto &entry : tasks) {
        if (!bounded || entry.second.due - now < waitUs) {
            waitUs = entry.second.due - now;
            bounded = true;
        }
    }
    if (!bounded) {
        return -1;
    }
    // Rounded up: a task is never looked at before it is due.
    int64_t waitMs = waitUs > 0 ? (waitUs + 999) / 1000 : 0;
    return waitMs < INT_MAX ? int(waitMs) : INT_MAX;
}

void RtspTaskScheduler::singleStep()
{
    pollSet.clear();
    if (wakeFd >= 0) {
        pollSet.push_back(pollfd{wakeFd, POLLIN, 0});
    }
    for (const Reader &reader : readers) {
        pollSet.push_back(pollfd{reader.fd, POLLIN, 0});
    }
    if (poll(pollSet.data(), nfds_t(pollSet.size()), waitMilliseconds()) > 0) {
        for (const pollfd &p : pollSet) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            if (p.fd == wakeFd) {
                uint64_t count;
                ssize_t ignored = read(wakeFd, &count, sizeof count); // the waker looks at its own flag
                (void)ignored;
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

    int64_t now = monotonicMicroseconds();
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
