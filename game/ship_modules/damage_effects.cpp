/*
 * Splits a dose into its amounts and hands each positive one to the interface that takes it, with
 * the interfaces cached in the caller's binding. `bound` is set even when a lookup finds nothing,
 * so a binding belongs to one target and one of the two apply functions. SetShipDamageAction works
 * apart from this and looks its interfaces up on each run.
 */
#include "game/ship_modules/damage_effects.h"

#include "engine/physics/body.h"
#include "engine/physics/contact_operations.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"

namespace {

// Answers the address of the level, which the binding keeps for later doses, so it has to stay
// valid as long as the binding is used.
float* CorrosionOf(const GameObjectHandle& object) {
  auto* corrodible = object.IsSet() ? object.GetInterfacePlain<ICorrodible>() : nullptr;
  return corrodible != nullptr ? corrodible->CorrosionLevel() : nullptr;
}

void BindShip(const GameObjectHandle& ship, DamageEffectBinding& binding) {
  if (!ship.IsSet()) return;
  binding.physics = ship.GetInterfacePlain<IShipPhysics>();
  binding.heat = ship.GetInterfacePlain<IShipHeat>();
}

}  // namespace

void ApplyDamageEffectsToShip(const DamageAmounts& effects, const oVector4& localPosition,
                              const oVector4& localDirection, const GameObjectHandle& ship,
                              DamageEffectBinding& binding) {
  if (!binding.bound) {
    BindShip(ship, binding);
    binding.corrosion = CorrosionOf(ship);
    binding.bound = true;
  }
  const float impulse = effects[DamageEffect::Impulse];
  // Asked for on each dose, unlike the cached interfaces, so the push goes to the body that is
  // active now.
  oPhysics::RigidBody* body = binding.physics != nullptr ? binding.physics->GetActiveBody() : nullptr;
  if (impulse > 0.0f && body != nullptr) {
    const oMatrix44 transform = oPhysics::BodyTransform(body);
    // W is 0 so that the direction is turned but not moved; the position below needs the full
    // transform. A direction of length 1 with an impulse of 50 gives a push of 50.
    const oVector4 push = transform.TransformVector4(SetW(localDirection, 0.0f)) * oVector4::Splat(impulse);
    body->ApplyImpulseAtPosition(push, transform.TransformPoint(localPosition), true);
  }
  const float heat = effects[DamageEffect::Heat];
  if (heat > 0.0f && binding.heat != nullptr) binding.heat->AddHeat(heat, "Damage effects");
  RaiseCorrosion(binding.corrosion, effects[DamageEffect::Corrosion]);
}

void ApplyDamageEffectsToModule(const DamageAmounts& effects, const GameObjectHandle& module,
                                DamageEffectBinding& binding) {
  if (!binding.bound) {
    const auto* identity = module.IsSet() ? module.GetInterfacePlain<IModule>() : nullptr;
    if (identity != nullptr) BindShip(identity->GetShip(), binding);
    binding.malfunctions = module.IsSet() ? module.GetInterfacePlain<IMalfunctions>() : nullptr;
    binding.corrosion = CorrosionOf(module);
    binding.bound = true;
  }
  const float malfunction = effects[DamageEffect::Malfunction];
  if (malfunction > 0.0f && binding.malfunctions != nullptr) {
    binding.malfunctions->RollMalfunctions(IMalfunctions::kDamage, malfunction, true);
  }
  RaiseCorrosion(binding.corrosion, effects[DamageEffect::Corrosion]);
}

void SetShipDamageAction::Run(const GameObjectHandle& target, const ObjectActionParameters& parameters) {
  if (!target.IsSet()) return;
  // The two interfaces are independent: a target without IDefenceSystem can still have its view
  // mode set.
  if (auto* defence = target.GetInterfacePlain<IDefenceSystem>()) defence->SetDamageFraction(parameters.Float(1));
  if (parameters.Word(2) != 0) {
    if (auto* ship = target.GetInterfacePlain<ISpaceShip>()) ship->SetViewMode(1);
  }
}
