// IDamageReceiver: what takes damage on a game object (a stand-in
// declaration for the ship modules to extend). Impact code asks
// AcceptsDamage first and applies only when it answers true. Game thread,
// or the physics stepping thread during contact reports.
#pragma once

#include "game/interfaces/damage_info.h"
#include "src/core/maths/vector.h"

class IDamageReceiver {
 public:
  static constexpr const char* kInterfaceName = "IDamageReceiver";

  // True when the receiver takes damage now.
  virtual bool AcceptsDamage() const = 0;
  // Applies the damage at the hit point, coming from the direction (both in
  // the receiver's frame).
  virtual void ApplyDamage(const DamageInfo& damage, oVector4 point, oVector4 direction) = 0;

 protected:
  ~IDamageReceiver() = default;
};
