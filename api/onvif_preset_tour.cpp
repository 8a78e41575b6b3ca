// PTZ preset tours and tracks: reading the camera's tours and their options,
// writing and starting a tour the user defined.
#include <cstring>

#include "onvif_client_api.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

namespace {

// Copies only what the answer holds: an absent optional element leaves its field untouched. The
// spot therefore has to arrive zeroed, which the memset in onvifGetPresetTours takes care of, so a
// missing speed reads as 0 and a missing token as an empty string.
void fillSpot(PresetTourSpot *spot, const tt__PTZPresetTourSpot &answer)
{
    // One number stands for the whole speed: pan's x is kept, while y and the zoom speed are
    // dropped. A spot with x 0.5 and y 0.2 is held as 0.5, and makeSpots would send that 0.5 for
    // all three axes.
    if (answer.Speed && answer.Speed->PanTilt)
        spot->speed = answer.Speed->PanTilt->x;
    // The stay time stands on its own: a spot without a speed still has one.
    if (answer.StayTime)
        spot->stayTime = *answer.StayTime;
    // In the ONVIF schema a spot may point to the home position or to coordinates instead of a
    // preset. Such a spot still takes its place in the list, with an empty token.
    if (answer.PresetDetail && answer.PresetDetail->PresetToken)
        safeCopyField(spot->presetToken, answer.PresetDetail->PresetToken);
}

// Like fillSpot, this counts on a zeroed target, since a nameless or tokenless tour leaves those
// fields alone. The tour's status, autostart flag and starting condition are not kept.
void fillTour(PresetTourInfo *tour, const tt__PresetTour &answer)
{
    if (answer.Name)
        safeCopyField(tour->tourName, answer.Name);
    if (answer.token)
        safeCopyField(tour->tourToken, answer.token);
    // The count comes from the camera, so it is forced into the range of the fixed array: a
    // negative one becomes 0, and one of ONVIF_MAX_TOUR_SPOTS + 3 keeps the first
    // ONVIF_MAX_TOUR_SPOTS spots and drops the last three.
    int spots = answer.__sizeTourSpot > 0 ? answer.__sizeTourSpot : 0;
    if (spots > ONVIF_MAX_TOUR_SPOTS)
        spots = ONVIF_MAX_TOUR_SPOTS;
    // The clamped count is stored, not the reported one, so loops such as the one in logTours can
    // use it directly as the bound of the spots array.
    tour->presetNumInTour = spots;
    for (int j = 0; j < spots; j++)
        fillSpot(&tour->spots[j], answer.TourSpot[j]);
}

// Prints the client's own copy rather than the camera's answer, so cut strings and dropped spots
// show as they were stored. It must run after presetTourCount is set.
void logTours(const OnvifClient *client)
{
    KBD_LOG_INFO("============= Recvice GetPresetTours total=%d: =============\n", client->presetTourCount);
    for (int i = 0; i < client->presetTourCount; i++) {
        const PresetTourInfo &tour = client->presetTours[i];
        // Tours are numbered from 1 here but spots from 0 below: the first spot of the first tour
        // appears under tour Num = 1 as preset Num = 0.
        KBD_LOG_INFO("=======tour Num = %d\n", i + 1);
        KBD_LOG_INFO("tourName        = %s\n", tour.tourName);
        KBD_LOG_INFO("tourToken       = %s\n", tour.tourToken);
        for (int j = 0; j < tour.presetNumInTour; j++) {
            KBD_LOG_INFO("  =======preset Num = %d\n", j);
            KBD_LOG_INFO("  presetToken   = %s\n", tour.spots[j].presetToken);
            KBD_LOG_INFO("  speed         = %f\n", static_cast<double>(tour.spots[j].speed));
            KBD_LOG_INFO("  stayTime      = %lld\n", static_cast<long long>(tour.spots[j].stayTime));
        }
        KBD_LOG_INFO("\n");
    }
    KBD_LOG_INFO("\n");
}

// The tour's spots as the camera gets them: the spot's preset, its speed for
// pan, tilt and zoom alike, and its stay time.
tt__PTZPresetTourSpot *makeSpots(OnvifRequest &request, const OnvifPresetTour *tour, int count)
{
    soap *context = request.context();
    // An empty tour has no array at all, which matches the __sizeTourSpot of 0 that
    // onvifModifyPresetTour sends with it.
    if (count == 0)
        return nullptr;
    // The array and everything hung on it below is allocated in the soap context, so nobody frees
    // it by hand and it must not be used after that context is cleaned up.
    tt__PTZPresetTourSpot *spots = soap_new_tt__PTZPresetTourSpot(context, count);
    for (int j = 0; j < count; j++) {
        const PresetTourSpot &source = tour->spots[j];
        tt__PTZPresetTourSpot &spot = spots[j];
        soap_default_tt__PTZPresetTourSpot(context, &spot);
        spot.PresetDetail = soap_new_tt__PTZPresetTourPresetDetail(context);
        spot.PresetDetail->PresetToken = request.text(source.presetToken, ONVIF_TOKEN_LEN);
        // The single stored speed fans out to three values: a speed of 0.5 gives pan 0.5, tilt 0.5
        // and zoom 0.5.
        spot.Speed = soap_new_tt__PTZSpeed(context);
        spot.Speed->PanTilt = soap_new_tt__Vector2D(context);
        spot.Speed->PanTilt->x = source.speed;
        spot.Speed->PanTilt->y = source.speed;
        spot.Speed->Zoom = soap_new_tt__Vector1D(context);
        spot.Speed->Zoom->x = source.speed;
        // An optional element is a pointer in gSOAP, so the value needs storage of its own that
        // lasts until the call. The memory comes uninitialised and is filled right after. A stay
        // time of 0 is sent as an explicit 0, not left out.
        spot.StayTime = static_cast<LONG64 *>(soap_malloc(context, sizeof(LONG64)));
        *spot.StayTime = source.stayTime;
    }
    return spots;
}

} // namespace

// Refreshes the tour list kept in the client. Run it before onvifGetPresetTourOptions, which takes
// its tour token from the first entry, and after creating, changing or removing a tour, since
// those calls leave this list as it was.
int32_t onvifGetPresetTours(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__GetPresetTours query;
    soap_default__tptz__GetPresetTours(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    _tptz__GetPresetToursResponse answer;
    soap_default__tptz__GetPresetToursResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__GetPresetTours",
                         soap_call___tptz__GetPresetTours(context, client->ptzXaddr, nullptr, &query, answer));
    // Same clamping as for the spots: a negative count becomes 0, and tours beyond
    // ONVIF_MAX_PRESET_TOURS are dropped.
    int count = answer.__sizePresetTour > 0 ? answer.__sizePresetTour : 0;
    if (count > ONVIF_MAX_PRESET_TOURS)
        count = ONVIF_MAX_PRESET_TOURS;
    // The camera's tours replace the old ones whole: no stale name, token or spot survives.
    memset(client->presetTours, 0, sizeof client->presetTours);
    // The strings are copied into the client's fixed fields because the answer's own memory
    // belongs to the soap context and goes with it.
    for (int i = 0; i < count; i++)
        fillTour(&client->presetTours[i], answer.PresetTour[i]);
    client->presetTourCount = count;
    logTours(client);
    return 0;
}

// Asks for the limits that apply to the first known tour and keeps them in
// client->presetTourOptions. It needs an earlier onvifGetPresetTours that found at least one tour.
int32_t onvifGetPresetTourOptions(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__GetPresetTourOptions query;
    soap_default__tptz__GetPresetTourOptions(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    // With no tours the memset in onvifGetPresetTours has left this token empty. Nothing is sent
    // then, the stored options stay as they were, and the result is still 0, so a 0 does not prove
    // that fresh limits arrived.
    if (!client->presetTours[0].tourToken[0]) {
        KBD_LOG_ERR("prestTour[0] token NULL\n");
        KBD_LOG_ERR("soap_call___tptz__GetPresetTourOptions error no=%d %s %s\n", 0, onvifLogText(nullptr),
                    onvifLogText(nullptr));
        return 0;
    }
    query.PresetTourToken = request.text(client->presetTours[0].tourToken, ONVIF_TOKEN_LEN);
    _tptz__GetPresetTourOptionsResponse answer;
    soap_default__tptz__GetPresetTourOptionsResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__GetPresetTourOptions",
                         soap_call___tptz__GetPresetTourOptions(context, client->ptzXaddr, nullptr, &query, answer));
    // The options are updated in place and not cleared first: when the answer lacks the stay time
    // or a position space, the earlier range remains.
    OnvifPresetTourOptions &options = client->presetTourOptions;
    if (answer.Options && answer.Options->TourSpot) {
        const tt__PTZPresetTourSpotOptions *spot = answer.Options->TourSpot;
        if (const tt__PTZPresetTourPresetDetailOptions *detail = spot->PresetDetail) {
            if (detail->PanTiltPositionSpace) {
                onvifKeepRange(options.panTiltXRange, detail->PanTiltPositionSpace->XRange);
                onvifKeepRange(options.panTiltYRange, detail->PanTiltPositionSpace->YRange);
            }
            if (detail->ZoomPositionSpace)
                onvifKeepRange(options.zoomRange, detail->ZoomPositionSpace->XRange);
        }
        if (spot->StayTime) {
            // Ranges are stored as minimum, then maximum: limits of 5 and 60 become [5 60].
            options.stayTimeRange[0] = spot->StayTime->Min;
            options.stayTimeRange[1] = spot->StayTime->Max;
        }
    }
    KBD_LOG_INFO("============= GetPresetTourOptions success =============\n");
    KBD_LOG_INFO("presetTourOptions.panTiltXRange    = [%f %f]\n", options.panTiltXRange[0], options.panTiltXRange[1]);
    KBD_LOG_INFO("presetTourOptions.panTiltYRange    = [%f %f]\n", options.panTiltYRange[0], options.panTiltYRange[1]);
    KBD_LOG_INFO("presetTourOptions.zoomRange        = [%f %f]\n", options.zoomRange[0], options.zoomRange[1]);
    KBD_LOG_INFO("presetTourOptions.stayTimeRange    = [%lld %lld]\n", static_cast<long long>(options.stayTimeRange[0]),
                 static_cast<long long>(options.stayTimeRange[1]));
    KBD_LOG_INFO("\n");
    return 0;
}

// Has the camera add a new tour. The new token goes only to the log, so onvifGetPresetTours must
// run before the tour can be found in the client and filled through onvifModifyPresetTour.
int32_t onvifCreatePresetTour(OnvifClient *client)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__CreatePresetTour query;
    soap_default__tptz__CreatePresetTour(context, &query);
    // Creating and removing name the first profile, while the calls that read, change and start
    // tours name the selected one.
    query.ProfileToken = request.text(onvifPtzProfile(client, ONVIF_PTZ_PROFILE_FIRST).token, ONVIF_TOKEN_LEN);
    _tptz__CreatePresetTourResponse answer;
    soap_default__tptz__CreatePresetTourResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__CreatePresetTour",
                         soap_call___tptz__CreatePresetTour(context, client->ptzXaddr, nullptr, &query, answer));
    KBD_LOG_INFO("============= CreatePresetTour success =============\n");
    KBD_LOG_INFO("preset tour token  =  %s\n", onvifLogText(answer.PresetTourToken));
    return 0;
}

// Sends the caller's complete spot list for the tour named by tourToken. It does not start the
// tour; that is left to onvifOperatePresetTour.
int32_t onvifModifyPresetTour(OnvifClient *client, const OnvifPresetTour *tour)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    // makeSpots reads this many entries of the fixed spots array, so the count is checked before
    // use. Unlike a camera's count it is refused rather than clamped: 0 and ONVIF_MAX_TOUR_SPOTS
    // pass, while -1 and ONVIF_MAX_TOUR_SPOTS + 1 return -1.
    if (!tour || tour->presetNumInTour < 0 || tour->presetNumInTour > ONVIF_MAX_TOUR_SPOTS)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__ModifyPresetTour query;
    soap_default__tptz__ModifyPresetTour(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    tt__PresetTour *presetTour = soap_new_tt__PresetTour(context);
    presetTour->token = request.text(tour->tourToken, ONVIF_TOKEN_LEN);
    // A null name is left out of the request, so the caller's tourName has no effect here.
    presetTour->Name = nullptr;
    // The schema demands a status even in a request, so an idle one is supplied.
    presetTour->Status = soap_new_tt__PTZPresetTourStatus(context);
    presetTour->Status->State = tt__PTZPresetTourState__Idle;
    presetTour->AutoStart = false;
    // Mandatory in the schema; its empty form starts the tour on request only.
    presetTour->StartingCondition = soap_new_tt__PTZPresetTourStartingCondition(context);
    // The size and the array must agree, as gSOAP reads exactly this many elements from TourSpot.
    // Both come from the same checked count.
    presetTour->__sizeTourSpot = tour->presetNumInTour;
    presetTour->TourSpot = makeSpots(request, tour, tour->presetNumInTour);
    query.PresetTour = presetTour;
    _tptz__ModifyPresetTourResponse answer;
    soap_default__tptz__ModifyPresetTourResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__ModifyPresetTour",
                         soap_call___tptz__ModifyPresetTour(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

// Only ever starts a tour. Of the caller's structure just the token is read, so the spots have to
// be on the camera already, through onvifModifyPresetTour.
int32_t onvifOperatePresetTour(OnvifClient *client, const OnvifPresetTour *tour)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!tour)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__OperatePresetTour query;
    soap_default__tptz__OperatePresetTour(context, &query);
    query.ProfileToken = onvifLoggedProfileToken(request, onvifPtzProfile(client, ONVIF_PTZ_PROFILE_SELECTED));
    query.PresetTourToken = request.text(tour->tourToken, ONVIF_TOKEN_LEN);
    query.Operation = tt__PTZPresetTourOperation__Start;
    _tptz__OperatePresetTourResponse answer;
    soap_default__tptz__OperatePresetTourResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__OperatePresetTour",
                         soap_call___tptz__OperatePresetTour(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

// Deletes the tour on the camera alone. The entry in client->presetTours stays until the next
// onvifGetPresetTours.
int32_t onvifRemovePresetTour(OnvifClient *client, const OnvifPresetTour *tour)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!tour)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__RemovePresetTour query;
    soap_default__tptz__RemovePresetTour(context, &query);
    query.ProfileToken = request.text(onvifPtzProfile(client, ONVIF_PTZ_PROFILE_FIRST).token, ONVIF_TOKEN_LEN);
    query.PresetTourToken = request.text(tour->tourToken, ONVIF_TOKEN_LEN);
    _tptz__RemovePresetTourResponse answer;
    soap_default__tptz__RemovePresetTourResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__RemovePresetTour",
                         soap_call___tptz__RemovePresetTour(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}

// Starts a track, which is identified by the name field of the OnvifPreset; its token field is not
// read.
int32_t onvifOperateTrack(OnvifClient *client, const OnvifPreset *track)
{
    ONVIF_REQUIRE_SERVICE(client, ptzXaddr);
    if (!track)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    soap *context = request.context();
    _tptz__OperateTrack query;
    soap_default__tptz__OperateTrack(context, &query);
    query.ProfileToken = request.text(onvifPtzProfile(client, ONVIF_PTZ_PROFILE_FIRST).token, ONVIF_TOKEN_LEN);
    query.TrackToken = request.text(track->name, ONVIF_TOKEN_LEN);
    // The operation is plain text in this request, unlike the enum value used for preset tours.
    query.Operation = request.text("Start", ONVIF_TOKEN_LEN);
    _tptz__OperateTrackResponse answer;
    soap_default__tptz__OperateTrackResponse(context, &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tptz__OperateTrack",
                         soap_call___tptz__OperateTrack(context, client->ptzXaddr, nullptr, &query, answer));
    return 0;
}
