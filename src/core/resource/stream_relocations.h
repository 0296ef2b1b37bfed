// Stream relocations: the pointer slots of one stream's blocks once they lie
// in the resource arena, written from tables that passed
// CarvePackedStreamTables (which checked every slot and target against its
// block). The resource loader and the synchronous load (LoadedPackedFile)
// both write their local relocations here.
//
// The caller holds the stream's tables and block memory for the call and the
// resource arena is up; any thread that owns them.
#pragma once

#include <cstdint>

#include "src/core/file/packed_stream_tables.h"

// The 32-bit slot at offset of block, null when the block was not placed
// (blockMemory[block] null).
uint32_t* StreamSlot(void* const* blockMemory, uint32_t block, uint32_t offset);

// Writes count local relocations: each slot gets the arena offset of its
// target, 0 when the target's block was not placed; the slots of a block
// that was not placed are left alone.
void WriteLocalRelocations(const PackedStreamTables& tables, uint32_t count, void* const* blockMemory);
