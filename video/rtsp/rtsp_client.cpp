/*
 * Speaks RTSP over one TCP connection and hands the RTP and RTCP interleaved in it to the
 * subsessions. A send method builds a request, queueRequest connects if needed, writes it and puts
 * it in pending; readSocket later cuts the input into messages, and a response goes to the oldest
 * pending request, so the order of that queue must match the order of sending. Handlers get 0, a
 * status code or a RESULT_ value. Work runs from the scheduler's callbacks, while connectionLock
 * lets interrupt reach a connect in progress from another thread.
 */
#include "rtsp_client.h"

#include <gst/rtsp/rtsp.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtsp_media_session.h"

namespace {
// The copy comes from malloc, so whoever ends up with it releases it with free. It is null when
// memory runs out.
char *copyText(const char *text, size_t length)
{
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

char *copyText(const char *text) { return text ? copyText(text, strlen(text)) : nullptr; }

bool isAbsoluteUrl(const std::string &text) { return text.compare(0, 7, "rtsp://") == 0 || text.compare(0, 8, "rtsps://") == 0; }

// Resolves a control attribute against its base: an empty one or "*" means the base itself, an
// absolute one replaces it. Otherwise one slash is put between them if needed, so a base ending in
// "/live" and "trackID=1" end in "/live/trackID=1".
std::string joinUrl(const std::string &base, const std::string &control)
{
    if (control.empty() || control == "*") {
        return base;
    }
    if (isAbsoluteUrl(control)) {
        return control;
    }
    if (!base.empty() && base.back() == '/') {
        return base + control;
    }
    return base + "/" + control;
}
} // namespace

RtspClient::RtspClient(RtspTaskScheduler &taskScheduler, const char *url, int verbosityLevel,
                       const char *applicationName, uint16_t)
    : scheduler(taskScheduler), givenUrl(url ? url : ""), userAgent(applicationName ? applicationName : ""),
      verbosity(verbosityLevel)
{
    if (gst_rtsp_url_parse(givenUrl.c_str(), &parsedUrl) == GST_RTSP_OK && parsedUrl) {
        gchar *uri = gst_rtsp_url_get_request_uri(parsedUrl);
        requestUrl = uri ? uri : "";
        g_free(uri);
        // Credentials written in the address serve until a command brings an authenticator, whose
        // values replace them.
        if (parsedUrl->user) {
            username = parsedUrl->user;
            password = parsedUrl->passwd ? parsedUrl->passwd : "";
        }
    } else {
        // A null parsedUrl makes ensureConnected refuse, so each queued request ends in
        // RESULT_CONNECT_FAILED.
        parsedUrl = nullptr;
        // Nothing of an address that cannot be parsed goes into a log line.
        requestUrl = "(invalid address)";
    }
    // Control paths are resolved against the request address until a DESCRIBE answer names another
    // base.
    baseUrl = requestUrl;
}

RtspClient::~RtspClient()
{
    // Requests still waiting are dropped without a call to their handlers.
    for (Request &request : pending) {
        scheduler.unscheduleDelayedTask(request.timeout);
    }
    dropConnection();
    if (parsedUrl) {
        gst_rtsp_url_free(parsedUrl);
    }
}

// Makes a blocking connect return early and keeps ensureConnected from opening another connection
// afterwards. The flag is set under the lock, so a connect about to start either sees it or has
// already published its connection for the flush. An established connection is left alone.
void RtspClient::interrupt()
{
    std::lock_guard<std::mutex> lock(connectionLock);
    interrupted = true;
    if (connection && connecting) {
        gst_rtsp_connection_flush(connection, TRUE);
    }
}

// Looks for option as a whole item of the list, case-sensitively. "PARAMETER" is not found in
// "GET_PARAMETER, PLAY", because an underscore stands before the hit; the search then goes on
// behind it. A null header, as from a server that listed no methods, gives false.
bool RtspClient::optionIsSupported(const char *option, const char *publicHeader)
{
    if (!option || !publicHeader) {
        return false;
    }
    size_t length = strlen(option);
    for (const char *p = publicHeader; (p = strstr(p, option)) != nullptr; p += length) {
        bool startOk = p == publicHeader || p[-1] == ',' || p[-1] == ' ' || p[-1] == '\t';
        char after = p[length];
        if (startOk && (after == '\0' || after == ',' || after == ' ' || after == '\t' || after == '\r')) {
            return true;
        }
    }
    return false;
}

void RtspClient::useCredentials(const RtspAuthenticator *authenticator)
{
    if (authenticator) {
        username = authenticator->username;
        password = authenticator->password;
    }
}

void RtspClient::sendOptionsCommand(ResponseHandler handler, const RtspAuthenticator *authenticator)
{
    useCredentials(authenticator);
    queueRequest(GST_RTSP_OPTIONS, requestUrl, {}, "", handler, nullptr);
}

void RtspClient::sendDescribeCommand(ResponseHandler handler, const RtspAuthenticator *authenticator)
{
    useCredentials(authenticator);
    queueRequest(GST_RTSP_DESCRIBE, requestUrl, {{GST_RTSP_HDR_ACCEPT, "application/sdp"}}, "", handler, nullptr);
}

// Offers the next free channel pair. nextChannel moves on when the reply is handled, so a second
// SETUP sent before that would offer the same pair. False means that nothing was queued and the
// handler will not run.
bool RtspClient::sendSetupCommand(RtspMediaSubsession &subsession, ResponseHandler handler, bool, bool streamUsingTcp,
                                  bool)
{
    if (!streamUsingTcp) {
        return false;
    }
    char transport[96];
    snprintf(transport, sizeof transport, "RTP/AVP/TCP;unicast;interleaved=%d-%d", nextChannel, nextChannel + 1);
    std::vector<std::pair<int, std::string>> headers{{GST_RTSP_HDR_TRANSPORT, transport}};
    addSessionHeader(headers);
    queueRequest(GST_RTSP_SETUP, subsessionUrl(subsession), std::move(headers), "", handler, &subsession);
    return true;
}

void RtspClient::sendPlayCommand(RtspMediaSession &session, ResponseHandler handler, double start, double end,
                                 float scale)
{
    char range[64];
    // A negative end leaves the range open: 0 and -1 give "npt=0.000-", 10 and 20.5 give
    // "npt=10.000-20.500".
    if (end < 0) {
        snprintf(range, sizeof range, "npt=%.3f-", start);
    } else {
        snprintf(range, sizeof range, "npt=%.3f-%.3f", start, end);
    }
    sendPlayRequest(session, handler, range, scale);
}

void RtspClient::sendPlayCommand(RtspMediaSession &session, ResponseHandler handler, const char *absStartTime,
                                 const char *absEndTime, float scale)
{
    // Absolute times are passed on as given; a null end leaves the range open.
    std::string range = std::string("clock=") + (absStartTime ? absStartTime : "") + "-" +
                        (absEndTime ? absEndTime : "");
    sendPlayRequest(session, handler, range, scale);
}

void RtspClient::sendPlayRequest(RtspMediaSession &session, ResponseHandler handler, const std::string &range,
                                 float scale)
{
    std::vector<std::pair<int, std::string>> headers;
    addSessionHeader(headers);
    // Normal speed is what a server assumes without the header, so it is sent for other speeds
    // alone.
    if (scale != 1.0f) {
        char text[32];
        snprintf(text, sizeof text, "%f", double(scale));
        headers.push_back({GST_RTSP_HDR_SCALE, text});
    }
    headers.push_back({GST_RTSP_HDR_RANGE, range});
    queueRequest(GST_RTSP_PLAY, sessionUrl(session), std::move(headers), "", handler, nullptr);
}

void RtspClient::sendGetParameterCommand(RtspMediaSession &session, ResponseHandler handler,
                                         const char *parameterName)
{
    std::vector<std::pair<int, std::string>> headers;
    addSessionHeader(headers);
    std::string body;
    // Without a name the request has no body and merely shows the server that the session is
    // alive.
    if (parameterName && parameterName[0]) {
        headers.push_back({GST_RTSP_HDR_CONTENT_TYPE, "text/parameters"});
        body = std::string(parameterName) + "\r\n";
    }
    queueRequest(GST_RTSP_GET_PARAMETER, sessionUrl(session), std::move(headers), body, handler, nullptr);
}

// Unlike sendOptionsCommand this names the session, which is what lets the server tie the request
// to it.
void RtspClient::sendOptionsKeepAlive(ResponseHandler handler)
{
    std::vector<std::pair<int, std::string>> headers;
    addSessionHeader(headers);
    queueRequest(GST_RTSP_OPTIONS, requestUrl, std::move(headers), "", handler, nullptr);
}

void RtspClient::sendTeardownCommand(RtspMediaSession &session)
{
    // A teardown is not worth a new connection: without a usable one nothing is sent.
    if (socketFd < 0 || connectionLostPending) {
        return;
    }
    std::vector<std::pair<int, std::string>> headers;
    addSessionHeader(headers);
    // The request does not enter pending, so its reply has no entry to match. Requests that wait
    // for a reply should therefore not follow it on this connection.
    Request request{nextRequestId++, GST_RTSP_TEARDOWN, sessionUrl(session), std::move(headers), "", nullptr,
                    nullptr, true, 0};
    transmit(request); // written at once; the answer is not waited for
}

void RtspClient::addSessionHeader(std::vector<std::pair<int, std::string>> &headers) const
{
    // Before the first SETUP reply there is no session to name.
    if (!sessionId.empty()) {
        headers.push_back({GST_RTSP_HDR_SESSION, sessionId});
    }
}

std::string RtspClient::sessionUrl(RtspMediaSession &session) const { return joinUrl(baseUrl, session.controlPath()); }

std::string RtspClient::subsessionUrl(RtspMediaSubsession &subsession) const
{
    return joinUrl(sessionUrl(subsession.parentSession()), subsession.controlPath());
}

// Connects and writes before it returns, so it can block the calling thread. A failure still
// reaches the handler later, through failRequest, and not from inside this call.
void RtspClient::queueRequest(int method, const std::string &uri, std::vector<std::pair<int, std::string>> headers,
                              std::string body, ResponseHandler handler, RtspMediaSubsession *subsession)
{
    Request request{nextRequestId++, method, uri, std::move(headers), std::move(body), handler, subsession, false, 0};
    if (!ensureConnected() || !transmit(request)) {
        failRequest(std::move(request), RESULT_CONNECT_FAILED);
        return;
    }
    awaitReply(std::move(request));
}

void RtspClient::awaitReply(Request request)
{
    // A timeout of zero or less means waiting without limit; the request's timer token then stays
    // 0.
    if (replyTimeoutUs > 0) {
        request.timeout = scheduler.scheduleDelayedTask(replyTimeoutUs, onReplyTimeout, this);
    }
    pending.push_back(std::move(request));
}

// Returns at once when a connection is open. One that is lost but not yet cleaned up counts as
// unusable, so requests sent in that interval fail instead of opening a second connection beside
// it.
bool RtspClient::ensureConnected()
{
    if (socketFd >= 0) {
        return !connectionLostPending;
    }
    if (!parsedUrl) {
        return false;
    }
    GstRTSPConnection *created = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionLock);
        if (interrupted || gst_rtsp_connection_create(parsedUrl, &created) != GST_RTSP_OK) {
            return false;
        }
        // Published under the lock together with connecting, so that interrupt can flush the
        // connect that follows. The lock is not held during the connect itself, or interrupt would
        // have to wait for it.
        connection = created;
        connecting = true;
    }
    // addSessionHeader supplies the Session header, so the library must not add one of its own.
    gst_rtsp_connection_set_remember_session_id(connection, FALSE);
    // The connect needs a limit even when reply timeouts are off; it is 10 seconds then.
    int64_t timeout = replyTimeoutUs > 0 ? replyTimeoutUs : 10000000;
    GstRTSPResult connected = gst_rtsp_connection_connect_usec(connection, timeout);
    {
        std::lock_guard<std::mutex> lock(connectionLock);
        connecting = false;
    }
    if (connected != GST_RTSP_OK) {
        dropConnection();
        return false;
    }
    // Silence on the connection is judged by the reply timeout and the frame
    // watchdog, not by the sockets: a quiet camera is not an error by itself.
    GSocket *socket = gst_rtsp_connection_get_read_socket(connection);
    g_socket_set_timeout(socket, 0);
    g_socket_set_timeout(gst_rtsp_connection_get_write_socket(connection), 0);
    socketFd = g_socket_get_fd(socket);
    // A challenge answered on an earlier connection is carried over, so the first request can
    // already be authorised.
    applyAuth();
    inputStart = inputEnd = 0;
    scheduler.setBackgroundHandling(socketFd, onIncoming, this);
    return true;
}

void RtspClient::dropConnection()
{
    if (socketFd >= 0) {
        // The scheduler must forget the descriptor before it is closed, since the system may give
        // the same number to another file.
        scheduler.turnOffBackgroundReadHandling(socketFd);
        socketFd = -1;
    }
    GstRTSPConnection *old;
    {
        std::lock_guard<std::mutex> lock(connectionLock);
        // Taken away under the lock and freed outside it: interrupt sees either a live connection
        // or null.
        old = connection;
        connection = nullptr;
    }
    if (old) {
        gst_rtsp_connection_close(old);
        gst_rtsp_connection_free(old);
    }
    // Channel numbers belong to the connection; SETUP replies on the next one enter them again.
    channels.clear();
    inputStart = inputEnd = 0;
    connectionLostPending = false;
}

void RtspClient::applyAuth()
{
    if (!connection || authMethod == GST_RTSP_AUTH_NONE) {
        return;
    }
    gst_rtsp_connection_set_auth(connection, GstRTSPAuthMethod(authMethod), username.c_str(), password.c_str());
    // Parameters of an older challenge, such as its nonce, must not mix with the current ones.
    gst_rtsp_connection_clear_auth_params(connection);
    for (const auto &param : authParams) {
        gst_rtsp_connection_set_auth_param(connection, param.first.c_str(), param.second.c_str());
    }
}

// Writes one request and leaves queueing to the caller, which lets handleResponse send the same
// request again after a challenge. False covers a missing connection, a failed message and a write
// that did not finish within 5 seconds.
bool RtspClient::transmit(Request &request)
{
    GstRTSPMessage *message = nullptr;
    if (!connection || socketFd < 0 ||
        gst_rtsp_message_new_request(&message, GstRTSPMethod(request.method), request.uri.c_str()) != GST_RTSP_OK) {
        return false;
    }
    gst_rtsp_message_add_header(message, GST_RTSP_HDR_USER_AGENT, userAgent.c_str());
    for (const auto &header : request.headers) {
        gst_rtsp_message_add_header(message, GstRTSPHeaderField(header.first), header.second.c_str());
    }
    if (!request.body.empty()) {
        gst_rtsp_message_set_body(message, reinterpret_cast<const guint8 *>(request.body.data()),
                                  guint(request.body.size()));
    }
    if (verbosity > 0) {
        printf("Sending request: %s %s\n", gst_rtsp_method_as_text(GstRTSPMethod(request.method)),
               request.uri.c_str());
    }
    // A request is small: the socket takes it at once unless the peer is stuck.
    GstRTSPResult result = gst_rtsp_connection_send_usec(connection, message, 5000000);
    gst_rtsp_message_free(message);
    return result == GST_RTSP_OK;
}

void RtspClient::failRequest(Request request, int code)
{
    scheduler.unscheduleDelayedTask(request.timeout);
    if (!request.handler) {
        return;
    }
    // Never inside the caller's own call chain: handlers send the next request.
    deferredFailures.push_back({std::move(request), code});
    // Each deferred failure schedules one task, and each task takes one entry from the front, so
    // failures are reported in the order they occurred.
    scheduler.scheduleDelayedTask(0, onFailDeferred, this);
}

void RtspClient::onFailDeferred(void *data)
{
    RtspClient *client = static_cast<RtspClient *>(data);
    if (client->deferredFailures.empty()) {
        return;
    }
    auto failure = std::move(client->deferredFailures.front());
    // The entry leaves the queue before its handler runs, because the handler may send a request
    // that fails and adds another.
    client->deferredFailures.pop_front();
    failure.first.handler(client, failure.second, nullptr);
}

// Empties pending before handlers are called. A handler that sends its next request then fills a
// fresh queue on a new connection, while the caller walks through the old one.
std::deque<RtspClient::Request> RtspClient::dropPendingAndConnection()
{
    for (Request &request : pending) {
        scheduler.unscheduleDelayedTask(request.timeout);
    }
    std::deque<Request> taken;
    taken.swap(pending);
    dropConnection();
    return taken;
}

void RtspClient::onReplyTimeout(void *data)
{
    RtspClient *client = static_cast<RtspClient *>(data);
    if (client->pending.empty()) {
        return;
    }
    // A server that stopped answering gets a fresh connection for whatever follows.
    std::deque<Request> stalled = client->dropPendingAndConnection();
    bool first = true;
    for (Request &request : stalled) {
        if (request.handler) {
            // Only the oldest request is reported as unanswered. The others fail because the
            // connection was dropped under them. connectionClosed is not called here, in contrast
            // to onConnectionLost.
            request.handler(client, first ? RESULT_NO_RESPONSE : RESULT_CONNECTION_CLOSED, nullptr);
        }
        first = false;
    }
}

void RtspClient::onConnectionLost(void *data)
{
    RtspClient *client = static_cast<RtspClient *>(data);
    std::deque<Request> lost = client->dropPendingAndConnection();
    for (Request &request : lost) {
        if (request.handler) {
            request.handler(client, RESULT_CONNECTION_CLOSED, nullptr);
        }
    }
    // Called after the handlers, so the waiting requests have been settled when the loss of the
    // connection is announced.
    client->connectionClosed();
}

// Stores the server's challenge so that the request can be sent again with credentials. False, for
// want of a user name and password or of a scheme it can answer, lets the 401 go on to the
// handler.
bool RtspClient::takeChallenge(GstRTSPMessage *response)
{
    if (username.empty() && password.empty()) {
        return false;
    }
    GstRTSPAuthCredential **credentials =
        gst_rtsp_message_parse_auth_credentials(response, GST_RTSP_HDR_WWW_AUTHENTICATE);
    if (!credentials) {
        return false;
    }
    GstRTSPAuthCredential *chosen = nullptr;
    for (GstRTSPAuthCredential **c = credentials; *c; c++) {
        // Digest wins wherever it stands in the list, since Basic sends the password merely
        // encoded; the first Basic entry is the fallback.
        if ((*c)->scheme == GST_RTSP_AUTH_DIGEST) {
            chosen = *c;
            break;
        }
        if ((*c)->scheme == GST_RTSP_AUTH_BASIC && !chosen) {
            chosen = *c;
        }
    }
    if (chosen) {
        authMethod = chosen->scheme;
        authParams.clear();
        for (GstRTSPAuthParam **p = chosen->params; p && *p; p++) {
            if ((*p)->name && (*p)->value) {
                authParams.push_back({(*p)->name, (*p)->value});
            }
        }
        applyAuth();
    }
    gst_rtsp_auth_credentials_free(credentials);
    return chosen != nullptr;
}

void RtspClient::handleResponse(GstRTSPMessage *response)
{
    // A response that no request waits for, such as the one to a TEARDOWN, is dropped.
    if (pending.empty()) {
        return;
    }
    Request request = std::move(pending.front());
    pending.pop_front();
    scheduler.unscheduleDelayedTask(request.timeout);
    GstRTSPStatusCode code;
    gst_rtsp_message_parse_response(response, &code, nullptr, nullptr);
    if (verbosity > 0) {
        printf("Received a complete %s response: %d\n", gst_rtsp_method_as_text(GstRTSPMethod(request.method)),
               int(code));
    }
    // authRetried allows one retry per request, so wrong credentials end in a 401 for the handler
    // and not in a loop.
    if (code == GST_RTSP_STS_UNAUTHORIZED && !request.authRetried && takeChallenge(response)) {
        request.authRetried = true;
        if (transmit(request)) {
            // The repeated request goes to the back of the queue, behind requests sent in the
            // meantime, because its reply will come after theirs.
            awaitReply(std::move(request));
        } else {
            failRequest(std::move(request), RESULT_CONNECTION_CLOSED);
        }
        return;
    }
    finishRequest(std::move(request), response);
}

// Turns the response into the handler's result and string. The handler takes over the string and
// has to free it; it may be null. Session, base address and channels are updated before the
// handler runs, so that it can send the next request from them.
void RtspClient::finishRequest(Request request, GstRTSPMessage *response)
{
    GstRTSPStatusCode code;
    const gchar *reason = nullptr;
    gst_rtsp_message_parse_response(response, &code, &reason, nullptr);
    if (code < 200 || code >= 300) {
        if (request.handler) {
            request.handler(this, int(code), copyText(reason));
        }
        return;
    }
    gchar *value = nullptr;
    char *resultString = nullptr;
    int result = 0;
    switch (request.method) {
    case GST_RTSP_OPTIONS: {
        // The library splits a list header into its items: join them again.
        std::string methods;
        for (gint i = 0; gst_rtsp_message_get_header(response, GST_RTSP_HDR_PUBLIC, &value, i) == GST_RTSP_OK; i++) {
            methods += (i ? ", " : "") + std::string(value);
        }
        if (!methods.empty()) {
            resultString = copyText(methods.c_str());
        }
        break;
    }
    case GST_RTSP_DESCRIBE:
    case GST_RTSP_GET_PARAMETER: {
        // Content-Base is preferred to Content-Location. A value that is not absolute leaves
        // baseUrl as it was.
        if (request.method == GST_RTSP_DESCRIBE &&
            (gst_rtsp_message_get_header(response, GST_RTSP_HDR_CONTENT_BASE, &value, 0) == GST_RTSP_OK ||
             gst_rtsp_message_get_header(response, GST_RTSP_HDR_CONTENT_LOCATION, &value, 0) == GST_RTSP_OK) &&
            isAbsoluteUrl(value)) {
            baseUrl = value;
        }
        guint8 *body = nullptr;
        guint size = 0;
        gst_rtsp_message_get_body(response, &body, &size);
        // The body is counted, not terminated; the copy adds the zero. An empty body gives an
        // empty string, not null.
        resultString = copyText(reinterpret_cast<const char *>(body ? body : reinterpret_cast<const guint8 *>("")), size);
        break;
    }
    case GST_RTSP_SETUP: {
        if (gst_rtsp_message_get_header(response, GST_RTSP_HDR_SESSION, &value, 0) == GST_RTSP_OK) {
            std::string session(value);
            size_t semicolon = session.find(';');
            // "12345678;timeout=60" gives the id "12345678" and a timeout of 60. The search for
            // the timeout starts at the semicolon, so an id cannot be mistaken for it; without one
            // the result is 0.
            sessionId = session.substr(0, session.find_first_of("; \t"));
            size_t timeout = session.find("timeout=", semicolon == std::string::npos ? session.size() : semicolon);
            sessionTimeout = timeout == std::string::npos ? 0 : unsigned(strtoul(session.c_str() + timeout + 8, nullptr, 10));
        }
        GstRTSPTransport *transport = nullptr;
        bool interleaved = false;
        if (gst_rtsp_message_get_header(response, GST_RTSP_HDR_TRANSPORT, &value, 0) == GST_RTSP_OK &&
            gst_rtsp_transport_new(&transport) == GST_RTSP_OK) {
            if (gst_rtsp_transport_parse(value, transport) == GST_RTSP_OK &&
                transport->lower_transport == GST_RTSP_LOWER_TRANS_TCP && transport->interleaved.min >= 0) {
                interleaved = true;
                if (request.subsession) {
                    // The server may choose other channels than those offered, and its choice
                    // counts. If it names a single channel, RTCP is taken to be on the following
                    // one.
                    request.subsession->rtpChannel = transport->interleaved.min;
                    request.subsession->rtcpChannel = transport->interleaved.max > transport->interleaved.min
                                                          ? transport->interleaved.max
                                                          : transport->interleaved.min + 1;
                }
            }
            gst_rtsp_transport_free(transport);
        }
        if (!interleaved && request.subsession) {
            // A server that ignores the offer: the channels it was offered.
            request.subsession->rtpChannel = nextChannel;
            request.subsession->rtcpChannel = nextChannel + 1;
        }
        if (request.subsession) {
            request.subsession->sessionId = sessionId;
            request.subsession->sessionTimeoutParameter = sessionTimeout;
            channels.push_back({request.subsession->rtpChannel, request.subsession});
            channels.push_back({request.subsession->rtcpChannel, request.subsession});
            int last = request.subsession->rtcpChannel > request.subsession->rtpChannel ? request.subsession->rtcpChannel
                                                                                         : request.subsession->rtpChannel;
            // The next offer must lie above every channel in use: after a reply with 4-5 it starts
            // at 6. A lower answer does not move it back.
            if (last + 1 > nextChannel) {
                nextChannel = last + 1;
            }
        }
        break;
    }
    default:
        break;
    }
    if (request.handler) {
        request.handler(this, result, resultString);
    } else {
        free(resultString);
    }
}

// Finds the subsession that SETUP tied to the channel and tells RTP from RTCP by its number. Data
// on an unknown channel is dropped, for example when it arrives before the SETUP reply was
// handled.
void RtspClient::handleData(uint8_t channel, const uint8_t *data, size_t length)
{
    for (const auto &entry : channels) {
        if (entry.first == channel) {
            if (channel == entry.second->rtpChannel) {
                entry.second->handleRtp(data, length);
            } else {
                entry.second->handleRtcp(data, length);
            }
            return;
        }
    }
}

void RtspClient::onIncoming(void *data) { static_cast<RtspClient *>(data)->readSocket(); }

// Only marks the loss and leaves the cleanup to a task, because the caller may still be working on
// the input buffer. Watching stops at once, since a closed socket stays readable and would call
// back without end. The pending flag keeps repeated calls to one task.
void RtspClient::connectionLost()
{
    if (socketFd >= 0) {
        scheduler.turnOffBackgroundReadHandling(socketFd);
    }
    if (!connectionLostPending) {
        connectionLostPending = true;
        scheduler.scheduleDelayedTask(0, onConnectionLost, this);
    }
}

void RtspClient::readSocket()
{
    enum { READ_BLOCK = 65536, MAX_MESSAGE = 1 << 20 };
    // Unread bytes lie between inputStart and inputEnd. With none left the buffer starts over; a
    // partial message is moved to the front only when less than a block is free behind it, which
    // saves a move on most reads.
    if (inputStart == inputEnd) {
        inputStart = inputEnd = 0;
    } else if (inputStart > 0 && input.size() - inputEnd < READ_BLOCK) {
        memmove(input.data(), input.data() + inputStart, inputEnd - inputStart);
        inputEnd -= inputStart;
        inputStart = 0;
    }
    if (input.size() - inputEnd < READ_BLOCK) {
        // The condition holds once more than 1 MiB waits unread, as the step above has already
        // closed the gap in front.
        if (inputEnd + READ_BLOCK > size_t(MAX_MESSAGE) + READ_BLOCK) {
            connectionLost(); // a message larger than any RTSP peer sends
            return;
        }
        input.resize(inputEnd + READ_BLOCK);
    }
    // Must not block: the same thread also serves timers and other callbacks.
    ssize_t got = recv(socketFd, input.data() + inputEnd, input.size() - inputEnd, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        connectionLost();
        return;
    }
    if (got < 0) {
        return;
    }
#ifdef TCP_QUICKACK
    // Linux falls back to delayed ACKs after a while; a camera whose socket keeps
    // Nagle's algorithm would then hold the tail of a key picture until our ACK.
    int quickAck = 1;
    setsockopt(socketFd, IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
#endif
    inputEnd += size_t(got);
    // Handlers may drop the connection (and the input with it) or send requests.
    while (socketFd >= 0 && !connectionLostPending && inputStart < inputEnd) {
        long used = takeMessage(input.data() + inputStart, inputEnd - inputStart);
        if (used < 0) {
            connectionLost();
            return;
        }
        // An incomplete message stays in the buffer, and the next read adds to it.
        if (used == 0) {
            return;
        }
        inputStart += size_t(used);
    }
}

// Handles one message at the start of data and returns the bytes it used: 0 when more input is
// needed, -1 when the peer cannot be speaking RTSP. Nothing is handed on before the message is
// complete, so parsing it again from the start after the next read does no harm.
long RtspClient::takeMessage(const uint8_t *data, size_t length)
{
    if (data[0] == '$') {
        if (length < 4) {
            return 0;
        }
        // Four bytes lead an interleaved packet: the dollar sign, the channel and a 16-bit size.
        // Size bytes 0x05 and 0xDC mean 1500, so 1504 bytes are used.
        size_t size = size_t((data[2] << 8) | data[3]);
        if (length < 4 + size) {
            return 0;
        }
        handleData(data[1], data + 4, size);
        return long(4 + size);
    }
    // Text: a response, or a request of the server's (not served, only skipped).
    const char *text = reinterpret_cast<const char *>(data);
    const char *end = static_cast<const char *>(memmem(text, length, "\r\n\r\n", 4));
    if (!end) {
        // Headers that do not end within 64 KiB are given up on.
        return length > 65536 ? -1 : 0;
    }
    size_t headerLength = size_t(end - text) + 4;
    std::string head(text, headerLength);
    size_t contentLength = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    size_t lineEnd = head.find("\r\n");
    std::string statusLine = head.substr(0, lineEnd);
    // The bound leaves out the empty line that ends the headers. Lines without a colon are
    // skipped.
    for (size_t at = lineEnd + 2; at < headerLength - 2;) {
        size_t next = head.find("\r\n", at);
        std::string line = head.substr(at, next - at);
        at = next + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // For a value of blanks alone the search finds nothing; npos + 1 is 0, so the value
        // becomes empty.
        value.erase(value.find_last_not_of(" \t") + 1);
        if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) {
            contentLength = size_t(strtoul(value.c_str(), nullptr, 10));
        }
        headers.push_back({name, value});
    }
    // Checked before the sum below, so a huge announced length neither overflows it nor keeps the
    // client waiting for a body.
    if (contentLength > (1u << 20)) {
        return -1;
    }
    if (length < headerLength + contentLength) {
        return 0;
    }
    int code = 0;
    char reason[128] = "";
    // "RTSP/1.0 401 Unauthorized" gives 401 and its text. One converted field is enough, as the
    // reason may be missing.
    if (sscanf(statusLine.c_str(), "RTSP/%*d.%*d %d %127[^\r\n]", &code, reason) >= 1 && code >= 100) {
        GstRTSPMessage *response = nullptr;
        if (gst_rtsp_message_new_response(&response, GstRTSPStatusCode(code), reason, nullptr) == GST_RTSP_OK) {
            for (const auto &header : headers) {
                gst_rtsp_message_add_header_by_name(response, header.first.c_str(), header.second.c_str());
            }
            if (contentLength > 0) {
                gst_rtsp_message_set_body(response, data + headerLength, guint(contentLength));
            }
            handleResponse(response);
            gst_rtsp_message_free(response);
        }
    } else if (statusLine.find(" RTSP/") == std::string::npos) {
        return -1; // neither a response nor a request: not an RTSP peer
    }
    // A request from the server is used up together with its body, so the next message starts at
    // the right byte.
    return long(headerLength + contentLength);
}
