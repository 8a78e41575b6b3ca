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
#include <vector>

class StandInDecoder {
public:
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    uint32_t h265PictureBuffers = 0; // of the last H.265 SPS taken
};

namespace {

// The bits of a NAL unit's payload, emulation prevention bytes left out; past the
// end they read 0.
class PayloadBits {
public:
    PayloadBits(const uint8_t *nal, size_t size)
    {
        int zeros = 0;
        for (size_t i = 0; i < size; i++) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            mBytes.push_back(nal[i]);
        }
    }
    uint32_t take(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; i++, mPosition++) {
            size_t byte = mPosition / 8;
            int bit = byte < mBytes.size() ? (mBytes[byte] >> (7 - mPosition % 8)) & 1 : 0;
            value = (value << 1) | uint32_t(bit);
        }
        return value;
    }
    // ue(v); more than 31 leading zeros is no value a decoder takes.
    uint32_t expGolomb()
    {
        int zeros = 0;
        while (take(1) == 0) {
            if (++zeros > 31 || mPosition > mBytes.size() * 8)
                return UINT32_MAX;
        }
        return (zeros ? (uint32_t(1) << zeros) - 1 + take(zeros) : 0);
    }

private:
    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
};

// What the decoder reads of an H.265 sequence parameter set before it takes the
// stream: the pictures its buffer must hold (sps_max_dec_pic_buffering of the
// highest sub-layer). libavcodec does not tell it.
uint32_t h265PictureBuffers(const uint8_t *nal, size_t size)
{
    PayloadBits bits(nal, size);
    bits.take(16 + 4); // NAL unit header, sps_video_parameter_set_id
    uint32_t subLayers = bits.take(3);
    bits.take(1 + 96); // sps_temporal_id_nesting_flag, the general profile, tier and level
    uint32_t profilePresent = 0, levelPresent = 0;
    for (uint32_t i = 0; i < subLayers; i++) {
        profilePresent |= bits.take(1) << i;
        levelPresent |= bits.take(1) << i;
    }
    if (subLayers > 0)
        bits.take(2 * (8 - subLayers));
    for (uint32_t i = 0; i < subLayers; i++)
        bits.take((profilePresent >> i & 1 ? 88 : 0) + (levelPresent >> i & 1 ? 8 : 0));
    bits.expGolomb(); // sps_seq_parameter_set_id
    if (bits.expGolomb() == 3) // chroma_format_idc
        bits.take(1);
    bits.expGolomb(); // pic_width_in_luma_samples
    bits.expGolomb(); // pic_height_in_luma_samples
    if (bits.take(1)) { // conformance_window_flag
        for (int i = 0; i < 4; i++)
            bits.expGolomb();
    }
    bits.expGolomb(); // bit_depth_luma_minus8
    bits.expGolomb(); // bit_depth_chroma_minus8
    bits.expGolomb(); // log2_max_pic_order_cnt_lsb_minus4
    uint32_t first = bits.take(1) ? 0 : subLayers; // sps_sub_layer_ordering_info_present_flag
    uint32_t buffering = 0;
    for (uint32_t i = first; i <= subLayers; i++) {
        buffering = bits.expGolomb();
        bits.expGolomb(); // sps_max_num_reorder_pics
        bits.expGolomb(); // sps_max_latency_increase_plus1
    }
    return buffering == UINT32_MAX ? UINT32_MAX : buffering + 1;
}

// Takes the picture buffer count of every H.265 SPS in an Annex B packet.
void readH265Sequences(StandInDecoder &decoder, const HI_U8 *data, HI_U32 length)
{
    size_t at = 0;
    while (at + 3 <= length) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) {
            at++;
            continue;
        }
        size_t start = at + 3, end = start;
        while (end + 3 <= length && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] <= 1))
            end++;
        if (end + 3 > length)
            end = length;
        if (end - start >= 2 && ((data[start] >> 1) & 0x3F) == 33)
            decoder.h265PictureBuffers = h265PictureBuffers(data + start, end - start);
        at = end;
    }
}

// The reference pictures the stream decoded last needs.
uint32_t neededRefFrames(const StandInDecoder &decoder, PAYLOAD_TYPE_E type)
{
    if (type == PT_H265)
        return decoder.h265PictureBuffers;
    return decoder.context->refs > 0 ? uint32_t(decoder.context->refs) : 0;
}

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
    if (static_cast<HI_U32>(frame->width) > channel.attr.u32PicWidth ||
        static_cast<HI_U32>(frame->height) > channel.attr.u32PicHeight) {
        state.pictures.decodeErrors++; // the channel's buffers cannot hold it
        return;
    }
    if (neededRefFrames(*channel.decoder, channel.attr.enType) > channel.attr.stVdecVideoAttr.u32RefFrameNum) {
        state.pictures.decodeErrors++; // it refers to more pictures than the channel keeps
        return;
    }
    if (!kitChainComplete(state, chn)) {
        state.pictures.notShown++;
        return;
    }
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    int bytesPerSample = format && format->comp[0].depth > 8 ? 2 : 1;
    state.pictures.shown++;
    state.pictures.lastWidth = static_cast<uint32_t>(frame->width);
    state.pictures.lastHeight = static_cast<uint32_t>(frame->height);
    state.pictures.lastChecksum = lumaChecksum(frame, bytesPerSample);
    if (bytesPerSample == 1) {
        state.lastLuma.resize(static_cast<size_t>(frame->width) * frame->height);
        for (int y = 0; y < frame->height; y++)
            std::memcpy(&state.lastLuma[static_cast<size_t>(y) * frame->width],
                        frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], frame->width);
    } else {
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
    if (state.vdec[chn].attr.enType == PT_H265)
        readH265Sequences(*decoder, data, length);
    if (length > 0) {
        if (av_new_packet(decoder->packet, static_cast<int>(length)) < 0) {
            state.pictures.decodeErrors++;
            return;
        }
        std::memcpy(decoder->packet->data, data, length);
        result = avcodec_send_packet(decoder->context, decoder->packet);
        av_packet_unref(decoder->packet);
    }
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
