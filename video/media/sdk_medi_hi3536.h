// The decoder chain of the Hi3536: decoder channel 0 -> processing group 0 (channel 0)
// -> output layer 0 channel 0, fed by a thread of its own from the frame queue. One
// stream at a time: the RTSP channel creates one output per stream, starts it on the
// first key frame, and stops and deletes it when the stream breaks or changes.
#pragma once

#include "hi_mpp.h"
#include "sdk_medi.h"

class SdkMediHi3536 : public SdkMedi {
public:
    // videoType: the kit's payload type (PT_H264 96, PT_H265 265); refFrames: the
    // reference pictures the stream needs. Touches no kit state.
    SdkMediHi3536(int videoType, SIZE_S size, HI_U32 refFrames, ListQueue *frameQueue);
    // Releases nothing of the kit (the owner stops a started output first), but never
    // leaves the feed thread running on a deleted output.
    ~SdkMediHi3536() override;

    // Builds and binds the chain and starts the feed thread: 0, or -1 after undoing
    // what it had built, so that the next start meets a clean kit.
    int start() override;
    // Stops the feed thread (freeing the frames still queued), unbinds and tears the
    // chain down: 0, or -1 at the first step that fails.
    int stop() override;
    // The feed thread sends what is queued and ends; a send the decoder refuses for
    // its whole wait ends it early, the rest freed unsent.
    int finish() override;

    int videoType;
    uint32_t width;
    uint32_t height;
    uint32_t refFrames; // the stream's; the channel holds as many as the kit takes

private:
    enum class Teardown { Strict, Quiet };

    int startVdec();
    int startVpss();
    int startVo();
    int bindVdecVpss();
    int bindVpssVo();
    int startSendStream();
    int stopSendStream(Teardown mode = Teardown::Strict);
    int unbindVdecVpss(Teardown mode = Teardown::Strict);
    int unbindVpssVo(Teardown mode = Teardown::Strict);
    int stopVo(Teardown mode = Teardown::Strict);
    int stopVpss(Teardown mode = Teardown::Strict);
    int stopVdec(Teardown mode = Teardown::Strict);
    static bool teardownFailed(Teardown mode, const char *function, HI_S32 ret);

    static void *sendStreamThread(void *output);
    bool sendFrame(const VideoFrameNode *node);

    bool mThreadStarted;
    // Set by finish (the RTSP client thread), read by the feed thread.
    std::atomic<bool> mFinishing;

    struct StartStep {
        int (*run)(SdkMediHi3536 &output);
        const char *failure;
        int (*undo)(SdkMediHi3536 &output, Teardown mode);
        bool undoWhenFailed; // the step may have made part of what it makes
    };
    struct StopStep {
        int (*run)(SdkMediHi3536 &output, Teardown mode);
        const char *failure;
    };
    static const StartStep kStartSteps[];
    static const StopStep kStopSteps[];
};
