// Penetration of random hull pairs against Bullet's GJK and EPA (a test-only
// peer; built when its package is found).
#include <gtest/gtest.h>

#if ENGINE_HAVE_BULLET
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <vector>

#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_penetration.h"
#include "engine/physics/gjk.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/support_vertex_tree.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;

namespace {

btVector3 Bt(oVector4 v) { return btVector3(v.x(), v.y(), v.z()); }

// The engine's rows hold the images of the local axes, while Bullet multiplies a matrix by a
// column vector and wants those images as columns. The basis is therefore transposed: rows[0]
// becomes the first column. Without this every rotation would be inverted and the two sides would
// measure different poses.
btTransform BtTransform(const oMatrix44& m) {
  btMatrix3x3 basis(m.rows[0].x(), m.rows[1].x(), m.rows[2].x(), m.rows[0].y(), m.rows[1].y(), m.rows[2].y(),
                    m.rows[0].z(), m.rows[1].z(), m.rows[2].z());
  return btTransform(basis, Bt(m.translation));
}

}  // namespace

TEST(BulletComparisonTest, RandomHullPairsAgreeOnDepthAndNormal) {
  physics_test::Random random(77);
  // Trials that either side calls separate are skipped, so this count is what keeps the test from
  // passing when nothing was compared.
  int compared = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<oVector4> points[2];
    SupportVertexTree trees[2];
    btConvexHullShape shapes[2];
    for (int k = 0; k < 2; ++k) {
      const oVector4 radii(random.Uniform(0.6f, 1.4f), random.Uniform(0.6f, 1.4f), random.Uniform(0.6f, 1.4f));
      for (int i = 0; i < 32; ++i) points[k].push_back(random.Direction() * radii);
      trees[k].Build(physics_test::BuildHull(points[k]));
      // The false flag puts off the bounding box update, which then runs once after the last point
      // instead of 32 times.
      for (const oVector4& p : points[k]) shapes[k].addPoint(Bt(p), false);
      shapes[k].recalcLocalAabb();
      shapes[k].setMargin(kConvexMargin);
    }
    oMatrix44 ta = oMatrix44::Identity(), tb = oMatrix44::Identity();
    ta.RotateAboutAxis(random.Direction(), random.Uniform(0, 3));
    tb.RotateAboutAxis(random.Direction(), random.Uniform(0, 3));
    // Only the second hull is moved, since the relative placement is what matters; the distance is
    // chosen so that most pairs overlap.
    tb.translation = SetW(random.Direction() * random.Uniform(1.0f, 1.8f), 1.0f);
    SupportMapping a, b;
    SupportMapping::Hull(&a, &trees[0], ta);
    SupportMapping::Hull(&b, &trees[1], tb);
    oVector4 point, normal;
    float depth;
    if (!ConvexPenetration(a, b, &point, &normal, &depth)) continue;

    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector detector(&shapes[0], &shapes[1], &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = BtTransform(ta);
    input.m_transformB = BtTransform(tb);
    btPointCollector out;
    detector.getClosestPoints(input, out, nullptr);
    // A distance of zero or more means that Bullet sees no overlap even with the margins added.
    if (!out.m_hasResult || out.m_distance >= 0) continue;
    // Bullet measures the shapes with their margins.
    const float bulletDepth = -out.m_distance - 2 * kConvexMargin;
    // Bullet's normal points from B towards A. The dot product below must be near +1, so
    // ConvexPenetration has to use the same direction; a flipped normal would give -1.
    const oVector4 bulletNormal(out.m_normalOnBInWorld.x(), out.m_normalOnBInWorld.y(), out.m_normalOnBInWorld.z());
    ++compared;
    SCOPED_TRACE(trial);
    // With a true depth of 0.1 and margin m, Bullet reports -(0.1 + 2m), and the correction above
    // brings back 0.1. The angle bound below comes from cos(0.002), which is about 1 - 0.002² / 2
    // = 1 - 2e-6.
    EXPECT_NEAR(depth, bulletDepth, 1e-3f);
    // Within two thousandths of a radian.
    EXPECT_GT(Dot3f(normal, bulletNormal), 1.0f - 2e-6f);
  }
  // Most pairs overlap for both; a few touch only within the margins.
  EXPECT_GT(compared, 150);
}
#endif
