/*
 * Drives a physics world and its bodies from outside and checks what comes back: the listener
 * calls, the body list, flags, transforms and counts. Most tests build a World of their own, put
 * stack or heap bodies into it, step it with Advance, and compare the strings and copies a
 * Recorder kept. The fixture brings the job system and the World's process-wide state up once for
 * the suite, so anything a test writes into that shared state has to be taken out again. The last
 * two tests change bodies during a step, first from the listener and then from a second thread.
 */
#include "engine/physics/world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/linear_block_allocator.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::ExpectNearVector;

namespace {

// Mass of a cube with sides of 1, centred on the body. Its inertia is mass / 12 * (1 + 1), so mass
// 6 gives exactly 1 about each axis, which keeps the impulse numbers below simple. Mass 0 gives
// the body without mass that the list and impulse tests use.
MassProperties UnitBoxMass(float mass) {
  MassProperties m;
  MassProperties::FromBox(&m, mass, oMatrix44::Identity(), oVector4(1, 1, 1));
  return m;
}

// Writes every listener operation as a line; for the step operations also
// the substep index, and in SubstepEnd the x of the watched body.
class Recorder : public WorldListener {
 public:
  std::vector<std::string> events;
  // While this is null, SubstepEnd records its event but no transform. The body has to outlive the
  // stepping, as only its address is held.
  Body* watched = nullptr;
  // Entry i is a copy of the transform as it stood when substep i ended, so the path can be
  // checked after Advance has returned.
  std::vector<oMatrix44> watchedAtSubstepEnd;
  std::vector<StepInfo> steps;

  void StepBegin(const StepInfo& s) override {
    events.push_back("StepBegin");
    // Copied because the tests read the substep count and length after the step is over; both must
    // therefore be filled in by the time StepBegin is called.
    steps.push_back(s);
  }
  void SubstepBegin(const StepInfo& s) override { events.push_back("SubstepBegin " + std::to_string(s.substepIndex)); }
  void ContactsReady(const StepInfo&) override { events.push_back("ContactsReady"); }
  void Solved(const StepInfo&) override { events.push_back("Solved"); }
  void SubstepEnd(const StepInfo&) override {
    events.push_back("SubstepEnd");
    if (watched != nullptr) watchedAtSubstepEnd.push_back(watched->transform);
  }
  void StepEnd(const StepInfo&) override { events.push_back("StepEnd"); }
  void BodiesAdded(Body* const*, uint32_t n) override { events.push_back("BodiesAdded " + std::to_string(n)); }
  void BodiesRemoved(Body* const*, uint32_t n) override { events.push_back("BodiesRemoved " + std::to_string(n)); }
  void BodiesWoke(Body* const*, uint32_t n) override { events.push_back("BodiesWoke " + std::to_string(n)); }
  void BodiesSlept(Body* const*, uint32_t n) override { events.push_back("BodiesSlept " + std::to_string(n)); }
  void ConstraintsAdded(Constraint* const*, uint32_t n) override {
    events.push_back("ConstraintsAdded " + std::to_string(n));
  }
  void ConstraintsRemoved(Constraint* const*, uint32_t n) override {
    events.push_back("ConstraintsRemoved " + std::to_string(n));
  }
};

// Shares one job system and one initialised World state among all tests of the suite. The job
// system is acquired before World::Initialise and released after World::Shutdown, so it is there
// for the whole life of the World state.
class WorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }

  // Walks the world's list from front to back, so a test can compare the exact order. It takes no
  // lock and must not run while another thread changes the list.
  std::vector<Body*> Order(const World& world) {
    std::vector<Body*> order;
    for (Body* b = world.FirstBody(); b != nullptr; b = world.NextBody(b)) order.push_back(b);
    return order;
  }
};

TEST_F(WorldTest, ProcessStateHasItsQueuesAllocatorAndSurfaces) {
  EXPECT_TRUE(World::IsInitialised());
  EXPECT_EQ(World::CollisionQueue()->Capacity(), 12240u);
  EXPECT_EQ(World::SolverQueue()->Capacity(), 32768u);
  EXPECT_EQ(World::ProbeQueue()->Capacity(), 4224u);
  EXPECT_EQ(World::CollisionQueue()->AffinityMask(), World::ProbeQueue()->AffinityMask());
  EXPECT_EQ(World::FrameAllocator()->Capacity(), 0x600000u);
  // No test enters a surface for this word, so the lookup has to fall back on the default values.
  const SurfaceValues& d = World::Surfaces()->Lookup(0x1FFFFFFF);
  EXPECT_EQ(d.values[0], 0.8f);
  EXPECT_EQ(d.values[2], 0.2f);
  EXPECT_EQ(d.values[4], 0.0f);
  // 0x1234 has bits 13-15 clear, and the lookup below sets them, giving 0xF234. Both must reach
  // this same entry, whose first value is 1.
  World::Surfaces()->Map().Insert(SurfaceTable::KeyOf(0x1234), SurfaceValues{{1, 2, 3, 4, 5}});
  // Bits 13-15 of the material word do not change the key.
  EXPECT_EQ(World::Surfaces()->Lookup(0x1234 | 0xE000).values[0], 1.0f);
  // The surface table outlives this test, so the entry is erased to leave the defaults in place
  // for the others.
  World::Surfaces()->Map().EraseKey(SurfaceTable::KeyOf(0x1234));
}

TEST_F(WorldTest, AdvanceTurnsTimeIntoSubsteps) {
  const float inf = INFINITY, nan = NAN;
  struct Case {
    const char* name;
    bool stretched;
    float carry, dt, step;
    uint32_t max;
    uint32_t substeps;
    float length, carryAfter;
  };
  // In the capped case 1.0f / 60 rounds to slightly more than a sixtieth, so 1.0f holds 59 whole
  // steps and the expected remainder is almost a full step. Taking it from fmod with the same
  // floats keeps that rounding in the expectation.
  const Case cases[] = {
      {"carry and frame make two steps", false, 0.004f, 0.03f, 1.0f / 60, 4, 2, 1.0f / 60, 0.034f - 2.0f / 60},
      {"capped at the maximum", false, 0, 1.0f, 1.0f / 60, 4, 4, 1.0f / 60, std::fmod(1.0f, 1.0f / 60)},
      {"stretched over the maximum", true, 0, 1.0f, 1.0f / 60, 4, 4, 0.25f, 0.0f},
      {"stretched within the maximum", true, 0.01f, 0.03f, 1.0f / 60, 4, 2, 1.0f / 60, 0.04f - 2.0f / 60},
      {"zero frame time", false, 0.01f, 0.0f, 1.0f / 60, 4, 0, 0.0f, 0.01f},
      {"negative step", true, 0.01f, 0.1f, -1.0f, 4, 0, 0.0f, 0.01f},
      {"frame time not a number", false, 0.01f, nan, 1.0f / 60, 4, 0, 0.0f, 0.01f},
      {"infinite step", false, 0.01f, 0.1f, inf, 4, 0, 0.0f, 0.01f},
      {"infinite frame time", true, 0.01f, inf, 1.0f / 60, 4, 0, 0.0f, 0.01f},
      {"a count beyond the integer range is capped", false, 0, 1e30f, 1e-6f, 4, 4, 1e-6f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World::Params params;
    params.initialCarry = c.carry;
    // A new world for each case, because the carry lives in the world and would otherwise leak
    // from one case into the next.
    World world(params);
    Recorder recorder;
    world.SetListener(&recorder);
    if (c.stretched) {
      world.AdvanceStretched(c.dt, c.step, c.max);
    } else {
      world.Advance(c.dt, c.step, c.max);
    }
    // The listener hears one StepBegin even when the input yields no substeps, which is what makes
    // the zero counts readable here.
    ASSERT_EQ(recorder.steps.size(), 1u);
    EXPECT_EQ(recorder.steps[0].substepCount, c.substeps);
    EXPECT_NEAR(recorder.steps[0].substepLength, c.length, 1e-6f);
    // A negative carryAfter marks a case whose remainder isn't compared. With 1e30 s cut by 1e-6 s
    // it has no useful exact value, so only the finiteness check below applies.
    if (c.carryAfter >= 0) {
      EXPECT_NEAR(world.Carry(), c.carryAfter, 1e-5f);
    }
    EXPECT_TRUE(std::isfinite(world.Carry()));
  }
}

TEST_F(WorldTest, ListenerHearsEveryPhaseInOrder) {
  World world(World::Params{});
  Recorder recorder;
  world.SetListener(&recorder);
  // Two and a half steps of time: two substeps run and half a step is carried, well away from a
  // rounding edge.
  world.Advance(2.5f / 60, 1.0f / 60, 4);
  const std::vector<std::string> expected = {"StepBegin",  "SubstepBegin 0", "ContactsReady", "Solved",
                                             "SubstepEnd", "SubstepBegin 1", "ContactsReady", "Solved",
                                             "SubstepEnd", "StepEnd"};
  EXPECT_EQ(recorder.events, expected);
  recorder.events.clear();
  // The half step carried over is still less than one step, so no substep phase is heard, yet the
  // step itself still begins and ends.
  world.Advance(0.0f, 1.0f / 60, 4);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"StepBegin", "StepEnd"}));
}

TEST_F(WorldTest, BodyListKeepsAwakeRigidBodiesInFront) {
  World world(World::Params{});
  Recorder recorder;
  world.SetListener(&recorder);
  SphereShape* sphere = new SphereShape(1);
  BodyKind1 kinematic(At(0, 0, 0));
  RigidBody first(At(1, 0, 0), UnitBoxMass(1));
  RigidBody second(At(2, 0, 0), UnitBoxMass(1));
  RigidBody massless(At(3, 0, 0), UnitBoxMass(0));
  BodyKind2 sensor(At(4, 0, 0));
  for (Body* b : std::vector<Body*>{&kinematic, &first, &second, &massless, &sensor}) b->SetShape(sphere, At(0, 0, 0));
  Body* all[] = {&kinematic, &first, &second, &massless, &sensor};
  world.AddBodies(all, 5);
  // Awake rigid bodies go in at the front, so the later one, second, stands before first. The
  // others are appended in the order they were given, the massless one among them because it is
  // not awake.
  EXPECT_EQ(Order(world), (std::vector<Body*>{&second, &first, &kinematic, &massless, &sensor}));
  EXPECT_FALSE(massless.IsAwake());
  EXPECT_EQ(massless.flags & kBodyEnabled, 0u);
  // Counts go by kind of body and not by state: the sleeping, disabled massless body is still one
  // of the three rigid ones.
  EXPECT_EQ(world.BodyCount(0), 3u);
  EXPECT_EQ(world.BodyCount(1), 1u);
  EXPECT_EQ(world.BodyCount(2), 1u);
  EXPECT_EQ(recorder.events.back(), "BodiesAdded 5");

  // Sleeping moves a body to the end, waking to the front.
  first.SetAwake(false);
  EXPECT_EQ(Order(world).back(), &first);
  EXPECT_EQ(recorder.events.back(), "BodiesSlept 1");
  first.SetAwake(false);  // already asleep: nothing
  EXPECT_EQ(recorder.events.back(), "BodiesSlept 1");
  first.SetAwake(true);
  EXPECT_EQ(Order(world).front(), &first);
  EXPECT_EQ(recorder.events.back(), "BodiesWoke 1");
  // Waking restarts the countdown to sleep at 12.
  EXPECT_EQ(first.sleepCounter, 12);
  // Disabling an awake body puts it to sleep first.
  second.SetEnabled(false);
  EXPECT_FALSE(second.IsAwake());
  EXPECT_EQ(Order(world).back(), &second);

  // A force without wake on a sleeping body accumulates and leaves it asleep.
  second.AddForceAtPosition(oVector4(1, 0, 0), oVector4(2, 1, 0), false);
  EXPECT_FALSE(second.IsAwake());
  ExpectNearVector(second.force, oVector4(1, 0, 0), 0.0f);
  // The lever arm runs from the body's centre (2, 0, 0) to (2, 1, 0), so it is (0, 1, 0), and its
  // cross product with the force (1, 0, 0) is (0, 0, -1).
  ExpectNearVector(second.torque, oVector4(0, 0, -1), 0.0f);

  world.RemoveBodies(all, 5);
  EXPECT_EQ(world.FirstBody(), nullptr);
  EXPECT_EQ(world.BodyCount(0), 0u);
  EXPECT_EQ(first.GetWorld(), nullptr);
  EXPECT_NE(first.objectFlags & kObjectBoundsStale, 0u);
  EXPECT_EQ(recorder.events.back(), "BodiesRemoved 5");
  sphere->Release();
}

TEST_F(WorldTest, KinematicTargetsAreReachedOverTheSubsteps) {
  World world(World::Params{});
  Recorder recorder;
  world.SetListener(&recorder);
  RigidBody body(At(0, 0, 0), UnitBoxMass(1));
  Body* list[] = {&body};
  world.AddBodies(list, 1);
  recorder.watched = &body;

  // A quarter turn about y and 4 units along x, set twice: the last wins.
  oMatrix44 goal = At(4, 0, 0);
  // Rows hold the rotated axes: x goes to -z and z to x, while y stays as it was.
  goal.rows[0] = oVector4(0, 0, -1, 0);
  goal.rows[2] = oVector4(1, 0, 0, 0);
  body.SetKinematicTarget(At(-9, -9, -9));
  body.SetKinematicTarget(goal);
  // Setting a target again replaces the goal without listing the body a second time.
  EXPECT_EQ(world.PendingTargets().Count(), 1u);
  // 4.0f / 60 is exactly four times 1.0f / 60 in floating point, since scaling by a power of two
  // adds no rounding. That ensures four substeps and no carry.
  world.Advance(4.0f / 60, 1.0f / 60, 4);
  ASSERT_EQ(recorder.watchedAtSubstepEnd.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // After the second substep, for instance, the body is at x = 2 and turned by 45 degrees, so
    // its x axis is about (0.707, 0, -0.707).
    const oMatrix44& m = recorder.watchedAtSubstepEnd[i];
    EXPECT_NEAR(m.translation.x(), 1.0f * (i + 1), 1e-4f);
    // The x axis turns about y by a quarter of the turn per substep.
    const float angle = 0.25f * 3.14159265f / 2 * (i + 1);
    ExpectNearVector(m.rows[0], oVector4(std::cos(angle), 0, -std::sin(angle)), 1e-4f);
  }
  // Zero tolerance: the substeps in between may be off by rounding, but the end of the step must
  // land on the goal exactly.
  ExpectNearVector(body.transform.rows[0], goal.rows[0], 0.0f);
  ExpectNearVector(body.transform.translation, goal.translation, 0.0f);
  // The flag on the body and the entry in the world's list are two records of one fact and must be
  // cleared together, here and on removal.
  EXPECT_EQ(body.flags & kBodyTargetPending, 0u);
  EXPECT_EQ(world.PendingTargets().Count(), 0u);

  // A step with no substeps places the body on its target at once.
  body.SetKinematicTarget(At(7, 0, 0));
  world.Advance(0.0f, 1.0f / 60, 4);
  ExpectNearVector(body.transform.translation, oVector4(7, 0, 0), 0.0f);

  // Removing a body with a pending target takes it off the pending list.
  body.SetKinematicTarget(At(8, 0, 0));
  world.RemoveBodies(list, 1);
  EXPECT_EQ(world.PendingTargets().Count(), 0u);
  EXPECT_EQ(body.flags & kBodyTargetPending, 0u);
  // Outside a world a target is taken at once.
  body.SetKinematicTarget(At(9, 0, 0));
  ExpectNearVector(body.transform.translation, oVector4(9, 0, 0), 0.0f);
}

TEST_F(WorldTest, ShapesFiltersAndExceptionsOfBodiesInAWorld) {
  World world(World::Params{});
  SphereShape* sphere = new SphereShape(1);
  RigidBody a(At(0, 0, 0), UnitBoxMass(1));
  RigidBody b(At(5, 0, 0), UnitBoxMass(1));
  a.SetShape(sphere, At(0, 0, 0));
  b.SetShape(sphere, At(0, 0, 0));
  EXPECT_EQ(sphere->UserCount(), 2);
  a.AddCollisionException(&b);
  a.AddCollisionException(&b);  // already listed
  // The body was never listed as its own exception, so this must leave the list alone.
  a.RemoveCollisionException(&a);
  // An exception is mutual: adding it through a, even twice, puts one entry on each body.
  EXPECT_EQ(a.Exceptions().Count(), 1u);
  EXPECT_EQ(b.Exceptions().Count(), 1u);
  Body* both[] = {&a, &b};
  world.AddBodies(both, 2);
  // Registered when the second of the pair joins the world.
  EXPECT_EQ(world.GetPairCache()->ExceptionCount(), 1u);

  // Removing the shape in a world leaves the placeholder and a zero filter.
  a.RemoveShape();
  ASSERT_NE(a.GetShape(), nullptr);
  ASSERT_EQ(a.GetShape()->Type(), ShapeType::Sphere);
  EXPECT_FLOAT_EQ(static_cast<SphereShape*>(a.GetShape())->radius, 0.1f);
  EXPECT_EQ(a.GetCollisionFilter().category, 0u);
  EXPECT_EQ(a.GetCollisionFilter().mask, 0u);
  EXPECT_EQ(sphere->UserCount(), 1);

  // Undone from the other side than it was added, which must clear both bodies' lists and the pair
  // cache.
  b.RemoveCollisionException(&a);
  EXPECT_EQ(world.GetPairCache()->ExceptionCount(), 0u);
  EXPECT_EQ(a.Exceptions().Count(), 0u);
  world.RemoveBodies(both, 2);
  EXPECT_EQ(a.GetShape()->UserCount(), 2);  // the world's own use and a's
  // Leaving the world doesn't give up the placeholder, so a drops its use here, before the world
  // that shares it is destroyed at the end of the scope.
  a.RemoveShape();
  b.RemoveShape();
  sphere->Release();
}

TEST_F(WorldTest, BoundingCapsuleMakesACompound) {
  RigidBody body(At(0, 0, 0), UnitBoxMass(1));
  BoxShape* box = new BoxShape(oVector4(4, 2, 2));
  body.SetShape(box, At(0, 0, 0));
  body.SetCollisionFilter({1, 1});
  // The capsule's bits are joined to the body's own: category 1 | 2 = 3 and mask 1 | 4 = 5.
  body.AddBoundingCapsule(1.0f, 2, 4);
  ASSERT_EQ(body.GetShape()->Type(), ShapeType::Compound);
  const auto* compound = static_cast<const CompoundShape*>(body.GetShape());
  ASSERT_EQ(compound->Children().Count(), 2u);
  EXPECT_EQ(compound->Children()[0].shape, box);
  EXPECT_EQ(compound->Children()[1].shape->Type(), ShapeType::Capsule);
  EXPECT_EQ(body.RequestedFilter().category, 3u);
  EXPECT_EQ(body.RequestedFilter().mask, 5u);
  // The effective filter meets the compound's combined one.
  EXPECT_EQ(body.GetCollisionFilter().category, 3u);
  // A body that already carries a compound gets the new capsule as one more child of it, not a
  // compound inside a compound, so the pointer taken above stays the body's shape.
  body.AddBoundingCapsule(1.0f, 8, 8);
  EXPECT_EQ(compound->Children().Count(), 3u);
  EXPECT_EQ(body.GetShape(), compound);
  box->Release();
}

TEST_F(WorldTest, SanityBoundsSleepAndImpulses) {
  RigidBody body(At(0, 0, 0), UnitBoxMass(6));
  EXPECT_TRUE(body.IsSane());
  // Each bad value is replaced before the next is tried, so the checks don't overlap.
  body.objectFlags = 511;
  EXPECT_FALSE(body.IsSane());
  body.objectFlags = 0x100;
  body.transform.translation = oVector4(NAN, 0, 0, 1);
  EXPECT_FALSE(body.IsSane());
  body.transform.translation = oVector4(0, 0, 0, 1);
  body.flags |= 0x1;
  EXPECT_FALSE(body.IsSane());
  body.flags &= ~0x1u;

  // 13 quiet steps that also span more than 0.2 s.
  int steps = 0;
  while (!body.SleepTest(0.02f) && steps < 100) ++steps;
  // Ten steps of 0.02 s already make 0.2 s, so here the count of steps is what holds sleep back.
  EXPECT_EQ(steps, 12);  // the 13th call reports
  body.linearVelocity = oVector4(1, 0, 0);
  EXPECT_FALSE(body.SleepTest(0.02f));
  // One step in motion starts the whole wait again, the count included.
  EXPECT_EQ(body.sleepCounter, 12);
  body.linearVelocity = oVector4::Zero();
  steps = 0;
  while (!body.SleepTest(0.001f) && steps < 1000) ++steps;
  EXPECT_NEAR(steps, 200, 1);  // the time decides once the count is past (float sums)

  // Impulse at the centre: linear only; off centre: a turn as well.
  body.ApplyImpulseAtPosition(oVector4(6, 0, 0), oVector4(0, 0, 0), true);
  // Impulse 6 on mass 6 gives a speed of 1.
  ExpectNearVector(body.linearVelocity, oVector4(1, 0, 0), 1e-6f);
  ExpectNearVector(body.angularVelocity, oVector4(0, 0, 0), 1e-6f);
  // The arm (1, 0, 0) crossed with the impulse (0, 1, 0) is (0, 0, 1), and with an inertia of 1
  // this is the angular velocity itself.
  body.ApplyImpulseAtPosition(oVector4(0, 1, 0), oVector4(1, 0, 0), true);
  // Unit cube of mass 6: inertia 1 about every axis.
  ExpectNearVector(body.angularVelocity, oVector4(0, 0, 1), 1e-5f);

  // A body with no mass takes no impulse.
  RigidBody empty(At(0, 0, 0), UnitBoxMass(0));
  empty.ApplyImpulseAtPosition(oVector4(1, 1, 1), oVector4(1, 0, 0), true);
  ExpectNearVector(empty.linearVelocity, oVector4(0, 0, 0), 0.0f);

  // Spherical bounds stay the same under any turn.
  SphereShape* sphere = new SphereShape(1);
  body.SetShape(sphere, At(0, 0, 0));
  body.SetSphericalBounds(true);
  body.UpdateWorldBounds();
  ExpectNearVector(body.GetWorldBounds().max, oVector4(1, 1, 1), 1e-6f);
  body.RemoveShape();
  sphere->Release();

  // Closest points of the shape as the body carries it, and the filter test
  // of query collectors.
  SphereShape* ball = new SphereShape(1);
  RigidBody carrier(At(10, 0, 0), UnitBoxMass(1));
  carrier.SetShape(ball, At(0, 2, 0));
  oVector4 q;
  // The sphere's centre lies at (10, 0, 0) + (0, 2, 0) = (10, 2, 0). From (10, 6, 0) the nearest
  // surface point is (10, 3, 0), at distance 3 and so within the limit of 5.
  ASSERT_EQ(ball->ClosestPointsWithin(oVector4(10, 6, 0), 5.0f, carrier, &q, 1, 1, nullptr, nullptr), 1u);
  ExpectNearVector(q, oVector4(10, 3, 0), 1e-6f);
  const CollisionFilter none{0, 0};
  EXPECT_EQ(ball->ClosestPointsWithin(oVector4(10, 6, 0), 5.0f, carrier, &q, 1, 1, nullptr, &none), 0u);
  const oMatrix44* local = nullptr;
  const CollisionFilter* filter = nullptr;
  EXPECT_TRUE(Body::MatchesFilter(carrier, true, 1, &local, &filter));
  // The pointer handed back refers to the body's own member, not to a copy, so it is good only as
  // long as the body.
  EXPECT_EQ(local, &carrier.shapeLocal);
  EXPECT_FALSE(Body::MatchesFilter(carrier, false, 1, &local, &filter));
  // The mask accepts every bit, so the refusal below comes from category 2, which shares no bit
  // with the 1 asked for.
  carrier.SetCollisionFilter({2, ~0u});
  EXPECT_FALSE(Body::MatchesFilter(carrier, true, 1, &local, &filter));
  carrier.RemoveShape();
  ball->Release();

  // Waking outside a world: flag and countdown only.
  BodyKind1 kinematic(At(0, 0, 0));
  kinematic.SetAwake(true);
  EXPECT_TRUE(kinematic.IsAwake());
  EXPECT_NE(kinematic.flags & kBodyMoved, 0u);
}

// Adds a body from ContactsReady and removes it from Solved, through the
// locked forms, on the stepping thread.
class ChangingListener : public Recorder {
 public:
  // Both pointers must be set before the first step with substeps, as the overrides use them
  // unchecked.
  World* world = nullptr;
  Body* body = nullptr;
  void ContactsReady(const StepInfo& s) override {
    // The base call comes first so that the phase is recorded ahead of the body events it causes.
    Recorder::ContactsReady(s);
    Body* one[] = {body};
    world->AddBodiesLocked(one, 1);
  }
  void Solved(const StepInfo& s) override {
    Recorder::Solved(s);
    // Put to sleep while still in the world, so that the sleep is reported before the removal.
    // Removing it in each substep is what lets the next ContactsReady add it again.
    body->SetAwake(false);
    Body* one[] = {body};
    world->RemoveBodiesLocked(one, 1);
  }
};

TEST_F(WorldTest, ListenerMayChangeBodiesThroughTheLockedForms) {
  World world(World::Params{});
  RigidBody body(At(0, 0, 0), UnitBoxMass(1));
  ChangingListener listener;
  listener.world = &world;
  listener.body = &body;
  world.SetListener(&listener);
  world.Advance(2.0f / 60, 1.0f / 60, 4);
  EXPECT_EQ(world.FirstBody(), nullptr);
  const std::vector<std::string> substep = {"SubstepBegin 0", "ContactsReady",   "BodiesAdded 1", "Solved",
                                            "BodiesSlept 1",  "BodiesRemoved 1", "SubstepEnd"};
  ASSERT_GE(listener.events.size(), 8u);
  // Skips StepBegin and takes the seven events of the first substep; the size check above keeps
  // this range inside the vector.
  EXPECT_EQ(std::vector<std::string>(listener.events.begin() + 1, listener.events.begin() + 8), substep);
  // The locked forms ran on the thread that was already stepping, so each nested acquire must have
  // been matched by a release.
  EXPECT_EQ(world.StepLock().WriterDepth(), 0);
  EXPECT_EQ(world.WorldLock().WriterDepth(), 0);
}

TEST_F(WorldTest, LockedChangesFromAnotherThreadWhileStepping) {
  World world(World::Params{});
  SphereShape* sphere = new SphereShape(1);
  std::vector<RigidBody*> bodies;
  for (int i = 0; i < 64; ++i) {
    bodies.push_back(new RigidBody(At(float(i), 0, 0), UnitBoxMass(1)));
    bodies.back()->SetShape(sphere, At(0, 0, 0));
  }
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int round = 0; round < 20; ++round) {
      for (RigidBody* b : bodies) {
        Body* one[] = {b};
        // Adding one body per call takes the lock 64 times a round, giving the stepping thread
        // many chances to come in between.
        world.AddBodiesLocked(one, 1);
      }
      // Sleep alternates every round and disabling comes every third, so all four pairings occur
      // within six rounds.
      for (RigidBody* b : bodies) b->SetAwake(round % 2 == 1);
      for (RigidBody* b : bodies) b->SetEnabled(round % 3 != 0);
      for (RigidBody* b : bodies) {
        Body* one[] = {b};
        world.RemoveBodiesLocked(one, 1);
      }
    }
    done = true;
  });
  while (!done) world.Advance(1.0f / 60, 1.0f / 60, 4);
  // The thread uses the body list by reference, so it must have ended before the bodies are
  // inspected and deleted.
  changer.join();
  EXPECT_EQ(world.FirstBody(), nullptr);
  EXPECT_EQ(world.BodyCount(0), 0u);
  for (RigidBody* b : bodies) {
    b->RemoveShape();
    delete b;
  }
  sphere->Release();
}

}  // namespace
