// Packed conversion: places the stand-in data files that the generator
// data and galaxy tools write (packed files of one stored stream, read
// through GeneratorResourceFile) at the paths the client opens, merging
// several into one where the client opens one file. Every source file
// becomes one block of the written file with its pointer slots as local
// relocations; its items keep their names, types and data offsets.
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

// Reads every source (a main file) and writes them as one packed file at
// base + ".ovl" (folders made as needed).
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

// The whole stand-in set: from the tools' files under root, the packed
// files under packedRoot at the client's paths (the galaxy file with its
// metadata, regions, overrides, star systems, and the generator data).
bool ConvertStandInSet(const std::string& root, const std::string& packedRoot, std::string* error);

}  // namespace standin_packed
