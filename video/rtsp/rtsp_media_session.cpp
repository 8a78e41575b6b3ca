/*
 * Builds a session from SDP text and feeds each track's received packets to its RTP source.
 * createNew lets GStreamer parse the text, copies the needed values into its own strings and
 * numbers, and frees the parsed message. A subsession ignores RTP and RTCP data until initiate has
 * made its source. Play times come from the session-level range if that is an npt range, else from
 * the subsessions.
 */
#include "rtsp_media_session.h"

#include <gst/sdp/sdp.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtp_packet.h"
#include "rtp_source.h"
#include "rtsp_media_sink.h"

namespace {
// Looked up by payload type before the attributes are read, so an rtpmap for the same type
// overrides the entry. Type 0 without an rtpmap becomes PCMU at 8000.
struct StaticPayload {
    unsigned type;
    const char *codec;
    unsigned clock;
};
// RFC 3551 static payload types that a camera may offer without an rtpmap.
const StaticPayload staticPayloads[] = {
    {0, "PCMU", 8000}, {8, "PCMA", 8000}, {14, "MPA", 90000}, {26, "JPEG", 90000}, {32, "MPV", 90000},
    {33, "MP2T", 90000},
};

// "npt=a-b": false for any other unit (clock ranges are absolute, handled apart).
bool parseNptRange(const char *text, double *start, double *end)
{
    if (!text || strncmp(text, "npt=", 4) != 0) {
        return false;
    }
    // "npt=5-30.5" gives 5 and 30.5; "npt=now-" gives 0 and 0. An end of 0 thus stands for an open
    // range.
    const char *p = text + 4;
    *start = strncmp(p, "now", 3) == 0 ? 0 : strtod(p, nullptr);
    const char *dash = strchr(p, '-');
    *end = (dash && dash[1] && dash[1] != '\r' && dash[1] != '\n') ? strtod(dash + 1, nullptr) : 0;
    return true;
}

// Splits at the first dash: "clock=A-B" gives A and B, "clock=A" gives A and leaves the end
// untouched. Other text, or null, changes neither output.
void parseClockRange(const char *text, std::string *start, std::string *end)
{
    if (!text || strncmp(text, "clock=", 6) != 0) {
        return;
    }
    std::string range(text + 6);
    size_t dash = range.find('-');
    *start = range.substr(0, dash);
    if (dash != std::string::npos) {
        *end = range.substr(dash + 1);
    }
}
} // namespace

RtspMediaSubsession::RtspMediaSubsession(RtspMediaSession &parent) : session(parent) {}

RtspMediaSubsession::~RtspMediaSubsession()
{
    // Must happen here, while the source member still exists: the sink's destructor calls
    // stopGettingFrames on it.
    if (sink) {
        RtspMediaSink::close(sink);
    }
}

bool RtspMediaSubsession::initiate()
{
    // A repeated call keeps the existing source and its state.
    if (source) {
        return true;
    }
    // Empty when the payload type is not in the static table and no rtpmap matched it.
    if (codec.empty()) {
        return false;
    }
    if (medium == "video" && codec == "H264") {
        source.reset(new H264RtpSource(clockFrequency));
    } else if (medium == "video" && codec == "H265") {
        source.reset(new H265RtpSource(clockFrequency));
    } else {
        source.reset(new SimpleRtpSource(clockFrequency));
    }
    return true;
}

void RtspMediaSubsession::setByeHandler(ByeHandler handler, void *clientData)
{
    byeHandler = handler;
    byeData = clientData;
}

void RtspMediaSubsession::handleRtp(const uint8_t *data, size_t length)
{
    if (source) {
        source->handleRtpPacket(data, length);
    }
}

void RtspMediaSubsession::handleRtcp(const uint8_t *data, size_t length)
{
    if (!source || !byeHandler || length < 8) {
        return;
    }
    // Only from a sender that was seen: a stray BYE must not end the stream.
    uint32_t ssrc = 0;
    if (!source->activeSsrc(&ssrc) || !rtcpHasByeFor(data, length, ssrc)) {
        return;
    }
    // Cleared before the call, so a repeated BYE cannot report the end twice. Nothing of the
    // subsession is touched afterwards.
    ByeHandler handler = byeHandler;
    byeHandler = nullptr;
    handler(byeData);
}

RtspMediaSession *RtspMediaSession::createNew(const char *sdpDescription)
{
    if (!sdpDescription) {
        return nullptr;
    }
    GstSDPMessage *sdp = nullptr;
    if (gst_sdp_message_new(&sdp) != GST_SDP_OK) {
        return nullptr;
    }
    // Text without a version line is refused even if the parser accepts it.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(sdpDescription), guint(strlen(sdpDescription)),
                                     sdp) != GST_SDP_OK ||
        !gst_sdp_message_get_version(sdp)) {
        gst_sdp_message_free(sdp);
        return nullptr;
    }
    RtspMediaSession *session = new RtspMediaSession();
    const char *control = gst_sdp_message_get_attribute_val(sdp, "control");
    session->control = control ? control : "";
    const char *range = gst_sdp_message_get_attribute_val(sdp, "range");
    // The same text goes to both range parsers; their prefixes differ, so at most one of them
    // takes it.
    session->hasRange = parseNptRange(range, &session->rangeStart, &session->rangeEnd);
    parseClockRange(range, &session->absStart, &session->absEnd);

    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); i++) {
        const GstSDPMedia *media = gst_sdp_message_get_media(sdp, i);
        const char *name = gst_sdp_media_get_media(media);
        if (!name || gst_sdp_media_formats_len(media) == 0) {
            continue;
        }
        std::unique_ptr<RtspMediaSubsession> sub(new RtspMediaSubsession(*session));
        sub->medium = name;
        // Only the first format of the media line counts: with "96 97" the rtpmap of 97 is
        // ignored.
        sub->payloadType = unsigned(atoi(gst_sdp_media_get_format(media, 0)));
        for (const StaticPayload &known : staticPayloads) {
            if (known.type == sub->payloadType) {
                sub->codec = known.codec;
                sub->clockFrequency = known.clock;
            }
        }
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); a++) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
            if (!attribute->key || !attribute->value) {
                continue;
            }
            unsigned type = 0;
            char codec[64] = "";
            unsigned clock = 0;
            // "96 H264/90000" fills three fields. Two are enough, and the clock is then 0. The
            // width 63 leaves room for the terminating zero.
            if (strcmp(attribute->key, "rtpmap") == 0 &&
                sscanf(attribute->value, "%u %63[^/]/%u", &type, codec, &clock) >= 2 && type == sub->payloadType) {
                sub->codec = codec;
                // initiate compares with upper-case names, so "h264" must become "H264".
                for (char &c : sub->codec) {
                    c = char(toupper(static_cast<unsigned char>(c)));
                }
                sub->clockFrequency = clock;
            } else if (strcmp(attribute->key, "fmtp") == 0 && sub->fmtp.empty()) {
                sub->fmtp = attribute->value;
            } else if (strcmp(attribute->key, "control") == 0) {
                sub->control = attribute->value;
            } else if (strcmp(attribute->key, "range") == 0) {
                parseNptRange(attribute->value, &sub->playStartTime, &sub->playEndTime);
            }
        }
        // Keeps the order of the media lines, but skipped lines leave no gap, so an index here may
        // differ from the SDP's.
        session->subsessions.push_back(std::move(sub));
    }
    gst_sdp_message_free(sdp);
    return session;
}

RtspMediaSession::~RtspMediaSession() = default;

double RtspMediaSession::playStartTime() const
{
    return hasRange ? rangeStart : latestOfSubsessions(&RtspMediaSubsession::playStartTime);
}

double RtspMediaSession::playEndTime() const
{
    return hasRange ? rangeEnd : latestOfSubsessions(&RtspMediaSubsession::playEndTime);
}

// The member pointer selects start or end time: ends of 0, 12.5 and 30 give 30.
double RtspMediaSession::latestOfSubsessions(double RtspMediaSubsession::*time) const
{
    double latest = 0;
    for (const auto &sub : subsessions) {
        if ((*sub).*time > latest) {
            latest = (*sub).*time;
        }
    }
    return latest;
}
