// Packed conversion: rewrites the stand-in data files that the generator
// data and galaxy tools write (each one stored stream read through
// GeneratorResourceFile) as packed resource files that the resource system
// loads, at the paths the client opens. Every source file becomes one block
// of the packed file with its pointer slots as local relocations; its items
// keep their names, types and data offsets. Several sources may be merged
// into one packed file.
//
// Build-time tool and tests; single-threaded. Failures answer false with a
// message.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace standin_packed {

// The registration version of a qualified type: 3 for the density model,
// 1 for every other type.
uint16_t TypeVersion(const std::string& group, const std::string& typeName);

// Reads every source (a legacy main file) and writes them as one packed
// file at base + ".ovl" (folders made as needed).
bool ConvertFiles(const std::vector<std::string>& sources, const std::string& base, std::string* error);

// One item written directly: its qualified type's parts, its block's bytes,
// its 32-bit pointer slots (slot offset -> target offset in the block) and
// the offset of its data in the block.
struct PackedItem {
  std::string name;
  std::string group;
  std::string typeName;
  std::string tag;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> slots;
  uint32_t offset = 0;
};
// Writes the items (one block each) as one packed file at base + ".ovl".
bool WriteItems(const std::vector<PackedItem>& items, const std::string& base, std::string* error);

// The whole stand-in set: from the legacy files under root, the packed
// files under packedRoot at the client's paths (the galaxy file with its
// metadata, regions, overrides, star systems, and the generator data).
bool ConvertStandInSet(const std::string& root, const std::string& packedRoot, std::string* error);

}  // namespace standin_packed
