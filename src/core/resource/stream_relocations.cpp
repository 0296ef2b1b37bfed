/*
 * Fills pointer slots with 32-bit arena offsets; the tables are taken as checked, so no index or
 * offset is tested here.
 */
#include "src/core/resource/stream_relocations.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

uint32_t* StreamSlot(void* const* blockMemory, uint32_t block, uint32_t offset) {
  uint8_t* memory = static_cast<uint8_t*>(blockMemory[block]);
  return memory != nullptr ? reinterpret_cast<uint32_t*>(memory + offset) : nullptr;
}

void WriteLocalRelocations(const PackedStreamTables& tables, uint32_t count, void* const* blockMemory) {
  ResourceArena* arena = ResourceArena::Get();
  for (uint32_t i = 0; i < count; ++i) {
    const LocalRelocation& l = tables.locals[i];
    uint32_t* slot = StreamSlot(blockMemory, l.sourceBlock, l.sourceOffset);
    if (slot == nullptr) continue;
    const uint8_t* target = static_cast<const uint8_t*>(blockMemory[l.targetBlock]);
    // A slot of a placed block is written even when its target is missing, so it holds 0 instead
    // of the file's bytes.
    const uint32_t value = target != nullptr ? arena->OffsetOf(target + l.targetOffset) : 0;
    std::memcpy(slot, &value, 4);
  }
}
