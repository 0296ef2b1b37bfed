/*
 * Checks SolveInterceptDirection and MergeBoundingSphere against results worked out by hand. The
 * intercept tests pass two positions, two velocities and a shot speed, then read back a direction
 * and, when a pointer is given, a time. The merge tests change their first sphere in place, so
 * each starts from a fresh one. Expected values sit in tables where inputs differ only in numbers,
 * and in separate tests where a property is checked instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/core/maths/intercept.h"
#include "tests/core/maths/maths_test_support.h"

namespace {

// Requires NaN in all four lanes, so a direction that is only partly overwritten does not pass as
// "no solution".
bool AllNaN(oVector4 v) { return std::isnan(v.x()) && std::isnan(v.y()) && std::isnan(v.z()) && std::isnan(v.w()); }

TEST(SolveInterceptDirection, CasesOfTheClosedForm) {
  struct Case {
    const char* name;
    oVector4 targetPosition, targetVelocity, shooterPosition, shooterVelocity;
    float speed;
    bool solved;
    oVector4 direction;  // checked when solved and not led
    float time;          // < 0: not checked
  };
  // Only relative motion counts. The approaching target closes at 50 + 30 = 80, so 100 / 80 =
  // 1.25; the quadratic's other root, -5, lies in the past. With both parties moving at 10 the
  // relative speed is zero and 100 / 50 = 2. The 0.0005 drift would tilt an exact lead by 0.0005 /
  // 10 = 5e-5, more than the 1e-5 tolerance, so that row does show that the drift is ignored.
  const Case cases[] = {
      {"stationary pair 100 apart at speed 50", oVector4(100, 0, 0, 1), oVector4(0, 0, 0), oVector4(0, 0, 0, 1),
       oVector4(0, 0, 0), 50.0f, true, oVector4(1, 0, 0, 0), 2.0f},
      {"same point, no relative motion", oVector4(5, 5, 5, 1), oVector4(1, 2, 3), oVector4(5, 5, 5, 1),
       oVector4(1, 2, 3), 10.0f, true, oVector4(0, 0, 1, 0), 0.0f},
      {"relative speed below 0.001 counts as none", oVector4(0, 30, 0, 1), oVector4(0.0005f, 0, 0),
       oVector4(0, 0, 0, 1), oVector4(0, 0, 0), 10.0f, true, oVector4(0, 1, 0, 0), 3.0f},
      {"target receding faster than the shot", oVector4(100, 0, 0, 1), oVector4(80, 0, 0), oVector4(0, 0, 0, 1),
       oVector4(0, 0, 0), 50.0f, false, oVector4(), -1.0f},
      {"shot exactly as fast as the relative motion", oVector4(100, 0, 0, 1), oVector4(50, 0, 0), oVector4(0, 0, 0, 1),
       oVector4(0, 0, 0), 50.0f, false, oVector4(), -1.0f},
      {"approaching target, the earlier root", oVector4(100, 0, 0, 1), oVector4(-30, 0, 0), oVector4(0, 0, 0, 1),
       oVector4(0, 0, 0), 50.0f, true, oVector4(1, 0, 0, 0), 1.25f},
      {"moving shooter chasing a faster-moving frame", oVector4(100, 0, 0, 1), oVector4(10, 0, 0), oVector4(0, 0, 0, 1),
       oVector4(10, 0, 0), 50.0f, true, oVector4(1, 0, 0, 0), 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oVector4 direction;
    // A marker that no solved row can produce, which shows whether the call wrote the time.
    oVector4 time = oVector4::Splat(-7.0f);
    SolveInterceptDirection(&direction, c.targetPosition, c.targetVelocity, c.shooterPosition, c.shooterVelocity,
                            c.speed, &time);
    if (!c.solved) {
      EXPECT_TRUE(AllNaN(direction));
      EXPECT_EQ(time.x(), -7.0f) << "the time is left alone without a solution";
      continue;
    }
    EXPECT_NEAR(direction.x(), c.direction.x(), 1e-5f);
    EXPECT_NEAR(direction.y(), c.direction.y(), 1e-5f);
    EXPECT_NEAR(direction.z(), c.direction.z(), 1e-5f);
    // In this table negative times appear only in unsolved rows, which have already left the loop,
    // so every solved row has its time checked.
    if (c.time >= 0.0f) {
      EXPECT_NEAR(time.x(), c.time, 1e-5f);
    }
  }
}

TEST(SolveInterceptDirection, CrossingTargetIsLedWithAUnitDirection) {
  const float speed = 100.0f;
  const oVector4 targetPosition(0, 200, 0, 1);
  // Half the shot speed, at right angles to the line of sight. Then 200² + (50t)² = (100t)² gives
  // t = 200 / √7500, about 2.309, and a direction of about (0.5, 0.866, 0).
  const oVector4 targetVelocity(speed * 0.5f, 0, 0);
  oVector4 direction;
  oVector4 time;
  SolveInterceptDirection(&direction, targetPosition, targetVelocity, oVector4(0, 0, 0, 1), oVector4(0, 0, 0), speed,
                          &time);
  EXPECT_GT(direction.x(), 0.0f) << "leads in the target's direction of travel";
  EXPECT_NEAR(Length3f(direction), 1.0f, 1e-5f);
  // The shot and the target meet.
  const oVector4 shot = direction * (speed * time.x());
  // Both paths start from time zero, with the shooter at rest at the origin, so equal points at
  // the returned time prove direction and time together.
  const oVector4 target = targetPosition + targetVelocity * time.x();
  EXPECT_NEAR(shot.x(), target.x(), 1e-3f);
  EXPECT_NEAR(shot.y(), target.y(), 1e-3f);
}

TEST(SolveInterceptDirection, TimeIsOptional) {
  oVector4 direction;
  SolveInterceptDirection(&direction, oVector4(0, 0, 10, 1), oVector4(0, 0, 0), oVector4(0, 0, 0, 1), oVector4(0, 0, 0),
                          5.0f);
  EXPECT_NEAR(direction.z(), 1.0f, 1e-6f);
}

// The radius is in the x lane. The other lanes get distinct fillers so a test can see whether a
// merge disturbs them.
BoundingSphere Sphere(float radius, float x, float y, float z) {
  return {oVector4(radius, 7.0f, 8.0f, 9.0f), oVector4(x, y, z, 1.0f)};
}

TEST(MergeBoundingSphere, Cases) {
  struct Case {
    const char* name;
    BoundingSphere a, b;
    bool result;
    float radius, x, y, z;
  };
  // For spheres that do not contain each other the radius is (distance + rA + rB) / 2: (4 + 1 + 1)
  // / 2 = 3 and (3 + 2 + 2) / 2 = 3.5. The centre moves from A towards B by the growth in radius,
  // 3.5 - 2 = 1.5 in the last row.
  const Case cases[] = {
      {"two unit spheres 4 apart", Sphere(1, 0, 0, 0), Sphere(1, 4, 0, 0), true, 3, 2, 0, 0},
      {"B inside A leaves A", Sphere(5, 0, 0, 0), Sphere(1, 1, 1, 0), true, 5, 0, 0, 0},
      {"A inside B copies B", Sphere(1, 1, 0, 0), Sphere(10, 0, 2, 0), true, 10, 0, 2, 0},
      {"overlapping, partly outside", Sphere(2, 0, 0, 0), Sphere(2, 0, 3, 0), true, 3.5f, 0, 1.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The merge writes its result into the first argument, and the table is const.
    BoundingSphere a = c.a;
    EXPECT_EQ(MergeBoundingSphere(a, c.b), c.result);
    EXPECT_NEAR(a.radius.x(), c.radius, 1e-5f);
    EXPECT_NEAR(a.centre.x(), c.x, 1e-5f);
    EXPECT_NEAR(a.centre.y(), c.y, 1e-5f);
    EXPECT_NEAR(a.centre.z(), c.z, 1e-5f);
  }
}

TEST(MergeBoundingSphere, OtherRadiusLanesAreKeptWhenGrown) {
  BoundingSphere a = Sphere(1, 0, 0, 0);
  EXPECT_TRUE(MergeBoundingSphere(a, Sphere(1, 4, 0, 0)));
  EXPECT_EQ(a.radius.y(), 7.0f);
  EXPECT_EQ(a.radius.w(), 9.0f);
}

TEST(MergeBoundingSphere, CoincidentCentresOfUnequalSpheresDoNotHappenButAnswerFalse) {
  // Centres closer than 0.0001 with neither holding the other can only come
  // from a negative radius; A then takes the larger radius.
  BoundingSphere a = Sphere(-1, 0, 0, 0);
  EXPECT_FALSE(MergeBoundingSphere(a, Sphere(-3, 0.00001f, 0, 0)));
  // The larger of -1 and -3 is A's own radius, so A comes back unchanged, centre included.
  EXPECT_EQ(a.radius.x(), -1.0f);
  EXPECT_EQ(a.centre.x(), 0.0f);
}

}  // namespace
