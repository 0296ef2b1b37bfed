/*
 * Sorts linked records without allocating, by relinking them through bucket lists one digit at a
 * time. Init must precede each round of Append and Gather, because Gather changes the bucket count
 * and remaining bits.
 */
#include "engine/renderer/sort_key_buckets.h"

#include <algorithm>
#include <bit>

namespace {

uint32_t BucketsFor(uint32_t bits) { return std::max(2u, 1u << std::min(bits, 6u)); }

}  // namespace

void SortKeyBuckets::Empty() {
  for (uint32_t i = 0; i < kMaxBuckets; ++i) {
    heads_[i] = nullptr;
    tails_[i] = &heads_[i];
  }
}

void SortKeyBuckets::Init(uint32_t largestKey) {
  // For 1000, which has 10 bits, this gives 64 buckets and 4 bits left; Gather then makes one more
  // pass with 16 buckets.
  const auto bits = static_cast<uint32_t>(std::bit_width(largestKey));
  bucketCount_ = BucketsFor(bits);
  remainingBits_ = bits > 6 ? bits - 6 : 0;
  Empty();
}

SortKeyRecord* SortKeyBuckets::Gather() {
  uint32_t shift = 6;
  for (;;) {
    SortKeyRecord* list = nullptr;
    SortKeyRecord** end = &list;
    for (uint32_t i = 0; i < bucketCount_; ++i) {
      if (heads_[i] == nullptr) continue;
      *end = heads_[i];
      // The stored tail joins whole buckets without walking them.
      end = tails_[i];
    }
    *end = nullptr;
    if (list == nullptr || remainingBits_ == 0) {
      Empty();
      return list;
    }
    bucketCount_ = BucketsFor(remainingBits_);
    remainingBits_ = remainingBits_ < 7 ? 0 : remainingBits_ - 6;
    Empty();
    for (SortKeyRecord* r = list; r != nullptr;) {
      SortKeyRecord* following = r->next;
      const uint32_t bucket = shift < 32 ? (r->key >> shift) & (bucketCount_ - 1u) : 0;
      r->next = nullptr;
      *tails_[bucket] = r;
      tails_[bucket] = &r->next;
      r = following;
    }
    shift += 6;
  }
}
