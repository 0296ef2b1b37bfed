#include "game/weapons/munitions/sm_guidance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/physics/loose_octree_interface.h"
#include "tests/game/weapons/munitions/munition_test_world.h"

namespace sm_guidance_test {

using munition_test::Fields;
using munition_test::MunitionItem;
using munition_test::MunitionLogLines;
using munition_test::MunitionParts;
using munition_test::PartsOwner;
using munition_test::TargetBody;
using weapon_items_test::F32;
using weapon_items_test::U32;

const uint32_t kGuidanceRecord[2] = {0, 0};

// Cruise 125 m/s: the seeker closes at 100 m/s. Turn rate 90°/s.
Fields GuidedFlight(float falloff) {
  return {{12, F32(10.0f)}, {16, F32(1.0f)}, {20, F32(125.0f)}, {28, F32(90.0f)}, {36, F32(falloff)}};
}

// Retarget every second within 5 km, a 30° cone; weights by name.
Fields Seeker(uint32_t lockMode) {
  return {{0, F32(1.0f)},  {4, F32(5000.0f)}, {8, U32(lockMode)}, {12, F32(50.0f)},  {16, F32(10.0f)}, {20, F32(0.0f)},
          {24, F32(0.0f)}, {28, F32(0.01f)},  {32, F32(100.0f)},  {36, F32(-0.01f)}, {40, F32(30.0f)}};
}

// A spatial index that reports its items to every query.
class SpatialIndex final : public ILooseOctree {
 public:
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ILooseOctree>(); }
  OctreeSceneItem* CreateItem(oVector4, oVector4, OctreeItemArgs&) override { return nullptr; }
  void QuerySphere(oVector4, oVector4 radius, IOctreeSceneVisitor* visitor) override {
    ++queries;
    lastRadius = radius.x();
    for (auto& item : items) visitor->Visit(item.get());
  }
  void Add(const GameObjectHandle& object) {
    items.push_back(std::make_unique<OctreeSceneItem>());
    items.back()->handles[0] = object;
  }
  std::vector<std::unique_ptr<OctreeSceneItem>> items;
  int queries = 0;
  float lastRadius = 0.0f;
};

class Guidance : public munition_test::MunitionWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(MunitionItem("Seeker", GuidedFlight(0.5f), Seeker(0)) +
                                  MunitionItem("FullTurn", GuidedFlight(1.0f), Seeker(0)) +
                                  MunitionItem("NoTurnBehind", GuidedFlight(0.0f), Seeker(0)) +
                                  MunitionItem("LockOnce", GuidedFlight(0.5f), Seeker(1)) +
                                  MunitionItem("Blind", GuidedFlight(0.5f), {})));
    global_.Register(InterfaceIdFor<ILooseOctree>(), static_cast<ILooseOctree*>(&index_));
    object_ = Live("Munition", {});
    target_ = Live("Target", {TargetBody::kClassName});
    parts_.steering.guided = true;
    parts_.steering.heading = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  std::unique_ptr<SMGuidance> Make(const char* item) {
    parts_.item = database_->FindItem(item);
    owner_.object = GameObject::FromHandle(object_);
    return std::make_unique<SMGuidance>(&owner_, kGuidanceRecord, 2);
  }
  void TearDown() override {
    parts_ = MunitionParts();  // its handles go before the database
    index_.items.clear();
    MunitionWorld::TearDown();
  }
  MunitionParts parts_;
  PartsOwner owner_{&parts_};
  GameObjectHandle object_, target_;
  SpatialIndex index_;
};

TEST_F(Guidance, TheAimPointLeadsTheTargetByAFractionThatFadesOutAtTwoSeconds) {
  // The target crosses at 60 m/s, `range` ahead; the intercept time at a
  // closing speed of 100 m/s is range / 80.
  struct Case {
    float range, speed, t;
  } cases[] = {
      {40.0f, 60.0f, 0.5f},   // h = 0.75
      {80.0f, 60.0f, 1.0f},   // h = 0.5
      {240.0f, 60.0f, 3.0f},  // no lead beyond 2 s
      {80.0f, 0.0f, 0.8f},    // a still target: its position
      {80.0f, 150.0f, 0.0f},  // no intercept: pure pursuit
  };
  for (const Case& c : cases) {
    TargetBody* target = TargetOf(target_);
    target->position = oVector4(0.0f, 0.0f, c.range, 1.0f);
    target->velocity = oVector4(c.speed, 0.0f, 0.0f, 0.0f);
    parts_.target = target_;
    auto guidance = Make("Seeker");
    guidance->Start();
    guidance->Seeker(0.0f);
    const float h = std::fmax(0.0f, 1.0f - c.t / 2.0f);
    EXPECT_NEAR(guidance->AimPoint().x(), h * c.t * c.speed, 1e-3f) << c.range << " " << c.speed;
    EXPECT_NEAR(guidance->AimPoint().z(), c.range, 1e-3f);
    EXPECT_NEAR(parts_.steering.leadWeight.x(), 1.0f - h, 1e-5f);
    guidance->Stop();
  }
}

TEST_F(Guidance, TheTurnRateFallsTowardTheFalloffForAimPointsBehind) {
  // Heading +Z; the aim point at 90° (+X) or almost straight behind.
  const float kRate = 90.0f * 3.14159265f / 180.0f;
  const float dt = 0.1f;
  struct Case {
    const char* item;
    float aimX, aimZ;
    float turned;  // radians this frame
  } cases[] = {
      {"FullTurn", 100.0f, 0.0f, kRate * dt},             // falloff 1: full rate anywhere
      {"Seeker", 100.0f, 0.0f, kRate * dt * 0.75f},       // falloff 0.5 at 90°: (0 - 1) x 0.25 + 1
      {"NoTurnBehind", 100.0f, 0.0f, kRate * dt * 0.5f},  // falloff 0 at 90°
      {"NoTurnBehind", 1.0f, -100.0f, 0.0f},              // falloff 0 behind: (almost) none
      {"Seeker", 0.0f, 100.0f, 0.0f},                     // dead ahead: nothing to turn
  };
  for (const Case& c : cases) {
    TargetBody* target = TargetOf(target_);
    target->position = oVector4(c.aimX, 0.0f, c.aimZ, 1.0f);
    target->velocity = oVector4::Zero();
    parts_.target = target_;
    parts_.steering.heading = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    auto guidance = Make(c.item);
    guidance->Start();
    guidance->Seeker(0.0f);
    guidance->Steer(dt);
    const oVector4 h = parts_.steering.heading;
    EXPECT_NEAR(std::acos(std::fmin(1.0f, h.z())), c.turned, 2e-4f) << c.item << " " << c.aimZ;
    EXPECT_NEAR(Length3f(h), 1.0f, 1e-5f);
    if (c.turned > 0.0f) {
      EXPECT_GT(h.x(), 0.0f) << c.item;  // toward the aim point
    }
    guidance->Stop();
  }
}

TEST_F(Guidance, SteeringWaitsForAnAcquisitionAndStopsWhenTheMunitionIsUnguided) {
  TargetBody* target = TargetOf(target_);
  target->position = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  // Started without a target: no acquisition, though a target appears.
  auto guidance = Make("Seeker");
  guidance->Start();
  EXPECT_EQ(guidance->Acquisitions(), 0);
  parts_.target = target_;
  guidance->Seeker(0.0f);
  guidance->Steer(0.1f);
  EXPECT_FLOAT_EQ(parts_.steering.heading.z(), 1.0f);
  // A disruption: the munition tumbles at up to the turn rate and flies
  // unguided; the steering leaves the heading alone.
  auto disrupted = Make("Seeker");
  disrupted->Start();
  EXPECT_EQ(disrupted->Acquisitions(), 1);
  parts_.disrupted = true;
  disrupted->Seeker(0.0f);
  EXPECT_FALSE(parts_.steering.guided);
  EXPECT_LE(Length3f(parts_.steering.angularVelocity), 90.0f * 3.14159265f / 180.0f + 1e-5f);
  disrupted->Steer(0.1f);
  EXPECT_FLOAT_EQ(parts_.steering.heading.z(), 1.0f);
}

TEST_F(Guidance, EachRetargetIntervalTheAuthorityRescansForTheBestCandidate) {
  TargetBody* target = TargetOf(target_);
  target->position = oVector4(0.0f, 0.0f, 300.0f, 1.0f);
  target->signatures[1] = 7.0f;
  index_.Add(object_);  // the munition itself: never chosen
  index_.Add(target_);
  auto guidance = Make("Seeker");
  guidance->Start();
  guidance->Seeker(0.5f);  // inside the interval
  EXPECT_EQ(index_.queries, 0);
  guidance->Seeker(0.6f);
  EXPECT_EQ(index_.queries, 1);
  EXPECT_FLOAT_EQ(index_.lastRadius, 5000.0f);
  EXPECT_EQ(parts_.target, target_);
  EXPECT_EQ(guidance->Acquisitions(), 1);
  EXPECT_FLOAT_EQ(guidance->ReferenceSignatures()[1], 7.0f);  // taken from the new target
  // The same best again: nothing changes.
  guidance->Seeker(1.1f);
  EXPECT_EQ(index_.queries, 2);
  EXPECT_EQ(guidance->Acquisitions(), 1);
  // Off the authority nothing is scanned.
  auto remote = Make("Seeker");
  owner_.object = nullptr;
  remote->Start();
  remote->Seeker(5.0f);
  EXPECT_EQ(index_.queries, 2);
}

// The rescan scores its candidates against the target the munition holds:
// that target is never lost to the cone, so a target 60 degrees off the
// heading stays chosen when the sphere holds nothing better.
TEST_F(Guidance, ARescanKeepsTheCurrentTargetOutsideTheCone) {
  TargetOf(target_)->position = oVector4(200.0f * std::sin(1.0471976f), 0.0f, 200.0f * std::cos(1.0471976f), 1.0f);
  index_.Add(object_);
  index_.Add(target_);
  parts_.target = target_;
  auto guidance = Make("Seeker");
  guidance->Start();
  EXPECT_EQ(guidance->Acquisitions(), 1);
  guidance->Seeker(1.1f);
  EXPECT_EQ(index_.queries, 1);
  EXPECT_EQ(parts_.target, target_);
  EXPECT_EQ(guidance->Acquisitions(), 1);
}

TEST_F(Guidance, WithLockModeOneTheFirstChangeOfTheBestCandidateMakesTheMunitionUnguided) {
  parts_.target = target_;  // locked at launch; the scan finds nothing
  auto guidance = Make("LockOnce");
  guidance->Start();
  guidance->Seeker(1.5f);
  EXPECT_EQ(parts_.target, GameObjectHandle());
  EXPECT_EQ(parts_.log, (std::vector<std::string>{"state Unguided"}));
  EXPECT_EQ(guidance->Acquisitions(), 2);
}

constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;

// 200 m away, turned off the +z heading about y.
oVector4 AtDegrees(float degrees) {
  const float a = degrees * kRadiansPerDegree;
  return oVector4(200.0f * std::sin(a), 0.0f, 200.0f * std::cos(a), 1.0f);
}

TEST_F(Guidance, CandidatesOutsideTheConeOrTheMunitionItselfScoreLowest) {
  TargetBody* target = TargetOf(target_);
  target->signatures[0] = 3.0f;
  auto guidance = Make("Seeker");
  guidance->Start();  // no target: references stay 1.0
  const oVector4 p(0.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    oVector4 at;
    bool current;
    float score;
  } cases[] = {
      // -(100 x 0) - (0.01 x 200) + (-0.01 x 200) - 10 x |3 - 1|
      {oVector4(0.0f, 0.0f, 200.0f, 1.0f), false, -24.0f},
      {oVector4(0.0f, 0.0f, -200.0f, 1.0f), false, SMGuidance::kLowest},  // behind
      // The current target is never lost to the cone: -100π - 2 - 2 + 50 - 20.
      {oVector4(0.0f, 0.0f, -200.0f, 1.0f), true, -100.0f * 3.14159265f + 26.0f},
      {AtDegrees(60.0f), true, -100.0f * 60.0f * kRadiansPerDegree + 26.0f},
      // Either side of the 30° edge.
      {AtDegrees(29.99f), false, -100.0f * 29.99f * kRadiansPerDegree - 24.0f},
      {AtDegrees(30.01f), false, SMGuidance::kLowest},
  };
  for (const Case& c : cases) {
    target->position = c.at;
    parts_.target = c.current ? target_ : GameObjectHandle();
    EXPECT_NEAR(guidance->Score(target_, p), c.score, 1e-2f) << c.at.z() << " " << c.current;
  }
  EXPECT_EQ(guidance->Score(object_, p), SMGuidance::kLowest);
  EXPECT_EQ(guidance->Score(GameObjectHandle(), p), SMGuidance::kLowest);
}

TEST_F(Guidance, StartRecordsTheTargetsSignaturesAndASeekerWithoutItsRecordDoesNothing) {
  TargetBody* target = TargetOf(target_);
  target->signatures[0] = 4.0f;
  target->signatures[1] = 5.0f;
  target->signatures[2] = 6.0f;
  parts_.target = target_;
  auto guidance = Make("Seeker");
  guidance->Start();
  EXPECT_FLOAT_EQ(guidance->ReferenceSignatures()[0], 4.0f);
  EXPECT_FLOAT_EQ(guidance->ReferenceSignatures()[2], 6.0f);
  MunitionLogLines lines;
  auto blind = Make("Blind");
  blind->Start();
  blind->Start();
  EXPECT_FALSE(blind->Subscribed());
  EXPECT_EQ(blind->Acquisitions(), 0);
  blind->Seeker(0.0f);
  EXPECT_FLOAT_EQ(blind->AimPoint().z(), 0.0f);
  EXPECT_EQ(lines.CountContaining("SMGuidance: munition Blind has no seeker or flight record"), 1u);
}

}  // namespace sm_guidance_test
