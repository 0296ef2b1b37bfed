// A stable least-significant-digit radix sort of linked render records by
// a 32-bit key, in 6-bit digits: records are dropped into buckets by their
// lowest digit as they are appended, and the gather redistributes them by
// the higher digits.
//
// Threads: one sorter belongs to one thread at a time.
#pragma once

#include <cstdint>

// The head of every sorted record: its link and its key.
struct SortKeyRecord {
  SortKeyRecord* next;
  uint32_t key;
};

class SortKeyBuckets {
 public:
  static constexpr uint32_t kMaxBuckets = 64;

  // Sizes the sort for keys up to largestKey and empties every bucket.
  void Init(uint32_t largestKey);
  // Adds record to the bucket of its lowest digit (inline: it runs once a
  // record).
  void Append(SortKeyRecord* record) {
    // Keys above the largest one given to Init still land in a bucket.
    const uint32_t bucket = record->key & (bucketCount_ - 1u) & 63u;
    record->next = nullptr;
    *tails_[bucket] = record;
    tails_[bucket] = &record->next;
  }
  // The records in ascending key order (append order among equal keys),
  // terminated by null; null when there are none.
  SortKeyRecord* Gather();

  uint32_t BucketCount() const { return bucketCount_; }
  uint32_t RemainingBits() const { return remainingBits_; }

 private:
  void Empty();

  uint32_t bucketCount_ = 2;
  uint32_t remainingBits_ = 0;
  SortKeyRecord* heads_[kMaxBuckets] = {};
  SortKeyRecord** tails_[kMaxBuckets] = {};
};
