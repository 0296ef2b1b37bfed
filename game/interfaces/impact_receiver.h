// What impacts ask of the objects they strike:
//   IImpactReceiver        the struck-object interface of everything that
//                          can be struck (ships, modules, shields, stations,
//                          cargo, munitions, drones): frame conversion, one
//                          dose, continuous damage, whether the object is
//                          the local player's;
//   IImpactReceiverLookup  the receiver responsible for a struck surface
//                          (a shield part, for example), with the flag that
//                          marks the surface as belonging to such a part;
//   IImpactReceiverLookup::Match  its answer.
// Game thread (the impacts' contact passes).
#pragma once

#include <cstdint>

#include "game/interfaces/damage_info.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IImpactReceiver {
 public:
  static constexpr const char* kInterfaceName = "IImpactReceiver";

  // A world position and direction in the object's own frame.
  virtual void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
                       oVector4* localDirection) const = 0;
  // The sub-receiver at a point; null when none.
  virtual IImpactReceiver* GetSubReceiver(oVector4 point) {
    (void)point;
    return nullptr;
  }
  // One dose at a point (normal and direction of travel), with its side
  // effects, the item that dealt it and the struck part's name symbol (0
  // for none).
  virtual void ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                           const DamageAmounts& effects, const oStringA& item, uint32_t part) = 0;
  // The same for continuous damage (its amounts are this frame's share).
  virtual void ApplyContinuousDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                                     const DamageAmounts& effects) = 0;
  virtual bool IsLocalPlayers() const = 0;

 protected:
  ~IImpactReceiver() = default;
};

class IImpactReceiverLookup {
 public:
  static constexpr const char* kInterfaceName = "IImpactReceiverLookup";

  struct Match {
    IImpactReceiver* receiver = nullptr;
    bool partFlag = false;
  };
  virtual Match FindReceiver(uint32_t surfaceId) = 0;

 protected:
  ~IImpactReceiverLookup() = default;
};
