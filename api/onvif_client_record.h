// The per-camera record of the ONVIF client and the small records its
// requests take. Plain data: every text is NUL-terminated within its array,
// and no member points into a SOAP context.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui_protocol.h"

struct http_da_info; // the HTTP Digest plugin's saved challenge

enum OnvifAuthType {
    ONVIF_AUTH_NONE = 0x300,
    ONVIF_AUTH_WSSE_DIGEST = 0x301,
    ONVIF_AUTH_HTTP_DIGEST = 0x302,
};

enum {
    ONVIF_CLIENT_STATUS_CONNECTED = 1024,
    ONVIF_EXTENSION_ENABLED = 0x501, // the vendor pattern extension is used only with this value
};

enum {
    ONVIF_MAX_PROFILES = 32,
    ONVIF_MAX_PRESETS = 512,
    ONVIF_MAX_PRESET_TOURS = 32,
    ONVIF_MAX_TOUR_SPOTS = GUI_TOUR_MAX_SPOTS,
    ONVIF_MAX_PATTERNS = 16,
    ONVIF_MAX_AUX_COMMANDS = 8,
    ONVIF_TOKEN_LEN = 32,
    ONVIF_TEXT_LEN = 256,
    ONVIF_URI_LEN = 128,
};

// The authentication members as they lie in OnvifClient; discovery passes a
// stand-alone one with ONVIF_AUTH_NONE.
struct OnvifAuthInfo {
    int32_t authType;
    uint8_t digestSaved;
    http_da_info *digestInfo;
};

struct OnvifProfile {
    int32_t width;
    int32_t height;
    char name[ONVIF_TOKEN_LEN];
    char token[ONVIF_TOKEN_LEN];
    char sourceToken[ONVIF_TOKEN_LEN];
    uint8_t ptzConfigured; // 1 when the profile carries a PTZ configuration
};

struct OnvifStreamUri {
    int32_t timeout; // low 32 bits of the answer's Timeout, milliseconds
    char uri[ONVIF_URI_LEN];
};

struct OnvifPtzNodes {
    struct {
        float xMin;
        float xMax;
    } continuousMovePanTiltX;
    struct {
        float yMin;
        float yMax;
    } continuousMovePanTiltY;
    float continuousMoveZoom[2];
    int32_t maxPresetNumber;
    int32_t homeSupport;
    int32_t maxPresetTourNumber;
    int32_t maxAuxiliaryCommands;
    char auxiliaryCommands[ONVIF_MAX_AUX_COMMANDS][64];
};

struct OnvifPresetTourOptions {
    float panTiltXRange[2];
    float panTiltYRange[2];
    float zoomRange[2];
    int64_t stayTimeRange[2]; // milliseconds
};

// The camera's own tour; the GUI's OnvifPresetTour is only the argument of the
// tour requests.
struct PresetTourInfo {
    int32_t presetNumInTour;
    char tourName[ONVIF_TOKEN_LEN];
    char tourToken[ONVIF_TOKEN_LEN];
    PresetTourSpot spots[ONVIF_MAX_TOUR_SPOTS];
};

struct OnvifPresetEntry {
    char name[ONVIF_TOKEN_LEN];
    char token[ONVIF_TOKEN_LEN];
};

// Mode values follow the ONVIF enumerations in schema order.
struct OnvifBacklightCompensation {
    int32_t mode; // 0 OFF, 1 ON
    float level;
};

struct OnvifExposure {
    int32_t mode; // 0 AUTO, 1 MANUAL
    float exposureTime;
    float gain;
    float iris;
};

struct OnvifWideDynamic {
    int32_t mode; // 0 OFF, 1 ON
    float level;
};

struct OnvifWhiteBalance {
    int32_t mode; // 0 AUTO, 1 MANUAL
    float crGain;
    float cbGain;
};

struct OnvifFocusParam {
    int32_t mode; // AutoFocusMode: 0 AUTO, 1 MANUAL
    float speed;
};

struct OnvifImagingOptions {
    struct {
        int32_t mode;
        float range[2];
    } backlightCompensationOptions;
    float brightnessRange[2];
    float colorSaturationRange[2];
    float contrastRange[2];
    struct {
        int32_t mode;
        float exposureTimeRange[2];
        float gainRange[2];
        float irisRange[2];
    } exposureOptions;
    struct {
        int32_t mode;
    } focusOptions;
    float sharpnessRange[2];
    struct {
        int32_t mode;
        float range[2];
    } wideDynamicOptions;
    struct {
        int32_t mode;
        float cbGainRange[2];
        float crGainRange[2];
    } whiteBalanceOptions;
};

struct OnvifImagingSettings {
    OnvifBacklightCompensation backlightCompensation;
    float brightness;
    float colorSaturation;
    float contrast;
    OnvifExposure exposure;
    struct {
        int32_t mode;
    } focus;
    float sharpness;
    OnvifWideDynamic wideDynamic;
    OnvifWhiteBalance whiteBalanc;
};

struct OnvifClockTime {
    int32_t hour;
    int32_t minute;
    int32_t second;
};

struct OnvifClockDate {
    int32_t year;
    int32_t month;
    int32_t day;
};

struct OnvifClient {
    int32_t status;
    int32_t extensionStatus;
    int32_t authType;
    uint8_t digestSaved;
    http_da_info *digestInfo; // owned by the record
    // The nonce count (nc) the next request sends on the saved challenge's nonce:
    // it grows with every request, across the per-request SOAP contexts.
    uint32_t digestNonceCount;
    int32_t presetCount;
    int32_t presetTourCount;
    OnvifPtzNodes ptzNodes;
    OnvifPresetTourOptions presetTourOptions;
    PresetTourInfo presetTours[ONVIF_MAX_PRESET_TOURS];
    OnvifPresetEntry presets[ONVIF_MAX_PRESETS];
    float focusMoveSpeedRange[2];
    OnvifImagingOptions imagingOptions;
    OnvifImagingSettings imagingSettings;
    int32_t patternCount;
    char extensionXaddr[ONVIF_TEXT_LEN];
    char patternTokens[ONVIF_MAX_PATTERNS][ONVIF_TOKEN_LEN];
    int32_t profileCount;
    OnvifProfile profiles[ONVIF_MAX_PROFILES];
    OnvifStreamUri streamUris[ONVIF_MAX_PROFILES]; // entry n-1: profile number n
    SavedDevice login;                             // port, ip, username, password
    char manufacturer[ONVIF_TEXT_LEN];
    char model[ONVIF_TEXT_LEN];
    char serialNumber[ONVIF_TEXT_LEN];
    char hardware[ONVIF_TEXT_LEN];
    char firmware[ONVIF_TEXT_LEN];
    char deviceXaddr[ONVIF_TEXT_LEN];
    char eventsXaddr[ONVIF_TEXT_LEN];
    char imagingXaddr[ONVIF_TEXT_LEN];
    char mediaXaddr[ONVIF_TEXT_LEN]; // empty: media requests return -2
    char ptzXaddr[ONVIF_TEXT_LEN];   // empty: PTZ requests return -2
    char thermalXaddr[ONVIF_TEXT_LEN];
    int32_t ioCount;
    int32_t channel; // recorder channel; stays 0
    uint8_t nvrDevice;
    OnvifClockTime localTime;
    OnvifClockDate localDate;
    OnvifClockTime utcTime;
    OnvifClockDate utcDate;
    char osdToken[ONVIF_URI_LEN];
    float osdPosX;
    float osdPosY;
    int32_t osdFontSize;
    char osdText[ONVIF_TEXT_LEN];
    int32_t requestTimeout; // seconds each request waits for the camera; below 1: the client's default
};

// The argument of the preset, pattern and track requests.
struct OnvifPreset {
    int32_t number;
    char name[ONVIF_TOKEN_LEN];
    char token[ONVIF_TOKEN_LEN];
};

struct PtzSpeed {
    float x;
    float y; // unused by the zoom move
};

enum OnvifPtzMode {
    ONVIF_PTZ_MODE_PANTILT = 0,
    ONVIF_PTZ_MODE_ZOOM = 1,
};

// WS-Discovery ---------------------------------------------------------------

enum {
    ONVIF_SEARCH_STATUS_INIT = 512,
    ONVIF_SEARCH_STATUS_SUCCESS = 513,
    ONVIF_SEARCH_STATUS_FAILED = 514,
    ONVIF_SEARCH_STATE_RUNNING = 256,
    ONVIF_SEARCH_STATE_DONE = 257,
};

struct OnvifProbeResult {
    int32_t port;
    char ip[16];
    char xaddr[ONVIF_TEXT_LEN];
    char hardware[ONVIF_TEXT_LEN];
    char name[ONVIF_TEXT_LEN];
};

// Called on the discovery thread once per answer; the result lives only for
// the call.
typedef int32_t (*OnvifResultCallback)(OnvifProbeResult *result, void *user);

// Filled by the caller with (INIT, RUNNING); the discovery thread writes
// status, then state last. The caller polls state and reads status after DONE.
struct OnvifSearchContext {
    int32_t timeout; // seconds each probe collects answers (at most 2 are used)
    std::atomic<int32_t> status;
    std::atomic<int32_t> state;
    OnvifResultCallback callback;
    void *user;
};

// The WS-Addressing fields of a discovery probe.
struct OnvifAddressing {
    char to[64];
    char action[64];
};
