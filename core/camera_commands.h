// The keypad and joystick commands for the connected camera, carried out on a worker
// of their own: a camera that is slow or does not answer holds neither the main loop
// nor the GUI socket. Commands run in the order they came, except that a move or stop
// waiting last in the queue is replaced by a newer move or stop of the same axis (the
// camera only needs the latest), and moves are dropped while the camera does not
// answer. Moves and stops wait less for the camera than the connection sequence.
#pragma once

#include "list_queue.h"
#include "ptz_control_param.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FrontEnd;

struct CameraCommand {
    CameraCommand *next; // the queue link
    int32_t code;        // ONVIF_CMD_...
    bool imaging;        // for Onvif::imageControl, else Onvif::ptzControl
    PtzControlParam param;
};

// How long a move or stop waits for each answer of the camera, in seconds.
enum { CAMERA_MOVE_TIMEOUT = 2 };

class CameraCommands {
public:
    explicit CameraCommands(FrontEnd *frontEnd);
    // Ends the worker first: the front end must outlive the object.
    ~CameraCommands();
    CameraCommands(const CameraCommands &) = delete;
    CameraCommands &operator=(const CameraCommands &) = delete;

    int run();
    // Ends the worker once the command it carries out returns.
    void stop();
    // Queues a command for the connected camera; 0, or -1 when it could not be queued.
    int post(int code, bool imaging, const PtzControlParam &param);

private:
    static void *workerThread(void *arg);
    void workLoop();
    void carryOut(const CameraCommand &command);

    FrontEnd *mFrontEnd;
    ListQueue *mQueue;
    std::mutex mMutex; // the queue's order with mTail, mRunning and mWorkerActive
    std::condition_variable mChanged; // a command queued, the worker asked to end, or ended
    CameraCommand *mTail = nullptr;   // the command queued last, while it waits
    bool mRunning = false;
    bool mWorkerActive = false;
};
