// What every impact is made from: the weapon emitter's shot record and the
// service words of the weapon system (ImpactDescription), the weapon values
// an impact reads from its item's weapon data (ImpactWeapon), and the
// firing point (a rig output) that a shot follows.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/weapons/impacts/impact_object.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

// The firing point is a node of the hardpoint's rig (its local frame and
// its part's world matrix); its world frame is local x part world.
oMatrix44 FiringPointFrame(const KinematicOutput& node);

struct ImpactDescription {
  // Nonzero when the firing hardpoint's object has local authority: only
  // then does the impact damage, make blast bodies and report statistics.
  uint32_t flags = 0;
  oStringA weaponItemName;
  // The weapon item, and the munition item it fires (empty when it fires
  // none).
  ItemHandle weaponItem;
  ItemHandle munitionItem;
  oMatrix44 muzzleTransform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  // 0 the firing ship, 1 its pilot, 2 the hardpoint, 3 the object that
  // projectile hits are compared with.
  GameObjectHandle handles[4];
  const KinematicOutput* firingPoint = nullptr;
  uint8_t visualVariant = 0;
  ImpactServices services;
};

// The weapon data values impacts read.
struct ImpactWeapon {
  DamageParams damage;
  float effects[kDamageEffectCount] = {0, 0, 0, 0, 0};
  // Hits on objects owned by someone other than handle 3 end the shot
  // without damage.
  bool ownerRule = false;
  bool continuous = false;
  // The hardpoint's kind bits: 2 and 8 are the beam kinds.
  uint32_t weaponType = 0;
  // The hardpoint's projectiles also strike target capsules.
  bool strikesTargetCapsules = false;
};

// A weapon record of 32-bit words (item data), read with its bounds.
class WeaponWords {
 public:
  WeaponWords() = default;
  WeaponWords(const uint32_t* words, uint32_t count) : words_(words), count_(count) {}
  bool IsValid() const { return words_ != nullptr; }
  uint32_t Word(uint32_t index) const { return index < count_ ? words_[index] : 0u; }
  float Float(uint32_t index) const;
  // A text word: the address of a terminated text, null for none.
  const char* Text(uint32_t index) const;
  // Thirteen words from index as a damage block.
  DamageParams Damage(uint32_t index) const;
  WeaponWords Sub(uint32_t index, uint32_t count) const {
    return index + count <= count_ ? WeaponWords(words_ + index, count) : WeaponWords();
  }
  uint32_t Count() const { return count_; }
  // The words themselves (null for none).
  const uint32_t* Data() const { return words_; }

 private:
  const uint32_t* words_ = nullptr;
  uint32_t count_ = 0;
};

// A dose from the weapon's parameters: words 0 to 6 times seven
// multipliers from `first`, words 8 to 11 times four from `second`, plus
// the block at `extra`.
DamageInfo ScaledDamage(const DamageParams& weapon, const WeaponWords& record, uint32_t first, uint32_t second,
                        uint32_t extra);
