// libFuzzer over what a camera controls on the stream path: the SDP (session,
// subsessions, the parameter sets of sprop-parameter-sets) and the RTP packets that
// the depacketizers and the frame sink turn into frames.
// Input: one byte choosing the codec, a 2-byte length and that much SDP text, then
// packets, each a 2-byte length and the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "rtp_source.h"
#include "rtsp_frame_sink.h"
#include "rtsp_media_session.h"
#include "rtsp_session_client.h"
#include "rtsp_task_scheduler.h"

namespace {
size_t frameBytes = 0;

void countFrame(RtspFrameInfo *record, uint8_t *data, MyRtspClient *)
{
    // Touch every byte the record claims, so a wrong length shows under ASan.
    for (uint32_t i = 0; i < record->length; i++) {
        frameBytes += data[i];
    }
}

size_t take16(const uint8_t *&data, size_t &size)
{
    if (size < 2) {
        size = 0;
        return 0;
    }
    size_t value = size_t((data[0] << 8) | data[1]);
    data += 2;
    size -= 2;
    return value < size ? value : size;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    bool h265 = data[0] & 1;
    data++;
    size--;
    size_t sdpLength = take16(data, size);
    std::string sdpText(reinterpret_cast<const char *>(data), sdpLength);
    data += sdpLength;
    size -= sdpLength;

    uint8_t *vps = nullptr, *sps = nullptr, *pps = nullptr;
    int32_t vpsLength = 0, spsLength = 0, ppsLength = 0;
    parseSdpParameterSets(sdpText.c_str(), &sps, &spsLength, &pps, &ppsLength);
    parseSdpH265ParameterSets(sdpText.c_str(), &vps, &vpsLength, &sps, &spsLength, &pps, &ppsLength);
    std::unique_ptr<RtspMediaSession> fromInput(RtspMediaSession::createNew(sdpText.c_str()));

    std::string sdp = std::string("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\n") +
                      "a=rtpmap:96 " + (h265 ? "H265" : "H264") + "/90000\r\n";
    std::unique_ptr<RtspMediaSession> session(RtspMediaSession::createNew(sdp.c_str()));
    std::unique_ptr<RtspTaskScheduler> scheduler(RtspTaskScheduler::createNew(10000));
    RtspMediaSubsession &subsession = session->subsession(0);
    subsession.initiate();
    MySink *sink = MySink::createNew(*scheduler, subsession, "rtsp://127.0.0.1/fuzz");
    sink->setSdpParameterSets(vps, vpsLength, sps, spsLength, pps, ppsLength);
    sink->setFrameCallback(countFrame, nullptr);
    sink->startPlaying(*subsession.readSource(), nullptr, nullptr);
    subsession.sink = sink;
    while (size > 0) {
        size_t length = take16(data, size);
        subsession.handleRtp(data, length);
        data += length;
        size -= length;
    }
    session.reset(); // closes the sink
    free(vps);
    free(sps);
    free(pps);
    return 0;
}
