/*
 * Turns raw 32-bit weapon words into floats, texts and damage blocks, and builds a scaled damage
 * dose from them. Float, Text and Damage all read through Word, so an index past the record's end
 * yields zero bits.
 */
#include "game/weapons/impacts/impact_description.h"

#include <cstring>

#include "src/core/memory/ptr32.h"

oMatrix44 FiringPointFrame(const KinematicOutput& node) { return KinematicOutputFrame(node); }

float WeaponWords::Float(uint32_t index) const {
  const uint32_t bits = Word(index);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

const char* WeaponWords::Text(uint32_t index) const {
  return SlotText(Ptr32<const char>::FromOffset(Word(index)), 4096);
}

DamageParams WeaponWords::Damage(uint32_t index) const {
  DamageParams params;
  uint32_t raw[13];
  for (uint32_t i = 0; i < 13; ++i) raw[i] = Word(index + i);
  std::memcpy(&params, raw, sizeof params);
  return params;
}

DamageInfo ScaledDamage(const DamageParams& weapon, const WeaponWords& record, uint32_t first, uint32_t second,
                        uint32_t extra) {
  float words[13];
  std::memcpy(words, &weapon, sizeof words);
  // Words 7 and 12 pass through unscaled. A multiplier past the record's end reads as 0 and so
  // cancels its word.
  for (uint32_t i = 0; i <= 6; ++i) words[i] *= record.Float(first + i);
  for (uint32_t i = 8; i <= 11; ++i) words[i] *= record.Float(second + i - 8);
  DamageParams scaled;
  std::memcpy(&scaled, words, sizeof scaled);
  DamageInfo dose(scaled);
  dose.Add(DamageInfo(record.Damage(extra)));
  return dose;
}
