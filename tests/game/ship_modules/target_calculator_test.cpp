// The ship's target slots: following an object, a fixed point and a rig
// node; the velocity pass's differences (a changed target, a zero step, a
// quarter turn); the target's death; the rebase; the references the
// calculator empties when it goes; and the two slot activities.
#include "game/ship_modules/target_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// A ship as the slots see it: its place and motion, rig nodes carried by
// its place, and its item.
class TrackedShip final : public ComponentBase, public ILocation, public IKinematicRig, public ISpaceShip {
 public:
  static constexpr const char* kClassName = "TrackedShip";
  TrackedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  // ILocation
  void GetTransform(oMatrix44* out) const override { *out = world; }
  // Reported as stored, with no link to how `world` moves, so a test can tell the location's own
  // velocity from one the slot differentiates.
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = spin; }
  // IKinematicRig
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // Counts each request under its name, found or not. The map is mutable because the interface
    // makes this method const.
    ++lookups[name];
    auto found = nodes.find(name);
    // The pointer leads into a std::map element, so it stays valid while other nodes are added.
    return found != nodes.end() ? &found->second : nullptr;
  }
  // ISpaceShip
  ItemHandle GetShipItem() const override { return item != nullptr ? ItemHandle::FromEntry(item) : ItemHandle(); }

  // Adds a node carried by the ship, or overwrites the one of that name. The node points at this
  // ship's own `world`, so a later change of `world` moves the node too: an offset of (0, 0, 4)
  // with the ship at (10, 0, 0) puts it at (10, 0, 4). The offset needs w = 1, being stored as a
  // translation.
  void AddNode(const char* name, const oVector4& offset) {
    KinematicOutput& node = nodes[name];
    node.local = oMatrix44::Identity();
    node.local.translation = offset;
    node.partWorld = &world;
  }

  oMatrix44 world = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  oVector4 spin = oVector4::Zero();
  std::map<std::string, KinematicOutput> nodes;
  mutable std::map<std::string, int> lookups;
  ItemEntry* item = nullptr;
};

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A turn about z by `angle` (x goes towards y), at a place.
oMatrix44 TurnedAboutZ(float angle, const oVector4& place) {
  // Each row is where that axis ends up: at a quarter turn rows[0] is (0, 1, 0), so x becomes y.
  // The place goes in unchanged as the translation row and has to bring its own w of 1.
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(std::cos(angle), std::sin(angle), 0.0f, 0.0f);
  m.rows[1] = oVector4(-std::sin(angle), std::cos(angle), 0.0f, 0.0f);
  m.translation = place;
  return m;
}

// Compares x, y and z only; w is left out, so points and directions can both be checked here.
void ExpectNear(const oVector4& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x(), x, tolerance);
  EXPECT_NEAR(v.y(), y, tolerance);
  EXPECT_NEAR(v.z(), z, tolerance);
}

// A world with three hubs that the tests run by hand: the frame passes, the shift of the frame of
// reference and the activity updates. They are separate, so running a frame does not update an
// activity, nor the other way round.
class TargetCalculatorTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &frameHub_);
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &activityHub_);
    // The item name is the first half of the node name that the rig bone activity looks up: "A"
    // and the suffix "_B" give "A_B".
    shipItem_.name = oStringA("A");
  }
  void TearDown() override {
    // The handles go first. The condition below never holds, so the passes run to their full count
    // and the objects can go while the world and the hubs still exist.
    objects_.clear();
    PassUntil([] { return false; }, 3);
    ObjectWorld::TearDown();
  }
  // Makes an object and returns it once it is live. Every object gets a TrackedShip, so a target
  // has a place, a rig and an item too; only the ship under test gets the calculator. The handle
  // is also kept in objects_, which a test must clear if it wants the object to lose its last
  // holders early.
  GameObjectHandle Make(bool withCalculator) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(withCalculator ? "Ship" : "Target"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(TrackedShip::kClassName));
    if (withCalculator) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(TargetCalculatorComponent::kClassKey, nullptr, 0));
    }
    const GameObjectHandle object = Create(*prototypes_.back());
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    objects_.push_back(object);
    return object;
  }
  // The downcast holds because Make gives every object a TrackedShip, which registers itself as
  // the object's ILocation.
  static TrackedShip& Ship(const GameObjectHandle& object) {
    return *static_cast<TrackedShip*>(object.GetInterfacePlain<ILocation>());
  }
  // Only for an object made with the calculator; the result is dereferenced without a check.
  static TargetCalculatorComponent& Calculator(const GameObjectHandle& object) {
    return *static_cast<TargetCalculatorComponent*>(object.GetInterfacePlain<ITargetCalculation>());
  }
  // One frame of the calculator's passes: the transform pass, the
  // velocity pass.
  void Frame(float dt) { frameHub_.Run(&dt); }

  ComponentType<TrackedShip> shipType_{TrackedShip::kClassName, 8};
  ComponentType<TargetCalculatorComponent> calculatorType_{TargetCalculatorComponent::kClassName, 4, 1,
                                                           TargetCalculatorComponent::kClassKey};
  SubscriberHub frameHub_;
  SubscriberHub shiftHub_;
  SubscriberHub activityHub_;
  // Ships point at this entry without owning it, so it has to outlast them; TearDown lets them go
  // before the members are destroyed.
  ItemEntry shipItem_;
  std::vector<GameObjectHandle> objects_;
};

TEST_F(TargetCalculatorTest, ASlotFollowsItsObjectAndDifferentiatesItsPlaceOverTheStep) {
  const GameObjectHandle ship = Make(true);
  const GameObjectHandle target = Make(false);
  TrackedShip& place = Ship(target);
  place.world = At(1, 2, 3);
  // Unlike the 5 that the move below amounts to, so each expectation shows which source the
  // velocity came from.
  place.velocity = oVector4(7, 0, 0, 0);
  TargetState* slot = Calculator(ship).GetSlot(0);
  slot->SetTargetObject(target);
  EXPECT_TRUE(slot->IsValid());
  ExpectNear(slot->Velocity(), 7, 0, 0);  // the location's velocity at first

  Frame(0.02f);  // the first pass only records
  place.world = At(1.1f, 2, 3);
  Frame(0.02f);
  ExpectNear(slot->WorldTransform().translation, 1.1f, 2, 3);
  // (1.1 - 1) / 0.02 = 5. Dividing by so small a step magnifies the rounding of the places fifty
  // times, hence the wider tolerance.
  ExpectNear(slot->Velocity(), 5.0f, 0, 0, 1e-3f);

  // A zero step keeps the previous place and step: the next pass
  // differentiates against the last frame recorded (1.1), not 1.2.
  place.world = At(1.2f, 2, 3);
  Frame(0.0f);
  EXPECT_FLOAT_EQ(slot->LastStep(), 0.02f);
  place.world = At(1.3f, 2, 3);
  Frame(0.02f);
  // (1.3 - 1.1) / 0.02 = 10; had the zero step recorded 1.2, this would be 5.
  ExpectNear(slot->Velocity(), 10.0f, 0, 0, 1e-3f);

  // Another target between two passes: no motion on the next one.
  const GameObjectHandle other = Make(false);
  // Far from the first target: differentiating across the change would give (50 - 1.3) / 0.02 =
  // 2435 along x.
  Ship(other).world = At(50, 0, 0);
  slot->SetTargetObject(other);
  Frame(0.02f);
  ExpectNear(slot->Velocity(), 0, 0, 0);
  ExpectNear(slot->AngularVelocity(), 0, 0, 0);
}

TEST_F(TargetCalculatorTest, TheAngularVelocityIsTheTurnsRotationVectorOverTheStep) {
  struct Case {
    const char* name;
    float angle;  // turned between two passes 0.5 s apart
    float expectedZ;
  };
  // The expected rate is the angle over the 0.5 s step: pi / 2 gives pi, and 0.1 gives 0.2.
  const Case cases[] = {
      {"a quarter turn", static_cast<float>(M_PI / 2), static_cast<float>(M_PI)},
      {"no turn", 0.0f, 0.0f},
      {"a small turn", 0.1f, 0.2f},
  };
  const GameObjectHandle ship = Make(true);
  const GameObjectHandle target = Make(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ship(target).world = At(0, 0, 0);
    TargetState* slot = Calculator(ship).GetSlot(1);
    slot->SetTargetObject(target);
    // Records the unturned pose, so that the second pass measures this case's turn alone and
    // nothing of the case before, whose target and slot are the same.
    Frame(0.5f);
    Ship(target).world = TurnedAboutZ(c.angle, oVector4(0, 0, 0, 1));
    Frame(0.5f);
    ExpectNear(slot->AngularVelocity(), 0, 0, c.expectedZ, 1e-3f);
  }
  // No turn has no axis to divide out; the exact comparison would also fail on a NaN.
  EXPECT_EQ(TargetRotationVector(oMatrix33::Identity()).x(), 0.0f);
}

TEST_F(TargetCalculatorTest, AFixedPointStaysExactlyWhereItWasPutAndAHeldPointFollowsItsObject) {
  const GameObjectHandle ship = Make(true);
  const GameObjectHandle target = Make(false);
  TargetCalculatorComponent& calculator = Calculator(ship);
  const oMatrix44 fixed = TurnedAboutZ(0.3f, oVector4(100.25f, -3.5f, 7.125f, 1.0f));
  TargetState* point = calculator.GetSlot(2);
  // The empty handle is what makes this a fixed point: there is no object to follow.
  point->SetFromWorldTransform(GameObjectHandle(), fixed);
  TargetState* held = calculator.GetSlot(3);
  Ship(target).world = At(10, 0, 0);
  // The offset is taken from where the object is now, so the object has to be placed first: (12,
  // 1, 0) - (10, 0, 0) = (2, 1, 0).
  held->SetFromWorldTransform(target, At(12, 1, 0));
  for (int i = 0; i < 3; ++i) Frame(0.02f);
  EXPECT_TRUE(point->IsValid());
  EXPECT_FALSE(point->GetTargetObject().IsSet());
  // Compares bits, not values within a tolerance: passes that rebuilt the matrix with the
  // slightest rounding would fail here.
  EXPECT_EQ(std::memcmp(&point->WorldTransform(), &fixed, sizeof(fixed)), 0);
  // The held point keeps its offset of (2, 1, 0) from the object.
  Ship(target).world = At(20, 5, 0);
  Frame(0.02f);
  ExpectNear(held->WorldTransform().translation, 22, 6, 0);
}

TEST_F(TargetCalculatorTest, ANodeSlotFollowsTheNodeAndAMissingNodeTakesTheObjectsPlace) {
  const GameObjectHandle ship = Make(true);
  const GameObjectHandle target = Make(false);
  TrackedShip& place = Ship(target);
  place.world = At(10, 0, 0);
  place.AddNode("Nose", oVector4(0, 0, 4, 1));
  TargetState* node = Calculator(ship).GetSlot(0);
  node->SetTargetNode(target, "Nose");
  // Holds before any frame has run, so setting the node already works out the slot's place.
  ExpectNear(node->WorldTransform().translation, 10, 0, 4);
  ExpectNear(node->LocalTransform().translation, 0, 0, 4);
  place.world = At(0, 10, 0);
  Frame(0.02f);
  ExpectNear(node->WorldTransform().translation, 0, 10, 4);

  TargetState* missing = Calculator(ship).GetSlot(1);
  // The ship has no node of this name. The slot still takes the target, but with a null node and
  // the object's own place.
  missing->SetTargetNode(target, "Tail");
  EXPECT_EQ(missing->Node(), nullptr);
  ExpectNear(missing->WorldTransform().translation, 0, 10, 0);
}

TEST_F(TargetCalculatorTest, ATargetThatIsNotThereYetClearsTheSlotAndOneThatDiesLeavesItsLastPlace) {
  const GameObjectHandle ship = Make(true);
  TargetState* slot = Calculator(ship).GetSlot(0);
  slot->SetTargetObject(GameObjectHandle());
  EXPECT_FALSE(slot->IsValid());

  const GameObjectHandle target = Make(false);
  Ship(target).world = At(3, 4, 5);
  slot->SetTargetObject(target);
  // Records the target's place while it is alive; this is the place the slot has to keep.
  Frame(0.02f);
  target.KillObject(0);
  PassUntil([&] { return target.GetState() <= NetObjectRecord::kNoObject; });
  // The pass after the death is where the slot lets go of its object and location.
  Frame(0.02f);
  EXPECT_FALSE(slot->GetTargetObject().IsSet());
  EXPECT_EQ(slot->Location(), nullptr);
  ExpectNear(slot->WorldTransform().translation, 3, 4, 5);
  Frame(0.02f);
  ExpectNear(slot->Velocity(), 0, 0, 0);
}

TEST_F(TargetCalculatorTest, ARebaseCarriesTheSlotThroughTheShiftAndDropsItsNode) {
  const GameObjectHandle ship = Make(true);
  const GameObjectHandle target = Make(false);
  Ship(target).world = At(1, 0, 0);
  Ship(target).velocity = oVector4(1, 0, 0, 0);
  Ship(target).AddNode("Nose", oVector4(0, 0, 1, 1));
  TargetState* slot = Calculator(ship).GetSlot(0);
  slot->SetTargetNode(target, "Nose");
  // The node stands at (1, 0, 1). The quarter turn takes that to (0, 1, 1) and the move to (0, 1,
  // 101). The velocity (1, 0, 0) is only turned, to (0, 1, 0). No frame runs afterwards, so these
  // values come from the shift itself.
  const oMatrix44 shift = TurnedAboutZ(static_cast<float>(M_PI / 2), oVector4(0, 0, 100, 1));
  shiftHub_.Run(&shift);
  ExpectNear(slot->WorldTransform().translation, 0, 1, 101);
  ExpectNear(slot->Velocity(), 0, 1, 0);
  EXPECT_EQ(slot->Node(), nullptr);
  ExpectNear(slot->LocalTransform().translation, 0, 0, 1);
}

TEST_F(TargetCalculatorTest, TheCalculatorEmptiesEveryReferenceWhenItGoesAndForgetsThoseThatWent) {
  // Declared outside the block so that they outlive the ship and can be looked at once it has
  // gone.
  TargetCalcRef first, second, third;
  {
    const GameObjectHandle ship = Make(true);
    TargetCalculatorComponent& calculator = Calculator(ship);
    calculator.AcquireSlot(first, 0);
    // A holder acquires into a temporary, assigns it and releases it.
    TargetCalcRef temporary;
    calculator.AcquireSlot(temporary, 1);
    second.Assign(temporary);
    // Releasing the temporary must not take away the slot that `second` was given from it.
    temporary.Release();
    third = second;  // a copy is known as well
    {
      TargetCalcRef gone;
      calculator.AcquireSlot(gone, 3);
      // `first`, `second`, `third` and `gone`; the temporary no longer counts after its release.
      // `gone` leaves the list when its scope ends.
      EXPECT_EQ(calculator.ReferrerCount(), 4u);
    }
    EXPECT_EQ(calculator.ReferrerCount(), 3u);
    EXPECT_TRUE(calculator.IsReferrer(&first) && calculator.IsReferrer(&second) && calculator.IsReferrer(&third));
    EXPECT_EQ(first.state, calculator.GetSlot(0));
    EXPECT_EQ(third.state, calculator.GetSlot(1));
    EXPECT_EQ(first.object, ship);
    ship.KillObject(0);
    objects_.clear();
    PassUntil([&] { return first.calculator == nullptr; });
  }
  for (const TargetCalcRef* ref : {&first, &second, &third}) {
    EXPECT_EQ(ref->calculator, nullptr);
    EXPECT_EQ(ref->state, nullptr);
  }
}

// The owner of the slot activities: the ship's calculator and the
// activity hub.
class SlotActivityOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result passes through void*, which adjusts no base class offsets. The calculator is
  // therefore stored as an ITargetCalculation pointer, converted when it is assigned, and not as
  // the component. Other interfaces give null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ITargetCalculation>()) return calculator;
    if (id == InterfaceIdFor<ActivityUpdateHub>()) return hub;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ITargetCalculation* calculator = nullptr;
  SubscriberHub* hub = nullptr;
  ActivityDataSpan span;
};

TEST_F(TargetCalculatorTest, ARigBoneActivityLooksItsNodeUpOnceWhileTheTargetStaysLive) {
  const GameObjectHandle ship = Make(true);
  const GameObjectHandle target = Make(false);
  TrackedShip& place = Ship(target);
  place.item = &shipItem_;
  place.world = At(0, 5, 0);
  place.AddNode("A_B", oVector4(1, 0, 0, 1));
  Calculator(ship).GetSlot(2)->SetTargetObject(target);

  ArenaDataBlock block;
  SlotActivityOwner owner;
  owner.calculator = &Calculator(ship);
  owner.hub = &activityHub_;
  owner.span = block.Span();
  const uint32_t* words = block.Words({TargetIsKRigBone::kClassKey, block.Text("_B"), 2});
  {
    // In a scope of its own so that the activity is destroyed before the references are counted.
    TargetIsKRigBone activity(&owner, words, 3);
    activity.StartAll();
    EXPECT_EQ(activity.Result().state, Calculator(ship).GetSlot(2));
    for (int i = 0; i < 3; ++i) {
      const float dt = 0.02f;
      activityHub_.Run(&dt);
    }
    EXPECT_EQ(place.lookups["A_B"], 1);
    EXPECT_EQ(activity.Lookups(), 1u);
    // No frame has run yet, so the activity's updates alone moved the slot to the node: (0, 5, 0)
    // + (1, 0, 0).
    ExpectNear(Calculator(ship).GetSlot(2)->WorldTransform().translation, 1, 5, 0);
    place.world = At(0, 9, 0);
    // Only the frame hub runs here: the slot now follows the node without further help from the
    // activity.
    Frame(0.02f);
    ExpectNear(Calculator(ship).GetSlot(2)->WorldTransform().translation, 1, 9, 0);
    activity.StopAll();
  }
  EXPECT_EQ(Calculator(ship).ReferrerCount(), 0u);
}

TEST_F(TargetCalculatorTest, TheTargetFromTargetActivityHoldsBothSlotsAndFinishesAtOnce) {
  const GameObjectHandle ship = Make(true);
  ArenaDataBlock block;
  SlotActivityOwner owner;
  owner.calculator = &Calculator(ship);
  owner.hub = &activityHub_;
  owner.span = block.Span();
  // Copies the bit pattern; a plain conversion would store the number 1 for 1.0f and lose
  // fractions.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  // Slots 3 (byte 4) and 1 (byte 5), list 2 (byte 7); an offset and a
  // rotation vector too short to turn.
  const uint32_t* words =
      block.Words({CalculateTargetFromTarget::kClassKey, 0x02000103u, bits(1), bits(2), bits(3), bits(1e-8f), 0, 0});
  // Declared last, so it is destroyed before the owner, the data block and the ship's handle that
  // it works with.
  CalculateTargetFromTarget activity(&owner, words, 8);
  activity.StartAll();
  EXPECT_EQ(activity.First().state, Calculator(ship).GetSlot(3));
  EXPECT_EQ(activity.Second().state, Calculator(ship).GetSlot(1));
  EXPECT_EQ(Calculator(ship).ReferrerCount(), 2u);
  EXPECT_FLOAT_EQ(activity.Offset().z(), 3.0f);
  // A w of exactly 1 is the quaternion of no turn.
  EXPECT_EQ(activity.Rotation().w(), 1.0f);
  const float dt = 0.02f;
  activityHub_.Run(&dt);
  EXPECT_TRUE(activity.Finished());
  EXPECT_EQ(Calculator(ship).ReferrerCount(), 2u);  // held until it goes
}

}  // namespace
