// HDMI module of the stand-in: the transmitter's state and the kit's own event
// thread, which calls the registered callback when the display is plugged in or out.
#include "kit_call.h"
#include "kit_state.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

HI_S32 hdmiError(int code)
{
    return kitError(HI_ID_HDMI, code);
}

// The transmitter's state, guarded by mutex. changed serves two kinds of waiter: the event thread,
// waiting for an event or for stopThread, and mppStandInWaitHdmiEvents, waiting until events is
// empty and delivering is zero. That is why it is signalled with notify_all.
struct HdmiState {
    std::mutex mutex;
    std::condition_variable changed;
    bool initialised = false;
    bool opened = false;
    bool transmitting = false;
    bool displayConnected = true;
    uint32_t starts = 0;
    uint32_t callbacks = 0;
    HI_HDMI_CALLBACK_FUNC_S callback = {};
    HI_HDMI_ATTR_S attr = {};
    std::deque<HI_HDMI_EVENT_TYPE_E> events;
    int delivering = 0;
    bool stopThread = false;
    std::thread thread;
};

HdmiState &hdmi()
{
    // Not deleted, because the event thread may still be using it at exit, and destroying a
    // std::thread that is still joinable would terminate the process.
    static HdmiState *state = new HdmiState();
    return *state;
}

// What the transmitter holds before the service sets anything.
HI_HDMI_ATTR_S defaultAttr()
{
    // Fields not set below stay zero, bHDCPEnable and b3DEnable among them.
    HI_HDMI_ATTR_S attr = {};
    attr.bEnableHdmi = HI_FALSE;
    attr.bEnableVideo = HI_TRUE;
    attr.enVideoFmt = 2;
    attr.enVidOutMode = 0;
    attr.enDeepColorMode = 0;
    attr.bEnableAudio = HI_TRUE;
    attr.enSoundIntf = 1;
    attr.enSampleRate = 48000;
    attr.u8DownSampleParm = 0;
    attr.enBitDepth = 8;
    attr.u8I2SCtlVbit = 0;
    attr.bEnableAviInfoFrame = HI_FALSE;
    attr.bEnableAudInfoFrame = HI_FALSE;
    attr.bEnableSpdInfoFrame = HI_TRUE;
    attr.bEnableMpegInfoFrame = HI_TRUE;
    return attr;
}

std::string describeAttr(const HI_HDMI_ATTR_S *attr)
{
    // HI_MPI_HDMI_SetAttr describes its argument before it checks it, so null has to be handled
    // here.
    if (!attr)
        return "NULL";
    return textf("{bEnableHdmi=%d, bEnableVideo=%d, enVideoFmt=%u, enVidOutMode=%u, enDeepColorMode=%u, "
                 "bxvYCCMode=%d, bEnableAudio=%d, enSoundIntf=%u, bIsMultiChannel=%d, enSampleRate=%u, "
                 "u8DownSampleParm=%u, enBitDepth=%u, u8I2SCtlVbit=%u, bEnableAviInfoFrame=%d, "
                 "bEnableAudInfoFrame=%d, bEnableSpdInfoFrame=%d, bEnableMpegInfoFrame=%d, bDebugFlag=%d, "
                 "bHDCPEnable=%d, b3DEnable=%d, u83DParam=%u}",
                 attr->bEnableHdmi, attr->bEnableVideo, attr->enVideoFmt, attr->enVidOutMode, attr->enDeepColorMode,
                 attr->bxvYCCMode, attr->bEnableAudio, attr->enSoundIntf, attr->bIsMultiChannel, attr->enSampleRate,
                 attr->u8DownSampleParm, attr->enBitDepth, attr->u8I2SCtlVbit, attr->bEnableAviInfoFrame,
                 attr->bEnableAudInfoFrame, attr->bEnableSpdInfoFrame, attr->bEnableMpegInfoFrame, attr->bDebugFlag,
                 attr->bHDCPEnable, attr->b3DEnable, attr->u83DParam);
}

// Takes events one at a time, in the order they were raised, and hands each to the registered
// callback. The lock is held throughout except while waiting and during the callback.
void eventThread()
{
    HdmiState &state = hdmi();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        state.changed.wait(lock, [&state] { return state.stopThread || !state.events.empty(); });
        // Checked before the queue, so a stop leaves the events still waiting undelivered.
        if (state.stopThread)
            return;
        HI_HDMI_EVENT_TYPE_E event = state.events.front();
        state.events.pop_front();
        // Copied under the lock, because Close or RegCallbackFunc may change the registered
        // callback while the lock is released below.
        HI_HDMI_CALLBACK_FUNC_S callback = state.callback;
        state.delivering++;
        if (callback.pfnHdmiEventCallback) {
            state.callbacks++;
            // The callback may call HI_MPI_HDMI functions, which take this same mutex; holding it
            // here would deadlock.
            lock.unlock();
            callback.pfnHdmiEventCallback(event, callback.pPrivateData);
            lock.lock();
        }
        // Lowered only after the callback has returned, so a waiter does not take a popped event
        // for a finished one. Without a callback the event is simply used up and not counted in
        // callbacks.
        state.delivering--;
        state.changed.notify_all();
    }
}

// Called with the lock held.
void raiseEvent(HdmiState &state, HI_HDMI_EVENT_TYPE_E event)
{
    if (!state.thread.joinable())
        return; // no event thread before HI_MPI_HDMI_Init
    // Only queues the event; the callback runs later on the event thread, so this may be called
    // with the lock held.
    state.events.push_back(event);
    state.changed.notify_all();
}

// Ends the event thread and waits for it. The caller passes its held lock and gets it back held,
// but it is released in between, so anything read from the state earlier may have changed.
void stopEventThread(HdmiState &state, std::unique_lock<std::mutex> &lock)
{
    if (!state.thread.joinable())
        return;
    if (state.thread.get_id() == std::this_thread::get_id()) {
        state.thread.detach(); // de-initialised from its own callback
        return;
    }
    state.stopThread = true;
    state.changed.notify_all();
    // The event thread needs the mutex to wake up or to come back from a callback, so joining with
    // it held would hang. The join also waits for a callback in progress.
    lock.unlock();
    state.thread.join();
    lock.lock();
    // Put back so that the thread started by the next HI_MPI_HDMI_Init does not end at once;
    // leftover events are dropped so it does not deliver old ones.
    state.stopThread = false;
    state.events.clear();
}

// One call on the HDMI state (runKitCall).
template <typename Rules>
HI_S32 onHdmi(KitCall &call, Rules rules)
{
    return runKitCall(call, hdmi(), rules);
}

// One call on an opened transmitter.
template <typename Action>
HI_S32 onOpened(KitCall &call, HI_HDMI_ID_E id, Action action)
{
    // The id is checked first, so a wrong id gives EN_ERR_INVALID_DEVID even on a closed
    // transmitter. Capturing action by reference works because runKitCall runs the rules before it
    // returns.
    return onHdmi(call, [id, &action](HdmiState &state) {
        if (id != HI_HDMI_ID_0)
            return hdmiError(EN_ERR_INVALID_DEVID);
        if (!state.opened)
            return hdmiError(EN_ERR_NOTREADY);
        return action(state);
    });
}

} // namespace

void resetStandInHdmi()
{
    HdmiState &state = hdmi();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Comes before the fields are cleared: called from another thread, it lets a running callback
    // finish first, so that what the callback does to the state is wiped too.
    stopEventThread(state, lock);
    state.initialised = state.opened = state.transmitting = false;
    state.displayConnected = true;
    state.starts = state.callbacks = 0;
    state.callback = HI_HDMI_CALLBACK_FUNC_S();
    state.attr = defaultAttr();
}

HI_S32 HI_MPI_HDMI_Init(HI_VOID)
{
    KitCall call("HI_MPI_HDMI_Init", "%s", "");
    return onHdmi(call, [](HdmiState &state) {
        // A repeated Init succeeds and keeps the attributes set so far; only the first one, or one
        // after DeInit, loads the defaults.
        if (!state.initialised) {
            state.initialised = true;
            state.attr = defaultAttr();
        }
        // After a DeInit from another thread the old thread is joined and no longer joinable, so a
        // new one starts. It waits for the mutex until this call lets go.
        if (!state.thread.joinable())
            state.thread = std::thread(eventThread);
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_DeInit(HI_VOID)
{
    KitCall call("HI_MPI_HDMI_DeInit", "%s", "");
    // Written out instead of going through onHdmi, whose lock_guard cannot be released while the
    // thread is joined. The injected failure is therefore checked by hand, before anything
    // changes.
    if (call.injected())
        return call.result();
    HdmiState &state = hdmi();
    std::unique_lock<std::mutex> lock(state.mutex); // let go of while the event thread ends
    if (!state.initialised)
        return call.done(hdmiError(EN_ERR_NOTREADY));
    stopEventThread(state, lock);
    state.initialised = state.opened = state.transmitting = false;
    state.callback = HI_HDMI_CALLBACK_FUNC_S();
    return call.done(HI_SUCCESS);
}

HI_S32 HI_MPI_HDMI_Open(HI_HDMI_ID_E id)
{
    KitCall call("HI_MPI_HDMI_Open", "%d", id);
    return onHdmi(call, [id](HdmiState &state) {
        if (id != HI_HDMI_ID_0)
            return hdmiError(EN_ERR_INVALID_DEVID);
        if (!state.initialised)
            return hdmiError(EN_ERR_NOTREADY);
        state.opened = true;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_Close(HI_HDMI_ID_E id)
{
    KitCall call("HI_MPI_HDMI_Close", "%d", id);
    return onOpened(call, id, [](HdmiState &state) {
        // The attributes and the event thread outlive Close, and a later Open finds them as they
        // were. Events still queued find no callback and are dropped, unless one is registered
        // before their turn.
        state.opened = false;
        state.transmitting = false;
        state.callback = HI_HDMI_CALLBACK_FUNC_S();
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_RegCallbackFunc(HI_HDMI_ID_E id, const HI_HDMI_CALLBACK_FUNC_S *callback)
{
    // The temporary string from textf lives until the constructor returns, and the constructor
    // formats it into its own copy.
    KitCall call("HI_MPI_HDMI_RegCallbackFunc", "%d, %s", id,
                 callback ? textf("{%s, %p}", callback->pfnHdmiEventCallback ? "callback" : "NULL",
                                  callback->pPrivateData)
                                .c_str()
                          : "NULL");
    return onOpened(call, id, [callback](HdmiState &state) {
        if (!callback || !callback->pfnHdmiEventCallback)
            return hdmiError(EN_ERR_NULL_PTR);
        state.callback = *callback;
        // Happens at each registration, so registering twice with a display connected queues two
        // plug-in events.
        if (state.displayConnected)
            raiseEvent(state, HI_HDMI_EVENT_HOTPLUG); // a display already there counts as plugged in
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_GetAttr(HI_HDMI_ID_E id, HI_HDMI_ATTR_S *attr)
{
    KitCall call("HI_MPI_HDMI_GetAttr", "%d", id);
    return onOpened(call, id, [&call, attr](HdmiState &state) {
        if (!attr)
            return hdmiError(EN_ERR_NULL_PTR);
        *attr = state.attr;
        // Journalled as output because the attributes are handed back through the pointer, not
        // passed in.
        call.output("%s", describeAttr(attr).c_str());
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_SetAttr(HI_HDMI_ID_E id, const HI_HDMI_ATTR_S *attr)
{
    KitCall call("HI_MPI_HDMI_SetAttr", "%d, %s", id, describeAttr(attr).c_str());
    return onOpened(call, id, [attr](HdmiState &state) {
        if (!attr)
            return hdmiError(EN_ERR_NULL_PTR);
        // Accepts formats 0 to 40, output modes 0 to 2, and deep colour modes 0 to 2 or
        // HI_HDMI_DEEP_COLOR_OFF; format 41 is refused. A refused call keeps the earlier
        // attributes.
        if (attr->enVideoFmt > 40 || attr->enVidOutMode > 2 ||
            (attr->enDeepColorMode > 2 && attr->enDeepColorMode != HI_HDMI_DEEP_COLOR_OFF))
            return hdmiError(EN_ERR_ILLEGAL_PARAM);
        state.attr = *attr;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_GetSinkCapability(HI_HDMI_ID_E id, HI_HDMI_SINK_CAPABILITY_S *capability)
{
    KitCall call("HI_MPI_HDMI_GetSinkCapability", "%d", id);
    return onOpened(call, id, [&call, capability](HdmiState &state) {
        if (!capability)
            return hdmiError(EN_ERR_NULL_PTR);
        if (!state.displayConnected)
            return hdmiError(EN_ERR_NOT_PERM); // no display to read the capability from
        *capability = HI_HDMI_SINK_CAPABILITY_S{HI_TRUE, HI_TRUE, HI_TRUE, HI_HDMI_VIDEO_FMT_720P_60, 300};
        call.output("{bConnected=1, bSupportHdmi=1, bIsSinkPowerOn=1, enNativeVideoFormat=%u}",
                    capability->enNativeVideoFormat);
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_Start(HI_HDMI_ID_E id)
{
    KitCall call("HI_MPI_HDMI_Start", "%d", id);
    return onOpened(call, id, [](HdmiState &state) {
        state.transmitting = true;
        // Counts each successful Start, even when already transmitting, so tests can notice
        // repeated starts.
        state.starts++;
        return HI_S32(HI_SUCCESS);
    });
}

HI_S32 HI_MPI_HDMI_Stop(HI_HDMI_ID_E id)
{
    KitCall call("HI_MPI_HDMI_Stop", "%d", id);
    return onOpened(call, id, [](HdmiState &state) {
        state.transmitting = false;
        return HI_S32(HI_SUCCESS);
    });
}

void mppStandInSetDisplayConnected(bool connected)
{
    HdmiState &state = hdmi();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Only a change raises an event: setting true twice gives one plug-in at most.
    if (state.displayConnected == connected)
        return;
    state.displayConnected = connected;
    // Without a callback nothing is queued; a display connected by then is reported when the
    // callback is registered.
    if (state.callback.pfnHdmiEventCallback)
        raiseEvent(state, connected ? HI_HDMI_EVENT_HOTPLUG : HI_HDMI_EVENT_NO_PLUG);
}

void mppStandInRaiseHdmiEvent(HI_HDMI_EVENT_TYPE_E event)
{
    HdmiState &state = hdmi();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Leaves displayConnected as it is, so a test can send an event that does not match the
    // display's state.
    raiseEvent(state, event);
}

bool mppStandInWaitHdmiEvents(int timeoutMs)
{
    HdmiState &state = hdmi();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Returns false if the time runs out first. Both conditions are needed, since an event leaves
    // the queue before its callback has run. Called from inside the callback it can only time out,
    // because delivering is not zero there.
    return state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&state] { return state.events.empty() && state.delivering == 0; });
}

MppStandInHdmi mppStandInHdmiState()
{
    HdmiState &state = hdmi();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A copy made under the lock, so its values belong to one moment.
    return MppStandInHdmi{state.initialised, state.opened, state.transmitting, state.starts, state.callbacks,
                          state.attr};
}
