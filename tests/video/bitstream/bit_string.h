#pragma once
// Builds hand-made NAL units bit by bit, independently of the parser's writer:
// fixed-length fields, Exp-Golomb codes, trailing bits and emulation prevention.
#include <cstdint>
#include <string>
#include <vector>

class BitString {
 public:
  BitString& u(int n, uint64_t value) {
    for (int i = n - 1; i >= 0; i--) bits_.push_back(static_cast<uint8_t>((value >> i) & 1));
    return *this;
  }
  BitString& flag(bool f) { return u(1, f ? 1 : 0); }
  // Bits given as text, spaces ignored: "1 010 011".
  BitString& text(const std::string& s) {
    for (char c : s)
      if (c == '0' || c == '1') bits_.push_back(static_cast<uint8_t>(c - '0'));
    return *this;
  }
  BitString& ue(uint64_t value) {
    uint64_t code = value + 1;
    int len = 0;
    while ((code >> len) > 1) len++;
    u(len, 0);
    return u(len + 1, code);
  }
  BitString& se(int64_t value) { return ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value)); }
  BitString& byte(uint8_t b) { return u(8, b); }
  BitString& append(const BitString& other) {
    bits_.insert(bits_.end(), other.bits_.begin(), other.bits_.end());
    return *this;
  }
  BitString& trailing() {
    bits_.push_back(1);
    while (bits_.size() % 8) bits_.push_back(0);
    return *this;
  }
  BitString& align() {
    while (bits_.size() % 8) bits_.push_back(0);
    return *this;
  }
  size_t size() const { return bits_.size(); }

  // The bits as bytes, the last one padded with zeros.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); i++)
      if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
  }

  // A NAL unit: the header bytes, then these bits as the escaped RBSP.
  std::vector<uint8_t> nal(std::vector<uint8_t> header) const {
    std::vector<uint8_t> out = std::move(header);
    int zeros = 0;
    for (uint8_t b : bytes()) {
      if (zeros == 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<uint8_t> bits_;
};
