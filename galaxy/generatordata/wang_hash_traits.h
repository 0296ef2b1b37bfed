// oUInt64WangTraits: hash-map traits for 64-bit keys (system addresses,
// faction identifiers) placed by Thomas Wang's 64-bit-to-32-bit hash.
// Stateless; any thread.
#pragma once

#include <cstdint>

struct oUInt64WangTraits {
  static uint32_t Hash(uint64_t key);
  static bool Equal(uint64_t a, uint64_t b) { return a == b; }
};
