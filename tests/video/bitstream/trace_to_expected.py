#!/usr/bin/env python3
"""Turns the log of `ffmpeg -bsf:v trace_headers` into the parser's expected values.

Output, one NAL unit after the other in stream order:
    nal <index> <nal_unit_type>
    <syntax element> <value>
    ...
The extradata block that ffmpeg prints first repeats the stream's own parameter
sets and is left out. Alignment and trailing bits are left out too. A unit starts
with its forbidden_zero_bit at bit 0 (ffmpeg also prints sub-headers inside SEI
units). For SEI messages ffmpeg prints the coded bytes of payloadType and
payloadSize (ff_byte, last_payload_type_byte, last_payload_size_byte); their sums
are written as payloadType and payloadSize, the names the parser uses. The
delta_scale values of an H.264 scaling_list() are turned into the list entries
(ScalingList4x4[i][j] / ScalingList8x8[i-6][j], H.264 7.3.2.1.1.1), which is what
the parser keeps. Of the user data of an SEI message only the first 64 bytes are
kept (the encoders write their whole option string there).
"""
import re
import sys

FIELD = re.compile(r"^\[trace_headers @ [0-9a-fx]+\] (\d+)\s+(\S+)\s+[01]+ = (-?\d+)$")
HEADER = re.compile(r"^\[trace_headers @ [0-9a-fx]+\] ([A-Za-z].*)$")
SKIP = {"rbsp_stop_one_bit", "rbsp_alignment_zero_bit", "alignment_bit_equal_to_zero",
        "alignment_bit_equal_to_one", "cabac_alignment_one_bit", "rbsp_trailing_bits",
        "bit_equal_to_one", "bit_equal_to_zero", "payload_bit_equal_to_one",
        "payload_bit_equal_to_zero", "forbidden_zero_bit"}


LIST_FLAG = re.compile(r"^(seq|pic)_scaling_list_present_flag\[(\d+)\]$")


class ScalingList:
    """Entries of one H.264 scaling_list() rebuilt from its delta_scale values."""

    def __init__(self, index):
        self.index = index
        self.size = 16 if index < 6 else 64
        self.entries = []
        self.last = 8

    def add_delta(self, delta):
        next_scale = (self.last + delta + 256) % 256
        if next_scale == 0:
            self.entries += [self.last] * (self.size - len(self.entries))
        else:
            self.entries.append(next_scale)
            self.last = next_scale

    def fields(self):
        entries = self.entries + [self.last] * (self.size - len(self.entries))
        if self.index < 6:
            return [(f"ScalingList4x4[{self.index}][{j}]", str(v)) for j, v in enumerate(entries)]
        return [(f"ScalingList8x8[{self.index - 6}][{j}]", str(v)) for j, v in enumerate(entries)]


def main():
    in_packets = False
    units = []
    current = None
    for line in sys.stdin:
        line = line.rstrip("\n")
        m = HEADER.match(line)
        if m and not FIELD.match(line):
            if m.group(1).startswith("Packet:"):
                in_packets = True
            continue
        m = FIELD.match(line)
        if not m or not in_packets:
            continue
        position, name, value = int(m.group(1)), m.group(2), m.group(3)
        if name == "forbidden_zero_bit" and position == 0:
            current = []
            units.append(current)
            ff_sum = 0
            scaling = None
        if current is None or name in SKIP:
            continue
        m = LIST_FLAG.match(name)
        if m and value == "1":
            current.append((name, value))
            scaling = ScalingList(int(m.group(2)))
            current.append(scaling)
            continue
        if name.startswith("delta_scale["):
            scaling.add_delta(int(value))
            continue
        m = re.match(r"^user_data_payload_byte\[(\d+)\]$", name)
        if m and int(m.group(1)) >= 64:
            continue
        if name == "ff_byte":
            ff_sum += int(value)
            continue
        if name in ("last_payload_type_byte", "last_payload_size_byte"):
            key = "payloadType" if name == "last_payload_type_byte" else "payloadSize"
            current.append((key, str(ff_sum + int(value))))
            ff_sum = 0
            scaling = None
            continue
        current.append((name, value))
    for index, fields in enumerate(units):
        types = [f[1] for f in fields if isinstance(f, tuple) and f[0] == "nal_unit_type"]
        print(f"nal {index} {types[0] if types else -1}")
        for field in fields:
            for name, value in field.fields() if isinstance(field, ScalingList) else [field]:
                print(f"{name} {value}")


if __name__ == "__main__":
    main()
