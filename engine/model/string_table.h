// StringTable: a table of strings inside a model resource block, used in
// place in the resource arena: a 32-bit count, then count 32-bit string
// slots (read through Ptr32), each naming a NUL-terminated text in the same
// block.
//
// Check runs once on the loading thread before the table is shared; Get and
// Find are read-only afterwards, on any thread. Bad tables (a count or a
// slot beyond the block, a text without its NUL inside the block) fail Check
// with a message, and the resource's load fails.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"

class oStringA;

class StringTable {
 public:
  // True when the table, its slots and every text lie inside the block
  // [blockStart, blockStart + blockBytes).
  bool Check(const void* blockStart, uint32_t blockBytes, oStringA* message) const;

  uint32_t Count() const { return count_; }
  // The index-th string; false when index is beyond the count.
  bool Get(uint32_t index, const char** text) const;
  // The index of the first string equal to text ignoring ASCII case; false
  // when none is.
  bool Find(const char* text, uint32_t* index) const;

 private:
  const Ptr32<const char>* Slots() const { return reinterpret_cast<const Ptr32<const char>*>(this + 1); }

  uint32_t count_;
};
static_assert(sizeof(StringTable) == 4);
