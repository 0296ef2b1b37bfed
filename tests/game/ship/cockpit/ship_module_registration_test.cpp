// The ship module's activity registrations: every row under its key with
// its class, and a pool that holds its capacity and no more.
#include "game/ship/cockpit/ship_module_registration.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"

namespace ship_module_registration_test {

class NoOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  using IActivityOwner::LookupInterface;
};

TEST(ShipModuleRegistration, RegistersEveryRowUnderItsKey) {
  ShipModuleRegistration::StartUp();
  struct Row {
    uint32_t key;
    const char* name;
  };
  const Row rows[] = {
      {0x4d8bf612u, "EmmisiveEffectControl"},
      {0xae0d4edbu, "LensFlareEffectActivity"},
      {0x5d791bf2u, "PolyTrailActivity"},
      {0x877040f0u, "ThrustParticleEffect"},
      {0xf3f39792u, "DebugStickHardpointsToCamera"},
      {0xed6a240eu, "SetLandingGearState"},
      {0xad33d9b4u, "LogicTriggerEffect"},
      {0xb24ca2e2u, "LogicTriggerGlitch"},
      {0xde50d937u, "LogicContinuousEffect"},
      {0xb7951048u, "RepairMalfunction"},
  };
  for (const Row& row : rows) {
    ActivityFactory* factory = FindActivityFactory(row.key);
    ASSERT_NE(factory, nullptr) << row.name;
    EXPECT_STREQ(factory->ClassName(), row.name);
  }
  ShipModuleRegistration::ShutDown();
  EXPECT_EQ(FindActivityFactory(0x877040f0u), nullptr) << "gone with the shutdown";
}

TEST(ShipModuleRegistration, ASecondDeveloperActivityCannotBeMadeWhileOneExists) {
  ShipModuleRegistration::StartUp();
  ActivityFactory* factory = FindActivityFactory(0xf3f39792u);
  ASSERT_NE(factory, nullptr);
  NoOwner owner;
  const uint32_t block[1] = {0xf3f39792u};
  Activity* first = factory->Create(&owner, block, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(factory->Create(&owner, block, 1), nullptr);
  factory->Destroy(first);
  Activity* again = factory->Create(&owner, block, 1);
  EXPECT_NE(again, nullptr);
  factory->Destroy(again);
  ShipModuleRegistration::ShutDown();
}

}  // namespace ship_module_registration_test
