// BoneMask: a fixed-capacity bit set of at most 160 bones or channels, a
// bit count and five words; bit i is bit i mod 32 of word i / 32. Only the
// first (bitCount + 31) / 32 words are meaningful, and only the bits below
// bitCount of them count.
//
// Threads: a value type.
#pragma once

#include <cstdint>

struct BoneMask {
  static constexpr uint32_t kMaxBits = 160;
  static constexpr uint32_t kWords = 5;

  uint32_t bitCount = 0;
  uint32_t words[kWords] = {};

  // A mask of count bits, all set or all clear; false (and an empty mask)
  // when count is above 160.
  static bool Make(uint32_t count, bool set, BoneMask* out);
  // A mask of count bits from up to wordCount words; missing words stay
  // clear and bits at or above count are cleared.
  static bool FromWords(uint32_t count, const uint32_t* source, uint32_t wordCount, BoneMask* out);

  uint32_t WordCount() const { return (bitCount < kMaxBits ? bitCount + 31 : kMaxBits) / 32; }
  bool Test(uint32_t i) const { return i < bitCount && i < kMaxBits && ((words[i / 32] >> (i % 32)) & 1) != 0; }
  void Set(uint32_t i) {
    if (i < bitCount && i < kMaxBits) words[i / 32] |= 1u << (i % 32);
  }
  void Clear(uint32_t i) {
    if (i < bitCount && i < kMaxBits) words[i / 32] &= ~(1u << (i % 32));
  }
  // A bit below bitCount is set.
  bool Any() const;
  // Every bit below bitCount is set (true for an empty mask).
  bool All() const;
  // Copies the bit count and that many words.
  void CopyFrom(const BoneMask& other);
  // The mask of bits below bitCount in word w.
  uint32_t ValidBits(uint32_t w) const;

  // Word-wise set operations with another mask over this mask's bit count
  // (words the other mask lacks count as clear); bits at or above the count
  // stay clear.
  void UnionWith(const BoneMask& other);
  void IntersectWith(const BoneMask& other);
  void Subtract(const BoneMask& other);
  // The complement below bitCount.
  void Invert();
};
static_assert(sizeof(BoneMask) == 24);
