// Test helpers: a writer of key-block bit streams and whole blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace anim_test {

// Writes fields most significant bit first, bit i of the stream at bit
// i mod 8 of byte i / 8 (the little-endian word order).
class BitWriter {
 public:
  void Bit(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit != 0) bytes_.back() |= static_cast<uint8_t>(1u << (count_ % 8));
    ++count_;
  }
  void Bits(uint32_t value, uint32_t width) {
    for (uint32_t i = width; i-- > 0;) Bit((value >> i) & 1);
  }
  void Z15(int32_t value) { Bits(value >= 0 ? 2 * value : -2 * value - 1, 15); }
  void Aeg(uint32_t value, uint32_t k, uint32_t cap) {
    uint32_t j = k;
    uint64_t sum = 0;
    while (value - sum >= (uint64_t{1} << j)) {
      Bit(1);
      sum += uint64_t{1} << j;
      if (j < cap) ++j;
    }
    Bit(0);
    Bits(static_cast<uint32_t>(value - sum), j);
  }
  void Z16(int32_t value, uint32_t k) { Aeg(value >= 0 ? 2 * value : -2 * value - 1, k, 15); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint32_t Count() const { return count_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t count_ = 0;
};

// A block: the 16-bit mask offset, the main stream, then the key-mask
// stream (start bit, run count, two parameters 0, runs as AEG(0, 31)).
inline std::vector<uint8_t> Block(const BitWriter& main, const std::vector<int>& maskBits) {
  BitWriter runs;
  uint32_t runCount = 0;
  if (!maskBits.empty()) {
    runs.Bit(maskBits[0]);
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i < maskBits.size(); ++i) {
      if (i == 0 || maskBits[i] != maskBits[i - 1]) lengths.push_back(0);
      ++lengths.back();
    }
    runCount = static_cast<uint32_t>(lengths.size());
    runs.Bits(runCount, 16);
    runs.Bits(0, 4);
    runs.Bits(0, 4);
    for (uint32_t length : lengths) runs.Aeg(length, 0, 31);
  }
  const uint32_t maskOffset = maskBits.empty() ? 0 : (16 + main.Count() + 7) / 8;
  BitWriter block;
  block.Bits(maskOffset, 16);
  for (uint32_t i = 0; i < main.Count(); ++i) block.Bit((main.Bytes()[i / 8] >> (i % 8)) & 1);
  std::vector<uint8_t> bytes = block.Bytes();
  bytes.resize(maskOffset > bytes.size() ? maskOffset : bytes.size());
  bytes.insert(bytes.end(), runs.Bytes().begin(), runs.Bytes().end());
  return bytes;
}

}  // namespace anim_test
