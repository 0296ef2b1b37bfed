// IDamageable: the interface through which anything is damaged: ships,
// modules, shields, canisters and simple shootable objects answer it, and
// munitions, impacts and collisions query it on what they hit. The space
// location's registry caches it for every ship and station.
//
// A caller turns the world point and direction of a hit into the
// receiver's frame with ToLocal, may ask for the part struck there, and
// then applies the dose at once (ApplyDoseAt) or adds it to what the
// receiver applies in its next batch (AddDose, continuous damage).
// HitPointPool is the common implementation of ship parts that absorb
// damage; DamageReceiverComponent that of objects that are not ships.
//
// Game thread (impacts arrive on it from the physics step's reports).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/vector.h"

// What a hit hands on besides its vectors, its dose and its part name: a
// 32-bit word of the hit (kNoHitWord for none), which pools pass to their
// owner's impact handling and receivers send on with the dose, the hit's
// source, which the receiver releases, the side effects that travel with
// the hit (a ship's hull applies them: push, heat, vulnerability) and the
// item of the weapon or hazard (empty when none).
struct HitRecord {
  static constexpr uint32_t kNoHitWord = 0xFFFFFFFFu;
  uint32_t first = kNoHitWord;
  GameObjectHandle source;
  DamageAmounts effects;
  ItemHandle item;
};

class IDamageable {
 public:
  static constexpr const char* kInterfaceName = "IDamageable";

  // Rewrites a world position and a world direction, in place, into the
  // receiver's frame.
  virtual void ToLocal(oVector4* position, oVector4* direction) const = 0;
  // The receiver of the part at a local position (the module there, for a
  // ship; a module answers itself); null for a receiver without parts.
  virtual IDamageable* GetSubReceiver(const oVector4& position) = 0;
  // Applies a dose at once. Position and directions are in the receiver's
  // frame. The part name is a symbol the caller holds one reference of;
  // the receiver drops it and releases the hit's source.
  virtual void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                           const DamageInfo& dose, uint16_t partName, HitRecord& hit) = 0;
  // Merges a dose into the receiver's next batch (continuous damage); drops
  // the part name's reference.
  virtual void AddDose(const DamageInfo& dose, uint16_t partName) = 0;
  // True when the receiver belongs to the local player (for a pool: its
  // owner is a damage target that may be fired on now).
  virtual bool IsLocalPlayers() const = 0;

 protected:
  ~IDamageable() = default;
};
