/*
 * Turns NAL units from the RTP source into whole pictures without copying slice data. Each read
 * puts a unit behind the bytes already gathered in receiveBuffer, and afterGettingFrame sorts it
 * by role: slices extend pictureLength, parameter sets go to paramSets, and the next read
 * overwrites the rest. A marker or a new RTP timestamp runs flushPicture, which places the sets in
 * the room ahead of a key picture and calls the frame callback. Both parsers keep state between
 * calls, so an SPS and PPS must be parsed before the slice headers that refer to them.
 */
#include "rtsp_frame_sink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "h264_stream.h"
#include "h265_stream.h"
#include "h26x_sei.h"
#include "rtp_source.h"
#include "rtsp_media_session.h"

namespace {
const uint8_t startCode[MySink::START_CODE_LENGTH] = {0, 0, 0, 1};

// Compared over the name's own length, as cameras' names are matched.
bool nameMatches(const std::string &name, const char *expected) { return strncmp(name.c_str(), expected, name.size()) == 0; }

// The record's 16-bit fields saturate, so an oversize picture stays oversize.
uint16_t narrowSize(int32_t value)
{
    if (value <= 0) {
        return 0;
    }
    // 70000 becomes 65535, where a plain cast would wrap to 4464.
    return value > 0xFFFF ? 0xFFFF : uint16_t(value);
}

// NAL_KEY_SLICE: a slice of a random-access picture; NAL_LEADING_SLICE: of a
// picture that needs pictures before the random-access one it follows.
enum NalRole { NAL_DROP, NAL_SLICE, NAL_KEY_SLICE, NAL_LEADING_SLICE, NAL_SEI, NAL_VPS, NAL_SPS, NAL_PPS };

// The type is the low five bits of the header byte: 0x67 gives 7, an SPS, and 0x65 gives 5, an IDR
// slice.
NalRole h264Role(uint8_t header)
{
    switch (header & 0x1F) {
    case 1:
        return NAL_SLICE;
    case 5:
        return NAL_KEY_SLICE;
    case 6:
        return NAL_SEI;
    case 7:
        return NAL_SPS;
    case 8:
        return NAL_PPS;
    // Data partitions (2 to 4) and access unit delimiters (9) end up here, among others.
    default:
        return NAL_DROP;
    }
}

NalRole h265Role(uint8_t header)
{
    // The type sits in the six bits below the top one: 0x42 gives 33, an SPS. Only the first of
    // the two header bytes is needed.
    unsigned type = (header >> 1) & 0x3F;
    if (type >= 16 && type <= 21) {
        return NAL_KEY_SLICE; // BLA, IDR and CRA: decoding can start here
    }
    if (type == 8 || type == 9) {
        return NAL_LEADING_SLICE; // RASL
    }
    // Must come after the two tests above, whose ranges it includes. RADL slices (6 and 7) count
    // as ordinary ones, since they do not refer to pictures before the random-access one.
    if (type <= 21) {
        return NAL_SLICE;
    }
    switch (type) {
    case 32:
        return NAL_VPS;
    case 33:
        return NAL_SPS;
    case 34:
        return NAL_PPS;
    // SEI units (39 and 40) are dropped too, so NAL_SEI occurs with H.264 only.
    default:
        return NAL_DROP;
    }
}
} // namespace

// The constructor cannot report a failed allocation, so its results are checked here. The caller
// gets a complete sink or null.
MySink *MySink::createNew(RtspTaskScheduler &, RtspMediaSubsession &subsession, const char *streamId,
                          uint32_t maxFrameBytes)
{
    MySink *sink = new MySink(subsession, streamId, maxFrameBytes);
    if (!sink->receiveBuffer || !sink->paramSets[SET_VPS] || !sink->h264Parser
        || !sink->h265Parser
    ) {
        delete sink;
        return nullptr;
    }
    return sink;
}

MySink::MySink(RtspMediaSubsession &sub, const char *id, uint32_t maxFrameBytes)
    : receiveBufferSize(size_t(PARAM_SET_ROOM) + (maxFrameBytes > uint32_t(MIN_FRAME_BYTES) ? maxFrameBytes : uint32_t(MIN_FRAME_BYTES))),
      receiveBuffer(static_cast<uint8_t *>(malloc(receiveBufferSize))), paramSetLength{0, 0, 0},
      isVideo(nameMatches(sub.mediumName(), "video")), codec(0), subsession(sub), streamId(id ? id : ""),
      frameInfo(), h265Parser(nullptr), h264Parser(h264_stream_create())
{
    // One block holds all three sets, and SET_VPS is its start. That is why createNew checks only
    // this pointer and the destructor frees only this one.
    uint8_t *sets = static_cast<uint8_t *>(malloc(SET_COUNT * PARAM_SET_ROOM));
    for (int i = 0; i < SET_COUNT; i++) {
        paramSets[i] = sets ? sets + i * PARAM_SET_ROOM : nullptr;
    }
    if (receiveBuffer) {
        memcpy(receiveBuffer + PARAM_SET_ROOM, startCode, START_CODE_LENGTH);
    }
    h265Parser = h265_stream_create();
    // H264 is tried first, so a shortened name such as H26 is taken as H.264. With any other
    // codec, codec stays 0 and every unit is ignored.
    if (nameMatches(sub.codecName(), "H264")) {
        codec = MY_RTSP_CODEC_H264;
    } else if (nameMatches(sub.codecName(), "H265")) {
        codec = MY_RTSP_CODEC_H265;
    }
}

MySink::~MySink()
{
    // Comes first because an outstanding read may still point into receiveBuffer.
    stopPlaying();
    free(receiveBuffer);
    free(paramSets[SET_VPS]);
    if (h264Parser) {
        h264_stream_destroy(h264Parser);
    }
    if (h265Parser) {
        h265_stream_destroy(h265Parser);
    }
}

// With a null callback pictures are still gathered, then discarded when complete.
int MySink::setFrameCallback(FrameCallback callback, MyRtspClient *owner)
{
    frameCallback = callback;
    frameCallbackOwner = owner;
    return 0;
}

// Only the pointers are kept, so the arrays must outlive their use by flushPicture. They are
// expected without start codes, which are added there.
void MySink::setSdpParameterSets(const uint8_t *vps, int32_t vpsLength, const uint8_t *sps, int32_t spsLength,
                                 const uint8_t *pps, int32_t ppsLength)
{
    sdpSets[SET_VPS] = vps;
    sdpSetLength[SET_VPS] = vpsLength;
    sdpSets[SET_SPS] = sps;
    sdpSetLength[SET_SPS] = spsLength;
    sdpSets[SET_PPS] = pps;
    sdpSetLength[SET_PPS] = ppsLength;
}

bool MySink::sdpSetsUsable() const
{
    unsigned total = 0;
    for (int i = 0; i < SET_COUNT; i++) {
        if (i == SET_VPS && codec != MY_RTSP_CODEC_H265) {
            continue;
        }
        if (!sdpSets[i] || sdpSetLength[i] <= 0) {
            return false;
        }
        // The start code counts as well: an SPS of 200 bytes and a PPS of 48 make 204 + 52 = 256,
        // which just fits.
        total += unsigned(sdpSetLength[i]) + START_CODE_LENGTH;
    }
    return total <= PARAM_SET_ROOM;
}

bool MySink::continuePlaying()
{
    if (!source) {
        return false;
    }
    // Leaves at least five bytes for the next unit and keeps roomForUnit from wrapping below zero.
    // With a 64-byte picture area, 55 gathered bytes leave 64 - 55 - 4 = 5; at 56 the picture is
    // dropped and reading restarts at the front.
    if (pictureLength + 2 * START_CODE_LENGTH >= receiveBufferSize - PARAM_SET_ROOM) {
        dropPicture(pictureTimestamp); // no room for another slice of it
    }
    uint8_t *unit = unitStart();
    memcpy(unit, startCode, START_CODE_LENGTH);
    source->getNextFrame(unit + START_CODE_LENGTH, roomForUnit(), afterGettingFrame, this, onSourceClosure, this);
    return true;
}

void MySink::afterGettingFrame(void *clientData, unsigned frameSize, unsigned numTruncatedBytes,
                               struct timeval presentationTime, bool endOfAccessUnit, uint32_t rtpTimestamp)
{
    MySink *sink = static_cast<MySink *>(clientData);
    sink->afterGettingFrame(frameSize, numTruncatedBytes, presentationTime, endOfAccessUnit, rtpTimestamp);
    // The next read is requested only now, because its place depends on the pictureLength that
    // handling this unit has just settled.
    sink->continuePlaying();
}

void MySink::deliverNalUnit(const uint8_t *nal, unsigned size, bool endOfAccessUnit, uint32_t rtpTimestamp)
{
    if (pictureLength + 2 * START_CODE_LENGTH >= receiveBufferSize - PARAM_SET_ROOM) {
        dropPicture(pictureTimestamp);
    }
    uint8_t *unit = unitStart();
    unsigned room = roomForUnit();
    // Cuts the unit to the room left and reports the remainder as truncated, so an oversize unit
    // takes the same path as one from the source.
    unsigned kept = size > room ? room : size;
    memcpy(unit, startCode, START_CODE_LENGTH);
    memcpy(unit + START_CODE_LENGTH, nal, kept);
    struct timeval now;
    gettimeofday(&now, nullptr);
    afterGettingFrame(kept, size - kept, now, endOfAccessUnit, rtpTimestamp);
}

void MySink::dropPicture(uint32_t rtpTimestamp)
{
    // The flag is already set for later units of the same picture, so the message appears once per
    // picture.
    if (!pictureDropped) {
        printf("picture larger than %u bytes dropped: %s\n", unsigned(receiveBufferSize - PARAM_SET_ROOM),
               streamId.c_str());
    }
    pictureLength = 0;
    resetPictureKind();
    pictureDropped = true;
    // Remembered so that afterGettingFrame can tell the dropped picture's remaining units from the
    // next picture's.
    pictureTimestamp = rtpTimestamp;
}

// setsBeforePicture is left alone: it belongs to the coming picture, whose first slice uses it up.
void MySink::resetPictureKind()
{
    pictureIsIdr = false;
    pictureIsLeading = false;
    pictureHasSlice = false;
    pictureAfterSets = false;
    pictureAllIntra = false;
}

// The bytes are already in place, and moving pictureLength past them is what keeps them. The
// picture takes the presentation time of its first unit.
void MySink::addToPicture(unsigned unitLength, struct timeval presentationTime, uint32_t rtpTimestamp)
{
    if (pictureLength == 0) {
        picturePresentationTime = presentationTime;
    }
    pictureTimestamp = rtpTimestamp;
    pictureLength += unitLength;
}

bool MySink::carriesRecoveryPoint(const uint8_t *nal, unsigned size)
{
    if (codec != MY_RTSP_CODEC_H264) {
        return false;
    }
    read_nal_unit(h264Parser, nal, int(size));
    for (int i = 0; i < h264Parser->sei_count; i++) {
        if (h264Parser->sei_list[i]->payloadType == H26X_SEI_RECOVERY_POINT) {
            return true;
        }
    }
    return false;
}

bool MySink::isIntraSlice(const uint8_t *nal, unsigned size)
{
    // A slice that cannot be parsed counts as not intra, so it never turns its picture into a key
    // picture.
    if (codec != MY_RTSP_CODEC_H264 || read_nal_unit(h264Parser, nal, int(size)) < 0) {
        return false;
    }
    int kind = h264_slice_kind(h264Parser->slice_header->slice_type);
    return kind == H264_SLICE_I || kind == H264_SLICE_SI;
}

void MySink::readPictureParameters(const uint8_t *nal, unsigned size)
{
    if (codec == MY_RTSP_CODEC_H264) {
        read_nal_unit(h264Parser, nal, int(size)); // for the slice headers read here
    }
}

// Handles one unit lying at unitStart, its start code already in front. The order matters: an
// unfinished older picture is closed first, then the unit is classified, and the marker is acted
// on last so that the unit still belongs to the picture it ends.
void MySink::afterGettingFrame(unsigned frameSize, unsigned truncatedBytes, struct timeval presentationTime,
                               bool endOfAccessUnit, uint32_t rtpTimestamp)
{
    // Also protects the read of nal[0] below. A marker on an empty unit is ignored; the change of
    // timestamp then ends the picture.
    if (!isVideo || codec == 0 || frameSize == 0) {
        return;
    }
    if (pictureDropped && rtpTimestamp != pictureTimestamp) {
        pictureDropped = false; // it ended without a marker; this unit was read where a picture begins
    }
    if (pictureLength > 0 && rtpTimestamp != pictureTimestamp) {
        // The previous picture ended without a marker: send it, then start this
        // unit where a picture begins.
        unsigned gathered = pictureLength;
        flushPicture();
        // flushPicture has reset pictureLength to 0, so the unit moves to the front, where
        // unitStart now points. The two ranges overlap when the unit is longer than the old
        // picture, hence memmove.
        memmove(receiveBuffer + PARAM_SET_ROOM, receiveBuffer + PARAM_SET_ROOM + gathered,
                frameSize + START_CODE_LENGTH);
    }
    uint8_t *unit = unitStart();
    const uint8_t *nal = unit + START_CODE_LENGTH;
    unsigned unitLength = frameSize + START_CODE_LENGTH;
    NalRole role = codec == MY_RTSP_CODEC_H264 ? h264Role(nal[0]) : h265Role(nal[0]);
    if (truncatedBytes > 0 || pictureDropped) {
        // Cut short by the room left: a slice drops its whole picture, a parameter set
        // is not kept.
        if (role == NAL_SLICE || role == NAL_KEY_SLICE || role == NAL_LEADING_SLICE) {
            dropPicture(rtpTimestamp);
        }
        // Parameter sets and messages arriving within a dropped picture are skipped too. A
        // truncated one outside it leaves the gathered picture as it is.
        role = NAL_DROP;
    }
    switch (role) {
    case NAL_SLICE:
    case NAL_KEY_SLICE:
    case NAL_LEADING_SLICE:
        // The first slice takes over setsBeforePicture, so the sets count for this picture only.
        // pictureAllIntra starts true and can only be turned off.
        if (!pictureHasSlice) {
            pictureHasSlice = true;
            pictureAfterSets = setsBeforePicture;
            pictureAllIntra = true;
            setsBeforePicture = false;
        }
        // Slice headers are parsed only where the answer matters. After SPS and PPS, slices I, I,
        // P leave pictureAllIntra false, and the picture goes out as an ordinary one.
        if (pictureAfterSets && role == NAL_SLICE) {
            pictureAllIntra = pictureAllIntra && isIntraSlice(nal, frameSize);
        }
        addToPicture(unitLength, presentationTime, rtpTimestamp);
        pictureIsIdr = pictureIsIdr || role == NAL_KEY_SLICE;
        pictureIsLeading = pictureIsLeading || role == NAL_LEADING_SLICE;
        break;
    case NAL_SEI:
        // A recovery point: decoding can start at this picture, and the decoder must
        // see the message to know it. Other messages are not passed on.
        if (carriesRecoveryPoint(nal, frameSize)) {
            addToPicture(unitLength, presentationTime, rtpTimestamp);
            // This alone sends nothing: flushPicture discards the message unless a slice follows.
            pictureIsIdr = true;
        }
        break;
    case NAL_VPS:
        keepParameterSet(SET_VPS, unit, unitLength);
        break;
    case NAL_SPS:
        // The format is read only from an SPS that was kept, so the reported size matches the set
        // put in front of key pictures.
        if (keepParameterSet(SET_SPS, unit, unitLength)) {
            readSequenceFormat(nal, frameSize);
            setsBeforePicture = true;
        }
        break;
    case NAL_PPS:
        if (keepParameterSet(SET_PPS, unit, unitLength)) {
            readPictureParameters(nal, frameSize);
            setsBeforePicture = true;
        }
        break;
    case NAL_DROP:
        break;
    }
    if (endOfAccessUnit) {
        // dropPicture has already cleared pictureHasSlice, so the flushPicture below delivers
        // nothing and the next unit starts a new picture.
        if (pictureDropped) {
            pictureDropped = false;
            pictureLength = 0;
        }
        flushPicture();
    }
}

bool MySink::keepParameterSet(int which, const uint8_t *unit, unsigned length)
{
    unsigned others = 0;
    for (int i = 0; i < SET_COUNT; i++) {
        if (i != which && (codec == MY_RTSP_CODEC_H265 || i != SET_VPS)) {
            others += unsigned(paramSetLength[i]);
        }
    }
    // With a stored PPS of 8 bytes, an SPS of 248 is kept and one of 249 refused. The limit also
    // keeps the copy within the set's own slot.
    if (others + length > PARAM_SET_ROOM) {
        return false; // does not fit in front of a picture: the previous set stays
    }
    memcpy(paramSets[which], unit, length);
    paramSetLength[which] = int32_t(length);
    return true;
}

void MySink::readSequenceFormat(const uint8_t *nal, unsigned size)
{
    int64_t refFrames = 0;
    if (codec == MY_RTSP_CODEC_H264) {
        read_nal_unit(h264Parser, nal, int(size));
        frameInfo.width = narrowSize(h264Parser->info->width);
        frameInfo.height = narrowSize(h264Parser->info->height);
        refFrames = h264Parser->sps->max_num_ref_frames;
    }
    else {
        h265_read_nal_unit(h265Parser, nal, int(size));
        frameInfo.width = narrowSize(h265Parser->info->width);
        frameInfo.height = narrowSize(h265Parser->info->height);
        const H265Sps *sps = h265Parser->sps;
        // The entry for the highest sub-layer covers the whole stream. Widening before adding 1
        // keeps the sum from overflowing.
        refFrames = int64_t(sps->sps_max_dec_pic_buffering_minus1[sps->sps_max_sub_layers_minus1]) + 1;
    }
    frameInfo.refFrames = refFrames < 0 ? 0 : refFrames > UINT32_MAX ? UINT32_MAX : uint32_t(refFrames);
}

// Ends the gathered picture and delivers it if it has a slice. Either way pictureLength and the
// picture's flags are reset for the next one.
void MySink::flushPicture()
{
    if (!pictureHasSlice) {
        pictureLength = 0; // a recovery point whose picture never came
        resetPictureKind();
        return;
    }
    uint8_t *picture = receiveBuffer + PARAM_SET_ROOM;
    frameInfo.header.type = MY_RTSP_TYPE_FRAME;
    frameInfo.codec = uint32_t(codec);
    frameInfo.timeSec = uint32_t(picturePresentationTime.tv_sec);
    frameInfo.timeUsec = uint32_t(picturePresentationTime.tv_usec);
    frameInfo.vpsLength = frameInfo.spsLength = frameInfo.ppsLength = 0;
    unsigned front = 0;
    // An I picture right behind its parameter sets is where a decoder can start too.
    if (pictureIsIdr || (pictureAfterSets && pictureAllIntra)) {
        frameInfo.kind = MY_RTSP_FRAME_IDR;
        int32_t lengths[SET_COUNT] = {codec == MY_RTSP_CODEC_H265 ? paramSetLength[SET_VPS] : 0,
                                      paramSetLength[SET_SPS], paramSetLength[SET_PPS]};
        const uint8_t *sets[SET_COUNT] = {paramSets[SET_VPS], paramSets[SET_SPS], paramSets[SET_PPS]};
        uint8_t fromSdp[PARAM_SET_ROOM];
        // paramSetLength stays 0 here, so later key pictures use the SDP's sets again until one
        // arrives in band. sdpSetsUsable also guarantees that fromSdp is large enough.
        if (lengths[0] + lengths[1] + lengths[2] == 0 && sdpSetsUsable()) {
            // No set in band yet: the SDP's, for this picture only.
            uint8_t *at = fromSdp;
            for (int i = codec == MY_RTSP_CODEC_H265 ? SET_VPS : SET_SPS; i < SET_COUNT; i++) {
                memcpy(at, startCode, START_CODE_LENGTH);
                memcpy(at + START_CODE_LENGTH, sdpSets[i], size_t(sdpSetLength[i]));
                sets[i] = at;
                lengths[i] = sdpSetLength[i] + START_CODE_LENGTH;
                at += lengths[i];
            }
            readSequenceFormat(sdpSets[SET_SPS], unsigned(sdpSetLength[SET_SPS]));
        }
        front = unsigned(lengths[0] + lengths[1] + lengths[2]);
        // The sets are laid so that they end exactly where the picture begins. Lengths 28 and 8
        // give front = 36, so copying starts at offset 220 of receiveBuffer. The 256-byte limit on
        // their sum keeps this inside the buffer.
        uint8_t *at = picture - front;
        for (int i = 0; i < SET_COUNT; i++) {
            memcpy(at, sets[i], size_t(lengths[i]));
            at += lengths[i];
        }
        frameInfo.vpsLength = uint32_t(lengths[SET_VPS]);
        frameInfo.spsLength = uint32_t(lengths[SET_SPS]);
        frameInfo.ppsLength = uint32_t(lengths[SET_PPS]);
    } else {
        frameInfo.kind = pictureIsLeading ? MY_RTSP_FRAME_LEADING : MY_RTSP_FRAME_NON_IDR;
    }
    // Covers the sets as well as the slices, matching the pointer given to the callback.
    frameInfo.length = pictureLength + front;
    pictureLength = 0;
    resetPictureKind();
    if (frameCallback) {
        // The data lies in receiveBuffer and the record is reused, so the callback must copy
        // whatever it needs after returning.
        frameCallback(&frameInfo, picture - front, frameCallbackOwner);
    }
}
