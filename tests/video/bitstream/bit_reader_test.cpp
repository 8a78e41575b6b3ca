// The bit reader and the removal of emulation prevention bytes.
#include <gtest/gtest.h>

#include "bit_reader.h"
#include "bit_string.h"

namespace {

TEST(BitReader, ExpGolombCodes) {
  std::vector<uint8_t> data = BitString().text("1 010 011 00100").bytes();
  BitReader b;
  bit_reader_init(&b, data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(read_ue(&b), 0u);
  EXPECT_EQ(read_ue(&b), 1u);
  EXPECT_EQ(read_ue(&b), 2u);
  EXPECT_EQ(read_ue(&b), 3u);

  std::vector<uint8_t> se = BitString().ue(1).ue(2).ue(3).ue(4).ue(0xFFFFFFFEull).bytes();
  bit_reader_init(&b, se.data(), static_cast<int>(se.size()));
  EXPECT_EQ(read_se(&b), 1);
  EXPECT_EQ(read_se(&b), -1);
  EXPECT_EQ(read_se(&b), 2);
  EXPECT_EQ(read_se(&b), -2);
  EXPECT_EQ(read_se(&b), INT32_MIN + 1);
  EXPECT_FALSE(bit_reader_overrun(&b));
}

TEST(BitReader, ThirtyTwoLeadingZerosWrap) {
  std::vector<uint8_t> data = BitString().u(32, 0).u(1, 1).u(32, 5).bytes();
  BitReader b;
  bit_reader_init(&b, data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(read_ue(&b), 4u);  // 2^32 - 1 + 5, modulo 2^32
}

TEST(BitReader, ReadPastTheEndIsSeenAlsoWhenShortByOneBit) {
  uint8_t byte = 0xA5;
  BitReader b;
  bit_reader_init(&b, &byte, 1);
  EXPECT_EQ(read_bits(&b, 8), 0xA5u);
  EXPECT_FALSE(bit_reader_overrun(&b));
  EXPECT_EQ(b.pos, b.end);
  EXPECT_EQ(read_bit(&b), 0u);
  EXPECT_TRUE(bit_reader_overrun(&b));
  EXPECT_EQ(read_bits(&b, 7), 0u);
  EXPECT_GT(b.pos, b.end);
}

TEST(BitReader, BitCountsAboveThirtyTwoAreRefused) {
  std::vector<uint8_t> data(16, 0xFF);
  BitReader b;
  bit_reader_init(&b, data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(read_bits(&b, 32), 0xFFFFFFFFu);
  EXPECT_FALSE(bit_reader_overrun(&b));
  EXPECT_EQ(read_bits(&b, 33), 0u);
  EXPECT_TRUE(bit_reader_overrun(&b));
  bit_reader_init(&b, data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(read_bits(&b, -1), 0u);
  EXPECT_TRUE(bit_reader_overrun(&b));
}

TEST(BitReader, UeAtTheEndReadsZero) {
  BitReader b;
  uint8_t none = 0;
  bit_reader_init(&b, &none, 0);
  EXPECT_EQ(read_ue(&b), 0u);
  EXPECT_EQ(read_u8(&b), 0u);
}

TEST(BitReader, MoreRbspData) {
  struct Case {
    const char* bits;
    int skip;
    bool more;
  } cases[] = {
      {"1000 0000", 0, false},            // only the stop bit
      {"0100 0000", 0, true},             // a 0 bit, then the stop bit
      {"0100 0000", 1, false},
      {"1100 0000 0000 0000", 0, true},   // trailing zero bytes do not count
      {"1100 0000 0000 0000", 1, false},
      {"0000 0001 1000 0000", 7, true},   // a data bit, then the stop byte
      {"0000 0001 1000 0000", 8, false},
      {"0000 0000", 0, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = BitString().text(c.bits).bytes();
    BitReader b;
    bit_reader_init(&b, data.data(), static_cast<int>(data.size()));
    skip_bits(&b, c.skip);
    EXPECT_EQ(more_rbsp_data(&b), c.more) << c.bits << " after " << c.skip;
  }
}

TEST(UnescapeRbsp, Table) {
  struct Case {
    std::vector<uint8_t> nal;
    int result;
    std::vector<uint8_t> rbsp;
    int consumed;
  } cases[] = {
      {{0x65, 0x00, 0x00, 0x03, 0x01}, 3, {0x00, 0x00, 0x01}, 5},
      {{0x65, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02}, 5, {0x00, 0x00, 0x00, 0x00, 0x02}, 8},
      {{0x65, 0x11, 0x00, 0x00, 0x03}, 3, {0x11, 0x00, 0x00}, 4},  // final 0x03 dropped
      {{0x65, 0x00, 0x00, 0x03, 0x04}, -1, {}, 0},
      {{0x65, 0x00, 0x00, 0x00}, -1, {}, 0},
      {{0x65, 0x00, 0x00, 0x01}, -1, {}, 0},
      {{0x65, 0x00, 0x00, 0x02}, -1, {}, 0},
      {{0x65, 0x00, 0x00, 0x04}, 3, {0x00, 0x00, 0x04}, 4},
      {{0x65}, 0, {}, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rbsp(c.nal.size());
    int nal_length = static_cast<int>(c.nal.size());
    int rbsp_length = static_cast<int>(rbsp.size());
    int result = unescape_rbsp(1, c.nal.data(), &nal_length, rbsp.data(), &rbsp_length);
    ASSERT_EQ(result, c.result) << ::testing::PrintToString(c.nal);
    if (result < 0) continue;
    rbsp.resize(static_cast<size_t>(rbsp_length));
    EXPECT_EQ(rbsp, c.rbsp);
    EXPECT_EQ(nal_length, c.consumed);
  }
}

TEST(UnescapeRbsp, FullBufferIsAnError) {
  uint8_t nal[] = {0x65, 1, 2, 3, 4};
  uint8_t rbsp[2];
  int nal_length = 5, rbsp_length = 2;
  EXPECT_EQ(unescape_rbsp(1, nal, &nal_length, rbsp, &rbsp_length), -1);
}

}  // namespace
