// The H.264 writer: its bit-level pieces, its failure modes, and read -> write ->
// read round trips over every unit of the libx264 clips.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "bit_string.h"
#include "clip_files.h"
#include "h264_units.h"
#include "h264_writer.h"

namespace {

// These tests drive the writer from single codes up to whole units. The early ones compare bits
// and bytes with values worked out by hand; the later ones read a unit into a stream's records,
// write those records back and compare the result. A stream carries state from one unit to the
// next, so parameter sets have to go through it before the slices that use them. The clip test
// keeps two streams in step: the first reads the clip, the second reads only what was written from
// the first.
struct StreamDeleter {
  void operator()(H264Stream* h) const { h264_stream_destroy(h); }
};
using Stream = std::unique_ptr<H264Stream, StreamDeleter>;

// Runs one write on a zeroed buffer and returns the bits it produced as text, most significant bit
// first. The count is the full bytes passed plus the used part of the current one: after ue 1, pos
// is still at start and bits_left is 5, so 3 bits are returned. The int64_t parameter lets one
// signature carry the full range of both uint32_t and int32_t.
std::string bitsOf(void (*write)(BitWriter*, int64_t), int64_t value) {
  uint8_t buf[16] = {};
  BitWriter w;
  bit_writer_init(&w, buf, sizeof buf);
  write(&w, value);
  std::string s;
  int bits = static_cast<int>(w.pos - w.start) * 8 + (8 - w.bits_left);
  for (int i = 0; i < bits; i++) s += (buf[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
  return s;
}

TEST(BitWriter, ExpGolombCodes) {
  auto ue = [](BitWriter* w, int64_t v) { write_ue(w, static_cast<uint32_t>(v)); };
  auto se = [](BitWriter* w, int64_t v) { write_se(w, static_cast<int32_t>(v)); };
  EXPECT_EQ(bitsOf(ue, 0), "1");
  EXPECT_EQ(bitsOf(ue, 1), "010");
  EXPECT_EQ(bitsOf(ue, 2), "011");
  EXPECT_EQ(bitsOf(ue, 3), "00100");
  // The code holds value + 1, here 2^32, which needs 33 bits and overflows 32-bit arithmetic. The
  // full code is 65 bits long.
  EXPECT_EQ(bitsOf(ue, 0xFFFFFFFF), std::string(32, '0') + "1" + std::string(32, '0'));
  // Signed values map to unsigned codes alternately: v > 0 becomes 2v - 1, otherwise -2v. So 1, -1
  // and 2 share the codes of ue 1, 2 and 3.
  EXPECT_EQ(bitsOf(se, 1), "010");
  EXPECT_EQ(bitsOf(se, -1), "011");
  EXPECT_EQ(bitsOf(se, 2), "00100");
  // Values around byte and power-of-two boundaries must survive the reader. The last one, plus 1,
  // is the largest number that still fits in 32 bits, giving a 63-bit code.
  for (uint32_t v : {0u, 1u, 254u, 255u, 256u, 65535u, 1u << 24, 0xFFFFFFFEu}) {
    uint8_t buf[16] = {};
    BitWriter w;
    bit_writer_init(&w, buf, sizeof buf);
    write_ue(&w, v);
    BitReader b;
    bit_reader_init(&b, buf, sizeof buf);
    EXPECT_EQ(read_ue(&b), v);
  }
}

// A number is written as one 0xFF for each whole 255, then a final byte below 0xFF with the rest.
// 300 is 255 + 45, so FF 2D. An exact multiple still needs its closing 00, because a trailing FF
// would mean that more follows.
TEST(BitWriter, FfCodedNumbers) {
  struct Case {
    int value;
    std::vector<uint8_t> bytes;
  } cases[] = {{254, {0xFE}}, {255, {0xFF, 0x00}}, {300, {0xFF, 0x2D}}, {510, {0xFF, 0xFF, 0x00}}};
  for (const Case& c : cases) {
    uint8_t buf[4] = {};
    BitWriter w;
    bit_writer_init(&w, buf, sizeof buf);
    write_ff_coded_number(&w, c.value);
    EXPECT_EQ(std::vector<uint8_t>(buf, w.pos), c.bytes) << c.value;
  }
}

// A 03 goes in after two zeros when the next byte is 03 or less, so 04 passes unchanged. The zero
// count restarts after the inserted byte, which is why four zeros need one 03 and not two. Two
// zeros at the very end get nothing added here.
TEST(EscapeRbsp, Table) {
  struct Case {
    std::vector<uint8_t> rbsp, nal;
  } cases[] = {
      {{0x00, 0x00, 0x01}, {0x00, 0x00, 0x03, 0x01}},
      {{0x00, 0x00, 0x04}, {0x00, 0x00, 0x04}},
      {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00, 0x00}},
      {{0x00, 0x00}, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    // Byte 0 is the place of the unit header. Escaping starts at byte 1 and leaves byte 0 alone,
    // but the returned length includes it.
    uint8_t nal[16] = {0xAA};
    int rbsp_length = static_cast<int>(c.rbsp.size());
    // Goes in as the capacity of the buffer and comes back as the number of bytes used.
    int nal_length = sizeof nal;
    ASSERT_EQ(escape_rbsp(c.rbsp.data(), &rbsp_length, nal, &nal_length), static_cast<int>(c.nal.size()) + 1);
    EXPECT_EQ(nal[0], 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(nal + 1, nal + nal_length), c.nal);
  }
  uint8_t rbsp[] = {0x00, 0x00, 0x01};
  uint8_t small[4];
  // The escaped form takes 4 bytes and the header place 1, so 5 are needed and 4 must fail.
  int rbsp_length = 3, nal_length = 4;
  EXPECT_EQ(escape_rbsp(rbsp, &rbsp_length, small, &nal_length), -1);
}

TEST(H264Writer, SmallUnits) {
  Stream h(h264_stream_create());
  uint8_t buf[4] = {};
  // Type 10 has no payload, so the unit is the header byte alone.
  h->nal->nal_unit_type = 10;
  EXPECT_EQ(write_nal_unit(h.get(), buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], 0x0A);

  h->nal->nal_unit_type = 9;
  h->aud->primary_pic_type = 2;
  uint8_t two[2] = {};
  EXPECT_EQ(write_nal_unit(h.get(), two, 2), 2);
  EXPECT_EQ(two[0], 0x09);
  // The value 2 in three bits is 010, then comes the stop bit 1 and zeros to the byte boundary:
  // 0101 0000.
  EXPECT_EQ(two[1], 0x50);
  uint8_t one[1] = {};
  EXPECT_EQ(write_nal_unit(h.get(), one, 1), -1);

  // A type the writer does not handle gives 0, distinct from the -1 of a failed write.
  h->nal->nal_unit_type = 14;
  EXPECT_EQ(write_nal_unit(h.get(), buf, sizeof buf), 0);
}

TEST(H264Writer, OutputThatDoesNotFit) {
  Stream h(h264_stream_create());
  SpsSpec s;
  s.crop_bottom = 0;
  std::vector<uint8_t> unit = spsUnit(s);
  ASSERT_EQ(read_nal_unit(h.get(), unit.data(), static_cast<int>(unit.size())), static_cast<int>(unit.size()));
  ASSERT_GT(unit.size(), 7u);  // an RBSP longer than 6 bytes
  // The real buffer is larger than the size passed to the writer, so the 0xEE fill shows any byte
  // written beyond the limit.
  std::vector<uint8_t> buf(64, 0xEE);
  EXPECT_EQ(write_nal_unit(h.get(), buf.data(), 8), -1);
  for (size_t i = 8; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xEE) << "written past the buffer at " << i;
  // The failed attempt must leave the records intact: the same stream then reproduces the input
  // byte for byte.
  EXPECT_EQ(write_nal_unit(h.get(), buf.data(), 64), static_cast<int>(unit.size()));
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(unit.size())), unit);
}

TEST(H264Writer, SeiWritesOnlyMessagesWithTheirBytes) {
  Stream h(h264_stream_create());
  BitString b;
  b.byte(6).byte(1).byte(0x84);  // recovery point: its payload is not kept
  b.byte(5).byte(17);
  for (int i = 0; i < 17; i++) b.byte(static_cast<uint8_t>(i));
  std::vector<uint8_t> unit = b.trailing().nal({0x06});
  ASSERT_EQ(read_nal_unit(h.get(), unit.data(), static_cast<int>(unit.size())), static_cast<int>(unit.size()));
  ASSERT_EQ(h->sei_count, 2);
  uint8_t buf[64];
  int n = write_nal_unit(h.get(), buf, sizeof buf);
  ASSERT_GT(n, 0);
  // Writing leaves the single-message pointer null, while the entries of sei_list stay usable, as
  // the comparison below relies on.
  EXPECT_EQ(h->sei, nullptr);
  Stream again(h264_stream_create());
  ASSERT_EQ(read_nal_unit(again.get(), buf, n), n);
  ASSERT_EQ(again->sei_count, 1);
  EXPECT_EQ(again->sei->payloadType, 5);
  EXPECT_EQ(0, memcmp(again->sei->data, h->sei_list[1]->data, 17));

  BitString only;
  only.byte(6).byte(1).byte(0x84);
  unit = only.trailing().nal({0x06});
  read_nal_unit(h.get(), unit.data(), static_cast<int>(unit.size()));
  // With no message left to write, the result is an error and not an empty unit.
  EXPECT_EQ(write_nal_unit(h.get(), buf, sizeof buf), -1);
}

TEST(H264Writer, CabacSliceDataFollowsAlignmentOnes) {
  Stream h(h264_stream_create());
  std::vector<uint8_t> sps = spsUnit(SpsSpec{});
  PpsSpec p;
  p.entropy_coding_mode_flag = 1;
  std::vector<uint8_t> pps = ppsUnit(p);
  // The slice header depends on both sets: the SPS gives the widths of frame_num and the picture
  // order count, and the PPS selects CABAC and with it the alignment ones.
  read_nal_unit(h.get(), sps.data(), static_cast<int>(sps.size()));
  read_nal_unit(h.get(), pps.data(), static_cast<int>(pps.size()));
  h->nal->nal_unit_type = 1;
  // With a zero nal_ref_idc the slice header carries no reference marking fields, which keeps the
  // expected bits short.
  h->nal->nal_ref_idc = 0;
  h->slice_header->slice_type = 7;  // I: ue 7 = 0001000
  uint8_t bytes[] = {0x12, 0x34};
  H264SliceData data{2, bytes};
  h->slice_data = &data;
  uint8_t buf[32] = {};
  int n = write_nal_unit(h.get(), buf, sizeof buf);
  // first_mb 1, slice_type 0001000, pps 1, frame_num 0000, poc 000000, qp 1,
  // deblocking 0 with both offsets 0, then ones to the boundary:
  // 1 0001000 1 | 0000 000 | 000 1 1 1 1 1
  ASSERT_EQ(n, 6);
  EXPECT_EQ(buf[1], 0x88);
  EXPECT_EQ(buf[2], 0x80);
  EXPECT_EQ(buf[3], 0x1F);
  EXPECT_EQ(buf[4], 0x12);
  EXPECT_EQ(buf[5], 0x34);
}

TEST(H264Writer, LocateNalUnit) {
  uint8_t stream[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x00, 0x00};
  int start = 0, end = 0;
  // The result is the unit's length, end - start. The four-byte start code puts start at 4, and
  // end stops at 6, where the next start code begins.
  EXPECT_EQ(locate_nal_unit(stream, sizeof stream, &start, &end), 2);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 6);
  uint8_t last[] = {0x00, 0x00, 0x01, 0x68, 0xCE, 0x11, 0x22};
  // Without a following start code the length is reported as -1, yet start and end are still set,
  // with end at the buffer size.
  EXPECT_EQ(locate_nal_unit(last, sizeof last, &start, &end), -1);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 7);
  uint8_t none[] = {0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(locate_nal_unit(none, sizeof none, &start, &end), 0);
  // A buffer too short to hold a start code counts as having no unit.
  EXPECT_EQ(locate_nal_unit(none, 2, &start, &end), 0);
}

// The header byte is a forbidden zero bit, two bits of nal_ref_idc and five of type; a valid one
// returns its type. 0x05 fails because an IDR slice needs a nonzero nal_ref_idc, while 0x26 and
// 0x29 fail because types 6 and 9 need zero. Types 0, 16 and 21 are refused as well.
TEST(H264Writer, CheckNalUnitHeader) {
  Stream h(h264_stream_create());
  struct Case {
    uint8_t byte;
    int result;
  } cases[] = {{0x67, 7}, {0x65, 5}, {0x05, -1}, {0x06, 6}, {0x26, -1}, {0x80 | 0x67, -1}, {0x00, -1},
               {0x10, -1}, {0x15, -1}, {0x14, 20}, {0x09, 9}, {0x29, -1}};
  for (const Case& c : cases) EXPECT_EQ(check_nal_unit_header(h.get(), &c.byte, 1), c.result) << int(c.byte);
}

// The writer's output read again gives the records the first read gave.
class H264RoundTrip : public ::testing::TestWithParam<const char*> {};

// Plain 32-bit fields from member `from` up to and with member `last`; the
// padding around the records' lists is not compared.
#define SAME_RANGE(T, a, b, from, last)                                                     \
  (memcmp(reinterpret_cast<const char*>(&(a)) + offsetof(T, from),                          \
          reinterpret_cast<const char*>(&(b)) + offsetof(T, from),                          \
          offsetof(T, last) + sizeof((a).last) - offsetof(T, from)) == 0)

// The ranges follow the declaration order of H264Pps, so a field added outside them is not
// compared until a range is extended.
bool samePps(const H264Pps& a, const H264Pps& b) {
  return a.slice_group_id == b.slice_group_id &&
         SAME_RANGE(H264Pps, a, b, pic_parameter_set_id, slice_group_id_bits) &&
         SAME_RANGE(H264Pps, a, b, num_ref_idx_l0_default_active_minus1, second_chroma_qp_index_offset);
}

bool sameSlice(const H264SliceHeader& a, const H264SliceHeader& b) {
  auto lists = [](const H264SliceHeader& s) {
    std::vector<int32_t> v;
    for (auto& e : s.modification_entries)
      v.insert(v.end(), {e.modification_of_pic_nums_idc, e.abs_diff_pic_num_minus1, e.long_term_pic_num});
    // Marks where one list ends. Five modification entries and three marking entries both flatten
    // to 15 numbers, so without the separator entries of one kind could pass for the other.
    v.push_back(-1);
    for (auto& e : s.marking_entries)
      v.insert(v.end(), {e.memory_management_control_operation, e.difference_of_pic_nums_minus1, e.long_term_pic_num,
                         e.long_term_frame_idx, e.max_long_term_frame_idx_plus1});
    return v;
  };
  return lists(a) == lists(b) &&
         SAME_RANGE(H264SliceHeader, a, b, first_mb_in_slice, ref_pic_list_modification_flag_l1) &&
         SAME_RANGE(H264SliceHeader, a, b, no_output_of_prior_pics_flag, adaptive_ref_pic_marking_mode_flag);
}

TEST_P(H264RoundTrip, ReadWriteReadGivesTheSameRecords) {
  std::vector<Bytes> units = splitAnnexB(readClip(std::string(GetParam()) + ".h264"));
  Stream first(h264_stream_create());
  Stream second(h264_stream_create());
  H264SliceData data1{}, data2{};
  // The slice payload records belong to the test, which frees their bytes at the end.
  first->slice_data = &data1;
  second->slice_data = &data2;
  int checked = 0;
  for (size_t u = 0; u < units.size(); u++) {
    const Bytes& nal = units[u];
    SCOPED_TRACE("unit " + std::to_string(u));
    ASSERT_EQ(read_nal_unit(first.get(), nal.data(), static_cast<int>(nal.size())), static_cast<int>(nal.size()));
    int type = first->nal->nal_unit_type;
    // Leaves room for the output to be longer than the input unit.
    std::vector<uint8_t> out(nal.size() * 2 + 64);
    bool has_user_data = false;
    for (int i = 0; type == 6 && i < first->sei_count; i++) has_user_data |= first->sei_list[i]->data != nullptr;
    int n = write_nal_unit(first.get(), out.data(), static_cast<int>(out.size()));
    if (type == 6 && !has_user_data) {
      EXPECT_EQ(n, -1) << "an SEI unit without kept payload bytes cannot be written";
      // The second stream never sees this unit, and it does not count as checked.
      continue;
    }
    // A result of 0 fails too, so a clip may hold only unit types the writer supports.
    ASSERT_GT(n, 0) << "type " << type;
    ASSERT_EQ(read_nal_unit(second.get(), out.data(), n), n) << "type " << type;
    switch (type) {
      case 7: EXPECT_EQ(0, memcmp(first->sps, second->sps, sizeof(H264Sps))); break;
      case 8: EXPECT_TRUE(samePps(*first->pps, *second->pps)); break;
      case 1: case 5:
        EXPECT_TRUE(sameSlice(*first->slice_header, *second->slice_header));
        // Must stop the test on a mismatch, since the memcmp below reads data1.length bytes from
        // both buffers.
        ASSERT_EQ(data1.length, data2.length);
        EXPECT_EQ(0, memcmp(data1.bytes, data2.bytes, static_cast<size_t>(data1.length)));
        break;
      case 9: EXPECT_EQ(first->aud->primary_pic_type, second->aud->primary_pic_type); break;
      case 6: {
        // Only user data keeps its bytes, so only user data is written back.
        std::vector<const H264Sei*> kept;
        for (int i = 0; i < first->sei_count; i++)
          if (first->sei_list[i]->data) kept.push_back(first->sei_list[i]);
        ASSERT_EQ(static_cast<int>(kept.size()), second->sei_count);
        for (size_t i = 0; i < kept.size(); i++) {
          EXPECT_EQ(kept[i]->payloadSize, second->sei_list[i]->payloadSize);
          EXPECT_EQ(0, memcmp(kept[i]->data, second->sei_list[i]->data, static_cast<size_t>(kept[i]->payloadSize)));
        }
        break;
      }
      // For other types, being written and read back in full is the whole check.
      default: break;
    }
    checked++;
  }
  // Keeps a clip that splits into hardly any units from passing without a real comparison.
  EXPECT_GE(checked, 4);
  free(data1.bytes);
  free(data2.bytes);
}

INSTANTIATE_TEST_SUITE_P(Clips, H264RoundTrip,
                         ::testing::Values("h264_baseline_odd", "h264_main_slices", "h264_high_vui_hrd", "h264_interlaced",
                                           "h264_422_10bit", "h264_444_lossless", "h264_gray_cqm", "h264_refs_pyramid",
                                           "h264_1080p"));

}  // namespace
