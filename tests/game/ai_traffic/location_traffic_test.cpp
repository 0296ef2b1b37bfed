// The traffic keeper of the player's location: made under the location at
// the player's ship's place once both are there, killed when the player
// leaves that location, and made again when it went with its location.
#include "game/ai_traffic/location_traffic.h"

#include <gtest/gtest.h>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/placement_recorder.h"

namespace location_traffic_test {
namespace {

// The player's ship: where it is, and the object its place was set from.
class ShipPlace final : public ComponentBase, public ILocation {
 public:
  ShipPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsValid() const override { return Valid(); }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override { return Where(); }
  bool GetReferenceObject(GameObjectHandle* out) const override {
    if (!Reference().IsSet()) return false;
    *out = Reference();
    return true;
  }
  static bool& Valid() {
    static bool valid = false;
    return valid;
  }
  static BodyFrameLocation& Where() {
    static BodyFrameLocation where;
    return where;
  }
  static GameObjectHandle& Reference() {
    static GameObjectHandle reference;
    return reference;
  }
};

// The keeper's body location: what its place was set from.
class KeeperPlace final : public ComponentBase, public PlacementRecorder {
 public:
  KeeperPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  void SetLocationFrom(const GameObjectHandle& from, const BodyFrameLocation& location) override {
    reference = from;
    place = location;
  }
  GameObjectHandle reference;
  BodyFrameLocation place;
};

class LocationTrafficTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ShipPlace::Valid() = false;
    ShipPlace::Where() = BodyFrameLocation();
    ShipPlace::Reference() = GameObjectHandle();
    ASSERT_TRUE(keeperPrototype_.AddComponent("KeeperPlace"));
  }
  void TearDown() override {
    traffic_.Release();
    ShipPlace::Reference() = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  GameObjectHandle Live(const char* name, const char* component) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    const GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  const KeeperPlace* Placed(const GameObjectHandle& keeper) {
    return static_cast<const KeeperPlace*>(keeper.GetInterfacePlain<ILocationControl>());
  }
  bool Gone(const GameObjectHandle& object) { return object.GetState() == NetObjectRecord::kNoObject; }

  ComponentType<ShipPlace> shipType_{"ShipPlace", 4};
  ComponentType<KeeperPlace> keeperType_{"KeeperPlace", 8};
  ObjectPrototype keeperPrototype_{"Keeper"};
  LocationTrafficKeeper traffic_;
};

// Nothing is made without the keeper's prototype, a live location and a
// placed live ship; then one keeper under the location, from the ship's
// place and reference, brought live, and no second one after it.
TEST_F(LocationTrafficTest, TheKeeperIsMadeOnceUnderTheLocationAtThePlacedShipsPlace) {
  const GameObjectHandle location = Live("Location", "ShipPlace");
  const GameObjectHandle ship = Live("Ship", "ShipPlace");
  const GameObjectHandle frame = Live("Frame", "ShipPlace");
  const double at[3] = {1500.0, -20.0, 4000.0};
  const double turn[3] = {0.0, 0.0, 0.0};
  ShipPlace::Where().Init(0x1234u, 0x5u, at, turn);
  ShipPlace::Reference() = frame;

  const struct {
    const char* what;
    const ObjectPrototype* keeper;
    GameObjectHandle location;
    GameObjectHandle ship;
    bool valid;
  } waits[] = {
      {"no prototype", nullptr, location, ship, true},
      {"no location", &keeperPrototype_, GameObjectHandle(), ship, true},
      {"no ship", &keeperPrototype_, location, GameObjectHandle(), true},
      {"the ship not placed", &keeperPrototype_, location, ship, false},
  };
  for (const auto& w : waits) {
    SCOPED_TRACE(w.what);
    ShipPlace::Valid() = w.valid;
    traffic_.Follow(*factory_, w.keeper, w.location, w.ship);
    EXPECT_FALSE(traffic_.Keeper().IsSet());
  }

  ShipPlace::Valid() = true;
  traffic_.Follow(*factory_, &keeperPrototype_, location, ship);
  const GameObjectHandle keeper = traffic_.Keeper();
  ASSERT_TRUE(keeper.IsSet());
  EXPECT_TRUE(GameObject::ParentHandleOf(keeper) == location);
  EXPECT_TRUE(traffic_.Location() == location);
  const KeeperPlace* placed = Placed(keeper);
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(placed->reference == frame);
  EXPECT_TRUE(placed->place.Equals(ShipPlace::Where()));
  PassUntil([&] { return keeper.IsLive(); });
  EXPECT_TRUE(keeper.IsLive());

  traffic_.Follow(*factory_, &keeperPrototype_, location, ship);
  EXPECT_TRUE(traffic_.Keeper() == keeper);
}

// A ship whose place has no reference object is placed from the location.
TEST_F(LocationTrafficTest, WithoutTheShipsReferenceTheKeeperIsPlacedFromTheLocation) {
  const GameObjectHandle location = Live("Location", "ShipPlace");
  const GameObjectHandle ship = Live("Ship", "ShipPlace");
  ShipPlace::Valid() = true;
  traffic_.Follow(*factory_, &keeperPrototype_, location, ship);
  const KeeperPlace* placed = Placed(traffic_.Keeper());
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(placed->reference == location);
}

// Leaving the location kills its keeper and the next location gets its
// own; a keeper that went with its location is made again; with no
// location the keeper goes and none is made.
TEST_F(LocationTrafficTest, TheKeeperGoesWithTheLocationLeftAndIsMadeAgainWhenItWent) {
  const GameObjectHandle first = Live("First", "ShipPlace");
  const GameObjectHandle second = Live("Second", "ShipPlace");
  const GameObjectHandle ship = Live("Ship", "ShipPlace");
  ShipPlace::Valid() = true;
  traffic_.Follow(*factory_, &keeperPrototype_, first, ship);
  const GameObjectHandle left = traffic_.Keeper();
  ASSERT_TRUE(left.IsSet());

  traffic_.Follow(*factory_, &keeperPrototype_, second, ship);
  const GameObjectHandle entered = traffic_.Keeper();
  ASSERT_TRUE(entered.IsSet());
  EXPECT_TRUE(entered != left);
  EXPECT_TRUE(GameObject::ParentHandleOf(entered) == second);
  PassUntil([&] { return Gone(left); });
  EXPECT_TRUE(Gone(left));

  entered.KillObject(0);
  PassUntil([&] { return Gone(entered); });
  ASSERT_TRUE(Gone(entered));
  traffic_.Follow(*factory_, &keeperPrototype_, second, ship);
  const GameObjectHandle again = traffic_.Keeper();
  ASSERT_TRUE(again.IsSet());
  EXPECT_TRUE(again != entered);
  EXPECT_TRUE(GameObject::ParentHandleOf(again) == second);

  traffic_.Follow(*factory_, &keeperPrototype_, GameObjectHandle(), ship);
  EXPECT_FALSE(traffic_.Keeper().IsSet());
  PassUntil([&] { return Gone(again); });
  EXPECT_TRUE(Gone(again));
}

}  // namespace
}  // namespace location_traffic_test
