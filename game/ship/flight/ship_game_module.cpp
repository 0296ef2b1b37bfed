/*
 * Registers the resource kinds and component types of the ships and starts the weapon, drone,
 * firing and ship module registrations they go with. One shared ModuleTypes object counts the
 * starts and takes ownership of the registered resource kinds. Its Start and Stop answers gate the
 * whole of both functions, so the four dependent modules are started and stopped once per full
 * cycle, however many callers overlap. Each start therefore needs one matching shutdown.
 */
#include "game/ship/flight/ship_game_module.h"

#include "engine/objects/module_types.h"
#include "game/ship/flight/docking_pad_light_component.h"
#include "game/ship/flight/drone_launcher_component.h"
#include "game/ship/flight/flight_disturbance_component.h"
#include "game/ship/flight/hyperspace_cloud_component.h"
#include "game/ship/flight/hyperspace_wake_component.h"
#include "game/ship/flight/operation_mode_component.h"
#include "game/ship/flight/ship_control_component.h"
#include "game/ship/flight/ship_cruise_physics_component.h"
#include "game/ship/flight/ship_docking_component.h"
#include "game/ship/flight/ship_docking_offences_component.h"
#include "game/ship/flight/ship_heat_effects_component.h"
#include "game/ship/flight/ship_hyperdrive_component.h"
#include "game/ship/flight/ship_mass_component.h"
#include "game/ship/flight/ship_physics_component.h"
#include "game/ship/flight/standin_death_sequence.h"
#include "game/ship/flight/star_proximity_component.h"
#include "game/ship/flight/text_chat_component.h"
#include "game/ship_modules/ship_modules_module.h"
#include "game/ship_modules/standin_power_plant.h"
#include "game/weapons/drones/drones_module.h"
#include "game/weapons/firing/projectile_weapon_firing.h"
#include "game/weapons/weapons_module.h"
#include "src/core/resource/resource_type_info.h"

namespace ShipGameModule {

namespace {

// Built on the first call, so it does not depend on the order in which static objects of different
// sources are initialised.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

// The array has a fixed size: a surplus row fails to compile, but a lacking one would leave null
// strings that the registration loop passes on. Change kCustomisationKindCount together with the
// rows.
const CustomisationKind kCustomisationKinds[kCustomisationKindCount] = {
    {"paintjob", "PaintJob"},
    {"decal", "CustomisationDecal"},
    {"chatter", "ChatterTable"},
    {"playerevent", "PlayerEvent"},
    {"pilotmotiongraphsetup", "PilotMotionGraphSetup"},
};

void RegisterGameComponentTypes() {
  ModuleTypes& types = Types();
  // A repeated start leaves here, before the dependent modules, so their own counts do not rise
  // with it. With two starts and two shutdowns, the second start and the first shutdown do nothing
  // but count.
  if (!types.Start()) return;
  // The customisation resource kinds first; released after the types.
  for (const CustomisationKind& kind : kCustomisationKinds) {
    // The call takes the type name before the tag, the reverse of the field order in
    // CustomisationKind. Both are plain strings, so the compiler would not notice a swap.
    types.Own(RegisterResourceType(kCustomisationGroup, kind.typeName, 1, kind.tag));
  }
  // Each registration pairs a component's own pool size with its own class key. Both must come
  // from the class named in the template argument, since a constant copied from a neighbour would
  // still compile.
  types.MakeComponentType<StarProximityComponent>(StarProximityComponent::kPoolElements,
                                                  StarProximityComponent::kClassKey);
  types.MakeComponentType<TextChatComponent>(TextChatComponent::kPoolElements, TextChatComponent::kClassKey);
  types.MakeComponentType<ShipControl>(ShipControl::kPoolElements, ShipControl::kClassKey);
  types.MakeComponentType<FlightDisturbanceComponent>(FlightDisturbanceComponent::kPoolElements,
                                                      FlightDisturbanceComponent::kClassKey);
  types.MakeComponentType<ShipHeatEffectsComponent>(ShipHeatEffectsComponent::kPoolElements,
                                                    ShipHeatEffectsComponent::kClassKey);
  types.MakeComponentType<ShipMassComponent>(ShipMassComponent::kPoolElements, ShipMassComponent::kClassKey);
  types.MakeComponentType<OperationModeComponent>(OperationModeComponent::kPoolElements,
                                                  OperationModeComponent::kClassKey);
  types.MakeComponentType<ShipPhysicsComponent>(ShipPhysicsComponent::kPoolElements, ShipPhysicsComponent::kClassKey);
  types.MakeComponentType<ShipHyperdriveComponent>(ShipHyperdriveComponent::kPoolElements,
                                                   ShipHyperdriveComponent::kClassKey);
  types.MakeComponentType<ShipDockingComponent>(ShipDockingComponent::kPoolElements, ShipDockingComponent::kClassKey);
  types.MakeComponentType<ShipDockingOffencesComponent>(ShipDockingOffencesComponent::kPoolElements,
                                                        ShipDockingOffencesComponent::kClassKey);
  types.MakeComponentType<DockingPadLightComponent>(DockingPadLightComponent::kPoolElements,
                                                    DockingPadLightComponent::kClassKey);
  types.MakeComponentType<ShipCruisePhysicsComponent>(ShipCruisePhysicsComponent::kPoolElements,
                                                      ShipCruisePhysicsComponent::kClassKey);
  types.MakeComponentType<HyperspaceCloudComponent>(HyperspaceCloudComponent::kPoolElements,
                                                    HyperspaceCloudComponent::kClassKey);
  types.MakeComponentType<HyperspaceWakeComponent>(HyperspaceWakeComponent::kPoolElements,
                                                   HyperspaceWakeComponent::kClassKey);
  types.MakeComponentType<DroneLauncherComponent>(DroneLauncherComponent::kPoolElements,
                                                  DroneLauncherComponent::kClassKey);
  // The stand-ins.
  types.MakeComponentType<StandInDeathSequence>(StandInDeathSequence::kPoolElements);
  types.MakeComponentType<StandInPowerPlant>(StandInPowerPlant::kPoolElements);
  // The ship component, and the module rack with the module components.
  RegisterWeaponsModule();
  // These four calls have counterparts in UnregisterGameComponentTypes; a module added here needs
  // its call there too, at the mirrored place.
  RegisterDronesModule();
  RegisterFiringActivities();
  RegisterModulesModule();
}

void UnregisterGameComponentTypes() {
  // This module's own types stop first; the dependent modules follow in the reverse of their start
  // order, so the weapons module, started first, goes last.
  if (!Types().Stop()) return;
  UnregisterModulesModule();
  UnregisterFiringActivities();
  UnregisterDronesModule();
  UnregisterWeaponsModule();
}

// Reads the shared count without changing it.
bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipGameModule
