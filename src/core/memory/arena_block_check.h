// ArenaBlockCheck: the bounds checks a reader runs over one block of the
// resource arena before it trusts the block's records. Every slot is an
// arena offset, and what it names must lie inside [begin, end) of the
// block; Fail keeps the reason of a failure for the caller. Readers derive
// their own record walks from it. A block may be the whole arena (an item
// whose size is not recorded): only committed pages of it pass.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "src/core/memory/ptr32.h"

class ArenaBlockCheck {
 public:
  ArenaBlockCheck(uint32_t blockOffset, uint32_t blockBytes, std::string* reason)
      : begin_(blockOffset), end_(uint64_t{blockOffset} + blockBytes), reason_(reason) {}

  // Keeps the reason (when the caller asked for one); always false.
  bool Fail(const std::string& why) {
    if (reason_ != nullptr) *reason_ = why;
    return false;
  }
  // The bytes at offset lie inside the block, on committed pages (offset 0
  // never does).
  bool Inside(uint64_t offset, uint64_t bytes) const {
    return offset != 0 && offset >= begin_ && offset + bytes <= end_ &&
           Bytes(static_cast<uint32_t>(offset)) != nullptr &&
           resource_arena_detail::ReadableBytesAt(static_cast<uint32_t>(offset), static_cast<size_t>(bytes)) == bytes;
  }
  // count records of size bytes; none when count is 0.
  bool Array(uint32_t offset, uint32_t count, uint32_t size) const {
    return count == 0 || Inside(offset, uint64_t{count} * size);
  }
  // A text slot: null when allowed, else a text terminated inside the block.
  bool Text(uint32_t offset, bool mayBeNull = false) const {
    if (offset == 0) return mayBeNull;
    if (!Inside(offset, 1)) return false;
    const size_t readable = resource_arena_detail::ReadableBytesAt(offset, static_cast<size_t>(end_ - offset));
    return std::memchr(Bytes(offset), 0, readable) != nullptr;
  }

  static const uint8_t* Bytes(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

 protected:
  uint64_t begin_;
  uint64_t end_;
  std::string* reason_;
};
