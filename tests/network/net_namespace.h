// Two network namespaces of a test's own, joined by a veth pair: the device's end is
// "eth0" in the device namespace, the other end "p0" (10.77.0.1/24) in the peer
// namespace, where a DHCP server can run. Everything is removed with the object,
// the processes left in either namespace included. Nothing here touches this host's
// own interfaces.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace &) = delete;
    NetNamespace &operator=(const NetNamespace &) = delete;

    // False when this machine cannot make namespaces (not root, no "ip netns").
    bool ready() const { return mReady; }
    const std::string &device() const { return mDevice; }
    const std::string &peer() const { return mPeer; }

    // Runs "ip -n <namespace> <arguments>" and returns its output; the arguments are
    // the test's own fixed texts.
    std::string deviceIp(const std::string &arguments) const;
    std::string peerIp(const std::string &arguments) const;
    void setPeerLink(bool up) const;

    // What the device's port holds now.
    std::vector<std::string> deviceAddresses() const; // "10.77.0.5/24"
    std::vector<std::string> defaultGateways() const; // "10.77.0.1"
    std::string deviceMac() const;                    // lower case
    // Processes in the device namespace whose command line holds the text.
    std::vector<pid_t> deviceProcesses(const std::string &text) const;

    // busybox udhcpd on the peer end, leasing 10.77.0.100-10.77.0.110 with router
    // 10.77.0.1; its files go into `folder`.
    bool startDhcpServer(const std::string &folder);

    // Moves the calling thread into the device (or the peer) namespace and back;
    // threads it starts meanwhile stay there.
    bool enter() { return enterNamespace(mDevice); }
    bool enterPeer() { return enterNamespace(mPeer); }
    void leave();

private:
    bool enterNamespace(const std::string &name);
    std::vector<pid_t> processes(const std::string &ns) const;

    std::string mDevice;
    std::string mPeer;
    bool mReady = false;
    int mHomeFd = -1;
    pid_t mServerPid = -1;
};

// Runs a shell command line of the test's own and returns its output.
std::string hostOutput(const std::string &command, int *status = nullptr);
