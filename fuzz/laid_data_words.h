// Offsets inside fuzzed data laid in the arena at start (size bytes): a
// word at a byte offset read as a relative offset is turned into an arena
// offset inside the data, or just past its end for a value beyond it, so
// that readers meet both; and the way back, an arena offset into the data
// as a relative one.
#pragma once

#include <cstdint>
#include <cstring>

namespace laid_data {

// The word at byte offset at (0 stays 0): inside the data when it falls
// there, else just past its end.
inline void Relocate(uint8_t* bytes, uint32_t size, uint32_t at, uint32_t start) {
  if (static_cast<uint64_t>(at) + 4 > size) return;
  uint32_t v = 0;
  std::memcpy(&v, bytes + at, 4);
  if (v == 0) return;
  v = start + (v < size ? v : size + (v & 63u));
  std::memcpy(bytes + at, &v, 4);
}

// The word at byte offset at as an offset into the data; ~0 when it points
// elsewhere or the word lies outside the data.
inline uint32_t OffsetIn(const uint8_t* bytes, uint32_t size, uint32_t at, uint32_t start) {
  if (static_cast<uint64_t>(at) + 4 > size) return ~0u;
  uint32_t v = 0;
  std::memcpy(&v, bytes + at, 4);
  return v >= start && v - start < size ? v - start : ~0u;
}

}  // namespace laid_data
