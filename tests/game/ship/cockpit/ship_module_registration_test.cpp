// The ship module's activity registrations: every row under its key with
// its class, and a pool that holds its capacity and no more; the ship and
// cockpit activities under theirs, gone again after the shutdown.
#include "game/ship/cockpit/ship_module_registration.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "game/ship/cockpit/ship_cockpit_module.h"

namespace ship_module_registration_test {

// Enough of an owner to create an activity with: it has no game object and offers no interface, so
// whatever an activity looks up through it comes back null.
class NoOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Overriding this one form hides the base class's other LookupInterface overloads; the using
  // declaration after it makes them visible again.
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  using IActivityOwner::LookupInterface;
};

TEST(ShipModuleRegistration, RegistersEveryRowUnderItsKey) {
  ShipModuleRegistration::StartUp();
  struct Row {
    uint32_t key;
    const char* name;
  };
  // Keys are written out as numbers instead of being computed from the names, so a change to
  // either the key or the class name of a registration shows up here.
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
    // Stops the test at a missing row, because the next line uses the factory pointer.
    ASSERT_NE(factory, nullptr) << row.name;
    EXPECT_STREQ(factory->ClassName(), row.name);
  }
  ShipModuleRegistration::ShutDown();
  // One key from the table stands for the rest; the last test in the file checks every key of its
  // own table after the shutdown.
  EXPECT_EQ(FindActivityFactory(0x877040f0u), nullptr) << "gone with the shutdown";
}

TEST(ShipModuleRegistration, ASecondDeveloperActivityCannotBeMadeWhileOneExists) {
  ShipModuleRegistration::StartUp();
  ActivityFactory* factory = FindActivityFactory(0xf3f39792u);
  ASSERT_NE(factory, nullptr);
  NoOwner owner;
  // The block is a single word that holds the activity's own key.
  const uint32_t block[1] = {0xf3f39792u};
  Activity* first = factory->Create(&owner, block, 1);
  ASSERT_NE(first, nullptr);
  // A full pool answers null, so code that creates activities has to be ready for that.
  EXPECT_EQ(factory->Create(&owner, block, 1), nullptr);
  // Destroying the first activity frees its place, and the next Create succeeds. The pool
  // therefore limits how many exist at one time, not how many are ever made.
  factory->Destroy(first);
  Activity* again = factory->Create(&owner, block, 1);
  EXPECT_NE(again, nullptr);
  // The second activity is given back before the shutdown, so the pool is empty when its
  // registration goes.
  factory->Destroy(again);
  ShipModuleRegistration::ShutDown();
}

TEST(ShipActivityRegistration, EveryShipAndCockpitActivityIsMadeUnderItsKeyUntilTheShutdown) {
  struct Row {
    uint32_t key;
    const char* name;
  };
  const Row rows[] = {
      {0x72c65715u, "ChangeHardpointUnitState"},
      {0xc0170cf6u, "CockpitActivateStationServicesActivity"},
      {0x281ea86fu, "CockpitFocusInputActivity"},
      {0xe816286fu, "CockpitFocusPanelActivity"},
      {0xb42e7106u, "CockpitHeadlookActivity"},
      {0x19318a70u, "CockpitShowPanelActivity"},
      {0x7166a618u, "CockpitStateMotivator"},
      {0xd88e2c71u, "ConfusedMissileLauncherActivity"},
      {0xd640c39fu, "DisabledFlightAssistActivity"},
      {0x8d577d74u, "EjectHeatSinkActivity"},
      {0x56299580u, "EmergencyFuelDialog"},
      {0x65289557u, "ExplodeShipActivity"},
      {0x4195f504u, "FireIntermittentlyActivity"},
      {0xa982b5a2u, "GeneratorReducedPowerActivity"},
      {0xc6f85e8bu, "GlassBlowout"},
      {0x8fdac90eu, "HangarTransitionActivity"},
      {0x97a361e9u, "HardpointJammedActivity"},
      {0x12f71d17u, "HyperspaceSweepEffectActivity"},
      {0xaa5cd281u, "IncrementingSequenceEffects"},
      {0x59c67447u, "PlayerShipControl"},
      {0xc623f26cu, "PointWeaponRandomlyActivity"},
      {0x664c0c21u, "ScramblingPowerDistributionActivity"},
      {0x6a64fa79u, "SendToMessageLog"},
      {0x38f98456u, "SetGenericParamFromNearbyStation"},
      {0x9e35951bu, "SetHardpointState"},
      {0xf805cb35u, "ShipHeatEffectActivity"},
      {0x27d6a4c5u, "TrapMouse"},
      {0x48960c77u, "WeaponReducedDamageActivity"},
  };
  // These activities come from ShipCockpitModule, not from ShipModuleRegistration, so this test
  // starts and stops that module instead.
  ShipCockpitModule::StartUp();
  for (const Row& row : rows) {
    ActivityFactory* factory = FindActivityFactory(row.key);
    ASSERT_NE(factory, nullptr) << row.name;
    EXPECT_STREQ(factory->ClassName(), row.name);
  }
  ShipCockpitModule::ShutDown();
  // Looks up each key again and does not use the factory pointers from before, since the shutdown
  // took the registrations away.
  for (const Row& row : rows) EXPECT_EQ(FindActivityFactory(row.key), nullptr) << row.name;
}

}  // namespace ship_module_registration_test
