/*
 * Samples the CPU time and context switches of each thread of a process from /proc and turns two
 * samples into rates. The counters are totals since a thread began, so a caller takes processUse()
 * twice, subtracts with usedBetween() and passes the difference with the elapsed seconds to
 * perMinuteTable().
 */
#include "process_use.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

std::string firstLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Returns 0 when the field is absent. The first match counts: "voluntary_ctxt_switches:" is also
// the tail of the nonvoluntary name, and works because the kernel lists the voluntary line first.
long long statusField(const std::string &status, const std::string &name)
{
    size_t at = status.find(name + ":");
    return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + name.size() + 1);
}

} // namespace

double ProcessUse::cpuSeconds() const
{
    double total = 0;
    for (const ThreadUse &thread : threads)
        total += thread.cpuSeconds;
    return total;
}

long long ProcessUse::switches() const
{
    long long total = 0;
    for (const ThreadUse &thread : threads)
        total += thread.switches;
    return total;
}

ProcessUse processUse(pid_t pid)
{
    ProcessUse use;
    std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(base.c_str());
    // A process that is gone gives a null directory, which ends the loop at once and leaves the
    // result empty.
    while (struct dirent *entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::string task = base + "/" + entry->d_name;
        ThreadUse thread;
        thread.tid = pid_t(std::atoi(entry->d_name));
        // The first number in schedstat is nanoseconds on the CPU, and atoll stops at the space
        // after it: 1500000000 becomes 1.5. A thread that ended meanwhile reads as 0.
        thread.cpuSeconds = double(std::atoll(firstLine(task + "/schedstat").c_str())) / 1e9;
        std::ifstream statusFile(task + "/status");
        std::stringstream status;
        status << statusFile.rdbuf();
        thread.switches =
            statusField(status.str(), "voluntary_ctxt_switches") + statusField(status.str(), "nonvoluntary_ctxt_switches");
        thread.waitsIn = firstLine(task + "/wchan");
        // The kernel writes "0" for a thread that is not waiting.
        if (thread.waitsIn == "0")
            thread.waitsIn.clear();
        use.threads.push_back(thread);
    }
    if (tasks)
        closedir(tasks);
    std::sort(use.threads.begin(), use.threads.end(),
              [](const ThreadUse &a, const ThreadUse &b) { return a.tid < b.tid; });
    return use;
}

ProcessUse usedBetween(const ProcessUse &before, const ProcessUse &after)
{
    ProcessUse used;
    // Taken by value, so the subtraction leaves the caller's sample alone.
    for (ThreadUse thread : after.threads) {
        for (const ThreadUse &earlier : before.threads) {
            if (earlier.tid == thread.tid) {
                thread.cpuSeconds -= earlier.cpuSeconds;
                thread.switches -= earlier.switches;
            }
        }
        used.threads.push_back(thread);
    }
    return used;
}

std::string perMinuteTable(const ProcessUse &used, double seconds)
{
    std::string table;
    // seconds must not be zero. Over 30 seconds the factor is 2, so 15 switches are shown as 30 a
    // minute.
    double perMinute = 60.0 / seconds;
    for (const ThreadUse &thread : used.threads) {
        char line[160];
        std::snprintf(line, sizeof line, "  thread %-7d %8.4f s CPU/min %8.0f wakes/min  %s\n", int(thread.tid),
                      thread.cpuSeconds * perMinute, double(thread.switches) * perMinute, thread.waitsIn.c_str());
        table += line;
    }
    return table;
}
