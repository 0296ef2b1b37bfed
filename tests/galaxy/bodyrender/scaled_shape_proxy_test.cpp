#include "galaxy/bodyrender/scaled_shape_proxy.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh_shape.h"

namespace scaled_shape_proxy_test {

// One triangle of a wall at unscaled x = 1, facing -x; at scale (2, 1, 1)
// it lies at x = 2. It covers the points of the plane with y >= z inside
// [-1, 1] x [-1, 1].
oTriangle UnscaledWallTriangle() {
  // The plane holds the normal and an offset for which dot(normal, p) + w is 0 on the triangle: -1
  // * 1 + 1 = 0. The corners are wound to give the same normal.
  oTriangle t;
  t.v[0] = oVector4(1, -1, -1, 0);
  t.v[1] = oVector4(1, 1, 1, 0);
  t.v[2] = oVector4(1, 1, -1, 0);
  t.plane = oVector4(-1, 0, 0, 1);
  return t;
}

const oVector4 kScale(2, 1, 1, 1);
// Must stay the inverse of kScale, component by component; the proxy receives both as separate
// arguments.
const oVector4 kReciprocal(0.5f, 1, 1, 1);

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A scaled triangle needs a new plane, not just new corners: at x = 2 the offset becomes 2, since
// -1 * 2 + 2 = 0.
TEST(ScaledShapeProxy, TheTriangleIsScaledAndGetsItsOwnPlane) {
  const oPhysics::SphereShape sphere(1.0f);
  const ScaledShapeProxy proxy(&sphere, nullptr, kScale, kReciprocal, At(0, 0, 0));
  EXPECT_EQ(proxy.parameterWord, ScaledShapeProxy::kMarker);
  const oTriangle t = proxy.ScaledTriangle(UnscaledWallTriangle());
  EXPECT_EQ(t.v[0].x(), 2.0f);
  EXPECT_EQ(t.v[1].x(), 2.0f);
  EXPECT_EQ(t.v[2].y(), 1.0f);
  EXPECT_FLOAT_EQ(t.plane.x(), -1.0f);
  EXPECT_FLOAT_EQ(t.plane.w(), 2.0f);
  // A triangle of no area keeps (0, 0, 1).
  oTriangle flat = UnscaledWallTriangle();
  // Two equal corners leave an edge of zero length, so no normal can be computed and a fixed one
  // is returned.
  flat.v[1] = flat.v[0];
  const oTriangle degenerate = proxy.ScaledTriangle(flat);
  EXPECT_EQ(degenerate.plane.z(), 1.0f);
  // The proxy has no place of its own.
  oAabb box;
  // A minimum above the maximum marks the empty box.
  proxy.ComputeAabb(&box, oMatrix44::Identity());
  EXPECT_GT(box.min.x(), box.max.x());
}

// One row of the contact table. When hits is false the fields after it are not read, and pointX
// counts only if points is empty.
struct ContactCase {
  const char* name;
  const oPhysics::Shape* shape;
  oMatrix44 place;  // in the mesh's frame
  bool hits;
  float normalX;  // from the shape toward the triangle
  float depth;
  std::vector<oVector4> points;  // on the shape; empty: checked by x only
  float pointX;
};

// Each row is asked as a contact and as a plain overlap, and both must agree. The expected numbers
// follow from the face at x = 2.
TEST(ScaledShapeProxy, ShapesMeetTheScaledTriangleWithExactContacts) {
  const oPhysics::SphereShape sphere(1.0f);
  // Sides are full lengths: half of 0.4 is 0.2, so the box at x = 2.1 reaches 1.9, a depth of 0.1,
  // and its four face corners lie 0.2 either side of the centre in y and z.
  const oPhysics::BoxShape box(oVector4(0.4f, 0.4f, 0.4f, 0));
  // The second number is the length between the centres of the end caps. Around z = -0.5 they sit
  // at -0.2 and -0.8, and with radius 0.25 the side reaches 2.2 - 0.25 = 1.95.
  const oPhysics::CapsuleShape capsule(0.25f, 0.6f);
  const oPhysics::CylinderShape cylinder(0.3f, 1.0f);
  const ContactCase cases[] = {
      {"sphere behind the face", &sphere, At(2.5f, 0.2f, -0.2f), true, -1, 0.5f, {oVector4(1.5f, 0.2f, -0.2f, 0)}, 0},
      {"sphere in front of it", &sphere, At(1.5f, 0.2f, -0.2f), true, 1, 0.5f, {oVector4(2.5f, 0.2f, -0.2f, 0)}, 0},
      {"sphere where the unscaled face was", &sphere, At(-0.1f, 0.2f, -0.2f), false, 0, 0, {}, 0},
      {"sphere clear of it", &sphere, At(3.5f, 0.2f, -0.2f), false, 0, 0, {}, 0},
      {"box face on the triangle",
       &box,
       At(2.1f, 0.5f, -0.5f),
       true,
       -1,
       0.1f,
       {oVector4(1.9f, 0.3f, -0.7f, 0), oVector4(1.9f, 0.7f, -0.7f, 0), oVector4(1.9f, 0.7f, -0.3f, 0),
        oVector4(1.9f, 0.3f, -0.3f, 0)},
       0},
      {"capsule lying along the face",
       &capsule,
       At(2.2f, 0.5f, -0.5f),
       true,
       -1,
       0.05f,
       {oVector4(1.95f, 0.5f, -0.2f, 0), oVector4(1.95f, 0.5f, -0.8f, 0)},
       0},
      // No analytic test: the penetration query, its point midway between
      // the inflated witnesses (x = 2.0125 and 1.8875).
      {"cylinder through the penetration query", &cylinder, At(2.2f, 0.5f, -0.5f), true, -1, 0.1f, {}, 1.95f},
      {"cylinder clear of it", &cylinder, At(2.4f, 0.5f, -0.5f), false, 0, 0, {}, 0},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScaledShapeProxy proxy(c.shape, nullptr, kScale, kReciprocal, c.place);
    oVector4 points[9];
    ContactResult result;
    result.points = points;
    // 9 is outside the range 0 to 2 checked below, so the check passes only if the first entry was
    // really written.
    uint8_t features[3] = {9, 9, 9};
    const bool hit = proxy.TriangleContact(UnscaledWallTriangle(), &result, features);
    ASSERT_EQ(hit, c.hits);
    EXPECT_EQ(proxy.TriangleOverlap(UnscaledWallTriangle()), c.hits);
    if (!hit) continue;
    EXPECT_NEAR(result.normal.x(), c.normalX, 1e-4f);
    EXPECT_NEAR(Length3f(result.normal), 1.0f, 1e-5f);
    EXPECT_NEAR(result.depth, c.depth, 1e-4f);
    EXPECT_LE(features[0], 2);
    // The number of points is not stored as such; it is worked out from the result's code.
    const int count = ContactResult::PointCount(result.code);
    if (c.points.empty()) {
      ASSERT_EQ(count, 1);
      EXPECT_NEAR(points[0].x(), c.pointX, 1e-3f);
      continue;
    }
    ASSERT_EQ(count, static_cast<int>(c.points.size()));
    // Every expected point is among the written ones.
    for (const oVector4& want : c.points) {
      bool seen = false;
      // The order of the points is not fixed, so each expected one is looked for in the whole
      // list.
      for (int i = 0; i < count; ++i) seen = seen || Length3f(points[i] - want) < 1e-4f;
      EXPECT_TRUE(seen) << want.x() << " " << want.y() << " " << want.z();
    }
  }
}

// The box must be in the mesh's own space, so the shape's box is divided by the scale: a sphere of
// radius 1 at x = 4 spans 3 to 5, which becomes 1.5 to 2.5, while y and z keep their size.
TEST(ScaledShapeProxy, LocalBoundsAreTheShapesBoxInTheUnscaledSpace) {
  const oPhysics::SphereShape sphere(1.0f);
  oMatrix44 turned = At(4, 1, 0);
  // A quarter turn about y: the capsule's axis (row 2) along x.
  turned.rows[0] = oVector4(0, 0, -1, 0);
  turned.rows[2] = oVector4(1, 0, 0, 0);
  // Along its axis the capsule reaches 2 / 2 + 0.5 = 1.5, so x runs from 2.5 to 5.5 and is halved
  // to 1.25 and 2.75.
  const oPhysics::CapsuleShape capsule(0.5f, 2.0f);
  struct Row {
    const char* name;
    const oPhysics::Shape* shape;
    oMatrix44 place;
    oVector4 min;
    oVector4 max;
  };
  const Row rows[] = {
      {"sphere", &sphere, At(4, 1, 0), oVector4(1.5f, 0, -1, 0), oVector4(2.5f, 2, 1, 0)},
      {"capsule along x", &capsule, turned, oVector4(1.25f, 0.5f, -0.5f, 0), oVector4(2.75f, 1.5f, 0.5f, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScaledShapeProxy proxy(row.shape, nullptr, kScale, kReciprocal, row.place);
    const oAabb box = proxy.GetLocalBounds();
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(box.min.Lane(a), row.min.Lane(a), 1e-5f) << a;
      EXPECT_NEAR(box.max.Lane(a), row.max.Lane(a), 1e-5f) << a;
    }
    oVector4 low(FLT_MAX, FLT_MAX, FLT_MAX, 0), high(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0);
    // The proxy already knows its placement, so an identity transform and no scratch memory are
    // enough to get the same box as GetLocalBounds.
    proxy.PrepareMeshPair(oMatrix44::Identity(), nullptr, &low, &high);
    EXPECT_EQ(low.x(), box.min.x());
    EXPECT_EQ(high.z(), box.max.z());
  }
  // A triangle mesh on the other side gives the empty box and meets nothing.
  oPhysics::TriangleMeshShape mesh(nullptr);
  // The kind of shape decides here, so a mesh shape without a mesh will do. The null points below
  // are fine because a miss writes none.
  const ScaledShapeProxy none(&mesh, nullptr, kScale, kReciprocal, At(2, 0, 0));
  EXPECT_GT(none.GetLocalBounds().min.x(), none.GetLocalBounds().max.x());
  ContactResult result;
  result.points = nullptr;
  EXPECT_FALSE(none.TriangleContact(UnscaledWallTriangle(), &result));
  EXPECT_FALSE(none.TriangleOverlap(UnscaledWallTriangle()));
}

// A custom shape that is not convex: it meets triangles through its own
// operations, which see the triangle at scale and its own placement.
class RecordingCustomShape final : public oPhysics::CustomShape {
 public:
  RecordingCustomShape() : CustomShape(0) {}
  void ComputeAabb(oAabb* out, const oMatrix44&) const override { *out = {oVector4::Zero(), oVector4::Zero()}; }
  float BoundingRadius() const override { return 1.0f; }
  // Leaves a value in the caller's scratch memory, which CollideMeshTriangle later reads; this
  // shows that preparation comes first and that the same memory is passed on.
  void PrepareMeshPair(const oMatrix44& rel, void* prepared, oVector4* boxMin, oVector4* boxMax) const override {
    *static_cast<float*>(prepared) = rel.translation.x();
    *boxMin = rel.translation - oVector4(1, 1, 1, 0);
    *boxMax = rel.translation + oVector4(1, 1, 1, 0);
  }
  // Returns a fixed answer, whatever the triangle, so that the test can tell whether the proxy
  // passes it on unchanged. Points are optional and may be null.
  bool CollideMeshTriangle(const void* prepared, const oTriangle& triangle, ContactResult* polygon,
                           uint8_t* features) const override {
    seenX = triangle.v[0].x();
    preparedX = *static_cast<const float*>(prepared);
    polygon->normal = oVector4(-1, 0, 0, 0);
    polygon->depth = 0.25f;
    polygon->code = 0;
    if (polygon->points != nullptr) polygon->points[0] = oVector4(1.75f, 0, 0, 0);
    features[0] = 1;
    features[1] = 2;
    return true;
  }
  // True only for a triangle already at scale; the unscaled corner has x = 1.
  bool OverlapsMeshTriangle(const void*, const oTriangle& triangle) const override { return triangle.v[0].x() == 2.0f; }
  // Mutable because the queries are const but have to record what they were given.
  mutable float seenX = 0.0f;
  mutable float preparedX = 0.0f;
};

TEST(ScaledShapeProxy, CustomShapesMeetTheTriangleThroughTheirOwnTriangleQuery) {
  const RecordingCustomShape custom;
  const ScaledShapeProxy proxy(&custom, nullptr, kScale, kReciprocal, At(2.5f, 0, 0));
  // Its box at scale, [1.5, 3.5] on x, is [0.75, 1.75] unscaled.
  EXPECT_FLOAT_EQ(proxy.GetLocalBounds().min.x(), 0.75f);
  EXPECT_FLOAT_EQ(proxy.GetLocalBounds().max.x(), 1.75f);
  oVector4 points[9];
  ContactResult result;
  result.points = points;
  uint8_t features[3] = {0, 0, 0};
  ASSERT_TRUE(proxy.TriangleContact(UnscaledWallTriangle(), &result, features));
  // The corner arrives as 1 * 2 = 2 and the placement as 2.5, not 1.25: the custom shape works in
  // the scaled space and never sees the scale itself.
  EXPECT_EQ(custom.seenX, 2.0f);
  EXPECT_EQ(custom.preparedX, 2.5f);
  EXPECT_EQ(result.depth, 0.25f);
  EXPECT_EQ(points[0].x(), 1.75f);
  EXPECT_EQ(features[0], 1);
  EXPECT_EQ(features[1], 2);
  EXPECT_TRUE(proxy.TriangleOverlap(UnscaledWallTriangle()));
}

}  // namespace scaled_shape_proxy_test
