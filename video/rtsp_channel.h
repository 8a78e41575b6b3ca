// The RTSP channel of the connected camera: its RTSP client handle, the queue of
// received frames and the media output, which the stream callback creates on the
// first key frame within the decoder limits.
#pragma once

#include <cstdint>

#include "my_rtsp_client.h"

class SdkMedi;
struct ListQueue;

class RtspChannel {
public:
    RtspChannel(const char *url, const char *username, const char *password, MyRtspClientCallback callback);
    ~RtspChannel();
    RtspChannel(const RtspChannel &) = delete;
    RtspChannel &operator=(const RtspChannel &) = delete;

    // Starts the stream: 0, or -1 (logged); a handle made before the failing step
    // stays for closeChannel or the destructor to release.
    int openChannel();
    // Stops the stream, then the output; always 0.
    int closeChannel();
    // Stops and frees the media output, when there is one.
    void stopOutput();
    // The same once the frames queued for it have been decoded, as far as the decoder
    // takes them: a stream that changes shows every picture it sent before the change.
    void finishOutput();

    MyRtspClient *handle;
    char url[256];
    char username[32];
    char password[32];
    SdkMedi *medi;
    ListQueue *frameQueue; // VideoFrameNode records for the output's feed thread
    MyRtspClientCallback callback;
    // From an output's first key frame to the first frame that is not leading: the
    // leading frames there refer to pictures the output never got.
    bool skippingLeading;
    // The media profile whose stream the channel plays, as chosen when it was opened,
    // and how many the camera offers (2 unless its connection says otherwise): an
    // over-size stream of the last one leaves nothing to fall back to.
    int32_t profileNumber;
    int32_t profileCount;
};

// The stream callback of the running system: user is the RtspChannel. Runs on the
// RTSP client thread. 0, or -1 for a frame that cannot start the output.
int32_t rtspRecvCallback(void *handle, void *record, uint8_t *data, void *user);
