/*
 * Runs two components, each added by key to an object that also has a place and a rig. The beacon
 * carries the place's transform over to the rig's root, and the index entry carries its position
 * into a spatial index. Tests move the place, step the world and read the result back from the rig
 * or the index. For teardown they kill the object and run passes until its handle no longer
 * resolves.
 */
#include "game/weapons/munitions/nav_beacon.h"

#include <gtest/gtest.h>

#include "game/weapons/munitions/spatial_index_entry.h"
#include "tests/game/weapons/munitions/munition_component_world.h"

namespace nav_beacon_test {
namespace {

using munition_component_test::MunitionComponentWorld;
using munition_component_test::MunitionPlace;
using munition_component_test::MunitionRig;

class Beacons : public MunitionComponentWorld {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWith("")); }
  // The data is handed to the keyed component alone; the place and the rig get none.
  GameObjectHandle Object(const char* name, uint32_t key, const void* data, uint32_t bytes) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(MunitionPlace::kClassName, "", 1));
    EXPECT_TRUE(prototypes_.back()->AddComponent(MunitionRig::kClassName, "", 1));
    // Prototypes name these components by key.
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(key, data, bytes));
    const GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GoLive(object);
    return object;
  }
};

TEST_F(Beacons, TheBeaconKeepsItsRigOnTheLocation) {
  const GameObjectHandle beacon = Object("Beacon", NavBeacon::kClassKey, "", 1);
  PlaceOf(beacon)->transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  Step(0.016f);
  EXPECT_FLOAT_EQ(RigOf(beacon)->root.translation.Lane(2), 3.0f);
}

TEST_F(Beacons, ABeaconWhoseRigIsNotReadyWaitsInPhaseThree) {
  const GameObjectHandle beacon = Object("Beacon", NavBeacon::kClassKey, "", 1);
  // The flag is static, so it holds for every rig, not just this one. It has to be true again
  // before the test ends, or later teardowns would wait as well.
  MunitionRig::ready = false;
  beacon.KillObject(0);
  for (int i = 0; i < 10; ++i) system_->RunPass(0.016f);
  EXPECT_NE(GameObject::FromHandle(beacon), nullptr) << "its teardown waits for the rig";
  MunitionRig::ready = true;
  // The loop ends as soon as the handle stops resolving; 20 passes are only the limit.
  for (int i = 0; i < 20 && GameObject::FromHandle(beacon) != nullptr; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(GameObject::FromHandle(beacon), nullptr);
}

TEST_F(Beacons, TheEntryFollowsTheObjectInTheIndexAndLeavesItWithTheObject) {
  const float size = 250.0f;
  // The component's data is a single float, the size the index should receive: 250 in, 250 in
  // lastSize.
  const GameObjectHandle object = Object("Entry", SpatialIndexEntryComponent::kClassKey, &size, sizeof size);
  ASSERT_EQ(index_.created.size(), 1u);
  EXPECT_EQ(index_.lastKind, SpatialIndexEntryComponent::kItemKind);
  EXPECT_FLOAT_EQ(index_.lastSize, 250.0f);
  PlaceOf(object)->transform.translation = oVector4(9.0f, 0.0f, 0.0f, 1.0f);
  Step(0.016f);
  EXPECT_FLOAT_EQ(index_.created[0]->position.x(), 9.0f);
  EXPECT_EQ(index_.entries.Count(), 1u);
  object.KillObject(0);
  for (int i = 0; i < 10 && GameObject::FromHandle(object) != nullptr; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(GameObject::FromHandle(object), nullptr);
  EXPECT_EQ(index_.entries.Count(), 0u) << "no entry outlives the object";
}

}  // namespace
}  // namespace nav_beacon_test
