// The one object that owns the main service's modules and runs the main loop on the
// process's first thread.
#pragma once

#include "database.h"
#include "front_end_msg.h"
#include "gui_msg_node.h"
#include "gui_msg_codes.h"
#include "network_msg.h"
#include "ptz_control_param.h"

#include <chrono>
#include <vector>

class GuiServer;
class Network;
class FrontEnd;
class CgiServer;
class CameraCommands;

struct SysteConfig {
    NetworkInfo *networkInfo;
    SystemSetting *setting;
};

class MainThread {
public:
    MainThread();
    ~MainThread();
    MainThread(const MainThread &) = delete;
    MainThread &operator=(const MainThread &) = delete;

    int init();
    int run();

    void handleNetworkMsg();
    void handleFrontEndMsg();
    void handleGuiMsg();

    int getSystemConfig();
    SavedDevice *getLastConnectDev();
    static int getPreviousDev(int id, const DevListNode *list, SavedDevice *out);
    static int getNextDev(int id, const DevListNode *list, SavedDevice *out);
    static int getDevListCount(const DevListNode *list);
    static GuiDevice *changeDevListToArray(const DevListNode *list);

    void postNetworkWork(int type);
    void postGuiMessage(const GuiMsgNode &node);
    int postFrontEndWork(const FrontEndMsg &work); // 0, or -1 when it could not be queued

    int mRunning;
    int mFbFd;
    Network *mNetwork;
    int mSearchFd; // the search request waiting for its answer; 0 when none waits
    GuiServer *mGuiServer;
    FrontEnd *mFrontEnd;
    SysteConfig *mSysteConfig;
    CgiServer *mCgiServer;
    Database *mDb;
    CameraCommands *mCameraCommands; // the keypad's and joystick's commands for the camera
    // The camera of the last previous/next press, changed to when its pause is over.
    bool mChangePending = false;
    SavedDevice mPendingChange = {};
    std::chrono::steady_clock::time_point mPendingChangeDue;

private:
    void reply(int code, int fd, const void *payload = nullptr, int length = 0);
    void notify(int code, const SavedDevice *device = nullptr);
    // Request 2 changes saved cameras (`change`), request 5 adds them.
    bool storeDevices(const std::vector<SavedDevice> &devices, bool change);
    // After request 2 or 5 stored these records.
    void savedDevicesChanged(const std::vector<SavedDevice> &devices);
    void changeDevice(const SavedDevice &device);
    // Posts the change of a previous/next press once its pause is over.
    void handlePendingChange();
    // Waits until the next round is due: while a queue of the main loop holds a
    // message that is `nextRound`, otherwise once a message is pushed or the pause of
    // a previous/next press is over, and no sooner than `nextRound`.
    void waitForWork(std::chrono::steady_clock::time_point nextRound);
    void handleSystemRequest(const GuiRequestInfo &request, GuiMsgNode &node);
    void handleDeviceListRequest(const GuiRequestInfo &request, GuiMsgNode &node);
    void handleCameraSelection(const GuiRequestInfo &request, GuiMsgNode &node);
    void handleSpeedGrade(const GuiRequestInfo &request, int grade);
    bool setNetwork(const NetworkInfo &requested);
    bool cameraCommandFor(const GuiRequestInfo &request, const GuiMsgNode &node, PtzControlParam &param, int &code,
                          bool &imaging);
    void handleCameraCommand(const GuiRequestInfo &request, const GuiMsgNode &node);
    void networkIsSet();
};

extern MainThread *mainLoop;
