// The parameters of one camera command, built by the GUI request handling and
// read by Onvif::ptzControl and Onvif::imageControl.
#pragma once

#include "gui_protocol.h"

#include <cstdint>

// The numbers and speeds have no initializers, so a local variable of this type holds
// indeterminate values until its builder sets or zeroes them. The tour is held by value and is
// copied along with the rest.
struct PtzControlParam {
    int32_t reserved0;
    int32_t inputPresetNum;
    int32_t inputTourNum;
    int32_t inputPatternNum; // 1-based
    float inputPanSpeed;
    float inputTiltSpeed;
    float inputZoomSpeed;
    int32_t reserved1;
    OnvifPresetTour inputPresetTour;
};

// Codes start at 1, so a zeroed code matches no command. Values up to 25 carry the PTZ prefix,
// those from 26 on the IMAGE prefix.
enum OnvifPtzCommand {
    ONVIF_CMD_PTZ_UP = 1,
    ONVIF_CMD_PTZ_DOWN = 2,
    ONVIF_CMD_PTZ_LEFT = 3,
    ONVIF_CMD_PTZ_RIGHT = 4,
    ONVIF_CMD_PTZ_LEFT_UP = 5,
    ONVIF_CMD_PTZ_RIGHT_UP = 6,
    ONVIF_CMD_PTZ_LEFT_DOWN = 7,
    ONVIF_CMD_PTZ_RIGHT_DOWN = 8,
    ONVIF_CMD_PTZ_STOP = 9,
    ONVIF_CMD_PTZ_ZOOM_PLUS_FULL = 10,
    ONVIF_CMD_PTZ_ZOOM_MINUS_FULL = 11,
    ONVIF_CMD_PTZ_ZOOM_PLUS = 12,
    ONVIF_CMD_PTZ_ZOOM_MINUS = 13,
    ONVIF_CMD_PTZ_ZOOM_STOP = 14,
    ONVIF_CMD_PTZ_SET_PRESET = 15,
    ONVIF_CMD_PTZ_GOTO_PRESET = 16,
    ONVIF_CMD_PTZ_REMOVE_PRESET = 17,
    ONVIF_CMD_PTZ_SET_TOUR = 18,
    ONVIF_CMD_PTZ_CALL_TOUR = 19,
    ONVIF_CMD_PTZ_SET_HOME = 20,
    ONVIF_CMD_PTZ_GOTO_HOME = 21,
    ONVIF_CMD_PTZ_PATTERN_RECORD_START = 22,
    ONVIF_CMD_PTZ_PATTERN_RECORD_STOP = 23,
    ONVIF_CMD_PTZ_PATTERN_RUN = 24,
    ONVIF_CMD_PTZ_PATTERN_STOP = 25,
    ONVIF_CMD_IMAGE_FOCUS_AUTO = 26,
    ONVIF_CMD_IMAGE_FOCUS_MINUS = 27,
    ONVIF_CMD_IMAGE_FOCUS_PLUS = 28,
    // The value jumps from 28 to 31: 29 and 30 name no command here, so a range check alone does
    // not prove a code valid.
    ONVIF_CMD_IMAGE_FOCUS_STOP = 31,
    ONVIF_CMD_IMAGE_IRIS_AUTO = 32,
    ONVIF_CMD_IMAGE_IRIS_PLUS = 33,
    ONVIF_CMD_IMAGE_IRIS_MINUS = 34,
};
