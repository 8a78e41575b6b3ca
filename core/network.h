// The device's Ethernet port: its MAC address, its address by DHCP or static
// settings, and a watch on its link. The main loop posts work items and reads the
// outcome as events (network_msg.h).
#pragma once

#include "gui_protocol.h"
#include "list_queue.h"
#include "network_msg.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>

// The port the module configures: KBD_NETWORK_INTERFACE when set, else the device's
// "eth0". Empty when the setting is not a usable interface name.
std::string networkInterfaceName();

class Network {
public:
    // `info` is the main thread's record: the module keeps a copy of it and writes a
    // generated MAC into its mac field.
    explicit Network(NetworkInfo *info);
    ~Network();
    Network(const Network &) = delete;
    Network &operator=(const Network &) = delete;

    int run();
    // Tells the worker and the link monitor to end; the worker ends at once when it
    // waits, the monitor at its next look.
    void stop();
    int setNetworkWorkEvent(int type);
    int setNetworkEvent(int type);
    // The next event for the main loop (the caller frees it), or nullptr.
    NetworkMsg *takeNetworkEvent();

    int initNetwork();
    int setNetwork(const NetworkInfo *info);
    int updateNetwork(const NetworkInfo *info);
    NetworkInfo *getNetwork();

    // The settings the module applies, and after an application the ones in force.
    // The worker threads read and write them too, hence the copies under the lock.
    void storeNetworkInfo(const NetworkInfo &info);
    NetworkInfo networkInfo() const;
    int linkStatus() const;

    // Interface operations, each 0 or -1 (getIfrLinkStatus: 1 up, 0 down, -1 failed).
    static int ifconfigDown(const char *name);
    static int ifconfigUp(const char *name);
    static int setMac(const char *name, const char *macText);
    static int getMac(const char *name, char (&out)[32]);
    static int setIpAddr(const char *name, const char *text);
    static int setNetmask(const char *name, const char *text);
    static int setGateway(const char *name, const char *text);
    static int setDns(const char *name, const char *text);
    static int getIpAddr(const char *name, char (&out)[16]);
    static int getNetmask(const char *name, char (&out)[32]);
    static int getGateway(const char *name, char (&out)[32]);
    static int getDns(const char *name, char (&out)[32]);
    static int setStaticIpInfo(const char *name, const NetworkInfo *info);
    static int getNetworkInfo(const char *name, NetworkInfo *info);
    static int getIfrLinkStatus(const char *name);

    // The command's exit status (0 success), or -1 when it is missing or cannot run.
    static int executeSystemCmd(const char *command);
    static int getStat();
    // "00:84:" and four random bytes in lower-case hexadecimal.
    static void createRandomMac(char (&out)[32]);

    char *mMac;
    NetworkInfo *mNetworkInfo;
    int32_t mLinkStatus;
    std::atomic<bool> mRunning;
    ListQueue *mWorkQueue;
    ListQueue *mEventQueue;
    pthread_t mThread;

private:
    static void *networkWorkThread(void *arg);
    static void *getIfrStatusThread(void *arg);
    static void *setDhcpBody(void *arg);

    void workLoop();
    void watchLink();
    void runDhcp();
    int startLinkMonitor();
    int setDhcp();
    int setStaticIp();
    void storeReadBack(const NetworkInfo &readBack);
    void stopOwnDhcpClient();
    std::string dhcpCommand() const;

    std::string mInterface;
    mutable std::mutex mLock;     // mNetworkInfo, mLinkStatus and the text at mMac
    bool mMonitorStarted = false; // under mLock
};
