// A stand-in for kbd_core on the two GUI sockets, for the tests of kbd_gui: it serves
// "/tmp/Server.sock" under the current device root, records every request (type, len,
// payload) and answers as the core does or as a test tells it; notifications go out
// to "/tmp/Client.sock" as the core's sender writes them.
#pragma once

#include "gui_double.h"
#include "gui_protocol.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One write of a reply, after a pause.
struct CoreReplyWrite {
    int delayMs;
    std::vector<char> bytes;
};

// What the double does with a request of one type: its writes in order, then it keeps
// the connection for holdMs before it closes it. No writes: no reply.
struct CoreReply {
    std::vector<CoreReplyWrite> writes;
    int holdMs = 0;
};

// A reply as the core writes it: the header, then the payload in a second write
// (payloadDelayMs later). `len` is 84 plus the payload unless given.
CoreReply coreReply(int type, int result, const void *payload = nullptr, size_t length = 0, int payloadDelayMs = 0,
                    std::optional<int32_t> len = std::nullopt);

class CoreDouble {
public:
    // Serves "/tmp/Server.sock" with the core's own answers: request 6 gets the system
    // settings, 8 the network settings (under type 8, as kbd_core answers it), 1 the
    // saved cameras and 4 the cameras found, 1 to 11 otherwise a bare header of result
    // 1, the others nothing. Requests 7 and 9 store what they carry, as kbd_core does
    // (not the version, not the MAC); 2, 3 and 5 change the saved cameras as kbd_core's
    // database does and answer whether every record was taken. A request longer than
    // kbd_core's buffer is recorded (its header) and closed without an answer.
    CoreDouble();
    ~CoreDouble();
    CoreDouble(const CoreDouble &) = delete;
    CoreDouble &operator=(const CoreDouble &) = delete;

    void setReply(int type, const CoreReply &reply);
    void setSystemSetting(int language, int sound);
    void setNetworkInfo(const NetworkInfo &info);
    SystemSetting systemSetting();
    NetworkInfo networkInfo();
    void setSavedDevices(const std::vector<GuiDevice> &devices);
    // In ascending number, as kbd_core's table keeps them.
    std::vector<GuiDevice> savedDevices();
    // What a search finds, answered searchMs after the request.
    void setFoundCameras(const std::vector<GuiSearchResult> &found, int searchMs = 0);

    // Waits until a request of this type has arrived (since the last take) and takes it.
    std::optional<GuiWireMessage> takeRequest(int type, int timeoutMs = 5000);
    bool waitForRequests(size_t count, int timeoutMs = 5000);
    std::vector<GuiWireMessage> requests();
    void clearRequests();

private:
    void serveLoop();
    void serve(int fd);
    // Called with the mutex held.
    CoreReply answer(const GuiWireMessage &request);
    void store(const GuiWireMessage &request);
    bool changeSavedDevices(const GuiWireMessage &request);

    int mListenFd = -1;
    std::atomic<bool> mRunning{true};
    std::thread mThread;
    std::mutex mMutex; // guards everything below
    std::condition_variable mArrived;
    std::vector<GuiWireMessage> mRequests;
    std::map<int, CoreReply> mReplies;
    SystemSetting mSystem;
    NetworkInfo mNetwork;
    std::map<int, GuiDevice> mSaved; // by number
    std::vector<GuiSearchResult> mFound;
    int mSearchMs = 0;
};

// One notification on a connection of its own to "/tmp/Client.sock"; false when
// nobody listens.
bool sendNotification(int type, const void *payload = nullptr, size_t length = 0);
