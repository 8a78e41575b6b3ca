// A stand-in ONVIF camera for tests: an HTTP/SOAP server on 127.0.0.1 (or an
// address of a test's own network namespace) that
// checks WS-Security UsernameToken digests and HTTP Digest for real, answers
// each operation with a canned SOAP body (or a fault, a stall, a closed
// connection), and records every request. Beside it a WS-Discovery responder
// on UDP port 3702 of a loopback (or namespace) address.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct OnvifCameraRequest {
    std::string method;
    std::string path;
    std::string operation; // local name of the Body's first element
    std::string action;    // the SOAP 1.2 action parameter of the Content-Type
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool wssePresent = false;
    bool wsseValid = false;
    bool basicAuthorization = false;  // an "Authorization: Basic" header arrived
    bool digestAuthorization = false; // an "Authorization: Digest" header arrived
    bool digestValid = false;
    std::string nonce;      // of the Digest Authorization header
    std::string nonceCount; // its nc, as sent ("00000001")
    bool answered = false; // with a 2xx answer
};

class OnvifCamera {
public:
    enum class Auth {
        None,       // every request is answered
        Wsse,       // a valid UsernameToken digest is required
        HttpDigest, // HTTP Digest (MD5, qop auth) is required
        HttpBasic,  // challenges with Basic only (and never accepts)
    };
    enum class Behaviour {
        Answer,
        Stall,
        Close,
        // A huge Content-Length (1.5 GB) and as much of the body as the client takes,
        // up to floodLimit: a 401 or 404 page, or a 200 answer holding one long text.
        FloodUnauthorized,
        FloodNotFound,
        FloodAnswer,
        // The canned answer, one byte a second (for at most dripLimit).
        Drip,
    };
    static constexpr size_t floodLimit = size_t(128) << 20;
    static constexpr int dripLimitSeconds = 20;

    OnvifCamera();
    ~OnvifCamera();
    OnvifCamera(const OnvifCamera &) = delete;
    OnvifCamera &operator=(const OnvifCamera &) = delete;

    // Listens on the host's port (0: a free one); false when that fails. An address
    // other than a loopback one only inside a test's own network namespace.
    bool start(int port = 0, const std::string &host = "127.0.0.1");
    void stop();
    int port() const { return port_; }
    const std::string &host() const { return host_; }
    // "http://<host>:<port>/onvif/<service>"
    std::string address(const std::string &service) const;

    void setCredentials(const std::string &user, const std::string &password);
    void setAuth(Auth auth);
    // A request without a valid UsernameToken gets this HTTP status with a
    // sender fault (400 by default; 401 as some cameras do).
    void setWsseRejectStatus(int status);
    // The next n requests that would pass HTTP Digest get 401 with a new nonce.
    void setExtraDigestRejections(int n);
    // Nonces are single-use: each challenge issues a new one and older ones
    // are refused.
    void setRotateNonce(bool rotate);
    // Always on: a nonce count (nc) that does not grow on its nonce is refused
    // as a replay with 401 and a new nonce.

    // The SOAP Body content that answers an operation (local name).
    void setAnswer(const std::string &operation, const std::string &bodyXml);
    // A SOAP fault: code "Sender" or "Receiver".
    void setFault(const std::string &operation, const std::string &code, const std::string &reason);
    void setBehaviour(const std::string &operation, Behaviour behaviour);
    // While set, the camera accepts every connection and reads and records its
    // request, but never answers: each connection stays open, unanswered, until the
    // mode ends or the camera stops (a camera whose server hangs while its network
    // stack still runs). Ending the mode closes them.
    void setSilent(bool silent);

    std::vector<OnvifCameraRequest> requests() const;
    std::vector<OnvifCameraRequest> requests(const std::string &operation) const;
    // The body of the last request for an operation ("" when none).
    std::string lastBody(const std::string &operation) const;
    void clearRequests();
    // Body bytes of flood answers that the client took (the kernel accepted), in all.
    size_t floodBytesSent() const { return floodBytesSent_; }

    // The canned answer of an operation, with service addresses on host:port.
    static std::string defaultAnswer(const std::string &operation, const std::string &host, int port);
    // A GetStreamUri answer naming this stream address (for tests that pair the
    // camera with an RTSP server).
    static std::string streamUriAnswer(const std::string &uri);
    // The whole HTTP 200 answer that carries a SOAP Body content, as the camera sends it.
    static std::string httpAnswer(const std::string &bodyXml);

private:
    void serve();
    void handle(int fd);
    void hold(int fd);
    void releaseHeld();
    void flood(int fd, Behaviour behaviour, const std::string &operation);
    void drip(int fd, const std::string &response);
    std::string challenge(bool stale);
    bool checkDigest(const std::string &authorization, const std::string &method, bool *stale);

    mutable std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> silent_{false};
    std::vector<int> held_; // the serving thread's alone
    std::atomic<size_t> floodBytesSent_{0};
    int listenFd_ = -1;
    int port_ = 0;
    std::string host_ = "127.0.0.1";
    Auth auth_ = Auth::None;
    int wsseRejectStatus_ = 400;
    int extraDigestRejections_ = 0;
    bool rotateNonce_ = false;
    std::string user_ = "admin";
    std::string password_ = "admin123";
    std::string realm_ = "kbd-camera";
    std::vector<std::string> nonces_;
    std::map<std::string, unsigned long> nonceCounts_; // the highest nc taken per nonce
    unsigned nonceCounter_ = 0;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::pair<std::string, std::string>> faults_;
    std::map<std::string, Behaviour> behaviours_;
    std::vector<OnvifCameraRequest> requests_;
};

// Answers WS-Discovery Probe messages on UDP port 3702 of one address, or as
// many cameras, each answer from an address of its own.
class OnvifDiscoveryResponder {
public:
    struct Match {
        std::string xaddrs;
        std::string scopes;
        std::string types = "dn:NetworkVideoTransmitter tds:Device";
        std::string from = std::string(); // the answer's source address (a local one); empty: the responder's
    };

    OnvifDiscoveryResponder();
    ~OnvifDiscoveryResponder();
    OnvifDiscoveryResponder(const OnvifDiscoveryResponder &) = delete;
    OnvifDiscoveryResponder &operator=(const OnvifDiscoveryResponder &) = delete;

    // Binds bindIp:3702 (a loopback address, or 0.0.0.0 inside a test's own
    // network namespace). With a multicast interface address, also joins
    // 239.255.255.250 on that interface.
    bool start(const std::string &bindIp, const std::string &multicastInterfaceIp = "");
    void stop();

    // Each match is sent as its own ProbeMatches message, as separate cameras do.
    void setMatches(const std::vector<Match> &matches);
    // Sends a message that is not a ProbeMatches before the matches.
    void setSendGarbageFirst(bool garbage);

    std::vector<std::string> probes() const;

    // The ProbeMatches message of one match, the index-th answer to the probe whose
    // MessageID was relatesTo.
    static std::string probeMatches(const Match &match, const std::string &relatesTo, unsigned index);

private:
    void serve();

    mutable std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int fd_ = -1;
    bool garbageFirst_ = false;
    std::vector<Match> matches_;
    std::vector<std::string> probes_;
};
