#include "game/ai_pilots/direction_source.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/ai_pilots/steering_fixture.h"

using steering_test::Location;
using steering_test::Target;
using steering_test::Turned;

namespace {

void ExpectVector(oVector4 v, float x, float y, float z) {
  EXPECT_NEAR(v.x(), x, 1e-5f);
  EXPECT_NEAR(v.y(), y, 1e-5f);
  EXPECT_NEAR(v.z(), z, 1e-5f);
}

}  // namespace

TEST(DirectionSource, AnswersEveryKindFromTheShipAndItsTarget) {
  // The ship at (0, 0, 10) turned a quarter about up: right (0, 0, -1),
  // forward (1, 0, 0). The target at (0, 5, 10), turned a quarter about
  // forward: right (0, 1, 0), up (-1, 0, 0).
  Location ship;
  const oMatrix33 own{
      {oVector4(0.0f, 0.0f, -1.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(1.0f, 0.0f, 0.0f, 0.0f)}};
  for (int i = 0; i < 3; ++i) ship.transform.rows[i] = own.rows[i];
  ship.transform.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  Target target;
  const oMatrix33 theirs{
      {oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(-1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)}};
  for (int i = 0; i < 3; ++i) target.transform.rows[i] = theirs.rows[i];
  target.transform.translation = oVector4(0.0f, 5.0f, 10.0f, 1.0f);
  DirectionSource source;
  source.Bind(&ship, &target);
  struct Case {
    uint8_t kind;
    float x, y, z;
  };
  const Case cases[] = {
      {0, 0.0f, 0.0f, -1.0f}, {1, 0.0f, 1.0f, 0.0f},  {2, 1.0f, 0.0f, 0.0f},   {3, 0.0f, 1.0f, 0.0f},
      {4, -1.0f, 0.0f, 0.0f}, {5, 0.0f, 0.0f, 1.0f},  {6, 0.0f, 5.0f, 0.0f},   {7, 0.0f, 1.0f, 0.0f},
      {8, -5.0f, 0.0f, 0.0f}, {9, 0.0f, 0.0f, 0.0f},  {10, 0.0f, 0.0f, -5.0f}, {11, 0.0f, 0.0f, 0.0f},
      {12, 0.0f, 0.0f, 5.0f}, {13, 5.0f, 0.0f, 0.0f}, {14, 0.0f, 0.0f, -1.0f}, {255, 0.0f, 0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Kinds 9 and 11 cross parallel vectors: their fallbacks.
    oVector4 expected(c.x, c.y, c.z, 0.0f);
    if (c.kind == 9) expected = own.rows[2];
    if (c.kind == 11) expected = theirs.rows[1];
    const oVector4 d = source.GetDirection(c.kind, false);
    ExpectVector(d, expected.x(), expected.y(), expected.z());
    ExpectVector(source.GetDirection(c.kind, true), -expected.x(), -expected.y(), -expected.z());
  }
}

TEST(DirectionSource, WithoutATargetTheOriginAndTheIdentityStandIn) {
  Location ship;
  DirectionSource source;
  source.Bind(&ship, nullptr);
  // At the origin itself the way to the target is exactly zero: up instead.
  ExpectVector(source.GetDirection(6, false), 0.0f, 1.0f, 0.0f);
  ExpectVector(source.GetDirection(5, false), 0.0f, 0.0f, 1.0f);
  ship.transform.translation = oVector4(3.0f, 0.0f, 4.0f, 1.0f);
  ExpectVector(source.GetDirection(6, false), -3.0f, 0.0f, -4.0f);
  ExpectVector(source.AimDirection(), -0.6f, 0.0f, -0.8f);
}

TEST(DirectionSource, TheAimLeadsAMovingTargetAndFallsBackToTheNose) {
  Location ship;
  Target target;
  target.transform.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  target.velocity = oVector4(100.0f, 0.0f, 0.0f, 0.0f);
  DirectionSource source;
  source.Bind(&ship, &target);
  // No projectile speed: straight at the target.
  ExpectVector(source.AimDirection(), 0.0f, 0.0f, 1.0f);
  // Projectiles of 1000 m/s meet it where it will be: ahead of it.
  source.SetProjectileSpeed(1000.0f);
  const oVector4 lead = source.AimDirection();
  EXPECT_NEAR(lead.x(), 0.1f, 1e-3f);
  EXPECT_NEAR(Length3f(lead), 1.0f, 1e-4f);
  EXPECT_NEAR(Dot3f(source.GetDirection(7, false), lead), 1.0f, 1e-5f);
  // A target that cannot be caught, at the ship's own place: the nose.
  target.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  target.velocity = oVector4(5000.0f, 0.0f, 0.0f, 0.0f);
  ExpectVector(source.AimDirection(), 0.0f, 0.0f, 1.0f);
}

TEST(BuildBasis, PutsThePrimaryOnItsAxisAndTheHintInItsPlane) {
  const oVector4 primary(0.0f, 0.0f, 2.0f, 0.0f), hint(0.0f, 1.0f, 1.0f, 0.0f);
  struct Case {
    uint8_t basis;
    int primaryRow, hintPlaneRow;
  };
  // XZ: X primary, Z = X x hint (so the hint is in XY); XY: Y = hint x X
  // (hint in XZ); and so on.
  const Case cases[] = {{0, 0, 2}, {1, 0, 1}, {2, 1, 2}, {3, 1, 0}, {4, 2, 1}, {5, 2, 0}, {9, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.basis));
    const oMatrix33 m = BuildBasis(c.basis, primary, hint);
    EXPECT_NEAR(Dot3f(m.rows[c.primaryRow], oVector4(0.0f, 0.0f, 1.0f, 0.0f)), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3f(m.rows[c.hintPlaneRow], hint), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot3f(Cross3(m.rows[0], m.rows[1]), m.rows[2]), 1.0f, 1e-5f);  // right-handed
  }
  // A primary that cannot be normalised becomes (0, 0, 1).
  const oMatrix33 m = BuildBasis(4, oVector4::Zero(), oVector4(1.0f, 0.0f, 0.0f, 0.0f));
  ExpectVector(m.rows[2], 0.0f, 0.0f, 1.0f);
}

TEST(DirectionSource, TheOffsetTurnsTheBuiltFrameAboutItsOwnAxes) {
  Location ship;
  DirectionSource source;
  source.Bind(&ship, nullptr);
  // ZY from the own right (Z = x) and the own up: Y = z, X = y.
  OrientationSpec spec{4, 0, 0, 1, 0, {0, 0, 0}, {0.0f, 0.0f, 0.0f}};
  source.SetSpec(&spec);
  oMatrix33 built;
  source.BuildOrientation(&built);
  ExpectVector(built.rows[0], 0.0f, 1.0f, 0.0f);
  ExpectVector(built.rows[2], 1.0f, 0.0f, 0.0f);
  // A quarter turn about the frame's own Z keeps Z and moves X to Y's place.
  spec.offset[2] = 1.5707964f;
  source.BuildOrientation(&built);
  ExpectVector(built.rows[2], 1.0f, 0.0f, 0.0f);
  ExpectVector(built.rows[0], 0.0f, 0.0f, 1.0f);
  // A negated primary flips the frame's Z.
  spec.offset[2] = 0.0f;
  spec.primaryNegate = 1;
  source.BuildOrientation(&built);
  ExpectVector(built.rows[2], -1.0f, 0.0f, 0.0f);
  // Without a spec: the identity.
  source.SetSpec(nullptr);
  source.BuildOrientation(&built);
  ExpectVector(built.rows[0], 1.0f, 0.0f, 0.0f);
}
