/*
 * Ties a sink to one source at a time and unties it from either side, by stopPlaying or by the
 * source's closure.
 */
#include "rtsp_media_sink.h"

#include "rtp_source.h"

RtspMediaSink::~RtspMediaSink() { stopPlaying(); }

bool RtspMediaSink::startPlaying(RtpSource &from, AfterPlayingFunc afterPlaying, void *data)
{
    if (source) {
        return false;
    }
    source = &from;
    afterPlayingFunc = afterPlaying;
    afterPlayingData = data;
    return continuePlaying();
}

void RtspMediaSink::stopPlaying()
{
    if (source) {
        source->stopGettingFrames();
    }
    source = nullptr;
    afterPlayingFunc = nullptr;
}

void RtspMediaSink::onSourceClosure(void *clientData)
{
    RtspMediaSink *sink = static_cast<RtspMediaSink *>(clientData);
    // Copied out first, since the after-playing function may delete this sink, as handleTrackEnded
    // does.
    AfterPlayingFunc after = sink->afterPlayingFunc;
    void *data = sink->afterPlayingData;
    sink->source = nullptr;
    sink->afterPlayingFunc = nullptr;
    if (after) {
        after(data);
    }
}
