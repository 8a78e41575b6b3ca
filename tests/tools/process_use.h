// What a running process's threads use, from /proc: CPU time to the nanosecond
// (schedstat) and how often each thread was switched in (a wake-up, for a thread that
// waits). For finding the thread that wakes when it should sleep.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ThreadUse {
    pid_t tid = 0;
    double cpuSeconds = 0;
    long long switches = 0;  // voluntary and involuntary context switches
    std::string waitsIn;     // the kernel function it waits in (wchan), when it waits
};

struct ProcessUse {
    std::vector<ThreadUse> threads; // in the order they were started
    double cpuSeconds() const;
    long long switches() const;
};

// The process's live threads now; empty when it is gone.
ProcessUse processUse(pid_t pid);
// What each thread used from `before` to `after`: threads started in between count
// from nothing, threads that ended in between are missing.
ProcessUse usedBetween(const ProcessUse &before, const ProcessUse &after);
// One line per thread: "tid  CPU s/min  wakes/min  waits in", over `seconds`.
std::string perMinuteTable(const ProcessUse &used, double seconds);
