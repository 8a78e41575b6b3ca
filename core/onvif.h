// One camera: its address and login, its ONVIF client record and its RTSP channel.
// The front end makes one per connection attempt and one per search.
#pragma once

#include "gui_protocol.h"
#include "my_rtsp_client.h"
#include "onvif_client_api.h"
#include "ptz_control_param.h"

#include <atomic>
#include <mutex>

class RtspChannel;

class Onvif {
public:
    Onvif(const SavedDevice *device, MyRtspClientCallback callback);
    ~Onvif();
    Onvif(const Onvif &) = delete;
    Onvif &operator=(const Onvif &) = delete;

    int openChannel();
    int closeChannel();
    // Ends the video alone; the ONVIF client stays for what is still to be sent.
    void closeStream();
    int onvifSearch(OnvifResultCallback callback, void *user);

    int ptzControl(int code, PtzControlParam *param);
    int imageControl(int code);
    // A continuous move was sent and no stop answered since: the camera may still turn
    // or zoom, as moves carry no time-out.
    bool isMoving() const { return mPanTiltMoving || mZoomMoving; }
    // Stops what isMoving() names; 0 when every stop was answered.
    int stopMotion();

    OnvifClient *mOvifClient;
    char mIp[16];
    int32_t mPort;
    char mUsername[32];
    char mPassword[32];
    MyRtspClientCallback mCallback;
    RtspChannel *mRtsp;
    // The last move or stop waited out its time-out: the camera does not answer, and
    // moves are not sent to it until a command is answered again.
    bool mCommandsUnanswered = false;
    // Held by whoever sends a command to the camera, one at a time; guards the client
    // record's requests, mCommandsUnanswered and the moving flags.
    std::mutex mCommandMutex;
    // The front end has let the camera go: no further command starts on it.
    std::atomic<bool> mLeft{false};

private:
    bool mPanTiltMoving = false;
    bool mZoomMoving = false;
    void release();
    int presetControl(int code, const PtzControlParam &param);
    int tourControl(int code, PtzControlParam &param);
    int patternControl(int code, const PtzControlParam &param);
    int irisStep(int code);
};

int initOnvifStatus(OnvifClient *client, const Onvif *camera);
