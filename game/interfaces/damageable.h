// IDamageable: the interface through which damage reaches a ship part (a
// shield, a module, a canister) and which the space location's registry
// caches for every ship and station. HitPointPool is the common
// implementation; other parts map hit points to regions.
//
// Game thread (impacts arrive on it from the physics step's reports).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "src/core/maths/vector.h"

class oNetObject;

// What an impact hands on besides its vectors: its first field, the dose,
// the symbol it holds a reference on and its source.
struct HitRecord {
  uint32_t first = 0;
  DamageInfo damage;
  uint16_t symbol = 0xFFFF;  // no symbol
  GameObjectHandle source;
};

class IDamageable {
 public:
  static constexpr const char* kInterfaceName = "IDamageable";

  // Rewrites a world point and a direction into the part's frame.
  virtual void ToLocal(oVector4* point, oVector4* direction) const = 0;
  // The region of a local point; false when the part has none.
  virtual bool FindHitRegion(const oVector4& point, int32_t* region) const = 0;
  // Hands an impact to the part's impact handling; releases the record's
  // symbol and handle.
  virtual void ApplyImpact(const oVector4& a, const oVector4& b, const oVector4& c, HitRecord& hit) = 0;
  // Drops one reference of the symbol.
  virtual void ReleaseSymbol(const DamageInfo& damage, uint16_t symbol, uint32_t third) = 0;
  // The part is a target that may be fired on now.
  virtual bool IsActiveTarget() const = 0;
  // Applies a dose; object is the net object whose replication it urges.
  virtual void ApplyDamage(const DamageInfo& damage, oNetObject* object) = 0;

 protected:
  ~IDamageable() = default;
};
