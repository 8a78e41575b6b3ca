// Imaging service requests: focus speed range, imaging options and settings,
// focus moves, and setters that each change one setting.
#include "onvif_client_api.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

namespace {

// Picks the endpoint of a settings request. The imaging messages stay the same for both values;
// only the address they are posted to differs, which is the whole difference between the plain
// functions and their Pro forms.
enum class Address { Imaging, Device };
// Channel: the profile of the record's channel, logged; First: the first
// profile, not logged; FirstLogged: the first profile, logged.
enum class SourceToken { Channel, First, FirstLogged };

// Reads the client without a null test, so callers check the client first. The result is a field
// of the client, and an empty string there means the address is not known, which the callers
// report as -2.
const char *serviceAddress(const OnvifClient *client, Address address)
{
    return address == Address::Device ? client->deviceXaddr : client->imagingXaddr;
}

// The VideoSourceToken of a request, logged unless the request takes the first
// profile directly.
char *videoSourceToken(OnvifRequest &request, const OnvifClient *client, SourceToken source)
{
    // First and FirstLogged both take profiles[0] and differ only in the log line below. The
    // sourceToken is filled by onvifGetProfiles, so the profiles have to be read before an imaging
    // request can name a source.
    const OnvifProfile &profile = source == SourceToken::Channel ? onvifVideoSourceProfile(client) : client->profiles[0];
    char *token = request.text(profile.sourceToken, ONVIF_TOKEN_LEN);
    if (source != SourceToken::First)
        KBD_LOG_INFO("request.VideoSourceToken : %s \r\n", token);
    return token;
}

// The camera lists each mode it supports, while the record has room for one, so the first entry
// stands for the list. A list holding the values 1 and 0 stores 1. An empty or absent list leaves
// the member as it was.
template <typename Mode> void keepFirstMode(int32_t *member, int count, const Mode *modes)
{
    if (count > 0 && modes)
        *member = static_cast<int32_t>(modes[0]);
}

// Optional numbers arrive as pointers, null when the camera left the element out. In that case the
// earlier value stays, so a record can hold values from more than one answer.
void keepFloat(float *member, const float *value)
{
    if (value)
        *member = *value;
}

// The one SetImagingSettings exchange every setter ends in.
int32_t sendImagingSettings(OnvifClient *client, OnvifRequest &request, Address address, char *sourceToken,
                            tt__ImagingSettings20 *settings)
{
    soap *context = request.context();
    _timg__SetImagingSettings query;
    soap_default__timg__SetImagingSettings(context, &query);
    // Token and settings were allocated for this same request, so they stay valid for the length
    // of the call.
    query.VideoSourceToken = sourceToken;
    query.ImagingSettings = settings;
    // A null pointer leaves the optional element out of the message, so the camera decides for
    // itself whether the change outlasts a restart.
    query.ForcePersistence = nullptr;
    _timg__SetImagingSettingsResponse answer;
    soap_default__timg__SetImagingSettingsResponse(context, &answer);
    // Resolved from the same Address value that setImaging() tested for emptiness, so the address
    // checked is the address used.
    const char *endpoint = serviceAddress(client, address);
    ONVIF_CALL_OR_RETURN(request, "soap_call___timg__SetImagingSettings",
                         soap_call___timg__SetImagingSettings(context, endpoint, nullptr, &query, answer));
    return 0;
}

// A setter: builds ImagingSettings holding only what fill() puts in it.
template <typename Value, typename Fill>
int32_t setImaging(OnvifClient *client, const Value *value, Address address, SourceToken source, Fill fill)
{
    // The order of the three checks decides the result when several things are missing: a null
    // value together with an empty address gives -2, not -1.
    if (!client)
        return -1;
    if (!serviceAddress(client, address)[0])
        return -2;
    if (!value)
        return -1;
    // Everything built below takes its memory from this request's context. The request is
    // therefore a local of the setter and is passed down by reference, so it outlives both fill()
    // and the send.
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    char *token = videoSourceToken(request, client, source);
    // Optional members of this type are pointers, and a null one is left out of the message. That
    // is how a setter can change one setting without repeating the others.
    tt__ImagingSettings20 *settings = soap_new_tt__ImagingSettings20(request.context());
    // The value was tested for null above, so fill() gets a reference and needs no check of its
    // own.
    fill(request.context(), settings, *value);
    return sendImagingSettings(client, request, address, token, settings);
}

// Starts the Exposure part with its mode and returns it, so that a setter can add the one member
// it is about. Mode is a plain member and not a pointer, so it goes out with each exposure change;
// a caller who sets only the gain must still fill in the mode it wants. A second call on the same
// settings would replace the first part.
tt__Exposure20 *exposure(soap *context, tt__ImagingSettings20 *settings, const OnvifExposure &value)
{
    settings->Exposure = soap_new_tt__Exposure20(context);
    // The record holds the number of the generated enumeration, the same number
    // getImagingSettings() stores, so a mode that was read can be sent back unchanged. The cast
    // does no range check.
    settings->Exposure->Mode = static_cast<tt__ExposureMode>(value.mode);
    return settings->Exposure;
}

// Works as exposure() does, for white balance: the mode goes along with whichever gain the caller
// adds to the returned part.
tt__WhiteBalance20 *whiteBalance(soap *context, tt__ImagingSettings20 *settings, const OnvifWhiteBalance &value)
{
    settings->WhiteBalance = soap_new_tt__WhiteBalance20(context);
    settings->WhiteBalance->Mode = static_cast<tt__WhiteBalanceMode>(value.mode);
    return settings->WhiteBalance;
}

// A named function and not a lambda because two setters, onvifSetIris and onvifSetIrisPro, pass it
// to setImaging().
void setIris(soap *context, tt__ImagingSettings20 *settings, const OnvifExposure &value)
{
    exposure(context, settings, value)->Iris = onvifFloat(context, value.iris);
}

// Reads the current settings and merges them into client->imagingSettings. The merge goes part by
// part: what the answer contains overwrites the record, and what it omits stays as it was. A
// caller who needs to tell fresh values from older ones has to clear the record beforehand.
int32_t getImagingSettings(OnvifClient *client, Address address)
{
    if (!client)
        return -1;
    // Tested before the request is set up, with the same codes as the setters: -1 for no client,
    // -2 for no address.
    if (!serviceAddress(client, address)[0])
        return -2;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _timg__GetImagingSettings query;
    soap_default__timg__GetImagingSettings(context, &query);
    // The source follows the record's channel for both addresses, so the plain and the Pro reading
    // ask about the same video source.
    query.VideoSourceToken = videoSourceToken(request, client, SourceToken::Channel);
    _timg__GetImagingSettingsResponse answer;
    soap_default__timg__GetImagingSettingsResponse(context, &answer);
    const char *endpoint = serviceAddress(client, address);
    ONVIF_CALL_OR_RETURN(request, "soap_call___timg__GetImagingSettings",
                         soap_call___timg__GetImagingSettings(context, endpoint, nullptr, &query, answer));
    OnvifImagingSettings &kept = client->imagingSettings;
    // Without this part the record is left alone, yet the function still logs success and returns
    // 0.
    if (const tt__ImagingSettings20 *settings = answer.ImagingSettings) {
        // Mode is a plain member of each part and can be copied once the part exists. The level is
        // optional even then, hence the separate test inside keepFloat().
        if (settings->BacklightCompensation) {
            kept.backlightCompensation.mode = settings->BacklightCompensation->Mode;
            keepFloat(&kept.backlightCompensation.level, settings->BacklightCompensation->Level);
        }
        keepFloat(&kept.brightness, settings->Brightness);
        keepFloat(&kept.colorSaturation, settings->ColorSaturation);
        keepFloat(&kept.contrast, settings->Contrast);
        // Time, gain and iris may each be missing on their own, for example when a camera reports
        // only the mode. Their old values then stand beside the new mode.
        if (settings->Exposure) {
            kept.exposure.mode = settings->Exposure->Mode;
            keepFloat(&kept.exposure.exposureTime, settings->Exposure->ExposureTime);
            keepFloat(&kept.exposure.gain, settings->Exposure->Gain);
            keepFloat(&kept.exposure.iris, settings->Exposure->Iris);
        }
        // Only the autofocus mode is kept from the focus part; its other members are not read.
        if (settings->Focus)
            kept.focus.mode = settings->Focus->AutoFocusMode;
        keepFloat(&kept.sharpness, settings->Sharpness);
        if (settings->WideDynamicRange) {
            kept.wideDynamic.mode = settings->WideDynamicRange->Mode;
            keepFloat(&kept.wideDynamic.level, settings->WideDynamicRange->Level);
        }
        if (settings->WhiteBalance) {
            kept.whiteBalanc.mode = settings->WhiteBalance->Mode;
            keepFloat(&kept.whiteBalanc.crGain, settings->WhiteBalance->CrGain);
            keepFloat(&kept.whiteBalanc.cbGain, settings->WhiteBalance->CbGain);
        }
    }
    // The lines below print the merged record and not the raw answer, so a value shown here may
    // come from an earlier reading.
    KBD_LOG_INFO("============= GetImagingSettings success =============\n");
    KBD_LOG_INFO("backlightCompensation.mode   = %d\n", kept.backlightCompensation.mode);
    KBD_LOG_INFO("backlightCompensation.level  = %f\n", kept.backlightCompensation.level);
    KBD_LOG_INFO("brightness                   = %f\n", kept.brightness);
    KBD_LOG_INFO("colorSaturation              = %f\n", kept.colorSaturation);
    KBD_LOG_INFO("contrast                     = %f\n", kept.contrast);
    KBD_LOG_INFO("exposure.mode                = %d\n", kept.exposure.mode);
    KBD_LOG_INFO("exposure.exposureTime        = %f\n", kept.exposure.exposureTime);
    KBD_LOG_INFO("exposure.gain                = %f\n", kept.exposure.gain);
    KBD_LOG_INFO("exposure.iris                = %f\n", kept.exposure.iris);
    KBD_LOG_INFO("focus.mode                   = %d\n", kept.focus.mode);
    KBD_LOG_INFO("sharpness                    = %f\n", kept.sharpness);
    KBD_LOG_INFO("wideDynamic.mode             = %d\n", kept.wideDynamic.mode);
    KBD_LOG_INFO("wideDynamic.level            = %f\n", kept.wideDynamic.level);
    KBD_LOG_INFO("whiteBalanc.mode             = %d\n", kept.whiteBalanc.mode);
    KBD_LOG_INFO("whiteBalanc.cbGain           = %f\n", kept.whiteBalanc.cbGain);
    KBD_LOG_INFO("whiteBalanc.crGain           = %f\n", kept.whiteBalanc.crGain);
    KBD_LOG_INFO("\n");
    return 0;
}

} // namespace

// Asks which focus moves the source supports and keeps the speed range of the continuous move, the
// kind onvifFocusMove() sends. Ranges for other kinds of move are not read.
int32_t onvifGetFocusMoveOption(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, imagingXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _timg__GetMoveOptions query;
    soap_default__timg__GetMoveOptions(context, &query);
    query.VideoSourceToken = videoSourceToken(request, client, SourceToken::Channel);
    _timg__GetMoveOptionsResponse answer;
    soap_default__timg__GetMoveOptionsResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___timg__GetMoveOptions",
                         soap_call___timg__GetMoveOptions(context, client->imagingXaddr, nullptr, &query, answer));
    // Both levels are optional in the answer. If either is absent, the range printed below is the
    // one the client already held.
    if (answer.MoveOptions && answer.MoveOptions->Continuous)
        onvifKeepRange(client->focusMoveSpeedRange, answer.MoveOptions->Continuous->Speed);
    KBD_LOG_INFO("============= GetMoveOptions success =============\n");
    KBD_LOG_INFO("move speed range    = [%f %f]\n", client->focusMoveSpeedRange[0], client->focusMoveSpeedRange[1]);
    return 0;
}

// Fills client->imagingOptions with the limits for the values the setters send. The setters do not
// consult it themselves, so a caller compares a value with its range before setting it.
int32_t onvifGetImagingOptions(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, imagingXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _timg__GetOptions query;
    soap_default__timg__GetOptions(context, &query);
    query.VideoSourceToken = videoSourceToken(request, client, SourceToken::Channel);
    _timg__GetOptionsResponse answer;
    soap_default__timg__GetOptionsResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___timg__GetOptions",
                         soap_call___timg__GetOptions(context, client->imagingXaddr, nullptr, &query, answer));
    OnvifImagingOptions &kept = client->imagingOptions;
    // As with the settings, each part is tested before it is opened, and a part the camera does
    // not offer leaves its old entry in place.
    if (const tt__ImagingOptions20 *options = answer.ImagingOptions) {
        if (const tt__BacklightCompensationOptions20 *backlight = options->BacklightCompensation) {
            // The generated array is a size member and a pointer, so both are handed over and
            // keepFirstMode() tests both.
            keepFirstMode(&kept.backlightCompensationOptions.mode, backlight->__sizeMode, backlight->Mode);
            onvifKeepRange(kept.backlightCompensationOptions.range, backlight->Level);
        }
        onvifKeepRange(kept.brightnessRange, options->Brightness);
        onvifKeepRange(kept.colorSaturationRange, options->ColorSaturation);
        onvifKeepRange(kept.contrastRange, options->Contrast);
        // Named so that it does not hide the exposure() helper above.
        if (const tt__ExposureOptions20 *exposureOptions = options->Exposure) {
            keepFirstMode(&kept.exposureOptions.mode, exposureOptions->__sizeMode, exposureOptions->Mode);
            onvifKeepRange(kept.exposureOptions.exposureTimeRange, exposureOptions->ExposureTime);
            onvifKeepRange(kept.exposureOptions.gainRange, exposureOptions->Gain);
            onvifKeepRange(kept.exposureOptions.irisRange, exposureOptions->Iris);
        }
        // The size member is named after the element, AutoFocusModes, and so differs from the
        // __sizeMode of the other parts.
        if (const tt__FocusOptions20 *focus = options->Focus)
            keepFirstMode(&kept.focusOptions.mode, focus->__sizeAutoFocusModes, focus->AutoFocusModes);
        onvifKeepRange(kept.sharpnessRange, options->Sharpness);
        if (const tt__WideDynamicRangeOptions20 *wide = options->WideDynamicRange) {
            keepFirstMode(&kept.wideDynamicOptions.mode, wide->__sizeMode, wide->Mode);
            onvifKeepRange(kept.wideDynamicOptions.range, wide->Level);
        }
        if (const tt__WhiteBalanceOptions20 *balance = options->WhiteBalance) {
            keepFirstMode(&kept.whiteBalanceOptions.mode, balance->__sizeMode, balance->Mode);
            // The ONVIF schema calls these ranges YrGain and YbGain, while the settings call the
            // matching values CrGain and CbGain. The record uses the settings' names for both, so
            // crGainRange bounds the crGain that onvifSetCrGain() sends.
            onvifKeepRange(kept.whiteBalanceOptions.crGainRange, balance->YrGain);
            onvifKeepRange(kept.whiteBalanceOptions.cbGainRange, balance->YbGain);
        }
    }
    KBD_LOG_INFO("============= GetImagingOptions success =============\n");
    KBD_LOG_INFO("backlightCompensationOptions.mode   = %d\n", kept.backlightCompensationOptions.mode);
    KBD_LOG_INFO("backlightCompensationOptions.range  = [%f %f]\n", kept.backlightCompensationOptions.range[0],
                 kept.backlightCompensationOptions.range[1]);
    KBD_LOG_INFO("brightnessRange                     = [%f %f]\n", kept.brightnessRange[0], kept.brightnessRange[1]);
    KBD_LOG_INFO("colorSaturationRange                = [%f %f]\n", kept.colorSaturationRange[0],
                 kept.colorSaturationRange[1]);
    KBD_LOG_INFO("contrastRange                       = [%f %f]\n", kept.contrastRange[0], kept.contrastRange[1]);
    KBD_LOG_INFO("exposureOptions.mode                = %d\n", kept.exposureOptions.mode);
    KBD_LOG_INFO("exposureOptions.exposureTimeRange   = [%f %f]\n", kept.exposureOptions.exposureTimeRange[0],
                 kept.exposureOptions.exposureTimeRange[1]);
    KBD_LOG_INFO("exposureOptions.gainRange           = [%f %f]\n", kept.exposureOptions.gainRange[0],
                 kept.exposureOptions.gainRange[1]);
    KBD_LOG_INFO("exposureOptions.irisRange           = [%f %f]\n", kept.exposureOptions.irisRange[0],
                 kept.exposureOptions.irisRange[1]);
    KBD_LOG_INFO("focusOptions.mode                   = %d\n", kept.focusOptions.mode);
    KBD_LOG_INFO("sharpnessRange                      = [%f %f]\n", kept.sharpnessRange[0], kept.sharpnessRange[1]);
    KBD_LOG_INFO("wideDynamicOptions.mode             = %d\n", kept.wideDynamicOptions.mode);
    KBD_LOG_INFO("wideDynamicOptions.range            = [%f %f]\n", kept.wideDynamicOptions.range[0],
                 kept.wideDynamicOptions.range[1]);
    KBD_LOG_INFO("whiteBalanceOptions.mode            = %d\n", kept.whiteBalanceOptions.mode);
    KBD_LOG_INFO("whiteBalanceOptions.cbGainRange     = [%f %f]\n", kept.whiteBalanceOptions.cbGainRange[0],
                 kept.whiteBalanceOptions.cbGainRange[1]);
    KBD_LOG_INFO("whiteBalanceOptions.crGainRange     = [%f %f]\n", kept.whiteBalanceOptions.crGainRange[0],
                 kept.whiteBalanceOptions.crGainRange[1]);
    KBD_LOG_INFO("\n");
    return 0;
}

int32_t onvifGetImagingSettings(OnvifClient *client)
{
    return getImagingSettings(client, Address::Imaging);
}

// Sends the same request to the device address, and writes to the same record as the plain
// reading, so the later of the two wins.
int32_t onvifGetImagingSettingsPro(OnvifClient *client)
{
    return getImagingSettings(client, Address::Device);
}

// Sends only the mode. The speed in the same parameter struct belongs to onvifFocusMove() and is
// ignored here.
int32_t onvifSetFocusMoveMode(OnvifClient *client, const OnvifFocusParam *focus)
{
    return setImaging(client, focus, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifFocusParam &value) {
                          settings->Focus = soap_new_tt__FocusConfiguration20(context);
                          settings->Focus->AutoFocusMode = static_cast<tt__AutoFocusMode>(value.mode);
                      });
}

// Starts a continuous move, which goes on until the camera is told to stop or reaches its limit,
// so it is paired with onvifFocusMoveStop(). Only the speed is used; the mode in the struct is
// ignored.
int32_t onvifFocusMove(OnvifClient *client, const OnvifFocusParam *focus)
{
    ONVIF_REQUIRE_SERVICE(client, imagingXaddr);
    if (!focus)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _timg__Move query;
    soap_default__timg__Move(context, &query);
    query.VideoSourceToken = videoSourceToken(request, client, SourceToken::Channel);
    // Of the kinds of move the schema offers, only Continuous is filled in. Each level is an
    // optional pointer and has to be allocated before the speed can be stored.
    query.Focus = soap_new_tt__FocusMove(context);
    query.Focus->Continuous = soap_new_tt__ContinuousFocus(context);
    // The speed goes out as given. The range kept by onvifGetFocusMoveOption() is there for the
    // caller to choose it from.
    query.Focus->Continuous->Speed = focus->speed;
    _timg__MoveResponse answer;
    soap_default__timg__MoveResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___timg__Move",
                         soap_call___timg__Move(context, client->imagingXaddr, nullptr, &query, answer));
    return 0;
}

// Names the source in the same way as onvifFocusMove(), through the record's channel. If the
// channel changes between the two calls, the stop may go to a different source than the move did.
int32_t onvifFocusMoveStop(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, imagingXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _timg__Stop query;
    soap_default__timg__Stop(context, &query);
    query.VideoSourceToken = videoSourceToken(request, client, SourceToken::Channel);
    _timg__StopResponse answer;
    soap_default__timg__StopResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___timg__Stop",
                         soap_call___timg__Stop(context, client->imagingXaddr, nullptr, &query, answer));
    return 0;
}

// Changes the mode and sets no level. It acts on the record's channel, whereas
// onvifSetBacklightCompensation() below acts on the first profile.
int32_t onvifSetBacklightCompensationMode(OnvifClient *client, const OnvifBacklightCompensation *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifBacklightCompensation &v) {
                          settings->BacklightCompensation = soap_new_tt__BacklightCompensation20(context);
                          settings->BacklightCompensation->Mode = static_cast<tt__BacklightCompensationMode>(v.mode);
                      });
}

int32_t onvifSetBacklightCompensation(OnvifClient *client, const OnvifBacklightCompensation *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifBacklightCompensation &v) {
                          settings->BacklightCompensation = soap_new_tt__BacklightCompensation20(context);
                          settings->BacklightCompensation->Mode = static_cast<tt__BacklightCompensationMode>(v.mode);
                          // The level is optional in the schema and so a pointer; onvifFloat()
                          // turns the plain number into one tied to the request's context.
                          settings->BacklightCompensation->Level = onvifFloat(context, v.level);
                      });
}

// A single number has no part or mode around it, so the value comes as a pointer to float, which
// lets setImaging() test for null as it does with the structs. Color saturation, contrast and
// sharpness are set in the same way, all on the first profile.
int32_t onvifSetBrightness(OnvifClient *client, const float *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, float v) {
                          settings->Brightness = onvifFloat(context, v);
                      });
}

int32_t onvifSetColorSaturation(OnvifClient *client, const float *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, float v) {
                          settings->ColorSaturation = onvifFloat(context, v);
                      });
}

int32_t onvifSetContrast(OnvifClient *client, const float *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, float v) {
                          settings->Contrast = onvifFloat(context, v);
                      });
}

// The helper alone does the work: it adds the part with its mode, and its return value is not
// needed because no other member is set.
int32_t onvifSetExposureMode(OnvifClient *client, const OnvifExposure *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifExposure &v) {
                          exposure(context, settings, v);
                      });
}

// Sends the mode along with the time, so the caller should put the mode under which the time is to
// apply in the struct as well. Gain and iris in the struct are ignored.
int32_t onvifSetExposureTime(OnvifClient *client, const OnvifExposure *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifExposure &v) {
                          exposure(context, settings, v)->ExposureTime = onvifFloat(context, v.exposureTime);
                      });
}

// Goes to the first profile's source, unlike the exposure mode and time, which follow the record's
// channel. With another channel selected, the three can reach different sources.
int32_t onvifSetGain(OnvifClient *client, const OnvifExposure *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifExposure &v) {
                          exposure(context, settings, v)->Gain = onvifFloat(context, v.gain);
                      });
}

// Iris is set on the first profile, as gain is, but with the token logged.
int32_t onvifSetIris(OnvifClient *client, const OnvifExposure *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::FirstLogged, setIris);
}

// Differs from onvifSetIris() only in the endpoint, so the empty address that leads to -2 is the
// device's here.
int32_t onvifSetIrisPro(OnvifClient *client, const OnvifExposure *value)
{
    return setImaging(client, value, Address::Device, SourceToken::FirstLogged, setIris);
}

int32_t onvifSetSharpness(OnvifClient *client, const float *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, float v) {
                          settings->Sharpness = onvifFloat(context, v);
                      });
}

// Sends the mode and sets no level. Use onvifSetWideDynamic() when the level is to change too.
int32_t onvifSetWideDynamicMode(OnvifClient *client, const OnvifWideDynamic *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifWideDynamic &v) {
                          settings->WideDynamicRange = soap_new_tt__WideDynamicRange20(context);
                          settings->WideDynamicRange->Mode = static_cast<tt__WideDynamicMode>(v.mode);
                      });
}

// Mode and level go out together, so a caller who wants to change just the level still has to
// supply the current mode.
int32_t onvifSetWideDynamic(OnvifClient *client, const OnvifWideDynamic *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::First,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifWideDynamic &v) {
                          settings->WideDynamicRange = soap_new_tt__WideDynamicRange20(context);
                          settings->WideDynamicRange->Mode = static_cast<tt__WideDynamicMode>(v.mode);
                          settings->WideDynamicRange->Level = onvifFloat(context, v.level);
                      });
}

// The white balance setters follow the record's channel, all three alike, so a mode and the gains
// set after it reach the same source.
int32_t onvifSetWhiteBalancMode(OnvifClient *client, const OnvifWhiteBalance *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifWhiteBalance &v) {
                          whiteBalance(context, settings, v);
                      });
}

// Sends the mode and the Cr gain; the Cb gain in the struct is not sent. Setting both gains takes
// two requests, this one and onvifSetCbGain().
int32_t onvifSetCrGain(OnvifClient *client, const OnvifWhiteBalance *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifWhiteBalance &v) {
                          whiteBalance(context, settings, v)->CrGain = onvifFloat(context, v.crGain);
                      });
}

int32_t onvifSetCbGain(OnvifClient *client, const OnvifWhiteBalance *value)
{
    return setImaging(client, value, Address::Imaging, SourceToken::Channel,
                      [](soap *context, tt__ImagingSettings20 *settings, const OnvifWhiteBalance &v) {
                          whiteBalance(context, settings, v)->CbGain = onvifFloat(context, v.cbGain);
                      });
}
