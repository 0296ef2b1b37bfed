/*
 * Registers the weapon component and activity types in one shared ModuleTypes object.
 * RegisterWeaponsModule goes on only when Start returns true; it then creates each type with its
 * pool size and class key and ends by starting the munitions module. UnregisterWeaponsModule
 * mirrors this through Stop, so the two calls must be made in pairs.
 */
#include "game/weapons/weapons_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "game/weapons/aiming_rig_component.h"
#include "game/weapons/ammo_store.h"
#include "game/weapons/chaff_launcher.h"
#include "game/weapons/countermeasure_trigger.h"
#include "game/weapons/electronic_countermeasure.h"
#include "game/weapons/hardpoint_component.h"
#include "game/weapons/heatsink_launcher.h"
#include "game/weapons/impacts/weapon_system_component.h"
#include "game/weapons/incoming_scan_component.h"
#include "game/weapons/munition_emitter.h"
#include "game/weapons/munitions/munitions_module.h"
#include "game/weapons/pulse_emitter.h"
#include "game/weapons/ship_shield_zones.h"
#include "game/weapons/ship_targeting_component.h"
#include "game/weapons/space_ship_component.h"
#include "game/weapons/target_scanner.h"
#include "game/weapons/weapon_activities.h"
#include "game/weapons/weapon_control.h"

namespace {

// A function-local static is built on the first call, so using it does not depend on the order in
// which globals of other source files are initialised.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

// The hardpoint classes take their instances from pools of exactly their
// capacity.
template <class T>
void MakeFixedPool(ModuleTypes& types) {
  types.Own(new (std::nothrow) ComponentType<T>(T::kClassName, T::kPoolSize, 1, T::kClassKey));
}

// Where a component type passes a single block, an activity type passes kUnlimitedBlocks, so
// kPoolElements is not a cap on how many activities can exist.
template <class T>
void MakeActivityPool(ModuleTypes& types) {
  types.Own(new (std::nothrow)
                ActivityType<T>(T::kClassName, T::kPoolElements, FixedPool::kUnlimitedBlocks, T::kClassKey));
}

}  // namespace

void RegisterWeaponsModule() {
  ModuleTypes& types = Types();
  // When Start returns false nothing below runs, so a repeated start-up neither creates the types
  // again nor starts the munitions module a second time.
  if (!types.Start()) return;
  types.MakeComponentType<SpaceShip>(SpaceShip::kPoolSize, SpaceShip::kClassKey);
  // The hardpoint feature's classes, in the order of its start-up.
  MakeFixedPool<AmmoStore>(types);
  MakeFixedPool<HardpointComponent>(types);
  MakeFixedPool<AimingRigComponent>(types);
  MakeFixedPool<HeatsinkLauncher>(types);
  MakeFixedPool<Scanner>(types);
  MakeActivityPool<AimWeaponAtTarget>(types);
  MakeActivityPool<WeaponHeatEffect>(types);
  MakeFixedPool<WeaponControl>(types);
  MakeFixedPool<MunitionEmitter>(types);
  MakeActivityPool<WaitForWeaponFiring>(types);
  MakeFixedPool<ChaffLauncher>(types);
  MakeFixedPool<PulseEmitter>(types);
  MakeFixedPool<ElectronicCountermeasure>(types);
  // The ship's countermeasure trigger, targeting and incoming scans.
  MakeFixedPool<CountermeasureTriggerComponent>(types);
  MakeFixedPool<ShipTargetingComponent>(types);
  MakeFixedPool<IncomingScanComponent>(types);
  MakeFixedPool<ShipShieldZonesComponent>(types);
  // The world's weapon system: impact hubs and the impact factory.
  types.MakeComponentType<WeaponSystemComponent>(WeaponSystemComponent::kPoolSize, WeaponSystemComponent::kClassKey);
  // The munitions: the munition component and its flight activities.
  RegisterMunitionsModule();
}

void UnregisterWeaponsModule() {
  // Matches the one RegisterMunitionsModule call made when Start returned true. Stopping the
  // munitions on each shut-down would take them from a user that still counts on this module.
  if (Types().Stop()) UnregisterMunitionsModule();
}

bool IsWeaponsModuleStarted() { return Types().IsStarted(); }
