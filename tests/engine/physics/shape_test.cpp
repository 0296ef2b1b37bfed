/*
 * Checks collision shapes against answers worked out by hand: bounding boxes and radii, closest
 * points, compound bookkeeping, bounding capsules and support mappings. The simple solids run
 * through tables of cases, where a loop places a shape with a transform, queries it and compares
 * the result within a tolerance. Shapes are reference counted: the creating test owns one
 * reference, given back by the Held wrapper or an explicit Release, and a compound takes its own
 * when a child is added. The compound tests therefore follow the counts as well as the geometry,
 * and depend on the order in which children are added, replaced and removed.
 */
#include "engine/physics/shape.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/physics/compound_shape.h"
#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::CubeHull;
using physics_test::ExpectNearVector;

namespace {

// Local z turned onto world x.
oMatrix44 ZAlongX(float x, float y, float z) {
  // Transforms act on row vectors, so a row is where a local axis lands: local z goes to world x
  // and local x to world -z, while y stays. A box of size (2, 4, 6) therefore has world half
  // extents (3, 2, 1). Negating row 0 keeps this a rotation rather than a mirror.
  oMatrix44 m = At(x, y, z);
  m.rows[0] = oVector4(0, 0, -1, 0);
  m.rows[2] = oVector4(1, 0, 0, 0);
  return m;
}

// A shape held by a test and released at the end.
template <class T>
struct Held {
  T* shape;
  // Takes over the reference the caller got from new without adding one, so the caller must not
  // release the shape as well.
  explicit Held(T* s) : shape(s) {}
  ~Held() { shape->Release(); }
  T* operator->() const { return shape; }
};

// The queries below rely on the default filter turning no shape away, so a miss with it comes from
// geometry, capacity or the mask argument.
const CollisionFilter kAll{};

}  // namespace

TEST(ShapeTest, BoundsAndRadiusOfEveryType) {
  // The triangle mesh is built in the arena, so the arena must run before the build and stop only
  // after the mesh's last reference is gone.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  const float meshCorners[9] = {-1, -2, -3, 1, 2, 3, 1, -2, -3};
  uint16_t meshIndices[3] = {0, 1, 2};
  // Three corners of three floats each, hence the stride of 12 bytes. The farthest corners are (1,
  // 2, 3) and its negation, which gives the radius sqrt(14) expected below.
  TriangleMesh* mesh =
      TriangleMesh::Build(ResourceArena::Get(), meshCorners, 12, 3, meshIndices, 3, nullptr, nullptr, 0);
  ASSERT_NE(mesh, nullptr);
  struct Case {
    const char* name;
    Shape* shape;
    oMatrix44 world;
    oVector4 min, max;
    float radius;
  };
  // Expected radii are measured from the local origin to the farthest point. The box gives half
  // its diagonal, sqrt(4 + 16 + 36) / 2, and the capsule half its length plus its radius, 1 + 0.5.
  // Rounded shapes are given by their outer size: a (2, 2, 4) box with rounding 0.5 has a (1, 1,
  // 3) core, so its radius is half the core's diagonal plus 0.5.
  const Case cases[] = {
      {"sphere", new SphereShape(2), At(1, 0, 0), oVector4(-1, -2, -2), oVector4(3, 2, 2), 2},
      {"box", new BoxShape(oVector4(2, 4, 6)), ZAlongX(0, 0, 0), oVector4(-3, -2, -1), oVector4(3, 2, 1),
       std::sqrt(56.0f) / 2},
      {"capsule", new CapsuleShape(0.5f, 2), ZAlongX(0, 0, 0), oVector4(-1.5f, -0.5f, -0.5f),
       oVector4(1.5f, 0.5f, 0.5f), 1.5f},
      {"capsule of length 0 is a sphere", new CapsuleShape(0.5f, 0), ZAlongX(0, 0, 0), oVector4(-0.5f, -0.5f, -0.5f),
       oVector4(0.5f, 0.5f, 0.5f), 0.5f},
      {"cylinder", new CylinderShape(1, 4), At(0, 0, 0), oVector4(-1, -1, -2), oVector4(1, 1, 2), std::sqrt(5.0f)},
      {"ellipsoid", new EllipsoidShape(oVector4(3, 2, 1)), ZAlongX(0, 0, 0), oVector4(-1, -2, -3), oVector4(1, 2, 3),
       3},
      {"cone", new ConeShape(2, 1, 2), At(0, 0, 0), oVector4(-2, -2, -1), oVector4(2, 2, 1), std::sqrt(5.0f)},
      {"rounded box", new RoundedBoxShape(oVector4(2, 2, 4), 0.5f), At(0, 0, 0), oVector4(-1, -1, -2),
       oVector4(1, 1, 2), Length3f(oVector4(1, 1, 3)) / 2 + 0.5f},
      {"rounded cylinder", new RoundedCylinderShape(1, 2, 0.25f), At(0, 0, 0), oVector4(-1, -1, -1), oVector4(1, 1, 1),
       std::sqrt(0.75f * 0.75f + 0.75f * 0.75f) + 0.25f},
      {"convex hull", CubeHull(1), At(0, 0, 5), oVector4(-1, -1, 4), oVector4(1, 1, 6), std::sqrt(3.0f)},
      {"triangle mesh", new TriangleMeshShape(mesh), At(1, 1, 1), oVector4(0, -1, -2), oVector4(2, 3, 4),
       std::sqrt(14.0f)},
  };
  mesh->Release();  // the shape holds it now
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table creates all the shapes up front, and each is released at the end of its own pass.
    // The mesh shape is thus gone before the arena stops.
    Held<Shape> held(c.shape);
    const oAabb box = c.shape->ComputeAABB(c.world);
    ExpectNearVector(box.min, c.min, 1e-5f);
    ExpectNearVector(box.max, c.max, 1e-5f);
    EXPECT_NEAR(c.shape->GetBoundingRadius(), c.radius, 1e-5f);
    // The move (3, 4, 0) has length 5, and the bound grows by the radius plus that length on every
    // axis, even z where nothing moves. For the sphere of radius 2 at (1, 1, 1) the maximum is 1 +
    // 2 + 5 = 8 on each axis.
    const oAabb swept = c.shape->ComputeSweptBounds(oVector4(1, 1, 1), oVector4(3, 4, 0));
    ExpectNearVector(swept.max, oVector4(1, 1, 1) + oVector4::Splat(c.radius + 5), 1e-5f);
  }
  ResourceArena::Stop();
}

// With the axis along x, a flat end disc adds nothing to the x extent, so the cylinder of length 4
// ends at exactly 2. Padding by the radius, as for a capsule, would give 3. The cone's y and z
// extents come from its wide end alone, since its other radius is 0.
TEST(ShapeTest, TurnedCylinderAndConeBoundsFollowTheDiscs) {
  Held<Shape> cylinder(new CylinderShape(1, 4));
  const oAabb c = cylinder->ComputeAABB(ZAlongX(0, 0, 0));
  ExpectNearVector(c.min, oVector4(-2, -1, -1), 1e-6f);
  ExpectNearVector(c.max, oVector4(2, 1, 1), 1e-6f);
  Held<Shape> cone(new ConeShape(2, 0, 2));
  const oAabb k = cone->ComputeAABB(ZAlongX(0, 0, 0));
  ExpectNearVector(k.min, oVector4(-1, -2, -2), 1e-6f);
  ExpectNearVector(k.max, oVector4(1, 2, 2), 1e-6f);
}

// The shapes sit at z = 5, so an answer left in local space would show. A point inside a solid is
// its own closest point and must come back unchanged, hence the tolerance of 0 in those cases. The
// cone case also fixes which end is wide: the first radius belongs to the -z end, at z = 4.
TEST(ShapeTest, ClosestPointOfEachSolid) {
  struct Case {
    const char* name;
    Shape* shape;
    oVector4 point, expected;
    float tolerance;
  };
  const Case cases[] = {
      {"sphere inside", new SphereShape(1), oVector4(0.2f, 0.3f, 5.1f), oVector4(0.2f, 0.3f, 5.1f), 0},
      {"sphere outside", new SphereShape(1), oVector4(0, 3, 5), oVector4(0, 1, 5), 1e-6f},
      {"box outside", new BoxShape(oVector4(2, 2, 2)), oVector4(3, 0.5f, 5), oVector4(1, 0.5f, 5), 1e-6f},
      {"box inside", new BoxShape(oVector4(2, 2, 2)), oVector4(0.5f, -0.5f, 4.5f), oVector4(0.5f, -0.5f, 4.5f), 0},
      {"capsule inside", new CapsuleShape(1, 2), oVector4(0.1f, 0.1f, 6.5f), oVector4(0.1f, 0.1f, 6.5f), 0},
      {"capsule cap", new CapsuleShape(1, 2), oVector4(0, 0, 9), oVector4(0, 0, 7), 1e-6f},
      {"cylinder end disc", new CylinderShape(1, 2), oVector4(0, 0, 8), oVector4(0, 0, 6), 1e-6f},
      {"cone base", new ConeShape(1, 0, 2), oVector4(0.5f, 0, 2), oVector4(0.5f, 0, 4), 1e-6f},
      {"ellipsoid inside", new EllipsoidShape(oVector4(2, 1, 1)), oVector4(1.5f, 0, 5), oVector4(1.5f, 0, 5), 0},
      {"ellipsoid outside", new EllipsoidShape(oVector4(2, 1, 1)), oVector4(5, 0, 5), oVector4(2, 0, 5), 1e-4f},
      {"rounded box face", new RoundedBoxShape(oVector4(2, 2, 2), 0.25f), oVector4(3, 0, 5), oVector4(1, 0, 5), 1e-4f},
      {"rounded box inside", new RoundedBoxShape(oVector4(2, 2, 2), 0.25f), oVector4(0.1f, 0, 5), oVector4(0.1f, 0, 5),
       0},
      {"hull face", CubeHull(1), oVector4(0.2f, 4, 5.3f), oVector4(0.2f, 1, 5.3f), 1e-4f},
      {"hull corner", CubeHull(1), oVector4(3, 3, 8), oVector4(1, 1, 6), 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<Shape> held(c.shape);
    // Starts far from any expected answer, so a query that returns true without writing the point
    // fails the comparison.
    oVector4 q(99, 99, 99);
    ASSERT_TRUE(c.shape->ClosestPoint(c.point, At(0, 0, 5), &q, kAll, 1));
    ExpectNearVector(q, c.expected, c.tolerance);
    // The query's category 2 shares no bit with the shape's category mask 1, so the shape is
    // skipped although the geometry would give an answer.
    EXPECT_FALSE(c.shape->ClosestPoint(c.point, At(0, 0, 5), &q, CollisionFilter{2, 0}, 1));
  }
}

TEST(ShapeTest, SphereClosestPointsWithinAtTheBoundary) {
  Held<Shape> sphere(new SphereShape(1));
  oVector4 q;
  // Exactly radius + maximum distance away: found; a little further: not.
  EXPECT_EQ(sphere->ClosestPointsWithin(oVector4(3, 0, 0), 2.0f, At(0, 0, 0), kAll, &q, 1, 1), 1u);
  ExpectNearVector(q, oVector4(1, 0, 0), 0.0f);
  // The limit is inclusive at 1 + 2 = 3, so 3.001 is just out of reach.
  EXPECT_EQ(sphere->ClosestPointsWithin(oVector4(3.001f, 0, 0), 2.0f, At(0, 0, 0), kAll, &q, 1, 1), 0u);
  // A point inside the sphere is at distance 0 and is returned as it is, even with a maximum
  // distance of 0.
  EXPECT_EQ(sphere->ClosestPointsWithin(oVector4(0.5f, 0, 0), 0.0f, At(0, 0, 0), kAll, &q, 1, 1), 1u);
  ExpectNearVector(q, oVector4(0.5f, 0, 0), 0.0f);
  // Room for no points gives a count of 0 although the sphere is in range.
  EXPECT_EQ(sphere->ClosestPointsWithin(oVector4(3, 0, 0), 2.0f, At(0, 0, 0), kAll, &q, 0, 1), 0u);
  // Category 4 has no bit in the mask 3, so the filter refuses a hit that the distance allows.
  EXPECT_EQ(sphere->ClosestPointsWithin(oVector4(3, 0, 0), 2.0f, At(0, 0, 0), CollisionFilter{4, ~0u}, &q, 1, 3), 0u);
  Held<Shape> hull(CubeHull(1));
  // The hull's top face is at z = 1, two units from the point: within 2.5 here, beyond 1.5 in the
  // second query.
  EXPECT_EQ(hull->ClosestPointsWithin(oVector4(0, 0, 3), 2.5f, At(0, 0, 0), kAll, &q, 1, 1), 1u);
  ExpectNearVector(q, oVector4(0, 0, 1), 1e-4f);
  EXPECT_EQ(hull->ClosestPointsWithin(oVector4(0, 0, 3), 1.5f, At(0, 0, 0), kAll, &q, 1, 1), 0u);
  // Inside a hull there is no separated answer.
  EXPECT_EQ(hull->ClosestPointsWithin(oVector4(0, 0, 0.5f), 1.5f, At(0, 0, 0), kAll, &q, 1, 1), 0u);
}

TEST(CompoundShapeTest, ChildrenFiltersAndBounds) {
  Held<CompoundShape> compound(new CompoundShape(false));
  oVector4 q;
  EXPECT_FALSE(compound->HasGeometry());
  EXPECT_EQ(compound->GetFilterMask()->category, 0u);
  // An empty compound has an inverted box, minimum FLT_MAX and maximum -FLT_MAX, so merging it
  // with another box leaves the other unchanged.
  EXPECT_EQ(compound->ComputeAABB(At(0, 0, 0)).min.x(), FLT_MAX);
  EXPECT_FALSE(compound->ClosestPoint(oVector4(0, 0, 0), At(0, 0, 0), &q, kAll, ~0u));

  SphereShape* a = new SphereShape(1);
  BoxShape* b = new BoxShape(oVector4(2, 2, 2));
  // Adding a child takes a reference and counts one user. The compound's filter is the union of
  // its children's: categories 1 | 4 = 5 and masks 2 | 8 = 10.
  compound->AddChild(a, At(3, 0, 0), CollisionFilter{1, 2});
  compound->AddChild(b, At(-3, 0, 0), CollisionFilter{4, 8});
  EXPECT_EQ(a->ReferenceCount(), 2);
  EXPECT_EQ(a->UserCount(), 1);
  EXPECT_EQ(compound->GetFilterMask()->category, 5u);
  EXPECT_EQ(compound->GetFilterMask()->mask, 10u);
  // The sphere spans x from 2 to 4 and the box from -4 to -2, so together they span -4 to 4. The
  // radius below is half the diagonal of that (8, 2, 2) box.
  ExpectNearVector(compound->LocalBox().min, oVector4(-4, -1, -1), 0.0f);
  ExpectNearVector(compound->LocalBox().max, oVector4(4, 1, 1), 0.0f);
  EXPECT_NEAR(compound->GetBoundingRadius(), Length3f(oVector4(8, 2, 2)) / 2, 1e-5f);

  // Nearest child wins; a mask that meets only one child's filter picks it.
  ASSERT_TRUE(compound->ClosestPoint(oVector4(10, 0, 0), At(0, 0, 0), &q, kAll, ~0u));
  ExpectNearVector(q, oVector4(4, 0, 0), 1e-6f);
  // Mask 4 meets only the box's category, so the nearer sphere is passed over and the answer is
  // the box's face at x = -2.
  ASSERT_TRUE(compound->ClosestPoint(oVector4(10, 0, 0), At(0, 0, 0), &q, kAll, 4u));
  ExpectNearVector(q, oVector4(-2, 0, 0), 1e-6f);

  // Three points asked of two children that answer one each: two, nearest first.
  oVector4 points[3];
  ASSERT_EQ(compound->ClosestPointsWithin(oVector4(-10, 0, 0), 100.0f, At(0, 0, 0), kAll, points, 3, ~0u), 2u);
  ExpectNearVector(points[0], oVector4(-4, 0, 0), 1e-6f);
  ExpectNearVector(points[1], oVector4(2, 0, 0), 1e-6f);
  // With room for one point the nearest must be kept, not the first found: the box at distance 6
  // wins over the sphere at 12, though the sphere was added first.
  ASSERT_EQ(compound->ClosestPointsWithin(oVector4(-10, 0, 0), 100.0f, At(0, 0, 0), kAll, points, 1, ~0u), 1u);
  ExpectNearVector(points[0], oVector4(-4, 0, 0), 1e-6f);

  // Removing a shape that is not a child changes nothing; removing the last
  // child leaves the empty box and a zero filter.
  SphereShape* stranger = new SphereShape(1);
  compound->RemoveChild(stranger);
  stranger->Release();
  EXPECT_EQ(compound->Children().Count(), 2u);
  compound->RemoveChild(a);
  EXPECT_EQ(a->ReferenceCount(), 1);
  EXPECT_EQ(compound->GetFilterMask()->category, 4u);
  // Index 0 is the box now that the sphere has been removed. The test still holds its own
  // references to both, released at the end.
  compound->RemoveChildAt(0);
  EXPECT_EQ(compound->GetFilterMask()->category, 0u);
  EXPECT_EQ(compound->LocalBox().min.x(), FLT_MAX);
  EXPECT_EQ(compound->ComputeAABB(At(0, 0, 0)).max.x(), -FLT_MAX);
  a->Release();
  b->Release();
}

TEST(CompoundShapeTest, ExactBoundsAreTighterUnderRotationAndDefaultFiltersFollowTheChild) {
  oMatrix44 turned = At(0, 0, 0);
  const float c = std::sqrt(0.5f);
  // A turn of 45 degrees about z, which carries the child's centre from (3, 0, 0) to (3c, 3c, 0),
  // about 2.12 on each axis.
  turned.rows[0] = oVector4(c, c, 0, 0);
  turned.rows[1] = oVector4(-c, c, 0, 0);
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    Held<CompoundShape> compound(new CompoundShape(exact));
    SphereShape* s = new SphereShape(1);
    compound->AddChildDefaultFilter(s, At(3, 0, 0));
    s->Release();
    const oAabb box = compound->ComputeAABB(turned);
    // Exact bounds turn the child itself, so the minimum x is 2.12 - 1 = 1.12. Otherwise the
    // corners of the local box are turned, and the corner (2, 1) lands at x = 2c - c, about 0.71.
    // The exact radius is likewise the child's distance plus its own radius, 3 + 1.
    if (exact) {
      ExpectNearVector(box.min, oVector4(3 * c - 1, 3 * c - 1, -1), 1e-5f);
      EXPECT_NEAR(compound->GetBoundingRadius(), 4.0f, 1e-6f);
    } else {
      // The local box [2, 4] x [-1, 1] turned: wider than the sphere's box.
      EXPECT_LT(box.min.x(), 3 * c - 1 - 0.1f);
    }
    // A plain sphere brings no filter of its own, so the default has every category bit set. A
    // nested compound passes on its combined filter instead, as the 16 and 32 below show.
    EXPECT_EQ(compound->Children()[0].filter.category, 0xFFFFFFFFu);
  }
  Held<CompoundShape> inner(new CompoundShape(false));
  SphereShape* s = new SphereShape(1);
  inner->AddChild(s, At(0, 0, 0), CollisionFilter{16, 32});
  s->Release();
  Held<CompoundShape> outer(new CompoundShape(false));
  outer->AddChildDefaultFilter(inner.shape, At(0, 0, 0));
  EXPECT_EQ(outer->Children()[0].filter.category, 16u);
  EXPECT_EQ(outer->Children()[0].filter.mask, 32u);
}

TEST(CompoundShapeTest, MovingAndReplacingAChildKeepsTheBoxAndCounts) {
  Held<CompoundShape> compound(new CompoundShape(true));
  SphereShape* small = new SphereShape(1);
  SphereShape* big = new SphereShape(2);
  compound->AddChild(small, At(0, 0, 0), CollisionFilter{4, 8});
  compound->SetChildTransform(small, At(5, 0, 0));
  ExpectNearVector(compound->LocalBox().min, oVector4(4, -1, -1), 0.0f);
  // The new child inherits the old one's transform and filter: radius 2 at x = 5 gives a box from
  // 3 to 7. The old shape loses both the compound's reference and its user count, leaving only the
  // test's reference.
  compound->ReplaceChild(small, big);
  EXPECT_EQ(small->ReferenceCount(), 1);
  EXPECT_EQ(small->UserCount(), 0);
  EXPECT_EQ(big->UserCount(), 1);
  EXPECT_EQ(compound->Children()[0].filter.category, 4u);
  ExpectNearVector(compound->LocalBox().min, oVector4(3, -2, -2), 0.0f);
  ExpectNearVector(compound->ComputeAABB(At(0, 1, 0)).max, oVector4(7, 3, 2), 0.0f);
  small->Release();
  big->Release();
}

TEST(ShapeTest, BoundingCapsuleOfABox) {
  Held<Shape> box(new BoxShape(oVector4(4, 2, 2)));
  float radius, length;
  oMatrix44 frame;
  Shape::MakeBoundingCapsule(*box.shape, 1.0f, 1.0f, &radius, &length, &frame);
  // The capsule runs along the longest side, x. Its radius reaches the corners of the 2 by 2
  // cross-section, half of sqrt(8), and its length is 4 less twice that radius, because the caps
  // cover the rest.
  EXPECT_NEAR(radius, std::sqrt(8.0f) / 2, 1e-6f);
  EXPECT_NEAR(length, 4 - std::sqrt(8.0f), 1e-6f);
  ExpectNearVector(frame.rows[2], oVector4(1, 0, 0), 0.0f);
  // A fatter box raises the length to 0.
  Held<Shape> cube(new BoxShape(oVector4(2.5f, 2, 2)));
  // The second factor scales the radius, here doubling it to about 2.83. The length 2.5 - 5.66
  // would be negative and is held at 0, which makes the capsule a sphere.
  Shape::MakeBoundingCapsule(*cube.shape, 1.0f, 2.0f, &radius, &length, &frame);
  EXPECT_EQ(length, 0.0f);
  EXPECT_NEAR(radius, std::sqrt(8.0f), 1e-6f);
  Held<Shape> sphere(new SphereShape(3));
  // A sphere keeps its own radius; the cross-section rule would have given half the diagonal of a
  // 6 by 6 square, about 4.24.
  Shape::MakeBoundingCapsule(*sphere.shape, 1.0f, 1.0f, &radius, &length, &frame);
  EXPECT_EQ(radius, 3.0f);
  EXPECT_EQ(length, 0.0f);
}

TEST(ShapeTest, SupportMappingsOfShapesAndNone) {
  Held<Shape> hull(CubeHull(1));
  SupportMapping m;
  MakeSupportMapping(&m, *hull.shape, At(1, 0, 0));
  ExpectNearVector(m.Support(oVector4(1, 1, 1)), oVector4(2, 1, 1), 1e-6f);
  oVector4 sphere[2];
  m.GetBoundingSphere(sphere);
  // Element 0 carries the radius in x and element 1 the centre. The sphere need not be tight, but
  // it must reach the hull's far corner (2, 1, 1).
  EXPECT_GE(sphere[0].x() + 1e-6f, Length3f(oVector4(2, 1, 1) - sphere[1]));
  Held<CompoundShape> compound(new CompoundShape(false));
  SupportMapping untouched;
  // Set to null beforehand so the check can tell that a compound, which has no support mapping,
  // leaves the output as it was.
  untouched.support = nullptr;
  MakeSupportMapping(&untouched, *compound.shape, At(0, 0, 0));
  EXPECT_EQ(untouched.support, nullptr);
  EXPECT_TRUE(Shape::IsSane(hull.shape));
}
