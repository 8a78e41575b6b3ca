// Keyboard commands as ONVIF requests on the connected camera.
#include "onvif.h"

#include "log.h"
#include "safe_strncpy.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Says which codes ptzControl may take with a null param. Codes not listed count as needing one,
// so a new command is refused without a param until it is added here.
bool needsParam(int code)
{
    switch (code) {
    case ONVIF_CMD_PTZ_STOP:
    case ONVIF_CMD_PTZ_ZOOM_PLUS_FULL:
    case ONVIF_CMD_PTZ_ZOOM_MINUS_FULL:
    case ONVIF_CMD_PTZ_ZOOM_STOP:
    case ONVIF_CMD_PTZ_SET_HOME:
    case ONVIF_CMD_PTZ_GOTO_HOME:
        return false;
    default:
        return true;
    }
}

// Speed toward one end of an axis: the factor times that end, never past it, and
// never the other way (a negative factor is held at 0 as a large one is at the end).
float towardMax(float factor, float max)
{
    // The factor scales the end of the range: with max 1.0, a factor of 0.5 gives 0.5, 3.0 is cut
    // to 1.0 and -0.5 gives 0. This holds for a max of zero or more.
    float value = (factor < 0.0f ? 0.0f : factor) * max;
    return value > max ? max : value;
}

float towardMin(float factor, float min)
{
    // The sign comes from min, not from the factor: with min -1.0, a factor of 0.5 gives -0.5, and
    // 3.0 gives -3.0, which is cut to -1.0.
    float value = (factor < 0.0f ? 0.0f : factor) * min;
    return value < min ? min : value;
}

// Folds every non-zero request result into the -1 that the methods of Onvif return for a failure.
int result(int32_t request)
{
    return request == 0 ? 0 : -1;
}

// A direction as the signs of its pan and tilt: +1 toward the axis's maximum, -1
// toward its minimum, 0 still.
struct PanTiltDirection {
    int code;
    int pan;
    int tilt;
};

constexpr PanTiltDirection panTiltDirections[] = {
    {ONVIF_CMD_PTZ_UP, 0, +1},        {ONVIF_CMD_PTZ_DOWN, 0, -1},      {ONVIF_CMD_PTZ_LEFT, -1, 0},
    {ONVIF_CMD_PTZ_RIGHT, +1, 0},     {ONVIF_CMD_PTZ_LEFT_UP, -1, +1},  {ONVIF_CMD_PTZ_RIGHT_UP, +1, +1},
    {ONVIF_CMD_PTZ_LEFT_DOWN, -1, -1}, {ONVIF_CMD_PTZ_RIGHT_DOWN, +1, -1},
};

// Looked up by command, so the rows stand in command order.
constexpr bool inCommandOrder()
{
    for (size_t i = 0; i < sizeof panTiltDirections / sizeof panTiltDirections[0]; ++i) {
        // Row i must hold the code ONVIF_CMD_PTZ_UP + i, because ptzControl indexes the table by
        // that difference and does not search it.
        if (panTiltDirections[i].code != ONVIF_CMD_PTZ_UP + int(i))
            return false;
    }
    return true;
}
// Checked while compiling: a row out of place, or direction codes that no longer span eight
// values, stop the build instead of turning the camera the wrong way.
static_assert(inCommandOrder() && ONVIF_CMD_PTZ_RIGHT_DOWN - ONVIF_CMD_PTZ_UP + 1 == 8, "panTiltDirections");

float axisSpeed(int sign, float factor, float min, float max)
{
    return sign > 0 ? towardMax(factor, max) : sign < 0 ? towardMin(factor, min) : 0.0f;
}

// A preset is the camera's preset named by its number (its decimal text): its token,
// from the list the camera gave last, or false when the camera has none of that name.
bool findPresetToken(const OnvifClient &client, int number, char (&token)[ONVIF_TOKEN_LEN])
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", number);
    int count = client.presetCount < ONVIF_MAX_PRESETS ? client.presetCount : ONVIF_MAX_PRESETS;
    for (int i = 0; i < count; ++i) {
        // Names are compared whole, so number 1 matches neither "10" nor "01", and the bound keeps
        // the comparison inside a name field without a terminator. Of two presets with the same
        // name, the first in the list wins.
        if (std::strncmp(client.presets[i].name, name, sizeof client.presets[i].name) == 0) {
            // The token is written on a match only; without one the caller's buffer keeps what it
            // held.
            safeCopyField(token, client.presets[i].token);
            return true;
        }
    }
    return false;
}

// The GUI names each spot's preset by its number; the camera knows its presets by
// tokens of its own. False, with the spot logged, when a spot names no preset the
// camera has: a tour of presets the camera lacks is not sent.
bool takeSpotTokens(OnvifClient &client, OnvifPresetTour &tour)
{
    // Fetched once for the whole tour; the lookups for the spots then work on the list held in the
    // client.
    onvifGetPresets(&client);
    for (int i = 0; i < tour.presetNumInTour; ++i) {
        PresetTourSpot &spot = tour.spots[i];
        char text[sizeof spot.presetToken];
        // The lookup overwrites spot.presetToken with the camera's token, so the number is parsed
        // from a terminated copy, which is also what the error log prints.
        safeCopyField(text, spot.presetToken);
        char *end = nullptr;
        // strtoll reports overflow through errno and leaves it alone on success, so an older error
        // would otherwise be taken for one of this call.
        errno = 0;
        long long number = std::strtoll(text, &end, 10);
        // Empty text needs its own test, since strtoll turns it into 0 with end at the terminator.
        // "12a" fails on *end, and 3000000000 fails on the range before the cast to int could
        // change it. "007" passes and looks for the preset named "7".
        if (text[0] == '\0' || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX ||
            !findPresetToken(client, int(number), spot.presetToken)) {
            KBD_LOG_ERR("tour %d spot %d: the camera has no preset %s, tour not set", tour.num, i, text);
            return false;
        }
    }
    return true;
}

} // namespace

// Checks the code, then param, then the connection, and only then sends requests. Returns 0 when
// the deciding request succeeded, otherwise -1.
int Onvif::ptzControl(int code, PtzControlParam *param)
{
    if (code < ONVIF_CMD_PTZ_UP || code > ONVIF_CMD_PTZ_PATTERN_STOP) {
        KBD_LOG_DEBUG("unknow ptz cmd\r\n");
        return -1;
    }
    // The cases below dereference param without a test of their own and rely on this check; a case
    // that reads param must not be listed in needsParam.
    if (needsParam(code) && !param)
        return -1;
    if (!mOvifClient)
        return -1;
    OnvifClient *client = mOvifClient;
    const OnvifPtzNodes &nodes = client->ptzNodes;
    float xMin = nodes.continuousMovePanTiltX.xMin, xMax = nodes.continuousMovePanTiltX.xMax;
    float yMin = nodes.continuousMovePanTiltY.yMin, yMax = nodes.continuousMovePanTiltY.yMax;
    float zoomMin = nodes.continuousMoveZoom[0], zoomMax = nodes.continuousMoveZoom[1];
    // Stays zero unless a case sets it; both stop commands send it as it is.
    PtzSpeed speed = {0.0f, 0.0f};

    switch (code) {
    case ONVIF_CMD_PTZ_UP:
    case ONVIF_CMD_PTZ_DOWN:
    case ONVIF_CMD_PTZ_LEFT:
    case ONVIF_CMD_PTZ_RIGHT:
    case ONVIF_CMD_PTZ_LEFT_UP:
    case ONVIF_CMD_PTZ_RIGHT_UP:
    case ONVIF_CMD_PTZ_LEFT_DOWN:
    case ONVIF_CMD_PTZ_RIGHT_DOWN: {
        const PanTiltDirection &direction = panTiltDirections[code - ONVIF_CMD_PTZ_UP];
        if (code == ONVIF_CMD_PTZ_UP) {
            std::printf("controlParam->inputTiltSpeed:%f\n", double(param->inputTiltSpeed));
            std::printf("yMax:%f\n", double(yMax));
        }
        if (code == ONVIF_CMD_PTZ_DOWN)
            std::printf("yMin:%f\n", double(yMin));
        if (code == ONVIF_CMD_PTZ_LEFT)
            std::printf("xMin:%f    inpspeed:%f\n", double(xMin), double(param->inputPanSpeed));
        if (code == ONVIF_CMD_PTZ_RIGHT)
            std::printf("xMax:%f    inpspeed:%f\n", double(xMax), double(param->inputPanSpeed));
        // inputPanSpeed and inputTiltSpeed are factors of the camera's range, not speeds; the
        // signs in the table row choose the end.
        speed.x = axisSpeed(direction.pan, param->inputPanSpeed, xMin, xMax);
        speed.y = axisSpeed(direction.tilt, param->inputTiltSpeed, yMin, yMax);
        std::printf("speedX:%f  speedY:%f\n", double(speed.x), double(speed.y));
        // Counted as running once sent: a move whose answer was lost may still turn the camera.
        mPanTiltMoving = true;
        return result(onvifPanTiltMove(client, &speed));
    }
    case ONVIF_CMD_PTZ_STOP:
        // A move at speed zero goes out ahead of the stop. Its result is not used: only the answer
        // to the stop decides the return value and the flag.
        onvifPanTiltMove(client, &speed);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                usleep(50 * 1000);
            // Timed on the steady clock, which changes of the system time do not touch. With a
            // requestTimeout of 2, a refusal after 0.1 s is repeated, while a failure after 2 s
            // ends the loop.
            auto sent = std::chrono::steady_clock::now();
            if (onvifPanTiltStop(client) == 0) {
                mPanTiltMoving = false;
                return 0;
            }
            // The repeats are for a camera that answered with a refusal; one that let the
            // stop wait out its time-out is not asked again.
            if (client->requestTimeout > 0 &&
                std::chrono::steady_clock::now() - sent >= std::chrono::seconds(client->requestTimeout))
                break;
        }
        // mPanTiltMoving is still set here, so a later stopMotion tries the stop again.
        return -1;
    case ONVIF_CMD_PTZ_ZOOM_PLUS_FULL:
    case ONVIF_CMD_PTZ_ZOOM_MINUS_FULL:
    case ONVIF_CMD_PTZ_ZOOM_PLUS:
    case ONVIF_CMD_PTZ_ZOOM_MINUS:
        // The two FULL commands take the end of the range itself and must not touch param, which
        // may be null for them. Zoom speed travels in speed.x.
        if (code == ONVIF_CMD_PTZ_ZOOM_PLUS_FULL || code == ONVIF_CMD_PTZ_ZOOM_MINUS_FULL) {
            speed.x = code == ONVIF_CMD_PTZ_ZOOM_PLUS_FULL ? zoomMax : zoomMin;
        } else {
            speed.x = code == ONVIF_CMD_PTZ_ZOOM_PLUS ? towardMax(param->inputZoomSpeed, zoomMax)
                                                      : towardMin(param->inputZoomSpeed, zoomMin);
            std::printf("zoomMove:%f\n", double(speed.x));
        }
        // Set before sending, as for pan and tilt: a zoom whose answer is lost may still be
        // running.
        mZoomMoving = true;
        return result(onvifZoomMove(client, &speed));
    case ONVIF_CMD_PTZ_ZOOM_STOP:
        onvifZoomMove(client, &speed);
        // Sent once, without the repeats of the pan and tilt stop. After a failure mZoomMoving
        // stays set for stopMotion.
        if (onvifZoomStop(client) != 0)
            return -1;
        mZoomMoving = false;
        return 0;
    case ONVIF_CMD_PTZ_SET_PRESET:
    case ONVIF_CMD_PTZ_GOTO_PRESET:
    case ONVIF_CMD_PTZ_REMOVE_PRESET:
        return presetControl(code, *param);
    case ONVIF_CMD_PTZ_SET_TOUR:
    case ONVIF_CMD_PTZ_CALL_TOUR:
        return tourControl(code, *param);
    case ONVIF_CMD_PTZ_SET_HOME:
        return result(onvifSetHomePosition(client));
    case ONVIF_CMD_PTZ_GOTO_HOME:
        return result(onvifGotoHomePosition(client));
    // Takes every code in the accepted range that has no case above. The default of patternControl
    // runs a pattern, so a new command in the range needs a case here.
    default:
        return patternControl(code, *param);
    }
}

// Stops only the axes whose flag is set, and still tries the zoom when the pan and tilt stop
// failed. Returns 0 when nothing was moving, -1 when a stop failed.
int Onvif::stopMotion()
{
    int stopped = 0;
    if (mPanTiltMoving && ptzControl(ONVIF_CMD_PTZ_STOP, nullptr) != 0)
        stopped = -1;
    if (mZoomMoving && ptzControl(ONVIF_CMD_PTZ_ZOOM_STOP, nullptr) != 0)
        stopped = -1;
    return stopped;
}

// Expects a connected client, which ptzControl has checked. The preset list is fetched anew on
// each call, because the number has to be turned into the camera's own token.
int Onvif::presetControl(int code, const PtzControlParam &param)
{
    OnvifClient *client = mOvifClient;
    if (param.inputPresetNum > client->ptzNodes.maxPresetNumber)
        return -1;
    OnvifPreset preset;
    std::memset(&preset, 0, sizeof preset);
    onvifGetPresets(client);
    bool found = findPresetToken(*client, param.inputPresetNum, preset.token);
    if (code == ONVIF_CMD_PTZ_SET_PRESET) {
        // A number the camera already lists is modified, not created again: setting preset 5 first
        // creates one named "5", and setting it again finds that name and reuses its token.
        if (found)
            return result(onvifModifyPreset(client, &preset));
        // This decimal name is what findPresetToken looks for later, so the two formats must stay
        // the same.
        std::snprintf(preset.name, sizeof preset.name, "%d", param.inputPresetNum);
        if (onvifCreatePreset(client, &preset) != 0) {
            KBD_LOG_DEBUG("ONVIF_CMD_PTZ_SET_PRESET fail\n");
            return -1;
        }
        return 0;
    }
    if (!found)
        return -1;
    return result(code == ONVIF_CMD_PTZ_GOTO_PRESET ? onvifGotoPreset(client, &preset) : onvifRemovePreset(client, &preset));
}

// Writes the tour token into the caller's param, which is why param is not const here.
int Onvif::tourControl(int code, PtzControlParam &param)
{
    OnvifClient *client = mOvifClient;
    int maxPreset = client->ptzNodes.maxPresetNumber;
    if (code == ONVIF_CMD_PTZ_CALL_TOUR) {
        std::printf("controlParam->inputPresetNum ===5555===> mOvifClient->ptz.ptzNodes.maxPresetNumber==%d\n",
                    param.inputPresetNum > maxPreset ? 1 : 0);
        std::printf("controlParam->inputPresetNum===%d\n", param.inputPresetNum);
    }
    OnvifPresetTour &tour = param.inputPresetTour;
    // Tours share the limit of the presets: with a maxPresetNumber of 0 no tour is accepted.
    if (tour.num < 1 || tour.num > maxPreset) {
        KBD_LOG_DEBUG("controlParam->inputPresetTour.num have some problem\n");
        return -1;
    }
    // A tour is addressed by its number as token.
    std::snprintf(tour.tourToken, sizeof tour.tourToken, "%d", tour.num);
    // takeSpotTokens replaces the preset numbers with camera tokens, and may stop halfway through.
    // Working on a copy leaves the caller's spots with their numbers, so the same tour can be set
    // again.
    OnvifPresetTour copy = tour;
    if (code == ONVIF_CMD_PTZ_SET_TOUR) {
        if (!takeSpotTokens(*client, copy))
            return -1;
        return result(onvifModifyPresetTour(client, &copy));
    }
    if (onvifOperatePresetTour(client, &copy) != 0) {
        KBD_LOG_DEBUG("ONVIF_CMD_PTZ_CALL_TOUR faile\n");
        return -1;
    }
    return 0;
}

int Onvif::patternControl(int code, const PtzControlParam &param)
{
    OnvifClient *client = mOvifClient;
    OnvifPreset pattern;
    std::memset(&pattern, 0, sizeof pattern);
    pattern.number = param.inputPatternNum;
    // The stop is handled ahead of the range check: it sends the number as text and needs no token
    // from the camera's list.
    if (code == ONVIF_CMD_PTZ_PATTERN_STOP) {
        std::snprintf(pattern.name, sizeof pattern.name, "%d", param.inputPatternNum);
        return result(onvifStopPatternHik(client, &pattern));
    }
    // Only the patterns the camera reported at connection time can be addressed.
    int count = client->patternCount < ONVIF_MAX_PATTERNS ? client->patternCount : ONVIF_MAX_PATTERNS;
    // Pattern numbers start at 1 and the token array at 0: with four patterns, 1 to 4 pass and 4
    // reads patternTokens[3]. A count of 0 refuses them all.
    if (param.inputPatternNum < 1 || param.inputPatternNum > count)
        return -1;
    safeCopyField(pattern.name, client->patternTokens[param.inputPatternNum - 1]);
    switch (code) {
    case ONVIF_CMD_PTZ_PATTERN_RECORD_START: return result(onvifStartRecordPatternHik(client, &pattern));
    case ONVIF_CMD_PTZ_PATTERN_RECORD_STOP: return result(onvifStopRecordPatternHik(client, &pattern));
    default: return result(onvifRunPatternHik(client, &pattern));
    }
}

int Onvif::imageControl(int code)
{
    // Filters the codes before the client is looked at. A code let through here but without a case
    // in the second switch would end in irisStep, which treats anything but IRIS_PLUS as a step
    // down.
    switch (code) {
    case ONVIF_CMD_IMAGE_FOCUS_AUTO:
    case ONVIF_CMD_IMAGE_FOCUS_MINUS:
    case ONVIF_CMD_IMAGE_FOCUS_PLUS:
    case ONVIF_CMD_IMAGE_FOCUS_STOP:
    case ONVIF_CMD_IMAGE_IRIS_AUTO:
    case ONVIF_CMD_IMAGE_IRIS_PLUS:
    case ONVIF_CMD_IMAGE_IRIS_MINUS:
        break;
    default:
        KBD_LOG_DEBUG("unknow ptz cmd\r\n");
        return -1;
    }
    if (!mOvifClient)
        return -1;
    OnvifClient *client = mOvifClient;
    OnvifFocusParam focus = {0, 0.0f};
    switch (code) {
    case ONVIF_CMD_IMAGE_FOCUS_AUTO:
        return result(onvifSetFocusMoveMode(client, &focus));
    case ONVIF_CMD_IMAGE_FOCUS_MINUS:
    case ONVIF_CMD_IMAGE_FOCUS_PLUS:
        focus.mode = 1;
        // The mode has to be changed before the move; when the camera refuses it, no move is sent.
        if (onvifSetFocusMoveMode(client, &focus) != 0)
            return -1;
        // The whole end of the speed range is used, entry 0 for minus and entry 1 for plus; focus
        // commands carry no speed factor.
        focus.speed = client->focusMoveSpeedRange[code == ONVIF_CMD_IMAGE_FOCUS_PLUS ? 1 : 0];
        return result(onvifFocusMove(client, &focus));
    case ONVIF_CMD_IMAGE_FOCUS_STOP:
        return result(onvifFocusMoveStop(client));
    case ONVIF_CMD_IMAGE_IRIS_AUTO: {
        OnvifExposure exposure;
        std::memset(&exposure, 0, sizeof exposure);
        // The zeroed exposure asks for mode 0, where irisStep sends mode 1. The result is kept
        // because the settings are read again afterwards, and that read does not affect the return
        // value.
        int32_t modeResult = onvifSetExposureMode(client, &exposure);
        onvifGetImagingSettings(client);
        return result(modeResult);
    }
    default:
        return irisStep(code);
    }
}

// Reads the current iris from the camera, moves it by at most one unit and sends it back with mode
// 1.
int Onvif::irisStep(int code)
{
    OnvifClient *client = mOvifClient;
    float min = client->imagingOptions.exposureOptions.irisRange[0];
    float max = client->imagingOptions.exposureOptions.irisRange[1];
    KBD_LOG_DEBUG("max:%f\n", double(max));
    KBD_LOG_DEBUG("min:%f\n", double(min));
    // The step starts from the camera's present value, so a failed read ends here instead of
    // stepping from an old one.
    if (onvifGetImagingSettings(client) != 0)
        return -1;
    if (min == max)
        return -1;
    float iris = client->imagingSettings.exposure.iris;
    // One unit toward the chosen end of the range, whichever way the camera orders it.
    float target = code == ONVIF_CMD_IMAGE_IRIS_PLUS ? max : min;
    float other = code == ONVIF_CMD_IMAGE_IRIS_PLUS ? min : max;
    // With a range of 0 to 10, PLUS at 9.5 gives 10.5, held at 10. With the range given as 10 to
    // 0, PLUS heads for 0, so it subtracts: 0.4 becomes -0.6, held at 0.
    if (other < target) {
        iris += 1.0f;
        if (iris > target)
            iris = target;
    } else {
        iris -= 1.0f;
        if (iris < target)
            iris = target;
    }
    client->imagingSettings.exposure.iris = iris;
    KBD_LOG_DEBUG("exposure.iris:%f\n", double(iris));
    OnvifExposure exposure;
    std::memset(&exposure, 0, sizeof exposure);
    exposure.mode = 1;
    exposure.iris = iris;
    return result(onvifSetIris(client, &exposure));
}
