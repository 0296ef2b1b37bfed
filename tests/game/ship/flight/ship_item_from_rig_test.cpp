// The ship component takes the ship's item from its kinematic rig, and only
// once the rig has it: while the item's data is still loading, the rig and
// the ship wait; once it loads, the rig builds, then the ship goes live with
// the heavy stand-in ship's item as its item, item name and type.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/item_database.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/weapons/space_ship_component.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/standin_rig_packs.h"

namespace {

class ShipItemFromRig : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    std::string error;
    ASSERT_TRUE(rigs_.Start(test_support::StandInRigPacks::BuiltPacks(STANDIN_ITEMS_DATA), &error)) << error;
    rigs_.AddItem("StandInShipHeavy");
    global_.Register(InterfaceIdFor<IItemDatabase>(), rigs_.Items());
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    rigs_.Stop();
    ShipWorld::TearDown();
  }

  test_support::StandInRigPacks rigs_;
};

TEST_F(ShipItemFromRig, TheShipTakesItsItemFromTheRigOnlyOnceTheRigHasIt) {
  rigs_.SetItemDataLoaded(false);
  ObjectPrototype& prototype = NewPrototype("RigShip");
  EXPECT_TRUE(prototype.AddComponentByKey(SpaceShip::kClassKey, nullptr, 0));
  EXPECT_TRUE(prototype.AddComponentByKey(KinematicRig::kClassKey,
                                          test_support::StandInRigPacks::Descriptor("StandInShipHeavy"),
                                          sizeof(KinematicRigDescriptor)));
  const GameObjectHandle ship = Create(prototype);
  objects_.push_back(ship);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); }, 5);
  ASSERT_FALSE(ship.IsLive());
  auto* space = ComponentOf<SpaceShip>(ship);
  ASSERT_NE(space, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(space->ReadinessPhase1(reporter));
  EXPECT_TRUE(space->GetShipItem().IsEmpty());
  EXPECT_NE(ComponentOf<KinematicRig>(ship)->State(), KinematicRigState::Alive);

  // The item's data loads: the rig, then the ship.
  rigs_.SetItemDataLoaded(true);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  EXPECT_STREQ(space->GetShipItem().GetName().Text(), "StandInShipHeavy");
  EXPECT_STREQ(space->GetItemName().Text(), "StandInShipHeavy");
  EXPECT_STREQ(ship.GetInterfacePlain<ISpaceShip>()->GetShipType().Text(), "StandInShipHeavy");
}

}  // namespace
