// Addressing the port by DHCP: the device's udhcpc client on a thread of its own.
#include "network.h"

#include "command_runner.h"
#include "device_path.h"
#include "log.h"
#include "pthread_detached.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The client gives up after 5 discover packets 1 s apart and releases its address
// when it ends; once it holds a lease it stays in the background to renew it and
// leaves its process id here.
const char DHCP_COMMAND[] = "udhcpc -R -n -t 5 -T 1";
const char DHCP_PID_FILE[] = "/tmp/udhcpc.pid";
const char DEVICE_INTERFACE[] = "eth0";

std::string readWhole(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A process that has ended, even if nobody has reaped it yet.
bool processGone(pid_t pid)
{
    std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

} // namespace

std::string Network::dhcpCommand() const
{
    std::string command = std::string(DHCP_COMMAND) + " -p " + DHCP_PID_FILE;
    // The client's own default is the device's port; any other port is named.
    if (mInterface != DEVICE_INTERFACE)
        command += " -i " + mInterface;
    return command;
}

int Network::executeSystemCmd(const char *command)
{
    if (!command)
        return -1;
    int result = runCommand(command);
    if (result < 0)
        KBD_LOG_ERR("Fail to popen\n");
    return result;
}

int Network::setDhcp()
{
    KBD_LOG_INFO("setDhcp\n");
    pthread_t thread;
    if (createDetachedThread(&thread, this, setDhcpBody) != 0) {
        KBD_LOG_ERR("create workThread failed\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return -1;
    }
    return 0;
}

void *Network::setDhcpBody(void *arg)
{
    static_cast<Network *>(arg)->runDhcp();
    return nullptr;
}

void Network::runDhcp()
{
    KBD_LOG_INFO("setDhcpBody\n");
    if (executeSystemCmd("killall -9 udhcpc") < 0) {
        KBD_LOG_ERR("Fail to execute cmd: killall -9 udhcpc\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return;
    }
    // "killall" ends clients by name wherever they run; where it only reaches the
    // command log, the client this module started is stopped here all the same.
    stopOwnDhcpClient();
    std::string command = dhcpCommand();
    int status = executeSystemCmd(command.c_str());
    if (status < 0) {
        KBD_LOG_ERR("Fail to execute cmd: udhcpc -b -R\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return;
    }
    KBD_LOG_INFO("udhcpc finished\n");
    if (status != 0) {
        // No lease: whatever address the port still has is not a DHCP result.
        KBD_LOG_ERR("udhcpc failed ret=%d\n", status);
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return;
    }
    NetworkInfo readBack = networkInfo();
    if (getNetworkInfo(mInterface.c_str(), &readBack) != 0) {
        KBD_LOG_ERR("get dhcp result error\n");
        setNetworkEvent(NETWORK_MSG_SET_NETWORK_FAIL);
        return;
    }
    storeReadBack(readBack);
    setNetworkEvent(NETWORK_MSG_SET_NETWORK_SUCC);
}

void Network::stopOwnDhcpClient()
{
    std::string pidFile = devicePath(DHCP_PID_FILE);
    long pid = std::strtol(readWhole(pidFile).c_str(), nullptr, 10);
    // The file may outlive its client: only a udhcpc under that id is stopped.
    if (pid > 1 && readWhole("/proc/" + std::to_string(pid) + "/cmdline").find("udhcpc") != std::string::npos) {
        KBD_LOG_INFO("stop udhcpc pid=%ld\n", pid);
        if (kill(pid_t(pid), SIGKILL) == 0) {
            // The next client must not meet the old one on the port.
            for (int i = 0; i < 100 && !processGone(pid_t(pid)); ++i)
                usleep(10 * 1000);
        } else if (errno != ESRCH) {
            KBD_LOG_SYSERR("kill udhcpc %ld failed", pid);
        }
    }
    unlink(pidFile.c_str());
}
