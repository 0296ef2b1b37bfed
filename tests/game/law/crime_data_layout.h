// Lays crime prototype-data records out in the resource arena as a loaded
// prototype holds them: the record first, then its entries and texts, all
// inside one block whose size the test passes on.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "src/core/memory/resource_arena.h"

class CrimeDataLayout {
 public:
  // Needs a started arena.
  explicit CrimeDataLayout(uint32_t bytes = 512)
      : start_(static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes, 16))), bytes_(bytes) {
    std::memset(start_, 0, bytes_);
  }
  ~CrimeDataLayout() { ResourceArena::Get()->Free(start_); }
  CrimeDataLayout(const CrimeDataLayout&) = delete;
  CrimeDataLayout& operator=(const CrimeDataLayout&) = delete;

  const void* Record() const { return start_; }
  uint32_t Bytes() const { return bytes_; }
  void SetWord(uint32_t at, uint32_t value) { std::memcpy(start_ + at, &value, 4); }
  void SetFloat(uint32_t at, float value) { std::memcpy(start_ + at, &value, 4); }
  // The arena offset of a byte of the block.
  uint32_t OffsetAt(uint32_t at) const { return ResourceArena::Get()->OffsetOf(start_ + at); }
  // Copies the text to the byte (terminated) and answers its arena offset.
  uint32_t Text(uint32_t at, const char* text) {
    std::memcpy(start_ + at, text, std::strlen(text) + 1);
    return OffsetAt(at);
  }

 private:
  uint8_t* start_;
  uint32_t bytes_;
};
