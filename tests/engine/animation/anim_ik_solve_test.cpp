/*
 * Checks the geometry of a two-segment IK solve against answers small enough to work out by hand.
 * The tests go from the parts to the whole: two spheres meet in a circle, a plane or a nearby
 * point picks a spot on such a circle, a knee is placed from root, target and segment lengths, and
 * a matrix is turned to aim an axis at a point. Each test walks a table of named cases and shares
 * no state with the others, so they can run in any order.
 */
#include "engine/animation/anim_ik_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Copies three floats into a vector so that EXPECT_EQ compares the values, not the addresses.
std::vector<float> V(const float* v) { return {v[0], v[1], v[2]}; }

// want must hold at least three values, since it is indexed without a size check; got may point at
// a four-wide matrix row, whose last value is ignored.
void ExpectNear(const float* got, std::vector<float> want, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

TEST(AnimIKSolve, SpheresMeetInACircleOnlyWhereTheyTouch) {
  const float half = std::sqrt(0.75f);
  struct Case {
    const char* name;
    float b[3];
    float ra, rb;
    bool meets;
    std::vector<float> centre, axis;
    float radius;
  };
  // The circle's centre lies on the line between the sphere centres. With radii 2 and centres 3
  // apart it is 1.5 along, leaving a radius of sqrt(4 - 2.25). Coinciding spheres have no such
  // line, so the expected axis is z by convention.
  const Case cases[] = {
      {"unit spheres one apart", {1, 0, 0}, 1, 1, true, {0.5f, 0, 0}, {1, 0, 0}, half},
      {"apart along y, unequal", {0, 3, 0}, 2, 2, true, {0, 1.5f, 0}, {0, 1, 0}, std::sqrt(4 - 2.25f)},
      {"too far apart", {3, 0, 0}, 1, 1, false, {}, {}, 0},
      {"one centre, one radius", {0, 0, 0}, 2, 2, true, {0, 0, 0}, {0, 0, 1}, 2},
      {"one centre, two radii", {0, 0, 0}, 2, 1, false, {}, {}, 0},
      {"one inside the other", {1, 0, 0}, 3, 1, false, {}, {}, 0},
  };
  const float a[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omAnimCircle circle{};
    ASSERT_EQ(omAnimSphereIntersection(a, c.ra, c.b, c.rb, &circle), c.meets);
    // Cases that do not meet have empty centre and axis vectors, which ExpectNear would read past.
    if (!c.meets) continue;
    ExpectNear(circle.centre, c.centre);
    ExpectNear(circle.axis, c.axis);
    EXPECT_NEAR(circle.radius, c.radius, 1e-5f);
  }
}

TEST(AnimIKSolve, ACircleCrossesAPlaneTwiceOnceOrNever) {
  // The unit circle about the origin in the plane z = 0.
  const omAnimCircle circle{{0, 0, 0}, {0, 0, 1}, 1};
  struct Case {
    const char* name;
    omAnimPlane plane;
    uint32_t count;
    std::vector<std::vector<float>> points;  // in either order
  };
  // A plane is a normal and an offset along it: {1, 0, 0} with 1 is x = 1, which touches the unit
  // circle at (1, 0, 0).
  const Case cases[] = {
      {"through the centre", {{1, 0, 0}, 0}, 2, {{0, 1, 0}, {0, -1, 0}}},
      {"touching", {{1, 0, 0}, 1}, 1, {{1, 0, 0}}},
      {"missing", {{1, 0, 0}, 2}, 0, {}},
      {"parallel", {{0, 0, 1}, 0.5f}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float points[2][3] = {};
    ASSERT_EQ(omAnimCirclePlane(circle, c.plane, points), c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      bool found = false;
      for (const std::vector<float>& want : c.points) {
        found = found || (std::fabs(points[i][0] - want[0]) < 1e-5f && std::fabs(points[i][1] - want[1]) < 1e-5f &&
                          std::fabs(points[i][2] - want[2]) < 1e-5f);
      }
      EXPECT_TRUE(found) << points[i][0] << ", " << points[i][1] << ", " << points[i][2];
    }
  }
  float closest[3];
  const float k[3] = {0, 5, 7};  // off the plane: projected first
  // Dropping k along the axis gives (0, 5, 0), and scaling that to radius 1 gives (0, 1, 0).
  omAnimCircleClosest(circle, k, closest);
  ExpectNear(closest, {0, 1, 0});
}

TEST(AnimIKSolve, TheKneeReachesStraightOrBendsByHintOrByTheCurrentKnee) {
  // Root at the origin, two unit segments.
  const float r[3] = {0, 0, 0};
  const float s = std::sqrt(0.5f);
  IKChainHint plus{{0, 0, 1, 0}, 0};    // the plane z = 0, bending to +y
  IKChainHint minus{{0, 0, -1, 0}, 0};  // the same plane, bending to -y
  IKChainHint across{{1, 0, 0, 0}, 0};  // parallel to the knee circle: no crossing
  struct Case {
    const char* name;
    float t[3];
    float k[3];
    const IKChainHint* hint;
    std::vector<float> knee;
  };
  // With the target sqrt(2) away, the possible knees form a circle in the plane x = s, centred on
  // the x axis with radius sqrt(1 - 0.5) = s. Beyond reach, the result is the target itself, not a
  // point one segment along.
  const Case cases[] = {
      {"beyond reach: straight at the target", {3, 0, 0}, {1, 1, 0}, nullptr, {3, 0, 0}},
      {"no hint: nearest the animated knee", {2 * s, 0, 0}, {0.5f, -5, 0}, nullptr, {s, -s, 0}},
      {"no hint, knee forwards", {2 * s, 0, 0}, {0.5f, 0, 3}, nullptr, {s, 0, s}},
      {"hint overrides the animated knee", {2 * s, 0, 0}, {0.5f, -5, 0}, &plus, {s, s, 0}},
      {"the opposite normal bends the other way", {2 * s, 0, 0}, {0.5f, 5, 0}, &minus, {s, -s, 0}},
      {"a hint the circle never crosses", {2 * s, 0, 0}, {0.5f, 0, 3}, &across, {s, 0, s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float knee[3];
    omAnimKneeSolve(r, c.t, 1.0f, 1.0f, c.k, c.hint, knee);
    ExpectNear(knee, c.knee);
  }
}

TEST(AnimIKSolve, AimingTurnsTheAxisTowardsThePointByTheWeight) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* name;
    float p[3];
    float weight;
    std::vector<float> row0;  // the turned x axis
    float w;                  // the position row's fourth value
  };
  const float x[3] = {1, 0, 0};
  const Case cases[] = {
      {"all the way", {2, 0, 6}, 1.0f, {0, 0, 1}, 1.0f},
      {"half way", {2, 0, 6}, 0.5f, {s, 0, s}, 1.0f},
      {"no weight", {2, 0, 6}, 0.0f, {1, 0, 0}, 1.0f},
      {"already aimed: untouched", {9, 0, 1}, 1.0f, {1, 0, 0}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omAnimMatrix m = omAnimMatrix::Identity();
    m.m[3][0] = 2;  // the bone sits at (2, 0, 1)
    m.m[3][2] = 1;
    // A fourth value other than 1 shows whether the matrix was rewritten: it becomes 1 even at
    // zero weight, and stays 0.5 only when the axis already points at the target.
    m.m[3][3] = 0.5f;
    omAnimAimMatrix(m, c.p, x, c.weight);
    ExpectNear(m.m[0], c.row0);
    // The frame stays orthonormal and in place.
    const float* y = m.m[1];
    const float* z = m.m[2];
    EXPECT_NEAR(m.m[0][0] * y[0] + m.m[0][1] * y[1] + m.m[0][2] * y[2], 0.0f, 1e-5f);
    EXPECT_NEAR(y[0] * z[0] + y[1] * z[1] + y[2] * z[2], 0.0f, 1e-5f);
    // Compared exactly, because aiming must leave the position untouched, without even rounding.
    EXPECT_EQ(V(m.m[3]), (std::vector<float>{2, 0, 1}));
    EXPECT_EQ(m.m[3][3], c.w);
  }
}

}  // namespace
