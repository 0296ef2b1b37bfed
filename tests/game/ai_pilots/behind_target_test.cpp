/*
 * Tests two AI pilot commands that work from a point behind another object, using live game
 * objects as targets and a fake owner that answers the interfaces. The combat target sits in
 * target state 1; results are read from target state 0, which records what it was given, and from
 * the ship's control demands. A test writes a record into the arena block, builds the command from
 * it and runs Start, Update and Stop. The block and the object handles have to be let go before
 * the world is torn down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "game/ai_pilots/pursuit_commands.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/module_identity.h"
#include "game/interfaces/ship_physics.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

// A target's body: a location the test places, and ship physics with a
// bounding radius when its data byte is not 0 (the radius in metres).
class BehindBody final : public ComponentBase, public ILocation, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "BehindBody";
  BehindBody(GameObject* owner, const void* data)
      : ComponentBase(owner, data), radius_(*static_cast<const uint8_t*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    // With a data byte of 0 a lookup of IShipPhysics on this object finds nothing, although the
    // class implements it. That is how the tests reach the fallback radius of 10 m.
    if (radius_ != 0) RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetBoundingRadius() const override { return oVector4::Splat(static_cast<float>(radius_)); }

  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();

 private:
  uint8_t radius_;
};

// A ship module; with a data byte not 0 it also has a location.
class BehindModule final : public ComponentBase, public IModuleIdentity, public ILocation {
 public:
  static constexpr const char* kClassName = "BehindModule";
  BehindModule(GameObject* owner, const void* data)
      : ComponentBase(owner, data), located_(*static_cast<const uint8_t*>(data) != 0) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleIdentity>(registry, this, clearing);
    // Without a location the module can still be a target, but its position has to come from the
    // ship that carries it.
    if (located_) RegisterInterface<ILocation>(registry, this, clearing);
  }
  oStringA GetModuleName() const override { return oStringA("Turret"); }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  oMatrix44 transform = oMatrix44::Identity();

 private:
  bool located_;
};

// The ship's own physics, for its bounding radius.
class OwnPhysics final : public IShipPhysics {
 public:
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetBoundingRadius() const override { return oVector4::Splat(15.0f); }
};

namespace {

// Copies the bit pattern of a float into a word, because a record is a list of 32-bit words that
// mixes floats and integers. A plain conversion would turn 0.5 into 0.
uint32_t BehindBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

constexpr float kDegreesPerRadian = 57.29578f;

}  // namespace

// The ship at the origin looking along +z, top speed 200 m/s; its combat
// target a live object, its navigation target a recording state.
class GetBehindTargetTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.Offer<IShipControl>(&ship_.control);
    owner_.Offer<ILocation>(&ship_.location);
    owner_.Offer<IDriveProperties>(&ship_.drive);
    owner_.Offer<ITargetCalculation>(&targeting_);
    // Offer takes the id from the pointer's type, which is SubscriberHub here, so the id is given
    // by hand.
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.span = data_->Span();
  }
  // Fixture members are destroyed only after TearDown, which is too late for a block that needs
  // its arena.
  void BeforeArenaStops() override { data_.reset(); }
  // The target states and the hub are members that outlive the world, so their object handles and
  // lists are released before the base class tears it down.
  void TearDown() override {
    hub_.ReleaseLists();
    targeting_.states[0].object.Reset();
    targeting_.states[1].object.Reset();
    ObjectWorld::TearDown();
  }
  // Makes an object with one component, under a parent if one is given. GoLive does not finish the
  // change at once, so passes run until the handle reports it fully live.
  GameObjectHandle Live(const char* name, const char* className, uint8_t byte,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(className, &byte, 1));
    GameObjectHandle object = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsFullyLive(); });
    EXPECT_TRUE(object.IsFullyLive());
    return object;
  }
  // A target ship of that radius (0: no ship physics) at the origin
  // looking along +z.
  BehindBody* TargetShip(uint8_t radius) {
    const GameObjectHandle ship = Live("Target", "BehindBody", radius);
    targeting_.states[1].object = ship;
    // The cast holds because BehindBody registers ILocation for any radius and is the object's
    // sole component.
    return static_cast<BehindBody*>(ship.GetInterface<ILocation>());
  }
  // Speed scale `speed` at every skill, gain 1, the behind test's two
  // angles (degrees), boost allowed.
  const uint32_t* Record(float speed, float enterDegrees, float leaveDegrees) {
    // Speed and gain each fill two words with the same value, so the pilot's skill does not affect
    // the expected demands.
    return data_->Words({0, BehindBits(speed), BehindBits(speed), BehindBits(1.0f), BehindBits(1.0f),
                         BehindBits(enterDegrees), BehindBits(leaveDegrees), 1u});
  }
  // The ship `distance` from the target at the origin, placed so that
  // h = target forward . direction to the target is `h`.
  void PlaceShip(float h, float distance) {
    // h is the cosine at the target and side the matching sine. For h = 0.6 and 2000 m the ship
    // lands at (-1600, 0, -1200), so the direction to the target is (0.8, 0, 0.6). The max keeps
    // rounding from putting a negative number under the root.
    const float side = std::sqrt(std::max(0.0f, 1.0f - h * h));
    ship_.location.transform.translation = oVector4(-side * distance, 0.0f, -h * distance, 1.0f);
  }

  SubscriberHub hub_;
  std::unique_ptr<ArenaDataBlock> data_;
  ai_test::FakeOwner owner_;
  steering_test::Ship ship_;
  struct Targeting final : public ITargetCalculation {
    ITargetState* GetTargetState(uint32_t index) override { return index < 2 ? &states[index] : nullptr; }
    steering_test::Target states[2];
  } targeting_;
  ComponentType<BehindBody> bodyType_{"BehindBody", 8};
  ComponentType<BehindModule> moduleType_{"BehindModule", 8};
};

// The angles are about 25.8 and 45.6 degrees, the cosines 0.9 and 0.7. A value between them keeps
// the previous answer, so 0.8 gives false at first, true after 0.95 and false again after 0.6. One
// command runs through the whole list because the held answer is its own state.
TEST_F(GetBehindTargetTest, TheBehindTestHoldsItsAnswerBetweenTheEnterAndLeaveThresholds) {
  TargetShip(20);
  GetBehindTarget behind(&owner_,
                         Record(0.5f, std::acos(0.9f) * kDegreesPerRadian, std::acos(0.7f) * kDegreesPerRadian), 8);
  behind.Start();
  struct Step {
    float h;
    bool behind;
  };
  // h wanders around 0.8: only crossing 0.9 or 0.7 changes the answer.
  const Step steps[] = {{0.8f, false}, {0.95f, true}, {0.8f, true},   {0.75f, true},
                        {0.6f, false}, {0.8f, false}, {0.85f, false}, {0.92f, true}};
  int followed = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.h);
    PlaceShip(step.h, 2000.0f);
    EXPECT_FALSE(behind.Update(0.1f));
    EXPECT_EQ(behind.IsBehind(), step.behind);
    // Only behind does the navigation target follow the point off the tail.
    if (step.behind) ++followed;
    EXPECT_EQ(targeting_.states[0].worldTargets, followed);
  }
  behind.Stop();
}

// The point lies 9 x 20 = 180, 9 x 10 = 90 or 9 x 30 = 270 m behind the ship, so z is 320, 410 or
// 230. The module has neither a location nor a radius of its own, so both must come from its
// parent.
TEST_F(GetBehindTargetTest, BehindItFollowsThePointNineRadiiOffTheTailOfTheShipThatCarriesTheTarget) {
  struct Case {
    const char* what;
    uint8_t radius;  // 0: the target has no ship physics
    bool module;
    float behindBy;
  };
  const Case cases[] = {
      {"radius 20", 20, false, 180.0f},
      {"no ship physics: 10 m", 0, false, 90.0f},
      {"a module of a ship of radius 30", 30, true, 270.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle ship = Live("Target", "BehindBody", c.radius);
    auto* body = static_cast<BehindBody*>(ship.GetInterface<ILocation>());
    body->transform.translation = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
    targeting_.states[1].object = c.module ? Live("Module", "BehindModule", 0, ship) : ship;
    targeting_.states[0].worldTargets = 0;
    // PlaceShip measures from the origin although the target stands at z = 500. Both are on the z
    // axis, so h is still 1 and the first update already counts as behind.
    PlaceShip(1.0f, 1000.0f);
    GetBehindTarget behind(&owner_, Record(0.5f, 30.0f, 60.0f), 8);
    behind.Start();
    EXPECT_FALSE(behind.Update(0.1f));
    ASSERT_EQ(targeting_.states[0].worldTargets, 1);
    EXPECT_TRUE(targeting_.states[0].object == ship);
    const oVector4 point = targeting_.states[0].transform.translation;
    EXPECT_NEAR(point.z(), 500.0f - c.behindBy, 1e-3f);
    EXPECT_NEAR(point.x(), 0.0f, 1e-4f);
    behind.Stop();
  }
}

// The demand is q x a x min(1, distance / 100 m) x the speed scale. At 910 m the distance factor
// is 1 and the demand 0.45; at 50 m they are 0.5 and 0.225.
TEST_F(GetBehindTargetTest, BehindItClosesWithTheTargetsVelocityScaledByDistanceAndBoostsWhenAligned) {
  BehindBody* body = TargetShip(10);  // 90 m behind the tail
  body->velocity = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
  PlaceShip(1.0f, 1000.0f);  // 910 m short of the point
  // The low speed scale keeps the product under the demand limit of 1. With 0.5 the result would
  // be 1.125, and the clamp would hide the formula.
  GetBehindTarget behind(&owner_, Record(0.2f, 30.0f, 60.0f), 8);
  behind.Start();
  behind.Update(0.1f);
  // q = (0, 0, 1) + (0, 0, 100 / 200); a = 1.5; demand = q a x 1 x 0.2.
  EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), 1.5f * 1.5f * 0.2f, 1e-5f);
  EXPECT_NEAR(ship_.Demand(IShipControl::kDemandRight), 0.0f, 1e-5f);
  EXPECT_TRUE(ship_.control.boostInput);
  behind.Stop();

  // 50 m short: the demand falls with the distance over half the top speed.
  PlaceShip(1.0f, 140.0f);
  // The ship stands at z = -140 and the point at z = -90. Closer than 90 m to the target, the
  // direction to the point would turn round.
  GetBehindTarget close(&owner_, Record(0.2f, 30.0f, 60.0f), 8);
  close.Start();
  close.Update(0.1f);
  EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), 1.5f * 1.5f * 0.5f * 0.2f, 1e-5f);
  close.Stop();
}

// The target is placed 50 m above the ship's level and then 50 m below it, so the vertical demand
// has to change sign with it. Each pass makes a new command, which starts without a held answer.
TEST_F(GetBehindTargetTest, NotBehindItAimsPastTheTailOnTheFarSideOfItsUpPlane) {
  BehindBody* body = TargetShip(0);  // radius 10
  // The target crosses ahead of the ship (looking along +x): h = 0.
  body->transform.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  // Row 0 changes along with row 2 so that the rows stay a right-handed rotation, with up still
  // +y.
  body->transform.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  ship_.location.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  float vertical[2] = {};
  for (int i = 0; i < 2; ++i) {
    const float height = i == 0 ? 50.0f : -50.0f;
    SCOPED_TRACE(height);
    body->transform.translation = oVector4(0.0f, height, 500.0f, 1.0f);
    GetBehindTarget behind(&owner_, Record(0.5f, 30.0f, 60.0f), 8);
    behind.Start();
    EXPECT_FALSE(behind.Update(0.1f));
    EXPECT_FALSE(behind.IsBehind());
    // Aim: 90 m off the tail, 20 m toward the ship's plane.
    const oVector4 aim(-90.0f, height > 0.0f ? 30.0f : -30.0f, 500.0f, 0.0f);
    const float distance = Length3f(aim);
    // For (-90, 30, 500) the distance is about 508.9, a about 0.491 and the forward demand about
    // 0.974. The demands stay below 1, so no clamp enters the comparison.
    const float a = 0.5f * aim.z() / distance;
    const float scale = (a + 0.5f) / distance;  // min(1, distance / top speed) = 1
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandRight), aim.x() * scale, 1e-4f);
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandUp), aim.y() * scale, 1e-4f);
    EXPECT_NEAR(ship_.Demand(IShipControl::kDemandForward), aim.z() * scale, 1e-4f);
    EXPECT_FALSE(ship_.control.boostInput);  // a below 0.7
    // While not behind, the command steers by demands alone and leaves the navigation target as it
    // is.
    EXPECT_EQ(targeting_.states[0].worldTargets, 0);
    vertical[i] = ship_.Demand(IShipControl::kDemandUp);
    behind.Stop();
  }
  EXPECT_GT(vertical[0], 0.0f);
  EXPECT_LT(vertical[1], 0.0f);
}

// Update returns true when the command has finished. The navigation target starts with a live
// marker in it, so an empty handle afterwards shows that the command cleared it.
TEST_F(GetBehindTargetTest, ItFinishesAndDropsTheNavigationTargetWhenTheTargetGoes) {
  const GameObjectHandle marker = Live("Marker", "BehindModule", 0);
  struct Case {
    const char* what;
    const char* className;  // null: no object at all
  };
  const Case cases[] = {
      {"no object", nullptr},
      {"a module without a carrying ship", "BehindModule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    targeting_.states[1].object = c.className != nullptr ? Live("Thing", c.className, 0) : GameObjectHandle();
    targeting_.states[0].object = marker;
    GetBehindTarget behind(&owner_, Record(0.5f, 30.0f, 60.0f), 8);
    behind.Start();
    EXPECT_TRUE(behind.Update(0.1f));
    EXPECT_FALSE(targeting_.states[0].object.IsSet());
    behind.Stop();
  }
  // A target that is killed goes with its object.
  TargetShip(10);
  // Nothing here clears the combat target after the kill, so the command has to notice that the
  // object itself is gone.
  const GameObjectHandle ship = targeting_.states[1].object;
  ship.KillObject(0);
  PassUntil([&] { return !ship.IsFullyLive(); });
  targeting_.states[0].object = marker;
  GetBehindTarget behind(&owner_, Record(0.5f, 30.0f, 60.0f), 8);
  behind.Start();
  EXPECT_TRUE(behind.Update(0.1f));
  EXPECT_FALSE(targeting_.states[0].object.IsSet());
  behind.Stop();
}

// The command reads its object from the navigation target and writes the point back to the same
// state. The offset is 2 s x 200 m/s + 20 m = 420 m, or 435 m with the ship's own 15 m.
TEST_F(GetBehindTargetTest, TargetBehindObjectHoldsItsTargetOnAPointBehindTheObject) {
  OwnPhysics physics;  // own radius 15 m
  owner_.Offer<IShipPhysics>(&physics);
  const GameObjectHandle ship = Live("Target", "BehindBody", 20);
  auto* body = static_cast<BehindBody*>(ship.GetInterface<ILocation>());
  body->transform.translation = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
  const oMatrix33 turned = steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), 0.5f);
  // The turn makes the object's forward axis differ from the world's z, so an offset along world z
  // would fail. Copying the rows leaves the translation alone.
  for (int i = 0; i < 3; ++i) body->transform.rows[i] = turned.rows[i];
  struct Case {
    const char* what;
    uint32_t addOwn;
    float behind;
  };
  // 2 s of top speed (400 m) and the object's radius, with or without
  // the ship's own.
  const Case cases[] = {{"object's radius", 0, 420.0f}, {"and the ship's own", 1, 435.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    steering_test::Target& navigation = targeting_.states[0];
    navigation.object = ship;
    navigation.worldTargets = 0;
    TargetBehindObject behind(&owner_, data_->Words({0, BehindBits(2.0f), c.addOwn, 6u}), 4);
    EXPECT_EQ(behind.Slot().slot.GetListId(), 6);
    behind.Start();
    EXPECT_FALSE(behind.Update(0.1f));
    ASSERT_EQ(navigation.worldTargets, 1);
    EXPECT_TRUE(navigation.object == ship);
    const oVector4 expected = body->transform.translation - turned.rows[2] * c.behind;
    EXPECT_NEAR(navigation.transform.translation.x(), expected.x(), 1e-3f);
    EXPECT_NEAR(navigation.transform.translation.z(), expected.z(), 1e-3f);
    // Oriented as the object.
    EXPECT_NEAR(Dot3f(navigation.transform.rows[2], turned.rows[2]), 1.0f, 1e-5f);
    behind.Stop();
  }
}

// The module stands 100 m to the side of its ship. The point is measured from the ship, 500 - 400
// - 30 = 70, while the forward axis turns to the module: from (0, 0, 70) to (100, 0, 500) is (100,
// 0, 430).
TEST_F(GetBehindTargetTest, TargetBehindObjectTakesAModulesPointBehindItsShipFacingTheModule) {
  const GameObjectHandle ship = Live("Target", "BehindBody", 30);
  auto* body = static_cast<BehindBody*>(ship.GetInterface<ILocation>());
  body->transform.translation = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
  const GameObjectHandle module = Live("Module", "BehindModule", 1, ship);
  auto* placed = static_cast<BehindModule*>(module.GetInterface<IModuleIdentity>());
  placed->transform.translation = oVector4(100.0f, 0.0f, 500.0f, 1.0f);
  steering_test::Target& navigation = targeting_.states[0];
  navigation.object = module;
  TargetBehindObject behind(&owner_, data_->Words({0, BehindBits(2.0f), 0u, 0u}), 4);
  behind.Start();
  behind.Update(0.1f);
  ASSERT_EQ(navigation.worldTargets, 1);
  // 400 m and the ship's radius of 30 behind the ship.
  EXPECT_NEAR(navigation.transform.translation.z(), 70.0f, 1e-3f);
  const oVector4 look = Normalise3(oVector4(100.0f, 0.0f, 430.0f, 0.0f));
  EXPECT_NEAR(Dot3f(navigation.transform.rows[2], look), 1.0f, 1e-5f);
  behind.Stop();

  // An object that is not live sets nothing.
  navigation.worldTargets = 0;
  navigation.object = GameObjectHandle();
  TargetBehindObject idle(&owner_, data_->Words({0, BehindBits(2.0f), 0u, 0u}), 4);
  idle.Start();
  // With no object this command stays active, whereas GetBehindTarget finishes when its target is
  // missing.
  EXPECT_FALSE(idle.Update(0.1f));
  EXPECT_EQ(navigation.worldTargets, 0);
  idle.Stop();
}
