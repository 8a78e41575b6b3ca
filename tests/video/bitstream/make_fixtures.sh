#!/usr/bin/env bash
# Makes the parser's test clips and the values it must read from them, with
# Debian's ffmpeg (libx264/libx265): for each clip <name>.h264 or <name>.h265
# under fixtures/, <name>.expected holds every syntax element as
# `ffmpeg -bsf:v trace_headers` reads it (see trace_to_expected.py), and
# <name>.size the displayed picture size as ffprobe gives it. The outputs are
# committed, so the tests do not need ffmpeg; run this again only to change clips.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/fixtures"
mkdir -p "$out"
frames=4

# h264 <name> <size> <pix_fmt> <ffmpeg encoder options...>
h264() {
  local name=$1 size=$2 pix=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -pix_fmt "$pix" -c:v libx264 "$@" -bsf:v h264_mp4toannexb -f h264 "$out/$name.h264"
  describe "$name" h264
}

describe() {
  local name=$1 ext=$2
  ffmpeg -hide_banner -i "$out/$name.$ext" -c copy -bsf:v trace_headers -f null - 2>&1 \
    | python3 "$here/trace_to_expected.py" >"$out/$name.expected"
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x \
    "$out/$name.$ext" >"$out/$name.size"
}

# Baseline, CAVLC, odd size (cropped on the right and at the bottom).
h264 h264_baseline_odd 66x50 yuv420p -profile:v baseline -x264-params "ref=1"
# Main, CABAC, three slices per picture, access unit delimiters, B frames.
h264 h264_main_slices 96x64 yuv420p -profile:v main -x264-params "slices=3:aud=1:bframes=2:b-pyramid=none"
# High, VUI with timing, extended sample aspect ratio, colour description and NAL HRD.
h264 h264_high_vui_hrd 80x48 yuv420p -profile:v high -b:v 80k -maxrate 80k -bufsize 160k \
  -vf setsar=7/5 -x264-params "nal-hrd=cbr:colorprim=bt709:transfer=bt709:colormatrix=bt709:fullrange=on:force-cfr=1"
# High, interlaced (MBAFF, field pictures possible), top field first.
h264 h264_interlaced 64x64 yuv420p -profile:v high -x264-params "interlaced=1:tff=1:bframes=1"
# High 4:2:2 10 bit, no 8x8 transform (the PPS ends before its optional fields).
h264 h264_422_10bit 48x32 yuv422p10le -profile:v high422 -x264-params "no-8x8dct=1"
# High 4:4:4 Predictive, lossless (qpprime_y_zero_transform_bypass_flag).
h264 h264_444_lossless 32x32 yuv444p -profile:v high444 -qp 0
# High 4:0:0 (monochrome), custom scaling matrices, weighted prediction.
ramp16=$(seq -s, 6 21)
ramp64=$(for i in $(seq 0 63); do echo $((10 + i % 40)); done | paste -sd,)
h264 h264_gray_cqm 48x48 gray -profile:v high \
  -x264-params "cqm4iy=$ramp16:cqm8i=$ramp64:cqm4pc=$ramp16:weightp=2:bframes=0:ref=3"
# Several reference frames with B pyramid (list modification, memory management).
h264 h264_refs_pyramid 64x48 yuv420p -profile:v high -x264-params "ref=4:bframes=3:b-pyramid=normal:weightb=1"
# Full HD, for the benchmark and the common case of a camera stream.
frames=2 h264 h264_1080p 1920x1080 yuv420p -profile:v high -crf 45 -preset ultrafast

# h265 <name> <size> <pix_fmt> <x265 parameters> [ffmpeg options...]
h265() {
  local name=$1 size=$2 pix=$3 params=$4
  shift 4
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    -pix_fmt "$pix" -c:v libx265 -x265-params "log-level=0:$params" "$@" -f hevc "$out/$name.h265"
  describe "$name" h265
}

# Main, odd size (conformance window), B frames.
h265 h265_main_odd 66x50 yuv420p "bframes=2"
# Main 4:2:2 10 and Main 4:4:4 12 (range extensions, sub-layer profile fields).
h265 h265_422_10bit 64x48 yuv422p10le "bframes=1"
h265 h265_444_12bit 64x64 yuv444p12le "bframes=0"
# Monochrome.
h265 h265_gray 64x64 gray "bframes=0"
# Default scaling lists, VUI with timing, extended SAR and colour, NAL HRD with
# buffering SEI, access unit delimiters, temporal layers, weighted prediction.
h265 h265_vui_hrd_scaling 64x48 yuv420p \
  "scaling-list=default:hrd=1:vbv-bufsize=100:vbv-maxrate=80:aud=1:temporal-layers=1:weightp=1:colorprim=bt709:transfer=bt709:colormatrix=bt709:range=full" \
  -b:v 80k -vf setsar=7/5
# Several slices per picture, wavefront entry points, long-term references.
h265 h265_slices_wpp 128x96 yuv420p "ctu=16:slices=3:wpp=1:bframes=3:ref=3:b-pyramid=1"
# Full HD, for the benchmark and the common case of a camera stream.
frames=2 h265 h265_1080p 1920x1080 yuv420p "crf=45" -preset ultrafast
