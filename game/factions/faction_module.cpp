/*
 * Starts and stops two groups of registrations, one for factions and one for permits, each held in
 * a single heap object whose constructor registers and whose destructor undoes it. A user count
 * per group lets several callers share it. Both groups also take a use of the resource kinds,
 * which have their own count, before building their object and give it back after destroying it.
 */
#include "game/factions/faction_module.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/factions/faction_assignment_activities.h"
#include "game/factions/faction_member_component.h"
#include "game/factions/faction_package.h"
#include "game/factions/faction_registry_component.h"
#include "game/factions/permit_registry_component.h"

namespace {

// Members are built in the order declared and destroyed in reverse. The registration stores the
// address of customisation, so customisation must stay declared before it.
struct FactionModule {
  FactionCustomisationStep customisation;
  SetupHandlerRegistration customisationRegistration{FactionCustomisationStep::kTypeKey, &customisation};
  ComponentType<FactionRegistryComponent> registry{FactionRegistryComponent::kClassName, 1, 1,
                                                   FactionRegistryComponent::kClassKey};
  ComponentType<FactionMemberComponent> member{FactionMemberComponent::kClassName, 32, 1,
                                               FactionMemberComponent::kClassKey};
  ActivityType<AddNearbyPlayerToFaction> addNearby{AddNearbyPlayerToFaction::kClassName, 20, 1,
                                                   AddNearbyPlayerToFaction::kClassKey};
  ActivityType<NearbyPlayerFactionChoice> choice{NearbyPlayerFactionChoice::kClassName, 20, 1,
                                                 NearbyPlayerFactionChoice::kClassKey};
};

struct PermitModule {
  ComponentType<PermitRegistryComponent> registry{PermitRegistryComponent::kClassName, 1, 1,
                                                  PermitRegistryComponent::kClassKey};
};

std::unique_ptr<FactionModule> gFactionModule;
int32_t gFactionModuleUsers = 0;
std::unique_ptr<PermitModule> gPermitModule;
int32_t gPermitModuleUsers = 0;

}  // namespace

void RegisterFactionModule() {
  // The count goes up even when nothing else happens, so every call needs its own
  // UnregisterFactionModule.
  if (gFactionModuleUsers++ > 0) return;
  RegisterFactionKinds();
  gFactionModule = std::make_unique<FactionModule>();
}

void UnregisterFactionModule() {
  // At zero the first test stops before the decrement, so an extra call leaves the count at 0 and
  // not at -1.
  if (gFactionModuleUsers == 0 || --gFactionModuleUsers > 0) return;
  gFactionModule.reset();
  UnregisterFactionKinds();
}

void RegisterPermitModule() {
  if (gPermitModuleUsers++ > 0) return;
  // Takes a use of all three kinds, not just the permit one. With both modules up the kinds' count
  // is 2, so either can shut down first without removing kinds the other relies on.
  RegisterFactionKinds();
  gPermitModule = std::make_unique<PermitModule>();
}

void UnregisterPermitModule() {
  if (gPermitModuleUsers == 0 || --gPermitModuleUsers > 0) return;
  gPermitModule.reset();
  UnregisterFactionKinds();
}
