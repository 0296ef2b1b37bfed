// The input of the arena record targets: the bytes copied into one block of
// the resource arena, whose slots the target rebases from block-relative
// offsets to arena offsets, as a loader's relocation would (wrapping is
// fine: the checks must refuse whatever lands outside). The block goes back
// to the arena with the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/core/memory/resource_arena.h"

namespace arena_copy_input {

class ArenaCopy {
 public:
  ArenaCopy(const uint8_t* data, size_t size) : size_(size) {
    bytes_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(static_cast<uint32_t>(size), 16));
    if (bytes_ == nullptr) return;
    std::memcpy(bytes_, data, size);
    base_ = ResourceArena::Get()->OffsetOf(bytes_);
  }
  ~ArenaCopy() {
    if (bytes_ != nullptr) ResourceArena::Get()->Free(bytes_);
  }
  ArenaCopy(const ArenaCopy&) = delete;
  ArenaCopy& operator=(const ArenaCopy&) = delete;

  // False when the arena is full.
  bool Ok() const { return bytes_ != nullptr; }
  uint8_t* Bytes() const { return bytes_; }
  // The arena offset of the block's first byte.
  uint32_t Base() const { return base_; }
  // The word at a byte offset (0 past the end; offsets come from wrapped
  // sums, so the test must not wrap itself).
  uint32_t Word(size_t at) const {
    uint32_t v = 0;
    if (Holds(at)) std::memcpy(&v, bytes_ + at, 4);
    return v;
  }
  // Adds the block's offset to the word at a byte offset.
  void Rebase(size_t at) {
    if (!Holds(at)) return;
    const uint32_t v = Word(at) + base_;
    std::memcpy(bytes_ + at, &v, 4);
  }

 private:
  bool Holds(size_t at) const { return size_ >= 4 && at <= size_ - 4; }

  uint8_t* bytes_ = nullptr;
  uint32_t base_ = 0;
  size_t size_;
};

}  // namespace arena_copy_input
