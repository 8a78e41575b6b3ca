// An RTSP camera on 127.0.0.1 (or an address of a test's own network namespace) for tests: serves an encoded H.264 or H.265 clip
// (Annex B file) as RTP over the RTSP TCP connection, paced at its frame rate and
// looped, with Basic or Digest authentication, and scripted misbehaviour. Records
// every request it gets. Its sockets keep Nagle's algorithm on, as cameras' do.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RtspCameraOptions {
    std::string clipPath;
    std::string host = "127.0.0.1"; // another address only inside a test's own network namespace
    uint16_t port = 0;              // 0: a free one
    std::string codec = "H264"; // "H264" or "H265"
    unsigned framesPerSecond = 25;
    // AUTH_BASIC_AND_DIGEST challenges with both (Basic first, one header each, as
    // GStreamer's RTSP server does) and takes either.
    enum Auth { AUTH_NONE, AUTH_BASIC, AUTH_DIGEST, AUTH_BASIC_AND_DIGEST } auth = AUTH_NONE;
    std::string username = "admin";
    std::string password = "secret";
    bool listGetParameter = true;
    unsigned sessionTimeout = 0;        // seconds in the Session header; 0: none given
    bool sdpParameterSets = true;       // sprop-parameter-sets (H.264), sprop-vps/-sps/-pps (H.265) in the SDP
    bool inBandParameterSets = true;    // false: parameter sets only in the SDP
    bool aggregateParameterSets = true; // parameter sets in one STAP-A / AP packet
    bool audioTrack = false;            // a PCMU track beside the video
    std::string sdpRange;               // for example "npt=0-1.5"; empty: none
    std::string sdpOverride;            // served in place of the generated SDP
    std::map<std::string, int> failStatus; // method -> status to answer with
    std::vector<std::string> silentMethods; // methods never answered
    std::vector<std::string> closeOnMethods; // methods that make the camera hang up
    unsigned maxPayload = 1400;         // bigger NAL units go as FU-A / FU
    bool joinRunningStream = false;     // PLAY starts at the picture the camera's clock is at, as a
                                        // live camera does, not at the clip's first (key) picture
    size_t firstPicture = 0;            // else a connection plays from this picture of the clip
    bool loop = true;                   // false: nothing more after the clip's last picture
};

struct RtspCameraRequest {
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::steady_clock::time_point time;
    std::string header(const std::string &name) const; // "" when absent
};

class RtspCamera {
public:
    explicit RtspCamera(RtspCameraOptions options);
    ~RtspCamera();
    RtspCamera(const RtspCamera &) = delete;
    RtspCamera &operator=(const RtspCamera &) = delete;

    bool start(); // listens on the options' host and port
    void stop();
    uint16_t port() const { return listenPort; }
    std::string url(const std::string &path = "stream") const;

    std::vector<RtspCameraRequest> requests() const;
    std::vector<std::string> methods() const;
    // Waits until `count` requests of `method` have arrived.
    bool waitForRequests(const std::string &method, size_t count, int timeoutMs) const;
    size_t picturesSent() const { return pictures; }
    bool waitForPictures(size_t count, int timeoutMs) const;
    int connections() const { return accepted; }
    // When each connection, in the order they were accepted, was sent the first
    // packet of its first key picture (a default time_point while it has had none).
    std::vector<std::chrono::steady_clock::time_point> firstKeyPictures() const;

    // Live controls, for every playing connection.
    void sendBye() { byeGeneration++; }
    void stopSending(bool stopped = true) { silent = stopped; }
    void dropConnections() { dropGeneration++; }

    // The clip's pictures: NAL units without start codes.
    struct Picture {
        std::vector<std::vector<uint8_t>> nalUnits;
    };
    static std::vector<Picture> loadClip(const std::string &path, bool h265);

private:
    struct Connection;
    void acceptLoop();
    void serve(int fd, int number);
    bool handleRequest(Connection &c, const RtspCameraRequest &request);
    bool authorized(const RtspCameraRequest &request) const;
    std::string sdp() const;
    void sendPicture(Connection &c, const Picture &picture, uint32_t timestamp);
    void record(const RtspCameraRequest &request);

    RtspCameraOptions options;
    std::vector<Picture> clip;
    int listenFd = -1;
    uint16_t listenPort = 0;
    std::thread acceptThread;
    std::vector<std::thread> connectionThreads;
    std::atomic<bool> stopping{false};
    std::atomic<int> byeGeneration{0};
    std::atomic<bool> silent{false};
    std::atomic<int> dropGeneration{0};
    std::atomic<size_t> pictures{0};
    std::atomic<int> accepted{0};
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<RtspCameraRequest> recorded;
    std::vector<std::chrono::steady_clock::time_point> keyPictureTimes; // per connection
    std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    std::string nonce = "5ccc069c403ebaf9f0171e9517f40e41";
};
