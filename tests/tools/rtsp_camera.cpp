/*
 * Plays an Annex B clip to RTSP clients over TCP, with RTP packets interleaved among the replies.
 * The constructor cuts the clip into pictures and start() opens the listener; from then on one
 * accept thread hands each connection to a serve() thread of its own. That thread both paces the
 * pictures and parses requests, so replies and packets never mix in the middle of a write. The
 * clip and options stay unchanged once the threads run and are read without a lock; recorded
 * requests and key picture times are shared under the mutex, and the live controls are atomics
 * that each serve() loop polls.
 */
#include "rtsp_camera.h"

#include "rtp_payload_types.h"
#include "test_deadline.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
using Clock = std::chrono::steady_clock;
// Also written out as hex text in the SETUP reply and as bytes in the RTCP packet of serve(); all
// three have to change together.
const uint32_t videoSsrc = 0x11223344;
// The SETUP reply for the audio track repeats this value as text.
const uint32_t audioSsrc = 0x55667788;

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower() on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(tolower(c)); });
    return text;
}

// Gives the lowercase hex text, not the 16 raw bytes. Digest authentication hashes that text
// again, so the form matters. GLib allocates the string, which is copied before it is freed.
std::string md5(const std::string &text)
{
    gchar *sum = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), -1);
    std::string result(sum);
    g_free(sum);
    return result;
}

std::string base64(const std::vector<uint8_t> &bytes)
{
    gchar *text = g_base64_encode(bytes.data(), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

// A parameter of a Digest Authorization header: name="value" or name=value.
std::string digestField(const std::string &header, const std::string &name)
{
    size_t at = 0;
    while ((at = header.find(name + "=", at)) != std::string::npos) {
        // The name must start a parameter. Looking for "nonce" in cnonce="x" finds a match after
        // the "c", which is passed over, and the search goes on.
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ',') {
            size_t start = at + name.size() + 1;
            if (start < header.size() && header[start] == '"') {
                size_t end = header.find('"', start + 1);
                return header.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            }
            // An unquoted value ends at a comma or space. With neither, npos minus start is still
            // at least the remaining length, so substr() takes the rest.
            return header.substr(start, header.find_first_of(", ", start) - start);
        }
        at += name.size();
    }
    return "";
}

// send() may take only part of the data, so it repeats until everything is out. False means the
// connection failed and some of the data may already have gone.
bool sendAll(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        // Without MSG_NOSIGNAL a client that has hung up would raise SIGPIPE, which by default
        // ends the whole test process.
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        length -= size_t(sent);
    }
    return true;
}

// Whether the unit carries picture data: types 0 to 31 in H.265, 1 to 5 in H.264. Like the two
// helpers below it reads the first byte unchecked, so the unit must not be empty; loadClip() drops
// empty ones.
bool isVcl(const std::vector<uint8_t> &nal, bool h265)
{
    return h265 ? ((nal[0] >> 1) & 0x3F) < 32 : ((nal[0] & 0x1F) >= 1 && (nal[0] & 0x1F) <= 5);
}

// An IDR slice, or an IRAP slice segment of H.265.
bool isKeySlice(const std::vector<uint8_t> &nal, bool h265)
{
    unsigned type = h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
    return h265 ? (type >= 16 && type <= 23) : type == 5;
}

// H.265 types 32 to 34 are VPS, SPS and PPS; H.264 types 7 and 8 are SPS and PPS.
bool isParameterSet(const std::vector<uint8_t> &nal, bool h265)
{
    unsigned type = h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
    return h265 ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
}

// Whether a slice starts a new picture: first_mb_in_slice 0 / first_slice_segment_in_pic_flag.
bool firstSliceOfPicture(const std::vector<uint8_t> &nal, bool h265)
{
    // Skips the NAL header, two bytes in H.265 and one in H.264. The top bit of the next byte is
    // the H.265 flag itself; in H.264 it works because the Exp-Golomb code for 0 is the single bit
    // 1, while every larger number starts with a 0 bit.
    size_t at = h265 ? 2 : 1;
    return nal.size() > at && (nal[at] & 0x80) != 0;
}
} // namespace

// Names compare without regard to case, so "cseq" finds "CSeq". The first of several equal names
// wins.
std::string RtspCameraRequest::header(const std::string &name) const
{
    for (const auto &h : headers) {
        if (lower(h.first) == lower(name)) {
            return h.second;
        }
    }
    return "";
}

// State of one client, owned by its serve() thread and therefore used without a lock.
struct RtspCamera::Connection {
    int fd;
    // Bytes received but not yet consumed; may end in the middle of a request or an interleaved
    // frame.
    std::string input;
    bool playing = false;
    // Interleaved channel chosen by the client in SETUP; -1 until then. RTCP for the track uses
    // the next channel up.
    int videoChannel = -1;
    int audioChannel = -1;
    uint16_t videoSequence = 1000;
    uint16_t audioSequence = 5000;
    size_t nextPicture = 0;
    uint32_t timestamp = 90000;
    Clock::time_point nextSend;
    bool byeSent = false;
    bool clipEnded = false; // the clip was sent once and does not loop
};

// Splits the file at its start codes, then groups the units into pictures. A file that cannot be
// read gives an empty list, which the callers must allow for before taking a remainder by its
// size.
std::vector<RtspCamera::Picture> RtspCamera::loadClip(const std::string &path, bool h265)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> units;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= data.size()) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                // A four-byte start code 00 00 00 01 is found at its second zero, which leaves the
                // first at the end of the previous unit. A NAL unit does not end in a zero byte,
                // so trailing zeros can go.
                while (end > start && data[end - 1] == 0) {
                    end--;
                }
                units.emplace_back(data.begin() + long(start), data.begin() + long(end));
            }
            start = i + 3;
            i += 3;
        } else {
            i++;
        }
    }
    if (start != std::string::npos && start < data.size()) {
        units.emplace_back(data.begin() + long(start), data.end());
    }
    std::vector<Picture> result;
    Picture current;
    bool hasVcl = false;
    for (auto &unit : units) {
        if (unit.empty()) {
            continue;
        }
        bool vcl = isVcl(unit, h265);
        // Once a picture has a slice, the next non-slice unit or first slice opens a new one. SPS,
        // PPS, IDR, P becomes two pictures, SPS+PPS+IDR and P, so parameter sets travel with the
        // picture they precede, and further slices of one picture stay together.
        if (hasVcl && (!vcl || firstSliceOfPicture(unit, h265))) {
            result.push_back(std::move(current));
            current = Picture();
            hasVcl = false;
        }
        hasVcl = hasVcl || vcl;
        current.nalUnits.push_back(std::move(unit));
    }
    if (!current.nalUnits.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

RtspCamera::RtspCamera(RtspCameraOptions cameraOptions) : options(std::move(cameraOptions))
{
    clip = loadClip(options.clipPath, options.codec == "H265");
}

RtspCamera::~RtspCamera() { stop(); }

// Returns once the socket is listening, so a client may connect at once even if the accept thread
// has not run yet. After a failure the descriptor stays open until stop() closes it.
bool RtspCamera::start()
{
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a fixed port be bound again while connections of an earlier run linger in TIME_WAIT.
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    socklen_t length = sizeof address;
    if (listenFd < 0 || inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1 ||
        bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listenFd, 8) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return false;
    }
    // With port 0 the kernel picks one, and getsockname() has just read it back. url() and port()
    // are only meaningful from here on.
    listenPort = ntohs(address.sin_port);
    acceptThread = std::thread(&RtspCamera::acceptLoop, this);
    return true;
}

// Only the first call does the work, so the destructor may follow an explicit stop(). The flag is
// never cleared, so a stopped camera cannot serve again.
void RtspCamera::stop()
{
    if (stopping.exchange(true)) {
        return;
    }
    if (listenFd >= 0) {
        shutdown(listenFd, SHUT_RDWR);
    }
    // The accept thread must end first: it is the one that appends to connectionThreads, which the
    // next loop walks. The listening descriptor is closed last, when no thread can still be
    // polling it.
    if (acceptThread.joinable()) {
        acceptThread.join();
    }
    for (auto &thread : connectionThreads) {
        thread.join();
    }
    if (listenFd >= 0) {
        close(listenFd);
    }
}

std::string RtspCamera::url(const std::string &path) const
{
    return "rtsp://" + options.host + ":" + std::to_string(listenPort) + "/" + path;
}

void RtspCamera::acceptLoop()
{
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        // The 50 ms timeout bounds how long a stop can go unnoticed.
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        // The running number, from 0, is the connection's index in keyPictureTimes. Finished
        // threads stay in the list until stop() joins them.
        connectionThreads.emplace_back(&RtspCamera::serve, this, fd, accepted++);
    }
}

void RtspCamera::record(const RtspCameraRequest &request)
{
    std::lock_guard<std::mutex> guard(lock);
    recorded.push_back(request);
    changed.notify_all();
}

// Returns a copy, so callers can walk it while serve() threads keep recording.
std::vector<RtspCameraRequest> RtspCamera::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return recorded;
}

std::vector<std::string> RtspCamera::methods() const
{
    std::vector<std::string> result;
    // The mutex is taken inside requests() and is not recursive, so it must not be held here.
    for (const auto &request : requests()) {
        result.push_back(request.method);
    }
    return result;
}

// Counts everything recorded since the camera was made, not since this call; requests that came
// earlier can satisfy it at once. record() wakes it.
bool RtspCamera::waitForRequests(const std::string &method, size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(testDeadlineMs(timeoutMs)), [&] {
        return size_t(std::count_if(recorded.begin(), recorded.end(),
                                    [&](const RtspCameraRequest &r) { return r.method == method; })) >= count;
    });
}

std::vector<Clock::time_point> RtspCamera::firstKeyPictures() const
{
    std::lock_guard<std::mutex> guard(lock);
    return keyPictureTimes;
}

// The count covers all connections together. It polls because sending a picture bumps an atomic
// without notifying the condition variable.
bool RtspCamera::waitForPictures(size_t count, int timeoutMs) const
{
    auto deadline = Clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    while (pictures < count) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool RtspCamera::authorized(const RtspCameraRequest &request) const
{
    std::string given = request.header("Authorization");
    if (options.auth == RtspCameraOptions::AUTH_NONE) {
        return true;
    }
    // When both schemes are offered, a header that is not Basic falls through to the Digest check
    // below.
    if (options.auth != RtspCameraOptions::AUTH_DIGEST && given.compare(0, 6, "Basic ") == 0) {
        std::string credentials = options.username + ":" + options.password;
        return given == "Basic " + base64(std::vector<uint8_t>(credentials.begin(), credentials.end()));
    }
    if (options.auth == RtspCameraOptions::AUTH_BASIC) {
        return false;
    }
    if (given.compare(0, 7, "Digest ") != 0) {
        return false;
    }
    // Digest in its form without qop: MD5(HA1:nonce:HA2). The realm "camera" here must equal the
    // one in the challenge sent by handleRequest(), or every client's response would differ.
    std::string ha1 = md5(options.username + ":camera:" + options.password);
    std::string ha2 = md5(request.method + ":" + digestField(given, "uri"));
    return digestField(given, "username") == options.username && digestField(given, "nonce") == nonce &&
           digestField(given, "response") == md5(ha1 + ":" + nonce + ":" + ha2);
}

// Describes the tracks that SETUP and sendPicture() rely on: payload type 96 for video, 0 for PCMU
// audio, and the control names track1 and track2.
std::string RtspCamera::sdp() const
{
    if (!options.sdpOverride.empty()) {
        return options.sdpOverride;
    }
    std::ostringstream s;
    s << "v=0\r\no=- 1 1 IN IP4 " << options.host << "\r\ns=RTSP camera double\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n";
    if (!options.sdpRange.empty()) {
        s << "a=range:" << options.sdpRange << "\r\n";
    }
    s << "m=video 0 RTP/AVP 96\r\na=rtpmap:96 " << options.codec << "/90000\r\n";
    if (options.codec == "H264") {
        s << "a=fmtp:96 packetization-mode=1";
        const std::vector<uint8_t> *sps = nullptr, *pps = nullptr;
        for (const auto &picture : clip) {
            for (const auto &nal : picture.nalUnits) {
                if ((nal[0] & 0x1F) == 7 && !sps) {
                    sps = &nal;
                }
                if ((nal[0] & 0x1F) == 8 && !pps) {
                    pps = &nal;
                }
            }
        }
        // The attribute is left out unless the clip has both sets; the first of each is used.
        if (options.sdpParameterSets && sps && pps) {
            s << ";sprop-parameter-sets=" << base64(*sps) << "," << base64(*pps);
        }
        s << "\r\n";
    } else if (options.sdpParameterSets) {
        // RFC 7798: the first VPS, SPS and PPS of the clip.
        const std::vector<uint8_t> *sets[3] = {nullptr, nullptr, nullptr};
        for (const auto &picture : clip) {
            for (const auto &nal : picture.nalUnits) {
                unsigned type = (nal[0] >> 1) & 0x3F;
                // Types 32, 33 and 34 map to slots 0, 1 and 2, and a filled slot is kept.
                if (type >= 32 && type <= 34 && !sets[type - 32]) {
                    sets[type - 32] = &nal;
                }
            }
        }
        if (sets[0] && sets[1] && sets[2]) {
            s << "a=fmtp:96 sprop-vps=" << base64(*sets[0]) << "; sprop-sps=" << base64(*sets[1])
              << "; sprop-pps=" << base64(*sets[2]) << "\r\n";
        }
    }
    s << "a=control:track1\r\n";
    if (options.audioTrack) {
        s << "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:track2\r\n";
    }
    return s.str();
}

// Answers one request and updates the connection. False tells serve() to hang up, either because
// the options ask for it or because the reply could not be sent.
bool RtspCamera::handleRequest(Connection &c, const RtspCameraRequest &request)
{
    // Recorded before any scripted misbehaviour, so a test can also wait for requests that get no
    // answer.
    record(request);
    const std::string &method = request.method;
    if (std::find(options.closeOnMethods.begin(), options.closeOnMethods.end(), method) != options.closeOnMethods.end()) {
        return false;
    }
    if (std::find(options.silentMethods.begin(), options.silentMethods.end(), method) != options.silentMethods.end()) {
        return true;
    }
    std::ostringstream head;
    std::string body;
    int status = 200;
    auto failure = options.failStatus.find(method);
    std::string extra;
    // Authorization comes before failStatus, so a scripted status is seen only by a client that
    // has logged in. Either one skips the method's own effect: a refused SETUP sets no channel. A
    // method without a branch, such as GET_PARAMETER, gets a plain 200.
    if (!authorized(request)) {
        status = 401;
        if (options.auth != RtspCameraOptions::AUTH_DIGEST) {
            extra = "WWW-Authenticate: Basic realm=\"camera\"\r\n";
        }
        if (options.auth != RtspCameraOptions::AUTH_BASIC) {
            extra += "WWW-Authenticate: Digest realm=\"camera\", nonce=\"" + nonce + "\"\r\n";
        }
    } else if (failure != options.failStatus.end()) {
        status = failure->second;
    } else if (method == "OPTIONS") {
        extra = std::string("Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY") +
                (options.listGetParameter ? ", GET_PARAMETER" : "") + "\r\n";
    } else if (method == "DESCRIBE") {
        body = sdp();
        // The trailing slash makes the relative control names resolve below the stream:
        // ".../stream/" and "track1" give ".../stream/track1".
        extra = "Content-Type: application/sdp\r\nContent-Base: " + url() + "/\r\n";
    } else if (method == "SETUP") {
        std::string transport = request.header("Transport");
        size_t at = transport.find("interleaved=");
        if (transport.find("RTP/AVP/TCP") == std::string::npos || at == std::string::npos) {
            status = 461;
        } else {
            // 12 is the length of "interleaved=". atoi() stops at the dash, so "interleaved=2-3"
            // gives 2 and the reply names 2-3 again.
            int channel = atoi(transport.c_str() + at + 12);
            bool audio = request.uri.find("track2") != std::string::npos;
            (audio ? c.audioChannel : c.videoChannel) = channel;
            extra = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                    std::to_string(channel + 1) + ";ssrc=" + (audio ? "55667788" : "11223344") + "\r\n";
        }
    } else if (method == "PLAY") {
        c.playing = true;
        c.nextSend = Clock::now();
        if (options.joinRunningStream && !clip.empty()) {
            // Picture periods since the camera was made, wrapped to the clip. At 25 pictures a
            // second, 1,000,000 us / 40,000 is 25, which in a clip of 10 pictures is index 5.
            auto running = std::chrono::duration_cast<std::chrono::microseconds>(c.nextSend - startedAt).count();
            c.nextPicture = size_t(running / (1000000 / options.framesPerSecond)) % clip.size();
        }
        extra = "Range: npt=0.000-\r\n";
    } else if (method == "TEARDOWN") {
        c.playing = false;
    }
    if (status == 200 && (method == "SETUP" || method == "PLAY" || method == "GET_PARAMETER" || method == "TEARDOWN")) {
        extra += "Session: 12345678" +
                 (options.sessionTimeout ? ";timeout=" + std::to_string(options.sessionTimeout) : std::string()) +
                 "\r\n";
    }
    const char *reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 404 ? "Not Found" : "Error";
    head << "RTSP/1.0 " << status << " " << reason << "\r\nCSeq: " << request.header("CSeq") << "\r\n" << extra;
    if (!body.empty()) {
        head << "Content-Length: " << body.size() << "\r\n";
    }
    head << "\r\n" << body;
    std::string text = head.str();
    return sendAll(c.fd, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// Packs one picture into RTP packets that share its timestamp: parameter sets together, small
// units whole, large ones in fragments. Send errors are not reported here; serve() notices a
// broken connection when it reads.
void RtspCamera::sendPicture(Connection &c, const Picture &picture, uint32_t timestamp)
{
    bool h265 = options.codec == "H265";
    std::vector<const std::vector<uint8_t> *> units;
    for (const auto &nal : picture.nalUnits) {
        // Filtered before the loop so that the marker bit falls on the last unit really sent.
        if (options.inBandParameterSets || !isParameterSet(nal, h265)) {
            units.push_back(&nal);
        }
    }
    // Builds an interleaved frame: "$", channel, 16-bit length, then the 12-byte RTP header and
    // payload. The sequence number is taken by reference, so it runs on from picture to picture
    // and wraps at 65535.
    auto packet = [&](std::vector<uint8_t> payload, bool marker, int channel, uint16_t &sequence, uint32_t ssrc,
                      uint8_t payloadType) {
        std::vector<uint8_t> frame{'$', uint8_t(channel), 0, 0, 0x80, uint8_t((marker ? 0x80 : 0) | payloadType),
                                   uint8_t(sequence >> 8), uint8_t(sequence), uint8_t(timestamp >> 24),
                                   uint8_t(timestamp >> 16), uint8_t(timestamp >> 8), uint8_t(timestamp),
                                   uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc)};
        sequence++;
        frame.insert(frame.end(), payload.begin(), payload.end());
        // The length leaves out the four framing bytes: 160 bytes of audio plus the 12-byte header
        // give 172, stored as 0x00 0xAC.
        size_t length = frame.size() - 4;
        frame[2] = uint8_t(length >> 8);
        frame[3] = uint8_t(length);
        sendAll(c.fd, frame.data(), frame.size());
    };
    size_t headerLength = h265 ? 2 : 1;
    for (size_t i = 0; i < units.size(); i++) {
        const std::vector<uint8_t> &nal = *units[i];
        bool last = i + 1 == units.size();
        if (options.aggregateParameterSets && isParameterSet(nal, h265) && i + 1 < units.size() &&
            isParameterSet(*units[i + 1], h265)) {
            // STAP-A / AP of the run of parameter sets.
            std::vector<uint8_t> payload;
            if (h265) {
                payload = {uint8_t(H265_RTP_AP << 1), 1};
            } else {
                payload = {uint8_t((nal[0] & 0x60) | H264_RTP_STAP_A)};
            }
            while (i < units.size() && isParameterSet(*units[i], h265)) {
                const std::vector<uint8_t> &set = *units[i];
                // Each set is preceded by its size in 16 bits, which is how the receiver finds the
                // next one.
                payload.push_back(uint8_t(set.size() >> 8));
                payload.push_back(uint8_t(set.size()));
                payload.insert(payload.end(), set.begin(), set.end());
                i++;
            }
            // The inner loop stops one past the run and the for loop adds one more; without this
            // step the unit after the run would be lost.
            i--;
            packet(payload, false, c.videoChannel, c.videoSequence, videoSsrc, 96);
            continue;
        }
        if (nal.size() <= options.maxPayload) {
            packet(nal, last, c.videoChannel, c.videoSequence, videoSsrc, 96);
            continue;
        }
        // The NAL header is not sent as data; the receiver rebuilds it from the fragment headers.
        size_t offset = headerLength;
        while (offset < nal.size()) {
            // Three bytes are kept for the largest fragment header, that of H.265. With a limit of
            // 1400, an H.264 unit of 3000 bytes has 2999 after its header and goes as 1397, 1397
            // and 205.
            size_t chunk = std::min<size_t>(options.maxPayload - 3, nal.size() - offset);
            bool start = offset == headerLength;
            bool end = offset + chunk == nal.size();
            std::vector<uint8_t> payload;
            uint8_t flags = uint8_t((start ? 0x80 : 0) | (end ? 0x40 : 0));
            if (h265) {
                payload = {uint8_t((nal[0] & 0x81) | (H265_RTP_FU << 1)), nal[1], uint8_t(flags | ((nal[0] >> 1) & 0x3F))};
            } else {
                // The first byte keeps the upper three bits with the fragment type in place of the
                // unit's own, which moves to the second byte. An IDR unit 0x65 gives a second byte
                // of 0x85 at the start, 0x05 in the middle and 0x45 at the end.
                payload = {uint8_t((nal[0] & 0xE0) | H264_RTP_FU_A), uint8_t(flags | (nal[0] & 0x1F))};
            }
            payload.insert(payload.end(), nal.begin() + long(offset), nal.begin() + long(offset + chunk));
            packet(payload, last && end, c.videoChannel, c.videoSequence, videoSsrc, 96);
            offset += chunk;
        }
    }
    if (c.audioChannel >= 0) {
        // One packet of mu-law silence (0xFF) goes with each picture once the audio track is set
        // up.
        packet(std::vector<uint8_t>(160, 0xFF), true, c.audioChannel, c.audioSequence, audioSsrc, 0);
    }
}

// Runs one connection until the client leaves, a request closes it, or the camera stops or drops
// it. Each round sends a picture if one is due, then waits for input no longer than the next
// picture allows.
void RtspCamera::serve(int fd, int number)
{
    Connection c;
    c.fd = fd;
    c.nextPicture = clip.empty() ? 0 : options.firstPicture % clip.size();
    bool h265 = options.codec == "H265";
    bool keySent = false;
    // The counters are compared with their values at the start, so dropConnections() and sendBye()
    // act on every connection then running without any of them having to reset a flag.
    int dropAt = dropGeneration;
    int byeAt = byeGeneration;
    bool open = true;
    while (open && !stopping) {
        if (dropGeneration != dropAt) {
            break;
        }
        // Longest wait in poll(), and so the bound on how late an idle connection sees a stop,
        // drop or BYE.
        int waitMs = 20;
        if (c.playing && !silent && !clip.empty() && !c.clipEnded) {
            auto now = Clock::now();
            if (now >= c.nextSend) {
                const Picture &picture = clip[c.nextPicture];
                if (!keySent && std::any_of(picture.nalUnits.begin(), picture.nalUnits.end(),
                                            [&](const std::vector<uint8_t> &nal) { return isKeySlice(nal, h265); })) {
                    keySent = true;
                    std::lock_guard<std::mutex> guard(lock);
                    // Connections can reach their first key picture in any order. The list grows
                    // to fit this number and never shrinks; slots skipped over keep the default
                    // time.
                    keyPictureTimes.resize(std::max(keyPictureTimes.size(), size_t(number) + 1));
                    keyPictureTimes[size_t(number)] = Clock::now();
                }
                sendPicture(c, picture, c.timestamp);
                pictures++;
                c.nextPicture = (c.nextPicture + 1) % clip.size();
                c.clipEnded = c.nextPicture == 0 && !options.loop;
                // At 25 pictures a second this adds 3600 ticks of the 90 kHz clock, matching the
                // 40,000 us added below.
                c.timestamp += 90000 / options.framesPerSecond;
                // Counted from the planned time rather than from now, so small delays do not add
                // up. When a whole period or more behind, for example after stopSending(), the
                // schedule restarts at now instead of sending a burst.
                c.nextSend += std::chrono::microseconds(1000000 / options.framesPerSecond);
                if (c.nextSend < now) {
                    c.nextSend = now;
                }
            }
            waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(c.nextSend - Clock::now()).count());
            waitMs = std::max(0, std::min(waitMs, 20));
        }
        if (c.playing && byeGeneration != byeAt && !c.byeSent && c.videoChannel >= 0) {
            // An empty receiver report (201) followed by a BYE (203) for the video SSRC, since a
            // compound RTCP packet begins with a report. Each is 8 bytes, which gives the frame
            // length 16; their own length field of 1 counts 32-bit words less one.
            const uint8_t rtcp[] = {'$', uint8_t(c.videoChannel + 1), 0, 16, 0x80, 201, 0, 1, 0x11, 0x22, 0x33, 0x44,
                                    0x81, 203, 0, 1, 0x11, 0x22, 0x33, 0x44};
            sendAll(fd, rtcp, sizeof rtcp);
            c.byeSent = true;
            c.playing = false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        c.input.append(buffer, size_t(got));
        // One read may hold several messages or only part of one. Complete ones are consumed in
        // order, and a remainder waits in the input for the next read.
        while (!c.input.empty()) {
            if (c.input[0] == '$') {
                if (c.input.size() < 4) {
                    break;
                }
                // Interleaved data from the client, such as its RTCP reports, is skipped. The
                // casts keep a length byte above 127 from turning negative where char is signed.
                size_t length = 4 + ((uint8_t(c.input[2]) << 8) | uint8_t(c.input[3]));
                if (c.input.size() < length) {
                    break;
                }
                c.input.erase(0, length);
                continue;
            }
            size_t end = c.input.find("\r\n\r\n");
            if (end == std::string::npos) {
                break;
            }
            RtspCameraRequest request;
            request.time = Clock::now();
            std::istringstream lines(c.input.substr(0, end));
            std::string line;
            std::getline(lines, line);
            std::istringstream first(line);
            first >> request.method >> request.uri;
            size_t contentLength = 0;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                size_t colon = line.find(':');
                if (colon == std::string::npos) {
                    continue;
                }
                std::string value = line.substr(colon + 1);
                // For a value of only spaces the search gives npos, and erase() then clears the
                // whole string.
                value.erase(0, value.find_first_not_of(' '));
                request.headers.push_back({line.substr(0, colon), value});
                if (lower(line.substr(0, colon)) == "content-length") {
                    contentLength = size_t(atoi(value.c_str()));
                }
            }
            // The body has not fully arrived. Nothing has been erased, so the request is parsed
            // afresh after the next read and is recorded only once.
            if (c.input.size() < end + 4 + contentLength) {
                break;
            }
            request.body = c.input.substr(end + 4, contentLength);
            c.input.erase(0, end + 4 + contentLength);
            if (!handleRequest(c, request)) {
                open = false;
                break;
            }
        }
    }
    close(fd);
}
