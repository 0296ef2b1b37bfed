/*
 * Exercises the weapon activities that choose a target or set the base aim, using a fake gun in a
 * small world of ship, hardpoint and contacts. An activity is built from a block of 32-bit words
 * that starts with its class key, with floats stored as their bits. A test sets the world's state,
 * runs an update, a search or a start, and reads the result from the gun's aim, the hardpoint or
 * the activity. Candidate scores and weights are checked alone on TargetSearch before the whole
 * automatic search and its hand-over. Steps often build on state left by earlier ones, so their
 * order matters.
 */
#include "game/weapons/firing/small_targetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/weapons/firing/automatic_targetting.h"
#include "tests/game/weapons/firing/gun_fake.h"
#include "tests/game/weapons/firing/ship_world.h"
#include "tests/support/arena_data_block.h"

namespace small_targetting_test {

using firing_fakes::Bits;
using firing_fakes::Gun;

// Radians in one degree. The signature block gives its angles in degrees while the gun's
// maxDeflection is in radians, so 10 degrees is expected as about 0.1745.
constexpr float kDegree = 3.14159265f / 180.0f;

// The hardpoint's gun on the world's hardpoint object, its aim node at the
// ship's origin looking along +z.
class SmallTargetting : public ship_world::World {
 protected:
  // The world comes first because the hardpoint object is asked of it. The gun keeps a plain
  // pointer to node_, which is a member of the fixture so that it lasts through the test body.
  void SetUp() override {
    World::SetUp();
    gun_.object = HardpointObject();
    gun_.aimNode = &node_;
  }
  Gun gun_;
  KinematicOutput node_;
};

TEST_F(SmallTargetting, InheritShipTargetFollowsTheShipsTargetAndPausesWhileOwnedWhenAsked) {
  GameObjectHandle target;
  Make(&target, oVector4(0.0f, 0.0f, 100.0f, 1.0f));
  const uint32_t block[2] = {InheritShipTarget::kClassKey, 1};
  InheritShipTarget inherit(&gun_, block, 2);
  // The selection is in place before the first update, so a targetsSet of 0 can only come from the
  // pause and not from a ship without a target.
  own_->selected = target;
  own_->owned = true;
  inherit.Update(0.1f);
  EXPECT_EQ(gun_.targetsSet, 0);
  own_->owned = false;
  inherit.Update(0.1f);
  EXPECT_TRUE(gun_.aim.target == target);
  // A cleared ship target clears the weapon's.
  own_->selected = GameObjectHandle();
  inherit.Update(0.1f);
  EXPECT_FALSE(gun_.aim.target.IsSet());
  // Without byte 4 the owned flag does not matter.
  const uint32_t always[2] = {InheritShipTarget::kClassKey, 0};
  // The previous step left the gun's target empty, so the target read at the end must have been
  // written by this second activity, although the ship is owned again.
  InheritShipTarget plain(&gun_, always, 2);
  own_->owned = true;
  own_->selected = target;
  plain.Update(0.1f);
  EXPECT_TRUE(gun_.aim.target == target);
}

TEST_F(SmallTargetting, TrackTargetSignatureWidensTheTrackingAngleUpToItsMaximumAndNeverNarrowsIt) {
  GameObjectHandle target;
  // The distance from the origin is sqrt(30² + 40²) = 50, the value the signature query must show
  // further down.
  Make(&target, oVector4(0.0f, 30.0f, 40.0f, 1.0f));
  // Profile ranges 100, 200, 300 and exponent 2; 5 degrees a unit, at
  // most 30.
  const uint32_t block[9] = {TrackTargetSignature::kClassKey,
                             0,
                             0,
                             Bits(100.0f),
                             Bits(200.0f),
                             Bits(300.0f),
                             Bits(2.0f),
                             Bits(5.0f),
                             Bits(30.0f)};
  TrackTargetSignature track(&gun_, block, 9);
  ReadinessReporter reporter;
  EXPECT_TRUE(track.IsReadyToStart(reporter));
  gun_.aim.target = target;
  // About 2.9 degrees, below the first step's 10, so the first update has to widen the angle to
  // pass.
  gun_.aim.maxDeflection = 0.05f;
  struct Step {
    float strength;
    float degrees;
  };
  // The angle is strength times 5 degrees, cut at 30, and is applied only if it is wider than the
  // present one. Strength 2 gives 10; 1 gives 5, so 10 stays; 100 gives 500, cut to 30; 0 gives 0,
  // so 30 stays. Each row relies on the angle left by the row before and cannot be reordered
  // alone.
  const Step steps[] = {{2.0f, 10.0f}, {1.0f, 10.0f}, {100.0f, 30.0f}, {0.0f, 30.0f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.strength);
    own_->strength = step.strength;
    track.Update(0.1f);
    EXPECT_NEAR(gun_.aim.maxDeflection, step.degrees * kDegree, 1e-5f);
  }
  // This has to stop the test when nothing was recorded, as front() on an empty vector is
  // undefined.
  ASSERT_FALSE(own_->distances.empty());
  EXPECT_FLOAT_EQ(own_->distances.front(), 50.0f);
  // Words 3 to 6 of the block reach the signature query unchanged and in order: the three ranges,
  // then the exponent.
  EXPECT_EQ(own_->profile, (std::vector<float>{100.0f, 200.0f, 300.0f, 2.0f}));
  // A target that is not live asks nothing.
  const size_t asked = own_->distances.size();
  gun_.aim.target = GameObjectHandle();
  track.Update(0.1f);
  EXPECT_EQ(own_->distances.size(), asked);
  gun_.rig.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(track.IsReadyToStart(waiting));
}

TEST(SetBaseAimFromInput, TheDemandsTurnTheNeutralAimAboutYThenTheTurnedX) {
  struct Case {
    const char* name;
    float yaw, pitch;
    oVector4 aim;
  };
  const Case cases[] = {
      {"yaw 0.5", 0.5f, 0.0f, oVector4(0.4794255f, 0.0f, 0.8775826f, 0.0f)},
      {"pitch 0.5", 0.0f, 0.5f, oVector4(0.0f, -0.4794255f, 0.8775826f, 0.0f)},
      {"both", 0.5f, 0.5f, oVector4(0.4207355f, -0.4794255f, 0.7701512f, 0.0f)},
      {"none", 0.0f, 0.0f, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const oVector4 aim = SetBaseAimFromInput::AimFor(c.yaw, c.pitch);
    EXPECT_NEAR(aim.x(), c.aim.x(), 1e-5f);
    EXPECT_NEAR(aim.y(), c.aim.y(), 1e-5f);
    EXPECT_NEAR(aim.z(), c.aim.z(), 1e-5f);
  }
}

TEST_F(SmallTargetting, SetBaseAimFromInputScalesThePilotsDemandsEveryFrame) {
  // Pitch scale 0 (byte 4), yaw scale 1 (byte 8).
  const uint32_t block[3] = {SetBaseAimFromInput::kClassKey, Bits(0.0f), Bits(1.0f)};
  SetBaseAimFromInput base(&gun_, block, 3);
  // Each demand sits in the x component of its control vector. The two demands differ and one
  // scale is 0, so swapped scales would show: the aim would then pitch by 0.7 and not yaw at all.
  own_->controls[IShipControl::kDemandYaw] = oVector4(0.5f, 0.0f, 0.0f, 0.0f);
  own_->controls[IShipControl::kDemandPitch] = oVector4(0.7f, 0.0f, 0.0f, 0.0f);
  base.Update(0.1f);
  // The yaw is 0.5 · 1, so x is sin 0.5 and z is cos 0.5. Both are written to three digits here,
  // hence the wider tolerance; y has to be 0 because the pitch demand is multiplied by 0.
  EXPECT_NEAR(gun_.aim.neutral.x(), 0.479f, 1e-3f);
  EXPECT_NEAR(gun_.aim.neutral.y(), 0.0f, 1e-6f);
  EXPECT_NEAR(gun_.aim.neutral.z(), 0.878f, 1e-3f);
}

// A hardpoint object's hardpoint, for machines on the objects below it.
class ParentHardpoint final : public ComponentBase, public IHardpoint {
 public:
  ParentHardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Publishing the component as IHardpoint lets the activity find it from an object further down,
  // and lets the test fetch it through the object's handle.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, this, clearing);
  }
  int32_t GetDeployState() const override { return deploy; }
  void SetDeployState(int32_t state) override { deploy = state; }
  int32_t deploy = kDeployFolded;
};

// An activity owner on an object, with no services of its own (a machine
// on an object that registers no hardpoint).
class BareOwner final : public IActivityOwner {
 public:
  explicit BareOwner(GameObject* object) : object_(object) {}
  GameObject* GetGameObject() const override { return object_; }
  // With null for each interface id the activity finds no hardpoint on the owner itself and has to
  // go by the owner's object.
  void* LookupInterface(InterfaceId) const override { return nullptr; }

 private:
  GameObject* object_;
};

// The component type is a member so that it exists while the test creates an object by the same
// name, "ParentHardpoint". Each case brings its own gun, so the fixture needs only the plain
// world.
class HardpointUnitState : public ship_world::World {
 protected:
  ComponentType<ParentHardpoint> hardpointType_{"ParentHardpoint", 4};
};

// The unit state goes to the owner's own hardpoint, else to the nearest
// one above the owner's object: the machine of a hardpoint's aiming rig
// moves the hardpoint from 2 to 3 and back to 0.
TEST_F(HardpointUnitState, StartingSetsTheOwnersHardpointOrTheOneItHangsBelow) {
  // Builds the chain ship, hardpoint object, aiming rig. Starting from the rig, the hardpoint is
  // one step up; starting from the ship, which is above it, the hardpoint must not be found.
  const GameObjectHandle hardpoint = Create("ParentHardpoint", ship_);
  objects_.push_back(hardpoint);
  const GameObjectHandle aimingRig = Create("", hardpoint);
  objects_.push_back(aimingRig);
  auto* above = static_cast<ParentHardpoint*>(hardpoint.GetInterfacePlain<IHardpoint>());
  ASSERT_NE(above, nullptr);
  struct Case {
    const char* name;
    bool ownHardpoint;    // the owner answers a hardpoint itself
    bool belowHardpoint;  // the owner's object hangs below the hardpoint object
    uint32_t state;
    int32_t own, parent;  // the deploy states afterwards
  };
  // State 3 ends as kDeployActive and 0 as kDeployFolded. Both hardpoints start at
  // kDeployMovingOut, a value no row writes, so finding it afterwards means that hardpoint was not
  // touched. In the second row both are reachable and only the gun's changes.
  const Case cases[] = {
      {"own hardpoint, active", true, false, 3, kDeployActive, kDeployMovingOut},
      {"own hardpoint wins over the parent's", true, true, 0, kDeployFolded, kDeployMovingOut},
      {"aiming rig deployed", false, true, 3, kDeployMovingOut, kDeployActive},
      {"aiming rig retracted", false, true, 0, kDeployMovingOut, kDeployFolded},
      {"no hardpoint anywhere", false, false, 3, kDeployMovingOut, kDeployMovingOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gun gun;
    gun.deploy = kDeployMovingOut;
    // The parent hardpoint is shared by the cases, so it is put back each time; otherwise a row
    // would see the state written by an earlier one.
    above->deploy = kDeployMovingOut;
    gun.object = GameObject::FromHandle(c.belowHardpoint ? aimingRig : ship_);
    BareOwner bare(gun.object);
    // Gun and BareOwner are unrelated classes, so one branch is cast to the common interface for
    // the conditional to have a type. Both owners stand on the same object and differ in what
    // their interface lookup answers.
    IActivityOwner* owner = c.ownHardpoint ? static_cast<IActivityOwner*>(&gun) : &bare;
    const uint32_t block[2] = {SetHardpointUnitState::kClassKey, c.state};
    SetHardpointUnitState activity(owner, block, 2);
    activity.Start();
    EXPECT_EQ(gun.deploy, c.own);
    EXPECT_EQ(above->deploy, c.parent);
  }
}

// --- AutomaticTargetting -------------------------------------------------------

TargetSearch PlainSearch(float range) {
  // Everything but the range keeps the defaults of TargetSearch; a test then sets the joint, frame
  // or lead it is about.
  TargetSearch search;
  search.range = range;
  return search;
}

TEST(TargetSearch, RangeArcAndAngleDecideTheScore) {
  struct Case {
    const char* name;
    oVector4 point;
    bool accepted;
    float score;
  };
  const float limit = 0.5f;  // the yaw joint's arc: ±0.5 rad
  // The range is inclusive: 1000 passes and 1000.5 does not. A point half a metre away is refused
  // though it lies straight ahead, so there is a near limit too. An accepted point scores its
  // angle from the axis in radians, so smaller is better; the score of a refused row is not
  // compared.
  const Case cases[] = {
      {"half a metre away", oVector4(0.0f, 0.0f, 0.5f, 1.0f), false, 0.0f},
      {"exactly at the range", oVector4(0.0f, 0.0f, 1000.0f, 1.0f), true, 0.0f},
      {"past the range", oVector4(0.0f, 0.0f, 1000.5f, 1.0f), false, 0.0f},
      {"0.3 rad aside", oVector4(100.0f * std::sin(0.3f), 0.0f, 100.0f * std::cos(0.3f), 1.0f), true, 0.3f},
      {"outside the yaw arc", oVector4(100.0f * std::sin(0.6f), 0.0f, 100.0f * std::cos(0.6f), 1.0f), false, 0.0f},
      {"behind", oVector4(0.0f, 0.0f, -100.0f, 1.0f), false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetSearch search = PlainSearch(1000.0f);
    search.yaw = AimJoint{0.0f, -limit, limit};
    // No accepted row expects -1, so a call that accepts a point without writing its score fails
    // the comparison below.
    float score = -1.0f;
    oVector4 led;
    EXPECT_EQ(search.Score(c.point, oVector4::Zero(), &score, &led), c.accepted);
    if (c.accepted) {
      EXPECT_NEAR(score, c.score, 1e-5f);
    }
  }
}

TEST(TargetSearch, TheArcCentreTurnsTheScoresAxisAndTheLeadMovesTheAimPoint) {
  TargetSearch search = PlainSearch(2000.0f);
  search.arcFrame = TargetSearch::ArcFrame(search.weaponFrame, 0.3f, 0.2f);
  // The unit vector 0.3 rad aside and 0.2 rad up, about (0.290, 0.199, 0.936). Its w is 0, so
  // adding 100 times it to the origin, whose w is 1, still gives a point.
  const oVector4 centre(std::sin(0.3f) * std::cos(0.2f), std::sin(0.2f), std::cos(0.3f) * std::cos(0.2f), 0.0f);
  float score = -1.0f;
  oVector4 led;
  // The point lies about 0.36 rad off the weapon's own z axis, yet scores 0, because the angle is
  // taken from the centre of the arc.
  ASSERT_TRUE(search.Score(oVector4(0.0f, 0.0f, 0.0f, 1.0f) + centre * oVector4::Splat(100.0f), oVector4::Zero(),
                           &score, &led));
  EXPECT_NEAR(score, 0.0f, 1e-3f);
  // A target crossing at 50 m/s, 500 m ahead, led at 500 m/s: the aim point
  // moves by the crossing over the flight time (about 1 s).
  search.arcFrame = oMatrix44::Identity();
  search.leadSpeed = 500.0f;
  ASSERT_TRUE(search.Score(oVector4(0.0f, 0.0f, 500.0f, 1.0f), oVector4(50.0f, 0.0f, 0.0f, 0.0f), &score, &led));
  // Shot and target meet when (500t)² = 500² + (50t)², which gives t of about 1.005 s and a lead
  // of about 50.25 m. The score is the angle to that led point, about 0.100 rad; the target's
  // present position would score 0.
  const float time = 500.0f / std::sqrt(500.0f * 500.0f - 50.0f * 50.0f);
  EXPECT_NEAR(led.x(), 50.0f * time, 1e-2f);
  EXPECT_NEAR(score, std::atan2(50.0f * time, 500.0f), 1e-4f);
}

// The weight favours a candidate when above 1 and the best so far when below 1. The two sides of a
// pair are reciprocals, 2 and 0.5 or 3 and a third, so the outcome does not depend on which of the
// two is met first. A weight of 0 counts as 1, since 0 has no reciprocal.
TEST(TargetSearch, TheWeightsOfTheCurrentTargetAndOfMunitions) {
  struct Case {
    const char* name;
    float currentWeight, munitionWeight;
    bool weighMunitions, isCurrent, bestIsCurrent, isMunition, bestIsMunition;
    float weight;
  };
  const Case cases[] = {
      {"a stranger", 2.0f, 1.0f, false, false, false, false, false, 1.0f},
      {"the current target", 2.0f, 1.0f, false, true, false, false, false, 2.0f},
      {"facing the current target", 2.0f, 1.0f, false, false, true, false, false, 0.5f},
      {"weight 0 reads as 1", 0.0f, 1.0f, false, true, false, false, false, 1.0f},
      {"a missile facing a ship", 1.0f, 3.0f, true, false, false, true, false, 3.0f},
      {"a ship facing a missile", 1.0f, 3.0f, true, false, false, false, true, 1.0f / 3.0f},
      {"a missile not weighed", 1.0f, 3.0f, false, false, false, true, false, 1.0f},
      {"munition weight 0 reads as 1", 1.0f, 0.0f, true, false, false, true, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetSearch search;
    search.currentWeight = c.currentWeight;
    search.munitionWeight = c.munitionWeight;
    search.weighMunitions = c.weighMunitions;
    EXPECT_FLOAT_EQ(search.Weight(c.isCurrent, c.bestIsCurrent, c.isMunition, c.bestIsMunition), c.weight);
  }
}

// Automatic targetting of range 1000 admitting ship classes 0 and 33 (bit
// 1), the current target weighed 2; with `munitions` the second contact
// set too, a munition weighed 3.
class AutomaticTargettingTest : public SmallTargetting {
 protected:
  // The gun gets the data block's span because the activity's block refers to its class table by
  // an arena offset.
  void SetUp() override {
    SmallTargetting::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    gun_.span = data_->Span();
  }
  // Undone in reverse order: the activity was built from words in the data block and on the gun,
  // so it goes before both the block and the world.
  void TearDown() override {
    activity_.reset();
    data_.reset();
    SmallTargetting::TearDown();
  }
  // Replaces the activity held by the fixture, so a pointer from an earlier call dangles and any
  // current target is forgotten. This overload also hides the world's Make, which is why ShipAt
  // has to name World::Make.
  AutomaticTargetting* Make(bool munitions) {
    const uint32_t classes = ResourceArena::Get()->OffsetOf(data_->Words({0, 33}));
    const uint32_t* block = data_->Words(
        {AutomaticTargetting::kClassKey, Bits(1000.0f), Bits(2.0f), classes, 2, 0, munitions ? 1u : 0u, Bits(3.0f)});
    activity_ = std::make_unique<AutomaticTargetting>(&gun_, block, 8);
    return activity_.get();
  }
  // A ship at an angle (radians, about y) and distance from the weapon.
  ship_world::Other* ShipAt(GameObjectHandle* out, float angle, float distance = 500.0f, bool munition = false) {
    return World::Make(out, oVector4(distance * std::sin(angle), 0.0f, distance * std::cos(angle), 1.0f), munition);
  }
  // With an identity weapon frame the angles given to ShipAt are angles from the weapon's axis,
  // and so the scores directly.
  void Search() { activity_->Search(*own_, oMatrix44::Identity(), oVector4::Zero()); }

  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<AutomaticTargetting> activity_;
};

// Class 0 sets bit 0 and class 33 sets bit 33 mod 32 = 1, so the mask is 1 | 2 = 3. The lead speed
// is worked out on each call from the weapon's present kind, so one activity serves all three
// rows.
TEST_F(AutomaticTargettingTest, TheClassTableMakesTheMaskAndTheLeadFollowsTheWeaponKind) {
  AutomaticTargetting* activity = Make(false);
  EXPECT_EQ(activity->ClassMask(), 0x3u);
  struct Case {
    uint32_t kind;
    float speed;
  };
  for (const Case& c : {Case{2, 0.0f}, Case{8, 0.0f}, Case{4, 500.0f}}) {
    SCOPED_TRACE(c.kind);
    gun_.kindBits = c.kind;
    EXPECT_FLOAT_EQ(activity->LeadSpeed(), c.speed);
  }
}

TEST_F(AutomaticTargettingTest, TheCurrentTargetIsKeptUntilARivalLiesAtHalfItsAngle) {
  AutomaticTargetting* activity = Make(false);
  GameObjectHandle first;
  GameObjectHandle rival;
  ShipAt(&first, 0.2f);
  ship_world::Other* moving = ShipAt(&rival, 0.15f);
  Search();
  ASSERT_TRUE(activity->CurrentTarget() == rival);  // no current target: the smaller angle
  // Now the rival is the current target; the first must come within half
  // its angle to take over.
  moving->position = oVector4(500.0f * std::sin(0.3f), 0.0f, 500.0f * std::cos(0.3f), 1.0f);
  Search();
  EXPECT_TRUE(activity->CurrentTarget() == rival);  // 0.2 is above 0.15
  // Half of 0.41 is 0.205, just above the first ship's 0.2, so it takes over now. By the smaller
  // angle alone it would have done so at 0.3 already; the weight of 2 keeps the target from
  // flickering between near equals.
  moving->position = oVector4(500.0f * std::sin(0.41f), 0.0f, 500.0f * std::cos(0.41f), 1.0f);
  Search();
  EXPECT_TRUE(activity->CurrentTarget() == first);
  // The aim offset is the point in the target's own frame: its origin.
  EXPECT_NEAR(Length3f(activity->AimOffset()), 0.0f, 1e-3f);
}

TEST_F(AutomaticTargettingTest, ShipsOfOtherClassesDestroyedShipsAndMunitionsAreLeftOutUnlessAsked) {
  AutomaticTargetting* activity = Make(false);
  GameObjectHandle stranger;
  GameObjectHandle wreck;
  GameObjectHandle missile;
  ShipAt(&stranger, 0.2f)->classBit = 4;
  // The wreck has the smallest angle of the three and would win if destroyed ships were
  // candidates.
  ShipAt(&wreck, 0.01f)->destroyed = true;
  ship_world::Other* munition = ShipAt(&missile, 0.12f, 500.0f, true);
  Search();
  EXPECT_FALSE(activity->CurrentTarget().IsSet());
  // With the second set every live contact is a candidate, unfiltered;
  // against a ship at 0.05 rad the missile wins with its weight of 3 up to
  // 0.15 rad.
  activity = Make(true);
  GameObjectHandle ship;
  ShipAt(&ship, 0.05f);
  // At 0.3 rad the wreck is behind both the ship at 0.05 and the missile at 0.12, so it cannot
  // decide the outcome. The missile wins because 0.12 is below 3 · 0.05 = 0.15.
  static_cast<ship_world::Other*>(wreck.GetInterfacePlain<ILocation>())->position =
      oVector4(500.0f * std::sin(0.3f), 0.0f, 500.0f * std::cos(0.3f), 1.0f);
  Search();
  EXPECT_TRUE(activity->CurrentTarget() == missile);
  munition->position = oVector4(500.0f * std::sin(0.16f), 0.0f, 500.0f * std::cos(0.16f), 1.0f);
  // A new activity has no current target. The old one holds the missile, whose extra weight as the
  // current target would blur the limit of 0.15 that 0.16 is meant to cross.
  activity = Make(true);
  Search();
  EXPECT_TRUE(activity->CurrentTarget() == ship);
}

TEST_F(AutomaticTargettingTest, TheHandOverDropsADistantTargetAndFallsBackToTheReplicatedOne) {
  AutomaticTargetting* activity = Make(false);
  GameObjectHandle near;
  ship_world::Other* ship = ShipAt(&near, 0.0f, 800.0f);
  Search();
  ASSERT_TRUE(activity->CurrentTarget() == near);
  activity->HandOver(oMatrix44::Identity());
  EXPECT_TRUE(gun_.aim.target == near);
  EXPECT_TRUE(gun_.aim.pointSet);
  // Out of range: dropped; the weapon's replicated target is given with a
  // zero aim point.
  GameObjectHandle other;
  // No search runs after this ship is added, so the hand-over can only get it from the gun's
  // replicated target.
  ShipAt(&other, 1.0f, 100.0f);
  gun_.replicatedTarget = other;
  ship->position = oVector4(0.0f, 0.0f, 1200.0f, 1.0f);
  // Emptied so that the target read below is the work of the second hand-over.
  gun_.aim.target = GameObjectHandle();
  activity->HandOver(oMatrix44::Identity());
  EXPECT_FALSE(activity->CurrentTarget().IsSet());
  EXPECT_TRUE(gun_.aim.target == other);
  EXPECT_NEAR(Length3f(gun_.aim.targetPoint), 0.0f, 1e-6f);
  // Without authority (no object) the update hands nothing over.
  Gun loose;
  loose.aimNode = &node_;
  const uint32_t block[8] = {AutomaticTargetting::kClassKey, Bits(1000.0f), Bits(2.0f), 0, 0, 0, 0, 0};
  AutomaticTargetting unowned(&loose, block, 8);
  unowned.UpdateContacts(0.1f);
  EXPECT_EQ(loose.targetsSet, 0);
}

// Compares each constant key with the hash worked out from the class name at run time, so a
// renamed class or mistyped key shows up here.
TEST(FiringActivityKeys, TheTargettingAndAimClassesAreTheirLowerCaseNameHashes) {
  struct Row {
    const char* name;
    uint32_t key;
  };
  const Row rows[] = {{AutomaticTargetting::kClassName, AutomaticTargetting::kClassKey},
                      {InheritShipTarget::kClassName, InheritShipTarget::kClassKey},
                      {TrackTargetSignature::kClassName, TrackTargetSignature::kClassKey},
                      {SetBaseAimFromInput::kClassName, SetBaseAimFromInput::kClassKey},
                      {SetHardpointUnitState::kClassName, SetHardpointUnitState::kClassKey},
                      {PickTargetInfront::kClassName, PickTargetInfront::kClassKey}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassKeyOf(row.name), row.key);
  }
}

}  // namespace small_targetting_test
