// The side effects of a dose (DamageAmounts: impulse, heat, malfunction,
// radiation, corrosion) applied to their targets: to a ship a push at the
// hit point, heat and corrosion; to a module malfunctions and corrosion.
// Radiation is applied by no code here. A binding remembers the target's
// interfaces from its first use. Game thread.
#pragma once

#include "engine/objects/object_action_registry.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/ship_physics.h"

struct DamageEffectBinding {
  bool bound = false;
  IShipPhysics* physics = nullptr;
  IShipHeat* heat = nullptr;
  IMalfunctions* malfunctions = nullptr;
  float* corrosion = nullptr;
};

// Position and direction in the ship's frame.
void ApplyDamageEffectsToShip(const DamageAmounts& effects, const oVector4& localPosition,
                              const oVector4& localDirection, const GameObjectHandle& ship,
                              DamageEffectBinding& binding);
void ApplyDamageEffectsToModule(const DamageAmounts& effects, const GameObjectHandle& module,
                                DamageEffectBinding& binding);

// The action that sets a ship's hull damage: word 1 the damage fraction
// (through IDefenceSystem); a nonzero word 2 also sets the ship-view mode
// to 1 (through ISpaceShip). Registered under kKey while the ship modules
// run.
class SetShipDamageAction final : public IObjectAction {
 public:
  static constexpr uint32_t kKey = 0x6B7C7BC0u;
  void Run(const GameObjectHandle& target, const ObjectActionParameters& parameters) override;
};
