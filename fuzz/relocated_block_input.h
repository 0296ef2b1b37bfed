// The input of the arena item targets: a block and its relocations (byte 0:
// relocation count n; then n pairs of 16-bit source and target offsets; the
// rest is the block, at most 64 KiB). The block is copied into the arena and
// each relocation writes, at block + source, the arena offset of block +
// target (both must lie inside), or, for a target with its top bit set, the
// offset the caller gives for such targets (none given: skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/objects/prototype_item.h"
#include "src/core/memory/resource_arena.h"

namespace relocated_block_input {

struct Block {
  uint8_t* bytes = nullptr;
  ArenaBlockSpan span;
};

// False for an input too short or long, or when the arena is full.
inline bool Lay(const uint8_t* data, size_t size, Block* out, uint32_t highTargetOffset = 0) {
  if (size == 0) return false;
  const size_t relocations = data[0];
  const size_t head = 1 + 4 * relocations;
  if (size <= head || size - head > 65536) return false;
  const uint32_t bytes = static_cast<uint32_t>(size - head);
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(bytes, 16));
  if (block == nullptr) return false;
  std::memcpy(block, data + head, bytes);
  const uint32_t start = arena->OffsetOf(block);
  for (size_t r = 0; r < relocations; ++r) {
    uint16_t source, target;
    std::memcpy(&source, data + 1 + 4 * r, 2);
    std::memcpy(&target, data + 3 + 4 * r, 2);
    if (source + 4u > bytes) continue;
    uint32_t value;
    if ((target & 0x8000u) != 0 && highTargetOffset != 0) {
      value = highTargetOffset;
    } else if (target < bytes) {
      value = start + target;
    } else {
      continue;
    }
    std::memcpy(block + source, &value, 4);
  }
  out->bytes = block;
  out->span = {start, bytes};
  return true;
}

// The checker's block look-up over the one block (context: its span).
inline ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
  const auto* span = static_cast<const ArenaBlockSpan*>(context);
  return offset >= span->start && offset - span->start < span->size ? *span : ArenaBlockSpan();
}

}  // namespace relocated_block_input
