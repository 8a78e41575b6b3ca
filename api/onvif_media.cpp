// Media service requests: profiles, stream addresses and the text OSD.
#include <cstring>

#include "onvif_client_api.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

namespace {

// Both OSD requests send this fixed text as the configuration token; neither takes a token from
// the client's profiles.
const char *const OSD_VIDEO_SOURCE_TOKEN = "VideoSourceToken";
// Stands in when the client holds no OSD token, that is, when onvifGetOsdDisplay() has not stored
// one.
const char *const OSD_DEFAULT_TOKEN = "OsdToken_102";
// Tells the camera to read a color's X, Y and Z as Y, Cb and Cr.
const char *const YCBCR_COLORSPACE = "http://www.onvif.org/ver10/colorspace/YCbCr";

// Copies what the camera supplied and skips what it left out. Skipped fields keep their content,
// so this relies on onvifGetProfiles() having zeroed the table first: an absent name then reads as
// empty and an absent resolution as 0 by 0.
void fillProfile(OnvifProfile *entry, const tt__Profile &profile)
{
    if (profile.token)
        safeCopyField(entry->token, profile.token);
    if (profile.Name)
        safeCopyField(entry->name, profile.Name);
    if (profile.VideoSourceConfiguration && profile.VideoSourceConfiguration->SourceToken)
        safeCopyField(entry->sourceToken, profile.VideoSourceConfiguration->SourceToken);
    // The size is that of the encoded stream, taken from the encoder configuration and not from
    // the video source.
    if (profile.VideoEncoderConfiguration && profile.VideoEncoderConfiguration->Resolution) {
        entry->width = profile.VideoEncoderConfiguration->Resolution->Width;
        entry->height = profile.VideoEncoderConfiguration->Resolution->Height;
    }
    // Records only that a PTZ configuration is present; nothing of its content is kept.
    entry->ptzConfigured = profile.PTZConfiguration ? 1 : 0;
}

} // namespace

// The OSD requests' first step: the frame's check, with the OSD's own failure line.
#define OSD_REQUIRE_CONTEXT(request)                                                                       \
    do {                                                                                                   \
        if (!(request).ready()) {                                                                          \
            KBD_LOG_ERR("onvifInitSoapHeader error\n");                                                    \
            KBD_LOG_ERR("FAIL \r\n");                                                                      \
            return -1;                                                                                     \
        }                                                                                                  \
    } while (0)

// Fills the profile table that other requests draw on: the stream address request takes its token
// from here, and the imaging requests take their source token. It therefore comes before them.
int32_t onvifGetProfiles(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, mediaXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    _trt__GetProfiles query;
    soap_default__trt__GetProfiles(request.context(), &query);
    _trt__GetProfilesResponse answer;
    soap_default__trt__GetProfilesResponse(request.context(), &answer);
    // The call is passed as a lambda so that run() can make it again; retried() tells afterwards
    // whether it did. The captures are by reference, so the answer lands in the local above.
    int result = request.run(
        [&] { return soap_call___trt__GetProfiles(request.context(), client->mediaXaddr, nullptr, &query, answer); });
    if (result != SOAP_OK) {
        KBD_LOG_ERR("type : %x \r\n", static_cast<unsigned>(client->authType));
        if (client->authType == ONVIF_AUTH_HTTP_DIGEST)
            KBD_LOG_ERR("soap->error : %d \r\n", request.error());
        KBD_LOG_ERR("%s", request.retried() ? "username password 401\n" : "digest 401\n");
        ONVIF_LOG_CALL_ERROR(request, "soap_call___trt__GetProfiles");
        // A failed call returns gSOAP's own error code, apart from the codes for a missing client
        // or address.
        return request.error();
    }
    int count = answer.__sizeProfiles > 0 ? answer.__sizeProfiles : 0;
    // Logged before the cut, and in hexadecimal: twelve reported profiles appear as c even when
    // fewer are kept.
    KBD_LOG_INFO("response.__sizeProfiles : %x \r\n", static_cast<unsigned>(count));
    if (count > ONVIF_MAX_PROFILES)
        count = ONVIF_MAX_PROFILES;
    // The new list replaces the old one whole: no name or token of a profile
    // the camera no longer has survives.
    memset(client->profiles, 0, sizeof client->profiles);
    for (int i = 0; i < count; i++)
        fillProfile(&client->profiles[i], answer.Profiles[i]);
    // Set to the reduced count, so entries 0 to profileCount - 1 are the ones filled from this
    // answer.
    client->profileCount = count;
    for (int i = 0; i < count; i++) {
        const OnvifProfile &profile = client->profiles[i];
        KBD_LOG_INFO("============= Recvice GetProfiles[%d]: =============\n", i);
        KBD_LOG_INFO("token        = %s\n", profile.token);
        KBD_LOG_INFO("name         = %s\n", profile.name);
        KBD_LOG_INFO("sourceToken  = %s\n", profile.sourceToken);
        KBD_LOG_INFO("resolution   = [%d %d] \n", profile.width, profile.height);
        KBD_LOG_INFO("\n");
    }
    return 0;
}

// Profile numbers start at 1 for the caller and at 0 in the tables: number 1 uses profiles[0] and
// streamUris[0]. The number comes as a pointer so that a missing one can be told from a wrong one,
// though both give -1.
int32_t onvifGetStreamUri(OnvifClient *client, const int32_t *profileNumber)
{
    if (!client || !profileNumber)
        return -1;
    if (!client->mediaXaddr[0])
        return -2;
    int number = *profileNumber;
    // Keeps number - 1 inside the profile table. The bound is the table's size, not the number of
    // profiles the camera reported.
    if (number < 1 || number > ONVIF_MAX_PROFILES)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _trt__GetStreamUri query;
    soap_default__trt__GetStreamUri(context, &query);
    // Asks for a unicast RTP stream controlled over RTSP. Tunnel would describe a further
    // transport nested in this one, so it stays null.
    query.StreamSetup = soap_new_tt__StreamSetup(context);
    query.StreamSetup->Stream = tt__StreamType__RTP_Unicast;
    query.StreamSetup->Transport = soap_new_tt__Transport(context);
    query.StreamSetup->Transport->Protocol = tt__TransportProtocol__RTSP;
    query.StreamSetup->Transport->Tunnel = nullptr;
    query.ProfileToken = request.text(client->profiles[number - 1].token, ONVIF_TOKEN_LEN);
    _trt__GetStreamUriResponse answer;
    soap_default__trt__GetStreamUriResponse(context, &answer);
    int result = request.run(
        [&] { return soap_call___trt__GetStreamUri(context, client->mediaXaddr, nullptr, &query, answer); });
    if (result != SOAP_OK) {
        KBD_LOG_ERR("%s", request.retried() ? "username password 401\n" : "digest 401\n");
        ONVIF_LOG_CALL_ERROR(request, "soap_call___trt__GetStreamUri");
        return request.error();
    }
    // Uses the same index as the token above, so a stream address is found under the number of its
    // profile.
    OnvifStreamUri &entry = client->streamUris[number - 1];
    if (answer.MediaUri) {
        // An answer without an address leaves the earlier one in place, while the timeout is still
        // updated.
        if (answer.MediaUri->Uri)
            safeCopyField(entry.uri, answer.MediaUri->Uri);
        // Keeps the low 32 bits to fit the record's field: 60000 stays 60000, and 0x100000005
        // becomes 5.
        entry.timeout = static_cast<int32_t>(answer.MediaUri->Timeout & 0xffffffff);
    }
    KBD_LOG_INFO("============= Recvice GetStreamUri[Channel %d]: =============\n", number);
    KBD_LOG_INFO("rtsp uri = %s\n", entry.uri);
    KBD_LOG_INFO("timeout  = %ld\n", static_cast<long>(entry.timeout));
    KBD_LOG_INFO("\n");
    return 0;
}

// Looks up an OSD the camera already has, so that onvifSetOsdDisplay() can address it. Only its
// token is kept, not its text or position.
int32_t onvifGetOsdDisplay(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, mediaXaddr);
    OnvifRequest request(client);
    OSD_REQUIRE_CONTEXT(request);
    _trt__GetOSDs query;
    soap_default__trt__GetOSDs(request.context(), &query);
    query.ConfigurationToken = request.text(OSD_VIDEO_SOURCE_TOKEN, ONVIF_TOKEN_LEN);
    _trt__GetOSDsResponse answer;
    soap_default__trt__GetOSDsResponse(request.context(), &answer);
    int result = request.run(
        [&] { return soap_call___trt__GetOSDs(request.context(), client->mediaXaddr, nullptr, &query, answer); });
    if (result != SOAP_OK) {
        KBD_LOG_ERR("FAIL \r\n");
        ONVIF_LOG_CALL_ERROR(request, "onvifGetOsdDisplay");
        return request.error();
    }
    // The last listed OSD is taken: with three, OSDs[2]. An empty list, or a last entry without a
    // token, leaves the stored token as it was and still returns 0.
    if (answer.__sizeOSDs > 0 && answer.OSDs[answer.__sizeOSDs - 1].token)
        safeCopyField(client->osdToken, answer.OSDs[answer.__sizeOSDs - 1].token);
    return 0;
}

// Sends a complete text OSD built from the client's text, position and font size, so those fields
// have to be set before the call.
int32_t onvifSetOsdDisplay(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, mediaXaddr);
    OnvifRequest request(client);
    OSD_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    tt__OSDConfiguration *osd = soap_new_tt__OSDConfiguration(context);
    // With a token from onvifGetOsdDisplay() the request names the camera's own OSD. Without one
    // it names the default token.
    osd->token = request.text(client->osdToken[0] ? client->osdToken : OSD_DEFAULT_TOKEN, ONVIF_URI_LEN);
    osd->VideoSourceConfigurationToken = soap_new_tt__OSDReference(context);
    osd->VideoSourceConfigurationToken->__item = request.text(OSD_VIDEO_SOURCE_TOKEN, ONVIF_TOKEN_LEN);
    osd->VideoSourceConfigurationToken->Type = nullptr;
    osd->Type = tt__OSDType__Text;
    osd->Position = soap_new_tt__OSDPosConfiguration(context);
    // Custom is the ONVIF position type that uses the coordinates below; the other types name a
    // corner.
    osd->Position->Type = request.text("Custom", ONVIF_TOKEN_LEN);
    osd->Position->Pos = soap_new_tt__Vector(context);
    // The coordinates are optional and so pointers. They are allocated from the context, which
    // keeps them valid through the call and frees them with the rest of the request.
    osd->Position->Pos->x = static_cast<float *>(soap_malloc(context, sizeof(float)));
    osd->Position->Pos->y = static_cast<float *>(soap_malloc(context, sizeof(float)));
    *osd->Position->Pos->x = client->osdPosX;
    *osd->Position->Pos->y = client->osdPosY;
    tt__OSDTextConfiguration *text = soap_new_tt__OSDTextConfiguration(context);
    text->Type = request.text("Plain", ONVIF_TOKEN_LEN);
    // Allocated for the same reason as the coordinates: the font size is an optional member.
    text->FontSize = static_cast<int *>(soap_malloc(context, sizeof(int)));
    *text->FontSize = client->osdFontSize;
    text->FontColor = soap_new_tt__OSDColor(context);
    text->FontColor->Color = soap_new_tt__Color(context);
    text->FontColor->Color->X = 255.0f;
    text->FontColor->Color->Y = 0.0f;
    text->FontColor->Color->Z = 255.0f;
    text->FontColor->Color->Colorspace = request.text(YCBCR_COLORSPACE, ONVIF_URI_LEN);
    text->FontColor->Transparent = nullptr;
    text->PlainText = request.text(client->osdText, ONVIF_TEXT_LEN);
    osd->TextString = text;
    osd->Extension = soap_new_tt__OSDConfigurationExtension(context);
    // The extension takes ready XML text and not typed members, so the element is written out by
    // hand with its prefix.
    osd->Extension->__any = request.text("<tt:ChannelName>false</tt:ChannelName>", 64);

    _trt__SetOSD query;
    soap_default__trt__SetOSD(context, &query);
    query.OSD = osd;
    _trt__SetOSDResponse answer;
    soap_default__trt__SetOSDResponse(context, &answer);
    int result =
        request.run([&] { return soap_call___trt__SetOSD(context, client->mediaXaddr, nullptr, &query, answer); });
    // Whether the call was retried only picks the log text; the result is returned the same way in
    // both cases.
    if (result != SOAP_OK) {
        KBD_LOG_ERR("%s", request.retried() ? "onvifInitSoapHeader one\n" : "onvifInitSoapHeader two\n");
        KBD_LOG_ERR("FAIL \r\n");
        ONVIF_LOG_CALL_ERROR(request, "onvifSetOsdDisplay");
        return request.error();
    }
    KBD_LOG_INFO("digestAuthenticationSuccess \r\n");
    return 0;
}
