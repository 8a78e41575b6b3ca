// A consumer of one subsession's frames: asks its source for one frame at a time
// (continuePlaying) until the source closes or the sink is stopped.
#pragma once

class RtpSource;

class RtspMediaSink {
public:
    typedef void (*AfterPlayingFunc)(void *clientData);

    RtspMediaSink() = default;
    virtual ~RtspMediaSink();
    RtspMediaSink(const RtspMediaSink &) = delete;
    RtspMediaSink &operator=(const RtspMediaSink &) = delete;

    bool startPlaying(RtpSource &source, AfterPlayingFunc afterPlaying, void *afterPlayingData);
    void stopPlaying();
    static void close(RtspMediaSink *sink) { delete sink; }

protected:
    virtual bool continuePlaying() = 0;
    // The base's source-closure handler: stops and tells the after-playing function.
    static void onSourceClosure(void *clientData);

    RtpSource *source = nullptr;

private:
    AfterPlayingFunc afterPlayingFunc = nullptr;
    void *afterPlayingData = nullptr;
};
