// The ship modules feature's start-up and shut-down: the component and
// activity types of the module objects in the module table's order (module
// health and its mirror, deployable mount, its request, rig binding, door
// request, fuel tank, heat dissipation, malfunctions, object-id source,
// module, module marker, module signature, module heat, hit layout, module
// rack, power state, power consumer, power source), each under its class
// key with a pool of fixed capacity, then the power plant, distributor,
// distribution request and generator, the damage receiver of simple
// objects, the damage regions, the shield classes, the ship
// damage action in the global object actions, and then the three resource
// types of the module resources. At VerboseLogging 2 each registration
// writes a line ("Modules: component ModuleRack 0x1CAC2676, pool of 32";
// "Modules: resource type "ModuleLoadout" ("ModuleLoadout") registered").
// Start-ups and shut-downs are counted (ModuleTypes): the last shut-down
// removes all of it, the resource types first. Called on the module table's
// thread while no object runs.
#pragma once

#include <cstdint>

// The module resources' types: all in one group, of one kind.
inline constexpr const char* kModuleResourceGroup = "Project";
inline constexpr uint32_t kModuleResourceTypeKind = 1;
struct ModuleResourceKind {
  const char* typeName;
  const char* extension;
};
inline constexpr uint32_t kModuleResourceKindCount = 3;
// Default prototypes per category mask, named loadouts, named hit layouts.
extern const ModuleResourceKind kModuleResourceKinds[kModuleResourceKindCount];

void RegisterModulesModule();
void UnregisterModulesModule();
bool IsModulesModuleStarted();
