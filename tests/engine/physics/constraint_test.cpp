/*
 * Springs, joints and contact constraints are built between two overlapping bodies, and their
 * flags, forces and effect on the pair cache are checked. Attaching a joint turns the bodies'
 * overlap pair into an exception, and detaching it or removing a body takes the exception away.
 * Spring forces are read both from the return value and from the force each body has accumulated,
 * so the tests clear those sums first where they check them. Constraints that a test adds are its
 * own locals and are taken out of the world before they go out of scope.
 */
#include "engine/physics/constraint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/contact_material.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/spring_constraint.h"
#include "engine/physics/world.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::UnitMass;

namespace {

// Two unit boxes overlapping in a world of their own.
class ConstraintWorld : public ::testing::Test {
 protected:
  // The boxes sit half a unit apart and overlap. UpdatePairs runs the broad phase directly, so the
  // pair exists before the test body starts although the world has not been stepped.
  ConstraintWorld() : world_(World::Params{}), a_(At(0, 0, 0), UnitMass()), b_(At(0.5f, 0, 0), UnitMass()) {
    auto* box = new BoxShape(oVector4(1, 1, 1));
    a_.SetShape(box, oMatrix44::Identity());
    b_.SetShape(box, oMatrix44::Identity());
    box->Release();
    Body* both[] = {&a_, &b_};
    world_.AddBodies(both, 2);
    world_.GetBroadPhase()->UpdatePairs();
  }
  // Members are destroyed in reverse order, bodies before the world, so the bodies have to be
  // taken out here while all three still exist.
  ~ConstraintWorld() override {
    Body* both[] = {&a_, &b_};
    world_.RemoveBodies(both, 2);
    a_.RemoveShape();
    b_.RemoveShape();
  }
  OverlapPairCache* Cache() { return static_cast<OverlapPairCache*>(world_.GetPairCache()); }
  // The world takes an array of pointers; the address of the parameter serves as an array of one
  // for the length of the call.
  void Add(Constraint* c) { world_.AddConstraints(&c, 1); }
  void Remove(Constraint* c) { world_.RemoveConstraints(&c, 1); }

  World world_;
  RigidBody a_;
  RigidBody b_;
};

TEST_F(ConstraintWorld, FlagsAfterConstruction) {
  ContactMaterial material;
  Contact slot{};
  // The constraints made from this slot are declared after it and the material, so they are
  // destroyed first.
  slot.carried = &material;
  struct Case {
    std::unique_ptr<Constraint> c;
    uint32_t type;
    uint32_t flags;
  };
  const SpringParams params(2, 1, 1, 0);
  // Between the two spring rows, and again between the two contact rows, only bit 0x10 differs: it
  // is set when there is a second body, as in 0x1000001A against 0x1000000A.
  Case cases[] = {
      {std::make_unique<SpringConstraint>(&a_, &b_, oVector4(0, 0, 0), oVector4(0, 0, 0), params, false), 0,
       0x1000001A},
      {std::make_unique<SpringConstraint>(&a_, nullptr, oVector4(0, 0, 0), oVector4(0, 0, 0), params, false), 0,
       0x1000000A},
      {std::make_unique<PointConstraint>(oVector4(0, 0, 0), &a_, &b_), 1, 0xA000021A},
      {std::make_unique<HingeConstraint>(oVector4(0, 0, 0), oVector4(0, 0, 1), &a_, nullptr), 2, 0xA000020A},
      {std::make_unique<AxisConstraint>(oVector4(0, 0, 0), oVector4(0, 0, 1), oVector4(0, 0, 1), &a_, &b_, 0.5f), 3,
       0xA000021A},
      {std::make_unique<ContactConstraint>(&a_, &b_, &slot), 9, 0xC000001A},
      {std::make_unique<ContactConstraint>(&a_, nullptr, &slot), 9, 0xC000000A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.c->Type(), c.type);
    EXPECT_EQ(c.c->flags, c.flags) << std::hex << c.flags;
    EXPECT_EQ(c.c->islandIndex, INT_MAX);
  }
}

TEST_F(ConstraintWorld, JointKeepsItsBodiesApartWhileAttached) {
  ASSERT_NE(Cache()->FindPair(&a_, &b_), nullptr);
  PointConstraint joint(oVector4(0.25f, 0, 0), &a_, &b_);
  Add(&joint);
  // None of these three bits is set in a newly built point joint, whose flags are 0xA000021A, so
  // it is attaching that sets them.
  EXPECT_EQ(joint.flags & 0x61u, 0x61u);
  EXPECT_EQ(Cache()->ExceptionCount(), 1u);
  // The boxes still overlap, yet the ordinary pair is gone: an exception is counted apart from the
  // pairs.
  EXPECT_EQ(Cache()->PairCount(), 0u);
  EXPECT_EQ(a_.Constraints().Count(), 1u);
  EXPECT_EQ(b_.Constraints().Count(), 1u);
  Remove(&joint);
  EXPECT_EQ(Cache()->ExceptionCount(), 0u);
  EXPECT_EQ(a_.Constraints().Count(), 0u);
  EXPECT_EQ(joint.world, nullptr);
  // They pair again at their next start: a re-insertion here.
  a_.NotifyChanged();
  world_.GetBroadPhase()->UpdatePairs();
  EXPECT_NE(Cache()->FindPair(&a_, &b_), nullptr);
}

// Switching has to be idempotent. Each call is made twice, and only a real change may add or drop
// the exception.
TEST_F(ConstraintWorld, NoCollideSwitchesTheException) {
  HingeConstraint hinge(oVector4(0.25f, 0, 0), oVector4(0, 0, 1), &a_, &b_);
  Add(&hinge);
  ASSERT_EQ(Cache()->ExceptionCount(), 1u);
  hinge.SetNoCollide(false);
  EXPECT_EQ(Cache()->ExceptionCount(), 0u);
  hinge.SetNoCollide(false);
  EXPECT_EQ(Cache()->ExceptionCount(), 0u);
  hinge.SetNoCollide(true);
  hinge.SetNoCollide(true);
  EXPECT_EQ(Cache()->ExceptionCount(), 1u);
  // FindPair also returns the entry that stands for an exception. Its use count stays at 1 after
  // two identical calls; if it rose to 2, the single removal below would leave the exception
  // behind.
  EXPECT_EQ(Cache()->FindPair(&a_, &b_)->useCount, 1u);
  Remove(&hinge);
  EXPECT_EQ(Cache()->ExceptionCount(), 0u);
}

TEST_F(ConstraintWorld, BodyLeavingDropsTheException) {
  PointConstraint joint(oVector4(0.25f, 0, 0), &a_, &b_);
  Add(&joint);
  Body* b[] = {&b_};
  // The body leaves while the joint is still added. That must drop the exception and clear the
  // joint's attached state, not just empty the body's own list.
  world_.RemoveBodies(b, 1);
  EXPECT_EQ(Cache()->ExceptionCount(), 0u);
  EXPECT_EQ(joint.flags & (Constraint::kAttached | Constraint::kInListB), 0u);
  EXPECT_EQ(b_.Constraints().Count(), 0u);
  // Put back because the fixture's destructor removes both bodies. The joint is then removed
  // although it has already lost one side, and the first body's list must end up empty too.
  world_.AddBodies(b, 1);
  Remove(&joint);
  EXPECT_EQ(a_.Constraints().Count(), 0u);
}

TEST(JointConstraint, ReferenceVectors) {
  struct Case {
    oVector4 axis, perpendicular;
  };
  // The last row has length 5: (0, 3, 4) crossed with (1, 0, 0) is (0, 4, -3), and dividing by 5
  // gives (0, 0.8, -0.6). A zero axis has no perpendicular and gets a fixed unit vector instead of
  // NaN.
  const Case cases[] = {{oVector4(0, 0, 1), oVector4(0, 1, 0)},
                        {oVector4(1, 0, 0), oVector4(0, 0, 1)},
                        {oVector4(0, 1, 0), oVector4(1, 0, 0)},
                        {oVector4(0, 0, 0), oVector4(0, 0, 1)},
                        {oVector4(0, 3, 4), oVector4(0, 0.8f, -0.6f)}};
  for (const Case& c : cases) {
    const oVector4 p = JointConstraint::Perpendicular(c.axis);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p.Lane(i), c.perpendicular.Lane(i)) << i;
  }
  // Anchors and axes go into the bodies' frames.
  RigidBody a(At(1, 2, 3), UnitMass());
  // The pivot is given in world space. Relative to the body at (1, 2, 3) its x is 2 - 1 = 1, while
  // the missing second body leaves anchorB in world space with x = 2. The reference is the
  // perpendicular of the x axis, which is z.
  HingeConstraint hinge(oVector4(2, 2, 3), oVector4(1, 0, 0), &a, nullptr);
  EXPECT_FLOAT_EQ(hinge.anchorA.x(), 1.0f);
  EXPECT_FLOAT_EQ(hinge.anchorB.x(), 2.0f);
  EXPECT_FLOAT_EQ(hinge.referenceA.z(), 1.0f);
  EXPECT_FLOAT_EQ(hinge.distanceTolerance, 0.04f);
  // Stores the square of its argument: 0.5 becomes 0.25.
  hinge.SetToleranceSquared(0.5f);
  EXPECT_FLOAT_EQ(hinge.distanceTolerance, 0.25f);
}

// A spring from a at the origin to b on +x: the force on B by distance.
TEST_F(ConstraintWorld, SpringLaw) {
  struct Case {
    uint32_t mode;
    float distance;
    float forceOnB;  // along +x
  };
  // The rest length is 2 and the tolerance 0.5, so lengths from 1.5 to 2.5 give no force, ends
  // included. Beyond that, force grows from the edge of the band: at 3 it is (3 - 2.5) * 10 = 5
  // towards A, at 1 it is (1.5 - 1) * 10 = 5 away from A, and at 0 it is 15. Mode 1 acts only when
  // too short, mode 2 only when too long, mode 3 both ways.
  const Case cases[] = {{3, 1.5f, 0}, {3, 2.0f, 0}, {3, 2.5f, 0}, {2, 3.0f, -5},
                        {1, 3.0f, 0}, {1, 1.0f, 5}, {2, 1.0f, 0}, {3, 0.0f, 15}};  // coinciding anchors push along +x
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    b_.transform.translation = oVector4(c.distance, 0, 0, 1);
    SpringParams params(c.mode, 2.0f, 10.0f, 0.0f);
    params.tolerance = 0.5f;
    SpringConstraint spring(&a_, &b_, oVector4(0, 0, 0), oVector4(0, 0, 0), params, false);
    Add(&spring);
    // The bodies are shared by all cases and forces add up on them, so what the last case left
    // must be cleared.
    a_.force = b_.force = oVector4::Zero();
    const oVector4 f = spring.ApplyForces(1.0f / 60.0f);
    EXPECT_NEAR(f.x(), c.forceOnB, 1e-5f);
    EXPECT_NEAR(b_.force.x(), c.forceOnB, 1e-5f);
    EXPECT_NEAR(a_.force.x(), -c.forceOnB, 1e-5f);
    Remove(&spring);
  }
}

TEST_F(ConstraintWorld, SpringLimitsBreakingAndDamping) {
  b_.transform.translation = oVector4(4, 0, 0, 1);
  SpringParams params(2, 2.0f, 10.0f, 0.0f);
  params.forceLimit = 20.0f;
  params.breakable = 1;
  SpringConstraint spring(&a_, &b_, oVector4(0, 0, 0), oVector4(0, 0, 0), params, false);
  Add(&spring);
  // The stretch gives (4 - 2) * 10 = 20, equal to the limit. Reaching it is enough to break a
  // breakable spring, and the step that breaks it already applies no force.
  EXPECT_EQ(Length3f(spring.ApplyForces(0.01f)), 0.0f);  // exactly at the limit
  EXPECT_NE(spring.flags & Constraint::kBroken, 0u);
  EXPECT_FALSE(spring.Acts());
  // The same spring, no longer breakable, caps its force: 20 becomes 5, still towards A. The
  // broken flag has to be cleared by hand first.
  spring.params.breakable = 0;
  spring.flags &= ~Constraint::kBroken;
  spring.params.forceLimit = 5.0f;
  EXPECT_NEAR(spring.ApplyForces(0.01f).x(), -5.0f, 1e-5f);
  // Damping against the approach speed: B moving toward A at 1 m/s.
  spring.params.forceLimit = FLT_MAX;
  // Zero stiffness leaves damping alone: an approach speed of 1 times 3 gives 3, pushing B away
  // from A.
  spring.params.stiffness = 0;
  spring.params.damping = 3;
  b_.linearVelocity = oVector4(-1, 0, 0);
  EXPECT_NEAR(spring.ApplyForces(0.01f).x(), 3.0f, 1e-5f);
  // IgnoreB: only A is pushed.
  spring.SetIgnoreB(true);
  a_.force = b_.force = oVector4::Zero();
  spring.ApplyForces(0.01f);
  EXPECT_EQ(b_.force.x(), 0.0f);
  EXPECT_NEAR(a_.force.x(), -3.0f, 1e-5f);
  Remove(&spring);
}

TEST_F(ConstraintWorld, SpringToTheWorldUsesAWorldPoint) {
  // With no second body the other anchor stays fixed in the world at y = 5. The force is (5 - 1) *
  // 2 = 8, pulling the body up; the returned value is for the far end and so is negative.
  SpringConstraint spring(&a_, nullptr, oVector4(0, 0, 0), oVector4(0, 5, 0), SpringParams(2, 1, 2, 0), true);
  Add(&spring);
  EXPECT_NEAR(spring.ApplyForces(0.01f).y(), -8.0f, 1e-5f);
  EXPECT_NEAR(a_.force.y(), 8.0f, 1e-5f);
  Remove(&spring);
}

TEST_F(ConstraintWorld, SpringDebugColours) {
  struct Case {
    float distance;
    uint32_t colour;
  };
  // The rest length is 1. Stretching blends from green to red, full at twice the length and
  // clamped beyond: at 1.5 each channel is 127.5, cut to 0x7F. A deviation of 0.005 still draws
  // pure green. Squeezing blends towards blue: at 0.6 green is 0.2 * 255 = 51 (0x33), and blue is
  // 203 (0xCB), just under 204.
  const Case cases[] = {{1.0f, 0xFF00FF00u}, {1.005f, 0xFF00FF00u}, {1.5f, 0xFF7F7F00u}, {2.0f, 0xFFFF0000u},
                        {3.0f, 0xFFFF0000u}, {0.6f, 0xFF0033CBu}};  // t = 0.2 in float, truncated
  for (const Case& c : cases) {
    b_.transform.translation = oVector4(c.distance, 0, 0, 1);
    SpringConstraint spring(&a_, &b_, oVector4(0, 0, 0), oVector4(0, 0, 0), SpringParams(3, 1, 1, 0), false);
    oArray<SpringDebugLine> lines;
    spring.DebugDraw(&lines);
    EXPECT_TRUE(lines.IsEmpty());  // not attached
    Add(&spring);
    spring.DebugDraw(&lines);
    ASSERT_EQ(lines.Count(), 1u);
    EXPECT_EQ(lines[0].colour, c.colour) << c.distance << std::hex << " " << lines[0].colour;
    EXPECT_FLOAT_EQ(lines[0].end.x(), c.distance);
    // A broken spring draws nothing, so the count stays at the one line from before. Each case
    // builds a new spring, and the flag does not carry over.
    spring.flags |= Constraint::kBroken;
    spring.DebugDraw(&lines);
    EXPECT_EQ(lines.Count(), 1u);
    Remove(&spring);
    lines.Free();
  }
}

TEST(ContactConstraint, ReadsTheSlotsMaterial) {
  RigidBody a(At(0, 0, 0), UnitMass());
  ContactMaterial material;
  // In order: static friction, dynamic friction, restitution, bounce threshold and lower impulse
  // limit. All five differ, so a swapped index would show up below.
  const float values[5] = {0.5f, 0.4f, 0.3f, 0.7f, 0.01f};
  for (int i = 0; i < 5; ++i) material.values[i] = values[i];
  material.solverState[2] = 77;
  Contact slot{};
  slot.carried = &material;
  ContactConstraint c(&a, nullptr, &slot);
  EXPECT_EQ(c.contactSlot, &slot);
  EXPECT_FLOAT_EQ(c.lowerImpulseLimit, 0.01f);
  EXPECT_EQ(c.upperImpulseLimit, FLT_MAX);
  EXPECT_FLOAT_EQ(c.bounceThreshold, 0.7f);
  EXPECT_FLOAT_EQ(c.restitution, 0.3f);
  EXPECT_FLOAT_EQ(c.staticFriction, 0.5f);
  EXPECT_FLOAT_EQ(c.dynamicFriction, 0.4f);
  EXPECT_EQ(c.rowCount, 3u);
  EXPECT_EQ(c.solverState[2], 77u);
  // A slot that carries no material is accepted, and the constraint falls back to its defaults.
  Contact bare{};
  ContactConstraint d(&a, nullptr, &bare);
  EXPECT_FLOAT_EQ(d.staticFriction, 0.8f);
  EXPECT_FLOAT_EQ(d.restitution, 0.2f);
}

}  // namespace
