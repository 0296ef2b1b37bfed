// The small integer functions replication computes alike on every machine:
// the 64-to-32-bit integer hash behind authority scores, layout hashes and
// session buckets, the authority score itself, the layout hash of an
// object's replicated shape, and bit lengths of counts.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "engine/replication/object_id.h"

// Thomas Wang's 64-to-32-bit shift hash on unsigned 64-bit arithmetic.
constexpr uint32_t WangHash64To32(uint64_t k) {
  k = (~k) + (k << 18);
  k ^= k >> 31;
  k *= 21;
  k ^= k >> 11;
  k += k << 6;
  k ^= k >> 22;
  return static_cast<uint32_t>(k);
}

// The score of a machine (by its machine value) for an object: the high
// word mixes the machine with the object, the low word is the machine's
// alone.
constexpr uint64_t AuthorityScoreValue(uint64_t machineValue, ObjectId id) {
  const uint64_t a = WangHash64To32(machineValue);
  const uint64_t b = WangHash64To32(id);
  const uint64_t c = WangHash64To32((a << 32) | b);
  return (c << 32) | a;
}

// The 16-bit hash of an object's replicated shape: remote methods, bits of
// fixed-size data and variable-size variables.
constexpr uint16_t LayoutHashOf(uint32_t methods, uint32_t fixedBits, uint32_t variableCount) {
  const uint64_t k = (((static_cast<uint64_t>(methods) << 24) ^ fixedBits) << 24) ^ variableCount;
  return static_cast<uint16_t>(WangHash64To32(k));
}

// Whether a count can be written in the compact form of a width: the
// form's all-ones value (and anything beyond it) cannot.
constexpr bool CompactCountFits(uint64_t count, uint32_t width) {
  const uint64_t allOnes = width >= 64 ? ~0ull : (1ull << width) - 1;
  return count < allOnes;
}

// The number of bits a value needs (0 for 0): 1 for 1, 2 for 2 and 3, ...
constexpr uint32_t BitLengthOf(uint32_t value) {
  uint32_t bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}
