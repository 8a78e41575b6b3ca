#include "kit_call.h"

#include "mpp_stand_in.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// counts holds the calls so far by name; faults maps a name to the call number that fails and the
// code it gets.
struct CallBook {
    std::mutex mutex;
    std::map<std::string, int> counts;
    std::map<std::string, std::map<int, HI_S32>> faults;
    bool environmentRead = false;
};

CallBook &book()
{
    static CallBook instance;
    return instance;
}

std::string vtextf(const char *format, va_list arguments)
{
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy. The
    // second needs one byte more for the closing null, which resize then cuts off.
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

// KBD_MPP_FAULTS="name:n[:code],..."; entries that do not parse are ignored.
void readEnvironmentFaults(CallBook &calls)
{
    // Called with the book locked. "HI_MPI_HDMI_Open:2:0x10,HI_MPI_HDMI_Start:1" makes the second
    // Open return 0x10 and the first Start return MPP_STAND_IN_INJECTED_ERROR.
    const char *spec = std::getenv("KBD_MPP_FAULTS");
    if (!spec)
        return;
    std::string text(spec);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(start, end - start);
        size_t colon = entry.find(':');
        if (colon != std::string::npos && colon > 0) {
            std::string name = entry.substr(0, colon);
            const char *rest = entry.c_str() + colon + 1;
            char *after = nullptr;
            long nth = std::strtol(rest, &after, 10);
            HI_S32 code = MPP_STAND_IN_INJECTED_ERROR;
            // Base 0 accepts decimal and 0x codes, and the unsigned parse takes codes with the top
            // bit set.
            if (after && *after == ':')
                code = static_cast<HI_S32>(std::strtoul(after + 1, nullptr, 0));
            if (nth > 0)
                calls.faults[name][static_cast<int>(nth)] = code;
        }
        start = end + 1;
    }
}

void writeJournal(const std::string &line)
{
    const char *path = std::getenv("KBD_MPP_JOURNAL");
    if (!path || !*path)
        return;
    static std::mutex journalMutex;
    // Keeps lines from different threads whole. The file is opened and closed for each line, so
    // finished calls are on file even if the process dies.
    std::lock_guard<std::mutex> lock(journalMutex);
    FILE *file = std::fopen(path, "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

} // namespace

std::string textf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = vtextf(format, arguments);
    va_end(arguments);
    return text;
}

KitCall::KitCall(const char *name, const char *format, ...)
    : mName(name), mResult(HI_SUCCESS), mInjected(false), mHexResult(true)
{
    va_list arguments;
    va_start(arguments, format);
    mArguments = vtextf(format, arguments);
    va_end(arguments);

    CallBook &calls = book();
    std::lock_guard<std::mutex> lock(calls.mutex);
    if (!calls.environmentRead) {
        calls.environmentRead = true;
        readEnvironmentFaults(calls);
    }
    int number = ++calls.counts[mName];
    auto faults = calls.faults.find(mName);
    if (faults != calls.faults.end()) {
        auto fault = faults->second.find(number);
        if (fault != faults->second.end()) {
            mInjected = true;
            mResult = fault->second;
            // A fault fires once; the next call of that name runs normally.
            faults->second.erase(fault);
        }
    }
}

KitCall::~KitCall()
{
    std::string line = mName + "(" + mArguments + ")";
    if (!mOutput.empty())
        line += " -> " + mOutput;
    line += mHexResult ? textf(" = 0x%x", static_cast<unsigned>(mResult)) : textf(" = %d", mResult);
    if (mInjected)
        line += " injected";
    writeJournal(line);
}

void KitCall::output(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    mOutput = vtextf(format, arguments);
    va_end(arguments);
}

void resetKitCalls()
{
    CallBook &calls = book();
    std::lock_guard<std::mutex> lock(calls.mutex);
    calls.counts.clear();
    calls.faults.clear();
    // Also set if no call was made yet, so after a reset the environment's faults no longer come
    // in.
    calls.environmentRead = true;
}

void injectKitFault(const char *name, int nth, HI_S32 code)
{
    CallBook &calls = book();
    std::lock_guard<std::mutex> lock(calls.mutex);
    // Read first, so that a later first call cannot overwrite this fault with one from the
    // environment.
    if (!calls.environmentRead) {
        calls.environmentRead = true;
        readEnvironmentFaults(calls);
    }
    // nth counts from now: after 3 calls, nth 1 fails call number 4.
    calls.faults[name][calls.counts[name] + nth] = code;
}

void mppStandInFailCall(const char *function, int nth, HI_S32 code)
{
    injectKitFault(function, nth, code);
}
