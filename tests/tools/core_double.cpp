/*
 * Stands in for kbd_core on the GUI socket: one thread takes connections one after another, reads
 * a request, answers it and records it. A reply set by the test comes first; otherwise the answer
 * is worked out from the system, network and camera data kept here, which requests can change.
 * That data, the scripted replies and the recorded requests share one mutex, so the test can set
 * and read them while the thread runs. sendNotification() goes the other way, as a client of the
 * GUI's own socket.
 */
#include "core_double.h"

#include "device_path.h"
#include "local_socket.h"
#include "safe_strncpy.h"
#include "test_deadline.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> bytesOf(const void *data, size_t length)
{
    const char *begin = static_cast<const char *>(data);
    return std::vector<char>(begin, begin + length);
}

// What kbd_core's database takes of a camera record.
bool acceptableDevice(const GuiDevice &device)
{
    // Copied first because inet_pton needs a terminated string, which the record's field may not
    // hold.
    char ip[sizeof device.ip];
    safeCopyField(ip, device.ip);
    in_addr address;
    // A user name or password that fills its whole field has no terminator and is refused.
    return isGuiCameraNumber(device.id) && inet_pton(AF_INET, ip, &address) == 1 && device.port >= 0 &&
           device.port <= 65535 &&
           strnlen(device.username, sizeof device.username) < sizeof device.username &&
           strnlen(device.password, sizeof device.password) < sizeof device.password;
}

bool sameAddress(const GuiDevice &a, const GuiDevice &b)
{
    return strncmp(a.ip, b.ip, sizeof a.ip) == 0;
}

} // namespace

CoreReply coreReply(int type, int result, const void *payload, size_t length, int payloadDelayMs,
                    std::optional<int32_t> len)
{
    GuiMessageHeader header = makeGuiHeader(type, int32_t(length), result);
    // Lets a test announce a length that differs from the payload actually sent.
    if (len)
        header.len = *len;
    CoreReply reply;
    reply.writes.push_back({0, bytesOf(&header, sizeof header)});
    // The payload is a write of its own, so a delay can fall between header and payload. With
    // length 0 the reply is the header alone.
    if (length)
        reply.writes.push_back({payloadDelayMs, bytesOf(payload, length)});
    return reply;
}

CoreDouble::CoreDouble()
{
    // Cleared as a whole because the struct is sent byte for byte, padding included.
    std::memset(&mSystem, 0, sizeof mSystem);
    mSystem.ptspeedgrade = 4;
    mSystem.zoomspeedgrade = 4;
    safeCopyField(mSystem.version, "v0.1.6_230229");
    std::memset(&mNetwork, 0, sizeof mNetwork);

    mListenFd = listenGuiSocket(GUI_SERVER_SOCKET_PATH, 10);
    // The thread starts only when the socket listens, and after the data it answers from is filled
    // in.
    if (mListenFd >= 0)
        mThread = std::thread([this] { serveLoop(); });
}

CoreDouble::~CoreDouble()
{
    // serveLoop() looks at this between connections, so the join can take up to one 50 ms poll, or
    // as long as the reply in progress with its delays.
    mRunning = false;
    if (mThread.joinable())
        mThread.join();
    if (mListenFd >= 0) {
        ::close(mListenFd);
        ::unlink(devicePath(GUI_SERVER_SOCKET_PATH).c_str());
    }
}

void CoreDouble::setReply(int type, const CoreReply &reply)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReplies[type] = reply;
}

void CoreDouble::setSystemSetting(int language, int sound)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSystem.language = language;
    mSystem.sound = sound;
}

void CoreDouble::setNetworkInfo(const NetworkInfo &info)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mNetwork = info;
}

SystemSetting CoreDouble::systemSetting()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSystem;
}

NetworkInfo CoreDouble::networkInfo()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mNetwork;
}

void CoreDouble::setSavedDevices(const std::vector<GuiDevice> &devices)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSaved.clear();
    // Keyed by camera number: of two records with the same number the later one stays.
    for (const GuiDevice &device : devices)
        mSaved[device.id] = device;
}

std::vector<GuiDevice> CoreDouble::savedDevices()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<GuiDevice> devices;
    for (const auto &saved : mSaved)
        devices.push_back(saved.second);
    return devices;
}

void CoreDouble::setFoundCameras(const std::vector<GuiSearchResult> &found, int searchMs)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFound = found;
    mSearchMs = searchMs;
}

// Runs with mMutex held by serve(). Records are handled one by one, and a refused one does not
// undo those before it; the result is true only when every record was taken.
bool CoreDouble::changeSavedDevices(const GuiWireMessage &request)
{
    int type = request.header.type;
    bool allTaken = true;
    // Bytes at the end that do not make a whole record are ignored.
    for (size_t offset = 0; offset + sizeof(GuiDevice) <= request.payload.size(); offset += sizeof(GuiDevice)) {
        GuiDevice device;
        std::memcpy(&device, request.payload.data() + offset, sizeof device);
        if (type == GUI_MSG_ONVIF_DELETE_SAVED_DEVICES) {
            // The erase stands first in the condition so that it still runs after an earlier
            // record failed. An unknown number erases nothing and makes the result false.
            allTaken = mSaved.erase(device.id) == 1 && allTaken;
            continue;
        }
        // Neither a change nor an add replaces another camera: none at the address
        // under another number, and for an add none at another address under the number.
        bool replaces = false;
        for (const auto &saved : mSaved) {
            bool same = sameAddress(saved.second, device);
            // With camera 1 at address A and camera 2 at B: changing 1 to B is refused, as 2 is
            // there; changing 1 to C is taken; adding 1 at C is refused, as 1 is already at A;
            // adding 1 at A again overwrites the record.
            replaces = replaces || (saved.first != device.id && same) ||
                       (type == GUI_MSG_ONVIF_ADD_DEVICES && saved.first == device.id && !same);
        }
        if (!acceptableDevice(device) || replaces) {
            allTaken = false;
            continue;
        }
        mSaved[device.id] = device;
    }
    return allTaken;
}

void CoreDouble::store(const GuiWireMessage &request)
{
    // The payload must have exactly the size of its struct, otherwise nothing is stored.
    if (request.header.type == GUI_MSG_SYS_SET_SYSTEM && request.payload.size() == sizeof(SystemSetting)) {
        SystemSetting setting;
        std::memcpy(&setting, request.payload.data(), sizeof setting);
        // Only these four settings are taken over; the rest of mSystem, such as the version, stays
        // as it was.
        mSystem.language = setting.language;
        mSystem.sound = setting.sound;
        mSystem.ptspeedgrade = setting.ptspeedgrade;
        mSystem.zoomspeedgrade = setting.zoomspeedgrade;
    } else if (request.header.type == GUI_MSG_SYS_SET_NETWORK && request.payload.size() == sizeof(NetworkInfo)) {
        char mac[sizeof mNetwork.mac];
        // The MAC is put aside and written back, so a network change cannot alter it.
        std::memcpy(mac, mNetwork.mac, sizeof mac);
        std::memcpy(&mNetwork, request.payload.data(), sizeof mNetwork);
        std::memcpy(mNetwork.mac, mac, sizeof mac);
    }
}

// Needs mMutex held, as it reads and changes the shared data. The reply holds copies of the bytes,
// so it can be sent after the lock is released.
CoreReply CoreDouble::answer(const GuiWireMessage &request)
{
    int type = request.header.type;
    // A scripted reply stores nothing.
    auto found = mReplies.find(type);
    if (found != mReplies.end())
        return found->second;
    switch (type) {
    case GUI_MSG_SYS_GET_SYSTEM:
        return coreReply(type, 1, &mSystem, sizeof mSystem);
    case GUI_MSG_SYS_GET_NETWORK:
        return coreReply(GUI_MSG_SYS_GET_NETWORK, 1, &mNetwork, sizeof mNetwork);
    case GUI_MSG_ONVIF_ONVIF_GET_DEVICES: {
        // The highest number first, every camera as type 0.
        std::vector<GuiDevice> listed;
        for (auto saved = mSaved.rbegin(); saved != mSaved.rend(); ++saved) {
            // A copy, so setting type to 0 below leaves the saved record's own type as it was.
            listed.push_back(saved->second);
            listed.back().type = 0;
        }
        return coreReply(type, 1, listed.data(), listed.size() * sizeof(GuiDevice));
    }
    case GUI_MSG_ONVIF_SEARCH_DEVICES: {
        CoreReply reply = coreReply(type, 1, mFound.data(), mFound.size() * sizeof(GuiSearchResult));
        // The delay goes on the header write, so the client sees nothing at all until the search
        // time is over.
        reply.writes.front().delayMs = mSearchMs;
        return reply;
    }
    case GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES:
    case GUI_MSG_ONVIF_DELETE_SAVED_DEVICES:
    case GUI_MSG_ONVIF_ADD_DEVICES:
        return coreReply(type, changeSavedDevices(request) ? 1 : 0);
    default:
        store(request);
        // A type in this range gets a bare header with result 1. For any other the reply has no
        // writes, so nothing is sent.
        if (type >= GUI_MSG_ONVIF_ONVIF_GET_DEVICES && type <= GUI_MSG_SYS_REBOOT)
            return coreReply(type, 1);
        return CoreReply();
    }
}

void CoreDouble::serveLoop()
{
    while (mRunning) {
        pollfd watched = {mListenFd, POLLIN, 0};
        // The short timeout brings the loop back to mRunning even when nobody connects.
        if (::poll(&watched, 1, 50) <= 0)
            continue;
        int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void CoreDouble::serve(int fd)
{
    auto deadline = Clock::now() + testDeadline(std::chrono::seconds(2));
    GuiWireMessage request;
    // A connection that ends before a whole header came is neither recorded nor answered.
    if (readAllFromSocket(fd, &request.header, sizeof request.header, deadline) != ssize_t(sizeof request.header))
        return;
    // As an unsigned number a negative len becomes huge (-1 is 4294967295), so the limit below
    // turns it away too.
    uint32_t len = uint32_t(request.header.len);
    // As kbd_core: a request longer than its buffer is recorded, not read and not answered.
    bool taken = len <= uint32_t(RECV_BUFFER_LEN);
    if (len > uint32_t(GUI_HEADER_LEN) && taken) {
        request.payload.resize(len - GUI_HEADER_LEN);
        ssize_t got = readAllFromSocket(fd, request.payload.data(), request.payload.size(), deadline);
        // Cut to the bytes that came; a request with a short payload is still answered and
        // recorded.
        request.payload.resize(got > 0 ? size_t(got) : 0);
    }
    request.receivedAt = Clock::now();
    CoreReply reply;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (taken)
            reply = answer(request);
        // Answered and recorded under one lock, so a test that sees the request also sees the data
        // it changed. The reply is not yet written at this point.
        mRequests.push_back(request);
        mArrived.notify_all();
    }
    for (const CoreReplyWrite &write : reply.writes) {
        // The delays run without the lock, so the test can read requests or set replies meanwhile.
        // The next client, though, waits until this one is done.
        std::this_thread::sleep_for(std::chrono::milliseconds(write.delayMs));
        if (writeAllToSocket(fd, write.bytes.data(), write.bytes.size()) != 0)
            return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(reply.holdMs));
}

std::optional<GuiWireMessage> CoreDouble::takeRequest(int type, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return takeMessageOfType(mRequests, lock, mArrived, type, timeoutMs);
}

bool CoreDouble::waitForRequests(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Counts the requests held at that moment, so those dropped by clearRequests() no longer
    // count.
    return mArrived.wait_for(lock, std::chrono::milliseconds(testDeadlineMs(timeoutMs)),
                             [&] { return mRequests.size() >= count; });
}

std::vector<GuiWireMessage> CoreDouble::requests()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

void CoreDouble::clearRequests()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
}

// True means only that the bytes were written; no answer is read. False also covers the case that
// nobody listens on the GUI's socket.
bool sendNotification(int type, const void *payload, size_t length)
{
    int fd = connectLocalSocket(GUI_CLIENT_SOCKET_PATH);
    if (fd < 0)
        return false;
    GuiMessageHeader header = makeGuiHeader(type, int32_t(length));
    bool sent = writeAllToSocket(fd, &header, sizeof header) == 0 &&
                (length == 0 || writeAllToSocket(fd, payload, length) == 0);
    ::close(fd);
    return sent;
}
