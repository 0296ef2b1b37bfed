#include "galaxy/bodyrender/convex_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/convex_penetration.h"
#include "engine/physics/support_mapping.h"

namespace convex_queries_test {

using body_convex::ComputePenetration;
using body_convex::GjkOverlap;
using body_convex::GjkRun;
using body_convex::PenetrationResult;
using body_convex::SupportCallback;

// A sphere answering by its formula, remembering the directions it was
// asked about.
struct FormulaSphere {
  oVector4 centre;
  float radius;
  mutable std::vector<oVector4> asked;

  static oVector4 Support(const void* shape, oVector4 d) {
    const auto* s = static_cast<const FormulaSphere*>(shape);
    s->asked.push_back(d);
    return s->centre + Normalise3(d) * s->radius;
  }
  static oVector4 Centre(const void* shape) { return static_cast<const FormulaSphere*>(shape)->centre; }
  SupportCallback Callback() const {
    SupportCallback c;
    c.support = Support;
    c.centre = Centre;
    c.shape = this;
    return c;
  }
};

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

TEST(ConvexQueries, UnitSpheresThreeApartAreSeparatedWithinAFewSteps) {
  const FormulaSphere a{oVector4(0, 0, 0, 0), 1.0f, {}};
  const FormulaSphere b{oVector4(3, 0, 0, 0), 1.0f, {}};
  oPhysics::GjkResult gjk;
  GjkRun(a.Callback(), b.Callback(), a.centre - b.centre, &gjk);
  EXPECT_EQ(gjk.state, oPhysics::kGjkApart);
  EXPECT_LE(gjk.iterations, 3u);
  EXPECT_FALSE(GjkOverlap(a.Callback(), b.Callback()));
  PenetrationResult result;
  EXPECT_FALSE(ComputePenetration(a.Callback(), b.Callback(), &result));
}

TEST(ConvexQueries, SpheresOnePointFiveApartPenetrateByTheirOverlap) {
  // The polytope of the inflated pair reaches 0.525 deep; less the pair's
  // margin that is the spheres' own overlap, 0.5. B sits on +x of A: the
  // normal from B towards A is -x, the witness points are the inflated
  // surfaces at x = 1.0125 (A) and 0.4875 (B).
  const FormulaSphere a{oVector4(0, 0, 0, 0), 1.0f, {}};
  const FormulaSphere b{oVector4(1.5f, 0, 0, 0), 1.0f, {}};
  EXPECT_TRUE(GjkOverlap(a.Callback(), b.Callback()));
  PenetrationResult result;
  ASSERT_TRUE(ComputePenetration(a.Callback(), b.Callback(), &result));
  EXPECT_NEAR(result.depth, 0.5f, 2e-3f);
  EXPECT_NEAR(result.normal.x(), -1.0f, 1e-3f);
  EXPECT_NEAR(Length3f(result.normal), 1.0f, 1e-5f);
  EXPECT_NEAR(result.point.x(), 0.75f, 2e-3f);
  EXPECT_NEAR(result.point.y(), 0.0f, 2e-2f);
  EXPECT_NEAR(result.point.z(), 0.0f, 2e-2f);
}

TEST(ConvexQueries, AZeroStartVectorSearchesAlongY) {
  const FormulaSphere a{oVector4(0, 0, 0, 0), 1.0f, {}};
  const FormulaSphere b{oVector4(0, 5, 0, 0), 1.0f, {}};
  oPhysics::GjkResult gjk;
  GjkRun(a.Callback(), b.Callback(), oVector4(0, 0, 0, 7), &gjk);
  ASSERT_FALSE(a.asked.empty());
  ASSERT_FALSE(b.asked.empty());
  // The first step asks A along -v and B along v.
  EXPECT_EQ(a.asked[0].x(), 0.0f);
  EXPECT_EQ(a.asked[0].y(), -1.0f);
  EXPECT_EQ(a.asked[0].z(), 0.0f);
  EXPECT_EQ(b.asked[0].y(), 1.0f);
  EXPECT_EQ(gjk.state, oPhysics::kGjkApart);
}

// Pairs of the physics layer's mappings: each query answers as the physics
// layer's own penetration does on the same pair, and the flat and resting
// cases keep depth 0 when only the margins meet.
struct Pair {
  const char* name;
  int kindA;  // 0 sphere, 1 box, 2 triangle
  int kindB;
  oMatrix44 placeA;
  oMatrix44 placeB;
  bool overlaps;
  float depth;  // < 0: not checked by value
  // Flat faces: both polytopes end on the same face. Round shapes end on
  // faces of their own approximation, equal within 2e-2.
  float agreement;
};

void MakeMapping(int kind, const oMatrix44& place, oPhysics::SupportMapping* out) {
  const oVector4 p = place.translation;
  switch (kind) {
    case 0:
      oPhysics::SupportMapping::Sphere(out, 0.5f, place);
      break;
    case 1:
      oPhysics::SupportMapping::Box(out, oVector4(1, 1, 1, 0), place);
      break;
    default:
      oPhysics::TriangleSupportMapping(out, oVector4(p.x() - 2, p.y(), p.z() - 2, 0),
                                       oVector4(p.x() + 2, p.y(), p.z() - 2, 0), oVector4(p.x(), p.y(), p.z() + 3, 0));
      break;
  }
}

TEST(ConvexQueries, PairsAnswerAsThePhysicsLayersPenetration) {
  oMatrix44 tilted = oMatrix44::Identity();
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  tilted.rows[0] = oVector4(c, s, 0, 0);
  tilted.rows[1] = oVector4(-s, c, 0, 0);
  tilted.translation = oVector4(0.3f, 0.7f, 0.1f, 1.0f);
  const Pair pairs[] = {
      {"sphere into sphere", 0, 0, At(0, 0, 0), At(0.8f, 0, 0), true, 0.2f, 2e-2f},
      {"sphere above a triangle", 0, 2, At(0, 0.3f, 0), At(0, 0, 0), true, 0.2f, 1e-5f},
      {"sphere clear of a triangle", 0, 2, At(0, 0.6f, 0), At(0, 0, 0), false, -1, 0},
      {"box into a triangle", 1, 2, At(0, 0.4f, 0), At(0, 0, 0), true, 0.1f, 1e-5f},
      {"box resting on a triangle", 1, 2, At(0, 0.5f, 0), At(0, 0, 0), true, 0.0f, 1e-5f},
      {"tilted box into a box", 1, 1, tilted, At(0, 0, 0), true, -1, 1e-5f},
      {"box apart from a box", 1, 1, At(1.2f, 0, 0), At(0, 0, 0), false, -1, 0},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    oPhysics::SupportMapping a, b;
    MakeMapping(pair.kindA, pair.placeA, &a);
    MakeMapping(pair.kindB, pair.placeB, &b);
    EXPECT_EQ(GjkOverlap(a, b), pair.overlaps);
    PenetrationResult mine;
    const bool found = ComputePenetration(body_convex::CallbackOf(a), body_convex::CallbackOf(b), &mine);
    oVector4 point, normal;
    float depth = 0.0f;
    const bool theirs = oPhysics::ConvexPenetration(a, b, &point, &normal, &depth);
    ASSERT_EQ(found, pair.overlaps);
    ASSERT_EQ(theirs, pair.overlaps);
    if (!found) continue;
    if (pair.depth >= 0.0f) {
      EXPECT_NEAR(mine.depth, pair.depth, 2e-3f);
    }
    EXPECT_NEAR(mine.depth, depth, pair.agreement);
    EXPECT_NEAR(Length3f(mine.normal), 1.0f, 1e-5f);
    for (int lane = 0; lane < 3; ++lane) {
      EXPECT_NEAR(mine.normal.Lane(lane), normal.Lane(lane), pair.agreement);
      EXPECT_NEAR(mine.point.Lane(lane), point.Lane(lane), pair.agreement);
    }
  }
}

}  // namespace convex_queries_test
