// The island solver's parts: the rows each constraint type builds (targets,
// limits, warm starts, the bands where limit rows appear), the row solve's
// clamping, integration without rows, the impulse read-back with its break
// test, joint projection with its chain order, and the collision batching.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/collision_jobs.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/island_manager.h"
#include "engine/physics/island_solver.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/joint_projection.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/solver_rows.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/physics/physics_test_support.h"
#include "tests/support/hang_guard.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::UnitMass;

namespace {

constexpr float kH = 1.0f / 60.0f;

// Turned about x (axis 0) or z (axis 2) by angle.
oMatrix44 Turned(int axis, float angle) {
  oMatrix44 m = oMatrix44::Identity();
  const float c = std::cos(angle), s = std::sin(angle);
  if (axis == 0) {
    m.rows[1] = oVector4(0, c, s, 0);
    m.rows[2] = oVector4(0, -s, c, 0);
  } else {
    m.rows[0] = oVector4(c, s, 0, 0);
    m.rows[1] = oVector4(-s, c, 0, 0);
  }
  return m;
}

// One rigid body's record and a context for a constraint tied to the world.
struct RowBench {
  explicit RowBench(const oMatrix44& at) : body(at, UnitMass()) {
    record.body = &body;
    record.inverseInertia = body.WorldInverseInertia();
  }
  RowContext Context(Constraint* c, const oMatrix44* partner = nullptr) {
    RowContext ctx;
    ctx.constraint = c;
    ctx.recordA = &record;
    ctx.indexA = 0;
    ctx.partner = partner;
    ctx.inverseStep = 1.0f / kH;
    ctx.errorFactor = 0.2f;
    return ctx;
  }
  RigidBody body;
  BodyRecord record{};
  ConstraintRow rows[16];
};

TEST(SolverRows, PointRowsWarmStartOnlyWhenAsked) {
  RowBench bench(At(0, 0, 0));
  PointConstraint joint(oVector4(1, 0, 0), &bench.body, nullptr);
  joint.anchorB = oVector4(1.5f, 0, 0);  // the world anchor half a unit off along x
  for (int i = 0; i < 6; ++i) joint.pointImpulses[i] = static_cast<float>(i + 1);
  for (bool warm : {true, false}) {
    SCOPED_TRACE(warm);
    joint.SetLimitFlags(warm, 2);
    ASSERT_EQ(BuildConstraintRows(bench.rows, bench.Context(&joint)), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bench.rows[i].kind, static_cast<uint32_t>(kRowPoint));
      EXPECT_EQ(bench.rows[i].bodyB, kFixedPartner);
      EXPECT_EQ(bench.rows[i].Impulse(), warm ? static_cast<float>(i + 1) : 0.0f);
      EXPECT_EQ(bench.rows[i].PseudoImpulse(), warm ? static_cast<float>(i + 4) : 0.0f);
    }
    EXPECT_NEAR(bench.rows[0].VelocityTarget(), 0.5f * 0.2f * 60.0f, 1e-4f);
    EXPECT_EQ(bench.rows[1].VelocityTarget(), 0.0f);
  }
}

// Extension rows come before a point joint's three rows: a block in A's
// frame turns with A; a disabled record, a block in B's frame without a B
// record, or a block of another kind gives no row.
TEST(SolverRows, ExtensionRowsOfAPointJoint) {
  struct Case {
    const char* name;
    uint32_t frame;
    uint32_t kind;
    bool enabled;
    uint32_t rows;
  };
  const Case cases[] = {{"A's frame", 1, 18, true, 4},
                        {"world frame", 0, 20, true, 4},
                        {"disabled", 1, 18, false, 3},
                        {"B's frame without B", 2, 18, true, 3},
                        {"a hinge's kind", 1, 24, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowBench bench(Turned(2, 1.5707964f));  // A's x axis points along world y
    PointConstraint joint(oVector4(0, 0, 0), &bench.body, nullptr);
    auto* extension = new JointExtension;
    extension->bits = 1;
    extension->blocks[0].frame = c.frame;
    extension->blocks[0].kind = c.kind;
    extension->blocks[0].axis[0] = 1.0f;
    extension->blocks[0].target = 0.5f;
    extension->blocks[0].limit = 2.0f;
    extension->enabled = c.enabled;
    joint.SetExtension(extension);
    ASSERT_EQ(BuildConstraintRows(bench.rows, bench.Context(&joint)), c.rows);
    EXPECT_EQ(bench.rows[c.rows - 3].kind, static_cast<uint32_t>(kRowPoint));
    if (c.rows == 4) {
      const ConstraintRow& row = bench.rows[0];
      EXPECT_EQ(row.kind, c.kind);
      const oVector4 axis = row.v[0];
      EXPECT_NEAR(axis.x(), c.frame == 1 ? 0.0f : 1.0f, 1e-6f);
      EXPECT_NEAR(axis.y(), c.frame == 1 ? 1.0f : 0.0f, 1e-6f);
      EXPECT_EQ(row.VelocityTarget(), 0.5f);
      EXPECT_EQ(row.UpperVelocity(), 2.0f);
      EXPECT_EQ(row.LowerPosition(), -2.0f);
    }
    // With an extension record the point rows do not warm-start next time.
    ReadBackImpulses(&joint, bench.rows, c.rows);
    EXPECT_EQ(joint.limitFlags & 2u, 0u);
  }
}

TEST(SolverRows, HingeLimitRowsAppearInTheirBand) {
  struct Case {
    float angle;
    uint32_t rows;
    uint32_t limitKind;
    float positionTarget;
  };
  // Limits +-0.5: 0.01 below the upper limit lies in the 0.02 band (error
  // 0); the middle has no limit row; past the lower limit, a lower row.
  const Case cases[] = {{0.49f, 6, kRowHingeUpper, 0.0f},
                        {0.0f, 5, 0, 0.0f},
                        {-0.6f, 6, kRowHingeLower, (-0.6f + 0.5f) * -0.25f * 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    RowBench bench(oMatrix44::Identity());
    HingeConstraint hinge(oVector4(0, 0, 0), oVector4(0, 0, 1), &bench.body, nullptr);
    hinge.lowerLimit = -0.5f;
    hinge.upperLimit = 0.5f;
    bench.body.transform = Turned(2, c.angle);
    ASSERT_EQ(BuildConstraintRows(bench.rows, bench.Context(&hinge)), c.rows);
    EXPECT_EQ(bench.rows[3].kind, static_cast<uint32_t>(kRowHinge1));
    if (c.limitKind == 0) continue;
    const ConstraintRow& limit = bench.rows[5];
    EXPECT_EQ(limit.kind, c.limitKind);
    EXPECT_NEAR(limit.PositionTarget(), c.positionTarget, 1e-3f);
    EXPECT_EQ(limit.VelocityTarget(), 0.0f);
  }
}

TEST(SolverRows, ConeRowKeepsItsTolerance) {
  struct Case {
    float apart;
    float positionTarget;
  };
  for (const Case& c : {Case{0.5f, 0.0f}, Case{0.6f, (0.6f - 0.49f - 0.017f) * 0.25f * 60.0f}}) {
    SCOPED_TRACE(c.apart);
    RowBench bench(oMatrix44::Identity());
    AxisConstraint joint(oVector4(0, 0, 0), oVector4(0, 0, 1), oVector4(0, 0, 1), &bench.body, nullptr, 0.49f);
    bench.body.transform = Turned(0, c.apart);
    const uint32_t n = BuildConstraintRows(bench.rows, bench.Context(&joint));
    ASSERT_EQ(n, 4u);  // three point rows and the cone row; no twist limit
    EXPECT_EQ(bench.rows[3].kind, static_cast<uint32_t>(kRowCone));
    EXPECT_NEAR(bench.rows[3].PositionTarget(), c.positionTarget, 2e-3f);
    EXPECT_EQ(bench.rows[3].LowerVelocity(), 0.0f);
  }
}

TEST(SolverRows, ContactTargetsBounceAndFriction) {
  struct Case {
    const char* name;
    float separation;
    float approach;  // speed of A toward B along the normal
    float slide;     // tangential speed
    float correction;
    float velocityTarget;
    float friction;
  };
  const Case cases[] = {
      {"inside the slop", 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f},
      {"separation 0.1 corrects 1.2", 0.1f, 0.0f, 0.0f, 0.08f * 0.25f * 60.0f, 0.0f, 0.8f},
      {"approaching at 1 bounces back at 0.2", 0.0f, 1.0f, 0.0f, 0.2f, 0.2f, 0.8f},
      {"approaching at 0.1 does not bounce", 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.8f},
      {"sliding just below 1: static friction", 0.0f, 0.0f, 0.99f, 0.0f, 0.0f, 0.8f},
      {"sliding at 1: dynamic friction", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowBench bench(At(0, 1, 0));
    BodyKind1 ground(At(0, 0, 0));
    Contact contact{};
    InitContact(&contact, oVector4(0, 0.5f, 0), oVector4(0, 1, 0), c.separation, 0, &bench.body, &ground, nullptr,
                nullptr, bench.body.transform, ground.transform);
    ContactConstraint k(&bench.body, &ground, &contact);
    k.dynamicFriction = 0.6f;
    bench.body.linearVelocity = oVector4(c.slide, -c.approach, 0, 0);
    ASSERT_EQ(BuildConstraintRows(bench.rows, bench.Context(&k, &ground.transform)), 3u);
    const ConstraintRow& normal = bench.rows[0];
    EXPECT_EQ(normal.kind, static_cast<uint32_t>(kRowNormal));
    EXPECT_NEAR(normal.VelocityTarget(), c.velocityTarget, 1e-5f);
    EXPECT_NEAR(normal.PositionTarget(), std::fmax(c.correction, c.velocityTarget), 1e-4f);
    EXPECT_EQ(normal.LowerVelocity(), 0.0f);
    for (int i = 1; i < 3; ++i) {
      EXPECT_EQ(bench.rows[i].kind, static_cast<uint32_t>(kRowFriction));
      EXPECT_FLOAT_EQ(bench.rows[i].UpperVelocity(), c.friction);
      EXPECT_FLOAT_EQ(bench.rows[i].LowerVelocity(), -c.friction);
    }
  }
}

TEST(SolverRows, RowSolveStaysInsideItsScaledLimits) {
  BodyRecord records[1] = {};
  RigidBody body(At(0, 0, 0), UnitMass());
  records[0].body = &body;
  for (float target : {-50.0f, 50.0f}) {
    for (float scale : {1.0f, 0.5f}) {
      ConstraintRow row{};
      RowDescription d;
      d.kind = kRowFriction;
      d.bodyA = 0;
      d.linearA = oVector4(1, 0, 0, 0);
      d.velocityTarget = d.positionTarget = target;
      d.upperVelocity = d.upperPosition = 2.0f;
      d.lowerVelocity = d.lowerPosition = -3.0f;
      SetRow(&row, d);
      row.v[4] = SetW(oVector4(1, 0, 0, 0), row.UpperPosition());
      for (int pass = 0; pass < 3; ++pass) IslandSolver::SolveRow(&row, scale, records);
      EXPECT_LE(row.Impulse(), 2.0f * scale);
      EXPECT_GE(row.Impulse(), -3.0f * scale);
      EXPECT_EQ(row.Impulse(), target > 0 ? 2.0f * scale : -3.0f * scale);
      EXPECT_LE(row.PseudoImpulse(), 2.0f * scale);
      EXPECT_GE(row.PseudoImpulse(), -3.0f * scale);
    }
  }
}

TEST(SolverRows, IslandWithoutRowsStillIntegratesWithDampingAndLimits) {
  RigidBody body(At(0, 0, 0), UnitMass());
  body.linearVelocity = oVector4(2, 0, 0, 0);
  body.maxLinearSpeed = 1.5f;
  Body* bodies[] = {&body};
  IslandRecord island{1, 0, 0, bodies, nullptr, IslandBytes(0, 0, 1)};
  alignas(16) uint8_t scratch[512];
  IslandSolver solver(island, kH, 0.2f, scratch);
  solver.Solve();
  EXPECT_EQ(solver.RowCount(), 0u);
  EXPECT_NEAR(body.linearVelocity.x(), 1.5f, 1e-6f);  // 2 x exp(-0.1 h) is above the limit
  EXPECT_NEAR(body.transform.translation.x(), (2.0f + 1.5f) * 0.5f * kH, 1e-6f);
}

// Three islands of different sizes: a chain of four links hung from the
// world and pulled sideways, a pair tied to each other and to the world
// with one of them sliding on the ground (normal and friction rows), and
// one body on a distance joint close to its rest. Built the
// same way twice, so one copy can be solved an island at a time and the
// other side by side.
struct SideBySideIslands {
  SideBySideIslands() {
    for (int i = 0; i < 7; ++i) {
      bodies.push_back(
          std::make_unique<RigidBody>(At(static_cast<float>(i), 0.3f * static_cast<float>(i % 3), 0), UnitMass()));
      bodies.back()->linearVelocity = oVector4(0.5f * static_cast<float>(i), -1.0f, 0.25f, 0);
      bodies.back()->angularVelocity = oVector4(0, 0.1f * static_cast<float>(i), 0.2f, 0);
    }
    // The chain: bodies 0-3, each link's joint half a unit off.
    for (int i = 0; i < 4; ++i) {
      Body* previous = i == 0 ? nullptr : bodies[i - 1].get();
      joints.push_back(std::make_unique<PointConstraint>(oVector4(static_cast<float>(i) - 0.5f, 1.0f, 0),
                                                         bodies[i].get(), previous));
    }
    // The pair: bodies 4 and 5.
    joints.push_back(std::make_unique<PointConstraint>(oVector4(4.5f, 0.5f, 0), bodies[5].get(), bodies[4].get()));
    joints.push_back(std::make_unique<PointConstraint>(oVector4(4.0f, 2.0f, 0), bodies[4].get(), nullptr));
    InitContact(&contact, oVector4(5, 0.1f, 0), oVector4(0, 1, 0), 0.05f, 0, bodies[5].get(), &ground, nullptr, nullptr,
                bodies[5]->transform, ground.transform);
    touch = std::make_unique<ContactConstraint>(bodies[5].get(), &ground, &contact);
    touch->partnerTransform = &ground.transform;
    // The single body 6.
    distance = std::make_unique<DistanceConstraint>(bodies[6].get(), nullptr);
    distance->anchorB = oVector4(6, 2.0f, 0);
    distance->restDistance = 2.0f;
    const uint32_t firstBody[] = {0, 4, 6, 7};
    const uint32_t firstConstraint[] = {0, 4, 7, 8};
    for (uint32_t i = 0; i < 7; ++i) {
      bodyList[i] = bodies[i].get();
      const uint32_t island = i < 4 ? 0 : (i < 6 ? 1 : 2);
      bodies[i]->islandIndex = static_cast<int32_t>(i - firstBody[island]);
    }
    for (uint32_t i = 0; i < 6; ++i) constraintList[i] = joints[i].get();
    constraintList[6] = touch.get();
    constraintList[7] = distance.get();
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t nb = firstBody[k + 1] - firstBody[k];
      const uint32_t nc = firstConstraint[k + 1] - firstConstraint[k];
      islands[k] = IslandRecord{
          nb, nc, 0, bodyList + firstBody[k], constraintList + firstConstraint[k], IslandBytes(nc, 3 * nc, nb)};
    }
  }
  BodyKind1 ground{At(5, -0.4f, 0)};
  Contact contact{};
  std::vector<std::unique_ptr<RigidBody>> bodies;
  std::vector<std::unique_ptr<PointConstraint>> joints;
  std::unique_ptr<ContactConstraint> touch;
  std::unique_ptr<DistanceConstraint> distance;
  Body* bodyList[7];
  Constraint* constraintList[8];
  IslandRecord islands[3];
};

void ExpectSameBits(const float* a, const float* b, int n, const char* what) {
  EXPECT_EQ(std::memcmp(a, b, sizeof(float) * static_cast<size_t>(n)), 0) << what;
}

void ExpectSameBits(const oVector4& a, const oVector4& b, const char* what) {
  float x[4], y[4];
  std::memcpy(x, &a, sizeof(x));
  std::memcpy(y, &b, sizeof(y));
  ExpectSameBits(x, y, 3, what);
}

TEST(IslandSolverSideBySide, IslandsSolvedTogetherMatchEachSolvedAlone) {
  // The third copy goes through a solver job's scratch, whose share lets
  // the first two islands go together and the last one alone.
  SideBySideIslands alone, together, shared;
  alignas(16) static uint8_t scratch[3][2][8192];
  alignas(16) static uint8_t region[3 * 8192];
  ScratchAllocator allocator;
  allocator.Reset(region, sizeof(region));
  allocator.SetShare(shared.islands[0].bytes + shared.islands[1].bytes);
  // Three steps: the later ones start from the impulses read back.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    std::vector<uint32_t> passes;
    std::vector<std::unique_ptr<IslandSolver>> solvers;
    IslandSolver* list[3];
    for (uint32_t k = 0; k < 3; ++k) {
      ASSERT_LE(alone.islands[k].bytes, sizeof(scratch[k][0]));
      IslandSolver one(alone.islands[k], kH, 0.2f, scratch[k][0]);
      one.Solve();
      passes.push_back(one.PassesRun());
      solvers.push_back(std::make_unique<IslandSolver>(together.islands[k], kH, 0.2f, scratch[k][1]));
      list[k] = solvers.back().get();
    }
    IslandSolver::SolveSideBySide(list, 3);
    SolveIslandsWithScratch(shared.islands, 3, kH, 0.2f, &allocator);
    // The islands stop after different passes, each by its own rule.
    EXPECT_NE(passes[0], passes[2]);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(list[k]->PassesRun(), passes[k]) << k;
    for (const SideBySideIslands* other : {&together, &shared}) {
      SCOPED_TRACE(other == &together ? "side by side" : "through the scratch");
      for (size_t i = 0; i < alone.bodies.size(); ++i) {
        SCOPED_TRACE(i);
        const RigidBody& a = *alone.bodies[i];
        const RigidBody& b = *other->bodies[i];
        for (int row = 0; row < 4; ++row) ExpectSameBits(a.transform.Row(row), b.transform.Row(row), "transform");
        ExpectSameBits(a.linearVelocity, b.linearVelocity, "linear velocity");
        ExpectSameBits(a.angularVelocity, b.angularVelocity, "angular velocity");
      }
      for (size_t i = 0; i < alone.joints.size(); ++i) {
        ExpectSameBits(alone.joints[i]->pointImpulses, other->joints[i]->pointImpulses, 6, "point impulses");
      }
      ExpectSameBits(alone.distance->impulses, other->distance->impulses, 2, "distance impulses");
      EXPECT_EQ(std::memcmp(alone.touch->solverState, other->touch->solverState, sizeof(alone.touch->solverState)), 0);
    }
    // Every block went back.
    EXPECT_NE(allocator.Take(static_cast<uint32_t>(sizeof(region))), nullptr);
    allocator.Reset(region, sizeof(region));
    allocator.SetShare(shared.islands[0].bytes + shared.islands[1].bytes);
  }
}

TEST(ImpulseReadBack, BreakTestIsInclusiveAtTheLimit) {
  struct Case {
    float impulse;
    bool broken;
  };
  for (const Case& c : {Case{10.0f, true}, Case{-10.0f, true}, Case{9.99f, false}}) {
    SCOPED_TRACE(c.impulse);
    RigidBody body(At(0, 0, 0), UnitMass());
    PointConstraint joint(oVector4(0, 0, 0), &body, nullptr);
    joint.breakLimit = 10.0f;
    joint.SetLimitFlags(true, 1);
    ConstraintRow rows[3] = {};
    for (int i = 0; i < 3; ++i) {
      rows[i].kind = kRowPoint;
      rows[i].SetScalar(6, i == 1 ? c.impulse : 0.0f);
      rows[i].SetScalar(7, 0.25f * static_cast<float>(i));
    }
    ReadBackImpulses(&joint, rows, 3);
    EXPECT_EQ((joint.flags & Constraint::kBroken) != 0, c.broken);
    EXPECT_EQ(joint.pointImpulses[1], c.impulse);
    EXPECT_EQ(joint.pointImpulses[5], 0.5f);
    EXPECT_EQ(joint.limitFlags & 2u, 2u);  // no extension: warm start next time
  }
}

TEST(ImpulseReadBack, ContactWithoutNormalRowTakesTheFirstTwoAsFriction) {
  RigidBody body(At(0, 0, 0), UnitMass());
  Contact contact{};
  ContactConstraint k(&body, nullptr, &contact);
  k.rowCount = 2;
  ConstraintRow rows[2] = {};
  rows[0].SetScalar(6, 1.0f);
  rows[1].SetScalar(6, 2.0f);
  k.solverState[0] = 99;
  ReadBackImpulses(&k, rows, 2);
  float f[6];
  std::memcpy(f, k.solverState, sizeof(f));
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 1.0f);
  EXPECT_EQ(f[4], 2.0f);
}

// ---------------------------------------------------------------------------
// Projection.

TEST(JointProjection, AnchorsApartBeyondTheToleranceAreJoined) {
  struct Case {
    float apart;
    uint32_t option;
    float expectAx;
    float expectBx;
  };
  // Default tolerance 0.2 (0.04 squared).
  const Case cases[] = {
      {0.19f, 1, 0.0f, 0.19f}, {0.21f, 1, 0.0f, 0.0f}, {0.21f, 2, 0.21f, 0.21f}, {0.4f, 3, 0.2f, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    RigidBody a(At(0, 0, 0), UnitMass());
    RigidBody b(At(c.apart, 0, 0), UnitMass());
    PointConstraint joint(oVector4(0, 0, 0), &a, &b);
    joint.anchorB = oVector4(0, 0, 0);  // B's anchor at its own origin
    joint.SetSolverOption(c.option, false);
    joint.pointImpulses[0] = 3.0f;
    ProjectJointAnchors(&joint);
    EXPECT_NEAR(a.transform.translation.x(), c.expectAx, 1e-6f);
    EXPECT_NEAR(b.transform.translation.x(), c.expectBx, 1e-6f);
    EXPECT_EQ(joint.pointImpulses[0], c.apart > 0.2f ? 0.0f : 3.0f);
  }
}

TEST(JointProjection, ChainedJointsGoInChainOrder) {
  // b0 - j1 - b1 - j2 - b2, each joint moving its B; j2 listed first with
  // its order flag: j1 must place b1 before j2 places b2 on it.
  RigidBody b0(At(0, 0, 0), UnitMass());
  RigidBody b1(At(1.5f, 0, 0), UnitMass());
  RigidBody b2(At(3.0f, 0.5f, 0), UnitMass());
  PointConstraint j1(oVector4(1, 0, 0), &b0, &b1);
  PointConstraint j2(oVector4(2, 0, 0), &b1, &b2);
  j1.anchorB = oVector4(0, 0, 0);
  j2.anchorB = oVector4(0, 0, 0);
  b0.Constraints().Append(&j1);
  b1.Constraints().Append(&j1);
  b1.Constraints().Append(&j2);
  b2.Constraints().Append(&j2);
  j1.SetSolverOption(1, false);
  j2.SetSolverOption(1, true);
  Constraint* list[] = {&j2, &j1};
  ProjectIslandJoints(list, 2);
  EXPECT_EQ(list[0], &j1);
  EXPECT_NEAR(b1.transform.translation.x(), 1.0f, 1e-6f);
  // j2's anchor in b1 is 1.0 from b1's origin: b2 lands at 2.0.
  EXPECT_NEAR(b2.transform.translation.x(), 1.0f + j2.anchorA.x(), 1e-6f);
  EXPECT_NEAR(b2.transform.translation.y(), 0.0f, 1e-6f);
  EXPECT_EQ(j1.islandIndex, INT_MAX);
  EXPECT_EQ(j2.islandIndex, INT_MAX);
  for (RigidBody* b : {&b0, &b1, &b2}) b->Constraints().Clear();
}

TEST(JointProjection, OrientationStepsTowardTheTarget) {
  for (uint32_t option : {1u, 2u, 3u}) {
    SCOPED_TRACE(option);
    RigidBody a(At(0, 0, 0), UnitMass());
    RigidBody b(At(0, 0, 0), UnitMass());
    b.transform = Turned(2, 1.0f);
    const oQuaternion before = oQuaternion::FromMatrix(b.transform);
    EXPECT_TRUE(ProjectRelativeOrientation(0.1f, oQuaternion::Identity(), &a, &b, option));
    const float dot = std::fabs(oQuaternion::FromMatrix(a.transform).x() * 0 +
                                Dot4(oQuaternion::FromMatrix(a.transform), oQuaternion::FromMatrix(b.transform)).x());
    EXPECT_GT(dot, std::fabs(Dot4(oQuaternion::Identity(), before).x()));
    EXPECT_FALSE(ProjectRelativeOrientation(1.0f, oQuaternion::Identity(), &a, &b, option));
  }
}

class SolverWorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }
};

TEST_F(SolverWorldTest, SphericalBoundsHideAPureRotation) {
  World world(World::Params{});
  auto* sphere = new SphereShape(0.5f);
  RigidBody a(At(0, 0, 0), UnitMass());
  RigidBody b(Turned(2, 1.0f), UnitMass(), 1);
  a.SetShape(sphere, oMatrix44::Identity());
  b.SetShape(sphere, oMatrix44::Identity());
  sphere->Release();
  Body* bodies[] = {&a, &b};
  world.AddBodies(bodies, 2);
  const uint32_t before = world.GetBroadPhase()->MovedNotices();
  EXPECT_TRUE(ProjectRelativeOrientation(0.1f, oQuaternion::Identity(), &a, &b, 1));
  EXPECT_EQ(world.GetBroadPhase()->MovedNotices(), before);  // b turned, spherical bounds
  PointConstraint joint(oVector4(0, 0, 0), &a, &b);
  joint.anchorB = oVector4(1, 0, 0);
  joint.SetSolverOption(1, false);
  ProjectJointAnchors(&joint);
  EXPECT_EQ(world.GetBroadPhase()->MovedNotices(), before + 1);  // b moved
  world.RemoveBodies(bodies, 2);
}

TEST_F(SolverWorldTest, CollisionBatchingFollowsThePairCount) {
  struct Case {
    uint32_t pairs;
    uint32_t perJob;
    uint32_t jobs;
  };
  // An eighth of the pairs, within 4 to 50: 9 pairs go 4 to a job, 800
  // pairs 50 to a job.
  for (const Case& c : {Case{0, 4, 0}, Case{9, 4, 3}, Case{800, 50, 16}}) {
    SCOPED_TRACE(c.pairs);
    World::Params params;
    params.serial = true;
    World world(params);
    world.gravity = oVector4::Zero();
    auto* sphere = new SphereShape(0.6f);
    std::vector<std::unique_ptr<RigidBody>> row;
    std::vector<Body*> bodies;
    for (uint32_t i = 0; i < c.pairs + 1; ++i) {
      row.push_back(std::make_unique<RigidBody>(At(static_cast<float>(i), 0, 0), UnitMass()));
      row.back()->SetShape(sphere, oMatrix44::Identity());
      row.back()->SetSleepAllowed(false);
      bodies.push_back(row.back().get());
    }
    sphere->Release();
    world.AddBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
    world.Advance(kH, kH, 1);  // the grid finds the pairs
    world.Advance(kH, kH, 1);
    auto* manager = static_cast<CollisionJobManager*>(world.GetCollisionManager());
    EXPECT_EQ(manager->PairsPerJob(), c.perJob);
    EXPECT_EQ(manager->JobsPosted(), c.jobs);
    EXPECT_EQ(manager->PairsPosted(), c.pairs);
    world.RemoveBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
  }
}

// Which pairs reach a collision job: a pair needs a rigid awake body, or a
// sensor with a body that moved since the last collision phase (a new
// kinematic or sensor body counts as moved; the phase then clears the
// flags it saw).
TEST_F(SolverWorldTest, PairEntriesForSleepingKinematicAndSensorBodies) {
  enum Kind { kAwake, kAsleep, kKinematic, kSensorMoved, kSensorStill };
  struct Case {
    Kind a, b;
    uint32_t posted;
  };
  const Case cases[] = {{kAwake, kAsleep, 1},           {kAsleep, kAsleep, 0},         {kAsleep, kKinematic, 0},
                        {kKinematic, kAwake, 1},        {kAsleep, kSensorMoved, 1},    {kAsleep, kSensorStill, 0},
                        {kKinematic, kSensorMoved, 1},  {kSensorStill, kKinematic, 1}, {kSensorStill, kSensorMoved, 1},
                        {kSensorStill, kSensorStill, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    World::Params params;
    params.serial = true;
    World world(params);
    world.gravity = oVector4::Zero();
    auto* sphere = new SphereShape(0.6f);
    auto make = [&](Kind kind, float x) -> std::unique_ptr<Body> {
      std::unique_ptr<Body> body;
      if (kind == kAwake || kind == kAsleep) {
        body = std::make_unique<RigidBody>(At(x, 0, 0), UnitMass());
      } else if (kind == kKinematic) {
        body = std::make_unique<BodyKind1>(At(x, 0, 0));
      } else {
        body = std::make_unique<BodyKind2>(At(x, 0, 0));
      }
      body->SetShape(sphere, oMatrix44::Identity());
      return body;
    };
    std::unique_ptr<Body> a = make(c.a, 0.0f);
    std::unique_ptr<Body> b = make(c.b, 0.5f);
    sphere->Release();
    Body* both[] = {a.get(), b.get()};
    world.AddBodies(both, 2);
    const Kind kinds[] = {c.a, c.b};
    for (int i = 0; i < 2; ++i) {
      if (kinds[i] == kAsleep) both[i]->SetAwake(false);
      if (kinds[i] == kSensorStill) both[i]->flags &= ~kBodyMoved;
    }
    world.GetBroadPhase()->UpdatePairs();
    ASSERT_EQ(static_cast<OverlapPairCache*>(world.GetPairCache())->PairCount(), 1u);
    auto* manager = static_cast<CollisionJobManager*>(world.GetCollisionManager());
    manager->BeginCollisions();
    manager->BatchCollisionJobs();
    EXPECT_TRUE(static_cast<OverlapPairCache*>(world.GetPairCache())->InCollisionPhase());
    manager->EndCollisions();
    EXPECT_FALSE(static_cast<OverlapPairCache*>(world.GetPairCache())->InCollisionPhase());
    EXPECT_EQ(manager->PairsPosted(), c.posted);
    // A sensor pair clears the Moved flags it saw; other pairs keep them.
    const bool sensorPair = c.a >= kSensorMoved || c.b >= kSensorMoved;
    for (int i = 0; i < 2; ++i) {
      if (kinds[i] == kKinematic || kinds[i] == kSensorMoved) {
        EXPECT_EQ((both[i]->flags & kBodyMoved) != 0, !sensorPair);
      }
    }
    world.RemoveBodies(both, 2);
  }
}

// Islands go to a job by cost, and never more than 31 to one job: one
// long chain makes the cost threshold large enough to hold every single
// body, so only the count splits them.
TEST_F(SolverWorldTest, SolverJobsHoldAtMost31Islands) {
  World::Params params;
  params.serial = true;
  World world(params);
  world.gravity = oVector4::Zero();
  constexpr uint32_t kChain = 400;
  constexpr uint32_t kSingles = 93;
  std::vector<std::unique_ptr<RigidBody>> bodies;
  std::vector<Body*> list;
  for (uint32_t i = 0; i < kChain + kSingles; ++i) {
    const float x = i < kChain ? static_cast<float>(i) : 1000.0f + 10.0f * static_cast<float>(i);
    bodies.push_back(std::make_unique<RigidBody>(At(x, 0, 0), UnitMass()));
    bodies.back()->SetSleepAllowed(false);
    list.push_back(bodies.back().get());
  }
  world.AddBodies(list.data(), static_cast<uint32_t>(list.size()));
  std::vector<std::unique_ptr<PointConstraint>> joints;
  std::vector<Constraint*> constraints;
  for (uint32_t i = 0; i + 1 < kChain; ++i) {
    joints.push_back(
        std::make_unique<PointConstraint>(oVector4(static_cast<float>(i) + 0.5f, 0, 0), list[i], list[i + 1]));
    constraints.push_back(joints.back().get());
  }
  world.AddConstraints(constraints.data(), static_cast<uint32_t>(constraints.size()));
  auto* manager = static_cast<IslandSolverManager*>(world.GetSolverManager());
  manager->BeginIslands();
  manager->BuildIslands(kH);
  EXPECT_EQ(manager->IslandCount(), 1 + kSingles);
  uint64_t total = 0, singles = 0;
  for (uint32_t i = 0; i < manager->IslandCount(); ++i) {
    total += manager->IslandAt(i).bytes;
    if (manager->IslandAt(i).bodyCount == 1) singles += manager->IslandAt(i).bytes;
  }
  EXPECT_LT(singles, total / 16);  // by cost alone the singles would share one job
  manager->PostSolverJobs(kH);
  World::SolverQueue()->WaitForFence(World::SolverQueue()->CloseBatch(), 0);
  manager->PostPass();
  manager->ReleaseFrameBlocks();
  EXPECT_EQ(manager->JobsPosted(), 1 + (kSingles + 30) / 31);
  world.RemoveConstraints(constraints.data(), static_cast<uint32_t>(constraints.size()));
  world.RemoveBodies(list.data(), static_cast<uint32_t>(list.size()));
}

// A world stepped from inside a job, as the game's physics system steps its
// world, with no other job thread: 800 touching pairs make 16 collision jobs,
// more than the collision ring holds, so the stepping thread must run the
// queued jobs itself to make room (the scheduler lets it help only with
// higher levels). The steps end with the same bodies, bit for bit, as the
// same steps taken outside any job. The job system runs on a guarded thread
// of its own, so a wait that never ends fails the test.
TEST(CollisionJobsInsideAJob, FullCollisionRingDrainsAndTheStepsMatchStepsOutsideAnyJob) {
  test_support::RunWithHangGuard([] {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(World::Initialise());
    struct Outcome {
      std::vector<oVector4> places;
      uint32_t jobs = 0;
      uint32_t pairs = 0;
    };
    auto fly = [](bool insideAJob) {
      Outcome outcome;
      World world(World::Params{});
      world.gravity = oVector4::Zero();
      auto* sphere = new SphereShape(0.6f);
      std::vector<std::unique_ptr<RigidBody>> row;
      std::vector<Body*> bodies;
      for (uint32_t i = 0; i < 801; ++i) {
        row.push_back(
            std::make_unique<RigidBody>(At(static_cast<float>(i), 0.01f * static_cast<float>(i % 3), 0), UnitMass()));
        row.back()->SetShape(sphere, oMatrix44::Identity());
        row.back()->SetSleepAllowed(false);
        bodies.push_back(row.back().get());
      }
      sphere->Release();
      world.AddBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
      auto* manager = static_cast<CollisionJobManager*>(world.GetCollisionManager());
      struct StepJob : JobDescriptor {
        StepJob() : JobDescriptor("StepJob", 0) {}
        void Run(void* /*payload*/) override {
          for (int i = 0; i < 3; ++i) {
            world->Advance(kH, kH, 1);
            jobs = std::max(jobs, manager->JobsPosted());
          }
        }
        World* world = nullptr;
        CollisionJobManager* manager = nullptr;
        uint32_t jobs = 0;
      } step;
      step.world = &world;
      step.manager = manager;
      if (insideAJob) {
        JobQueue* stepper = JobSystem::Instance()->CreateQueueNamed("Stepper", 1024, 0xFFFFFFFFu, 0);
        EXPECT_TRUE(stepper->PostJob(&step, 0));
        EXPECT_TRUE(stepper->WaitForFence(stepper->CloseBatch(), kJobWaitHelp));
        DestroyJobQueue(stepper, kJobWaitHelp);
      } else {
        step.Run(nullptr);
      }
      outcome.jobs = step.jobs;
      outcome.pairs = manager->PairsPosted();
      for (Body* body : bodies) outcome.places.push_back(body->transform.Row(3));
      world.RemoveBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
      return outcome;
    };
    const uint32_t fullBefore = World::CollisionQueue()->FullCount();
    const Outcome nested = fly(true);
    EXPECT_GT(World::CollisionQueue()->FullCount(), fullBefore) << "the collision ring was full";
    EXPECT_GT(nested.jobs * JobQueue::RecordLength(CollisionJobManager::PayloadBytes()),
              World::CollisionQueue()->Capacity());
    const Outcome outside = fly(false);
    EXPECT_EQ(nested.jobs, outside.jobs);
    EXPECT_EQ(nested.pairs, outside.pairs);
    ASSERT_EQ(nested.places.size(), outside.places.size());
    uint32_t moved = 0;
    for (size_t i = 0; i < nested.places.size(); ++i) {
      SCOPED_TRACE(i);
      for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(nested.places[i].Lane(lane), outside.places[i].Lane(lane));
      if (nested.places[i].Lane(0) != static_cast<float>(i)) ++moved;
    }
    EXPECT_GT(moved, 0u) << "the contacts pushed the bodies";
    World::Shutdown();
    JobSystem::Release();
  });
}

TEST(SolverLayout, SixtyFourBitFigures) {
  // The queue payloads and row records, from sizeof with the counts the
  // batching uses (50 pairs, 31 islands); 32-bit pointers gave 612 and
  // 1024 bytes, 144-byte rows and 160-byte body records.
  EXPECT_EQ(CollisionJobManager::PayloadBytes(), 16u + 50u * 24u);
  EXPECT_EQ(sizeof(CollisionPairEntry), 24u);
  EXPECT_EQ(IslandSolverManager::PayloadBytes(), 32u + 31u * 40u);
  EXPECT_EQ(sizeof(ConstraintRow), 144u);
  EXPECT_EQ(sizeof(BodyRecord), 160u);
  EXPECT_EQ(CollisionJobManager::BytesPerPair(), 1712u);
}

}  // namespace
