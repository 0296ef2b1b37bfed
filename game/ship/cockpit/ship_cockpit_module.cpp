/*
 * Registers the cockpit-side component and activity types of a ship in one ModuleTypes object and
 * starts and stops two further modules with it. StartUp asks that object whether this call is the
 * one that starts the module, and then hands it the types with their pool sizes and, where given,
 * their class keys. ShutDown asks the same object before it stops the two inner modules, so starts
 * and stops must come in pairs. The object is the state the three public functions share;
 * IsStarted reads it without changing it.
 */
#include "game/ship/cockpit/ship_cockpit_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cockpit/heat_activities.h"
#include "game/cockpit/landing_gear_component.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/cockpit/ship_heat_component.h"
#include "game/kinematics/kinematic_gear_part.h"
#include "game/particles/activities/incrementing_sequence_effects.h"
#include "game/ship/cockpit/autosave_component.h"
#include "game/ship/cockpit/big_ship_warp_in_wake.h"
#include "game/ship/cockpit/chatter_component.h"
#include "game/ship/cockpit/cockpit_hud_component.h"
#include "game/ship/cockpit/cockpit_ui_component.h"
#include "game/ship/cockpit/collision_warning.h"
#include "game/ship/cockpit/cruise_trail_component.h"
#include "game/ship/cockpit/defence_system.h"
#include "game/ship/cockpit/emergency_fuel_component.h"
#include "game/ship/cockpit/emergency_fuel_dialog.h"
#include "game/ship/cockpit/fire_groups_manager.h"
#include "game/ship/cockpit/flight_controller.h"
#include "game/ship/cockpit/fuel_scoop_controller.h"
#include "game/ship/cockpit/g_force_component.h"
#include "game/ship/cockpit/hyperspace_sweep_effect.h"
#include "game/ship/cockpit/nearby_station_param.h"
#include "game/ship/cockpit/pilot_animation_component.h"
#include "game/ship/cockpit/prop_value_drivers.h"
#include "game/ship/cockpit/rout_notifier_component.h"
#include "game/ship/cockpit/scan_tracker_component.h"
#include "game/ship/cockpit/ship_customisation.h"
#include "game/ship/cockpit/ship_damage_models.h"
#include "game/ship/cockpit/ship_decals.h"
#include "game/ship/cockpit/ship_information.h"
#include "game/ship/cockpit/ship_livery.h"
#include "game/ship/cockpit/ship_module_registration.h"
#include "game/ship/cockpit/ship_part_states.h"
#include "game/ship/cockpit/ship_point_trail.h"

namespace ShipCockpitModule {

namespace {

// The function-local static is built at the first call, whichever public function makes it, so it
// doesn't depend on the order in which other files' globals are constructed. StartUp, ShutDown and
// IsStarted must go through here to see the same start state.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

// A false result from Start ends the call before a type is made, so a repeated start can't
// register the same types twice or start the inner modules again. A new type belongs below that
// check.
void StartUp() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  // Calls that pass just a pool size leave the class key to MakeComponentType; for
  // FlightController that is the hash of its name, so renaming such a class changes its key. Calls
  // that pass kClassKey keep their key through a rename.
  types.MakeComponentType<FlightController>(FlightController::kPoolElements);
  types.MakeComponentType<EmergencyFuelComponent>(EmergencyFuelComponent::kPoolElements);
  types.MakeComponentType<FuelScoopController>(FuelScoopController::kPoolElements);
  types.MakeComponentType<ScanTrackerComponent>(ScanTrackerComponent::kPoolElements, ScanTrackerComponent::kClassKey);
  types.MakeComponentType<AutosaveComponent>(AutosaveComponent::kPoolElements, AutosaveComponent::kClassKey);
  types.MakeComponentType<GForceComponent>(GForceComponent::kPoolElements, GForceComponent::kClassKey);
  types.MakeComponentType<CollisionWarning>(CollisionWarning::kPoolElements, CollisionWarning::kClassKey);
  // The heat-driven lights and kinematics, then the heat model itself.
  MakeActivityType<HeatPointLightActivity>(types, HeatPointLightActivity::kClassKey);
  MakeActivityType<HeatSpotLightActivity>(types, HeatSpotLightActivity::kClassKey);
  MakeActivityType<HeatDriveKinematicActivity>(types, HeatDriveKinematicActivity::kClassKey);
  types.MakeComponentType<ShipHeatComponent>(ShipHeatComponent::kPoolElements, ShipHeatComponent::kClassKey);
  // The emergency refuel screen: one at a time.
  MakeActivityType<EmergencyFuelDialog>(types, EmergencyFuelDialog::kClassKey);
  // MakeActivityType takes no pool size here, unlike MakeComponentType, so an activity's count
  // can't be changed from this list.
  MakeActivityType<SetGenericParamFromNearbyStation>(types, SetGenericParamFromNearbyStation::kClassKey);
  MakeActivityType<HyperspaceSweepEffectActivity>(types, HyperspaceSweepEffectActivity::kClassKey);
  // The hull's sequence of effects and sounds: a record that fails its
  // checks is refused.
  types.Own(new (std::nothrow) ParticleActivityType<IncrementingSequenceEffects>(
      IncrementingSequenceEffects::kPoolElements, IncrementingSequenceEffects::kClassKey));
  types.MakeComponentType<LandingGearComponent>(LandingGearComponent::kPoolElements);
  types.MakeComponentType<KinematicGearPart>(KinematicGearPart::kPoolElements);
  types.MakeComponentType<DefenceSystem>(DefenceSystem::kPoolElements, DefenceSystem::kClassKey);
  types.MakeComponentType<FireGroupsManagerComponent>(FireGroupsManagerComponent::kPoolElements,
                                                      FireGroupsManagerComponent::kClassKey);
  types.MakeComponentType<RoutNotifierComponent>(RoutNotifierComponent::kPoolElements,
                                                 RoutNotifierComponent::kClassKey);
  // This type, like the landing gear, cruise trail, part states and prop types around it, is
  // registered without an explicit key. Adding a kClassKey argument to one of them would change
  // the key it is found by, unless the value equals the one derived without it.
  types.MakeComponentType<BigShipWarpInWakeComponent>(BigShipWarpInWakeComponent::kPoolElements);
  types.MakeComponentType<ShipDamageModelsComponent>(ShipDamageModelsComponent::kPoolElements,
                                                     ShipDamageModelsComponent::kClassKey);
  types.MakeComponentType<ShipInformationComponent>(ShipInformationComponent::kPoolElements,
                                                    ShipInformationComponent::kClassKey);
  types.MakeComponentType<ShipDecalsComponent>(ShipDecalsComponent::kPoolElements, ShipDecalsComponent::kClassKey);
  types.MakeComponentType<CockpitUIComponent>(CockpitUIComponent::kPoolElements, CockpitUIComponent::kClassKey);
  types.MakeComponentType<CockpitHudComponent>(CockpitHudComponent::kPoolElements, CockpitHudComponent::kClassKey);
  types.MakeComponentType<PilotAnimationComponent>(PilotAnimationComponent::kPoolElements,
                                                   PilotAnimationComponent::kClassKey);
  types.MakeComponentType<ChatterComponent>(ChatterComponent::kPoolElements, ChatterComponent::kClassKey);
  types.MakeComponentType<CruiseTrailComponent>(CruiseTrailComponent::kPoolElements);
  types.MakeComponentType<ShipPartStatesComponent>(ShipPartStatesComponent::kPoolElements);
  types.MakeComponentType<PropMirrorComponent>(PropMirrorComponent::kPoolElements);
  types.MakeComponentType<PropFadeComponent>(PropFadeComponent::kPoolElements);
  types.MakeComponentType<ShipLiveryComponent>(ShipLiveryComponent::kPoolElements, ShipLiveryComponent::kClassKey);
  types.MakeComponentType<ShipCustomisationComponent>(ShipCustomisationComponent::kPoolElements,
                                                      ShipCustomisationComponent::kClassKey);
  types.MakeComponentType<ShipPointTrailComponent>(ShipPointTrailComponent::kPoolElements,
                                                   ShipPointTrailComponent::kClassKey);
  // The inner modules start last, once this module's own types are made, and sit behind the same
  // Start check, so they are started once for each start that registers types.
  ShipActivityModule::StartUp();
  ShipModuleRegistration::StartUp();
}

// Stop has to run first because its result decides the rest: a false result leaves the inner
// modules running for the remaining users. When it is true, they stop in the reverse of their
// starting order, registration before activities.
void ShutDown() {
  if (!Types().Stop()) return;
  ShipModuleRegistration::ShutDown();
  ShipActivityModule::ShutDown();
}

bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipCockpitModule
