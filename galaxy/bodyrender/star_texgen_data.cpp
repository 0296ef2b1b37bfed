/*
 * Turns a star texture record in the resource arena into a Config with its own list of sets. Each
 * range is checked before it is read: first the fixed record, whose offset and count then give the
 * settings range, then each name. The result grows in a local Config that is moved out at the end,
 * so a refusal at a late set leaves the caller's output as it was.
 */
#include "galaxy/bodyrender/star_texgen_data.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

namespace star_texgen {

namespace {

bool Refuse(oStringA* reason, const oStringA& text) {
  if (reason != nullptr) *reason = text;
  return false;
}

}  // namespace

bool ReadRecord(uint32_t offset, const ArenaItemChecker& checker, Config* out, oStringA* reason) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || out == nullptr) return Refuse(reason, "Star texture data: no arena.");
  if (!checker.Inside(offset, sizeof(StarTexGenRecord), 4)) {
    return Refuse(reason, "Star texture data: the record lies outside its block.");
  }
  StarTexGenRecord record;
  std::memcpy(&record, arena->PointerAt(offset), sizeof(record));
  Config config;
  config.targetWidth = record.targetWidth;
  config.targetHeight = record.targetHeight;
  if (record.settingsCount != 0) {
    const uint32_t table = record.settings.Offset();
    // The product is taken in 64 bits because a 32-bit one could wrap: 0x40000000 sets of 76 bytes
    // would come out as 0 and pass the check.
    const uint64_t bytes = uint64_t{record.settingsCount} * kSettingsWords * 4u;
    if (!checker.Inside(table, bytes, 4)) {
      return Refuse(reason, oStringA::FromFormat("Star texture data: %u particle sets do not fit their block.",
                                                 record.settingsCount));
    }
    const auto* words = static_cast<const uint32_t*>(arena->PointerAt(table));
    config.sets.reserve(record.settingsCount);
    for (uint32_t i = 0; i < record.settingsCount; ++i) {
      // Set 2 starts at word 38; its word 0 is the name's offset and its settings follow from word
      // 1.
      const uint32_t* entry = words + size_t{i} * kSettingsWords;
      ParticleSetEntry set;
      set.settings = StarParticleSettings::FromWords(entry + 1);
      if (set.settings.count > kMaxParticlesPerSet) {
        return Refuse(reason,
                      oStringA::FromFormat("Star texture data: particle set %u asks for %u particles (at most %u).", i,
                                           set.settings.count, kMaxParticlesPerSet));
      }
      // A zero offset means the set has no name, which is accepted.
      if (entry[0] != 0) {
        if (!checker.Text(entry[0])) {
          return Refuse(reason, oStringA::FromFormat("Star texture data: the name of particle set %u is not terminated "
                                                     "inside its block.",
                                                     i));
        }
        set.name = oStringA(static_cast<const char*>(arena->PointerAt(entry[0])));
      }
      config.sets.push_back(std::move(set));
    }
  }
  *out = std::move(config);
  return true;
}

}  // namespace star_texgen
