// The screens' reading of their parameter records: texts and blocks are
// arena offsets (0 for none); a block is used only when it lies wholly in
// the arena.
//
// Any thread while the arena is up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

struct StateRecord;

namespace ScreenRecords {

// The text at the offset; "" for 0, an offset outside the arena or a text
// that does not end in its readable memory.
inline const char* Text(uint32_t offset) {
  const char* text = SlotText(Ptr32<const char>::FromOffset(offset));
  return text != nullptr ? text : "";
}

// The state record at the offset (null for none).
inline const StateRecord* State(uint32_t offset) { return Ptr32<const StateRecord>::FromOffset(offset).Get(); }

// `count` records of `words` words at the offset, or null when the block
// does not lie wholly in the arena (null too for a count of 0).
inline const uint32_t* Block(uint32_t offset, uint32_t count, uint32_t words) {
  if (count == 0) return nullptr;
  const uint32_t* block = Ptr32<const uint32_t>::FromOffset(offset).Get();
  const ResourceArena* arena = ResourceArena::Get();
  const size_t bytes = static_cast<size_t>(count) * words * sizeof(uint32_t);
  if (block == nullptr || arena == nullptr || !arena->Contains(block, bytes)) return nullptr;
  return block;
}

}  // namespace ScreenRecords
