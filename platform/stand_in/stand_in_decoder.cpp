// The stand-in's decoder: libavcodec turns each packet into pictures; a picture that
// leaves the decoder while the chain to the output is complete counts as shown.
#include "kit_state.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Feeds compressed H.264 or H.265 access units to libavcodec and sorts each resulting picture into
// shown, not shown or error counters in the shared KitState. createStandInDecoder prepares the
// decoder for a channel, standInDecode sends it data and drains the pictures, and deliverPicture
// records size, checksum and luma of a shown one. mppStandInWriteLastPicture later writes that
// luma out under the state's mutex. standInDecode takes no lock itself.
class StandInDecoder {
public:
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
};

namespace {

bool decodingOn()
{
    // Decoding is on unless the variable is exactly "0": unset, empty and "00" all leave it on.
    const char *setting = std::getenv("KBD_MPP_DECODE");
    return !setting || std::strcmp(setting, "0") != 0;
}

// FNV-1a 64 over the luma samples, row by row.
uint64_t lumaChecksum(const AVFrame *frame, int bytesPerSample)
{
    uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < frame->height; y++) {
        // Rows are found through linesize, which can exceed the picture width, and the padding
        // stays out of the hash, so equal pictures hash alike whatever their row alignment.
        const uint8_t *row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width * bytesPerSample; x++) {
            hash ^= row[x];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

void deliverPicture(KitState &state, VDEC_CHN chn, const AVFrame *frame)
{
    const KitVdecChn &channel = state.vdec[chn];
    // This test comes before the chain test, so an oversized picture counts as an error even when
    // nothing would have been shown.
    if (static_cast<HI_U32>(frame->width) > channel.attr.u32PicWidth ||
        static_cast<HI_U32>(frame->height) > channel.attr.u32PicHeight) {
        state.pictures.decodeErrors++; // the channel's buffers cannot hold it
        return;
    }
    if (!kitChainComplete(state, chn)) {
        state.pictures.notShown++;
        return;
    }
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Samples deeper than 8 bits take two bytes each: a 10-bit row of 1920 samples is hashed as
    // 3840 bytes. An unknown format is treated as one byte.
    int bytesPerSample = format && format->comp[0].depth > 8 ? 2 : 1;
    state.pictures.shown++;
    state.pictures.lastWidth = static_cast<uint32_t>(frame->width);
    state.pictures.lastHeight = static_cast<uint32_t>(frame->height);
    state.pictures.lastChecksum = lumaChecksum(frame, bytesPerSample);
    if (bytesPerSample == 1) {
        // Rows are packed without padding, so the buffer holds exactly lastWidth times lastHeight
        // bytes, as the file writer needs.
        state.lastLuma.resize(static_cast<size_t>(frame->width) * frame->height);
        for (int y = 0; y < frame->height; y++)
            std::memcpy(&state.lastLuma[static_cast<size_t>(y) * frame->width],
                        frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], frame->width);
    } else {
        // An empty buffer makes mppStandInWriteLastPicture fail instead of writing an older
        // picture under the new size.
        state.lastLuma.clear();
    }
}

} // namespace

StandInDecoder *createStandInDecoder(PAYLOAD_TYPE_E type)
{
    StandInDecoder *decoder = new StandInDecoder();
    // With decoding off the result is a decoder without a context, which standInDecode ignores;
    // nullptr is kept for failure.
    if (!decodingOn())
        return decoder;
    const AVCodec *codec = avcodec_find_decoder(type == PT_H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (codec)
        decoder->context = avcodec_alloc_context3(codec);
    // These settings must precede avcodec_open2, which fixes the threading; frame threads would
    // hold pictures back.
    if (decoder->context) {
        // One picture out for each access unit in, as the chip's frame mode gives.
        decoder->context->thread_count = 1;
        decoder->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    }
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->context || !decoder->packet || !decoder->frame ||
        avcodec_open2(decoder->context, codec, nullptr) < 0) {
        destroyStandInDecoder(decoder);
        return nullptr;
    }
    return decoder;
}

void destroyStandInDecoder(StandInDecoder *decoder)
{
    if (!decoder)
        return;
    // The libav free functions accept null members, so a half-built decoder can be passed here.
    avcodec_free_context(&decoder->context);
    av_packet_free(&decoder->packet);
    av_frame_free(&decoder->frame);
    delete decoder;
}

void standInDecode(KitState &state, VDEC_CHN chn, const HI_U8 *data, HI_U32 length, bool endOfStream)
{
    StandInDecoder *decoder = state.vdec[chn].decoder;
    if (!decoder || !decoder->context)
        return;
    int result = 0;
    if (length > 0) {
        if (av_new_packet(decoder->packet, static_cast<int>(length)) < 0) {
            state.pictures.decodeErrors++;
            return;
        }
        std::memcpy(decoder->packet->data, data, length);
        result = avcodec_send_packet(decoder->context, decoder->packet);
        av_packet_unref(decoder->packet);
    }
    // A null packet starts draining, which makes the decoder give up the pictures it still holds.
    if (endOfStream && result >= 0)
        result = avcodec_send_packet(decoder->context, nullptr);
    if (result < 0) {
        state.pictures.decodeErrors++;
        return;
    }
    while (avcodec_receive_frame(decoder->context, decoder->frame) == 0) {
        deliverPicture(state, chn, decoder->frame);
        av_frame_unref(decoder->frame);
    }
    // After draining, the decoder refuses new packets until it is flushed, so this lets the
    // channel start another stream.
    if (endOfStream)
        avcodec_flush_buffers(decoder->context);
}

int mppStandInWriteLastPicture(const std::string &path)
{
    KitState &state = kit();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.lastLuma.empty())
        return -1;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return -1;
    std::fprintf(file, "P5\n%u %u\n255\n", state.pictures.lastWidth, state.pictures.lastHeight);
    size_t written = std::fwrite(state.lastLuma.data(), 1, state.lastLuma.size(), file);
    // Buffered bytes may only reach the disk here, so a failed close counts as a failed write.
    int closed = std::fclose(file);
    return written == state.lastLuma.size() && closed == 0 ? 0 : -1;
}
