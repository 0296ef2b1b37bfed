// PackedStreamTables: the tables at the start of one stream's data in a
// packed resource file (block groups, block records, item loads, load steps,
// symbol relocations, block definition relocations, local relocations and
// the symbol set), carved out of the bytes read and checked against each
// other and against the stream record before any block is placed. The
// resource loader and the synchronous load (LoadedPackedFile) both place
// blocks and write pointer slots only from tables that passed this check.
//
// Any thread; no state. The tables are taken in native byte order (swap them
// first with PackedSwapStreamTables for a file in the other order) from a
// buffer of PackedStreamTableBytes(stream) bytes, 4-byte aligned, which the
// carved pointers then point into.
#pragma once

#include <cstdint>

#include "src/core/file/packed_records.h"

// Block index of a block definition that places no data.
constexpr uint32_t kPackedNoBlock = 0xFFFFFFFFu;
// The largest alignment a block group may ask for.
constexpr uint32_t kPackedMaxAlignment = 32768;

struct PackedStreamTables {
  BlockGroupRecord* groups = nullptr;
  BlockRecord* blocks = nullptr;
  ItemLoadRecord* itemLoads = nullptr;
  LoadStepRecord* steps = nullptr;
  SymbolRelocation* symbolRelocations = nullptr;
  uint32_t symbolRelocationCount = 0;
  BlockDefRelocation* blockDefs = nullptr;
  LocalRelocation* locals = nullptr;
  uint32_t rangeCount = 0;
  uint32_t symbolCount = 0;
  const uint32_t* rangeFirst = nullptr;  // rangeCount range records (8 bytes each)
};

// Points `out` into `tables` and checks them: group alignments (powers of two
// up to kPackedMaxAlignment) and block counts, item indices below itemCount,
// the load steps, the sum of tables, blocks and steps within the stream's
// data size, every local and symbol relocation's 4-byte slot inside its block
// and every target and placement inside its block, and the symbol set's
// ranges and records. False with the name of the first bad table in *bad
// (the pointers are then set, the counts of the symbol set may not be).
bool CarvePackedStreamTables(uint8_t* tables, const ResourceStreamRecord& stream, uint32_t itemCount,
                             PackedStreamTables* out, const char** bad);
