/*
 * Configures one Ethernet port on a worker thread and reports the outcome as events. Items in
 * mWorkQueue are applied one at a time by workLoop, and results go to mEventQueue for
 * takeNetworkEvent to hand on. A static address is set on the worker itself, while DHCP gets its
 * own thread. A link monitor, started by initNetwork, polls the port and turns changes into
 * events. The threads share settings, link state and MAC text under mLock; port operations use
 * copies, so the lock is not held during them.
 */
#include "network.h"

#include "log.h"
#include "pthread_detached.h"
#include "safe_strncpy.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

Network::Network(NetworkInfo *info)
    : mMac(nullptr), mNetworkInfo(static_cast<NetworkInfo *>(std::calloc(1, sizeof(NetworkInfo)))), mLinkStatus(0),
      mRunning(false), mWorkQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1)),
      mEventQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1)), mThread(), mInterface(networkInterfaceName())
{
    if (mNetworkInfo && info)
        *mNetworkInfo = *info;
    // With `info` given, mMac points into the caller's record, which must therefore outlive this
    // object; a MAC generated by initNetwork appears there directly. Otherwise the module's own
    // zeroed record serves, or nullptr when calloc failed, which initNetwork refuses.
    mMac = info ? info->mac : mNetworkInfo ? mNetworkInfo->mac : nullptr;
}

Network::~Network()
{
    destroyListQueue(mWorkQueue);
    destroyListQueue(mEventQueue);
    std::free(mNetworkInfo);
}

int Network::run()
{
    // Set before the thread exists: workLoop tests the flag first and would return at once if it
    // were still false.
    mRunning = true;
    if (createDetachedThread(&mThread, this, networkWorkThread) != 0) {
        mRunning = false;
        KBD_LOG_ERR("create workThread failed\n");
        return -1;
    }
    return 0;
}

void Network::stop()
{
    mRunning = false;
    wakeListQueue(mWorkQueue);
}

// Ownership passes to the queue when the push returns 0; otherwise the message is freed here.
// Whoever pops it frees it: workLoop for work, the caller of takeNetworkEvent for events.
static int pushNetworkMsg(ListQueue *queue, int type)
{
    NetworkMsg *msg = static_cast<NetworkMsg *>(std::calloc(1, sizeof(NetworkMsg)));
    if (!msg)
        return -1;
    msg->type = type;
    int result = pushListQueue(queue, msg);
    if (result != 0)
        std::free(msg);
    return result;
}

int Network::setNetworkWorkEvent(int type)
{
    KBD_LOG_INFO("Network::setNetworkWorkEvent\n");
    return pushNetworkMsg(mWorkQueue, type);
}

int Network::setNetworkEvent(int type)
{
    KBD_LOG_INFO("Network::setNetworkEvent\n");
    return pushNetworkMsg(mEventQueue, type);
}

NetworkMsg *Network::takeNetworkEvent()
{
    if (getListQueueCount(mEventQueue) < 1)
        return nullptr;
    return static_cast<NetworkMsg *>(popListQueue(mEventQueue));
}

void Network::storeNetworkInfo(const NetworkInfo &info)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mNetworkInfo)
        *mNetworkInfo = info;
}

NetworkInfo Network::networkInfo() const
{
    std::lock_guard<std::mutex> lock(mLock);
    NetworkInfo copy;
    std::memset(&copy, 0, sizeof copy);
    if (mNetworkInfo)
        copy = *mNetworkInfo;
    return copy;
}

int Network::linkStatus() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mLinkStatus;
}

void *Network::networkWorkThread(void *arg)
{
    static_cast<Network *>(arg)->workLoop();
    return nullptr;
}

void Network::workLoop()
{
    while (mRunning) {
        NetworkMsg *msg = static_cast<NetworkMsg *>(popListQueue(mWorkQueue));
        // An empty queue gives nullptr; the worker then waits and tests mRunning again, which is
        // why stop() wakes the queue after clearing the flag.
        if (!msg) {
            waitListQueue(mWorkQueue);
            continue;
        }
        if (msg->type == NETWORK_WORK_INIT) {
            initNetwork();
        } else if (msg->type == NETWORK_WORK_UPDATE) {
            NetworkInfo settings = networkInfo();
            updateNetwork(&settings);
        }
        std::free(msg);
    }
}

// Brings the port up with its MAC and, if the link is up, applies the settings. 0 means that the
// settings were handed on and the monitor runs, not that an address is in force: that is told by a
// SUCC or FAIL event.
int Network::initNetwork()
{
    KBD_LOG_INFO("Network::initNetwork\n");
    setNetworkEvent(NETWORK_MSG_INITING);
    if (!mNetworkInfo || !mMac)
        return -1;

    char mac[32];
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mMac[0] == '\0') {
            char generated[32];
            createRandomMac(generated);
            safeStrncpy(mMac, generated, sizeof generated);
        }
        // The module's own record goes back to the main thread after every
        // application: it carries the MAC too, so that a generated one is not lost.
        safeCopyField(mNetworkInfo->mac, mMac);
        safeCopyField(mac, mMac);
    }

    const char *name = mInterface.c_str();
    bool portReady = false;
    // The port goes down first because many drivers refuse a new MAC while the interface is up.
    if (ifconfigDown(name) != 0) {
        KBD_LOG_ERR("ifconfig down fail.\n");
    } else {
        int macResult = setMac(name, mac);
        if (macResult != 0)
            KBD_LOG_ERR("set mac addr fail.\n");
        // The port comes back up whatever became of the MAC: a MAC the port refuses
        // must not cut the device off its network.
        if (ifconfigUp(name) != 0) {
            KBD_LOG_ERR("ifocnfig up fail.\n");
        } else if (macResult == 0) {
            char readBack[32];
            if (getMac(name, readBack) != 0)
                KBD_LOG_ERR("getMac fail.\n");
            else
                portReady = true;
        }
    }

    if (portReady) {
        // Storing the state keeps the monitor from reporting a link already handled here: after a
        // stored 1, a reading of 1 is silent. If the port was never ready, the initial 0 remains
        // and a reading of 1 posts LINK_UP. A failed query, -1, takes the link-down path.
        int link = getIfrLinkStatus(name);
        {
            std::lock_guard<std::mutex> lock(mLock);
            mLinkStatus = link;
        }
        if (link == 1) {
            KBD_LOG_INFO("network is link up status when initialization\n");
            NetworkInfo settings = networkInfo();
            if (setNetwork(&settings) != 0) {
                // setNetwork has reported the failure itself.
                KBD_LOG_ERR("setNetwork failed\n");
                if (startLinkMonitor() != 0)
                    KBD_LOG_ERR("create getIfrStatus thread failed\n");
                return -1;
            }
            if (startLinkMonitor() == 0)
                return 0;
            KBD_LOG_ERR("create getIfrStatus thread failed\n");
        } else {
            KBD_LOG_INFO("network is link down status when initialization\n");
        }
    }

    // The settings are applied once the link comes up (the main loop answers the
    // link-up event with an update).
    setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
    if (startLinkMonitor() != 0)
        KBD_LOG_ERR("create getIfrStatus thread failed\n");
    return -1;
}

// Returns 0 for DHCP and static alike even when applying fails, since those failures arrive as
// events; only an unknown type gives -1. A null record applies nothing.
int Network::setNetwork(const NetworkInfo *info)
{
    KBD_LOG_INFO("Network::setNetwork\n");
    if (!info)
        return 0;
    // The record decides only the method; the values applied are the module's own.
    switch (info->type) {
    case 0:
        setDhcp();
        return 0;
    case 1:
        setStaticIp();
        return 0;
    default:
        KBD_LOG_ERR("Netowrkinfo type unknown\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return -1;
    }
}

int Network::updateNetwork(const NetworkInfo *info)
{
    KBD_LOG_INFO("Network::updateNetwork\n");
    return setNetwork(info);
}

// Starts from a copy so that the method and MAC, which the port read-back does not fill, survive
// the store. The returned pointer leads to the live record, not to a copy.
NetworkInfo *Network::getNetwork()
{
    KBD_LOG_INFO("Network::getNetwork\n");
    NetworkInfo readBack = networkInfo();
    if (getNetworkInfo(mInterface.c_str(), &readBack) != 0)
        return nullptr;
    storeNetworkInfo(readBack);
    return mNetworkInfo;
}

int Network::setStaticIp()
{
    KBD_LOG_INFO("setStaticIp\n");
    // A DHCP client of an earlier application would put its lease back on the port
    // at its next renewal.
    stopOwnDhcpClient();
    NetworkInfo settings = networkInfo();
    const char *name = mInterface.c_str();
    if (setStaticIpInfo(name, &settings) != 0) {
        KBD_LOG_ERR("setStaticIpInfo error\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return -1;
    }
    if (getNetworkInfo(name, &settings) != 0) {
        KBD_LOG_ERR("getNetworkInfo error\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return -1;
    }
    // Stored before the event is posted, so the main loop finds the values in force when it
    // handles SUCC.
    storeReadBack(settings);
    setNetworkEvent(NETWORK_MSG_SET_NETWORK_SUCC);
    return 0;
}

void Network::storeReadBack(const NetworkInfo &readBack)
{
    // Only what the port itself tells; the method, DNS and MAC stay as configured.
    std::lock_guard<std::mutex> lock(mLock);
    safeCopyField(mNetworkInfo->ip, readBack.ip);
    safeCopyField(mNetworkInfo->mask, readBack.mask);
    safeCopyField(mNetworkInfo->gateway, readBack.gateway);
}

int Network::startLinkMonitor()
{
    // However often the network is initialised, one monitor follows the link.
    std::lock_guard<std::mutex> lock(mLock);
    if (mMonitorStarted)
        return 0;
    pthread_t thread;
    if (createDetachedThread(&thread, this, getIfrStatusThread) != 0)
        return -1;
    // Set only once the thread exists, so a later call can try again after a failed creation.
    mMonitorStarted = true;
    return 0;
}

void *Network::getIfrStatusThread(void *arg)
{
    static_cast<Network *>(arg)->watchLink();
    return nullptr;
}

// Events mark changes, not states: after a stored 0, readings 1, 1, 0 give one LINK_UP and one
// LINK_DOWN. A failed reading of -1 posts nothing but is stored, so 1, -1, 1 reports LINK_UP a
// second time.
void Network::watchLink()
{
    KBD_LOG_INFO("getIfrStatusThread\n");
    while (mRunning) {
        sleep(1);
        int link = getIfrLinkStatus(mInterface.c_str());
        int previous;
        {
            std::lock_guard<std::mutex> lock(mLock);
            previous = mLinkStatus;
            mLinkStatus = link;
        }
        if (link == 1 && previous != 1) {
            setNetworkEvent(NETWORK_MSG_LINK_UP);
            KBD_LOG_INFO("link up...\n");
        } else if (link == 0 && previous != 0) {
            setNetworkEvent(NETWORK_MSG_LINK_DOWN);
            KBD_LOG_INFO("link down...\n");
        }
    }
}
