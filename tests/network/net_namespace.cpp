/*
 * Builds a pair of joined network namespaces by running "ip" through the shell and reads their
 * state back by picking words out of its output. The constructor settles the names and the ready
 * flag, and the other methods build their commands from those names. Entering works differently:
 * setns moves only the calling thread, and a descriptor of its former namespace is kept until
 * leave() goes back through it. The destructor undoes things in order: thread home, processes
 * killed, server reaped, namespaces deleted.
 */
#include "net_namespace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Together with the process id this keeps names apart, both between objects of one process and
// between test processes running at once.
std::atomic<int> counter{0};

std::string readWhole(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// True only for exit status 0. A pipe that cannot be opened counts as a failure too, because
// hostOutput then reports -1.
bool run(const std::string &command)
{
    int status = 0;
    hostOutput(command + " 2>&1", &status);
    return status == 0;
}

} // namespace

std::string hostOutput(const std::string &command, int *status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t length;
    while ((length = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, length);
    int result = pclose(pipe);
    if (status)
        *status = result;
    return output;
}

NetNamespace::NetNamespace()
{
    std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
    mDevice = "kbd-dev-" + tag;
    mPeer = "kbd-peer-" + tag;
    if (geteuid() != 0)
        return;
    // The device's end is made inside the device namespace and its peer moved
    // straight into the peer namespace: neither ever appears among this host's ports.
    mReady = run("ip netns add " + mDevice) && run("ip netns add " + mPeer) &&
             run("ip -n " + mDevice + " link add eth0 type veth peer name p0 netns " + mPeer) &&
             run("ip -n " + mDevice + " link set lo up") && run("ip -n " + mPeer + " link set lo up") &&
             run("ip -n " + mPeer + " addr add 10.77.0.1/24 dev p0") && run("ip -n " + mPeer + " link set p0 up");
}

NetNamespace::~NetNamespace()
{
    // A thread or process still inside would keep a namespace alive after "ip netns del" has
    // removed its name.
    leave();
    for (const std::string &ns : {mDevice, mPeer}) {
        for (pid_t pid : processes(ns))
            kill(pid, SIGKILL);
    }
    if (mServerPid > 0)
        waitpid(mServerPid, nullptr, 0);
    run("ip netns del " + mDevice);
    run("ip netns del " + mPeer);
}

std::vector<pid_t> NetNamespace::processes(const std::string &ns) const
{
    std::vector<pid_t> pids;
    std::istringstream lines(hostOutput("ip netns pids " + ns + " 2>/dev/null"));
    long pid;
    while (lines >> pid) {
        // The test process may itself be listed while it has entered the namespace; without this
        // check the destructor would kill it.
        if (pid > 1 && pid != getpid())
            pids.push_back(pid_t(pid));
    }
    return pids;
}

std::string NetNamespace::deviceIp(const std::string &arguments) const
{
    return hostOutput("ip -n " + mDevice + " " + arguments + " 2>&1");
}

std::string NetNamespace::peerIp(const std::string &arguments) const
{
    return hostOutput("ip -n " + mPeer + " " + arguments + " 2>&1");
}

void NetNamespace::setPeerLink(bool up) const
{
    peerIp(std::string("link set p0 ") + (up ? "up" : "down"));
}

std::vector<std::string> NetNamespace::deviceAddresses() const
{
    std::vector<std::string> addresses;
    std::istringstream words(deviceIp("-4 -o addr show dev eth0"));
    std::string word;
    while (words >> word) {
        if (word == "inet" && words >> word)
            addresses.push_back(word);
    }
    return addresses;
}

std::vector<std::string> NetNamespace::defaultGateways() const
{
    std::vector<std::string> gateways;
    std::istringstream words(deviceIp("-4 route show default"));
    std::string word;
    while (words >> word) {
        if (word == "via" && words >> word)
            gateways.push_back(word);
    }
    return gateways;
}

std::string NetNamespace::deviceMac() const
{
    std::istringstream words(deviceIp("link show dev eth0"));
    std::string word;
    while (words >> word) {
        if (word == "link/ether" && words >> word)
            return word;
    }
    return std::string();
}

std::vector<pid_t> NetNamespace::deviceProcesses(const std::string &text) const
{
    std::vector<pid_t> found;
    for (pid_t pid : processes(mDevice)) {
        std::string commandLine = readWhole("/proc/" + std::to_string(pid) + "/cmdline");
        // The kernel separates the arguments with NUL bytes. As spaces they let a search text span
        // several arguments.
        for (char &c : commandLine) {
            if (c == '\0')
                c = ' ';
        }
        if (commandLine.find(text) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

bool NetNamespace::startDhcpServer(const std::string &folder)
{
    std::string config = folder + "/udhcpd.conf";
    std::ofstream(config) << "start 10.77.0.100\nend 10.77.0.110\ninterface p0\nlease_file " << folder
                          << "/udhcpd.leases\npidfile " << folder
                          << "/udhcpd.pid\noption subnet 255.255.255.0\noption router 10.77.0.1\noption lease 3600\n";
    std::ofstream(folder + "/udhcpd.leases").flush();
    pid_t pid = fork();
    // The child leaves through _exit when exec fails, so it never runs the test process's exit
    // handlers. With -f the server stays in the foreground and keeps the forked pid, which the
    // destructor waits for.
    if (pid == 0) {
        int log = ::open((folder + "/udhcpd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execlp("ip", "ip", "netns", "exec", mPeer.c_str(), "busybox", "udhcpd", "-f", config.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return false;
    mServerPid = pid;
    // Ready once it has written its pid file; the client repeats its discover anyway.
    for (int i = 0; i < 100; ++i) {
        // An exit this early has been reaped here, so the pid is forgotten and the destructor does
        // not wait for it again. Otherwise the loop gives up after 100 rounds of 20 ms, about two
        // seconds, and keeps the pid for the destructor.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            mServerPid = -1;
            return false;
        }
        if (!readWhole(folder + "/udhcpd.pid").empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool NetNamespace::enterNamespace(const std::string &name)
{
    // Opened only on the first entry: going from the device straight to the peer namespace must
    // not replace the way home.
    if (mHomeFd < 0)
        mHomeFd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    bool entered = fd >= 0 && mHomeFd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
    return entered;
}

void NetNamespace::leave()
{
    if (mHomeFd < 0)
        return;
    // Acts on the calling thread, so the thread that entered has to be the one that leaves.
    setns(mHomeFd, CLONE_NEWNET);
    close(mHomeFd);
    mHomeFd = -1;
}
