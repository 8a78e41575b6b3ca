// One call into the stand-in: it counts the call, tells whether a test made this
// call fail, and journals the call with its arguments and result when it ends.
#pragma once

#include "hi_mpp.h"

#include <mutex>
#include <string>

class KitCall {
public:
    // arguments: printf-style text of the call's arguments.
    KitCall(const char *name, const char *format, ...) __attribute__((format(printf, 3, 4)));
    ~KitCall();
    KitCall(const KitCall &) = delete;
    KitCall &operator=(const KitCall &) = delete;

    // True when a test made this call fail; result() then gives the code to return.
    bool injected() const { return mInjected; }
    HI_S32 result() const { return mResult; }
    HI_S32 done(HI_S32 result)
    {
        mResult = result;
        return result;
    }
    // What the call hands back through its pointers, journalled after " -> ".
    void output(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Framebuffer calls give plain results (descriptors, -1), not kit codes.
    void decimalResult() { mHexResult = false; }

private:
    std::string mName;
    std::string mArguments;
    std::string mOutput;
    HI_S32 mResult;
    bool mInjected;
    bool mHexResult;
};

// One call's rules, run on a module's state under its lock, unless a test made the
// call fail; what they return is the call's result.
template <typename State, typename Rules>
HI_S32 runKitCall(KitCall &call, State &state, Rules rules)
{
    if (call.injected())
        return call.result();
    std::lock_guard<std::mutex> lock(state.mutex);
    return call.done(rules(state));
}

std::string textf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Clears the call counters and the injected faults (the environment's faults are
// read once per process, at the first call).
void resetKitCalls();
void injectKitFault(const char *name, int nth, HI_S32 code);
