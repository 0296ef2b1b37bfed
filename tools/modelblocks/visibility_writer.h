// VisibilityWriter: writes "Visibility" resources as packed files for tests
// and the stand-in data. The record: u32 entry counts A and B, two table
// pointers, then A + B 16-byte entries {u32 count of 2-byte items, u32
// count of 12-byte items, pointer to the 2-byte items, pointer to the
// 12-byte items}, then the items of each entry (2-byte items, padded to 4,
// then 12-byte items). Every pointer is a local relocation of the block.
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct VisibilityEntry {
  std::vector<uint16_t> small;
  std::vector<std::array<uint8_t, 12>> large;
};

struct VisibilityParams {
  std::string name = "visibility";
  std::vector<VisibilityEntry> tables[2];
};

// The record's bytes and the offsets of its pointer slots and their
// targets (slot, target), as the packed block carries them.
std::vector<uint8_t> BuildVisibilityRecord(const VisibilityParams& params,
                                           std::vector<std::pair<uint32_t, uint32_t>>* pointers);

// A packed file with the record as "<name>:visibility".
bool WriteVisibility(const VisibilityParams& params, PackWriterOutput& out, std::string* error);

}  // namespace modelblocks
