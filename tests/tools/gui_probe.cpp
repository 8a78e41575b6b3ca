/*
 * Asks the probe inside kbd_gui for a dump over its local socket and turns the text reply into a
 * map of widgets. The environment from guiProbeEnvironment must be set when kbd_gui starts, since
 * probeGui can only connect once the probe listens. Each call uses a connection of its own, and a
 * failure gives an empty map.
 */
#include "gui_probe.h"

#include "test_deadline.h"
#include "write_all.h"

#include <chrono>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::vector<std::pair<std::string, std::string>> guiProbeEnvironment(const std::string &socketPath)
{
    // The plugin creates the probe only for the key "kbdguiprobe" and a socket path that is not
    // empty.
    return {{"QT_PLUGIN_PATH", KBD_GUI_PROBE_PLUGIN_DIR},
            {"QT_QPA_GENERIC_PLUGINS", "kbdguiprobe"},
            {"KBD_GUI_PROBE_SOCKET", socketPath}};
}

namespace {

int connectTo(const std::string &path)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // An overlong path is refused rather than cut. The >= leaves room for the ending zero, which
    // comes from the memset.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

std::map<std::string, ProbedWidget> probeGui(const std::string &socketPath, const std::string &pictureFolder,
                                             int timeoutMs)
{
    std::map<std::string, ProbedWidget> widgets;
    int fd = connectTo(socketPath);
    if (fd < 0)
        return widgets;
    // The probe does not act before it has a full line, so the newline is required.
    std::string command = "dump " + pictureFolder + "\n";
    std::string reply;
    if (writeAll(fd, command.data(), command.size()) == 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
        while (reply.find("end\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd watched = {fd, POLLIN, 0};
            if (::poll(&watched, 1, 50) <= 0)
                continue;
            char buffer[4096];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            reply.append(buffer, size_t(got));
        }
    }
    ::close(fd);
    if (reply.find("end\n") == std::string::npos)
        return widgets;
    std::istringstream lines(reply);
    std::string line;
    while (std::getline(lines, line)) {
        size_t first = line.find('\t');
        size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        // For "Main/title\t1\tHello" the tabs are at 10 and 12, which gives the key "Main/title",
        // shown true and the text "Hello". Later tabs stay in the text, and a repeated key keeps
        // its last line.
        widgets[line.substr(0, first)] = {line.substr(first + 1, second - first - 1) == "1", line.substr(second + 1)};
    }
    return widgets;
}
