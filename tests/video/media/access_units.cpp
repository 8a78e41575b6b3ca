/*
 * Finds the start codes in a clip, cuts it into NAL units and regroups those into one access unit
 * per picture, judging each by its first header bytes. The splitter yields offsets into the file's
 * bytes; the grouping step copies those ranges behind uniform four-byte start codes, so its
 * results outlive the buffer. Parameter sets wait in the current group until their picture's
 * slices arrive.
 */
#include "access_units.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

struct NalUnit {
    size_t begin; // first byte after the start code
    size_t end;
};

std::vector<NalUnit> splitNalUnits(const std::vector<uint8_t> &data)
{
    std::vector<NalUnit> units;
    size_t i = 0;
    auto startCodeAt = [&data](size_t at) {
        return at + 3 <= data.size() && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
    };
    while (i < data.size() && !startCodeAt(i))
        i++;
    while (i < data.size()) {
        size_t begin = i + 3;
        size_t next = begin;
        while (next < data.size() && !startCodeAt(next))
            next++;
        size_t end = next;
        // For 00 00 01 65 88 00 00 00 01 the next code is found at 6; trimming moves the end from
        // 6 to 5. A NAL unit itself never ends in a zero byte.
        while (end > begin && data[end - 1] == 0) // a four-byte start code's leading zero
            end--;
        units.push_back(NalUnit{begin, end});
        i = next;
    }
    return units;
}

} // namespace

std::vector<AccessUnit> readAccessUnits(const std::string &path, ClipCodec codec)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<AccessUnit> units;
    AccessUnit current{{}, false};
    bool hasPicture = false;
    for (const NalUnit &nal : splitNalUnits(data)) {
        // The H.265 branch reads header[2], so three bytes are the minimum.
        if (nal.end <= nal.begin + 2)
            continue;
        const uint8_t *header = &data[nal.begin];
        bool vcl;
        bool firstSlice;
        bool key;
        if (codec == ClipCodec::H264) {
            int type = header[0] & 0x1F;
            vcl = type >= 1 && type <= 5;
            firstSlice = vcl && (header[1] & 0x80); // first_mb_in_slice is 0
            key = type == 5;
        } else {
            int type = (header[0] >> 1) & 0x3F;
            vcl = type <= 31;
            firstSlice = vcl && (header[2] & 0x80); // first_slice_segment_in_pic_flag
            // 16 to 21 are H.265's random access pictures: BLA, IDR and CRA.
            key = type >= 16 && type <= 21;
        }
        // A picture ends where the next one's first slice or leading non-VCL unit begins.
        if (hasPicture && (!vcl || firstSlice)) {
            units.push_back(current);
            current = AccessUnit{{}, false};
            hasPicture = false;
        }
        static const uint8_t startCode[] = {0, 0, 0, 1};
        current.bytes.insert(current.bytes.end(), startCode, startCode + 4);
        current.bytes.insert(current.bytes.end(), data.begin() + static_cast<long>(nal.begin),
                             data.begin() + static_cast<long>(nal.end));
        current.key = current.key || key;
        hasPicture = hasPicture || vcl;
    }
    // Units after the last picture have no slice and are dropped.
    if (hasPicture)
        units.push_back(current);
    return units;
}

ClipExpectation readClipExpectation(const std::string &path)
{
    std::ifstream file(path);
    ClipExpectation expected;
    std::string checksum;
    file >> expected.pictures >> expected.width >> expected.height >> checksum >> expected.refFrames;
    // Hexadecimal, hence read as text first; with a missing file it is empty and stoull throws.
    expected.checksum = std::stoull(checksum, nullptr, 16);
    return expected;
}
