// The broadcast search over real multicast, inside two network namespaces the
// test makes (a veth pair between them), never on this host's interfaces.
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "onvif_test_fixture.h"

extern char **environ;

namespace {

bool runIp(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "ip");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool enterNamespace(const std::string &name)
{
    int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
}

struct Found {
    std::mutex mutex;
    std::vector<OnvifProbeResult> results;
};

int32_t keep(OnvifProbeResult *result, void *user)
{
    Found *found = static_cast<Found *>(user);
    std::lock_guard<std::mutex> lock(found->mutex);
    found->results.push_back(*result);
    return 0;
}

class OnvifMulticastSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string id = std::to_string(getpid());
        clientNs = "kbdonvif-c" + id;
        cameraNs = "kbdonvif-r" + id;
        if (!runIp({"netns", "add", clientNs}) || !runIp({"netns", "add", cameraNs}))
            GTEST_SKIP() << "network namespaces are not available here";
        made = true;
        ASSERT_TRUE(runIp({"-n", clientNs, "link", "add", "vc0", "type", "veth", "peer", "name", "vr0", "netns", cameraNs}));
        ASSERT_TRUE(runIp({"-n", clientNs, "addr", "add", "10.203.0.1/24", "dev", "vc0"}));
        ASSERT_TRUE(runIp({"-n", cameraNs, "addr", "add", "10.203.0.2/24", "dev", "vr0"}));
        for (const std::string &ns : {clientNs, cameraNs}) {
            ASSERT_TRUE(runIp({"-n", ns, "link", "set", "lo", "up"}));
            ASSERT_TRUE(runIp({"-n", ns, "link", "set", ns == clientNs ? "vc0" : "vr0", "up"}));
        }
        ASSERT_TRUE(runIp({"-n", clientNs, "route", "add", "224.0.0.0/4", "dev", "vc0"}));
    }

    void TearDown() override
    {
        responder.stop();
        if (made) {
            runIp({"netns", "del", clientNs});
            runIp({"netns", "del", cameraNs});
        }
    }

    std::string clientNs, cameraNs;
    bool made = false;
    OnvifDiscoveryResponder responder;
};

TEST_F(OnvifMulticastSearchTest, ACameraInTheOtherNamespaceIsFound)
{
    responder.setMatches({{"http://10.203.0.2:8899/onvif/device_service",
                           "onvif://www.onvif.org/hardware/IPC onvif://www.onvif.org/name/Yard", "tds:Device"}});
    bool started = false;
    std::thread([&] { started = enterNamespace(cameraNs) && responder.start("0.0.0.0", "10.203.0.2"); }).join();
    ASSERT_TRUE(started);

    Found found;
    OnvifSearchContext context;
    context.timeout = 5;
    context.status = ONVIF_SEARCH_STATUS_INIT;
    context.state = ONVIF_SEARCH_STATE_RUNNING;
    context.callback = keep;
    context.user = &found;
    int32_t result = -1;
    // The discovery thread inherits the namespace of the thread that starts it.
    std::thread([&] { result = enterNamespace(clientNs) ? onvifSearchBroadcast(&context) : -1; }).join();
    ASSERT_EQ(result, 0);
    auto start = std::chrono::steady_clock::now();
    while (context.state != ONVIF_SEARCH_STATE_DONE &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(context.state, ONVIF_SEARCH_STATE_DONE);
    EXPECT_EQ(context.status, ONVIF_SEARCH_STATUS_SUCCESS);
    EXPECT_EQ(context.timeout, 5);
    std::lock_guard<std::mutex> lock(found.mutex);
    ASSERT_EQ(found.results.size(), 2u);
    EXPECT_STREQ(found.results[0].ip, "10.203.0.2");
    EXPECT_EQ(found.results[0].port, 8899);
    EXPECT_STREQ(found.results[0].hardware, "IPC");
    EXPECT_STREQ(found.results[0].name, "Yard");
    EXPECT_EQ(responder.probes().size(), 2u);
}

} // namespace
