/*
 * Checks the helpers under the contact code that work on plain values, with no bodies or shapes:
 * colour packing, arccosine, the nearest point on a segment and the contact of two capsules. Most
 * tests walk a table whose rows hold the input and the expected answer, chosen at clamped ends and
 * degenerate shapes. The capsule test asks each question twice, without and with a result to fill,
 * since both calls must agree on whether the pair touches.
 */
#include "engine/physics/contact_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace oPhysics;

namespace {

TEST(ContactMaths, PackColourARGB) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float r, g, b;
    uint32_t packed;
  };
  // Channels are clamped to 0 to 1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so
  // 7F, 0.999 gives 254.7 and so FE. In the last row -3 becomes 00, 7 becomes FF and NaN becomes
  // 00.
  const Case cases[] = {
      {1, 0, 0, 0xFFFF0000u},      {0, 1, 0.2f, 0xFF00FF33u}, {0.5f, 0.5f, 0.5f, 0xFF7F7F7Fu},
      {0.999f, 0, 1, 0xFFFE00FFu}, {-3, 7, nan, 0xFF00FF00u},
  };
  for (const Case& c : cases) EXPECT_EQ(PackColourARGB(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

TEST(ContactMaths, ACosScalarFollowsTheArccosineAndClamps) {
  const float xs[] = {-2.0f, -1.0f, -0.75f, -0.5f, -0.2f, 0.0f, 0.3f, 0.5f, 0.5001f, 0.9f, 1.0f, 1.5f};
  for (float x : xs) {
    // std::acos gives NaN outside -1 to 1, so the reference is clamped first; -2 must then answer
    // pi and 1.5 must answer 0.
    const float clamped = std::fmax(-1.0f, std::fmin(1.0f, x));
    EXPECT_NEAR(ACosScalar(x), std::acos(clamped), 2e-6f) << x;
  }
}

TEST(ContactMaths, ClosestPointOnSegment) {
  const oVector4 a(0, 0, 0), b(2, 0, 0);
  struct Case {
    oVector4 p, expected;
  };
  // The fraction along the segment is -0.5, 1.5 and 0.25 for these points, so the first two are
  // clamped to the ends and the third lands at x = 0.5.
  const Case cases[] = {{oVector4(-1, 1, 0), a}, {oVector4(3, -1, 0), b}, {oVector4(0.5f, 4, 1), oVector4(0.5f, 0, 0)}};
  for (const Case& c : cases) {
    const oVector4 q = ClosestPointOnSegment3(a, b, c.p);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(q.Lane(i), c.expected.Lane(i));
  }
  // A zero length would divide by zero; a NaN from that would fail the comparison below.
  const oVector4 q = ClosestPointOnSegment3(a, a, oVector4(5, 5, 5));  // no length: the start
  EXPECT_EQ(Length3f(q), 0.0f);
}

TEST(ContactMaths, CapsulePairContact) {
  struct Case {
    const char* name;
    CapsuleSegment s1, s2;
    bool touches;
    // A zero vector in a touching row means that no single direction is right. The normal runs
    // from the first capsule toward the second, as the first row shows: the second lies at y = 0.8
    // and the answer is +y.
    oVector4 normal;  // checked up to sign when flip is set
    bool flip;
    float depth;
  };
  const Case cases[] = {
      {"crossed, apart along y",
       {oVector4(-1, 0, 0), oVector4(1, 0, 0), 0.5f},
       {oVector4(0, 0.8f, -1), oVector4(0, 0.8f, 1), 0.5f},
       true,
       oVector4(0, 1, 0),
       false,
       0.2f},
      {"crossed, axes meet",
       {oVector4(-1, 0, 0), oVector4(1, 0, 0), 0.5f},
       {oVector4(0, -1, 0), oVector4(0, 1, 0), 0.25f},
       true,
       oVector4(0, 0, 1),
       true,
       0.75f},
      {"parallel on one line",
       {oVector4(0, 0, 0), oVector4(0, 0, 3), 0.5f},
       {oVector4(0, 0, 1), oVector4(0, 0, 2), 0.5f},
       true,
       oVector4(0, 0, 0),
       false,
       1.0f},
      {"apart",
       {oVector4(0, 0, 0), oVector4(1, 0, 0), 0.5f},
       {oVector4(0, 1.01f, 0), oVector4(1, 1.01f, 0), 0.5f},
       false,
       oVector4(0, 0, 0),
       false,
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapsulePairContact(c.s1, c.s2, nullptr), c.touches);
    CapsulePairResult r;
    ASSERT_EQ(CapsulePairContact(c.s1, c.s2, &r), c.touches);
    if (!c.touches) continue;
    EXPECT_NEAR(r.depth, c.depth, 1e-5f);
    EXPECT_NEAR(Length3f(r.normal), 1.0f, 1e-5f);
    if (Length3f(c.normal) > 0.0f) {
      const float d = Dot3f(r.normal, c.normal);
      EXPECT_NEAR(c.flip ? std::fabs(d) : d, 1.0f, 1e-5f);
    } else {
      // Coincident parallel axes: perpendicular to the longer segment.
      EXPECT_NEAR(Dot3f(r.normal, oVector4(0, 0, 1)), 0.0f, 1e-5f);
    }
  }
  // Parallel side by side with points: two points (edge count 1).
  CapsulePairResult r;
  // Points are filled in only on request, so the flag must be set before the call. The segments
  // share x from 1 to 2, and those ends are the two points.
  r.wantPoints = true;
  ASSERT_TRUE(CapsulePairContact({oVector4(0, 0, 0), oVector4(2, 0, 0), 0.5f},
                                 {oVector4(1, 0.9f, 0), oVector4(3, 0.9f, 0), 0.5f}, &r));
  EXPECT_EQ(r.edgeCount, 1);
  EXPECT_NEAR(r.points[0].x(), 1.0f, 1e-5f);
  EXPECT_NEAR(r.points[1].x(), 2.0f, 1e-5f);
  // Touching only (depth not above 1e-6) gives no points.
  CapsulePairResult touch;
  touch.wantPoints = true;
  EXPECT_FALSE(CapsulePairContact({oVector4(0, 0, 0), oVector4(1, 0, 0), 0.5f},
                                  {oVector4(0, 1, 0), oVector4(1, 1, 0), 0.5f}, &touch));
}

}  // namespace
