/*
 * Brings the device up step by step and takes it down again. The constructor makes the network
 * and, if that came up, runs start(), which fills the device root, puts the keypad line in place,
 * launches kbd_core and then waits on its log and on the web server. A failing step leaves its
 * reason in mFailure and ends the start, so later members can still be null. From then on keys go
 * in through a FIFO, the keypad double's output comes back through a log file, windows are read
 * over the probe socket, and web requests run inside the device's namespace.
 */
#include "whole_device.h"

#include "core_in_namespace.h"
#include "gui_double.h"
#include "kbd_gui_process.h"
#include "keypad_keys.h"
#include "wait_until.h"
#include "web_client.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char keypadInput[] = "/keypad.in";
const char keypadLog[] = "/keypad.log";
const char probeSocket[] = "/tmp/kbd_gui_probe.sock";

// Returns the path it was given, so the directory can be made inside the constructor's initializer
// list. That works because mRoot is declared before mNetwork and so already exists there.
std::string folder(const std::string &path)
{
    std::filesystem::create_directories(path);
    return path;
}

} // namespace

WholeDevice::WholeDevice(const WholeDeviceOptions &options)
    : mNetwork(std::make_unique<DeviceNetwork>(options.clip, folder(mRoot.path("/dhcp"))))
{
    mFailure = mNetwork->failure();
    if (mFailure.empty())
        start(options);
}

void WholeDevice::start(const WholeDeviceOptions &options)
{
    mRoot.installCgiPrograms();
    if (::symlink(builtProgram("kbd_gui").c_str(), mRoot.path("/mnt/mtd/oem/bin/kbd_gui").c_str()) != 0) {
        mFailure = "cannot install kbd_gui in the device root";
        return;
    }
    // kbd_gui opens its port once, at its start: the line comes first.
    if (options.keypadDouble ? !startKeypadDouble() : !(mLine = std::make_unique<KeypadLine>())->ready()) {
        mFailure = "no keypad line";
        return;
    }
    setGuiTestEnvironment();
    KbdCoreOptions core = coreInNamespace(mNetwork->net());
    for (const auto &variable : guiProbeEnvironment(mRoot.path(probeSocket)))
        core.environment.push_back(variable);
    if (options.journal)
        core.environment.push_back({"KBD_MPP_JOURNAL", mRoot.path("/mpp.journal")});
    if (!options.decode)
        core.environment.push_back({"KBD_MPP_DECODE", "0"});
    core.environment.push_back({"KBD_BOA_PORT", std::to_string(webPort)});
    // The environment goes in with these options, so every variable has to be in core.environment
    // before this line.
    mCore = std::make_unique<KbdCoreProcess>(mRoot, core);
    if (!mCore->serving()) {
        mFailure = "kbd_core does not serve:\n" + mCore->log();
        return;
    }
    if (options.saveCamera && !saveCamera()) {
        mFailure = "the camera could not be saved";
        return;
    }
    // kbd_gui takes keys two seconds after its start; the network is set once it has
    // announced itself.
    if (!mCore->waitForLog("initialized set to 2", 15000) ||
        !mCore->waitForLog("NETWORK_MSG_SET_NETWORK_SUCC", 20000)) {
        mFailure = "kbd_gui or the network did not come up:\n" + mCore->log();
        return;
    }
    // The status line must open the answer. An empty answer, as when the namespace could not be
    // entered, counts as not ready and is asked for again until the 10 seconds are over.
    if (!waitUntil([this] { return curl({webUrl("upgrade_status")}).find("HTTP/1.1 200") == 0; }, 10000))
        mFailure = "the web server does not answer";
}

bool WholeDevice::saveCamera()
{
    GuiDevice camera = makeGuiDevice(cameraNumber, DeviceNetwork::cameraIp, DeviceNetwork::onvifPort,
                                     mNetwork->cameraUser().c_str(), mNetwork->cameraPassword().c_str());
    std::optional<GuiWireMessage> saved = guiRequest(GUI_MSG_ONVIF_ADD_DEVICES, &camera, sizeof camera);
    return saved && saved->header.result == 1;
}

bool WholeDevice::startKeypadDouble()
{
    std::string input = mRoot.path(keypadInput);
    if (::mkfifo(input.c_str(), 0600) != 0)
        return false;
    std::string program = builtProgram("keypad_double");
    std::string line = mRoot.path("/dev/ttyAMA2");
    mKeypadPid = startLoggedChild(mRoot.path(keypadLog), [&] {
        // Opening a FIFO for reading waits for a writer, so the child stays here until the parent
        // opens its end below. dup2 then makes the FIFO the program's standard input, which is
        // where type() writes.
        int fd = ::open(input.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        execl(program.c_str(), program.c_str(), line.c_str(), static_cast<char *>(nullptr));
    });
    // Both ends of the FIFO meet here.
    mKeypadInput = ::open(input.c_str(), O_WRONLY | O_CLOEXEC);
    // The first line in the log shows that the double is running; start() launches kbd_core, and
    // with it kbd_gui, only after that.
    return mKeypadInput >= 0 && waitUntil([this] { return !keypadOutput().empty(); }, 5000);
}

WholeDevice::~WholeDevice()
{
    // kbd_core goes first, while the keypad line and the namespace it runs in still exist. The
    // network goes last, but before mRoot, which holds the DHCP server's folder.
    mCore.reset();
    if (mKeypadPid > 0) {
        kill(mKeypadPid, SIGTERM);
        waitpid(mKeypadPid, nullptr, 0);
    }
    if (mKeypadInput >= 0)
        ::close(mKeypadInput);
    // The lock Qt's serial port of the killed kbd_gui leaves.
    ::unlink(KeypadLine::lockFileFor(mRoot.path("/dev/ttyAMA2")).c_str());
    mLine.reset();
    mNetwork.reset();
}

// False when the names give nothing to type, when there is no keypad double, or when the FIFO took
// only part of the bytes.
bool WholeDevice::type(const std::string &keyNames)
{
    std::string typed = keypadTyping(keyNames);
    return !typed.empty() && mKeypadInput >= 0 && ::write(mKeypadInput, typed.data(), typed.size()) == ssize_t(typed.size());
}

std::vector<std::string> WholeDevice::keypadOutput() const
{
    std::vector<std::string> lines;
    std::istringstream text(mRoot.readFile(keypadLog));
    std::string line;
    while (std::getline(text, line))
        lines.push_back(line);
    return lines;
}

// An empty string also means that the namespace could not be entered. Otherwise it is left again
// before the answer is returned.
std::string WholeDevice::curl(const std::vector<std::string> &arguments)
{
    if (!mNetwork->net().enter())
        return std::string();
    std::string answer = ::curl(arguments);
    mNetwork->net().leave();
    return answer;
}

std::string WholeDevice::webUrl(const std::string &programAndQuery)
{
    return "http://127.0.0.1:" + std::to_string(webPort) + "/cgi-bin/" + programAndQuery;
}

std::map<std::string, ProbedWidget> WholeDevice::screen()
{
    return probeGui(mRoot.path(probeSocket), mRoot.path("/tmp"));
}

// Scans /proc for a process named kbd_gui whose process group is kbd_core's pid, so a kbd_gui
// belonging to another run is not taken for this one.
pid_t WholeDevice::guiPid() const
{
    if (!mCore || mCore->pid() <= 0)
        return -1;
    DIR *proc = opendir("/proc");
    pid_t found = -1;
    while (dirent *entry = proc ? readdir(proc) : nullptr) {
        // Names that are not numbers, such as "self", become 0 and are skipped.
        pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        // "pid (comm) state ppid pgrp ..."
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(file, stat);
        // The last parenthesis is used because a process name may itself contain some. From "812
        // (kbd_gui) S 790 790" the fields read are S, 790 and 790. A process that ended meanwhile
        // gives an empty line and is skipped.
        size_t name = stat.rfind(')');
        if (name == std::string::npos || stat.find("(kbd_gui)") == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(name + 2));
        std::string state;
        long parent = 0, group = 0;
        // A zombie has already exited and only waits to be reaped, so it does not count as
        // running.
        if (fields >> state >> parent >> group && group == mCore->pid() && state != "Z")
            found = pid;
    }
    if (proc)
        closedir(proc);
    return found;
}
