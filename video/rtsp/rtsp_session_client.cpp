/*
 * Reply handlers free their result string, then send or schedule the next step, so the session
 * advances as answers arrive. clientState holds the session, the track being set up and the
 * timers, while the owner receives the events and keeps the decoded parameter sets. A non-null
 * sink marks a track that is still running; the closed-connection, track-end and shutdown paths
 * rely on this mark to see whether anything is left to end. shutdownRtspSession joins the client
 * thread before it touches the session.
 */
#include "rtsp_session_client.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "my_rtsp_client_internal.h"
#include "rtp_source.h"
#include "rtsp_frame_sink.h"
#include "rtsp_media_session.h"

namespace {
// The cast is unchecked: the handlers below may only be given to requests of an ourRTSPClient.
ourRTSPClient *sessionClient(RtspClient *client) { return static_cast<ourRTSPClient *>(client); }

void freeResult(char *resultString) { free(resultString); }

// Base64 text into owned bytes, trailing zero bytes trimmed.
bool decodeBase64(const std::string &text, uint8_t **bytes, int32_t *length)
{
    gsize size = 0;
    guchar *decoded = g_base64_decode(text.c_str(), &size);
    // Bytes 68 CE 00 00 shrink to a length of 2. Text that decodes to nothing but zeros counts as
    // a failure.
    while (size > 0 && decoded && decoded[size - 1] == 0) {
        size--;
    }
    if (!decoded || size == 0) {
        g_free(decoded);
        return false;
    }
    *bytes = static_cast<uint8_t *>(malloc(size));
    if (!*bytes) {
        g_free(decoded);
        return false;
    }
    // Copied out of GLib's block because the holders release the sets with free, while GLib's
    // memory goes back through g_free.
    memcpy(*bytes, decoded, size);
    *length = int32_t(size);
    g_free(decoded);
    return true;
}
} // namespace

StreamClientState::~StreamClientState()
{
    delete subsessionIterator;
    if (session) {
        // The timers carry the client's pointer, so they must be cancelled before the client is
        // gone. They are started only after PLAY, when a session exists.
        if (scheduler) {
            scheduler->unscheduleDelayedTask(durationTimer);
            scheduler->unscheduleDelayedTask(keepAliveTimer);
        }
        RtspMediaSession::close(session);
    }
}

ourRTSPClient *ourRTSPClient::createNew(RtspTaskScheduler &env, const char *url, MyRtspClient *owner,
                                        bool streamUsingTcp, int verbosity, const char *applicationName,
                                        uint16_t tunnelPort)
{
    return new ourRTSPClient(env, url, owner, streamUsingTcp, verbosity, applicationName, tunnelPort);
}

ourRTSPClient::ourRTSPClient(RtspTaskScheduler &env, const char *url, MyRtspClient *ownerHandle, bool usingTcp,
                             int verbosityLevel, const char *applicationName, uint16_t tunnelPort)
    : RtspClient(env, url, verbosityLevel, applicationName, tunnelPort), owner(ownerHandle), streamUsingTcp(usingTcp)
{
    // Lets the state's destructor cancel the timers without going through the client.
    clientState.scheduler = &env;
}

ourRTSPClient::~ourRTSPClient() = default;

void ourRTSPClient::connectionClosed()
{
    StreamClientState &state = clientState;
    if (!state.playing || !state.session) {
        return; // before PLAY the request that was waiting reported it
    }
    bool ended = false;
    for (size_t i = 0; i < state.session->subsessionCount(); i++) {
        RtspMediaSubsession &subsession = state.session->subsession(i);
        if (subsession.sink) {
            // Closing a sink clears its after-playing function, so handleTrackEnded does not run
            // for each track and the end is reported once, below.
            RtspMediaSink::close(subsession.sink);
            subsession.sink = nullptr;
            // A late BYE would otherwise report the end again.
            subsession.setByeHandler(nullptr, nullptr);
            ended = true;
        }
    }
    if (!ended) {
        return; // already ended (RTCP BYE, end of range)
    }
    // Nothing to keep alive: no new connection is opened for it.
    envir().unscheduleDelayedTask(state.keepAliveTimer);
    // No frame can come any more: the watchdog would only report the end a second
    // time, and the owner restarts its reconnect delay on every report.
    owner->streaming = 0;
    sendMyRtspEvent(owner, MY_RTSP_EVENT_STREAM_ENDED);
}

bool parseSdpParameterSets(const char *sdp, uint8_t **sps, int32_t *spsLength, uint8_t **pps, int32_t *ppsLength)
{
    const char *attribute = sdp ? strstr(sdp, "sprop-parameter-sets=") : nullptr;
    if (!attribute) {
        return false;
    }
    const char *text = strchr(attribute, '=') + 1;
    // The comma must lie inside this value: for "AAA;x,y" the value ends at 3 and the comma is at
    // 5, so the text is refused.
    const char *comma = strchr(text, ',');
    // The SPS runs to the comma; the PPS ends where the attribute's value does.
    if (!comma || strcspn(text, ";\r\n \t") < size_t(comma - text)) {
        return false;
    }
    std::string spsText(text, size_t(comma - text));
    // A further comma also ends the PPS, so additional sets in the list are ignored.
    std::string ppsText(comma + 1, strcspn(comma + 1, ",; \t\r\n"));
    uint8_t *newSps = nullptr, *newPps = nullptr;
    int32_t newSpsLength = 0, newPpsLength = 0;
    // Both are decoded before the old sets are touched, so a failure leaves the caller's sets as
    // they were. A failed decode leaves its pointer null, so only the SPS may need freeing.
    if (!decodeBase64(spsText, &newSps, &newSpsLength) || !decodeBase64(ppsText, &newPps, &newPpsLength)) {
        free(newSps);
        return false;
    }
    // The caller's pointers must be null or come from malloc.
    free(*sps);
    free(*pps);
    *sps = newSps;
    *pps = newPps;
    *spsLength = newSpsLength;
    *ppsLength = newPpsLength;
    return true;
}

bool parseSdpH265ParameterSets(const char *sdp, uint8_t **vps, int32_t *vpsLength, uint8_t **sps,
                               int32_t *spsLength, uint8_t **pps, int32_t *ppsLength)
{
    const char *const names[3] = {"sprop-vps=", "sprop-sps=", "sprop-pps="};
    uint8_t **targets[3] = {vps, sps, pps};
    int32_t *targetLengths[3] = {vpsLength, spsLength, ppsLength};
    uint8_t *sets[3] = {nullptr, nullptr, nullptr};
    int32_t lengths[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        // Each name is searched from the start of the text, so the three may come in any order.
        const char *value = sdp ? strstr(sdp, names[i]) : nullptr;
        if (value) {
            value += strlen(names[i]);
        }
        // A parameter's value ends at the next one; of a list of sets, the first is taken.
        if (!value || !decodeBase64(std::string(value, strcspn(value, ",; \t\r\n")), &sets[i], &lengths[i])) {
            // Frees what was decoded so far; the entries not reached are still null.
            for (uint8_t *set : sets) {
                free(set);
            }
            return false;
        }
    }
    // Reached only with all three decoded, so old and new sets are never mixed.
    for (int i = 0; i < 3; i++) {
        free(*targets[i]);
        *targets[i] = sets[i];
        *targetLengths[i] = lengths[i];
    }
    return true;
}

void handleOptionsReply(RtspClient *client, int resultCode, char *resultString)
{
    ourRTSPClient *rtsp = sessionClient(client);
    // A failed OPTIONS is not fatal: the flag keeps its value and DESCRIBE is sent anyway.
    if (resultCode == 0) {
        rtsp->owner->getParameterSupported = RtspClient::optionIsSupported("GET_PARAMETER", resultString);
    }
    freeResult(resultString);
    rtsp->sendDescribeCommand(handleDescribeReply);
}

void handleDescribeReply(RtspClient *client, int resultCode, char *resultString)
{
    ourRTSPClient *rtsp = sessionClient(client);
    MyRtspClient *owner = rtsp->owner;
    StreamClientState &state = rtsp->clientState;
    if (resultCode != 0) {
        freeResult(resultString);
        // Only 401 is reported as a credentials error; a 404, for example, is a failed DESCRIBE.
        sendMyRtspEvent(owner, resultCode == 401 ? MY_RTSP_EVENT_USERNAME_PASSWORD_ERROR : MY_RTSP_EVENT_DESCRIBE_FAILED);
        return;
    }
    // The codec is not known yet, so both forms are tried. Each leaves the owner's sets alone
    // unless it finds all it needs; the H.265 form runs last and then also replaces SPS and PPS.
    parseSdpParameterSets(resultString, &owner->sdpSps, &owner->sdpSpsLength, &owner->sdpPps, &owner->sdpPpsLength);
    parseSdpH265ParameterSets(resultString, &owner->sdpVps, &owner->sdpVpsLength, &owner->sdpSps,
                              &owner->sdpSpsLength, &owner->sdpPps, &owner->sdpPpsLength);
    if (state.session) {
        RtspMediaSession::close(state.session);
    }
    state.session = RtspMediaSession::createNew(resultString);
    freeResult(resultString);
    if (!state.session || !state.session->hasSubsessions()) {
        sendMyRtspEvent(owner, MY_RTSP_EVENT_DESCRIBE_FAILED);
        return;
    }
    // The iterator holds a reference to its session, so a new session needs a new iterator.
    delete state.subsessionIterator;
    state.subsessionIterator = new RtspMediaSubsessionIterator(*state.session);
    setupNextTrack(rtsp);
}

void setupNextTrack(ourRTSPClient *client)
{
    StreamClientState &state = client->clientState;
    // handleSetupReply calls this again, so only one SETUP is under way at a time and
    // currentSubsession tells that handler which track was answered. When the iterator runs out,
    // PLAY follows.
    while ((state.currentSubsession = state.subsessionIterator->next()) != nullptr) {
        // A track of unknown format is passed over without an event.
        if (!state.currentSubsession->initiate()) {
            continue;
        }
        if (!client->sendSetupCommand(*state.currentSubsession, handleSetupReply, false, client->streamUsingTcp,
                                      false)) {
            // Only RTP over the RTSP connection is offered.
            printf("RTP over UDP is not supported: %s\n", client->displayUrl().c_str());
            sendMyRtspEvent(client->owner, MY_RTSP_EVENT_SETUP_FAILED);
            continue;
        }
        // The remaining tracks wait for this SETUP's reply.
        return;
    }
    RtspMediaSession &session = *state.session;
    // An absolute range is requested by its clock texts and sets no duration, so no end timer is
    // started for it.
    if (!session.absStartTime().empty()) {
        client->sendPlayCommand(session, handlePlayReply, session.absStartTime().c_str(),
                                session.absEndTime().empty() ? nullptr : session.absEndTime().c_str(), 1.0f);
    } else {
        // "npt=0-30" gives 30 seconds. An open range such as "npt=5-" gives 0 - 5 = -5, which
        // starts no timer in handlePlayReply.
        state.duration = session.playEndTime() - session.playStartTime();
        client->sendPlayCommand(session, handlePlayReply, 0.0, -1.0, 1.0f);
    }
}

void handleSetupReply(RtspClient *client, int resultCode, char *resultString)
{
    ourRTSPClient *rtsp = sessionClient(client);
    MyRtspClient *owner = rtsp->owner;
    RtspMediaSubsession *subsession = rtsp->clientState.currentSubsession;
    freeResult(resultString);
    // One refused track does not stop the others: the event is sent and the next track is tried.
    if (resultCode != 0) {
        sendMyRtspEvent(owner, MY_RTSP_EVENT_SETUP_FAILED);
    } else {
        // Only video needs room for the largest picture; the other media are dropped.
        uint32_t frameBytes = subsession->mediumName() == "video" ? owner->maxFrameBytes
                                                                  : uint32_t(MY_RTSP_DEFAULT_MAX_FRAME_BYTES);
        MySink *sink = MySink::createNew(rtsp->envir(), *subsession, rtsp->url(), frameBytes);
        subsession->sink = sink;
        if (!sink) {
            sendMyRtspEvent(owner, MY_RTSP_EVENT_SETUP_FAILED);
        } else {
            sink->setSdpParameterSets(owner->sdpVps, owner->sdpVpsLength, owner->sdpSps, owner->sdpSpsLength,
                                      owner->sdpPps, owner->sdpPpsLength);
            sink->setFrameCallback(relayFrame, owner);
            // Set before playing starts, because handleTrackEnded finds the client through it and
            // reports nothing when it is null.
            subsession->miscPtr = rtsp;
            sink->startPlaying(*subsession->readSource(), handleTrackEnded, subsession);
            if (subsession->hasRtcpInstance()) {
                subsession->setByeHandler(handleRtcpBye, subsession);
            }
        }
    }
    owner->streaming = 1;
    setupNextTrack(rtsp);
}

void handlePlayReply(RtspClient *client, int resultCode, char *resultString)
{
    ourRTSPClient *rtsp = sessionClient(client);
    StreamClientState &state = rtsp->clientState;
    uint32_t keepAliveMode = getMyRtspKeepAliveMode(rtsp->owner);
    freeResult(resultString);
    // A refused PLAY is reported as the end of the stream; neither the end timer nor the
    // keep-alive is started.
    if (resultCode != 0) {
        sendMyRtspEvent(rtsp->owner, MY_RTSP_EVENT_STREAM_ENDED);
        return;
    }
    // From here on the stream is watched by its frames, and a keep-alive that is
    // never answered is simply not repeated.
    rtsp->setReplyTimeout(0);
    // From now on connectionClosed acts on a lost connection.
    state.playing = true;
    if (state.duration > 0) {
        uint32_t delay = uint32_t(state.duration * 1000000);
        state.durationTimer = rtsp->envir().scheduleDelayedTask(delay, handleStreamDurationTimer, rtsp);
    }
    if (keepAliveMode != MY_RTSP_KEEP_ALIVE_OFF) {
        scheduleKeepAlive(rtsp);
    }
}

void handleStreamDurationTimer(void *client)
{
    ourRTSPClient *rtsp = static_cast<ourRTSPClient *>(client);
    // The task has run, so its token must not be cancelled later.
    rtsp->clientState.durationTimer = 0;
    sendMyRtspEvent(rtsp->owner, MY_RTSP_EVENT_STREAM_ENDED);
}

void scheduleKeepAlive(ourRTSPClient *client)
{
    unsigned timeout = client->sessionTimeoutParameter();
    // Half the server's timeout, in microseconds: 60 s gives 30000000. Without a timeout it is 10
    // s. The 64-bit factor matters, since a 32-bit product would wrap from 8590 s on.
    int64_t delay = timeout > 0 ? int64_t(timeout) * 500000 : 10000000;
    client->clientState.keepAliveTimer = client->envir().scheduleDelayedTask(delay, sendKeepAlive, client);
}

void sendKeepAlive(void *client)
{
    ourRTSPClient *rtsp = static_cast<ourRTSPClient *>(client);
    rtsp->clientState.keepAliveTimer = 0;
    // GET_PARAMETER needs the mode, the server's support as seen in the OPTIONS reply, and a
    // session; otherwise OPTIONS keeps the connection alive.
    if (getMyRtspKeepAliveMode(rtsp->owner) == MY_RTSP_KEEP_ALIVE_GET_PARAMETER && rtsp->owner->getParameterSupported &&
        rtsp->clientState.session) {
        rtsp->sendGetParameterCommand(*rtsp->clientState.session, handleKeepAliveReply, "");
    } else {
        rtsp->sendOptionsKeepAlive(handleKeepAliveReply);
    }
}

void handleKeepAliveReply(RtspClient *client, int, char *resultString)
{
    freeResult(resultString);
    // Scheduled only from the reply, so keep-alives never overlap. The result code is ignored: an
    // error answer continues the cycle too.
    scheduleKeepAlive(sessionClient(client));
}

void handleTrackEnded(void *data)
{
    RtspMediaSubsession *subsession = static_cast<RtspMediaSubsession *>(data);
    ourRTSPClient *rtsp = static_cast<ourRTSPClient *>(subsession->miscPtr);
    // The sink must be closed and cleared before the loop, which takes any non-null sink as a
    // running track. With two tracks, the first to end returns there and the second sends the
    // event.
    RtspMediaSink::close(subsession->sink);
    subsession->sink = nullptr;
    RtspMediaSession &session = subsession->parentSession();
    for (size_t i = 0; i < session.subsessionCount(); i++) {
        if (session.subsession(i).sink) {
            return;
        }
    }
    if (rtsp) {
        sendMyRtspEvent(rtsp->owner, MY_RTSP_EVENT_STREAM_ENDED);
    }
}

// The sink is still open when the BYE arrives; closing it drops its after-playing function, so the
// source's closure does not bring the same track here again.
void handleRtcpBye(void *subsession) { handleTrackEnded(subsession); }

// Must not be called on the client thread, because it waits for that thread to finish.
void shutdownRtspSession(MyRtspClient *handle)
{
    if (!handle) {
        printf("myRtspClient = NULL\n");
        return;
    }
    // Set before the interrupt and the wake-up, so the flag is already there when they take
    // effect.
    handle->stopFlag = 1;
    pthread_mutex_lock(&handle->clientLock);
    if (handle->mClient) {
        handle->mClient->interrupt();
    }
    if (handle->scheduler) {
        handle->scheduler->wakeUp(); // the client thread may wait with nothing due for a long time
    }
    // Released before the join: a client thread waiting for this lock could otherwise never
    // finish.
    pthread_mutex_unlock(&handle->clientLock);
    if (handle->threadStarted) {
        pthread_join(handle->thread, nullptr);
        // A second call must not join the same thread again.
        handle->threadStarted = 0;
    }
    ourRTSPClient *client = handle->mClient;
    if (!client) {
        printf("myRtspClient->mClient = NULL\n");
        return;
    }
    RtspMediaSession *session = client->clientState.session;
    if (session) {
        // TEARDOWN is sent only if a track was still open; after all of them have ended none is
        // sent.
        bool someSinkClosed = false;
        for (size_t i = 0; i < session->subsessionCount(); i++) {
            RtspMediaSubsession &subsession = session->subsession(i);
            if (subsession.sink) {
                RtspMediaSink::close(subsession.sink);
                subsession.sink = nullptr;
                subsession.setByeHandler(nullptr, nullptr);
                someSinkClosed = true;
            }
        }
        if (someSinkClosed) {
            client->sendTeardownCommand(*session);
        }
    }
    // Closed last, since TEARDOWN needs both the client and its session. The cleared pointer makes
    // a repeated call stop at the null check above.
    RtspClient::close(client);
    handle->mClient = nullptr;
}
