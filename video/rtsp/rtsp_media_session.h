// The media session described by a DESCRIBE answer's SDP and its subsessions
// (one per media line), with the state their SETUP gave them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtpSource;
class RtspMediaSink;
class RtspMediaSession;

class RtspMediaSubsession {
public:
    typedef void (*ByeHandler)(void *clientData);

    explicit RtspMediaSubsession(RtspMediaSession &parent);
    ~RtspMediaSubsession();
    RtspMediaSubsession(const RtspMediaSubsession &) = delete;
    RtspMediaSubsession &operator=(const RtspMediaSubsession &) = delete;

    const std::string &mediumName() const { return medium; }
    const std::string &codecName() const { return codec; }
    const std::string &controlPath() const { return control; }
    const std::string &fmtpLine() const { return fmtp; }
    unsigned payloadFormat() const { return payloadType; }
    unsigned rtpTimestampFrequency() const { return clockFrequency; }
    RtspMediaSession &parentSession() { return session; }

    // Makes the RTP source; false when the payload format is unknown.
    bool initiate();
    RtpSource *readSource() { return source.get(); }
    // Every subsession that was initiated has an RTCP channel beside its RTP one.
    bool hasRtcpInstance() const { return source != nullptr; }
    void setByeHandler(ByeHandler handler, void *clientData);

    // Interleaved data of this subsession's channels.
    void handleRtp(const uint8_t *data, size_t length);
    void handleRtcp(const uint8_t *data, size_t length);

    RtspMediaSink *sink = nullptr;
    void *miscPtr = nullptr; // the client, reachable from the subsession's handlers
    std::string sessionId;
    unsigned sessionTimeoutParameter = 0; // seconds, 0 when the server gave none
    int rtpChannel = -1;
    int rtcpChannel = -1;
    double playStartTime = 0;
    double playEndTime = 0;

private:
    friend class RtspMediaSession;
    RtspMediaSession &session;
    std::string medium, codec, control, fmtp;
    unsigned payloadType = 0;
    unsigned clockFrequency = 0;
    std::unique_ptr<RtpSource> source;
    ByeHandler byeHandler = nullptr;
    void *byeData = nullptr;
};

class RtspMediaSession {
public:
    // Null when the text is no SDP.
    static RtspMediaSession *createNew(const char *sdpDescription);
    static void close(RtspMediaSession *session) { delete session; }
    ~RtspMediaSession();

    bool hasSubsessions() const { return !subsessions.empty(); }
    size_t subsessionCount() const { return subsessions.size(); }
    RtspMediaSubsession &subsession(size_t index) { return *subsessions[index]; }
    const std::string &controlPath() const { return control; }
    const std::string &absStartTime() const { return absStart; }
    const std::string &absEndTime() const { return absEnd; }
    double playStartTime() const;
    double playEndTime() const;

private:
    RtspMediaSession() = default;
    // Without a session-level range: the latest of the subsessions' times, 0 at least.
    double latestOfSubsessions(double RtspMediaSubsession::*time) const;
    std::vector<std::unique_ptr<RtspMediaSubsession>> subsessions;
    std::string control, absStart, absEnd;
    bool hasRange = false;
    double rangeStart = 0, rangeEnd = 0;
};

class RtspMediaSubsessionIterator {
public:
    explicit RtspMediaSubsessionIterator(RtspMediaSession &s) : session(s) {}
    RtspMediaSubsession *next() { return index < session.subsessionCount() ? &session.subsession(index++) : nullptr; }
    void reset() { index = 0; }

private:
    RtspMediaSession &session;
    size_t index = 0;
};
