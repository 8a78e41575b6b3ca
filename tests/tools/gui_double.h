// A stand-in for kbd_gui on the two GUI sockets.
#pragma once

#include "gui_protocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct GuiWireMessage {
    GuiMessageHeader header;
    std::vector<char> payload;
    std::chrono::steady_clock::time_point receivedAt; // when it was read whole
};

class GuiDouble {
public:
    // Starts listening on "/tmp/Client.sock" under the current device root.
    GuiDouble();
    ~GuiDouble();
    GuiDouble(const GuiDouble &) = delete;
    GuiDouble &operator=(const GuiDouble &) = delete;

    // Waits until a notification of this type has arrived (since the last take) and takes it.
    std::optional<GuiWireMessage> takeNotification(int type, int timeoutMs = 5000);
    std::vector<GuiWireMessage> notifications();
    void clearNotifications();

private:
    void listenLoop();

    int mListenFd = -1;
    std::atomic<bool> mRunning{true};
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<GuiWireMessage> mNotifications;
};

// One request on a connection of its own to "/tmp/Server.sock", built as kbd_gui
// builds it. When a reply is expected it is read (until the service closes the
// connection) and returned; nothing when the connection ended without one.
std::optional<GuiWireMessage> guiRequest(int type, const void *payload = nullptr, size_t length = 0,
                                         bool expectReply = true, int timeoutMs = 15000);
// Listens on the local socket at a device path, a stale socket file there removed
// first; -1 on failure.
int listenGuiSocket(const char *devicePathName, int backlog);
// Waits until a message of this type is among `messages` (guarded by the locked
// mutex, `arrived` signalled on each new one), takes it out and returns it.
std::optional<GuiWireMessage> takeMessageOfType(std::vector<GuiWireMessage> &messages,
                                                std::unique_lock<std::mutex> &lock, std::condition_variable &arrived,
                                                int type, int timeoutMs);
// Connects to "/tmp/Server.sock"; -1 when nobody listens.
int guiConnect();
// Reads one whole message from a connection until it ends; nothing on a short message.
std::optional<GuiWireMessage> guiReadMessage(int fd, int timeoutMs);
bool guiWriteAll(int fd, const void *data, size_t length);

// The record a GET request answers with; zeros when the reply is missing or not of its size.
template <typename Record> Record guiGetRecord(int type)
{
    Record record;
    std::memset(&record, 0, sizeof record);
    std::optional<GuiWireMessage> reply = guiRequest(type);
    if (reply && reply->payload.size() == sizeof record)
        std::memcpy(&record, reply->payload.data(), sizeof record);
    return record;
}

GuiDevice makeGuiDevice(int id, const char *ip, int port, const char *username = "admin",
                        const char *password = "admin123");
GuiSearchResult makeSearchResult(const char *ip, int port, const char *name);
NetworkInfo makeNetworkInfo(int type, const char *ip, const char *mask, const char *gateway, const char *dns,
                            const char *mac = "");
