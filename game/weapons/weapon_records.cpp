/*
 * Turns the raw bytes of hardpoint and ammunition item records into ranges and speeds, and maps a
 * hardpoint's kind bits to a category. The member readers follow a record's inner pointer through
 * BlockArray, which yields null when the block can't be had, and then give 0. WeaponRangeOf and
 * LeadSpeedOf sit on top and pick the reader that suits the kind bits.
 */
#include "game/weapons/weapon_records.h"

#include <cmath>

using namespace WeaponLayout;

namespace {

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Copies the bytes, so the offset needs no alignment; nothing is bounds-checked here, so callers
// must first obtain a block that covers offset + 4.
float ReadFloat(const uint8_t* bytes, uint32_t offset) {
  float value;
  std::memcpy(&value, bytes + offset, 4);
  return value;
}

}  // namespace

bool WeaponItemRecord::Present(uint32_t slot) const {
  uint32_t offset = 0;
  return record_.ReadWord(slot, &offset) && offset != 0;
}

float WeaponItemRecord::HardpointRange() const {
  const uint8_t* range = record_.BlockArray(ModuleItemLayout::kHardpointRecord, kHardpointRangeRecord,
                                            kHardpointRangeRecord + 4, kRangeRecordBytes);
  return range != nullptr ? FiniteOrZero(ReadFloat(range, 4)) : 0.0f;
}

float WeaponItemRecord::ProjectileRange() const {
  const uint8_t* projectile = record_.BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoProjectileRecord,
                                                 kAmmoProjectileRecord + 4, kProjectileRecordBytes);
  return projectile != nullptr ? FiniteOrZero(ReadFloat(projectile, 0)) : 0.0f;
}

float WeaponItemRecord::ProjectileSpeed() const {
  const uint8_t* projectile = record_.BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoProjectileRecord,
                                                 kAmmoProjectileRecord + 4, kProjectileRecordBytes);
  if (projectile == nullptr) return 0.0f;
  // The divisor is tested before dividing, and FiniteOrZero then catches a NaN divisor or an
  // overflowing quotient.
  const float divisor = ReadFloat(projectile, 8);
  return divisor != 0.0f ? FiniteOrZero(ReadFloat(projectile, 0) / divisor) : 0.0f;
}

float WeaponItemRecord::BeamRange() const {
  const uint8_t* range = record_.BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoBeamRange, kAmmoBeamRange + 4, 4);
  return range != nullptr ? FiniteOrZero(ReadFloat(range, 0)) : 0.0f;
}

float WeaponItemRecord::GuidedRange(float q, float r, float s, float t) {
  if (r == 0.0f) return 0.0f;
  // For q = 100, r = 10, s = 200, t = 2: (200 × 10 − 200 × 2 × 0.5) × 0.875 = 1575.
  return FiniteOrZero((s * (q / r) - s * t * 0.5f) * 0.875f);
}

float WeaponItemRecord::GuidedRange() const {
  const uint8_t* guided = record_.BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoGuidedRecord,
                                             kAmmoGuidedRecord + 4, kGuidedRecordBytes);
  if (guided == nullptr) return 0.0f;
  uint32_t flag;
  std::memcpy(&flag, guided + kGuidedFlag, 4);
  if (flag != 0) return 0.0f;
  // The last float read, at 104 + 24, ends exactly at the record's 132 bytes.
  const uint32_t at = kGuidedFlight;
  return GuidedRange(ReadFloat(guided, at + 12), ReadFloat(guided, at + 16), ReadFloat(guided, at + 20),
                     ReadFloat(guided, at + 24));
}

int32_t WeaponCategoryOf(uint32_t kindBits) {
  struct Row {
    uint32_t bits;
    int32_t category;
  };
  // Row order is priority: bits 0x3 match the 0x1 row first and give 3, not 0.
  static constexpr Row kRows[] = {{0x10, 9}, {0x1, 3},   {0x20, 4},  {0x1C0, 5}, {0x4, 2},    {0x2, 0},
                                  {0x8, 1},  {0x200, 6}, {0x400, 7}, {0x800, 8}, {0x1000, 10}};
  for (const Row& row : kRows) {
    if ((kindBits & row.bits) != 0) return row.category;
  }
  return -1;
}

float WeaponRangeOf(uint32_t kindBits, const WeaponItemRecord& hardpoint, const WeaponItemRecord& ammunition) {
  if ((kindBits & 0x400) != 0) return hardpoint.HardpointRange();
  if ((kindBits & 0xF) == 0) return 0.0f;
  if ((kindBits & 0x2) != 0) return ammunition.BeamRange();
  if ((kindBits & 0x8) != 0) return 0.0f;
  if ((kindBits & 0x1) != 0) return ammunition.ProjectileRange();
  // Only 0x4 can be left of the low four bits here.
  return ammunition.GuidedRange();
}

float LeadSpeedOf(uint32_t kindBits, const WeaponItemRecord& ammunition) {
  // These compare the whole word, not single bits, so 6 takes the projectile speed.
  if (kindBits == 2 || kindBits == 8) return 0.0f;
  if (kindBits == 4) return 500.0f;
  return ammunition.ProjectileSpeed();
}
