// The calls of the ONVIF answer fuzzer, in the order of their numbers in its input,
// each with the operation it sends (the SOAP Body element a camera answers) and the
// call made on the client record `c` with the fuzzer's fixed arguments. The seed
// maker takes the operations alone.
#pragma once

// Works as an X-macro: a user defines X(operation, call), expands the list and gets one piece of
// code per entry, so tables built from it stay in step. An entry's position is its number, so
// adding, removing or moving one anywhere but at the end changes what existing inputs select.
// Operation names repeat, as with SetImagingSettings or the Stop shared by PTZ and focus, and
// can't serve as unique keys. An X that uses the call needs `c` and `args` in scope; one that
// drops it needs neither. A // comment between entries would swallow the rest, because the
// backslashes join the lines first.
#define ONVIF_FUZZ_CALLS(X)                                                                  \
    X(GetCapabilities, onvifGetCapabilities(c))                                            \
    X(GetDeviceInformation, onvifGetDeviceInfomation(c))                                   \
    X(GetSystemDateAndTime, onvifGetSystemDateAndTime(c))                                  \
    X(GetProfiles, onvifGetProfiles(c))                                                    \
    X(GetStreamUri, onvifGetStreamUri(c, &args.profileNumber))                             \
    X(GetOSDs, onvifGetOsdDisplay(c))                                                      \
    X(SetOSD, onvifSetOsdDisplay(c))                                                       \
    X(ContinuousMove, onvifPanTiltMove(c, &args.speed))                                    \
    X(ContinuousMove, onvifZoomMove(c, &args.speed))                                       \
    X(Stop, onvifPtzStopAll(c))                                                            \
    X(GetNodes, onvifGetNodes(c))                                                          \
    X(GetPresets, onvifGetPresets(c))                                                      \
    X(SetPreset, onvifCreatePreset(c, &args.preset))                                       \
    X(SetPreset, onvifModifyPreset(c, &args.preset))                                       \
    X(GotoPreset, onvifGotoPreset(c, &args.preset))                                        \
    X(RemovePreset, onvifRemovePreset(c, &args.preset))                                    \
    X(SetHomePosition, onvifSetHomePosition(c))                                            \
    X(GotoHomePosition, onvifGotoHomePosition(c))                                          \
    X(SendAuxiliaryCommand, onvifSendAuxiliaryCommand(c, "tt:Wiper|On"))                   \
    X(GetPresetTours, onvifGetPresetTours(c))                                              \
    X(GetPresetTourOptions, onvifGetPresetTourOptions(c))                                  \
    X(CreatePresetTour, onvifCreatePresetTour(c))                                          \
    X(ModifyPresetTour, onvifModifyPresetTour(c, &args.tour))                              \
    X(OperatePresetTour, onvifOperatePresetTour(c, &args.tour))                            \
    X(RemovePresetTour, onvifRemovePresetTour(c, &args.tour))                              \
    X(OperateTrack, onvifOperateTrack(c, &args.preset))                                    \
    X(GetMoveOptions, onvifGetFocusMoveOption(c))                                          \
    X(GetOptions, onvifGetImagingOptions(c))                                               \
    X(GetImagingSettings, onvifGetImagingSettings(c))                                      \
    X(GetImagingSettings, onvifGetImagingSettingsPro(c))                                   \
    X(SetImagingSettings, onvifSetFocusMoveMode(c, &args.focus))                           \
    X(Move, onvifFocusMove(c, &args.focus))                                                \
    X(Stop, onvifFocusMoveStop(c))                                                         \
    X(SetImagingSettings, onvifSetBacklightCompensationMode(c, &args.backlight))           \
    X(SetImagingSettings, onvifSetBacklightCompensation(c, &args.backlight))               \
    X(SetImagingSettings, onvifSetBrightness(c, &args.level))                              \
    X(SetImagingSettings, onvifSetColorSaturation(c, &args.level))                         \
    X(SetImagingSettings, onvifSetContrast(c, &args.level))                                \
    X(SetImagingSettings, onvifSetExposureMode(c, &args.exposure))                         \
    X(SetImagingSettings, onvifSetExposureTime(c, &args.exposure))                         \
    X(SetImagingSettings, onvifSetGain(c, &args.exposure))                                 \
    X(SetImagingSettings, onvifSetIris(c, &args.exposure))                                 \
    X(SetImagingSettings, onvifSetIrisPro(c, &args.exposure))                              \
    X(SetImagingSettings, onvifSetSharpness(c, &args.level))                               \
    X(SetImagingSettings, onvifSetWideDynamicMode(c, &args.wideDynamic))                   \
    X(SetImagingSettings, onvifSetWideDynamic(c, &args.wideDynamic))                       \
    X(SetImagingSettings, onvifSetWhiteBalancMode(c, &args.whiteBalance))                  \
    X(SetImagingSettings, onvifSetCrGain(c, &args.whiteBalance))                           \
    X(SetImagingSettings, onvifSetCbGain(c, &args.whiteBalance))                           \
    X(GetPatterns, onvifGetPatternsHik(c))                                                 \
    X(StartRecordPattern, onvifStartRecordPatternHik(c, &args.preset))                     \
    X(StopRecordPattern, onvifStopRecordPatternHik(c, &args.preset))                       \
    X(RunPattern, onvifRunPatternHik(c, &args.preset))                                     \
    X(StopPattern, onvifStopPatternHik(c, &args.preset))                                   \
    X(GetZoomMode, onvifThermalGetZoomMode(c))                                             \
    X(ProbeMatches, receiveProbeMatches())

// The connection sequence of the core service, by operation.
#define ONVIF_FUZZ_CONNECTION_SEQUENCE                                                       \
    "GetCapabilities", "GetProfiles", "GetDeviceInformation", "GetStreamUri", "GetNodes",     \
        "GetMoveOptions", "GetOptions", "GetPatterns", "GetPresetTours"
