#pragma once
// The stream summary each parser context keeps; the frame sink reads width and
// height from it after handing over a sequence parameter set. One layout for both
// codecs.
#include <cstddef>
#include <cstdint>

enum { VIDEO_INFO_CODEC_H264 = 0, VIDEO_INFO_CODEC_H265 = 1 };

struct VideoInfo {
  int32_t codec_type;
  int32_t reserved;  // written by neither reader
  int32_t profile_idc;
  int32_t level_idc;
  int32_t tier_flag;  // H.265 only
  int32_t width;
  int32_t height;
  int32_t frame_crop_left_offset;
  int32_t frame_crop_right_offset;
  int32_t frame_crop_top_offset;
  int32_t frame_crop_bottom_offset;
  float tick_rate;
  int32_t chroma_format_idc;
  int32_t entropy_coding_mode_flag;
  int32_t bit_depth_luma;
  int32_t bit_depth_chroma;
};
static_assert(sizeof(VideoInfo) == 64, "VideoInfo is 16 32-bit words");
static_assert(offsetof(VideoInfo, width) == 20, "VideoInfo layout");
static_assert(offsetof(VideoInfo, tick_rate) == 44, "VideoInfo layout");
static_assert(offsetof(VideoInfo, bit_depth_chroma) == 60, "VideoInfo layout");

// Picture-size arithmetic on values as read: done in 64 bits and stored with
// 32-bit two's-complement wrap, so no input makes it undefined.
inline int32_t video_info_wrap(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
