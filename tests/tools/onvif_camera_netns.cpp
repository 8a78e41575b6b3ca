/*
 * Builds a private network out of two namespaces by running the "ip" program, and starts a
 * discovery responder inside one of them. The constructor only picks the names; create() has to
 * succeed before addresses are added, a thread enters a side or the responder starts. Each step
 * reports failure as false, and the destructor removes whatever create() got as far as making.
 */
#include "onvif_camera_netns.h"

#include "onvif_camera.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

bool runIp(std::vector<std::string> arguments)
{
    // Goes in before the pointers below are taken, since an insertion could move the strings they
    // point into.
    arguments.insert(arguments.begin(), "ip");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The messages of "ip" are thrown away, so a caller learns of a failure only from the returned
    // false.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

OnvifDiscoveryNetwork::OnvifDiscoveryNetwork()
{
    // The process id keeps test programs that run at the same time from using each other's
    // namespaces.
    std::string id = std::to_string(getpid());
    keyboard_ = "kbdonvif-k" + id;
    camera_ = "kbdonvif-c" + id;
}

OnvifDiscoveryNetwork::~OnvifDiscoveryNetwork()
{
    if (made_) {
        runIp({"netns", "del", keyboard_});
        runIp({"netns", "del", camera_});
    }
}

bool OnvifDiscoveryNetwork::create()
{
    if (!runIp({"netns", "add", keyboard_}))
        return false;
    // Set as soon as one namespace exists, so that the destructor also cleans up when a later step
    // fails.
    made_ = true;
    if (!runIp({"netns", "add", camera_}))
        return false;
    // The pair is made inside the keyboard's namespace, never in this host's.
    return runIp({"-n", keyboard_, "link", "add", "vk0", "type", "veth", "peer", "name", "vc0", "netns", camera_}) &&
           runIp({"-n", keyboard_, "addr", "add", std::string(keyboardIp) + "/24", "dev", "vk0"}) &&
           runIp({"-n", camera_, "addr", "add", std::string(cameraIp) + "/24", "dev", "vc0"}) &&
           runIp({"-n", keyboard_, "link", "set", "lo", "up"}) && runIp({"-n", camera_, "link", "set", "lo", "up"}) &&
           runIp({"-n", keyboard_, "link", "set", "vk0", "up"}) && runIp({"-n", camera_, "link", "set", "vc0", "up"}) &&
           runIp({"-n", keyboard_, "route", "add", "224.0.0.0/4", "dev", "vk0"});
}

bool OnvifDiscoveryNetwork::addCameraAddresses(const std::string &prefix)
{
    // A local route makes the kernel accept the whole prefix as its own without assigning each
    // address. The second route goes through cameraIp, which create() must have set up.
    return runIp({"-n", camera_, "route", "add", "local", prefix, "dev", "lo"}) &&
           runIp({"-n", keyboard_, "route", "add", prefix, "via", cameraIp});
}

bool OnvifDiscoveryNetwork::enter(const std::string &name)
{
    int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // setns() moves the calling thread alone, and the thread stays in the namespace after the
    // descriptor is closed.
    bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
}

bool OnvifDiscoveryNetwork::startResponder(OnvifDiscoveryResponder &responder) const
{
    // On a thread of its own, which its threads inherit the namespace from.
    bool started = false;
    // join() makes the captured references and the read of started valid, and the caller's own
    // thread never changes namespace.
    std::thread([&] { started = enter(camera_) && responder.start("0.0.0.0", cameraIp); }).join();
    return started;
}
