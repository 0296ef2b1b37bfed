/*
 * Lays typed pointers over one stream's raw table bytes and rejects the stream when its tables
 * disagree. The pointers come first, each table starting where the one before it ends. Counts and
 * sizes are then summed against the stream record, and after that relocations, placements and the
 * symbol set are tested, because those tests index into the blocks. Nothing is copied, so the
 * result is usable only while the buffer lives. The first failure ends the work and leaves a table
 * name in *bad.
 */
#include "src/core/file/packed_stream_tables.h"

#include <cstring>

namespace {

// Zero needs its own test, because 0 & (0 - 1) is also 0. For 8, 8 & 7 is 0; for 12, 12 & 11 is 8,
// so 12 fails.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool Refuse(const char** bad, const char* what) {
  *bad = what;
  return false;
}

}  // namespace

bool CarvePackedStreamTables(uint8_t* tables, const ResourceStreamRecord& r, uint32_t itemCount,
                             PackedStreamTables* out, const char** bad) {
  PackedStreamTables& s = *out;
  uint8_t* p = tables;
  s.groups = reinterpret_cast<BlockGroupRecord*>(p);
  p += 4ull * r.blockGroupCount;
  s.blocks = reinterpret_cast<BlockRecord*>(p);
  p += 20ull * r.blockCount;
  s.itemLoads = reinterpret_cast<ItemLoadRecord*>(p);
  p += 16ull * r.itemLoadCount;
  s.steps = reinterpret_cast<LoadStepRecord*>(p);
  p += 8ull * r.loadStepCount;
  s.symbolRelocations = reinterpret_cast<SymbolRelocation*>(p);
  s.symbolRelocationCount = r.symbolRelocationBytes / 12;
  p += r.symbolRelocationBytes;
  s.blockDefs = reinterpret_cast<BlockDefRelocation*>(p);
  p += 12ull * r.blockDefRelocationCount;
  s.locals = reinterpret_cast<LocalRelocation*>(p);
  p += 16ull * r.localRelocationCount;
  const uint8_t* symbolSet = p;
  const bool hasSymbols = r.symbolSetSize != 0 && r.symbolSetSize != kPackedNoSymbolSet;

  uint64_t groupBlocks = 0;
  for (uint32_t g = 0; g < r.blockGroupCount; ++g) {
    if (!IsPowerOfTwo(s.groups[g].alignment) || s.groups[g].alignment > kPackedMaxAlignment) {
      return Refuse(bad, "alignment");
    }
    groupBlocks += s.groups[g].blockCount;
  }
  if (groupBlocks != r.blockCount) return Refuse(bad, "block groups");
  // The 64-bit sum keeps many large block sizes from wrapping round to a small total that would
  // pass the size test below.
  uint64_t blockBytes = 0;
  for (uint32_t b = 0; b < r.blockCount; ++b) blockBytes += s.blocks[b].size;
  uint64_t stepCount = 0;
  uint64_t stepBytes = 0;
  for (uint32_t i = 0; i < r.itemLoadCount; ++i) {
    stepCount += s.itemLoads[i].stepCount;
    if (s.itemLoads[i].itemIndex >= itemCount) return Refuse(bad, "item load");
  }
  if (stepCount != r.loadStepCount) return Refuse(bad, "load steps");
  for (uint32_t k = 0; k < r.loadStepCount; ++k) stepBytes += s.steps[k].byteCount;
  if (PackedStreamTableBytes(r) + blockBytes + stepBytes > r.dataSize) return Refuse(bad, "sizes");
  // A slot is 4 bytes wide, so a 10-byte block takes offsets 0 to 6. The size >= 4 test must come
  // before the subtraction, which would wrap for a smaller block.
  auto slotInside = [&](uint32_t block, uint32_t offset) {
    return block < r.blockCount && s.blocks[block].size >= 4 && offset <= s.blocks[block].size - 4;
  };
  for (uint32_t i = 0; i < r.localRelocationCount; ++i) {
    const LocalRelocation& l = s.locals[i];
    if (!slotInside(l.sourceBlock, l.sourceOffset)) return Refuse(bad, "local relocation source");
    // Unlike a source slot, a target may sit exactly at the end of its block.
    if (l.targetBlock >= r.blockCount || l.targetOffset > s.blocks[l.targetBlock].size) {
      return Refuse(bad, "local relocation target");
    }
  }
  for (uint32_t i = 0; i < s.symbolRelocationCount; ++i) {
    const SymbolRelocation& sr = s.symbolRelocations[i];
    if (!slotInside(sr.blockIndex, sr.offset) || sr.itemIndex >= itemCount) return Refuse(bad, "symbol relocation");
  }
  for (uint32_t i = 0; i < r.blockDefRelocationCount; ++i) {
    const BlockDefRelocation& d = s.blockDefs[i];
    // kPackedNoBlock can never be below blockCount, so a definition that places no data skips the
    // offset test.
    if (d.blockIndex < r.blockCount && d.offset > s.blocks[d.blockIndex].size) return Refuse(bad, "placement");
  }
  s.rangeCount = 0;
  s.symbolCount = 0;
  s.rangeFirst = nullptr;
  if (hasSymbols) {
    if (r.symbolSetSize < 16) return Refuse(bad, "symbol set");
    uint32_t head[2];
    std::memcpy(head, symbolSet, 8);
    // A 16-byte head, then 8 bytes for each range and each symbol: 2 ranges and 3 symbols need 16
    // + 16 + 24 = 56 bytes.
    const uint64_t need = 16 + 8ull * head[0] + 8ull * head[1];
    if (need > r.symbolSetSize) return Refuse(bad, "symbol set");
    s.rangeCount = head[0];
    s.symbolCount = head[1];
    s.rangeFirst = reinterpret_cast<const uint32_t*>(symbolSet + 16);
    uint32_t previous = 0;
    for (uint32_t g = 0; g < s.rangeCount; ++g) {
      const uint32_t first = s.rangeFirst[2 * g + 1];
      // Starts may repeat but not fall: with 3 symbols, 0, 2, 2 passes and 2, 0 fails.
      if (first < previous || first > s.symbolCount) return Refuse(bad, "symbol ranges");
      previous = first;
    }
    const uint32_t* records = s.rangeFirst + 2ull * s.rangeCount;
    for (uint32_t i = 0; i < s.symbolCount; ++i) {
      if (records[2 * i] >= itemCount || records[2 * i + 1] >= r.blockDefRelocationCount) {
        return Refuse(bad, "symbol");
      }
    }
    for (uint32_t i = 0; i < r.itemLoadCount; ++i) {
      // With 2 ranges, 0, 1 and 2 pass and 3 fails; without a symbol set only 0 passes.
      if (s.itemLoads[i].symbolRange > s.rangeCount) return Refuse(bad, "item symbol range");
    }
  } else {
    for (uint32_t i = 0; i < r.itemLoadCount; ++i) {
      if (s.itemLoads[i].symbolRange != 0) return Refuse(bad, "item symbol range");
    }
  }
  return true;
}
