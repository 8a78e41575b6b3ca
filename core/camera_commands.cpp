/*
 * Queues camera commands and carries them out one at a time on a detached worker. post appends a
 * command or overwrites the one waiting last, and workLoop takes each off the queue and passes it
 * to carryOut, which runs it on the connected camera. mMutex guards the queue, mTail and the two
 * state flags, but is released during the camera request. run must succeed before queued commands
 * are carried out, and stop waits until the worker has left its loop.
 */
#include "camera_commands.h"

#include "front_end.h"
#include "log.h"
#include "onvif.h"
#include "pthread_detached.h"

#include <chrono>
#include <cstdlib>

namespace {

// The continuous motions a command starts or stops; a newer move or stop of an axis
// makes a waiting one of the same axis pointless.
enum Axis { AXIS_NONE, AXIS_PAN_TILT, AXIS_ZOOM, AXIS_FOCUS };

// The flag is checked first because imaging and PTZ codes are told apart by it. The PTZ ranges
// rely on the numeric order of the ONVIF_CMD_PTZ codes, so a code inserted between their ends
// joins that axis.
Axis axisOf(int code, bool imaging)
{
    if (imaging)
        return code == ONVIF_CMD_IMAGE_FOCUS_PLUS || code == ONVIF_CMD_IMAGE_FOCUS_MINUS ||
                       code == ONVIF_CMD_IMAGE_FOCUS_STOP
                   ? AXIS_FOCUS
                   : AXIS_NONE;
    if (code >= ONVIF_CMD_PTZ_UP && code <= ONVIF_CMD_PTZ_STOP)
        return AXIS_PAN_TILT;
    if (code >= ONVIF_CMD_PTZ_ZOOM_PLUS_FULL && code <= ONVIF_CMD_PTZ_ZOOM_STOP)
        return AXIS_ZOOM;
    return AXIS_NONE;
}

bool isStop(int code, bool imaging)
{
    return imaging ? code == ONVIF_CMD_IMAGE_FOCUS_STOP : code == ONVIF_CMD_PTZ_STOP || code == ONVIF_CMD_PTZ_ZOOM_STOP;
}

} // namespace

CameraCommands::CameraCommands(FrontEnd *frontEnd)
    : mFrontEnd(frontEnd), mQueue(createListQueue(LIST_QUEUE_MAX_COUNT, 1))
{
}

CameraCommands::~CameraCommands()
{
    // Returns at once if no worker is active; otherwise the queue may be destroyed only after the
    // worker has stopped using it.
    stop();
    destroyListQueue(mQueue);
}

int CameraCommands::run()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Both flags are set before the thread starts: a worker that found mRunning false would leave
    // its loop at once, and stop relies on mWorkerActive.
    mRunning = true;
    mWorkerActive = true;
    pthread_t thread;
    if (!mQueue || createDetachedThread(&thread, this, workerThread) != 0) {
        KBD_LOG_ERR("create camera command thread failed\n");
        mRunning = mWorkerActive = false;
        return -1;
    }
    return 0;
}

void CameraCommands::stop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mRunning = false;
    mChanged.notify_all();
    // A detached thread cannot be joined, so the worker's flag stands in for the join. Commands
    // still queued at this point are not carried out.
    mChanged.wait(lock, [this] { return !mWorkerActive; });
}

int CameraCommands::post(int code, bool imaging, const PtzControlParam &param)
{
    Axis axis = axisOf(code, imaging);
    std::lock_guard<std::mutex> lock(mMutex);
    // Only the last waiting command is replaced, which keeps the order between axes: up then left
    // leaves just left, but up, zoom, left stays three commands. The imaging flag needs no update,
    // as equal axes imply equal flags, and the queue's count is unchanged, so no wake-up is
    // needed.
    if (axis != AXIS_NONE && mTail && axisOf(mTail->code, mTail->imaging) == axis) {
        mTail->code = code;
        mTail->param = param;
        return 0;
    }
    CameraCommand *command = static_cast<CameraCommand *>(std::calloc(1, sizeof(CameraCommand)));
    if (!command) {
        KBD_LOG_ERR("malloc failed\n");
        return -1;
    }
    command->code = code;
    command->imaging = imaging;
    command->param = param;
    if (pushListQueue(mQueue, command) != 0) {
        std::free(command);
        return -1;
    }
    mTail = command;
    mChanged.notify_all();
    return 0;
}

void *CameraCommands::workerThread(void *arg)
{
    static_cast<CameraCommands *>(arg)->workLoop();
    return nullptr;
}

void CameraCommands::workLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return !mRunning || getListQueueCount(mQueue) > 0; });
        if (!mRunning)
            break;
        CameraCommand *command = static_cast<CameraCommand *>(popListQueue(mQueue));
        // Forgotten while the lock is still held; otherwise post could overwrite a command that is
        // being carried out or already freed.
        if (command == mTail)
            mTail = nullptr;
        // Released so that post does not wait for the camera.
        lock.unlock();
        if (command) {
            carryOut(*command);
            std::free(command);
        }
        lock.lock();
    }
    mWorkerActive = false;
    mChanged.notify_all();
}

void CameraCommands::carryOut(const CameraCommand &command)
{
    bool motion = axisOf(command.code, command.imaging) != AXIS_NONE;
    bool move = motion && !isStop(command.code, command.imaging);
    // A copy, because ptzControl takes a writable parameter and a tour command writes its token
    // into it.
    PtzControlParam param = command.param;
    // Without a connected camera the command is dropped; the front end keeps the
    // camera from being replaced while the command runs on it.
    mFrontEnd->withConnectedCamera([&](Onvif &camera) {
        // Stops still go out, and a command that succeeds clears the flag, so moves are accepted
        // again.
        if (move && camera.mCommandsUnanswered) {
            KBD_LOG_INFO("camera does not answer: move %d dropped\n", command.code);
            return -1;
        }
        if (camera.mOvifClient)
            camera.mOvifClient->requestTimeout = motion ? CAMERA_MOVE_TIMEOUT : 0;
        auto started = std::chrono::steady_clock::now();
        int result = command.imaging ? camera.imageControl(command.code) : camera.ptzControl(command.code, &param);
        // A move or stop that failed only after waiting out its time-out met a camera
        // that does not answer; one that ended sooner got an answer, even if a refusal.
        if (result == 0)
            camera.mCommandsUnanswered = false;
        else if (motion)
            camera.mCommandsUnanswered =
                std::chrono::steady_clock::now() - started >= std::chrono::seconds(CAMERA_MOVE_TIMEOUT);
        // Put back so that later requests on this client do not inherit the short time-out.
        if (camera.mOvifClient)
            camera.mOvifClient->requestTimeout = 0;
        return result;
    });
}
