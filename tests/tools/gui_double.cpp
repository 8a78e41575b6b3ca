/*
 * Sends and reads GUI messages over local stream sockets and plays the listening side of the GUI
 * in tests. A message ends where the peer closes the connection, not at the length in its header,
 * so guiRequest and the listener both read to the end of the stream through guiReadMessage.
 * GuiDouble's thread takes one connection at a time and appends its message to a list under
 * mMutex, from which the test's thread takes messages by type.
 */
#include "gui_double.h"

#include "device_path.h"
#include "local_socket.h"
#include "safe_strncpy.h"
#include "test_deadline.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

sockaddr_un socketAddress(const char *devicePathName)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    safeStrncpy(address.sun_path, devicePath(devicePathName).c_str(), sizeof address.sun_path);
    return address;
}

} // namespace

bool guiWriteAll(int fd, const void *data, size_t length)
{
    return writeAllToSocket(fd, data, length) == 0;
}

std::optional<GuiWireMessage> guiReadMessage(int fd, int timeoutMs)
{
    std::vector<char> bytes;
    // One deadline covers the whole message, so a peer that sends byte by byte cannot extend it.
    // When it passes, the bytes read so far are dropped.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            return std::nullopt;
        pollfd watched = {fd, POLLIN, 0};
        if (::poll(&watched, 1, left) <= 0)
            continue;
        char chunk[4096];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (bytes.size() < sizeof(GuiMessageHeader))
        return std::nullopt;
    GuiWireMessage message;
    message.receivedAt = std::chrono::steady_clock::now();
    std::memcpy(&message.header, bytes.data(), sizeof message.header);
    // Everything after the header is payload, whatever length the header gives; a message of
    // exactly the header's size gets an empty one.
    message.payload.assign(bytes.begin() + sizeof(GuiMessageHeader), bytes.end());
    return message;
}

int guiConnect()
{
    return connectLocalSocket(GUI_SERVER_SOCKET_PATH);
}

std::optional<GuiWireMessage> guiRequest(int type, const void *payload, size_t length, bool expectReply, int timeoutMs)
{
    int fd = guiConnect();
    if (fd < 0)
        return std::nullopt;
    GuiMessageHeader header = makeGuiHeader(type, int32_t(length));
    std::vector<char> message(sizeof header + length);
    std::memcpy(message.data(), &header, sizeof header);
    // payload is null by default, and memcpy must not get a null pointer even for zero bytes.
    if (length)
        std::memcpy(message.data() + sizeof header, payload, length);
    std::optional<GuiWireMessage> reply;
    // The sending side stays open while the reply is read, so the service cannot wait for the end
    // of the stream to know that the request is whole. Without expectReply the result is empty
    // even after a good write.
    if (guiWriteAll(fd, message.data(), message.size()) && expectReply)
        reply = guiReadMessage(fd, timeoutMs);
    ::close(fd);
    return reply;
}

int listenGuiSocket(const char *devicePathName, int backlog)
{
    // bind fails on a path that already exists, so the file is unlinked first.
    sockaddr_un address = socketAddress(devicePathName);
    ::unlink(address.sun_path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<GuiWireMessage> takeMessageOfType(std::vector<GuiWireMessage> &messages,
                                                std::unique_lock<std::mutex> &lock, std::condition_variable &arrived,
                                                int type, int timeoutMs)
{
    std::optional<GuiWireMessage> found;
    // The predicate runs with the lock held, and once before any waiting, so a message already in
    // the list is taken at once. It takes the oldest match and leaves the rest in order: asked for
    // 8 with types 6, 8, 8 listed, it removes the second entry and leaves 6, 8.
    arrived.wait_for(lock, std::chrono::milliseconds(testDeadlineMs(timeoutMs)), [&] {
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].header.type == type) {
                found = messages[i];
                messages.erase(messages.begin() + long(i));
                return true;
            }
        }
        return false;
    });
    return found;
}

GuiDouble::GuiDouble()
{
    mListenFd = listenGuiSocket(GUI_CLIENT_SOCKET_PATH, 16);
    // The thread starts here and not in an initializer because mThread is declared before the
    // mutex and the list that the loop uses.
    if (mListenFd >= 0)
        mThread = std::thread([this] { listenLoop(); });
}

GuiDouble::~GuiDouble()
{
    // The loop sees the flag after at most one poll of 100 ms, or once the message it is reading
    // ends or times out. The join comes before the close so that the thread never polls a closed
    // descriptor.
    mRunning = false;
    if (mThread.joinable())
        mThread.join();
    if (mListenFd >= 0)
        ::close(mListenFd);
}

void GuiDouble::listenLoop()
{
    while (mRunning) {
        pollfd watched = {mListenFd, POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0)
            continue;
        int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::optional<GuiWireMessage> message = guiReadMessage(fd, 5000);
        ::close(fd);
        if (!message)
            continue;
        // Locked only after the read, so a slow sender does not block a test that looks at the
        // list.
        std::lock_guard<std::mutex> lock(mMutex);
        mNotifications.push_back(*message);
        mArrived.notify_all();
    }
}

std::optional<GuiWireMessage> GuiDouble::takeNotification(int type, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return takeMessageOfType(mNotifications, lock, mArrived, type, timeoutMs);
}

std::vector<GuiWireMessage> GuiDouble::notifications()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mNotifications;
}

void GuiDouble::clearNotifications()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mNotifications.clear();
}

GuiDevice makeGuiDevice(int id, const char *ip, int port, const char *username, const char *password)
{
    GuiDevice device;
    // Zeroing the whole record also clears padding and the tails of the text fields, so its bytes
    // are the same on every run.
    std::memset(&device, 0, sizeof device);
    device.id = id;
    device.port = port;
    safeCopyField(device.ip, ip);
    safeCopyField(device.username, username);
    safeCopyField(device.password, password);
    return device;
}

GuiSearchResult makeSearchResult(const char *ip, int port, const char *name)
{
    GuiSearchResult found;
    std::memset(&found, 0, sizeof found);
    found.port = port;
    safeCopyField(found.ip, ip);
    safeCopyField(found.name, name);
    return found;
}

NetworkInfo makeNetworkInfo(int type, const char *ip, const char *mask, const char *gateway, const char *dns,
                            const char *mac)
{
    NetworkInfo info;
    std::memset(&info, 0, sizeof info);
    info.type = type;
    safeCopyField(info.ip, ip);
    safeCopyField(info.mask, mask);
    safeCopyField(info.gateway, gateway);
    safeCopyField(info.dns, dns);
    safeCopyField(info.mac, mac);
    return info;
}
