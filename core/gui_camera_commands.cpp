// Keypad and joystick requests as commands for the connected camera.
#include "main_thread.h"

#include "camera_commands.h"
#include "log.h"
#include "safe_strncpy.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// ((speed / 8) x grade) / 8, in single precision as the camera limits are.
float joystickFactor(int32_t speed, int32_t grade)
{
    // Speed 4 at grade 2 gives 0.5 x 2 / 8 = 0.125; speed 8 at grade 8 gives 1.0. The sign of the
    // speed is kept.
    return (float(speed) / 8.0f) * float(grade) / 8.0f;
}

// The camera's duration holds milliseconds in 64 bits; the GUI sends seconds.
const int64_t maxStaySeconds = INT64_MAX / 1000;

// False, with the spot logged, for a tour whose stay time the camera cannot be sent.
bool fillTour(PtzControlParam &param, const GuiMsgNode &node)
{
    // The payload must hold a whole OnvifPresetTour. handleGuiMsg compares its length with what
    // the request's payload kind needs before the node gets here.
    OnvifPresetTour tour;
    std::memcpy(&tour, node.data, sizeof tour);
    OnvifPresetTour &out = param.inputPresetTour;
    out.num = tour.num;
    // The count comes from the GUI and bounds the loop over both spot arrays, so it is forced into
    // 0..GUI_TOUR_MAX_SPOTS: -3 becomes 0, which gives a tour without spots.
    out.presetNumInTour = tour.presetNumInTour < 0 ? 0 : tour.presetNumInTour > GUI_TOUR_MAX_SPOTS ? GUI_TOUR_MAX_SPOTS
                                                                                                   : tour.presetNumInTour;
    std::snprintf(out.tourName, sizeof out.tourName, "PresetTour%d", tour.num);
    for (int i = 0; i < out.presetNumInTour; ++i) {
        int64_t seconds = tour.spots[i].stayTime;
        // Checked before the multiplication below, because seconds x 1000 beyond this limit would
        // overflow the signed 64-bit value.
        if (seconds > maxStaySeconds || seconds < -maxStaySeconds) {
            KBD_LOG_ERR("tour %d spot %d: stay time %lld s refused", tour.num, i, static_cast<long long>(seconds));
            // One refused spot drops the whole tour. The param is then only partly filled and must
            // not be sent.
            return false;
        }
        safeCopyField(out.spots[i].presetToken, tour.spots[i].presetToken);
        // A stay of 15 seconds is stored as 15000 milliseconds.
        out.spots[i].stayTime = seconds * 1000;
        // The float divisor keeps the fraction: a speed of 5 becomes 0.5.
        out.spots[i].speed = tour.spots[i].speed / 10.0f;
    }
    return true;
}

} // namespace

// The PtzControlParam and command code of a keypad or joystick request; false for
// the requests that command nothing.
bool MainThread::cameraCommandFor(const GuiRequestInfo &request, const GuiMsgNode &node, PtzControlParam &param,
                                  int &code, bool &imaging)
{
    // The caller passes an uninitialised param, and each case sets just the fields its command
    // uses. The others have to read as zero.
    std::memset(&param, 0, sizeof param);
    imaging = false;
    const SystemSetting *setting = mSysteConfig->setting;
    switch (request.type) {
    // Four keys are bound to fixed presets: the two preset keys to 1 and 2, F1 and F2 to 3 and 4.
    // The other preset requests carry their number in the payload.
    case GUI_MSG_KEY_GOTO_PRESET_1: param.inputPresetNum = 1; code = ONVIF_CMD_PTZ_GOTO_PRESET; return true;
    case GUI_MSG_KEY_GOTO_PRESET_2: param.inputPresetNum = 2; code = ONVIF_CMD_PTZ_GOTO_PRESET; return true;
    case GUI_MSG_KEY_F1: param.inputPresetNum = 3; code = ONVIF_CMD_PTZ_GOTO_PRESET; return true;
    case GUI_MSG_KEY_F2: param.inputPresetNum = 4; code = ONVIF_CMD_PTZ_GOTO_PRESET; return true;
    case GUI_MSG_KEY_SET_PRESET: param.inputPresetNum = guiPayloadNumber(node); code = ONVIF_CMD_PTZ_SET_PRESET; return true;
    case GUI_MSG_KEY_GOTO_PRESET: param.inputPresetNum = guiPayloadNumber(node); code = ONVIF_CMD_PTZ_GOTO_PRESET; return true;
    // The code is set even when fillTour refuses the tour; the false result tells the caller to
    // ignore it.
    case GUI_MSG_KEY_SET_CRUISE: code = ONVIF_CMD_PTZ_SET_TOUR; return fillTour(param, node);
    case GUI_MSG_KEY_GOTO_CRUISE:
        // The number goes into both fields; the tour's name and spots stay zero, as the call only
        // names a tour.
        param.inputTourNum = param.inputPresetTour.num = guiPayloadNumber(node);
        code = ONVIF_CMD_PTZ_CALL_TOUR;
        return true;
    case GUI_MSG_KEY_SET_PATTERN_START: param.inputPatternNum = guiPayloadNumber(node); code = ONVIF_CMD_PTZ_PATTERN_RECORD_START; return true;
    case GUI_MSG_KEY_SET_PATTERN_STOP: param.inputPatternNum = guiPayloadNumber(node); code = ONVIF_CMD_PTZ_PATTERN_RECORD_STOP; return true;
    case GUI_MSG_KEY_GOTO_PATTERN: param.inputPatternNum = guiPayloadNumber(node); code = ONVIF_CMD_PTZ_PATTERN_RUN; return true;
    case GUI_MSG_KEY_SET_RECALL: code = ONVIF_CMD_PTZ_SET_HOME; return true;
    case GUI_MSG_KEY_GOTO_RECALL: code = ONVIF_CMD_PTZ_GOTO_HOME; return true;
    case GUI_MSG_KEY_ZOOM_PLUS:
    case GUI_MSG_KEY_JOYSTICK_ZOOM_PLUS:
        // Zoom speed depends on the grade alone, for the keys and the joystick alike: grade 4
        // gives 0.5.
        param.inputZoomSpeed = float(setting->zoomspeedgrade) / 8.0f;
        code = ONVIF_CMD_PTZ_ZOOM_PLUS;
        return true;
    case GUI_MSG_KEY_ZOOM_MINUS:
    case GUI_MSG_KEY_JOYSTICK_ZOOM_MINUS:
        param.inputZoomSpeed = float(setting->zoomspeedgrade) / 8.0f;
        code = ONVIF_CMD_PTZ_ZOOM_MINUS;
        return true;
    case GUI_MSG_KEY_ZOOM_PLUS_STOP:
    case GUI_MSG_KEY_ZOOM_MINUS_STOP:
    case GUI_MSG_KEY_JOYSTICK_ZOOM_STOP:
        code = ONVIF_CMD_PTZ_ZOOM_STOP;
        return true;
    case GUI_MSG_KEY_PTZ_STOP: code = ONVIF_CMD_PTZ_STOP; return true;
    // Focus and iris cases set imaging, which is handed to the command worker along with the code.
    // A new case of that kind must set it too, since it starts as false.
    case GUI_MSG_KEY_AUTO_FOCUS: code = ONVIF_CMD_IMAGE_FOCUS_AUTO; imaging = true; return true;
    case GUI_MSG_KEY_FOCUS_PLUS: code = ONVIF_CMD_IMAGE_FOCUS_PLUS; imaging = true; return true;
    case GUI_MSG_KEY_FOCUS_MINUS: code = ONVIF_CMD_IMAGE_FOCUS_MINUS; imaging = true; return true;
    case GUI_MSG_KEY_FOCUS_PLUS_STOP:
    case GUI_MSG_KEY_FOCUS_MINUS_STOP:
        code = ONVIF_CMD_IMAGE_FOCUS_STOP;
        imaging = true;
        return true;
    case GUI_MSG_KEY_AUTO_IRIS: code = ONVIF_CMD_IMAGE_IRIS_AUTO; imaging = true; return true;
    case GUI_MSG_KEY_IRIS_PLUS: code = ONVIF_CMD_IMAGE_IRIS_PLUS; imaging = true; return true;
    case GUI_MSG_KEY_IRIS_MINUS: code = ONVIF_CMD_IMAGE_IRIS_MINUS; imaging = true; return true;
    default:
        break;
    }
    // The code is found by offset, so the request types and the ONVIF_CMD_PTZ_ codes must list the
    // directions in the same order without gaps. A type inserted into one list alone would send
    // the camera the wrong way.
    if (request.type >= GUI_MSG_KEY_PTZ_UP && request.type <= GUI_MSG_KEY_PTZ_RIGHT_DOWN) {
        JoystickSpeed speed;
        std::memcpy(&speed, node.data, sizeof speed);
        // Pan and tilt share one grade, so a diagonal keeps its angle: pan 8 and tilt 4 at grade 4
        // become 0.5 and 0.25.
        param.inputPanSpeed = joystickFactor(speed.panSpeed, setting->ptspeedgrade);
        param.inputTiltSpeed = joystickFactor(speed.tiltSpeed, setting->ptspeedgrade);
        if (request.type == GUI_MSG_KEY_PTZ_UP || request.type == GUI_MSG_KEY_PTZ_DOWN)
            std::printf("inputTiltSpeed:%f\n", double(param.inputTiltSpeed));
        // The directions run in request order: up, down, left, right, then the diagonals.
        code = ONVIF_CMD_PTZ_UP + (request.type - GUI_MSG_KEY_PTZ_UP);
        return true;
    }
    return false;
}

void MainThread::handleCameraCommand(const GuiRequestInfo &request, const GuiMsgNode &node)
{
    PtzControlParam param;
    int code = 0;
    bool imaging = false;
    // Without a command worker the request is dropped before any translation. The same happens
    // when cameraCommandFor returns false, for an unmatched type or a refused tour. What it writes
    // into param is copied out of the node, whose payload handleGuiMsg releases after this method
    // returns.
    if (!mCameraCommands || !cameraCommandFor(request, node, param, code, imaging))
        return;
    // The camera's answers are waited for on the camera command worker, not here.
    mCameraCommands->post(code, imaging, param);
}
