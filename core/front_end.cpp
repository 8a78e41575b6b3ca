#include "front_end.h"

#include "camera_commands.h"
#include "database.h"
#include "device_files.h"
#include "device_path.h"
#include "log.h"
#include "onvif.h"
#include "profile_select.h"
#include "pthread_detached.h"
#include "reconnect_timer.h"
#include "rtsp_channel.h"
#include "safe_strncpy.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reconnect timer delays, in seconds.
const unsigned changeRetryDelay = 1;
const unsigned reconnectRetryDelay = 5;

uint32_t numericAddress(const char *ip)
{
    char text[16];
    safeCopyField(text, ip);
    // inet_addr's INADDR_NONE puts addresses that are not dotted IPv4 last.
    return ntohl(inet_addr(text));
}

int32_t onvifSearchCallback(OnvifProbeResult *result, void *user)
{
    std::printf("domain=%.256s ip=%.16s port=%d hardware=%.256s name=%.256s \n", result->xaddr, result->ip, result->port,
                result->hardware, result->name);
    if (!user) {
        std::printf("userPtr == NULL\n");
        return -1;
    }
    static_cast<FrontEnd *>(user)->addSearchResult(*result);
    return 0;
}

// The queue gets a heap copy, so the caller's message may be on the stack. Once pushed it belongs
// to whoever pops it, who releases it with free; a refused copy is freed here.
int pushCopy(ListQueue *queue, const FrontEndMsg &message)
{
    FrontEndMsg *copy = static_cast<FrontEndMsg *>(std::malloc(sizeof(FrontEndMsg)));
    if (!copy) {
        KBD_LOG_ERR("malloc failed\n");
        return -1;
    }
    *copy = message;
    if (pushListQueue(queue, copy) != 0) {
        KBD_LOG_ERR("pushListQueue failed\n");
        std::free(copy);
        return -1;
    }
    return 0;
}

// The saved record of a camera chosen earlier, as it is stored now; false when there
// was no camera or its record is no longer saved.
bool savedRecordOf(const SavedDevice &device, SavedDevice &saved)
{
    if (device.ip[0] == '\0')
        return false;
    Database database;
    if (database.getDevByIdFromDatabase(device.id) != 0 || !database.dev || database.dev->ip[0] == '\0')
        return false;
    saved = *database.dev;
    return true;
}

// True when both records reach the camera at the same address and port with the same login.
bool reachedAlike(const SavedDevice &one, const SavedDevice &other)
{
    return std::strncmp(one.ip, other.ip, sizeof one.ip) == 0 && one.port == other.port &&
           std::strncmp(one.username, other.username, sizeof one.username) == 0 &&
           std::strncmp(one.password, other.password, sizeof one.password) == 0;
}

// Sends a camera that was let go while it moved its stop, once the command it may
// still run has returned, and lets go of it then.
void *stopLeftCamera(void *arg)
{
    std::shared_ptr<Onvif> *camera = static_cast<std::shared_ptr<Onvif> *>(arg);
    {
        std::lock_guard<std::mutex> idle((*camera)->mCommandMutex);
        if ((*camera)->isMoving()) {
            // As long as a stop of the joystick waits for a camera that does not answer.
            if ((*camera)->mOvifClient)
                (*camera)->mOvifClient->requestTimeout = CAMERA_MOVE_TIMEOUT;
            int stopped = (*camera)->stopMotion();
            KBD_LOG_INFO("camera %s left while moving: stop %s\n", (*camera)->mIp, stopped == 0 ? "sent" : "failed");
        }
    }
    delete camera;
    return nullptr;
}

// A camera the front end lets go (a change, a reconnection, a close). Its video ends at
// once and no command starts on it any more; one left with a move running is sent its
// stop before its ONVIF client goes, on a thread of its own, so that neither a command
// still waiting for this camera's answer nor the stop holds the next connection.
void leaveCamera(std::shared_ptr<Onvif> camera)
{
    camera->mLeft = true;
    camera->closeStream();
    {
        std::unique_lock<std::mutex> idle(camera->mCommandMutex, std::try_to_lock);
        if (idle && !camera->isMoving())
            return;
    }
    std::shared_ptr<Onvif> *handed = new std::shared_ptr<Onvif>(std::move(camera));
    pthread_t thread;
    if (createDetachedThread(&thread, handed, stopLeftCamera) != 0)
        stopLeftCamera(handed);
}

} // namespace

void *workQueueHandleThread(void *arg)
{
    FrontEnd *frontEnd = static_cast<FrontEnd *>(arg);
    // Checked between items, so stopping lets the current item finish and leaves the rest in the
    // queue.
    while (frontEnd->mRunning) {
        FrontEndMsg *work = static_cast<FrontEndMsg *>(popListQueue(frontEnd->mWorkQueue));
        if (!work) {
            waitListQueue(frontEnd->mWorkQueue);
            continue;
        }
        frontEnd->handleWork(*work);
        std::free(work);
    }
    // The notification is sent with the mutex held: the waiting stop, and the destructor behind
    // it, cannot go on and destroy the condition variable before it is done.
    std::lock_guard<std::mutex> lock(frontEnd->mWorkerMutex);
    frontEnd->mWorkerActive = false;
    frontEnd->mWorkerExited.notify_all();
    return nullptr;
}

ResultList *initResultList()
{
    ResultList *list = static_cast<ResultList *>(std::calloc(1, sizeof(ResultList)));
    if (!list)
        return nullptr;
    list->head = static_cast<ResultNode *>(std::calloc(1, sizeof(ResultNode)));
    if (!list->head) {
        std::free(list);
        return nullptr;
    }
    return list;
}

void destroyResultList(ResultList *list)
{
    if (!list)
        return;
    ResultNode *node = list->head;
    while (node) {
        ResultNode *next = node->next;
        std::free(node);
        node = next;
    }
    std::free(list);
}

// Returns 0 when the list has taken over the node; on 1 (address already listed) or -1 the caller
// still owns it. With .5 and .9 listed, .7 stops at .5 and goes between them. The port is not
// compared, so a second answer from the same address is a duplicate.
int insertDeviceToList(ResultList *list, ResultNode *node)
{
    if (!list || !list->head) {
        std::printf("list == NULL || list->head == NULL\n");
        return -1;
    }
    uint32_t address = numericAddress(node->result.ip);
    ResultNode *at = list->head;
    while (at->next && numericAddress(at->next->result.ip) < address)
        at = at->next;
    if (at->next && numericAddress(at->next->result.ip) == address) {
        std::printf("exist ip\n");
        return 1;
    }
    node->prev = at;
    node->next = at->next;
    if (at->next)
        at->next->prev = node;
    at->next = node;
    list->size++;
    std::printf("insert ip\n");
    return 0;
}

FrontEnd::FrontEnd()
    : mCurrentDev(static_cast<SavedDevice *>(std::calloc(1, sizeof(SavedDevice)))), mRunning(false),
      mWorkQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1)), mEventQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1)),
      mThread(), mOnvif(nullptr), mSearchOnvif(nullptr), mResultList(nullptr)
{
}

FrontEnd::~FrontEnd()
{
    // Order matters: the worker uses the queues, the list and mCurrentDev until stop returns, and
    // an open camera was given the mCurrentDev pointer, so closeDev comes before that is freed.
    stop();
    closeDev();
    destroyListQueue(mWorkQueue);
    destroyListQueue(mEventQueue);
    destroyResultList(mResultList);
    std::free(mCurrentDev);
}

int FrontEnd::run()
{
    // Both flags are set before the thread exists. Set later, mRunning could be read as false and
    // end the worker at once, and mWorkerActive could overwrite the value left by a worker that
    // had already gone, making stop wait for good.
    mRunning = true;
    {
        std::lock_guard<std::mutex> lock(mWorkerMutex);
        mWorkerActive = true;
    }
    if (createDetachedThread(&mThread, this, workQueueHandleThread) != 0) {
        KBD_LOG_ERR("create workThread failed\n");
        mRunning = false;
        std::lock_guard<std::mutex> lock(mWorkerMutex);
        // Taken back, or stop would wait for a worker that does not exist.
        mWorkerActive = false;
        return -1;
    }
    return 0;
}

// The thread is detached and cannot be joined, so its exit is awaited through mWorkerActive. Must
// not be called on the worker itself, which would wait for its own end.
void FrontEnd::stop()
{
    mRunning = false;
    wakeListQueue(mWorkQueue);
    std::unique_lock<std::mutex> lock(mWorkerMutex);
    mWorkerExited.wait(lock, [this] { return !mWorkerActive; });
}

int FrontEnd::setFrontEndWorkEvent(const FrontEndMsg &work)
{
    KBD_LOG_INFO("setFrontEndWorkEvent\n");
    // A full queue loses its oldest item. Taken out here rather than by the queue, so
    // that a search among the lost is answered: a GUI request waits for it.
    std::lock_guard<std::mutex> lock(mWorkPushMutex);
    if (getListQueueCount(mWorkQueue) >= LIST_QUEUE_MAX_COUNT) {
        // The worker pops without this mutex and may have emptied the queue since the count, so
        // the pop can give null.
        if (FrontEndMsg *dropped = static_cast<FrontEndMsg *>(popListQueue(mWorkQueue))) {
            KBD_LOG_ERR("work queue full: item %d dropped\n", dropped->type);
            if (dropped->type == FRONT_END_WORK_ONVIF_SEARCH)
                postEvent(FRONT_END_MSG_ONVIF_SEARCH_FAILED);
            std::free(dropped);
        }
    }
    return pushCopy(mWorkQueue, work);
}

int FrontEnd::setFrontEndEvent(const FrontEndMsg &event)
{
    return pushCopy(mEventQueue, event);
}

// The caller owns the returned message and releases it with free; null means no event is waiting.
FrontEndMsg *FrontEnd::takeEvent()
{
    if (getListQueueCount(mEventQueue) < 1)
        return nullptr;
    return static_cast<FrontEndMsg *>(popListQueue(mEventQueue));
}

void FrontEnd::postEvent(int type)
{
    FrontEndMsg event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    setFrontEndEvent(event);
}

int FrontEnd::getSearchListCount()
{
    std::lock_guard<std::mutex> lock(mResultMutex);
    return mResultList ? mResultList->size : 0;
}

bool FrontEnd::hasConnectedCamera()
{
    std::lock_guard<std::mutex> lock(mCameraMutex);
    return mOnvif != nullptr;
}

std::vector<GuiSearchResult> FrontEnd::searchResults()
{
    std::lock_guard<std::mutex> lock(mResultMutex);
    std::vector<GuiSearchResult> results;
    if (!mResultList)
        return results;
    ResultNode *node = mResultList->head->next;
    for (int i = 0; i < mResultList->size && node; ++i, node = node->next) {
        GuiSearchResult entry;
        std::memset(&entry, 0, sizeof entry);
        safeCopyField(entry.ip, node->result.ip);
        entry.port = node->result.port;
        safeCopyField(entry.name, node->result.name);
        results.push_back(entry);
    }
    return results;
}

void FrontEnd::addSearchResult(const OnvifProbeResult &result)
{
    std::lock_guard<std::mutex> lock(mResultMutex);
    if (!mResultList && !(mResultList = initResultList())) {
        std::printf("initResultList() failed\n");
        return;
    }
    if (mResultList->size >= GUI_SEARCH_RESULTS_MAX) {
        std::printf("search list full: %.16s left out\n", result.ip);
        return;
    }
    ResultNode *node = static_cast<ResultNode *>(std::calloc(1, sizeof(ResultNode)));
    if (!node) {
        std::printf("malloc failed\n");
        return;
    }
    node->result = result;
    if (insertDeviceToList(mResultList, node) != 0) {
        if (!mResultList->head)
            std::printf("insertDeviceToList failed\n");
        std::free(node);
    }
}

void FrontEnd::handleWork(const FrontEndMsg &work)
{
    switch (work.type) {
    case 256:
    case 258:
        break;
    case FRONT_END_WORK_ONVIF_SEARCH:
        searchDev();
        break;
    case FRONT_END_WORK_CONNECT_DEV:
        connectDev(work.device);
        break;
    case FRONT_END_WORK_UPDATE_DEV:
        updateDev();
        break;
    case FRONT_END_WORK_CHANGE_DEV:
        changeDev(work.device);
        break;
    case FRONT_END_WORK_CLOSE_DEV:
        closeDev();
        break;
    case FRONT_END_WORK_SAVED_DEV_CHANGED:
        savedDevChanged();
        break;
    default:
        KBD_LOG_ERR("unsupport message");
        break;
    }
}

int FrontEnd::searchDev()
{
    {
        std::lock_guard<std::mutex> lock(mResultMutex);
        destroyResultList(mResultList);
        mResultList = nullptr;
    }
    mSearchOnvif = new Onvif(nullptr, nullptr);
    // The result mutex is not held here, because the callback locks it for each camera found. The
    // separate Onvif object leaves a connected camera in mOnvif untouched.
    int result = mSearchOnvif->onvifSearch(onvifSearchCallback, this);
    delete mSearchOnvif;
    mSearchOnvif = nullptr;
    if (result != 0) {
        postEvent(FRONT_END_MSG_ONVIF_SEARCH_FAILED);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mResultMutex);
        std::printf("foreachDeviceInList size=%d\n", mResultList ? mResultList->size : 0);
        for (ResultNode *node = mResultList ? mResultList->head->next : nullptr; node; node = node->next)
            std::printf("ip=%s\n", node->result.ip);
        std::printf("\n");
    }
    postEvent(FRONT_END_MSG_ONVIF_SEARCH_SUCCESS);
    return 0;
}

int FrontEnd::connectDev(const SavedDevice &device)
{
    *mCurrentDev = device;
    closeDev();
    if (device.ip[0] == '\0')
        return -1; // no camera to reach
    // Opened before it is published, so camera commands only ever see an open camera.
    std::shared_ptr<Onvif> camera = std::make_shared<Onvif>(mCurrentDev, rtspRecvCallback);
    if (camera->openChannel() != 0)
        return -1;
    std::lock_guard<std::mutex> lock(mCameraMutex);
    mOnvif = std::move(camera);
    return 0;
}

int FrontEnd::updateDev()
{
    closeDev();
    // The saved record may have changed since the camera was chosen (a corrected
    // password above all): the reconnection takes it as it is stored now.
    SavedDevice saved;
    if (savedRecordOf(*mCurrentDev, saved))
        *mCurrentDev = saved;
    SavedDevice current = *mCurrentDev;
    if (current.ip[0] == '\0') {
        // The camera chosen last is not saved: nothing to reconnect, nothing to retry.
        reconnectTimerArm(0);
        return -1;
    }
    if (connectDev(current) != 0) {
        postEvent(FRONT_END_MSG_ONVIF_CONNECT_FAILED);
        reconnectTimerArm(0);
        reconnectTimerArm(reconnectRetryDelay);
        KBD_LOG_ERR("updateDev failed!");
        return -1;
    }
    postEvent(FRONT_END_MSG_ONVIF_CONNECT_SUCCESS);
    setLastConnectDev(*mCurrentDev);
    reconnectTimerArm(0);
    KBD_LOG_INFO("updateDev success!");
    return 0;
}

int FrontEnd::changeDev(const SavedDevice &device)
{
    // The comparison after this close needs the previous camera, so it comes before mCurrentDev is
    // overwritten. Going from port 80 to 8080 at the same address resets the profile to 1; a
    // changed password alone keeps it.
    closeDev();
    // The second profile was chosen for the previous camera's over-size stream.
    if (std::strncmp(device.ip, mCurrentDev->ip, sizeof device.ip) != 0 || device.port != mCurrentDev->port)
        getProfileSelect()->profileNumber = 1;
    if (device.ip[0] == '\0') {
        // A number that names no saved camera: the camera before is closed all the
        // same, and with no address there is nothing to retry.
        *mCurrentDev = device;
        postEvent(FRONT_END_MSG_ONVIF_CONNECT_FAILED);
        reconnectTimerArm(0);
        KBD_LOG_ERR("changeDev: no saved camera");
        return -1;
    }
    if (connectDev(device) != 0) {
        postEvent(FRONT_END_MSG_ONVIF_CONNECT_FAILED);
        reconnectTimerArm(changeRetryDelay);
        KBD_LOG_ERR("changeDev failed!");
        return -1;
    }
    postEvent(FRONT_END_MSG_ONVIF_CONNECT_SUCCESS);
    // Saved only after the connection succeeded, so a camera that could not be reached does not
    // replace the last good one.
    setLastConnectDev(device);
    reconnectTimerArm(0);
    KBD_LOG_INFO("changeDev success!");
    return 0;
}

int FrontEnd::closeDev()
{
    std::shared_ptr<Onvif> camera;
    {
        std::lock_guard<std::mutex> lock(mCameraMutex);
        camera.swap(mOnvif);
    }
    if (camera) {
        KBD_LOG_DEBUG("\nclose Channel\n");
        leaveCamera(std::move(camera));
    }
    return 0;
}

int FrontEnd::savedDevChanged()
{
    SavedDevice saved;
    if (!savedRecordOf(*mCurrentDev, saved) || reachedAlike(saved, *mCurrentDev))
        return 0;
    KBD_LOG_INFO("saved record of camera %d changed: opened again\n", saved.id);
    return changeDev(saved);
}

FrontEnd::CameraUse FrontEnd::useConnectedCamera()
{
    CameraUse use;
    {
        std::lock_guard<std::mutex> lock(mCameraMutex);
        use.camera = mOnvif;
    }
    if (!use.camera)
        return use;
    use.lock = std::unique_lock<std::mutex>(use.camera->mCommandMutex);
    if (use.camera->mLeft) {
        use.lock.unlock();
        use.camera.reset();
    }
    return use;
}

int FrontEnd::setLastConnectDev(const SavedDevice &device)
{
    // The record holds the camera's password: the file is the service's alone, and
    // replaced whole so a power cut leaves the old or the new camera. Reconnecting
    // the same camera leaves the flash alone, and the log says so.
    std::string path = devicePath(LAST_CONNECT_DEV_PATH);
    SavedDevice stored;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        bool same = std::fread(&stored, sizeof stored, 1, file) == 1 && std::memcmp(&stored, &device, sizeof device) == 0;
        std::fclose(file);
        if (same)
            return 0;
    }
    KBD_LOG_DEBUG("Save LastConnectDev Msg\n");
    std::printf("id  :%d\t\n", device.id);
    std::printf("type:%d\t\n", device.type);
    std::printf("port:%d\t\n", device.port);
    std::printf("ip  :%.16s\t\n", device.ip);
    std::printf("username:%.32s\t\n", device.username);
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::printf("fopen fail\r");
        return -1;
    }
    bool ok = ::write(fd, &device, sizeof device) == ssize_t(sizeof device) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        std::printf("fopen fail\r");
        return -1;
    }
    return 0;
}
