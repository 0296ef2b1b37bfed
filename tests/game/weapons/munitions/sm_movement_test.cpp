/*
 * Checks a munition's flight from arming to its end: the fuse clock, the velocity it commands,
 * braking after burnout, and the swept path that detects hits. Most tests call FuseClock, Flight
 * or Sweep directly and read the results from shared munition parts, whose log lists impacts and
 * endings in order. One test goes through Start and Stop instead, running the early and substep
 * hubs to prove the subscriptions. The sweep tests add a real physics world holding one sphere,
 * and also run a sweep from inside the world's own step, where the world lock is already held.
 */
#include "game/weapons/munitions/sm_movement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/surface_names.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "tests/game/quiet_physics_system.h"
#include "tests/game/weapons/munitions/munition_test_world.h"

namespace sm_movement_test {

using munition_test::Fields;
using munition_test::MunitionItem;
using munition_test::MunitionLogLines;
using munition_test::MunitionParts;
using munition_test::PartsOwner;
using weapon_items_test::F32;
using weapon_items_test::U32;

// The creation record: its first word, then the early and physics list ids.
const uint32_t kMovementRecord[4] = {0, 0, 0, 0};

// The physics system of the munition's location: its world.
class WorldPhysics final : public QuietPhysicsSystem {
 public:
  oPhysics::World* GetWorld() const override { return world; }
  oPhysics::World* world = nullptr;
};

// A struck body's owner: the game object it belongs to (none: world
// geometry).
class SweepOwner final : public PhysicsBodyOwner {
 public:
  void* LookupBodyInterface(InterfaceId id) const override {
    // The munition answers for its own interface before the game object is asked, so a test can
    // make the struck body belong to the very munition that sweeps.
    if (munition != nullptr && id == InterfaceIdFor<IMunition>()) return munition;
    GameObject* found = GameObject::FromHandle(object);
    return found != nullptr ? found->LookupInterface(id) : nullptr;
  }
  oStringA OwnerName() const override { return oStringA("SweepOwner"); }
  GameObjectHandle object;
  // The munition whose body this is (null: none).
  IMunition* munition = nullptr;
};

// Builds a flight record from byte offsets. Cruise speed 100, turn rate 90 and falloff 0.5 are the
// same for all items, so they differ only in the arguments: arming time, lifetime once armed, end
// mode, burn limit and blend time.
Fields Flight(float arming, float lifetime, uint32_t endMode, float burnLimit, float blend) {
  return {{0, F32(arming)},  {4, F32(lifetime)}, {8, U32(endMode)}, {12, F32(burnLimit)}, {16, F32(1.0f)},
          {20, F32(100.0f)}, {24, F32(blend)},   {28, F32(90.0f)},  {36, F32(0.5f)}};
}

class Movement : public munition_test::MunitionWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Selfish and Blaster differ only in end mode. Burnt has a burn limit of zero, so its engine
    // is out from the first Flight call. Dumb and Dumber have no flight record, and the last
    // argument of Fused makes it contact-fused.
    ASSERT_NO_FATAL_FAILURE(Start(MunitionItem("Selfish", Flight(0.1f, 0.0f, 0, 10.0f, 0.0f), {}) +
                                  MunitionItem("Blaster", Flight(0.1f, 0.0f, 1, 10.0f, 0.0f), {}) +
                                  MunitionItem("Blended", Flight(0.0f, 5.0f, 0, 10.0f, 1.0f), {}) +
                                  MunitionItem("Burnt", Flight(0.0f, 5.0f, 0, 0.0f, 0.0f), {}) +
                                  MunitionItem("Dumb", {}, {}) + MunitionItem("Dumber", {}, {}) +
                                  MunitionItem("Fused", Flight(0.0f, 5.0f, 0, 10.0f, 0.0f), {}, 1, 1)));
    global_.Register(InterfaceIdFor<IPhysicsSystem>(), static_cast<IPhysicsSystem*>(&physics_));
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &early_);
    global_.Register(InterfaceIdFor<IPhysicsSubstepHub>(), &substepProvider_);
    object_ = Live("Munition", {});
  }
  std::unique_ptr<SMMovement> Make(const char* item, bool authority = true) {
    parts_.item = database_->FindItem(item);
    // A null object stands for a machine without authority. The item lives in the shared parts, so
    // a later Make also changes it for movements made earlier.
    owner_.object = authority ? GameObject::FromHandle(object_) : nullptr;
    return std::make_unique<SMMovement>(&owner_, kMovementRecord, 4);
  }
  WorldPhysics physics_;
  SubscriberHub early_;
  SubscriberHub substep_;
  // Declared after substep_, so the hub it refers to is built first and destroyed last.
  IPhysicsSubstepHub substepProvider_{substep_};
  void TearDown() override {
    parts_ = MunitionParts();  // its item handle goes before the database
    MunitionWorld::TearDown();
  }
  MunitionParts parts_;
  PartsOwner owner_{&parts_};
  GameObjectHandle object_;
};

TEST_F(Movement, TheMunitionRecordAndItsSubRecordsReadFromTheItem) {
  MunitionFlightData flight;
  const MunitionItemRecord record(database_->FindItem("Blended"));
  ASSERT_TRUE(record.IsPresent());
  // The item was built without naming a guidance kind, so this 1 is the default of MunitionItem.
  EXPECT_EQ(record.Word(MunitionLayout::kGuidanceKind), 1u);
  ASSERT_TRUE(record.Flight(&flight));
  EXPECT_FLOAT_EQ(flight.armedLifetime, 5.0f);
  EXPECT_FLOAT_EQ(flight.cruiseSpeed, 100.0f);
  EXPECT_FLOAT_EQ(flight.launchBlendTime, 1.0f);
  EXPECT_FLOAT_EQ(flight.turnRateDegrees, 90.0f);
  EXPECT_FLOAT_EQ(flight.turnFalloff, 0.5f);
  MunitionSeekerData seeker;
  // The item's seeker fields were left empty, and an empty sub-record reads as absent rather than
  // as zeros.
  EXPECT_FALSE(record.Seeker(&seeker));
  EXPECT_FALSE(MunitionItemRecord(database_->FindItem("Dumb")).Flight(&flight));
  EXPECT_FALSE(MunitionItemRecord(ItemHandle()).IsPresent());
}

TEST_F(Movement, AZeroLifetimeEndsTheFlightInTheFrameAfterArmingByTheEndMode) {
  struct Case {
    const char* item;
    bool authority;
    const char* end;  // null: never ends
  } cases[] = {
      {"Selfish", true, "self-destruct"},
      {"Blaster", true, "explode"},
      {"Selfish", false, nullptr},  // only the authority ends the flight
  };
  for (const Case& c : cases) {
    parts_ = MunitionParts();
    auto movement = Make(c.item, c.authority);
    const float dt = 0.05f;
    movement->FuseClock(dt);  // age 0.05: not armed
    EXPECT_FALSE(parts_.fuse.armed) << c.item;
    // Doubling 0.05 is exact in floating point, so the age equals the arming time of 0.1; reaching
    // it is enough to arm.
    movement->FuseClock(dt);  // age 0.1: armed
    EXPECT_TRUE(parts_.fuse.armed) << c.item;
    EXPECT_TRUE(parts_.log.empty()) << c.item;
    // Arming and ending never share a call: the lifetime of zero is checked only now, in the call
    // after the one that armed.
    movement->FuseClock(dt);  // the lifetime has run
    if (c.end == nullptr) {
      EXPECT_TRUE(parts_.log.empty());
      EXPECT_FALSE(movement->Finished());
      // Without authority the clock keeps counting and reaches 0.15, while on the authority it
      // stays at the 0.1 where the flight ended.
      EXPECT_NEAR(parts_.fuse.age, 0.15f, 1e-6f);
      continue;
    }
    ASSERT_EQ(parts_.log.size(), 1u) << c.item;
    EXPECT_EQ(parts_.log[0], c.end) << c.item;
    EXPECT_TRUE(movement->Finished());
    EXPECT_NEAR(parts_.fuse.age, 0.1f, 1e-6f);  // the clock stopped
    // A finished movement ignores the clock, so the end is not logged a second time.
    movement->FuseClock(dt);
    EXPECT_EQ(parts_.log.size(), 1u) << c.item;
  }
}

TEST_F(Movement, TheVelocityBlendsFromTheLaunchVelocityAndTheNoseFollowsIt) {
  struct Case {
    const char* item;
    float expectedBlend;
  } cases[] = {
      {"Selfish", 0.0f},   // no blend time: the commanded velocity at once
      {"Blended", 0.75f},  // a quarter of its second
  };
  for (const Case& c : cases) {
    parts_ = MunitionParts();
    parts_.steering.heading = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    parts_.steering.cruiseSpeed = 100.0f;
    parts_.steering.launchVelocity = oVector4(0.0f, 0.0f, 40.0f, 0.0f);
    auto movement = Make(c.item);
    // The blend is 1 - 0.25 / 1 = 0.75 for Blended, giving 100 x 0.25 = 25 along y and 40 x 0.75 =
    // 30 along z. With no blend time the launch velocity counts for nothing from the first call.
    movement->Flight(0.25f);
    const oVector4 v = parts_.body->linearVelocity;
    EXPECT_NEAR(v.y(), 100.0f * (1.0f - c.expectedBlend), 1e-3f) << c.item;
    EXPECT_NEAR(v.z(), 40.0f * c.expectedBlend, 1e-3f) << c.item;
    // The forward axis points along the commanded direction.
    EXPECT_NEAR(parts_.body->transform.rows[2].y(), 1.0f, 1e-5f) << c.item;
    EXPECT_NEAR(Dot3f(parts_.body->transform.rows[0], parts_.body->transform.rows[2]), 0.0f, 1e-5f) << c.item;
    // Turning the nose from +Z to +Y is a rotation about x, so the x axis must come out unchanged.
    EXPECT_NEAR(parts_.body->transform.rows[0].x(), 1.0f, 1e-5f) << c.item << ": turned without a roll";
    EXPECT_NEAR(parts_.steering.burnAccumulator, 0.25f, 1e-6f);
    EXPECT_EQ(parts_.engineOffs, 0);
  }
}

// The deceleration is the smaller of 350 and speed / dt. At 1000 m/s over 0.02 s the quotient is
// 50000, so the cap applies and the frame sheds 7 m/s; at 0.5 m/s it is 25, just enough to stop
// within the frame.
TEST_F(Movement, ABurntOutMunitionBrakesByAtMost350AndSelfDestructsAtRest) {
  struct Case {
    float speed, dt, deceleration;
  } cases[] = {
      {1000.0f, 0.02f, 350.0f},  // capped: sheds 350 m/s a second
      {0.5f, 0.02f, 25.0f},      // stops within the frame
  };
  for (const Case& c : cases) {
    parts_ = MunitionParts();
    auto movement = Make("Burnt");
    parts_.body->linearVelocity = oVector4(c.speed, 0.0f, 0.0f, 0.0f);
    parts_.body->force = oVector4::Zero();
    movement->Flight(c.dt);
    EXPECT_EQ(parts_.engineOffs, 1);
    EXPECT_NEAR(parts_.body->force.x(), -parts_.body->mass * c.deceleration, 1e-3f) << c.speed;
    EXPECT_NEAR(parts_.body->force.y(), 0.0f, 1e-6f);
    // Even the force that will stop the munition does not end it; the end comes in a later call
    // that finds it at rest.
    EXPECT_TRUE(parts_.log.empty()) << c.speed;
  }
  // At rest: where it stopped is where it ends.
  parts_ = MunitionParts();
  auto movement = Make("Burnt");
  parts_.transform.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  movement->Flight(0.02f);
  EXPECT_EQ(parts_.log, (std::vector<std::string>{"self-destruct"}));
  EXPECT_FLOAT_EQ(parts_.endTransform.translation.x(), 7.0f);
  // At rest there is no motion to brake, so no force is applied.
  EXPECT_FLOAT_EQ(parts_.body->force.x(), 0.0f);
}

TEST_F(Movement, StartRunsTheFuseClockEarlyAndTheFlightInThePhysicsPhaseUntilStop) {
  auto movement = Make("Blended");
  parts_.steering.cruiseSpeed = 100.0f;
  parts_.steering.heading = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  const float dt = 0.1f;
  // The step carries its own time, so the burn accumulator grows by 0.1 per substep independently
  // of the early hub's argument.
  const PhysicsStepArgument step{0.1f, nullptr};
  early_.Run(&dt);  // not started: not listed
  EXPECT_FLOAT_EQ(parts_.fuse.age, 0.0f);
  movement->Start();
  ASSERT_TRUE(movement->Subscribed());
  for (int i = 0; i < 2; ++i) {
    early_.Run(&dt);
    substep_.Run(&step);
  }
  EXPECT_NEAR(parts_.fuse.age, 0.2f, 1e-6f);
  EXPECT_NEAR(parts_.steering.burnAccumulator, 0.2f, 1e-6f);
  // Stop has to leave both hubs: after it, neither the fuse age nor the burn time may move.
  movement->Stop();
  early_.Run(&dt);
  substep_.Run(&step);
  EXPECT_NEAR(parts_.fuse.age, 0.2f, 1e-6f);
  EXPECT_NEAR(parts_.steering.burnAccumulator, 0.2f, 1e-6f);
}

TEST_F(Movement, AMunitionWithoutAFlightRecordDoesNothingAndSaysSoOncePerItem) {
  MunitionLogLines lines;
  auto first = Make("Dumb");
  first->Start();
  EXPECT_FALSE(first->Subscribed());
  first->FuseClock(1.0f);
  first->Flight(1.0f);
  EXPECT_FLOAT_EQ(parts_.fuse.age, 0.0f);
  EXPECT_FLOAT_EQ(parts_.body->linearVelocity.x(), 0.0f);
  // A second activity for the same item adds no line, so the memory of what was reported must
  // outlast a single activity object.
  auto second = Make("Dumb");
  second->Start();
  auto other = Make("Dumber");
  other->Start();
  EXPECT_EQ(lines.CountContaining("SMMovement: munition Dumb has no flight record"), 1u);
  EXPECT_EQ(lines.CountContaining("SMMovement: munition Dumber has no flight record"), 1u);
  first->Stop();  // never started: nothing to leave
  EXPECT_FALSE(first->Subscribed());
}

}  // namespace sm_movement_test

namespace sm_movement_test {

// Another munition, with the launcher the test gives it.
class SiblingMunition final : public ComponentBase, public IMunition {
 public:
  static constexpr const char* kClassName = "SweepTestSibling";
  SiblingMunition(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMunition>(registry, static_cast<IMunition*>(this), clearing);
  }
  uint8_t GetFlag() const override { return 1; }
  GameObjectHandle GetLauncher() const override { return launcher; }
  // Empty until a test assigns it, which is possible only once the object is live and its
  // interface can be fetched.
  GameObjectHandle launcher;
};

// A 5 m sphere 50 m ahead of a munition flying along +Z.
class Sweep : public Movement {
 protected:
  void SetUp() override {
    // The world is built and handed to the physics service before the base SetUp registers that
    // service.
    oPhysics::World::Params params;
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    physics_.world = world_.get();
    Movement::SetUp();
    auto* sphere = new oPhysics::SphereShape(5.0f);
    sphere->material = SurfaceIds::Make(0, 1);
    ball_.SetShape(sphere, oMatrix44::Identity());
    // The body keeps the shape from here on; the test gives up the reference it got from creating
    // it.
    sphere->Release();
    ball_.transform.translation = oVector4(0.0f, 0.0f, 50.0f, 1.0f);
    PhysicsBodies::SetOwner(&ball_, &ballOwner_);
    oPhysics::Body* b = &ball_;
    world_->AddBodies(&b, 1);
    world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  }
  void TearDown() override {
    oPhysics::Body* b = &ball_;
    // The ball is a member of the fixture and outlives the world, so it has to leave the world
    // before the world is destroyed.
    world_->RemoveBodies(&b, 1);
    Movement::TearDown();
    world_.reset();
  }
  // Sweeps once at the start, then once at 100 m.
  void Fly(SMMovement* movement) {
    parts_.velocity = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
    movement->Sweep(0.016f);
    parts_.transform.translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
    // The swept path joins the two recorded positions, 0 m and 100 m. A path of velocity times dt
    // would be 1.6 m long and end far short of the ball.
    movement->Sweep(0.016f);
  }
  std::unique_ptr<oPhysics::World> world_;
  ComponentType<SiblingMunition> siblingType_{SiblingMunition::kClassName, 4};
  oPhysics::BodyKind1 ball_{oMatrix44::Identity()};
  SweepOwner ballOwner_;
};

TEST_F(Sweep, TheArmedMunitionsPathStrikesWhatItMeetsUnlessItIsItsOwnSide) {
  struct Case {
    const char* name;
    const char* item;
    bool armed;
    // 0 world geometry, 1 the launcher, 2 another object, 3 a sibling, 4
    // another's munition, 5 the munition itself
    int owner;
    std::vector<std::string> log;
    bool impacted;
  };
  // The near side of the sphere is at 50 - 5 = 45 m along the path, and the surface is the
  // material given to the shape in SetUp.
  const std::string hull = "impact 45 surface " + std::to_string(SurfaceIds::Make(0, 1));
  // On a hit the impact is logged before the end. A contact fuse explodes and marks the fuse as
  // impacted; without one the munition self-destructs and the mark stays off. Bodies of its own
  // side, and anything met before arming, leave the log empty and the flight going on.
  const Case cases[] = {
      {"contact-fused on rock", "Fused", true, 0, {hull, "explode"}, true},
      {"not contact-fused", "Blended", true, 2, {hull, "self-destruct"}, false},
      {"its launcher", "Fused", true, 1, {}, false},
      {"a munition of the same launcher", "Fused", true, 3, {}, false},
      {"another launcher's munition", "Blended", true, 4, {hull, "self-destruct"}, false},
      {"not armed", "Fused", false, 0, {}, false},
      {"its own body", "Fused", true, 5, {}, false},
  };
  const GameObjectHandle launcher = Live("Launcher", {});
  const GameObjectHandle rock = Live("Rock", {});
  const GameObjectHandle sibling = Live("Sibling", {SiblingMunition::kClassName});
  const GameObjectHandle stranger = Live("Stranger", {SiblingMunition::kClassName});
  // Both are munitions of the same class; only the launcher tells friend from stranger. The
  // sibling shares the launcher under test, while the stranger names another object.
  static_cast<SiblingMunition*>(sibling.GetInterfacePlain<IMunition>())->launcher = launcher;
  static_cast<SiblingMunition*>(stranger.GetInterfacePlain<IMunition>())->launcher = rock;
  const GameObjectHandle owners[6] = {GameObjectHandle(), launcher, rock, sibling, stranger, GameObjectHandle()};
  for (const Case& c : cases) {
    // Fresh parts also put the munition back at the origin, where the first sweep of the next case
    // must start.
    parts_ = MunitionParts();
    parts_.launcher = launcher;
    parts_.fuse.armed = c.armed;
    ballOwner_.object = owners[c.owner];
    // Case 5 has an empty object handle; the body is known as the munition's own only through the
    // interface it returns.
    ballOwner_.munition = c.owner == 5 ? static_cast<IMunition*>(&parts_) : nullptr;
    auto movement = Make(c.item);
    Fly(movement.get());
    EXPECT_EQ(parts_.log, c.log) << c.name;
    EXPECT_EQ(parts_.fuse.impacted, c.impacted) << c.name;
    // The movement is finished exactly when something was logged: being passed through or ignored
    // must not end the flight.
    EXPECT_EQ(movement->Finished(), !c.log.empty()) << c.name;
  }
}

TEST_F(Sweep, TheFirstSweepOnlyRecordsItsStartAndOffTheAuthorityNothingSweeps) {
  parts_.fuse.armed = true;
  auto movement = Make("Fused");
  parts_.velocity = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
  parts_.transform.translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
  // If a first sweep assumed a start at the origin, it would cross the ball and log an impact
  // here.
  movement->Sweep(0.016f);  // the start is beyond the ball: nothing between
  EXPECT_TRUE(parts_.log.empty());
  auto remote = Make("Fused", false);
  parts_.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  // This is the same path that strikes the ball in the other tests, so the empty log is due to the
  // missing authority.
  Fly(remote.get());
  EXPECT_TRUE(parts_.log.empty());
}

// Runs a function in the world's solver phase, where the stepping thread
// holds the world lock for itself (as the step hub the sweep runs in does).
class SolvedPhase final : public oPhysics::WorldListener {
 public:
  void StepBegin(const oPhysics::StepInfo&) override {}
  void SubstepBegin(const oPhysics::StepInfo&) override {}
  void ContactsReady(const oPhysics::StepInfo&) override {}
  // The one callback that does anything; the others are empty because the listener interface
  // requires them.
  void Solved(const oPhysics::StepInfo&) override { run(); }
  void SubstepEnd(const oPhysics::StepInfo&) override {}
  void StepEnd(const oPhysics::StepInfo&) override {}
  void BodiesAdded(oPhysics::Body* const*, uint32_t) override {}
  void BodiesRemoved(oPhysics::Body* const*, uint32_t) override {}
  void BodiesWoke(oPhysics::Body* const*, uint32_t) override {}
  void BodiesSlept(oPhysics::Body* const*, uint32_t) override {}
  void ConstraintsAdded(oPhysics::Constraint* const*, uint32_t) override {}
  void ConstraintsRemoved(oPhysics::Constraint* const*, uint32_t) override {}
  std::function<void()> run;
};

TEST_F(Sweep, ASweepInTheWorldsStepStrikesAndLeavesTheWorldLockWhole) {
  parts_.fuse.armed = true;
  auto movement = Make("Fused");
  SolvedPhase phase;
  // Both sweeps run inside a single callback, on the thread that is stepping the world, so their
  // queries must cope with a lock that this thread already holds.
  phase.run = [&] { Fly(movement.get()); };
  world_->SetListener(&phase);
  world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  // The listener is a local of this test, while TearDown still removes the ball from the world, so
  // it must be detached before it goes out of scope.
  world_->SetListener(nullptr);
  const std::string hull = "impact 45 surface " + std::to_string(SurfaceIds::Make(0, 1));
  EXPECT_EQ(parts_.log, (std::vector<std::string>{hull, "explode"}));
  // Once the step is over another thread takes the lock for itself, as
  // two bodies' removals do (a broken lock may still let the first writer
  // in, never the second). The thread is left behind only when it never
  // gets the lock (the wait is a hang guard).
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> done = taken->get_future();
  oRWLock* lock = &world_->WorldLock();
  // The thread holds its own share of the promise, so the promise stays alive even if the wait
  // below gives up first.
  std::thread([lock, taken] {
    for (int i = 0; i < 2; ++i) {
      lock->LockExclusive();
      lock->UnlockExclusive();
    }
    // Set only after both rounds, so a lock that lets in one writer and then blocks still shows up
    // as a timeout.
    taken->set_value();
  }).detach();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the world lock is broken";
}

}  // namespace sm_movement_test
