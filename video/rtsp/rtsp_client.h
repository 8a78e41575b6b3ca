// An RTSP client connection on GStreamer's RTSP library (connection, requests,
// authentication, transports): each command answered through its own response
// handler on the client thread; authentication (Basic or Digest, answered once per
// request), the session id and timeout from SETUP, and RTP/RTCP interleaved on the
// RTSP TCP connection. Incoming bytes are read in large blocks and split here into
// responses and interleaved packets, which go to their subsession in place.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "rtsp_task_scheduler.h"

typedef struct _GstRTSPConnection GstRTSPConnection;
typedef struct _GstRTSPMessage GstRTSPMessage;
typedef struct _GstRTSPUrl GstRTSPUrl;

class RtspMediaSession;
class RtspMediaSubsession;

struct RtspAuthenticator {
    std::string username;
    std::string password; // in the clear
};

class RtspClient {
public:
    // resultCode: 0 success, the RTSP status when the server refused (401, 404, ...),
    // or one of the negative codes below. resultString (malloc'ed, may be null) is
    // the handler's to free: the SDP for DESCRIBE, the Public header for OPTIONS,
    // the body for GET_PARAMETER, the reason phrase on failure.
    typedef void (*ResponseHandler)(RtspClient *client, int resultCode, char *resultString);
    enum {
        RESULT_CONNECT_FAILED = -1,
        RESULT_CONNECTION_CLOSED = -2,
        RESULT_NO_RESPONSE = -3,
        RESULT_BAD_RESPONSE = -4,
    };

    RtspClient(RtspTaskScheduler &scheduler, const char *url, int verbosity, const char *applicationName,
               uint16_t tunnelPort);
    virtual ~RtspClient();
    RtspClient(const RtspClient &) = delete;
    RtspClient &operator=(const RtspClient &) = delete;
    static void close(RtspClient *client) { delete client; }

    RtspTaskScheduler &envir() { return scheduler; }
    const char *url() const { return givenUrl.c_str(); }
    // The address without credentials, for log lines.
    const std::string &displayUrl() const { return requestUrl; }

    void sendOptionsCommand(ResponseHandler handler, const RtspAuthenticator *authenticator = nullptr);
    void sendDescribeCommand(ResponseHandler handler, const RtspAuthenticator *authenticator = nullptr);
    // false when the transport asked for cannot be offered (only TCP is).
    bool sendSetupCommand(RtspMediaSubsession &subsession, ResponseHandler handler, bool streamOutgoing,
                          bool streamUsingTcp, bool forceMulticastOnUnspecified);
    void sendPlayCommand(RtspMediaSession &session, ResponseHandler handler, double start, double end, float scale);
    void sendPlayCommand(RtspMediaSession &session, ResponseHandler handler, const char *absStartTime,
                         const char *absEndTime, float scale);
    void sendGetParameterCommand(RtspMediaSession &session, ResponseHandler handler, const char *parameterName);
    void sendOptionsKeepAlive(ResponseHandler handler);
    // Sent and written out at once, even when the event loop no longer runs; its
    // answer is not read.
    void sendTeardownCommand(RtspMediaSession &session);

    // Seconds from the SETUP answer's Session header, 0 when it gave none.
    unsigned sessionTimeoutParameter() const { return sessionTimeout; }
    // Requests sent from now on fail with RESULT_NO_RESPONSE when not answered in
    // time (0: wait for ever).
    void setReplyTimeout(int64_t microseconds) { replyTimeoutUs = microseconds; }
    // From any thread: a connect in progress ends at once and no new one starts.
    void interrupt();

protected:
    // The peer closed the connection (or it failed); runs once per connection, on
    // the client thread, after the handlers of the requests still waiting.
    virtual void connectionClosed() {}

public:

    static bool optionIsSupported(const char *option, const char *publicHeader);

private:
    struct Request {
        uint64_t id;
        int method; // GstRTSPMethod
        std::string uri;
        std::vector<std::pair<int, std::string>> headers;
        std::string body;
        ResponseHandler handler;
        RtspMediaSubsession *subsession;
        bool authRetried;
        RtspTaskToken timeout;
    };

    // Credentials given with a command replace the address's own.
    void useCredentials(const RtspAuthenticator *authenticator);
    void sendPlayRequest(RtspMediaSession &session, ResponseHandler handler, const std::string &range, float scale);
    void queueRequest(int method, const std::string &uri, std::vector<std::pair<int, std::string>> headers,
                      std::string body, ResponseHandler handler, RtspMediaSubsession *subsession);
    // Sent: waits in line for its answer, under the reply timeout when one is set.
    void awaitReply(Request request);
    // The requests waiting for an answer, their timeouts cancelled, and the
    // connection closed: for telling each handler why.
    std::deque<Request> dropPendingAndConnection();
    bool transmit(Request &request);
    bool ensureConnected();
    void dropConnection();
    void failRequest(Request request, int code);
    void finishRequest(Request request, GstRTSPMessage *response);
    void handleResponse(GstRTSPMessage *response);
    void handleData(uint8_t channel, const uint8_t *data, size_t length);
    void readSocket();
    // One complete message from the front of the input: its length, 0 when more
    // bytes are needed, -1 when the input cannot be RTSP.
    long takeMessage(const uint8_t *data, size_t length);
    bool takeChallenge(GstRTSPMessage *response);
    void applyAuth();
    std::string sessionUrl(RtspMediaSession &session) const;
    std::string subsessionUrl(RtspMediaSubsession &subsession) const;
    void addSessionHeader(std::vector<std::pair<int, std::string>> &headers) const;

    void connectionLost();
    static void onReplyTimeout(void *data);
    static void onConnectionLost(void *data);
    static void onFailDeferred(void *data);
    static void onIncoming(void *data);

    RtspTaskScheduler &scheduler;
    std::string givenUrl;
    std::string requestUrl;
    std::string baseUrl;
    std::string userAgent;
    int verbosity;
    GstRTSPUrl *parsedUrl = nullptr;

    std::mutex connectionLock; // guards connection against interrupt()
    bool interrupted = false;
    bool connecting = false;
    GstRTSPConnection *connection = nullptr;
    int socketFd = -1; // connected, read here
    bool connectionLostPending = false;
    std::vector<uint8_t> input;
    size_t inputStart = 0, inputEnd = 0;

    std::string username, password;
    int authMethod = 0; // GstRTSPAuthMethod, none until a challenge came
    std::vector<std::pair<std::string, std::string>> authParams;

    std::deque<Request> pending;
    std::deque<std::pair<Request, int>> deferredFailures;
    uint64_t nextRequestId = 1;
    int64_t replyTimeoutUs = 0;
    std::string sessionId;
    unsigned sessionTimeout = 0;
    std::vector<std::pair<int, RtspMediaSubsession *>> channels;
    int nextChannel = 0;
};
