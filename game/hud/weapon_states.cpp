/*
 * Works out what the weapon ring shows of each weapon in a frame and passes the differences on.
 * Update walks the entries, moves each one's current values to its previous ones, reads state,
 * side, range factor and read-out afresh, and appends a row to one of two lists where something
 * differs. State settles whether the weapon is shown from its deploy state and leaves a deployed
 * module to Deployed, a chain of tests in which the first match wins. Nothing is kept here between
 * frames: the history lives in the entries and the game objects come in through Sources.
 */
#include "game/hud/weapon_states.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/frontend/target_helpers.h"
#include "game/frontend/ui_panel_objects.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"

namespace weapon_states {

constexpr uint32_t kConditionBit2 = 2;
constexpr uint32_t kConditionBit4 = 4;
// The float epsilon: a range below it counts as no range at all.
constexpr float kMinimumRange = 1.1920929e-7f;

// Without fire groups the answer is 0, the same as a slot with no trigger in the current group.
int32_t Trigger(const WeaponStates::Sources& sources, int32_t slot) {
  return sources.fireGroups != nullptr ? sources.fireGroups->GetCurrentAssignment(static_cast<uint32_t>(slot)) : 0;
}

// The negative check has to come before the cast, which would turn -1 into a huge slot number.
GameObjectHandle ModuleOf(const WeaponStates::Sources& sources, int32_t slot) {
  if (sources.rack == nullptr || slot < 0) return GameObjectHandle();
  return sources.rack->ModuleInSlot(static_cast<uint32_t>(slot));
}

// Nothing loaded and nothing in reserve (both counts present).
bool OutOfRounds(const GameObjectHandle& module) {
  // A module lacking either interface is not out of rounds, so a weapon without ammunition never
  // reads as empty here.
  const IMagazine* clip = module.GetInterfacePlain<IMagazine>();
  const IAmmoStore* reserve = module.GetInterfacePlain<IAmmoStore>();
  return clip != nullptr && reserve != nullptr && clip->RoundsLoaded() == 0 && reserve->TotalRounds() == 0;
}

// Expects a live module in deploy state 3. The order of the tests is the priority of the display:
// an unpowered, damaged weapon shows 11, not 10. A missing interface skips its test instead of
// failing it, so a module with none of them ends at 3.
int32_t Deployed(const GameObjectHandle& module) {
  const IModulePowerState* power = module.GetInterfacePlain<IModulePowerState>();
  if (power != nullptr && power->State() == 0) return 11;
  const IModuleHealth* health = module.GetInterfacePlain<IModuleHealth>();
  if (health != nullptr && health->GetHealthState() != IModuleHealth::kIntact) return 10;
  if (const IHardpoint* hardpoint = module.GetInterfacePlain<IHardpoint>()) {
    if (hardpoint->TestCondition(kConditionBit4)) return 9;
    if (hardpoint->TestCondition(kConditionBit2)) {
      const IModulePowerGroup* group = module.GetInterfacePlain<IModulePowerGroup>();
      // The conditional binds last, so this reads (no group or group 2) ? 6 : 7.
      return group == nullptr || group->GetGroup() == 2 ? 6 : 7;
    }
  }
  if (power != nullptr && power->State() == 3) return 8;
  if (const IWeaponFiring* firing = module.GetInterfacePlain<IWeaponFiring>()) {
    // A weapon without a clip does not count as using ammunition.
    const IAmmoConsumer* ammunition = module.GetInterfacePlain<IAmmoConsumer>();
    const IMagazine* clip = module.GetInterfacePlain<IMagazine>();
    // The empty clip is tested before IsBusy, so a weapon that is busy with an empty clip shows 4
    // or 5 and not 12.
    if (ammunition != nullptr && ammunition->UsesAmmunition() && clip != nullptr && clip->RoundsLoaded() == 0) {
      const IAmmoStore* reserve = module.GetInterfacePlain<IAmmoStore>();
      // No reserve or an empty one gives 5. An empty clip with 30 rounds in reserve gives 4.
      return reserve == nullptr || reserve->TotalRounds() == 0 ? 5 : 4;
    }
    if (firing->IsBusy()) return 12;
  }
  if (const IUtilityCycle* cycle = module.GetInterfacePlain<IUtilityCycle>()) {
    // Phase 1 comes before the ammunition test, so a launcher that has just used its last round
    // still shows 12. Phase 3 comes after it, so with nothing left the result is 5 and not 4.
    if (cycle->IsPhase1()) return 12;
    if (OutOfRounds(module)) return 5;
    if (cycle->IsPhase3()) return 4;
  }
  if (const IUtilityTimer* timer = module.GetInterfacePlain<IUtilityTimer>()) {
    const float remaining = timer->GetRemaining();
    // 3.5 s left gives 4, while 2.0 s and 1.5 s give 12. At zero or below the timer has no say and
    // the later tests decide.
    if (remaining > WeaponStates::kBusyTimer) return 4;
    if (remaining > 0.0f) return 12;
  }
  if (const IUtilityCharge* charge = module.GetInterfacePlain<IUtilityCharge>()) {
    if (charge->IsBusy()) return 12;
    if (OutOfRounds(module)) return 5;
  }
  if (const IScanner* scanner = module.GetInterfacePlain<IScanner>()) {
    // Any other sub-state falls through to the tests below.
    if (scanner->GetSubState() == IScanner::kCharging) return 13;
  }
  if (const IDroneController* drones = module.GetInterfacePlain<IDroneController>()) {
    if (drones->IsUnavailable()) return 10;
    if (drones->IsLaunching()) return 12;
    // Tested before the carried count: 1 of 2 active with room gives 4 whatever is carried, while
    // 2 of 2 active with none carried gives 5.
    if (drones->GetActive() < drones->GetMaximumActive() && drones->HasRoom()) return 4;
    if (drones->GetCarried() == 0) return 5;
  }
  return 3;
}

}  // namespace weapon_states

namespace WeaponStates {

// An empty or dead slot gives 0, but a live module without a status gives 11, so it stays visible
// on the ring.
int32_t State(int32_t slot, float fireGroupTimer, const Sources& sources) {
  const GameObjectHandle module = weapon_states::ModuleOf(sources, slot);
  if (!module.IsLive()) return 0;
  const IModuleStatus* status = module.GetInterfacePlain<IModuleStatus>();
  if (status == nullptr) return 11;
  // Being switched off hides a module only while it has no trigger in the current group. With a
  // trigger it goes on to its deploy state.
  if (!status->IsActive() && weapon_states::Trigger(sources, slot) == 0) return 0;
  switch (status->GetDeployState()) {
    case 0:
      // A stowed weapon shows while the timer is above zero, then drops back to 0.
      return fireGroupTimer > 0.0f ? 14 : 0;
    case 1:
    case 2:
      return 2;
    case 3:
      return weapon_states::Deployed(module);
    case 4:
      return 1;
    default:
      return 0;
  }
}

// The trigger is looked at first and settles the side without touching the module, so a slot on
// trigger 1 or 2 keeps that side even when its module is off or dead.
int32_t Side(int32_t slot, const Sources& sources) {
  const int32_t trigger = weapon_states::Trigger(sources, slot);
  if (trigger == 1 || trigger == 2) return trigger;
  const GameObjectHandle module = weapon_states::ModuleOf(sources, slot);
  const IModuleStatus* status = module.IsLive() ? module.GetInterfacePlain<IModuleStatus>() : nullptr;
  if (status == nullptr || !status->IsActive()) return 0;
  switch (status->GetHudCategory()) {
    case 5:
    case 6:
    case 8:
    case 11:
      return 4;
    default:
      return 3;
  }
}

float RangeFactor(int32_t slot, const Sources& sources) {
  const GameObjectHandle module = weapon_states::ModuleOf(sources, slot);
  const IModuleStatus* status = module.IsLive() ? module.GetInterfacePlain<IModuleStatus>() : nullptr;
  if (status == nullptr) return 0.0f;
  const float range = status->GetRange();
  // Written as a negated comparison so that a NaN range also ends here.
  if (!(range >= weapon_states::kMinimumRange)) return 0.0f;
  const GameObjectHandle aim = sources.targeting != nullptr ? sources.targeting->GetAimTarget() : GameObjectHandle();
  // Stays 0 without a live target or an own ship. The excess is then 0 and the factor 1 - 2^0 = 0.
  float distance = 0.0f;
  if (aim.IsLive() && sources.ship != nullptr) distance = TargetHelpers::ObjectDistance(sources.ship->GetHandle(), aim);
  const float beyond = std::max(distance - range, 0.0f);
  // With a range of 3000 m, a target at 4000 m is 1000 m beyond and gives 0.5, one at 5000 m gives
  // 0.75. The factor climbs towards 1 with distance.
  return 1.0f - std::exp2(-0.001f * beyond);
}

void Update(oArray<WeaponEntry>* entries, float fireGroupTimer, const Sources& sources, HUDRingProxy* ring) {
  UIRef<UIValueArray> weapons = UIValueArray::Create(entries->Count());
  UIRef<UIValueArray> ammos = UIValueArray::Create(entries->Count());
  for (uint32_t i = 0; i < entries->Count(); ++i) {
    WeaponEntry& entry = (*entries)[i];
    // Skipping comes before the shift, so an entry whose slot is empty keeps both its current and
    // its previous values.
    if (!weapon_states::ModuleOf(sources, entry.slot).IsSet()) continue;
    // Copies the whole state, marker data included, so this must run once per frame and before
    // anything writes this frame's values. A new entry starts from the defaults, so its first
    // frame reports what differs from those.
    entry.previous = entry.current;
    WeaponDisplayState& now = entry.current;
    now.state = State(entry.slot, fireGroupTimer, sources);
    now.status = ModuleReadouts::ReadSlot(entry.slot, sources.readouts);
    now.side = Side(entry.slot, sources);
    now.rangeFactor = RangeFactor(entry.slot, sources);
    const WeaponDisplayState& before = entry.previous;
    const uint32_t id = static_cast<uint32_t>(entry.slot);
    // The factor is compared exactly, so a weapon whose target moves about beyond its range is
    // listed again in each frame the factor changes.
    if ((now.state != before.state || now.side != before.side || now.rangeFactor != before.rangeFactor) && weapons) {
      weapons->Append(UIData::MakeIndicator(now.state, now.side, now.rangeFactor, id));
    }
    if (!CompareReadouts(now.status, before.status) && ammos) {
      ammos->Append(UIData::MakeAmmoEntry(id, now.status.kind, now.status.value, now.status.text));
    }
  }
  if (ring == nullptr) return;
  ring->UpdateWeapons(UIValueRef(weapons));
  ring->UpdateWeaponAmmos(UIValueRef(ammos));
}

}  // namespace WeaponStates
