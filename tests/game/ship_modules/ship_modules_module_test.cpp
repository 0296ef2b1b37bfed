#include "game/ship_modules/ship_modules_module.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/objects/object_action_registry.h"
#include "game/ship_modules/damage_effects.h"
#include "game/ship_modules/damage_receiver_component.h"
#include "game/ship_modules/deployable_module_mount.h"
#include "game/ship_modules/fuel_tank_component.h"
#include "game/ship_modules/module_component.h"
#include "game/ship_modules/module_rack.h"
#include "game/ship_modules/module_requests.h"
#include "game/ship_modules/rig_binding_component.h"
#include "src/core/app/factory_registry.h"

namespace {

// Every class of the feature is found under its key while the feature
// runs, and nothing after the last of two starts stops; the ship damage
// action likewise.
TEST(ShipModulesModule, TypesAndTheDamageActionLiveFromTheFirstStartToTheLastStop) {
  const uint32_t keys[] = {DeployableModuleMount::kClassKey,
                           RigBindingComponent::kClassKey,
                           FuelTankComponent::kClassKey,
                           ObjectIdSourceComponent::kClassKey,
                           ModuleComponent::kClassKey,
                           ModuleMarkerComponent::kClassKey,
                           ModuleRack::kClassKey,
                           DamageReceiverComponent::kClassKey};
  const uint32_t activityKeys[] = {DeployableModuleMountRequest::kClassKey, DoorClientRequest::kClassKey};
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (const uint32_t key : activityKeys) EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  EXPECT_EQ(GlobalObjectActions().Find(SetShipDamageAction::kKey), nullptr);

  RegisterModulesModule();
  RegisterModulesModule();
  EXPECT_TRUE(IsModulesModuleStarted());
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (const uint32_t key : activityKeys) EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  EXPECT_NE(GlobalObjectActions().Find(SetShipDamageAction::kKey), nullptr);

  UnregisterModulesModule();
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, ModuleRack::kClassKey), nullptr) << "one start left";
  UnregisterModulesModule();
  EXPECT_FALSE(IsModulesModuleStarted());
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (const uint32_t key : activityKeys) EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  EXPECT_EQ(GlobalObjectActions().Find(SetShipDamageAction::kKey), nullptr);
}

}  // namespace
