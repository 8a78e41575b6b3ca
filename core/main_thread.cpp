#include "main_thread.h"

#include "camera_commands.h"
#include "cgi_server.h"
#include "config_xml.h"
#include "device_files.h"
#include "device_path.h"
#include "front_end.h"
#include "gui_server.h"
#include "log.h"
#include "network.h"
#include "safe_strncpy.h"
#include "sdk_medi_system.h"
#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <unistd.h>

MainThread *mainLoop = nullptr;

namespace {

// The shortest time from one round of the main loop to the next.
const std::chrono::milliseconds roundPace(5);

} // namespace

// The destructor also runs after a failed init, so a part that was not reached must be null, and
// mFbFd 0 stands for a framebuffer not opened.
MainThread::MainThread()
    : mRunning(0), mFbFd(0), mNetwork(nullptr), mSearchFd(0), mGuiServer(nullptr), mFrontEnd(nullptr),
      mSysteConfig(nullptr), mCgiServer(nullptr), mDb(nullptr), mCameraCommands(nullptr)
{
}

MainThread::~MainThread()
{
    // The GUI server's threads run until the process ends once started; they keep it.
    if (mGuiServer && !mGuiServer->running)
        delete mGuiServer;
    if (mNetwork && !mNetwork->mRunning)
        delete mNetwork;
    delete mCgiServer;
    // Its worker ends here: it reaches the camera through the front end.
    delete mCameraCommands;
    // The front end's worker runs until the process ends once started; it keeps it.
    if (mFrontEnd && !mFrontEnd->mRunning)
        delete mFrontEnd;
    if (mFbFd > 0)
        SDKDeinitGuiFb(mFbFd);
    SDKDeinitSystem();
    delete mDb;
    if (mSysteConfig) {
        std::free(mSysteConfig->networkInfo);
        std::free(mSysteConfig->setting);
        std::free(mSysteConfig);
    }
}

int MainThread::init()
{
    mDb = new Database();
    if (!mDb->devList || !mDb->dev) {
        std::printf("new Database failed\n");
        return -1;
    }
    if (getSystemConfig() != 0) {
        std::printf("getSystemConfig failed\n");
        return -1;
    }
    if (SDKInitSystem() != 0) {
        std::printf("SDKInitSystem failed\n");
        return -1;
    }
    mFbFd = SDKInitGuiFb();
    if (mFbFd < 0) {
        std::printf("SDKInitGuiFb failed\n");
        return -1;
    }
    mGuiServer = new GuiServer();
    if (!mGuiServer->sendQueue || !mGuiServer->notifyQueue || !mGuiServer->recvQueue) {
        std::printf("new GuiServer failed\n");
        return -1;
    }
    if (mGuiServer->run() != 0) {
        std::printf("mGuiServer->run failed\n");
        return -1;
    }
    mNetwork = new Network(mSysteConfig->networkInfo);
    if (!mNetwork->mNetworkInfo || !mNetwork->mWorkQueue || !mNetwork->mEventQueue) {
        std::printf("new Network failed\n");
        return -1;
    }
    // The main loop waits on its three queues at once.
    shareListQueueWaiter(mNetwork->mEventQueue, mGuiServer->recvQueue);
    if (mNetwork->run() < 0) {
        std::printf("mNetwork->run() failed\n");
        return -1;
    }
    mFrontEnd = new FrontEnd();
    if (!mFrontEnd->mCurrentDev || !mFrontEnd->mWorkQueue || !mFrontEnd->mEventQueue) {
        std::printf("new FrontEnd failed\n");
        return -1;
    }
    shareListQueueWaiter(mFrontEnd->mEventQueue, mGuiServer->recvQueue);
    if (mFrontEnd->run() != 0) {
        std::printf("mFrontEnd->run() failed\n");
        return -1;
    }
    mCameraCommands = new CameraCommands(mFrontEnd);
    if (mCameraCommands->run() != 0) {
        std::printf("mCameraCommands->run() failed\n");
        return -1;
    }
    mCgiServer = new (std::nothrow) CgiServer();
    if (!mCgiServer) {
        std::printf("new mCgiServer failed\n");
        return -1;
    }
    if (mCgiServer->init() < 0) {
        std::printf("mCgiServer->init() fail\n");
        return -1;
    }
    usleep(100 * 1000);
    return 0;
}

int MainThread::run()
{
    mRunning = 1;
    while (mRunning) {
        // Taken before the handlers run, so their time counts towards the pace: after 2 ms of work
        // the round sleeps about 3 ms more, after 20 ms not at all.
        std::chrono::steady_clock::time_point nextRound = std::chrono::steady_clock::now() + roundPace;
        handleNetworkMsg();
        handleFrontEndMsg();
        handleGuiMsg();
        handlePendingChange();
        waitForWork(nextRound);
    }
    return 0;
}

// Sleeps when the three queues are empty, at most until mPendingChangeDue when a change is pending
// and otherwise without a time limit. A queue that still holds messages skips this wait, so they
// do not depend on another push.
void MainThread::waitForWork(std::chrono::steady_clock::time_point nextRound)
{
    ListQueue *queues[] = {mNetwork ? mNetwork->mEventQueue : nullptr, mFrontEnd ? mFrontEnd->mEventQueue : nullptr,
                           mGuiServer ? mGuiServer->recvQueue : nullptr};
    bool queued = false;
    for (ListQueue *queue : queues)
        queued = queued || getListQueueCount(queue) > 0;
    // A push onto any of the three queues raises the one waiter they share.
    if (!queued && mGuiServer)
        waitListQueue(mGuiServer->recvQueue,
                      mChangePending ? mPendingChangeDue : std::chrono::steady_clock::time_point::max());
    // Messages that come together are still taken one round at a time, a pace apart.
    std::this_thread::sleep_until(nextRound);
}

// Reads the network and system settings of one configuration file.
static bool readSettings(const char *path, SysteConfig *config)
{
    int result = getNetworkInfo(path, config->networkInfo);
    if (result != 0) {
        std::printf("getNetworkInfo failed ret=%d\n", result);
        return false;
    }
    result = getSystemInfo(path, config->setting);
    if (result != 0) {
        std::printf("getSystemInfo failed ret=%d\n", result);
        return false;
    }
    return true;
}

// Allocates just what is missing, so a second call refills the same structures, and a pointer
// handed out earlier, such as the one Network gets, stays valid. After -1 the parts allocated so
// far are left to the destructor.
int MainThread::getSystemConfig()
{
    if (!mSysteConfig) {
        mSysteConfig = static_cast<SysteConfig *>(std::calloc(1, sizeof(SysteConfig)));
        if (!mSysteConfig) {
            std::printf("malloc SysteConfig fail\n");
            return -1;
        }
    }
    if (!mSysteConfig->networkInfo) {
        mSysteConfig->networkInfo = static_cast<NetworkInfo *>(std::calloc(1, sizeof(NetworkInfo)));
        if (!mSysteConfig->networkInfo) {
            std::printf("malloc NetworkInfo failed\n");
            return -1;
        }
    }
    if (!mSysteConfig->setting) {
        mSysteConfig->setting = static_cast<SystemSetting *>(std::calloc(1, sizeof(SystemSetting)));
        if (!mSysteConfig->setting) {
            std::printf("malloc setting failed\n");
            return -1;
        }
    }
    if (!readSettings(CONFIG_FILE_PATH, mSysteConfig)) {
        // A damaged current file would stop the device for good; the factory settings
        // bring it up, and the current file is restored from them (the damaged one is
        // kept beside it) so that later changes can be written.
        KBD_LOG_ERR("%s unusable, falling back to %s", CONFIG_FILE_PATH, DEFAULT_CONFIG_FILE_PATH);
        if (!readSettings(DEFAULT_CONFIG_FILE_PATH, mSysteConfig))
            return -1;
        // A failed restore is not fatal, since the factory settings are already in memory.
        if (restoreConfigFile(DEFAULT_CONFIG_FILE_PATH, CONFIG_FILE_PATH) != 0)
            KBD_LOG_ERR("restore %s failed", CONFIG_FILE_PATH);
    }
    int result = getVersion(VERSION_FILE_PATH, mSysteConfig->setting);
    if (result != 0) {
        std::printf("getVersion failed ret=%d\n", result);
        return -1;
    }
    if (largeMemory == 1) {
        char *version = mSysteConfig->setting->version;
        // The search stops one short of the field, so there is room for at least the terminating
        // zero. "1.0" has length 3 and becomes "1.0_n"; a text that fills the field leaves a size
        // of 1 for the suffix.
        size_t length = strnlen(version, sizeof mSysteConfig->setting->version - 1);
        safeStrncpy(version + length, "_n", uint32_t(sizeof mSysteConfig->setting->version - length));
        std::printf("      version  = %s\n", version);
    }
    return 0;
}

// Returns a calloc'ed record that the caller must free, or nullptr when the file is absent or
// shorter than one record, or its ip is empty.
SavedDevice *MainThread::getLastConnectDev()
{
    FILE *file = std::fopen(devicePath(LAST_CONNECT_DEV_PATH).c_str(), "rb");
    if (!file) {
        std::printf("fopen fail or not exit lastsavedev file\r");
        return nullptr;
    }
    SavedDevice *device = static_cast<SavedDevice *>(std::calloc(1, sizeof(SavedDevice)));
    bool ok = device && std::fread(device, sizeof *device, 1, file) == 1 && device->ip[0] != '\0';
    std::fclose(file);
    if (!ok) {
        std::free(device);
        return nullptr;
    }
    // The file is the service's own, but its texts are only trusted within their fields.
    device->ip[sizeof device->ip - 1] = '\0';
    device->username[sizeof device->username - 1] = '\0';
    device->password[sizeof device->password - 1] = '\0';
    return device;
}

// list is a head node whose own device is skipped. Returns 1 for a neighbour, 0 when id is already
// the last and is given back itself, -2 when id is not listed and the last camera is given
// instead, and -1 for an empty list, with out untouched. For IDs 9, 5, 2: 5 gives 2 with 1, 2
// gives 2 with 0, 7 gives 2 with -2.
int MainThread::getPreviousDev(int id, const DevListNode *list, SavedDevice *out)
{
    if (!list || !list->next)
        return -1;
    const DevListNode *node = list->next;
    for (; node; node = node->next) {
        if (node->device.id != id)
            continue;
        // The list runs from the highest ID down: the previous camera follows.
        *out = node->next ? node->next->device : node->device;
        return node->next ? 1 : 0;
    }
    const DevListNode *last = list->next;
    while (last->next)
        last = last->next;
    *out = last->device;
    return -2;
}

// Mirrors getPreviousDev with the same return values, towards the higher IDs. For 9, 5, 2: 5 gives
// 9 with 1, 9 gives 9 with 0, 7 gives 9 with -2.
int MainThread::getNextDev(int id, const DevListNode *list, SavedDevice *out)
{
    if (!list || !list->next)
        return -1;
    for (const DevListNode *node = list->next; node; node = node->next) {
        if (node->device.id != id)
            continue;
        bool first = node->prev == list;
        *out = first ? node->device : node->prev->device;
        return first ? 0 : 1;
    }
    *out = list->next->device;
    return -2;
}

int MainThread::getDevListCount(const DevListNode *list)
{
    int count = 0;
    for (const DevListNode *node = list ? list->next : nullptr; node; node = node->next)
        count++;
    return count;
}

// The caller must free the array. nullptr stands for a null list, an empty one and a failed
// allocation alike. The array is sized by one walk and filled by a second, so the list must not
// change in between.
GuiDevice *MainThread::changeDevListToArray(const DevListNode *list)
{
    if (!list) {
        std::printf("changeSearchListToArray list = NULL\n");
        return nullptr;
    }
    int count = getDevListCount(list);
    if (count == 0)
        return nullptr;
    GuiDevice *devices = static_cast<GuiDevice *>(std::calloc(size_t(count), sizeof(GuiDevice)));
    if (!devices) {
        std::printf("malloc deviceList failed\n");
        return nullptr;
    }
    int i = 0;
    for (const DevListNode *node = list->next; node; node = node->next, ++i) {
        devices[i].id = node->device.id;
        devices[i].type = 0;
        devices[i].port = node->device.port;
        safeCopyField(devices[i].ip, node->device.ip);
        safeCopyField(devices[i].username, node->device.username);
        safeCopyField(devices[i].password, node->device.password);
    }
    return devices;
}

void MainThread::postNetworkWork(int type)
{
    if (mNetwork && mNetwork->mWorkQueue)
        mNetwork->setNetworkWorkEvent(type);
}

// Takes over the payload and connection whatever the outcome, so the caller must not use either
// afterwards; on success the send queue has them.
void MainThread::postGuiMessage(const GuiMsgNode &node)
{
    if (!mGuiServer || mGuiServer->postSendMessage(node) != 0) {
        // Never queued: nobody else will free the payload or close the connection.
        std::free(node.data);
        if (node.fd > 0)
            close(node.fd);
    }
}

int MainThread::postFrontEndWork(const FrontEndMsg &work)
{
    return mFrontEnd ? mFrontEnd->setFrontEndWorkEvent(work) : -1;
}

// Copies the payload, so the caller keeps its own, but takes over fd.
void MainThread::reply(int code, int fd, const void *payload, int length)
{
    GuiMsgNode node;
    std::memset(&node, 0, sizeof node);
    node.message = code;
    node.fd = fd;
    if (payload && length > 0) {
        node.data = std::malloc(size_t(length));
        // If the copy cannot be allocated, the message is still posted, without data and with
        // length 0, so a waiting client can get an answer.
        if (node.data) {
            std::memcpy(node.data, payload, size_t(length));
            node.dataLength = length;
        }
    }
    postGuiMessage(node);
}

// Passes -1 because the work thread opens a fresh connection for a notification. The code must be
// one that guiSendInfo marks as such; another known code would go to sendGuiReply, which sends
// nothing without a connection.
void MainThread::notify(int code, const SavedDevice *device)
{
    reply(code, -1, device, device ? int(sizeof *device) : 0);
}
