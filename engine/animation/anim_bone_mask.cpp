/*
 * The set operations run word by word over the receiver's own bit count and AND each result with
 * ValidBits, so bits past the count stay clear. Any and All mask again as they read, because
 * CopyFrom takes the source's words as they stand.
 */
#include "engine/animation/anim_bone_mask.h"

#include <algorithm>

// For 70 bits, words 0 and 1 give all ones, word 2 gives 0x3F and word 3 gives 0. A full word is a
// separate case because shifting a 32-bit value by 32 is undefined.
uint32_t BoneMask::ValidBits(uint32_t w) const {
  if (w * 32 >= bitCount) return 0;
  const uint32_t bits = bitCount - w * 32;
  return bits >= 32 ? ~0u : (1u << bits) - 1;
}

bool BoneMask::Make(uint32_t count, bool set, BoneMask* out) {
  *out = BoneMask{};
  if (count > kMaxBits) return false;
  out->bitCount = count;
  if (set) {
    for (uint32_t w = 0; w < out->WordCount(); ++w) out->words[w] = out->ValidBits(w);
  }
  return true;
}

bool BoneMask::FromWords(uint32_t count, const uint32_t* source, uint32_t wordCount, BoneMask* out) {
  if (!Make(count, false, out)) return false;
  const uint32_t n = std::min(out->WordCount(), wordCount);
  for (uint32_t w = 0; w < n; ++w) out->words[w] = source[w] & out->ValidBits(w);
  return true;
}

bool BoneMask::Any() const {
  for (uint32_t w = 0; w < WordCount(); ++w) {
    if ((words[w] & ValidBits(w)) != 0) return true;
  }
  return false;
}

bool BoneMask::All() const {
  for (uint32_t w = 0; w < WordCount(); ++w) {
    if ((words[w] & ValidBits(w)) != ValidBits(w)) return false;
  }
  return true;
}

// Words past the new count keep their old contents; Test and the loops here stop before them.
void BoneMask::CopyFrom(const BoneMask& other) {
  bitCount = std::min(other.bitCount, kMaxBits);
  for (uint32_t w = 0; w < WordCount(); ++w) words[w] = other.words[w];
}

namespace {

// A shorter other mask therefore leaves the tail alone in a union or subtraction but clears it in
// an intersection.
uint32_t OtherWord(const BoneMask& other, uint32_t w) { return w < other.WordCount() ? other.words[w] : 0; }

}  // namespace

void BoneMask::UnionWith(const BoneMask& other) {
  for (uint32_t w = 0; w < WordCount(); ++w) words[w] = (words[w] | OtherWord(other, w)) & ValidBits(w);
}

void BoneMask::IntersectWith(const BoneMask& other) {
  for (uint32_t w = 0; w < WordCount(); ++w) words[w] = words[w] & OtherWord(other, w) & ValidBits(w);
}

void BoneMask::Subtract(const BoneMask& other) {
  for (uint32_t w = 0; w < WordCount(); ++w) words[w] = words[w] & ~OtherWord(other, w) & ValidBits(w);
}

void BoneMask::Invert() {
  for (uint32_t w = 0; w < WordCount(); ++w) words[w] = ~words[w] & ValidBits(w);
}
