/*
 * Starts and stops the ship module feature and checks what that does to the process-wide
 * registries: component and activity factories, the ship damage action and the resource types.
 * Starts are counted, so the registrations stay until as many stops have followed. The tests share
 * those registries, and the first two begin by expecting them to be empty of this feature, so each
 * test has to balance its own starts. The log test pins the registration order, keys and pool
 * sizes, and the last test fills one of those pools to its limit.
 */
#include "game/ship_modules/ship_modules_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/object_action_registry.h"
#include "engine/replication/object_log.h"
#include "game/ship_modules/breathing_mask_module.h"
#include "game/ship_modules/cockpit_component.h"
#include "game/ship_modules/cockpit_gunsight.h"
#include "game/ship_modules/cockpit_interdiction_panel.h"
#include "game/ship_modules/cockpit_panel_components.h"
#include "game/ship_modules/damage_effects.h"
#include "game/ship_modules/damage_receiver_component.h"
#include "game/ship_modules/damage_regions_component.h"
#include "game/ship_modules/deployable_module_mount.h"
#include "game/ship_modules/docking_bay_door_module.h"
#include "game/ship_modules/drive_module.h"
#include "game/ship_modules/fuel_tank_component.h"
#include "game/ship_modules/module_component.h"
#include "game/ship_modules/module_health_component.h"
#include "game/ship_modules/module_hit_layout_component.h"
#include "game/ship_modules/module_rack.h"
#include "game/ship_modules/module_requests.h"
#include "game/ship_modules/rig_binding_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// Every class of the feature is found under its key while the feature
// runs, and nothing after the last of two starts stops; the ship damage
// action likewise.
TEST(ShipModulesModule, TypesAndTheDamageActionLiveFromTheFirstStartToTheLastStop) {
  // These classes are looked up by key in the component registry. The log test further down covers
  // the whole start-up sequence, including classes not looked up here, such as ShieldZone.
  const uint32_t keys[] = {DeployableModuleMount::kClassKey,
                           RigBindingComponent::kClassKey,
                           FuelTankComponent::kClassKey,
                           ObjectIdSourceComponent::kClassKey,
                           ModuleComponent::kClassKey,
                           ModuleMarkerComponent::kClassKey,
                           ModuleHitLayoutComponent::kClassKey,
                           ModuleRack::kClassKey,
                           DamageReceiverComponent::kClassKey,
                           ModuleHealthComponent::kClassKey,
                           ModuleHealthMirrorComponent::kClassKey,
                           DamageRegionsComponent::kClassKey,
                           CockpitChatWindowComponent::kClassKey,
                           CockpitModuleComponent::kClassKey,
                           DockingBayDoorModule::kClassKey,
                           DriveModule::kClassKey,
                           CockpitComponent::kClassKey,
                           BreathingMaskModule::kClassKey,
                           CockpitGunsightComponent::kClassKey,
                           CockpitInterdictionComponent::kClassKey};
  // Activities live in a registry of their own, so their keys are kept apart and looked up there.
  const uint32_t activityKeys[] = {DeployableModuleMountRequest::kClassKey, DoorClientRequest::kClassKey};
  // Finding nothing beforehand shows that the later hits come from the start below and not from a
  // leftover registration.
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (const uint32_t key : activityKeys) EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  EXPECT_EQ(GlobalObjectActions().Find(SetShipDamageAction::kKey), nullptr);

  // The second start must not register the classes again; it only adds to the count, which makes a
  // second stop necessary.
  RegisterModulesModule();
  RegisterModulesModule();
  EXPECT_TRUE(IsModulesModuleStarted());
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (const uint32_t key : activityKeys) EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  EXPECT_NE(GlobalObjectActions().Find(SetShipDamageAction::kKey), nullptr);

  // The count goes from 2 to 1 here, so the factories must stay. ModuleRack stands in for the
  // rest; the full check follows once the count reaches 0.
  UnregisterModulesModule();
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, ModuleRack::kClassKey), nullptr) << "one start left";
  UnregisterModulesModule();
  EXPECT_FALSE(IsModulesModuleStarted());
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (const uint32_t key : activityKeys) EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  EXPECT_EQ(GlobalObjectActions().Find(SetShipDamageAction::kKey), nullptr);
}

// Builds the lookup key the resource types are registered under and returns null when none
// matches. The extension goes into the key in lower case, so "ModuleLoadout" is looked up as
// "moduleloadout", while the type name keeps its capitals. Without the lowering, the lookup would
// miss registered types, and the checks for absence would pass for the wrong reason.
ResourceTypeInfo* FindModuleResourceType(const char* typeName, const char* extension) {
  const oStringA tag = oStringA(extension).ToLower();
  return ResourceTypeInfo::FindByKey(ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA(typeName), tag, 1));
}

// The start-up writes one line per registration at level 2: the classes in
// their order with their keys and pool sizes, then the three resource
// types; the resource types are found from the start to the stop.
TEST(ShipModulesModule, LogsEachRegistrationAndKeepsTheModuleResourceTypesWhileItRuns) {
  const struct {
    const char* resource;
    const char* extension;
  } kinds[] = {{"ModuleDefaultPrototypes", "moduleDefaultPrototypes"},
               {"ModuleLoadout", "ModuleLoadout"},
               {"ModuleHitLayout", "ModuleHitLayout"}};
  for (const auto& kind : kinds) EXPECT_EQ(FindModuleResourceType(kind.resource, kind.extension), nullptr);

  // Holds a copy of the text, so a line can be compared after the observer call that delivered it
  // has returned.
  struct Line {
    uint32_t level;
    std::string text;
  };
  std::vector<Line> lines;
  // The lambda captures nothing and reaches the vector through the user pointer. The rfind call
  // with position 0 matches only at the start of the line, so it works as a prefix test and drops
  // object log lines from elsewhere. The observer has to be in place before the start, because the
  // lines are written during that call.
  SetObjectLogObserver(
      [](uint32_t level, const oStringA& line, void* user) {
        if (std::string(line.Text()).rfind("Modules: ", 0) == 0) {
          static_cast<std::vector<Line>*>(user)->push_back({level, line.Text()});
        }
      },
      &lines);
  RegisterModulesModule();
  // Detached straight after the start: the vector is a local that the observer must not outlive,
  // and lines written by the later stop would upset the count.
  SetObjectLogObserver(nullptr, nullptr);

  // The order is part of the check, with activities standing among the components where they are
  // registered. Keys are printed as eight upper-case hex digits with leading zeros, as in
  // 0x005CD8C4. The names are those the log uses, which can differ from the C++ class:
  // RigBindingComponent has no line of that name, but RigBinding does. Adding, moving or resizing
  // a registration means changing this table too.
  const char* expected[] = {
      "Modules: component ModuleHealthComponent 0x377D83E3, pool of 128",
      "Modules: component ModuleHealthMirrorComponent 0x1B158D85, pool of 256",
      "Modules: component DeployableModuleMount 0xA01FD7DF, pool of 20",
      "Modules: activity DeployableModuleMountRequest 0xB9A732A8, pool of 20",
      "Modules: component RigBinding 0xF28A47D8, pool of 20",
      "Modules: activity DoorClientRequest 0x4826D081, pool of 20",
      "Modules: component FuelTankModule 0x30B1CAA5, pool of 32",
      "Modules: component HeatDissipationComponent 0xFA81D6C3, pool of 32",
      "Modules: component MalfunctionComponent 0x1B630DD8, pool of 128",
      "Modules: component ObjectIdSource 0x93BB462A, pool of 32",
      "Modules: component ModuleComponent 0xEB7FCDA6, pool of 256",
      "Modules: component ModuleMarker 0x07F006C5, pool of 256",
      "Modules: component ModuleSignatureComponent 0x3F69E8C5, pool of 256",
      "Modules: component ModuleHeatComponent 0xEB8326AD, pool of 128",
      "Modules: component ModuleHitLayoutComponent 0x96217CAB, pool of 32",
      "Modules: component ModuleRack 0x1CAC2676, pool of 32",
      "Modules: component ModulePowerStateComponent 0x5CB743EC, pool of 256",
      "Modules: component PowerConsumerComponent 0x23CF4AE1, pool of 128",
      "Modules: component PowerSourceComponent 0xD872E0B6, pool of 32",
      "Modules: component PowerPlantComponent 0x005CD8C4, pool of 32",
      "Modules: component PowerDistributorModule 0xBB8F1A73, pool of 32",
      "Modules: activity RequestPowerDistribution 0x4E83C99B, pool of 20",
      "Modules: component GeneratorComponent 0x57E2EC9F, pool of 32",
      "Modules: component DamageRegions 0x9961779B, pool of 20",
      "Modules: component ShieldEmitterModule 0x6E46BC5E, pool of 20",
      "Modules: component ShieldGeneratorModule 0xD8226E2B, pool of 20",
      "Modules: component ShieldZone 0xA1F8C53A, pool of 20",
      "Modules: component ShieldBankModule 0x51CFAE80, pool of 20",
      "Modules: component TargetCalculatorComponent 0x4FA25546, pool of 32",
      "Modules: activity TargetIsKRigBone 0x336A3039, pool of 20",
      "Modules: activity CalculateTargetFromTarget 0xC61D1C35, pool of 32",
      "Modules: component DestroyedCapShipModuleComponent 0xDF3CA4B9, pool of 32",
      "Modules: component LandingGearModule 0xFFF92427, pool of 32",
      "Modules: component DestroyedModule 0x1815EB7E, pool of 32",
      "Modules: component InnerDockModule 0x7BA2C7C8, pool of 32",
      "Modules: component DestructibleModuleComponent 0x6FE1A144, pool of 32",
      "Modules: component ArmourModule 0xCA6FC2E1, pool of 32",
      "Modules: component RigTransformFeedComponent 0xB47910AC, pool of 32",
      "Modules: component CapShipObjectiveModuleComponent 0xD81500C1, pool of 32",
      "Modules: component GazeAreasComponent 0xCF380F25, pool of 32",
      "Modules: component CargoHatchComponent 0xC3E0836C, pool of 32",
      "Modules: component FSDInterdictor 0x1502D349, pool of 32",
      "Modules: component LiveryModuleComponent 0xAD07ABB9, pool of 32",
      "Modules: component CockpitChatWindowComponent 0x8398965D, pool of 32",
      "Modules: component CockpitModuleComponent 0x5A58090B, pool of 32",
      "Modules: component DockingBayDoorModule 0x5490F7DA, pool of 32",
      "Modules: component DriveModule 0xE2C569A5, pool of 32",
      "Modules: component CockpitComponent 0x9BB94665, pool of 32",
      "Modules: component BreathingMaskModule 0xFA95354B, pool of 32",
      "Modules: component CockpitGunsightComponent 0x2806402E, pool of 32",
      "Modules: component CockpitInterdictionComponent 0x2F7006D1, pool of 32",
      "Modules: component SwingingBodyComponent 0x44704230, pool of 32",
      "Modules: component AnimManagerProviderComponent 0x038070A3, pool of 32",
      "Modules: resource type \"ModuleDefaultPrototypes\" (\"moduleDefaultPrototypes\") registered",
      "Modules: resource type \"ModuleLoadout\" (\"ModuleLoadout\") registered",
      "Modules: resource type \"ModuleHitLayout\" (\"ModuleHitLayout\") registered",
  };
  // The loop below runs over the captured lines and indexes the table with the same counter, so a
  // surplus line would read past the table's end. The assertion stops the test before that.
  ASSERT_EQ(lines.size(), sizeof expected / sizeof expected[0]);
  // EXPECT lets the loop go on after a mismatch, so two swapped registrations show up as two
  // failures, each with its text.
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, expected[i]);
    EXPECT_EQ(lines[i].level, 2u) << lines[i].text;
  }
  for (const auto& kind : kinds) {
    const ResourceTypeInfo* type = FindModuleResourceType(kind.resource, kind.extension);
    // Must stop the test on null, since the next check reads the type through this pointer.
    ASSERT_NE(type, nullptr) << kind.resource;
    EXPECT_EQ(type->TypeName(), oStringA(kind.resource));
  }

  // One stop is enough here because this test made one start; it must remove the resource types
  // along with the classes.
  UnregisterModulesModule();
  for (const auto& kind : kinds) EXPECT_EQ(FindModuleResourceType(kind.resource, kind.extension), nullptr);
}

// A class's pool holds its capacity and no more: a twenty-first door
// request at the same time is not made; one given back makes room.
TEST(ShipModulesModule, AFullPoolMakesNoFurtherObject) {
  RegisterModulesModule();
  // The cast relies on this registry holding activity factories; a key found in the component
  // registry could not be treated this way.
  auto* factory =
      static_cast<ActivityFactory*>(FactoryRegistry::Find(gActivityFactoryRegistry, DoorClientRequest::kClassKey));
  ASSERT_NE(factory, nullptr);
  // The class key leads the block, and the 3 passed to Create below is the number of words in it.
  const uint32_t block[] = {DoorClientRequest::kClassKey, 1, 0};
  std::vector<Activity*> requests;
  // With the pool of 20 shown in the log test, i runs from 0 to 19 and each object stays alive, so
  // the pool is exactly full when the loop ends. Destroying one inside the loop would free its
  // place and the limit would never be reached.
  for (uint32_t i = 0; i < DoorClientRequest::kPoolSize; ++i) {
    Activity* request = factory->Create(nullptr, block, 3);
    ASSERT_NE(request, nullptr) << i;
    requests.push_back(request);
  }
  // A full pool answers with null instead of growing, so callers of Create have to handle a null
  // result.
  EXPECT_EQ(factory->Create(nullptr, block, 3), nullptr);
  // Destroy gives the place back at once, so the very next Create succeeds. The vector's last
  // pointer is stale after this call until the following line overwrites it, which keeps the
  // clean-up loop from destroying the same request twice.
  requests.back()->Destroy();
  requests.back() = factory->Create(nullptr, block, 3);
  EXPECT_NE(requests.back(), nullptr);
  for (Activity* request : requests) {
    // The refilled last element was only checked with EXPECT, so it may be null here. The requests
    // are given back before the stop takes their factory out of the registry.
    if (request != nullptr) request->Destroy();
  }
  UnregisterModulesModule();
}

}  // namespace
