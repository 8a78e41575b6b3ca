// The feed thread of the decoder chain: the only consumer of the frame queue.
#include "sdk_medi_hi3536.h"

#include <cstdio>
#include <unistd.h>

namespace {

// A send waits at most this long for the decoder before it looks at running (and
// finishing) again, so that neither stop nor finish hangs behind a decoder that takes
// nothing.
const HI_S32 kSendWaitMs = 100;

} // namespace

int SdkMediHi3536::startSendStream()
{
    // Running from here on, so the key frame that started the output is queued too.
    running = 1;
    if (pthread_create(&sendThread, nullptr, sendStreamThread, this) != 0) {
        running = 0;
        return -1;
    }
    mThreadStarted = true;
    return 0;
}

int SdkMediHi3536::finish()
{
    if (!mThreadStarted)
        return 0;
    mFinishing = true;
    wakeListQueue(frameQueue);
    pthread_join(sendThread, nullptr);
    mThreadStarted = false;
    return 0;
}

int SdkMediHi3536::stopSendStream(Teardown)
{
    running = 0;
    wakeListQueue(frameQueue);
    if (mThreadStarted) {
        pthread_join(sendThread, nullptr);
        mThreadStarted = false;
    }
    return 0;
}

// False when the decoder took no more before the output stopped or finished.
bool SdkMediHi3536::sendFrame(const VideoFrameNode *node)
{
    VDEC_STREAM_S stream = {};
    stream.pu8Addr = node->data;
    stream.u32Len = node->length;
    stream.u64PTS = 0; // the decoder shows frames as they come
    stream.bEndOfFrame = HI_TRUE;
    stream.bEndOfStream = HI_FALSE;
    HI_S32 ret;
    do {
        ret = HI_MPI_VDEC_SendStream(0, &stream, kSendWaitMs);
    } while (ret == HI_ERR_VDEC_BUF_FULL && running && !mFinishing);
    if (ret != HI_SUCCESS && running)
        std::printf("HI_MPI_VDEC_SendStream error %d\n", ret);
    return ret != HI_ERR_VDEC_BUF_FULL;
}

void *SdkMediHi3536::sendStreamThread(void *argument)
{
    SdkMediHi3536 *output = static_cast<SdkMediHi3536 *>(argument);
    ListQueue *queue = output->frameQueue;
    while (output->running) {
        VideoFrameNode *node = static_cast<VideoFrameNode *>(popListQueue(queue));
        if (!node) {
            if (output->mFinishing)
                break; // all that was queued has gone
            waitListQueue(queue);
            continue;
        }
        bool taken = !node->data || output->sendFrame(node);
        freeVideoFrameNode(node);
        if (!taken)
            break;
    }
    // What is still queued is never shown: free it with its data.
    while (getListQueueCount(queue) > 0) {
        freeVideoFrameNode(popListQueue(queue));
        usleep(0);
    }
    return nullptr;
}
