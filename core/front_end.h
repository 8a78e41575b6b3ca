// The core service's worker for everything that talks to cameras and may take
// seconds: discovery, connecting, reconnecting, changing and closing the camera.
#pragma once

#include "front_end_msg.h"
#include "list_queue.h"
#include "onvif_client_record.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

class Onvif;

struct ResultNode {
    ResultNode *prev;
    ResultNode *next;
    OnvifProbeResult result;
};

struct ResultList {
    ResultNode *head; // sentinel; results follow in ascending numeric IPv4 order
    int32_t size;
};

ResultList *initResultList();
void destroyResultList(ResultList *list);
int insertDeviceToList(ResultList *list, ResultNode *node);

class FrontEnd {
public:
    FrontEnd();
    ~FrontEnd();
    FrontEnd(const FrontEnd &) = delete;
    FrontEnd &operator=(const FrontEnd &) = delete;

    int run();
    // Ends the worker and returns once it has left its loop, so the object can go.
    void stop();
    int setFrontEndWorkEvent(const FrontEndMsg &work);
    int setFrontEndEvent(const FrontEndMsg &event);
    // The next event for the main loop, or nullptr.
    FrontEndMsg *takeEvent();
    int getSearchListCount();
    static int setLastConnectDev(const SavedDevice &device);

    // Runs a camera command on the connected camera, if there is one (-1 otherwise).
    // The worker may replace or close the camera meanwhile without waiting for the
    // command: the camera stays alive until the command returns, and one that was let
    // go takes no command after.
    template <typename Command> int withConnectedCamera(Command command)
    {
        CameraUse use = useConnectedCamera();
        return use.camera ? command(*use.camera) : -1;
    }
    bool hasConnectedCamera();
    // The cameras the last search found, as the GUI shows them (sorted by address).
    std::vector<GuiSearchResult> searchResults();

    // Carried out by the worker; public for the worker thread and tests.
    void handleWork(const FrontEndMsg &work);
    int searchDev();
    int connectDev(const SavedDevice &device);
    int updateDev();
    int changeDev(const SavedDevice &device);
    int closeDev();
    int savedDevChanged();
    void addSearchResult(const OnvifProbeResult &result);

    SavedDevice *mCurrentDev;
    std::atomic<bool> mRunning;
    ListQueue *mWorkQueue;
    ListQueue *mEventQueue;
    pthread_t mThread;
    std::shared_ptr<Onvif> mOnvif; // guarded by mCameraMutex
    Onvif *mSearchOnvif; // the worker's alone
    ResultList *mResultList; // guarded by mResultMutex

private:
    // The connected camera held for one command, with its command lock taken (the lock
    // is let go first); no camera when none is connected or it was let go meanwhile.
    struct CameraUse {
        std::shared_ptr<Onvif> camera;
        std::unique_lock<std::mutex> lock;
    };
    CameraUse useConnectedCamera();
    void postEvent(int type);
    friend void *workQueueHandleThread(void *arg);
    std::mutex mCameraMutex;
    std::mutex mResultMutex;
    std::mutex mWorkPushMutex; // one producer at a time makes room in mWorkQueue and fills it
    // Guards mWorkerActive: true from run() until the worker has left its loop.
    std::mutex mWorkerMutex;
    std::condition_variable mWorkerExited;
    bool mWorkerActive = false;
};
