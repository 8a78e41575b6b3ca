// PTZ service requests: continuous moves and stops, the node's limits,
// presets and the home position.
#include <cstring>

#include "onvif_client_api.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

// Starts a movement on one axis group, chosen by mode. No timeout is put in the request, so the
// movement should be ended with the matching stop call, onvifPtzStop or onvifPtzStopAll.
int32_t onvifContinuousMove(OnvifClient *client, const PtzSpeed *speed, int32_t mode)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!speed)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    // Past this check the code knows just two cases, and its else branch means zoom. Without the
    // check an unknown mode would be sent as a zoom movement.
    if (mode != ONVIF_PTZ_MODE_PANTILT && mode != ONVIF_PTZ_MODE_ZOOM)
        return -1;
    soap *context = request.context();
    KBD_LOG_INFO("info->device.capabilities.ioCount : %d \r\n", client->ioCount);
    _tptz__ContinuousMove query;
    soap_default__tptz__ContinuousMove(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    // Only the chosen axis group gets a vector; the other pointer stays null and is left out of
    // the request.
    query.Velocity = soap_new_tt__PTZSpeed(context);
    if (mode == ONVIF_PTZ_MODE_PANTILT) {
        query.Velocity->PanTilt = soap_new_tt__Vector2D(context);
        query.Velocity->PanTilt->x = speed->x;
        query.Velocity->PanTilt->y = speed->y;
    } else {
        query.Velocity->Zoom = soap_new_tt__Vector1D(context);
        // Zoom has a single axis and takes its speed from x: a speed of x 0.3 and y 0.9 zooms at
        // 0.3.
        query.Velocity->Zoom->x = speed->x;
    }
    _tptz__ContinuousMoveResponse answer;
    soap_default__tptz__ContinuousMoveResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__ContinuousMove",
                         soap_call___tptz__ContinuousMove(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

// Uses both parts of the speed, x for pan and y for tilt.
int32_t onvifPanTiltMove(OnvifClient *client, const PtzSpeed *speed)
{
    return onvifContinuousMove(client, speed, ONVIF_PTZ_MODE_PANTILT);
}

// Callers must put the zoom speed into x, as y is ignored in this mode.
int32_t onvifZoomMove(OnvifClient *client, const PtzSpeed *speed)
{
    return onvifContinuousMove(client, speed, ONVIF_PTZ_MODE_ZOOM);
}

namespace {

// Common end of onvifPtzStop and onvifPtzStopAll. It does not check for the PTZ service itself, so
// a caller must do that first, as both do.
int32_t sendStop(OnvifClient *client, bool panTilt, bool zoom)
{
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__Stop query;
    soap_default__tptz__Stop(context, &query);
    query.ProfileToken = request.text(onvifPtzProfile(client, ONVIF_PTZ_PROFILE_FIRST).token, ONVIF_TOKEN_LEN);
    // A Stop that leaves an axis out stops that axis too: the one still held
    // (pan while the zoom key is released, zoom while the joystick returns) is
    // named false.
    query.PanTilt = onvifBool(context, panTilt);
    query.Zoom = onvifBool(context, zoom);
    _tptz__StopResponse answer;
    soap_default__tptz__StopResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__Stop",
                         soap_call___tptz__Stop(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

} // namespace

// Stops one axis group and leaves the other running. The mode becomes two flags for sendStop:
// pan-tilt gives true and false, zoom gives false and true.
int32_t onvifPtzStop(OnvifClient *client, int32_t mode)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    // An unknown mode would make both comparisons below false and send a Stop that names no axis
    // to stop, so it is refused here.
    if (mode != ONVIF_PTZ_MODE_PANTILT && mode != ONVIF_PTZ_MODE_ZOOM)
        return -1;
    return sendStop(client, mode == ONVIF_PTZ_MODE_PANTILT, mode == ONVIF_PTZ_MODE_ZOOM);
}

int32_t onvifPanTiltStop(OnvifClient *client)
{
    return onvifPtzStop(client, ONVIF_PTZ_MODE_PANTILT);
}

int32_t onvifZoomStop(OnvifClient *client)
{
    return onvifPtzStop(client, ONVIF_PTZ_MODE_ZOOM);
}

// Names both axes true in a single request, for when it is not known which of them is moving.
int32_t onvifPtzStopAll(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    return sendStop(client, true, true);
}

// Reads the camera's PTZ limits into client->ptzNodes. Only the first node is used, and optional
// parts that it lacks keep the values of an earlier call.
int32_t onvifGetNodes(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__GetNodes query;
    // No profile token is set, because this request concerns the device's PTZ nodes and not one
    // media profile.
    soap_default__tptz__GetNodes(context, &query);
    _tptz__GetNodesResponse answer;
    soap_default__tptz__GetNodesResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__GetNodes",
                         soap_call___tptz__GetNodes(context, client->ptzXaddr, nullptr, &query, answer));
    // An answer without nodes counts as success, but leaves client->ptzNodes untouched and skips
    // the log below.
    if (answer.__sizePTZNode < 1 || !answer.PTZNode)
        return 0;
    const tt__PTZNode &node = answer.PTZNode[0];
    OnvifPtzNodes &nodes = client->ptzNodes;
    if (const tt__PTZSpaces *spaces = node.SupportedPTZSpaces) {
        // Both the size and the pointer are checked before element 0 is read. A node may list
        // several velocity spaces; the first one supplies the limits.
        if (spaces->__sizeContinuousPanTiltVelocitySpace > 0 && spaces->ContinuousPanTiltVelocitySpace) {
            const tt__Space2DDescription &space = spaces->ContinuousPanTiltVelocitySpace[0];
            // Each range is optional by itself, so pan limits can be updated while the tilt limits
            // keep their earlier values.
            if (space.XRange) {
                nodes.continuousMovePanTiltX.xMin = space.XRange->Min;
                nodes.continuousMovePanTiltX.xMax = space.XRange->Max;
            }
            if (space.YRange) {
                nodes.continuousMovePanTiltY.yMin = space.YRange->Min;
                nodes.continuousMovePanTiltY.yMax = space.YRange->Max;
            }
        }
        // Zoom has one dimension, so its space carries an XRange only, kept as a pair of minimum
        // and maximum.
        if (spaces->__sizeContinuousZoomVelocitySpace > 0 && spaces->ContinuousZoomVelocitySpace)
            onvifKeepRange(nodes.continuousMoveZoom, spaces->ContinuousZoomVelocitySpace[0].XRange);
    }
    nodes.maxPresetNumber = node.MaximumNumberOfPresets;
    nodes.homeSupport = node.HomeSupported ? 1 : 0;
    // This is the number the camera reports, and it can exceed what is stored. With
    // ONVIF_MAX_AUX_COMMANDS + 2 reported, the array holds ONVIF_MAX_AUX_COMMANDS entries, so code
    // that walks it must apply that bound as well.
    nodes.maxAuxiliaryCommands = node.__sizeAuxiliaryCommands > 0 ? node.__sizeAuxiliaryCommands : 0;
    // Clears the old commands, so that a shorter list leaves none of them behind.
    memset(nodes.auxiliaryCommands, 0, sizeof nodes.auxiliaryCommands);
    int stored = nodes.maxAuxiliaryCommands < ONVIF_MAX_AUX_COMMANDS ? nodes.maxAuxiliaryCommands : ONVIF_MAX_AUX_COMMANDS;
    for (int i = 0; i < stored; i++)
        safeCopyField(nodes.auxiliaryCommands[i], node.AuxiliaryCommands[i]);
    // The tour limit sits two optional levels deep; a node without the extension keeps the
    // previous maxPresetTourNumber.
    if (node.Extension && node.Extension->SupportedPresetTour)
        nodes.maxPresetTourNumber = node.Extension->SupportedPresetTour->MaximumNumberOfPresetTours;

    KBD_LOG_INFO("============= Recvice GetNodes: =============\n");
    KBD_LOG_INFO("continuousMovePanTiltX = [%f %f]\n", nodes.continuousMovePanTiltX.xMin,
                 nodes.continuousMovePanTiltX.xMax);
    KBD_LOG_INFO("continuousMovePanTiltY = [%f %f]\n", nodes.continuousMovePanTiltY.yMin,
                 nodes.continuousMovePanTiltY.yMax);
    KBD_LOG_INFO("continuousMoveZoom     = [%f %f]\n", nodes.continuousMoveZoom[0], nodes.continuousMoveZoom[1]);
    KBD_LOG_INFO("maxPresetNumber        = %d\n", nodes.maxPresetNumber);
    KBD_LOG_INFO("homeSupport            = %d\n", nodes.homeSupport);
    KBD_LOG_INFO("maxPresetTourNumber    = %d\n", nodes.maxPresetTourNumber);
    KBD_LOG_INFO("maxAuxiliaryCommands   = %d\n", nodes.maxAuxiliaryCommands);
    // Runs to the stored number, not to maxAuxiliaryCommands, which may lie past the end of the
    // array.
    for (int i = 0; i < stored; i++)
        KBD_LOG_INFO("AuxiliaryCommands      = %s\n", nodes.auxiliaryCommands[i]);
    KBD_LOG_INFO("\n");
    return 0;
}

// Refreshes the preset list kept in the client. The calls that create, overwrite or remove presets
// do not touch that list, so run this after them.
int32_t onvifGetPresets(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__GetPresets query;
    soap_default__tptz__GetPresets(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    _tptz__GetPresetsResponse answer;
    soap_default__tptz__GetPresetsResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__GetPresets",
                         soap_call___tptz__GetPresets(context, client->ptzXaddr, nullptr, &query, answer));
    // Keeps the index within the client's array: a negative count becomes 0 and presets beyond
    // ONVIF_MAX_PRESETS are dropped.
    int count = answer.__sizePreset > 0 ? answer.__sizePreset : 0;
    if (count > ONVIF_MAX_PRESETS)
        count = ONVIF_MAX_PRESETS;
    // The camera's list replaces the old one whole: no deleted preset's token survives.
    memset(client->presets, 0, sizeof client->presets);
    // A preset without a name or token still takes its slot, with that field empty after the
    // memset, so the positions follow the camera's order.
    for (int i = 0; i < count; i++) {
        if (answer.Preset[i].Name)
            safeCopyField(client->presets[i].name, answer.Preset[i].Name);
        if (answer.Preset[i].token)
            safeCopyField(client->presets[i].token, answer.Preset[i].token);
    }
    client->presetCount = count;
    return 0;
}

namespace {

// SetPreset with either a name (create) or a token (overwrite); the answer's
// token goes to *newToken when given.
int32_t setPreset(OnvifClient *client, const char *name, const char *token, char (*newToken)[ONVIF_TOKEN_LEN],
                  const char *successLine)
{
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__SetPreset query;
    soap_default__tptz__SetPreset(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    // A null member is left out of the request, and that decides the meaning: without a token the
    // camera creates a preset at its current position, with one it overwrites the preset of that
    // token.
    query.PresetName = name ? request.text(name, ONVIF_TOKEN_LEN) : nullptr;
    query.PresetToken = token ? request.text(token, ONVIF_TOKEN_LEN) : nullptr;
    _tptz__SetPresetResponse answer;
    soap_default__tptz__SetPresetResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__SetPreset",
                         soap_call___tptz__SetPreset(context, client->ptzXaddr, nullptr, &query, answer));
    // If the answer brings no token, the result is still 0, but *newToken keeps its old content
    // and no success line is logged.
    if (answer.PresetToken) {
        // The parameter points to a whole array rather than to a char, so *newToken still carries
        // its size of ONVIF_TOKEN_LEN for the copy. Overwriting passes null, as the caller already
        // has the token.
        if (newToken)
            safeCopyField(*newToken, answer.PresetToken);
        KBD_LOG_INFO("%s", successLine);
        KBD_LOG_INFO("preset token  =  %s\n", answer.PresetToken);
    }
    return 0;
}

// GotoPreset and RemovePreset: the selected profile and the preset's token,
// nothing read back.
template <typename Query, typename Answer>
int32_t presetCommand(OnvifClient *client, const char *presetToken, const char *callName,
                      void (*defaultQuery)(soap *, Query *), void (*defaultAnswer)(soap *, Answer *),
                      int (*call)(soap *, const char *, const char *, Query *, Answer &))
{
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    // Both types are deduced from the gSOAP functions passed in. The signature of call ties them
    // together, so mixing the functions of two operations does not compile.
    Query query;
    defaultQuery(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    query.PresetToken = request.text(presetToken, ONVIF_TOKEN_LEN);
    Answer answer;
    defaultAnswer(context, &answer);
    ONVIF_CALL_OR_RETURN(request, callName, call(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

} // namespace

// Takes the name from the preset and writes the camera's token back into the same structure, which
// is why it is not const. That token is what the goto, modify and remove calls need later.
int32_t onvifCreatePreset(OnvifClient *client, OnvifPreset *preset)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!preset)
        return -1;
    return setPreset(client, preset->name, nullptr, &preset->token,
                     "============= CreatePreset success =============\n");
}

// Moves an existing preset to the camera's current position. Only the token is sent, so a changed
// name in the structure does not reach the camera.
int32_t onvifModifyPreset(OnvifClient *client, const OnvifPreset *preset)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!preset)
        return -1;
    return setPreset(client, nullptr, preset->token, nullptr, "============= ModifyPreset success =============\n");
}

// Needs just the token. No speed is given, which leaves the choice to the camera.
int32_t onvifGotoPreset(OnvifClient *client, const OnvifPreset *preset)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!preset)
        return -1;
    return presetCommand(client, preset->token, "soap_call___tptz__GotoPreset", soap_default__tptz__GotoPreset,
                         soap_default__tptz__GotoPresetResponse, soap_call___tptz__GotoPreset);
}

// Deletes the preset on the camera; its entry in client->presets stays until onvifGetPresets runs
// again.
int32_t onvifRemovePreset(OnvifClient *client, const OnvifPreset *preset)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!preset)
        return -1;
    return presetCommand(client, preset->token, "soap_call___tptz__RemovePreset", soap_default__tptz__RemovePreset,
                         soap_default__tptz__RemovePresetResponse, soap_call___tptz__RemovePreset);
}

// Makes the camera's current position its home. The homeSupport value read by onvifGetNodes is not
// consulted, so a caller who cares has to look at it first.
int32_t onvifSetHomePosition(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__SetHomePosition query;
    soap_default__tptz__SetHomePosition(context, &query);
    query.ProfileToken = request.text(onvifPtzProfile(client, ONVIF_PTZ_PROFILE_FIRST).token, ONVIF_TOKEN_LEN);
    _tptz__SetHomePositionResponse answer;
    soap_default__tptz__SetHomePositionResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__SetHomePosition",
                         soap_call___tptz__SetHomePosition(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

// Sends the camera back to its home position, without a speed of its own in the request.
int32_t onvifGotoHomePosition(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__GotoHomePosition query;
    soap_default__tptz__GotoHomePosition(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    _tptz__GotoHomePositionResponse answer;
    soap_default__tptz__GotoHomePositionResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__GotoHomePosition",
                         soap_call___tptz__GotoHomePosition(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

// Passes the text on without comparing it with the auxiliaryCommands list from onvifGetNodes; that
// list shows which commands the camera announces.
int32_t onvifSendAuxiliaryCommand(OnvifClient *client, const char *command)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!command)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__SendAuxiliaryCommand query;
    soap_default__tptz__SendAuxiliaryCommand(context, &query);
    query.ProfileToken = request.text(onvifPtzProfile(client, ONVIF_PTZ_PROFILE_FIRST).token, ONVIF_TOKEN_LEN);
    // The command has a length limit of its own, 64, instead of the ONVIF_TOKEN_LEN used for
    // tokens and names.
    query.AuxiliaryData = request.text(command, 64);
    _tptz__SendAuxiliaryCommandResponse answer;
    soap_default__tptz__SendAuxiliaryCommandResponse(context, &answer);
    // The camera's reply to the command is not handed on; the caller sees only the result code.
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__SendAuxiliaryCommand",
                         soap_call___tptz__SendAuxiliaryCommand(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}
