// The vendor pattern extension ("/onvif/onvif_ext") and the thermal extension
// ("/onvif/calorview").
#include <cstring>

#include "onvif_client_api.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

namespace {

// The null test comes first so the status is never read through a null client. Callers turn false
// into -1 before they build a request.
bool extensionEnabled(const OnvifClient *client)
{
    return client && client->extensionStatus == ONVIF_EXTENSION_ENABLED;
}

// One pattern command: the single element PatternToken, sent by the generated call.
int32_t patternCommand(OnvifClient *client, const OnvifPreset *pattern, const char *callName,
                       int (*call)(soap *, const char *, const char *, ns1__PatternRequest *, ns1__PatternResponse &))
{
    // A disabled extension and a missing pattern both give -1, so the return value alone does not
    // tell a caller which it was.
    if (!extensionEnabled(client) || !pattern)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    // All four commands share this request and answer type. That is what lets the generated
    // function come in as a plain function pointer.
    ns1__PatternRequest query;
    soap_default_ns1__PatternRequest(context, &query);
    // The token on the wire comes from the preset's name field, so a caller puts the pattern's
    // token there.
    query.PatternToken = request.text(pattern->name, ONVIF_TOKEN_LEN);
    ns1__PatternResponse answer;
    soap_default_ns1__PatternResponse(context, &answer);
    // The call name travels beside the function pointer because a pointer cannot yield its own
    // name for the log.
    ONVIF_CALL_OR_RETURN(request, callName, call(context, client->extensionXaddr, nullptr, &query, answer));
    return 0;
}

} // namespace

int32_t onvifGetPatternsHik(OnvifClient *client)
{
    if (!extensionEnabled(client))
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _ns1__GetPatterns query;
    soap_default__ns1__GetPatterns(context, &query);
    // Patterns are requested for the first profile, whichever channel the record is set to.
    query.ProfileToken = onvifLoggedProfileToken(request, client->profiles[0]);
    _ns1__GetPatternsResponse answer;
    soap_default__ns1__GetPatternsResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___ns1__GetPatterns",
                         soap_call___ns1__GetPatterns(context, client->extensionXaddr, nullptr, &query, answer));
    // A negative size counts as none, and a size above the table is cut without a log line: -1
    // gives 0, and ONVIF_MAX_PATTERNS + 3 gives ONVIF_MAX_PATTERNS.
    int count = answer.__sizePattern > 0 ? answer.__sizePattern : 0;
    if (count > ONVIF_MAX_PATTERNS)
        count = ONVIF_MAX_PATTERNS;
    // The camera's list replaces the old one whole.
    memset(client->patternTokens, 0, sizeof client->patternTokens);
    // A pattern without a token keeps its zeroed slot and still counts. If the second of three has
    // none, patternCount is 3 and patternTokens[1] is empty.
    for (int i = 0; i < count; i++)
        if (answer.Pattern[i].token)
            safeCopyField(client->patternTokens[i], answer.Pattern[i].token);
    client->patternCount = count;
    KBD_LOG_INFO("============= GetPatternsHik success %d =============\n", count);
    for (int i = 0; i < count; i++)
        KBD_LOG_INFO("pattern token   = %s\n", client->patternTokens[i]);
    KBD_LOG_INFO("\n");
    return 0;
}

int32_t onvifStartRecordPatternHik(OnvifClient *client, const OnvifPreset *pattern)
{
    return patternCommand(client, pattern, "soap_call___ns1__StartRecordPattern", soap_call___ns1__StartRecordPattern);
}

int32_t onvifStopRecordPatternHik(OnvifClient *client, const OnvifPreset *pattern)
{
    return patternCommand(client, pattern, "soap_call___ns1__StopRecordPattern", soap_call___ns1__StopRecordPattern);
}

int32_t onvifRunPatternHik(OnvifClient *client, const OnvifPreset *pattern)
{
    return patternCommand(client, pattern, "soap_call___ns1__RunPattern", soap_call___ns1__RunPattern);
}

int32_t onvifStopPatternHik(OnvifClient *client, const OnvifPreset *pattern)
{
    return patternCommand(client, pattern, "soap_call___ns1__StopPattern", soap_call___ns1__StopPattern);
}

// The mode is only logged, not kept in the client, so a caller learns no more than success or
// failure. This request depends on the thermal address and not on the extension status the pattern
// calls check.
int32_t onvifThermalGetZoomMode(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, thermalXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _thermal__GetZoomMode query;
    soap_default__thermal__GetZoomMode(context, &query);
    _thermal__GetZoomModeResponse answer;
    soap_default__thermal__GetZoomModeResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___thermal__GetZoomMode",
                         soap_call___thermal__GetZoomMode(context, client->thermalXaddr, nullptr, &query, answer));
    KBD_LOG_INFO("ZoomSyncMode = %d\r\n", static_cast<int>(answer.ZoomSyncMode));
    return 0;
}
