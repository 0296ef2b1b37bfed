// The hardpoint and weapon record fields of a fittable item that code
// beside the weapons reads (the outfitting lists and the panels' module
// objects): the hardpoint record's kind word (the weapon type), the weapon
// record's default mode word, and the two records' sizes. The weapons'
// own table (game/weapons/weapon_records.h) holds the rest of both
// records. Read through ModuleItemRecord's checks; game thread, or any
// thread while the item data stays loaded.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/interfaces/module_item_layout.h"

namespace WeaponLayout {
inline constexpr uint32_t kHardpointKindBits = 0;
inline constexpr uint32_t kHardpointRecordBytes = 40;
inline constexpr uint32_t kDefaultWeaponMode = 88;
inline constexpr uint32_t kWeaponRecordBytes = 200;
}  // namespace WeaponLayout

// The item's weapon type (its hardpoint record's kind word) and its weapon
// mode (its weapon record's default mode word); false, `out` untouched,
// when the record lacks that block or the block lies outside its data.
inline bool ReadWeaponType(const ModuleItemRecord& record, uint32_t* out) {
  const uint8_t* block = record.Block(ModuleItemLayout::kHardpointRecord, WeaponLayout::kHardpointRecordBytes);
  if (block == nullptr) return false;
  std::memcpy(out, block + WeaponLayout::kHardpointKindBits, 4);
  return true;
}
inline bool ReadWeaponMode(const ModuleItemRecord& record, uint32_t* out) {
  const uint8_t* block = record.Block(ModuleItemLayout::kWeaponRecord, WeaponLayout::kWeaponRecordBytes);
  if (block == nullptr) return false;
  std::memcpy(out, block + WeaponLayout::kDefaultWeaponMode, 4);
  return true;
}
