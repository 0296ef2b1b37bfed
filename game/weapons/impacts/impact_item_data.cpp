/*
 * Copies weapon values out of an item's data blocks and gives bounded views of its projectile and
 * beam records. ReadImpactWeapon copies by value, while the WeaponWords views point straight into
 * the block and must not outlive it.
 */
#include "game/weapons/impacts/impact_item_data.h"

#include <cstring>

#include "game/interfaces/module_item_layout.h"

bool ReadImpactWeapon(const ItemHandle& item, ImpactWeapon* out) {
  *out = ImpactWeapon();
  if (item.IsEmpty()) return false;
  const ModuleItemRecord record(item);
  const uint8_t* weapon = record.Block(ModuleItemLayout::kWeaponRecord, ImpactItemData::kWeaponRecordBytes);
  if (weapon == nullptr) return false;
  std::memcpy(&out->damage, weapon, sizeof out->damage);
  std::memcpy(out->effects, weapon + 13 * 4, sizeof out->effects);
  uint32_t continuous = 0;
  std::memcpy(&continuous, weapon + ImpactItemData::kContinuousByte, sizeof continuous);
  out->continuous = continuous != 0;
  out->ownerRule = weapon[ImpactItemData::kOwnerRuleByte] != 0;
  // The kind bits are optional: without this block weaponType stays 0 and the read still succeeds.
  if (const uint8_t* kind = record.Block(ModuleItemLayout::kHardpointRecord, ImpactItemData::kKindBitsBytes)) {
    std::memcpy(&out->weaponType, kind, sizeof out->weaponType);
  }
  return true;
}

namespace {

WeaponWords EffectRecordField(const ItemHandle& item, uint32_t field, uint32_t words) {
  if (item.IsEmpty()) return WeaponWords();
  const ModuleItemRecord record(item);
  // The size is passed in bytes: 108 words ask for 432.
  const uint8_t* block = record.BlockArray(ModuleItemLayout::kAmmunitionRecord, field,
                                           ImpactItemData::kEffectRecordBytes, uint64_t{words} * 4u);
  return block != nullptr ? WeaponWords(reinterpret_cast<const uint32_t*>(block), words) : WeaponWords();
}

}  // namespace

WeaponWords ProjectileRecordOf(const ItemHandle& item) {
  return EffectRecordField(item, ImpactItemData::kProjectileField, ImpactItemData::kProjectileWords);
}

WeaponWords BeamRecordOf(const ItemHandle& item) {
  return EffectRecordField(item, ImpactItemData::kBeamField, ImpactItemData::kBeamWords);
}
