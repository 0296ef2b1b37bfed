// The data record of the star texture generator: the size of the star
// texture targets and the settings of its particle sets, as the resource
// loader leaves it in the arena (every pointer an arena offset).
//
//   record (24 bytes): two words the generator does not read, target width,
//     target height, the settings array's offset, the settings count;
//   settings entry (19 words): the set's name (offset of a terminated text),
//     then the 18 words of StarParticleSettings.
//
// Bad input: the record, the whole settings array and every name are
// checked against the loaded block that holds them before a word is read; a
// set of more than kMaxParticlesPerSet particles is refused. A refused
// record yields no configuration and a reason.
//
// Pure reading; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/prototype_item.h"
#include "galaxy/bodyrender/star_particle_set.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct StarTexGenRecord {
  uint32_t leading[2];
  uint32_t targetWidth;
  uint32_t targetHeight;
  Ptr32<const uint32_t> settings;
  uint32_t settingsCount;
};
static_assert(sizeof(StarTexGenRecord) == 24, "the star texture generator's record is 24 bytes");

namespace star_texgen {

constexpr uint32_t kSettingsWords = 19;
constexpr uint32_t kMaxParticlesPerSet = 65536;

struct ParticleSetEntry {
  oStringA name;
  StarParticleSettings settings;
};

struct Config {
  uint32_t targetWidth = 0;
  uint32_t targetHeight = 0;
  std::vector<ParticleSetEntry> sets;
};

// Reads the record at arena offset `offset`. False with the reason (out
// untouched) when any part of it lies outside its block or a set is too
// large; a record without sets (count 0) is whole.
bool ReadRecord(uint32_t offset, const ArenaItemChecker& checker, Config* out, oStringA* reason);

}  // namespace star_texgen
