// Little-endian words of the map's data records, read from bytes that need
// not be aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace map_words {

inline uint32_t WordAt(const uint8_t* data, size_t offset) {
  return uint32_t{data[offset]} | uint32_t{data[offset + 1]} << 8 | uint32_t{data[offset + 2]} << 16 |
         uint32_t{data[offset + 3]} << 24;
}

inline float FloatOf(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof(f));
  return f;
}

}  // namespace map_words
