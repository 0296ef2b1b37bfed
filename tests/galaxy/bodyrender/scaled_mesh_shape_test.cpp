/*
 * Exercises a triangle mesh shape seen through a scale, from single queries up to a simulated
 * ball. Most tests wrap a flat wall at x = 1 in a ScaledMeshShape with scale (2, 1, 1) and expect
 * all answers at x = 2, often beside the unscaled mesh as a control. Meshes come from the resource
 * arena, which the fixture starts before a test and stops after it, so shapes must be gone by the
 * end of the test body. The tests with a physics world also need the job system and the world
 * globals, held for the whole suite by BodyCollisionTest.
 */
#include "galaxy/bodyrender/scaled_mesh_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_kernels.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/mesh_pair_routines.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"

namespace scaled_mesh_shape_test {

using oPhysics::MeshRayHit;
using oPhysics::TriangleMesh;
using oPhysics::TriangleMeshShape;

// A square wall at x = 1 facing -x (two triangles), spanning y and z in
// [-1, 1]; and the two ends of an x span at -1 and 3 for the radius.
TriangleMesh* MakeWall() {
  static const float corners[] = {1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1};
  // The winding sets the facing: for 0, 2, 1 the edges (0, 2, 2) and (0, 2, 0) have the cross
  // product (-4, 0, 0), which points along -x. Swapping two indices would turn the triangle round.
  uint16_t indices[] = {0, 2, 1, 0, 3, 2};
  return TriangleMesh::Build(ResourceArena::Get(), corners, 12, 4, indices, 6, nullptr, nullptr, 0);
}

TriangleMesh* MakeSpan() {
  // No corner has both y and z at 0.5, so the box corner (3, 0.5, 0.5) lies farther out than any
  // vertex; the radius test relies on that difference.
  static const float corners[] = {-1, 0, 0, 3, 0.5f, 0, 3, 0, 0.5f};
  uint16_t indices[] = {0, 1, 2};
  return TriangleMesh::Build(ResourceArena::Get(), corners, 12, 3, indices, 3, nullptr, nullptr, 0);
}

// Meshes live in the resource arena.
class ScaledMeshShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};

// Owns one reference to a mesh shape for the length of a test. The caller's reference to the mesh
// is given up on construction, so afterwards the mesh is reached through meshShape->Mesh(). A null
// mesh is accepted and simply not released. Declare it before the ScaledMeshShape that uses it, so
// that it is destroyed after it.
struct Shapes {
  explicit Shapes(TriangleMesh* mesh) : meshShape(new TriangleMeshShape(mesh)) {
    if (mesh != nullptr) mesh->Release();
  }
  ~Shapes() { meshShape->Release(); }
  TriangleMeshShape* meshShape;
};

// Casts the same segment at three scales. The return value is the number of hits written, the last
// argument the room for them.
TEST_F(ScaledMeshShapeTest, SegmentsAreCastInTheUnscaledSpaceAndTheirHitsScaledBack) {
  Shapes wall(MakeWall());
  ASSERT_NE(wall.meshShape->Mesh(), nullptr);
  const oMatrix44 world = oMatrix44::Identity();
  const oVector4 start(-5.0f, 0.25f, 0.25f, 0.0f);
  const oVector4 alongX(1.0f, 0.0f, 0.0f, 0.0f);

  // Scale 1: the same hit as the unscaled mesh.
  ScaledMeshShape unit(wall.meshShape, oVector4(1.0f, 1.0f, 1.0f, 1.0f));
  // The direct cast against the bare mesh gives the reference values for scale 1.
  MeshRayHit plain;
  ASSERT_TRUE(oPhysics::RaycastMesh(*wall.meshShape->Mesh(), world, start, alongX, 20.0f, &plain));
  MeshRayHit hit;
  ASSERT_EQ(unit.CastSegment(start, alongX, 20.0f, world, &hit, 1), 1u);
  EXPECT_NEAR(hit.point.x(), plain.point.x(), 1e-5f);
  EXPECT_NEAR(hit.distance, plain.distance, 1e-5f);
  EXPECT_NEAR(hit.normal.x(), plain.normal.x(), 1e-5f);

  // Scale (2, 1, 1): the face at x = 1 is met at world x = 2 with a unit normal.
  ScaledMeshShape wide(wall.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  // In the mesh's own space the segment starts at x = -2.5 and meets the face at 1, a way of 3.5;
  // the distance must come back as the world length, 2 - (-5) = 7. The normal has to be made unit
  // length again after scaling too.
  ASSERT_EQ(wide.CastSegment(start, alongX, 20.0f, world, &hit, 1), 1u);
  EXPECT_NEAR(hit.point.x(), 2.0f, 1e-5f);
  EXPECT_NEAR(hit.distance, 7.0f, 1e-5f);
  EXPECT_NEAR(Length3f(hit.normal), 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(hit.normal.x()), 1.0f, 1e-5f);

  // Placed 10 m along z, scaled in y: the hit comes back into the world.
  oMatrix44 placed = oMatrix44::Identity();
  placed.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  ScaledMeshShape tall(wall.meshShape, oVector4(1.0f, 4.0f, 1.0f, 1.0f));
  const oVector4 high(-5.0f, 3.0f, 10.25f, 0.0f);  // inside y only once scaled
  // The placement is undone first and the scale second: y = 3 / 4 = 0.75 and z = 10.25 - 10 = 0.25
  // both fall inside [-1, 1]. At scale 1, y stays 3 and the segment passes the wall.
  ASSERT_EQ(tall.CastSegment(high, alongX, 20.0f, placed, &hit, 1), 1u);
  EXPECT_NEAR(hit.point.x(), 1.0f, 1e-5f);
  EXPECT_NEAR(hit.point.y(), 3.0f, 1e-5f);
  EXPECT_NEAR(hit.point.z(), 10.25f, 1e-5f);
  EXPECT_EQ(unit.CastSegment(high, alongX, 20.0f, placed, &hit, 1), 0u);  // past the unscaled wall

  // Too short, no room, or no length: nothing.
  EXPECT_EQ(wide.CastSegment(start, alongX, 6.5f, world, &hit, 1), 0u);
  EXPECT_EQ(wide.CastSegment(start, alongX, 20.0f, world, &hit, 0), 0u);
  EXPECT_EQ(wide.CastSegment(start, alongX, 0.0f, world, &hit, 1), 0u);
}

// Checks the two bounds, the box for a given transform and the radius about the origin, and then
// the inputs that have no usable scale or no mesh.
TEST_F(ScaledMeshShapeTest, BoundsScaleTheMeshBoxAndTheRadiusReachesTheFarthestCorner) {
  Shapes span(MakeSpan());
  ScaledMeshShape unit(span.meshShape, oVector4(1.0f, 1.0f, 1.0f, 1.0f));
  // The farthest corner of the box counts, not the farthest vertex: sqrt(9.5) is about 3.082,
  // while the vertex (3, 0.5, 0) is only sqrt(9.25), about 3.041, away.
  EXPECT_FLOAT_EQ(unit.BoundingRadius(), std::sqrt(9.0f + 0.25f + 0.25f));
  ScaledMeshShape doubled(span.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  oMatrix44 moved = oMatrix44::Identity();
  moved.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  // The scale is applied before the translation: x runs from -1 * 2 + 1 = -1 to 3 * 2 + 1 = 7. The
  // other order would give 0 to 8.
  const oAabb box = doubled.GetBounds(moved);
  EXPECT_FLOAT_EQ(box.min.x(), -1.0f);
  EXPECT_FLOAT_EQ(box.max.x(), 7.0f);
  EXPECT_FLOAT_EQ(box.max.y(), 0.5f);

  // A scale that is not a positive finite number counts as 1.
  ScaledMeshShape odd(span.meshShape, oVector4(NAN, -2.0f, 0.0f, 1.0f));
  // Each component is replaced on its own; here NaN, a negative number and zero all turn into 1.
  EXPECT_FLOAT_EQ(odd.Scale().x(), 1.0f);
  EXPECT_FLOAT_EQ(odd.Scale().y(), 1.0f);
  EXPECT_FLOAT_EQ(odd.Scale().z(), 1.0f);

  // A null mesh shape is a valid argument: the radius is 0 and there is nothing to flatten.
  ScaledMeshShape none(nullptr, oVector4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(none.BoundingRadius(), 0.0f);
  EXPECT_EQ(none.GetFlattenedMesh(), nullptr);
}

// Covers the nearest point query and the mesh copy whose vertices already contain the scale.
TEST_F(ScaledMeshShapeTest, PointQueriesAndTheFlattenedCopyCarryTheScale) {
  Shapes wall(MakeWall());
  ScaledMeshShape wide(wall.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  const oMatrix44 world = oMatrix44::Identity();
  oVector4 nearest;
  const oPhysics::CollisionFilter filter;
  // The point at x = 5 is 3 away from the scaled face, so a reach of 10 finds it and the reach of
  // 2 below does not. The second call also guards the units: measured in mesh space the gap would
  // be 2.5 - 1 = 1.5, which is under 2.
  ASSERT_EQ(wide.ClosestPointsWithin(oVector4(5.0f, 0.5f, 0.0f, 0.0f), 10.0f, world, filter, &nearest, 1, ~0u), 1u);
  EXPECT_NEAR(nearest.x(), 2.0f, 1e-5f);
  EXPECT_NEAR(nearest.y(), 0.5f, 1e-5f);
  EXPECT_EQ(wide.ClosestPointsWithin(oVector4(5.0f, 0.5f, 0.0f, 0.0f), 2.0f, world, filter, &nearest, 1, ~0u), 0u);

  // The copy is kept by the scaled shape: a second call returns the same pointer, and the test
  // releases neither.
  TriangleMeshShape* flat = wide.GetFlattenedMesh();
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(wide.GetFlattenedMesh(), flat);  // made once
  const TriangleMesh* copy = flat->Mesh();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->triangleCount, 2u);
  // The wall shares 4 corners between its triangles; the copy shares none, giving 2 * 3 = 6
  // vertices.
  EXPECT_EQ(copy->vertexCount, 6u);  // three a triangle
  float corners[3][3];
  copy->GetTriangle(1, corners);
  for (const auto& corner : corners) EXPECT_FLOAT_EQ(corner[0], 2.0f);
  MeshRayHit hit;
  // The copy is cast against with an identity transform and no scale, so a hit at x = 2 can only
  // come from its stored vertices.
  ASSERT_TRUE(oPhysics::RaycastMesh(*copy, world, oVector4(-5.0f, 0.25f, 0.25f, 0.0f), oVector4(1.0f, 0.0f, 0.0f, 0.0f),
                                    20.0f, &hit));
  EXPECT_NEAR(hit.point.x(), 2.0f, 1e-5f);
}

// Moves a small ball through the places where the scaled and the unscaled face lie, and asks both
// shapes about the same position.
TEST_F(ScaledMeshShapeTest, AnotherBodyOverlapsTheScaledWallWhereTheUnscaledOneIsNot) {
  Shapes wall(MakeWall());
  ScaledMeshShape wide(wall.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  oPhysics::SphereShape sphere(0.25f);
  oPhysics::BodyProxy ball;
  ball.shape = &sphere;
  ball.transform = oMatrix44::Identity();
  oPhysics::BodyProxy mesh;
  mesh.shape = &wide;
  mesh.transform = oMatrix44::Identity();
  struct Row {
    float x;
    bool scaled;
    bool unscaled;
  };
  // The radius is 0.25. At 2.1 the ball spans 1.85 to 2.35 and crosses only x = 2; at 1.1 it spans
  // 0.85 to 1.35 and crosses only x = 1; at 3.0 it starts at 2.75 and meets neither.
  const Row rows[] = {{2.1f, true, false}, {1.1f, false, true}, {3.0f, false, false}};
  for (const Row& row : rows) {
    ball.transform.translation = oVector4(row.x, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(wide.TestOverlap(ball, mesh), row.scaled) << row.x;
    // The control has the same transform and differs only in its shape, so a different answer
    // comes from the scale alone.
    oPhysics::BodyProxy plain = mesh;
    plain.shape = wall.meshShape;
    EXPECT_EQ(oPhysics::TestMeshOverlap(ball, plain), row.unscaled) << row.x;
  }
  ScaledMeshShape none(nullptr, oVector4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_FALSE(none.TestOverlap(ball, mesh));
}

// A grid of n x n squares (two triangles each) in the plane x = 1, y and z
// in [-1, 1].
TriangleMesh* MakeGrid(uint16_t n) {
  // There are (n + 1) * (n + 1) corners, row by row, with i stepping along y and j along z: 25 of
  // them for n = 4. Indices have 16 bits, so n must not exceed 255, where the last corner is
  // number 65535.
  std::vector<float> corners;
  for (uint16_t i = 0; i <= n; ++i) {
    for (uint16_t j = 0; j <= n; ++j) {
      corners.insert(corners.end(), {1.0f, -1.0f + 2.0f * i / n, -1.0f + 2.0f * j / n});
    }
  }
  std::vector<uint16_t> indices;
  // For n = 4, at(1, 2) is 1 * 5 + 2 = 7. The row length is n + 1, since a row of n squares has
  // one corner more.
  const auto at = [n](uint16_t i, uint16_t j) { return static_cast<uint16_t>(i * (n + 1) + j); };
  for (uint16_t i = 0; i < n; ++i) {
    for (uint16_t j = 0; j < n; ++j) {
      // Both triangles of a square are wound to face -x, as in MakeWall.
      indices.insert(indices.end(),
                     {at(i, j), at(i + 1, j + 1), at(i + 1, j), at(i, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  }
  return TriangleMesh::Build(ResourceArena::Get(), corners.data(), 12, static_cast<uint32_t>(corners.size() / 3),
                             indices.data(), static_cast<uint32_t>(indices.size()), nullptr, nullptr, 0);
}

// Runs convex shapes against the wall at two scales and checks the count, normal and depth of the
// contacts, with the bodies placed on the +x side of the face.
TEST_F(ScaledMeshShapeTest, ConvexBodiesGetContactsWithTheScaledWall) {
  Shapes wall(MakeWall());
  ScaledMeshShape wide(wall.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  ScaledMeshShape plainScale(wall.meshShape, oVector4(1.0f, 1.0f, 1.0f, 1.0f));
  oPhysics::SphereShape sphere(1.0f);
  // The vector holds full side lengths, so this box reaches 0.5 from its centre: at x = 2.3 its
  // near side is at 1.8, which is 0.2 past the face at 2.
  oPhysics::BoxShape box(oVector4(1.0f, 1.0f, 1.0f, 0.0f));
  struct Row {
    const oPhysics::Shape* shape;
    const ScaledMeshShape* mesh;
    float x;
    uint32_t contacts;
    float depth;
  };
  const Row rows[] = {
      {&sphere, &wide, 2.5f, 1, 0.5f},        // the face now lies at x = 2
      {&sphere, &wide, 3.5f, 0, 0.0f},        // clear of it
      {&sphere, &plainScale, 2.5f, 0, 0.0f},  // the unscaled face at x = 1 is far
      {&sphere, &plainScale, 1.75f, 1, 0.25f}, {&box, &wide, 2.3f, 1, 0.2f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    oPhysics::BodyProxy other;
    other.shape = const_cast<oPhysics::Shape*>(row.shape);
    other.transform = oMatrix44::Identity();
    other.transform.translation = oVector4(row.x, 0.0f, 0.0f, 1.0f);
    oPhysics::BodyProxy mesh;
    mesh.shape = const_cast<ScaledMeshShape*>(row.mesh);
    mesh.transform = oMatrix44::Identity();
    oPhysics::Contact contacts[ScaledMeshShape::kMaxPairContacts];
    oPhysics::KernelResult result;
    // The caller supplies the storage: contacts are written from slot onwards and counted in
    // count, so the array needs room for kMaxPairContacts.
    result.slot = contacts;
    row.mesh->CollideContacts(other, mesh, &result);
    // Only a lower limit is asked for. The bodies sit at y = z = 0, on the diagonal shared by both
    // triangles, and a box may touch at several points.
    ASSERT_GE(result.count, row.contacts);
    if (row.contacts == 0) {
      EXPECT_EQ(result.count, 0u);
      continue;
    }
    for (uint32_t i = 0; i < result.count; ++i) {
      const oPhysics::Contact& c = contacts[i];
      // The order of the arguments is kept: the convex body is A and the mesh is B, with the
      // scaled shape itself recorded and not the one it wraps.
      EXPECT_EQ(c.shapeA, other.shape);
      EXPECT_EQ(c.shapeB, mesh.shape);
      // From the mesh toward the other body, along +x.
      EXPECT_NEAR(c.normal.x(), 1.0f, 1e-3f);
      EXPECT_NEAR(oPhysics::ContactDepth(c, oMatrix44::Identity(), oMatrix44::Identity()), row.depth, 0.03f);
    }
  }
}

// Repeats the contact check with a rotated and moved mesh, which an identity placement cannot
// test: normal, depth and point must all be turned into world space.
TEST_F(ScaledMeshShapeTest, ContactsOfAPlacedMeshAreCarriedIntoTheWorld) {
  // The wall turned a quarter about z (mesh x along world y) and moved to
  // x = 10: its scaled face, mesh x = 2, lies at world y = 2. The deepest
  // contact is the one straight below the body's centre.
  Shapes wall(MakeWall());
  ScaledMeshShape wide(wall.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  oMatrix44 placed = oMatrix44::Identity();
  // Rows are the images of the mesh axes: x goes to world y, and y to world -x. A mesh point (2,
  // a, b) therefore lands at (10 - a, 2, b), putting the wall at world x from 9 to 11.
  placed.rows[0] = oVector4(0, 1, 0, 0);
  placed.rows[1] = oVector4(-1, 0, 0, 0);
  placed.translation = oVector4(10, 0, 0, 1);
  oPhysics::SphereShape sphere(1.0f);
  oPhysics::CylinderShape cylinder(0.3f, 1.0f);
  struct Row {
    const char* name;
    const oPhysics::Shape* shape;
    oVector4 centre;  // world
    float depth;
    oVector4 point;  // world; for the penetration query midway between the inflated witnesses
    float pointTolerance;
  };
  // The sphere's lowest point is 2.5 - 1 = 1.5, so it is 0.5 deep. The cylinder lies on its side
  // with its lowest line at 2.2 - 0.3 = 1.9, so it is 0.1 deep and the midpoint is at 1.95.
  // Touching along a line leaves the point free to lie elsewhere along it, hence the wide
  // tolerance for x and z.
  const Row rows[] = {
      {"sphere (triangle test)", &sphere, oVector4(9.8f, 2.5f, -0.2f, 1), 0.5f, oVector4(9.8f, 1.5f, -0.2f, 0), 1e-4f},
      {"cylinder (penetration query)", &cylinder, oVector4(9.5f, 2.2f, -0.5f, 1), 0.1f, oVector4(9.5f, 1.95f, -0.5f, 0),
       0.35f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    oPhysics::BodyProxy other;
    other.shape = const_cast<oPhysics::Shape*>(row.shape);
    other.transform = oMatrix44::Identity();
    other.transform.translation = row.centre;
    oPhysics::BodyProxy mesh;
    mesh.shape = &wide;
    mesh.transform = placed;
    oPhysics::Contact contacts[ScaledMeshShape::kMaxPairContacts];
    oPhysics::KernelResult result;
    result.slot = contacts;
    wide.CollideContacts(other, mesh, &result);
    ASSERT_GE(result.count, 1u);
    // Identity stands in for both bodies' transforms because the contacts are already in world
    // coordinates; passing the real placements would apply them twice.
    const oMatrix44 world = oMatrix44::Identity();
    // Several contacts may come back in no promised order, so the deepest is searched for. Index 0
    // is a valid start because the count was asserted above.
    uint32_t deepest = 0;
    for (uint32_t i = 0; i < result.count; ++i) {
      if (oPhysics::ContactDepth(contacts[i], world, world) > oPhysics::ContactDepth(contacts[deepest], world, world)) {
        deepest = i;
      }
    }
    const oPhysics::Contact& c = contacts[deepest];
    EXPECT_NEAR(c.normal.y(), 1.0f, 1e-4f);
    EXPECT_NEAR(oPhysics::ContactDepth(c, world, world), row.depth, 1e-3f);
    // InitContact keeps the point as the midpoint of its two local points.
    const oVector4 point = oPhysics::ContactWorldPoint(c, world, world);
    EXPECT_NEAR(point.y(), row.point.y(), 1e-3f);
    EXPECT_NEAR(point.x(), row.point.x(), row.pointTolerance);
    EXPECT_NEAR(point.z(), row.point.z(), row.pointTolerance);
  }
}

// Gives the shape more triangles than it may report contacts for, and then a partner that it
// cannot handle.
TEST_F(ScaledMeshShapeTest, ABodyAcrossManyTrianglesKeepsTheDeepestContactsAndAMeshMeetsNone) {
  Shapes grid(MakeGrid(4));  // 32 triangles
  ScaledMeshShape wide(grid.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  // With full sides of 1, 4 and 4, the slab at x = 2.3 spans 1.8 to 2.8 and reaches 2 each way in
  // y and z, so it covers the whole grid and cuts all 32 scaled triangles.
  oPhysics::BoxShape slab(oVector4(1.0f, 4.0f, 4.0f, 0.0f));
  oPhysics::BodyProxy other;
  other.shape = &slab;
  other.transform = oMatrix44::Identity();
  other.transform.translation = oVector4(2.3f, 0.0f, 0.0f, 1.0f);
  oPhysics::BodyProxy mesh;
  mesh.shape = &wide;
  mesh.transform = oMatrix44::Identity();
  // The four extra slots leave some room behind the limit, so a count slightly too high would show
  // up in the check below while still fitting the array.
  oPhysics::Contact contacts[ScaledMeshShape::kMaxPairContacts + 4];
  oPhysics::KernelResult result;
  result.slot = contacts;
  wide.CollideContacts(other, mesh, &result);
  EXPECT_EQ(result.count, ScaledMeshShape::kMaxPairContacts);

  // A triangle mesh on the other side is not convex: no contacts.
  oPhysics::KernelResult none;
  // A fresh result is needed, since the count of the first one is already at the limit.
  none.slot = contacts;
  other.shape = grid.meshShape;
  wide.CollideContacts(other, mesh, &none);
  EXPECT_EQ(none.count, 0u);
}

// Adds what a physics world needs, once for the suite, while the arena is still started and
// stopped for each test by the base class. The job system is acquired before the world globals and
// released after them.
class BodyCollisionTest : public ScaledMeshShapeTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
};

// Follows one scene node through four builds: without a world, without a mesh, complete, and
// complete with another scale. The last must swap the mesh body's shape and leave the sphere body
// untouched.
TEST_F(BodyCollisionTest, BuildingTwiceReplacesTheMeshShapeAndKeepsTheSphere) {
  auto* radius = new BodyRadius(oVector4(50.0f, 0.0f, 0.0f, 0.0f));
  // The container keeps its own hold on the radius object, so the test can drop its reference at
  // once.
  BodySceneContainer container(radius);
  radius->Release();
  // Declared outside the inner block so that it outlives the node; the list of bodies can then be
  // inspected after the node has gone.
  oPhysics::World world(oPhysics::World::Params{});
  {
    BodySceneNode node(&container);
    TriangleMesh* mesh = MakeWall();
    node.BuildCollision(oVector4(1.0f, 1.0f, 1.0f, 1.0f), mesh, oMatrix44::Identity());
    EXPECT_EQ(node.MeshBody(), nullptr);  // no world: nothing is built

    node.SetPhysicsWorld(&world);
    // Set before the build, because the build gives the node's position to the new bodies.
    node.translation = oVector4(0.0f, 0.0f, 30.0f, 0.0f);
    node.BuildCollision(oVector4(1.0f, 1.0f, 1.0f, 1.0f), nullptr, oMatrix44::Identity());
    EXPECT_EQ(node.MeshBody(), nullptr);  // no mesh: nothing either
    node.BuildCollision(oVector4(1.0f, 1.0f, 1.0f, 1.0f), mesh, oMatrix44::Identity());
    ASSERT_NE(node.MeshBody(), nullptr);
    ASSERT_NE(node.SphereBody(), nullptr);
    EXPECT_EQ(node.MeshBody()->GetWorld(), &world);
    EXPECT_EQ(node.MeshBody()->owner, &node);
    EXPECT_FLOAT_EQ(node.MeshBody()->transform.translation.z(), 30.0f);
    EXPECT_EQ(node.MeshBody()->RequestedFilter().category, 3u);
    EXPECT_EQ(node.SphereBody()->RequestedFilter().category, 8u);
    // Kept as an address to compare with, not to read: the next build replaces this shape.
    const oPhysics::Shape* firstShape = node.MeshBody()->GetShape();
    oPhysics::Body* sphere = node.SphereBody();
    EXPECT_EQ(sphere->GetShape()->Type(), oPhysics::ShapeType::Sphere);

    node.BuildCollision(oVector4(2.0f, 1.0f, 1.0f, 1.0f), mesh, oMatrix44::Identity());
    EXPECT_NE(node.MeshBody()->GetShape(), firstShape);
    // The cast relies on the mesh body carrying a ScaledMeshShape, here the one made with the new
    // scale.
    EXPECT_FLOAT_EQ(static_cast<const ScaledMeshShape*>(node.MeshBody()->GetShape())->Scale().x(), 2.0f);
    EXPECT_EQ(node.SphereBody(), sphere);
    EXPECT_EQ(node.MeshBody()->GetWorld(), &world);
    // The test held its own reference through all the builds, since the same mesh is passed in
    // again each time.
    mesh->Release();
  }
  // The node's bodies left the world with it.
  EXPECT_EQ(world.FirstBody(), nullptr);
}

}  // namespace scaled_mesh_shape_test

namespace scaled_mesh_shape_test {

// Runs the whole chain in a live world: the contacts of the scaled wall must be good enough for
// the solver to stop a falling ball and hold it.
TEST_F(BodyCollisionTest, ABallFallingOntoTheScaledWallRestsOnItsScaledFace) {
  Shapes wall(MakeWall());
  // Both shapes are reference counted and made with new. The bodies take their own references in
  // SetShape, so the releases must come after it; released earlier, the shapes would be destroyed
  // before use.
  auto* wide = new ScaledMeshShape(wall.meshShape, oVector4(2.0f, 1.0f, 1.0f, 1.0f));
  auto* ballShape = new oPhysics::SphereShape(1.0f);
  oPhysics::World world(oPhysics::World::Params{});
  world.gravity = oVector4(-10.0f, 0.0f, 0.0f, 0.0f);  // toward the wall's face
  auto* fixed = new oPhysics::Body(1, oMatrix44::Identity());
  fixed->SetShape(wide, oMatrix44::Identity());
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 1.0f);
  oMatrix44 start = oMatrix44::Identity();
  // The ball starts with its surface at 4 - 1 = 3, a gap of 1 from the scaled face, and should
  // come to rest with its centre at 2 + 1 = 3.
  start.translation = oVector4(4.0f, 0.0f, 0.0f, 1.0f);
  auto* ball = new oPhysics::RigidBody(start, mass);
  ball->SetShape(ballShape, oMatrix44::Identity());
  wide->Release();
  ballShape->Release();
  oPhysics::Body* bodies[] = {fixed, ball};
  world.AddBodies(bodies, 2);
  // Two simulated seconds: unstopped, the ball would be 16 m further on.
  for (int frame = 0; frame < 120; ++frame) world.Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
  // At rest on the face at x = 2 (the unscaled face is at x = 1).
  EXPECT_NEAR(ball->transform.translation.x(), 3.0f, 0.1f);
  // The bodies leave the world before they are deleted, so that it keeps no pointer to a destroyed
  // body. The wall's shape goes last, as it was declared first.
  world.RemoveBodies(bodies, 2);
  delete ball;
  delete fixed;
}

}  // namespace scaled_mesh_shape_test
