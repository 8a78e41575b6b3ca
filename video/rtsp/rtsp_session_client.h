// The protocol half of the RTSP client library: the chain of response handlers that
// takes a stream from OPTIONS through DESCRIBE, SETUP and PLAY to keep-alive and
// TEARDOWN, on the handle's client thread.
#pragma once

#include "rtsp_client.h"

struct MyRtspClient;
class RtspMediaSession;
class RtspMediaSubsession;
class RtspMediaSubsessionIterator;

class StreamClientState {
public:
    StreamClientState() = default;
    virtual ~StreamClientState();
    StreamClientState(const StreamClientState &) = delete;
    StreamClientState &operator=(const StreamClientState &) = delete;

    RtspMediaSubsessionIterator *subsessionIterator = nullptr;
    RtspMediaSession *session = nullptr;
    RtspMediaSubsession *currentSubsession = nullptr;
    RtspTaskToken durationTimer = 0;
    RtspTaskToken keepAliveTimer = 0;
    double duration = 0;
    RtspTaskScheduler *scheduler = nullptr;
    bool playing = false; // PLAY was answered
};

class ourRTSPClient : public RtspClient {
public:
    static ourRTSPClient *createNew(RtspTaskScheduler &env, const char *url, MyRtspClient *owner, bool streamUsingTcp,
                                    int verbosity, const char *applicationName, uint16_t tunnelPort);
    ourRTSPClient(RtspTaskScheduler &env, const char *url, MyRtspClient *owner, bool streamUsingTcp, int verbosity,
                  const char *applicationName, uint16_t tunnelPort);
    ~ourRTSPClient() override;

    StreamClientState clientState;

protected:
    // While playing, the closed connection ends the stream at once.
    void connectionClosed() override;

public:
    MyRtspClient *owner;
    bool streamUsingTcp;
};

void handleOptionsReply(RtspClient *client, int resultCode, char *resultString);
void handleDescribeReply(RtspClient *client, int resultCode, char *resultString);
void handleSetupReply(RtspClient *client, int resultCode, char *resultString);
void handlePlayReply(RtspClient *client, int resultCode, char *resultString);
void handleKeepAliveReply(RtspClient *client, int resultCode, char *resultString);
void handleStreamDurationTimer(void *client);
void sendKeepAlive(void *client);
void handleTrackEnded(void *subsession);
void handleRtcpBye(void *subsession);
void setupNextTrack(ourRTSPClient *client);
void scheduleKeepAlive(ourRTSPClient *client);

// The body of MyRtspClientCloseStream, on the owner's thread.
void shutdownRtspSession(MyRtspClient *handle);

// The SPS and PPS of the first "sprop-parameter-sets=" of an SDP text, decoded.
// False (and nothing set) without one that has a comma between the two.
bool parseSdpParameterSets(const char *sdp, uint8_t **sps, int32_t *spsLength, uint8_t **pps, int32_t *ppsLength);
// The VPS, SPS and PPS of an H.265 SDP (sprop-vps, sprop-sps, sprop-pps; of a list
// the first), decoded. False (and nothing set) unless all three are there.
bool parseSdpH265ParameterSets(const char *sdp, uint8_t **vps, int32_t *vpsLength, uint8_t **sps,
                               int32_t *spsLength, uint8_t **pps, int32_t *ppsLength);
