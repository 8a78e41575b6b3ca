// The ONVIF client: one SOAP exchange with a camera per call, on the caller's
// thread. Every request takes the camera's OnvifClient record first and returns
//   0   success,
//   -1  a missing or invalid argument, or no SOAP context could be made,
//   -2  the service address the request needs is empty,
//   otherwise the SOAP toolkit's error number (1 a sender fault, 2 a receiver
//   fault, an HTTP status such as 401, or a transport or parse error code).
// The module has no lock: two requests must not run on one record at a time.
#pragma once

#include <cstdint>

#include "onvif_client_record.h"

// Record -----------------------------------------------------------------------

// A zeroed record with an empty digest state; nullptr when out of memory.
OnvifClient *createOnvifClient();
// Frees the record and its digest state and clears *client; no-op for nullptr.
void destroyOnvifClient(OnvifClient **client);
// Frees the seven strings of a saved digest challenge; the record itself stays.
void onvifDigestInfoRelease(http_da_info *info);

// OpenSSL thread locks (no caller in the system sets them up; every request
// cleans them up) ---------------------------------------------------------------
int onvifSslThreadSetup();
void onvifSslThreadCleanup();
unsigned long onvifSslIdCallback();
void onvifSslLockCallback(int mode, int n, const char *file, int line);
struct CRYPTO_dynlock_value *onvifSslDynLockCreate(const char *file, int line);
void onvifSslDynLockLock(int mode, struct CRYPTO_dynlock_value *lock, const char *file, int line);
void onvifSslDynLockDestroy(struct CRYPTO_dynlock_value *lock, const char *file, int line);

// Device and media ---------------------------------------------------------------

int32_t onvifGetCapabilities(OnvifClient *client);
int32_t onvifGetDeviceInfomation(OnvifClient *client);
int32_t onvifGetSystemDateAndTime(OnvifClient *client);
int32_t onvifGetProfiles(OnvifClient *client);
// *profileNumber is 1-based (1 to 32).
int32_t onvifGetStreamUri(OnvifClient *client, const int32_t *profileNumber);
int32_t onvifGetOsdDisplay(OnvifClient *client);
int32_t onvifSetOsdDisplay(OnvifClient *client);
// Rewrites a 256-byte service address to ip and port, keeping its path.
int32_t onvifRewriteXaddr(char *address, const char *ip, int32_t port);

// WS-Discovery ---------------------------------------------------------------------

// Starts the detached discovery thread (multicast 239.255.255.250); 0, or -1
// when it cannot start (the context then never becomes DONE).
int32_t onvifSearchBroadcast(OnvifSearchContext *context);
// The discovery thread's body.
void *onvifSearchThread(void *context);
// Probes one address on the caller's thread.
int32_t onvifSearchUnicast(OnvifSearchContext *context, const char *ip);
int32_t onvifProbe(OnvifSearchContext *context, const char *ip);
int32_t onvifProbeNVT(OnvifSearchContext *context, const char *ip);
int32_t onvifProbeDevice(OnvifSearchContext *context, const char *ip);

// PTZ: movement, nodes, presets and home (need ptzXaddr, else -2) -------------------

// mode ONVIF_PTZ_MODE_PANTILT sends speed.x and speed.y, ONVIF_PTZ_MODE_ZOOM speed.x.
int32_t onvifContinuousMove(OnvifClient *client, const PtzSpeed *speed, int32_t mode);
int32_t onvifPanTiltMove(OnvifClient *client, const PtzSpeed *speed);
int32_t onvifZoomMove(OnvifClient *client, const PtzSpeed *speed);
int32_t onvifPtzStop(OnvifClient *client, int32_t mode);
int32_t onvifPanTiltStop(OnvifClient *client);
int32_t onvifZoomStop(OnvifClient *client);
int32_t onvifPtzStopAll(OnvifClient *client);
int32_t onvifGetNodes(OnvifClient *client);
int32_t onvifGetPresets(OnvifClient *client);
// Creates a preset named preset->name; the camera's new token goes to preset->token.
int32_t onvifCreatePreset(OnvifClient *client, OnvifPreset *preset);
// Stores the current position under preset->token.
int32_t onvifModifyPreset(OnvifClient *client, const OnvifPreset *preset);
int32_t onvifGotoPreset(OnvifClient *client, const OnvifPreset *preset);
int32_t onvifRemovePreset(OnvifClient *client, const OnvifPreset *preset);
int32_t onvifSetHomePosition(OnvifClient *client);
int32_t onvifGotoHomePosition(OnvifClient *client);
int32_t onvifSendAuxiliaryCommand(OnvifClient *client, const char *command);

// Preset tours and tracks (need ptzXaddr, else -2) ----------------------------------

int32_t onvifGetPresetTours(OnvifClient *client);
int32_t onvifGetPresetTourOptions(OnvifClient *client);
int32_t onvifCreatePresetTour(OnvifClient *client);
// Writes tour->presetNumInTour (0 to 32) spots under tour->tourToken.
int32_t onvifModifyPresetTour(OnvifClient *client, const OnvifPresetTour *tour);
// Starts the tour tour->tourToken.
int32_t onvifOperatePresetTour(OnvifClient *client, const OnvifPresetTour *tour);
int32_t onvifRemovePresetTour(OnvifClient *client, const OnvifPresetTour *tour);
// Starts the track whose token is track->name.
int32_t onvifOperateTrack(OnvifClient *client, const OnvifPreset *track);

// Imaging (need imagingXaddr, the *Pro variants deviceXaddr, else -2) ----------------

int32_t onvifGetFocusMoveOption(OnvifClient *client);
int32_t onvifGetImagingOptions(OnvifClient *client);
int32_t onvifGetImagingSettings(OnvifClient *client);
int32_t onvifGetImagingSettingsPro(OnvifClient *client);
int32_t onvifSetFocusMoveMode(OnvifClient *client, const OnvifFocusParam *focus);
int32_t onvifFocusMove(OnvifClient *client, const OnvifFocusParam *focus);
int32_t onvifFocusMoveStop(OnvifClient *client);
// Each setter sends exactly the one setting it names and reads nothing back.
int32_t onvifSetBacklightCompensationMode(OnvifClient *client, const OnvifBacklightCompensation *value);
int32_t onvifSetBacklightCompensation(OnvifClient *client, const OnvifBacklightCompensation *value);
int32_t onvifSetBrightness(OnvifClient *client, const float *value);
int32_t onvifSetColorSaturation(OnvifClient *client, const float *value);
int32_t onvifSetContrast(OnvifClient *client, const float *value);
int32_t onvifSetExposureMode(OnvifClient *client, const OnvifExposure *value);
int32_t onvifSetExposureTime(OnvifClient *client, const OnvifExposure *value);
int32_t onvifSetGain(OnvifClient *client, const OnvifExposure *value);
int32_t onvifSetIris(OnvifClient *client, const OnvifExposure *value);
int32_t onvifSetIrisPro(OnvifClient *client, const OnvifExposure *value);
int32_t onvifSetSharpness(OnvifClient *client, const float *value);
int32_t onvifSetWideDynamicMode(OnvifClient *client, const OnvifWideDynamic *value);
int32_t onvifSetWideDynamic(OnvifClient *client, const OnvifWideDynamic *value);
int32_t onvifSetWhiteBalancMode(OnvifClient *client, const OnvifWhiteBalance *value);
int32_t onvifSetCrGain(OnvifClient *client, const OnvifWhiteBalance *value);
int32_t onvifSetCbGain(OnvifClient *client, const OnvifWhiteBalance *value);

// Vendor extensions -------------------------------------------------------------------

// The pattern requests run only while extensionStatus is ONVIF_EXTENSION_ENABLED
// (else -1); the commands send pattern->name as the pattern token.
int32_t onvifGetPatternsHik(OnvifClient *client);
int32_t onvifStartRecordPatternHik(OnvifClient *client, const OnvifPreset *pattern);
int32_t onvifStopRecordPatternHik(OnvifClient *client, const OnvifPreset *pattern);
int32_t onvifRunPatternHik(OnvifClient *client, const OnvifPreset *pattern);
int32_t onvifStopPatternHik(OnvifClient *client, const OnvifPreset *pattern);
// Needs thermalXaddr (else -2); logs the camera's zoom synchronisation mode.
int32_t onvifThermalGetZoomMode(OnvifClient *client);
