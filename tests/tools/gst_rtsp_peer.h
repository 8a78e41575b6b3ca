// A real RTSP server as a peer for the RTSP client's tests: GStreamer's RTSP server
// (Debian's libgstrtspserver) on 127.0.0.1 serving an H.264 clip at 25 pictures a
// second, looped, behind Basic and Digest authentication as that server offers
// them. It can close every client connection, as a camera that restarts does.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

struct _GMainContext;
struct _GMainLoop;
struct _GstRTSPServer;

class GstRtspPeer {
public:
    struct Options {
        std::string clipPath; // H.264 Annex B
        std::string username = "admin";
        std::string password = "secret";
        // The server challenges with Basic and Digest either way; only these
        // credentials are accepted.
        bool acceptBasic = true;
        bool acceptDigest = true;
    };

    explicit GstRtspPeer(Options options);
    ~GstRtspPeer();
    GstRtspPeer(const GstRtspPeer &) = delete;
    GstRtspPeer &operator=(const GstRtspPeer &) = delete;

    // False when the server or the elements it needs (appsrc, rtph264pay) are missing.
    bool start(std::string *error);
    std::string url() const;
    // Closes the connection of every client, from the server's own thread.
    void dropClients();

private:
    Options options;
    _GMainContext *context = nullptr;
    _GMainLoop *loop = nullptr;
    _GstRTSPServer *server = nullptr;
    std::thread thread;
    unsigned sourceId = 0;
    int port = 0;
};
