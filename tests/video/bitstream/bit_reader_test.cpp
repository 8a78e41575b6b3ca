// The bit reader and the removal of emulation prevention bytes.
#include <gtest/gtest.h>

#include <random>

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

// The reads one bit at a time, as the standard defines them: what the reader's
// wider reads must agree with, bit for bit, also at and past the end.
struct BitwiseReader {
  const uint8_t* data;
  size_t size;
  size_t bit = 0;
  uint32_t one() {
    uint32_t v = bit / 8 < size ? (data[bit / 8] >> (7 - bit % 8)) & 1u : 0;
    bit++;
    return v;
  }
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 1) | one();
    return v;
  }
  uint32_t ue() {
    int zeros = 0;
    for (;;) {
      if (one()) break;
      if (zeros == 32 || bit >= size * 8) break;
      zeros++;
    }
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + bits(zeros));
  }
};

// A random mix of the reads over data, each checked against the bitwise reads.
void compareReads(BitReader* b, const std::vector<uint8_t>& rbsp, std::mt19937* random, const std::string& what) {
  BitwiseReader ref{rbsp.data(), rbsp.size()};
  for (int step = 0; step < 400; step++) {
    int op = static_cast<int>((*random)() % 4);
    int n = static_cast<int>((*random)() % 33);
    uint32_t got = 0, want = 0;
    switch (op) {
      case 0: got = read_bit(b); want = ref.one(); break;
      case 1: got = read_bits(b, n); want = ref.bits(n); break;
      case 2: got = read_ue(b); want = ref.ue(); break;
      case 3: got = read_u8(b); want = ref.bits(8); break;
    }
    ASSERT_EQ(got, want) << what << " step " << step << " op " << op << " n " << n;
    ASSERT_EQ(bit_reader_overrun(b), ref.bit > rbsp.size() * 8) << what << " step " << step;
    if (ref.bit > rbsp.size() * 8) continue;  // past the end only the overrun shows
    size_t at = static_cast<size_t>(b->pos - b->start) * 8 + static_cast<size_t>(8 - b->bits_left);
    ASSERT_EQ(at, ref.bit) << what << " step " << step;
  }
}

// Streams rich in zeros, so that Exp-Golomb codes are long and emulation
// prevention bytes frequent.
std::vector<uint8_t> zeroRichBytes(std::mt19937* random, size_t size) {
  std::vector<uint8_t> out(size);
  for (uint8_t& byte : out) {
    uint32_t r = (*random)();
    byte = r % 3 == 0 ? 0 : static_cast<uint8_t>(r >> 8) >> (r % 8);
  }
  return out;
}

TEST(BitReader, WideReadsAgreeWithBitwiseReads) {
  std::mt19937 random(17);
  for (size_t size : {0, 1, 3, 7, 8, 9, 15, 40, 300}) {
    for (int round = 0; round < 20; round++) {
      std::vector<uint8_t> data = zeroRichBytes(&random, size);
      BitReader b;
      bit_reader_init(&b, data.data(), static_cast<int>(data.size()));
      compareReads(&b, data, &random, "size " + std::to_string(size));
    }
  }
}

// Read straight from the escaped unit, the reader sees the RBSP that
// unescape_rbsp() makes, whatever the reads and wherever they stop: across
// emulation prevention bytes, the end of the local buffer and the unit's end.
TEST(BitReader, ReadsThroughEmulationPreventionAsFromTheRbsp) {
  std::mt19937 random(3);
  for (size_t size : {0, 1, 2, 5, 31, 33, 255, 257, 600, 4000}) {
    for (int round = 0; round < 10; round++) {
      std::vector<uint8_t> rbsp = zeroRichBytes(&random, size);
      if (!rbsp.empty() && round % 2) rbsp.back() = 0;  // ends in 00 00: a final 0x03 is added
      if (rbsp.size() > 1 && round % 2) rbsp[rbsp.size() - 2] = 0;
      BitString bits;
      for (uint8_t byte : rbsp) bits.byte(byte);
      std::vector<uint8_t> nal = bits.nal({0x65});
      // Escaped data that ends in 00 00 gets a final 0x03, which belongs to no RBSP byte.
      if (nal.size() >= 3 && nal.back() == 0 && nal[nal.size() - 2] == 0) nal.push_back(0x03);
      RbspSource source;
      BitReader b;
      bit_reader_init_nal(&b, &source, 1, nal.data(), static_cast<int>(nal.size()));
      std::string what = "size " + std::to_string(size) + " round " + std::to_string(round);
      compareReads(&b, rbsp, &random, what);
      EXPECT_FALSE(source.failed) << what;
      int nal_length = static_cast<int>(nal.size());
      std::vector<uint8_t> copy(nal.size());
      int copy_length = static_cast<int>(copy.size());
      ASSERT_EQ(unescape_rbsp(1, nal.data(), &nal_length, copy.data(), &copy_length), static_cast<int>(rbsp.size()));
      EXPECT_EQ(rbsp_source_nal_length(&source), nal_length) << what;
      bit_reader_unescape_rest(&b);
      EXPECT_EQ(b.end - b.start, static_cast<long>(rbsp.size())) << what;
      EXPECT_EQ(std::vector<uint8_t>(b.start, b.end), rbsp) << what;
      rbsp_source_release(&source);
    }
  }
}

TEST(BitReader, ForbiddenSequenceIsFoundWhereItIsRead) {
  // 00 00 01 inside the unit, 40 bytes in: a header read of the first bytes
  // does not reach it; reading on does, and the reader is refused.
  std::vector<uint8_t> nal(80, 0x55);
  nal[0] = 0x65;
  nal[40] = 0;
  nal[41] = 0;
  nal[42] = 1;
  RbspSource source;
  BitReader b;
  bit_reader_init_nal(&b, &source, 1, nal.data(), static_cast<int>(nal.size()));
  EXPECT_EQ(read_bits(&b, 16), 0x5555u);
  EXPECT_FALSE(source.failed);
  EXPECT_EQ(rbsp_source_nal_length(&source), 80);
  skip_bits(&b, 8 * 50);
  EXPECT_TRUE(source.failed);
  EXPECT_TRUE(bit_reader_overrun(&b));
  EXPECT_EQ(read_bits(&b, 8), 0u);
  rbsp_source_release(&source);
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
