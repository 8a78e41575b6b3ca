// Splits an Annex B clip into access units, each as the RTSP client library hands
// them on: start codes 00 00 00 01 in front of every NAL unit, parameter sets in
// front of the key frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AccessUnit {
    std::vector<uint8_t> bytes;
    bool key;
};

enum class ClipCodec { H264, H265 };

std::vector<AccessUnit> readAccessUnits(const std::string &path, ClipCodec codec);

// "pictures width height checksum refs" as make_clips.sh writes it.
struct ClipExpectation {
    unsigned pictures = 0;
    unsigned width = 0;
    unsigned height = 0;
    uint64_t checksum = 0;
    unsigned refFrames = 0; // reference pictures the stream needs
};
ClipExpectation readClipExpectation(const std::string &path);
