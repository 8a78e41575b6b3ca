#!/usr/bin/env bash
# Makes the media output's test clips with Debian's ffmpeg (libx264/libx265): camera
# like streams without B frames, so each access unit in gives one picture out. For
# each clip <name>.<ext> under clips/, <name>.expected holds "pictures width height
# checksum refs": the picture count and size as ffprobe gives them, the FNV-1a 64
# checksum of the last picture's luma as ffmpeg decodes it, and the reference
# pictures the stream needs as ffmpeg's trace_headers reads them from its SPS
# (max_num_ref_frames; sps_max_dec_pic_buffering_minus1 of the highest sub-layer,
# plus 1). The outputs are
# committed, so the tests do not need ffmpeg; run this again only to change clips.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/clips"
mkdir -p "$out"

# clip <name> <ext> <size> <frames> <ffmpeg encoder options...>; filters in $extra
# (starting with a comma) follow the test source.
clip() {
  local name=$1 ext=$2 size=$3 frames=$4
  shift 4
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25${extra:-}" -frames:v "$frames" \
    -pix_fmt yuv420p "$@" "$out/$name.$ext"
  local dims
  dims=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$out/$name.$ext" | tr x ' ')
  local refs
  refs=$(ffmpeg -hide_banner -i "$out/$name.$ext" -c copy -bsf:v trace_headers -f null - 2>&1 | python3 -c '
import re, sys
refs = None
for line in sys.stdin:
    found = re.search(r"(max_num_ref_frames|sps_max_dec_pic_buffering_minus1\[\d+\]) +[01]+ = (\d+)", line)
    if found:
        refs = int(found.group(2)) + (found.group(1) != "max_num_ref_frames")
print(refs)
')
  ffmpeg -hide_banner -loglevel error -i "$out/$name.$ext" -f rawvideo -pix_fmt yuv420p - \
    | python3 -c '
import sys
frames, width, height, refs = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
data = sys.stdin.buffer.read()
size = width * height * 3 // 2
assert len(data) == frames * size, (len(data), frames * size)
luma = data[(frames - 1) * size:(frames - 1) * size + width * height]
h = 14695981039346656037
for b in luma:
    h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
print(frames, width, height, "%016x" % h, refs)
' "$frames" $dims "$refs" >"$out/$name.expected"
}

x264=(-c:v libx264 -preset ultrafast -x264-params "bframes=0:keyint=10:log-level=error" -f h264)
x265=(-c:v libx265 -preset ultrafast -x265-params "bframes=0:keyint=10:log-level=error" -f hevc)

# The common camera case, at the larger device's limits.
clip h264_1080p h264 1920x1080 8 "${x264[@]}" -crf 40
# H.265 at the smaller device's H.265 limits.
clip h265_2048x1536 h265 2048x1536 6 "${x265[@]}" -crf 40
# Small streams with several key frames, for the feed thread.
clip h264_small h264 320x240 25 "${x264[@]}" -crf 30
clip h265_small h265 352x288 25 "${x265[@]}" -crf 30
# A key picture above 512 KiB at the largest H.264 size the device takes (noise keeps it
# from compressing), then two pictures that repeat it: a frame must hold it whole.
extra=",noise=alls=12:allf=u,trim=end_frame=1,tpad=stop=2:stop_mode=clone" \
  clip h264_2592x1944_intra h264 2592x1944 3 "${x264[@]}" -crf 27
