// What impacts read of a weapon's item data, through the checked reads of
// ModuleItemRecord: the hardpoint record's first word (fitting record byte
// 72: the kind bits), the weapon record (byte 124: damage parameters in
// words 0-12, damage-effect amounts 13-17, continuous word at byte 144,
// owner rule at byte 196) and the effect record (byte 76), whose
// byte 8 names the projectile record (108 words) and byte 20 the beam record
// (107 words). A record that lies outside the item's data reads as absent.
// Game thread, or any thread while the item data stays loaded.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"
#include "game/weapons/impacts/impact_description.h"

namespace ImpactItemData {
inline constexpr uint32_t kKindBitsBytes = 4;
inline constexpr uint32_t kWeaponRecordBytes = 200;
inline constexpr uint32_t kContinuousByte = 144;
inline constexpr uint32_t kOwnerRuleByte = 196;
inline constexpr uint32_t kEffectRecordBytes = 24;
inline constexpr uint32_t kProjectileField = 8;
inline constexpr uint32_t kBeamField = 20;
inline constexpr uint32_t kProjectileWords = 108;
inline constexpr uint32_t kBeamWords = 107;
}  // namespace ImpactItemData

// The weapon values of an item; false (defaults) without a weapon record.
bool ReadImpactWeapon(const ItemHandle& item, ImpactWeapon* out);
// The projectile and beam records of an item's effect record (invalid when
// absent).
WeaponWords ProjectileRecordOf(const ItemHandle& item);
WeaponWords BeamRecordOf(const ItemHandle& item);
