/*
 * Registers the radar's component types on start-up and withdraws them on shutdown, through one
 * shared ModuleTypes object. StartUp hands each type's pool size and class key to that object,
 * ShutDown only stops it, and IsStarted passes on its state.
 */
#include "game/radar/radar_module.h"

#include "engine/objects/module_types.h"
#include "game/radar/location_schematic_display.h"
#include "game/radar/schematic_owner_component.h"
#include "game/radar/sensor_contacts_component.h"
#include "game/radar/ship_radar_component.h"
#include "game/radar/ship_visual_system.h"
#include "game/radar/signature_component.h"
#include "game/radar/standin_cockpit_schematic.h"

namespace RadarModule {

namespace {

// A function-local static is built on its first use, so the registry does not depend on the
// initialisation order of globals in other translation units. All three public functions reach the
// same object here.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  // Registration runs only when Start() returns true; otherwise the function leaves before the
  // first type, so a call that Start() turns down registers nothing a second time.
  if (!types.Start()) return;
  types.MakeComponentType<ShipRadarComponent>(ShipRadarComponent::kPoolElements, ShipRadarComponent::kClassKey);
  types.MakeComponentType<SensorContactsComponent>(SensorContactsComponent::kPoolElements,
                                                   SensorContactsComponent::kClassKey);
  types.MakeComponentType<ShipVisualSystem>(ShipVisualSystem::kPoolElements, ShipVisualSystem::kClassKey);
  types.MakeComponentType<SignatureComponent>(SignatureComponent::kPoolElements, SignatureComponent::kClassKey);
  types.MakeComponentType<SignatureSourceComponent>(SignatureSourceComponent::kPoolElements,
                                                    SignatureSourceComponent::kClassKey);
  // Registered by its name: its factory key is SchematicDisplayComponent's.
  types.MakeComponentType<LocationSchematicDisplay>(LocationSchematicDisplay::kPoolElements,
                                                    LocationSchematicDisplay::kClassKey);
  types.MakeComponentType<SchematicOwnerComponent>(SchematicOwnerComponent::kPoolElements,
                                                   SchematicOwnerComponent::kClassKey);
  // The stand-in for the cockpit's schematic, until the cockpit's own.
  types.MakeComponentType<StandInCockpitSchematic>(StandInCockpitSchematic::kPoolElements,
                                                   StandInCockpitSchematic::kClassKey);
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace RadarModule
