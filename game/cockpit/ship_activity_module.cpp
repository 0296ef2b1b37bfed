/*
 * Registers the ship and cockpit activity classes with one shared ModuleTypes object, so that they
 * can be created by class key. StartUp, ShutDown and IsStarted all go through that object, which
 * keeps the start count. Calls to StartUp and ShutDown have to be paired, because the types go
 * away with the last shutdown.
 */
#include "game/cockpit/ship_activity_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cockpit/cockpit_focus_activities.h"
#include "game/cockpit/disabled_flight_assist_activity.h"
#include "game/cockpit/hangar_transition_activity.h"
#include "game/cockpit/hardpoint_state_activities.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/cockpit/player_ship_control.h"
#include "game/cockpit/send_to_message_log.h"
#include "game/cockpit/ship_heat_effect_activity.h"
#include "game/cockpit/standin_pilot_wait.h"

namespace ShipActivityModule {

namespace {

// A function-local static is built on first use, so a caller running during static initialisation
// still finds a constructed object.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  // Start gives true only for the first start-up. Later calls are counted and leave here, which
  // keeps the classes below from being registered a second time.
  if (!types.Start()) return;
  // One block holds each class's whole pool.
  MakeActivityType<PlayerShipControl>(types, PlayerShipControl::kClassKey);
  // The key comes from the class's own constant, so the registration and the class cannot
  // disagree. A new activity needs its header included above and a line in this list.
  MakeActivityType<DisabledFlightAssistActivity>(types, DisabledFlightAssistActivity::kClassKey);
  MakeActivityType<SendToMessageLog>(types, SendToMessageLog::kClassKey);
  MakeActivityType<SetHardpointState>(types, SetHardpointState::kClassKey);
  MakeActivityType<ChangeHardpointUnitState>(types, ChangeHardpointUnitState::kClassKey);
  MakeActivityType<EjectHeatSinkActivity>(types, EjectHeatSinkActivity::kClassKey);
  MakeActivityType<ShipHeatEffectActivity>(types, ShipHeatEffectActivity::kClassKey);
  MakeActivityType<ScramblingPowerDistributionActivity>(types, ScramblingPowerDistributionActivity::kClassKey);
  MakeActivityType<GlassBlowout>(types, GlassBlowout::kClassKey);
  MakeActivityType<HardpointJammedActivity>(types, HardpointJammedActivity::kClassKey);
  MakeActivityType<FireIntermittentlyActivity>(types, FireIntermittentlyActivity::kClassKey);
  MakeActivityType<WeaponReducedDamageActivity>(types, WeaponReducedDamageActivity::kClassKey);
  MakeActivityType<GeneratorReducedPowerActivity>(types, GeneratorReducedPowerActivity::kClassKey);
  MakeActivityType<ExplodeShipActivity>(types, ExplodeShipActivity::kClassKey);
  MakeActivityType<PointWeaponRandomlyActivity>(types, PointWeaponRandomlyActivity::kClassKey);
  MakeActivityType<ConfusedMissileLauncherActivity>(types, ConfusedMissileLauncherActivity::kClassKey);
  MakeActivityType<DummyMissileInLauncherActivity>(types, DummyMissileInLauncherActivity::kClassKey);
  MakeActivityType<MisfirePrematureDetonationActivity>(types, MisfirePrematureDetonationActivity::kClassKey);
  MakeActivityType<FlareStuckToLauncherActivity>(types, FlareStuckToLauncherActivity::kClassKey);
  MakeActivityType<CockpitActivateStationServicesActivity>(types, CockpitActivateStationServicesActivity::kClassKey);
  MakeActivityType<CockpitFocusInputActivity>(types, CockpitFocusInputActivity::kClassKey);
  MakeActivityType<CockpitFocusPanelActivity>(types, CockpitFocusPanelActivity::kClassKey);
  MakeActivityType<CockpitHeadlookActivity>(types, CockpitHeadlookActivity::kClassKey);
  MakeActivityType<CockpitShowPanelActivity>(types, CockpitShowPanelActivity::kClassKey);
  MakeActivityType<CockpitStateMotivator>(types, CockpitStateMotivator::kClassKey);
  MakeActivityType<TrapMouse>(types, TrapMouse::kClassKey);
  MakeActivityType<HangarTransitionActivity>(types, HangarTransitionActivity::kClassKey);
  // The one registration that passes no class key of its own.
  MakeActivityType<StandInWaitForLocalPilot>(types);
}

// Has to be called once for every StartUp, including those that returned early, since they were
// counted too.
void ShutDown() { Types().Stop(); }

// Stays true until the last user has shut down, not just the first.
bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipActivityModule
