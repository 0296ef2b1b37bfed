// Shapes against triangle meshes through the pair dispatch, and the mesh
// contact buffer's merge rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/custom_shape.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/mesh_contact_buffer.h"
#include "engine/physics/mesh_pair_routines.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "src/core/maths/contact.h"
#include "tests/engine/physics/mesh_test_support.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::CubeHull;

namespace {

class MeshContactTest : public mesh_test::MeshTest {
 protected:
  // A flat floor at y = 0 of 2 x 2 unit cells, faces up (+y), with
  // materials marked by the open-edge pass.
  TriangleMesh* Floor(bool materials) {
    std::vector<float> xyz;
    std::vector<uint16_t> idx;
    Grid(2, 2, 1.0f, &xyz, &idx);
    for (size_t i = 0; i < xyz.size(); i += 3) {
      xyz[i] -= 1.0f;
      xyz[i + 2] -= 1.0f;
    }
    return Build(xyz, idx, MarkOpenEdges, {},
                 materials ? std::vector<uint32_t>(idx.size() / 3, kDefaultTriangleMaterial) : std::vector<uint32_t>{});
  }

  struct Result {
    uint32_t count;
    Contact contacts[15];
    float depths[15];
    oVector4 normals[15];
    oVector4 points[15];
  };

  Result Collide(Shape* shape, const oMatrix44& where, TriangleMesh* mesh) {
    auto* meshShape = new TriangleMeshShape(mesh);
    BodyKind1 ground(At(0, 0, 0));
    MassProperties mass;
    MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
    RigidBody mover(where, mass);
    ground.SetShape(meshShape, oMatrix44::Identity());
    mover.SetShape(shape, oMatrix44::Identity());
    Result r;
    r.count = QueryContacts(&mover, &ground, r.contacts);
    for (uint32_t i = 0; i < r.count; ++i) {
      const Contact& k = r.contacts[i];
      const oMatrix44 ta = k.bodyA == &ground ? ground.transform : mover.transform;
      const oMatrix44 tb = k.bodyB == &ground ? ground.transform : mover.transform;
      r.depths[i] = ContactDepth(k, ta, tb);
      // The normal as it points from the ground toward the mover.
      r.normals[i] = k.bodyA == &ground ? -ContactWorldNormal(k) : ContactWorldNormal(k);
      r.points[i] = ContactWorldPoint(k, ta, tb);
    }
    moverTransform = mover.transform;
    groundTransform = ground.transform;
    ground.RemoveShape();
    mover.RemoveShape();
    meshShape->Release();
    return r;
  }

  oMatrix44 moverTransform;
  oMatrix44 groundTransform;
};

TEST_F(MeshContactTest, ShapesRestingOnAFloor) {
  struct Case {
    const char* name;
    Shape* shape;
    oMatrix44 where;
    float depth;
  };
  // A sphere over the shared vertex of four cells, a box across the inner
  // edges, a capsule lying flat, and a cylinder (a convex shape through the
  // penetration query) standing on its cap.
  const Case cases[] = {
      {"sphere on the shared corner", new SphereShape(0.5f), At(0, 0.45f, 0), 0.05f},
      {"sphere inside one face", new SphereShape(0.25f), At(0.3f, 0.2f, 0.6f), 0.05f},
      {"box across shared edges", new BoxShape(oVector4(1, 1, 1)), At(0.05f, 0.45f, 0.05f), 0.05f},
      {"capsule lying flat", new CapsuleShape(0.2f, 1.0f), At(0.1f, 0.15f, 0.1f), 0.05f},
      {"hull cube through the penetration query", CubeHull(0.25f), At(0.4f, 0.2f, 0.3f), 0.05f},
  };
  TriangleMesh* floor = Floor(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Collide(c.shape, c.where, floor);
    ASSERT_GT(r.count, 0u);
    float deepest = 0.0f;
    for (uint32_t i = 0; i < r.count; ++i) {
      const Contact& k = r.contacts[i];
      // Inner edges are closed: the face normal, up toward the shape.
      // Contacts a neighbouring triangle reports at its edge carry the face
      // normal with the depth scaled by the normals' cosine: never deeper.
      EXPECT_NEAR(r.normals[i].y(), 1.0f, 1e-4f) << i;
      EXPECT_GT(r.depths[i], 0.0f) << i;
      EXPECT_LE(r.depths[i], c.depth + 2e-3f) << i;
      deepest = std::fmax(deepest, r.depths[i]);
      EXPECT_EQ(k.partIdB & 0xFFFF, 0xFFFFu);
    }
    EXPECT_NEAR(deepest, c.depth, 2e-3f);
    c.shape->Release();
  }
}

TEST_F(MeshContactTest, OpenBorderEdgesKeepTheComputedNormal) {
  // A sphere past the floor's border x = 1 touches only that edge: with the
  // open-edge bits the contact keeps the direction from the edge to the
  // centre and its full depth; without a material table the face normal is
  // used and the depth scaled by the cosine between the two.
  const float dx = 0.3f;
  const float dy = 0.2f;
  const float r = 0.5f;
  const float distance = std::sqrt(dx * dx + dy * dy);
  struct Case {
    const char* name;
    bool materials;
    oVector4 normal;
    float depth;
  };
  const Case cases[] = {{"open edge", true, oVector4(dx / distance, dy / distance, 0), r - distance},
                        {"no table", false, oVector4(0, 1, 0), (r - distance) * dy / distance}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* sphere = new SphereShape(r);
    const Result res = Collide(sphere, At(1 + dx, dy, 0.5f), Floor(c.materials));
    ASSERT_GE(res.count, 1u);
    for (uint32_t i = 0; i < res.count; ++i) {
      EXPECT_NEAR(Length3f(res.normals[i] - c.normal), 0.0f, 1e-3f) << i;
      EXPECT_NEAR(res.depths[i], c.depth, 1e-3f) << i;
    }
    sphere->Release();
  }
}

TEST_F(MeshContactTest, CoincidentReportsOfNeighbouringTrianglesMerge) {
  // A sphere over the centre vertex touches the corner shared by up to six
  // triangles: one contact remains.
  TriangleMesh* floor = Floor(true);
  auto* sphere = new SphereShape(0.5f);
  const Result r = Collide(sphere, At(0, 0.45f, 0), floor);
  EXPECT_EQ(r.count, 1u);
  sphere->Release();
}

TEST_F(MeshContactTest, SensorOverlapAndApartPairs) {
  TriangleMesh* floor = Floor(false);
  auto* sphere = new SphereShape(0.5f);
  EXPECT_EQ(Collide(sphere, At(0.3f, 0.8f, 0.3f), floor).count, 0u);  // apart
  // The overlap-only test.
  auto* meshShape = new TriangleMeshShape(floor);
  BodyProxy a{nullptr, nullptr, sphere, At(0.3f, 0.4f, 0.3f), {}};
  BodyProxy b{nullptr, nullptr, meshShape, At(0, 0, 0), {}};
  EXPECT_TRUE(TestMeshOverlap(a, b));
  a.transform = At(0.3f, 0.6f, 0.3f);
  EXPECT_FALSE(TestMeshOverlap(a, b));
  // A mesh moved up by 1 meets a sphere at y = 1.4.
  b.transform = At(0, 1, 0);
  a.transform = At(0.3f, 1.4f, 0.3f);
  EXPECT_TRUE(TestMeshOverlap(a, b));
  meshShape->Release();
  sphere->Release();
}

// A sphere that is not convex to the physics layer: it meets meshes only
// through the custom mesh operations (prepared centre and radius, the
// primitive sphere-triangle test per triangle).
class CustomBall : public CustomShape {
 public:
  explicit CustomBall(float r) : CustomShape(0), radius(r) {}
  void ComputeAabb(oAabb* out, const oMatrix44& world) const override {
    out->min = world.translation - oVector4(radius, radius, radius, 0);
    out->max = world.translation + oVector4(radius, radius, radius, 0);
  }
  float BoundingRadius() const override { return radius; }
  void PrepareMeshPair(const oMatrix44& rel, void* prepared, oVector4* boxMin, oVector4* boxMax) const override {
    auto* sphere = static_cast<oSphere*>(prepared);
    *sphere = {oVector4(rel.translation.x(), rel.translation.y(), rel.translation.z(), 0.0f), radius};
    *boxMin = sphere->centre - oVector4(radius, radius, radius, 0);
    *boxMax = sphere->centre + oVector4(radius, radius, radius, 0);
    ++prepares;
  }
  bool CollideMeshTriangle(const void* prepared, const oTriangle& triangle, ContactResult* polygon,
                           uint8_t* features) const override {
    TriangleFeature f{};
    if (!SphereTriangleOverlap(*static_cast<const oSphere*>(prepared), triangle, polygon, false, &f)) return false;
    features[0] = f.kind == kTriangleEdge ? 1 : (f.kind == kTriangleVertex ? 2 : 0);
    features[1] = f.kind == kTriangleEdge ? f.edge : f.vertex;
    features[2] = static_cast<uint8_t>((f.vertex + 2) % 3);
    return true;
  }
  bool OverlapsMeshTriangle(const void* prepared, const oTriangle& triangle) const override {
    return SphereTriangleOverlap(*static_cast<const oSphere*>(prepared), triangle, nullptr, false, nullptr);
  }
  float radius;
  mutable int prepares = 0;
};

// A custom class that leaves the mesh operations alone meets nothing.
class PlainCustom : public CustomShape {
 public:
  PlainCustom() : CustomShape(0) {}
  void ComputeAabb(oAabb* out, const oMatrix44& world) const override {
    out->min = world.translation - oVector4(1, 1, 1, 0);
    out->max = world.translation + oVector4(1, 1, 1, 0);
  }
  float BoundingRadius() const override { return 1.0f; }
};

// The custom path gives the same contacts as the built-in sphere: face,
// shared corner (merged) and open border edge (computed normal).
TEST_F(MeshContactTest, NonConvexCustomShapesMeetMeshesThroughTheirOperations) {
  struct Case {
    const char* name;
    float r;
    oMatrix44 where;
    bool materials;
  };
  const Case cases[] = {{"inside one face", 0.25f, At(0.3f, 0.2f, 0.6f), true},
                        {"shared corner", 0.5f, At(0, 0.45f, 0), true},
                        {"open border edge", 0.5f, At(1.3f, 0.2f, 0.5f), true},
                        {"border edge without a table", 0.5f, At(1.3f, 0.2f, 0.5f), false},
                        {"apart", 0.5f, At(0.3f, 0.8f, 0.3f), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh* floor = Floor(c.materials);
    auto* builtIn = new SphereShape(c.r);
    auto* custom = new CustomBall(c.r);
    const Result expected = Collide(builtIn, c.where, floor);
    const Result got = Collide(custom, c.where, floor);
    EXPECT_EQ(custom->prepares, 1);
    EXPECT_EQ(expected.count == 0, std::string(c.name) == "apart");
    ASSERT_EQ(got.count, expected.count);
    for (uint32_t i = 0; i < got.count; ++i) {
      EXPECT_NEAR(Length3f(got.normals[i] - expected.normals[i]), 0.0f, 1e-5f) << i;
      EXPECT_NEAR(got.depths[i], expected.depths[i], 1e-5f) << i;
      EXPECT_NEAR(Length3f(got.points[i] - expected.points[i]), 0.0f, 1e-5f) << i;
      EXPECT_EQ(got.contacts[i].partIdB, expected.contacts[i].partIdB) << i;
    }
    auto* meshShape = new TriangleMeshShape(floor);
    const BodyProxy a{nullptr, nullptr, custom, c.where, {}};
    const BodyProxy b{nullptr, nullptr, meshShape, At(0, 0, 0), {}};
    const BodyProxy s{nullptr, nullptr, builtIn, c.where, {}};
    EXPECT_EQ(TestMeshOverlap(a, b), TestMeshOverlap(s, b));
    auto* plain = new PlainCustom;
    EXPECT_EQ(Collide(plain, c.where, floor).count, 0u);
    EXPECT_FALSE(TestMeshOverlap(BodyProxy{nullptr, nullptr, plain, c.where, {}}, b));
    plain->Release();
    meshShape->Release();
    builtIn->Release();
    custom->Release();
  }
}

TEST(MeshContactBufferTest, DuplicatesKeepTheDeeperAndGroupsKeepOne) {
  MeshContactBuffer buffer;
  buffer.Begin(nullptr, nullptr, nullptr, nullptr);
  const oVector4 up(0, 1, 0);
  // Two reports of one contact (within 0.01): the deeper stays.
  buffer.Push(oVector4(0, 0, 0), up, 0.01f, up, 0, 0, 1);
  buffer.Push(oVector4(0.005f, 0, 0), up, 0.03f, up, 0, 0, 2);
  // A far contact stays on its own.
  buffer.Push(oVector4(5, 0, 0), up, 0.02f, up, 0, 0, 3);
  buffer.MergeCoincident();
  ASSERT_EQ(buffer.Count(), 2u);
  EXPECT_EQ(buffer.At(0).depth, 0.03f);
  EXPECT_EQ(buffer.At(0).partIdB, 2u);
  EXPECT_EQ(buffer.At(1).partIdB, 3u);

  // Same point, two different normals: one contact whose normal is merged
  // toward the computed direction.
  buffer.Begin(nullptr, nullptr, nullptr, nullptr);
  const float s = std::sqrt(0.5f);
  buffer.Push(oVector4(1, 0, 0), oVector4(s, s, 0), 0.01f, up, 0, 0, 1);
  buffer.Push(oVector4(1, 0, 0), oVector4(-s, s, 0), 0.01f, up, 0, 0, 2);
  buffer.MergeCoincident();
  ASSERT_EQ(buffer.Count(), 1u);
  EXPECT_NEAR(buffer.At(0).normal[1], 1.0f, 1e-5f);
}

TEST(MeshContactBufferTest, TwentySevenPendingAreFlushedBeforeTheNext) {
  // An open manifold without owners (both sides the world) in a caller's
  // buffer; the pending contacts lie one unit apart so none merge.
  PairCollider collider;
  alignas(16) uint8_t bytes[sizeof(ContactStreamHeader) + PairCollider::kMaxBuilding * sizeof(Contact)];
  collider.cursor = bytes;
  collider.reserved = PairCollider::ManifoldReserve();
  auto* sphere = new SphereShape(1.0f);
  const BodyProxy a{nullptr, nullptr, sphere, oMatrix44::Identity(), {}};
  const BodyProxy b{nullptr, nullptr, sphere, oMatrix44::Identity(), {}};
  collider.BeginManifold(a, b);
  MeshContactBuffer buffer;
  buffer.Begin(&collider, &a, &b, nullptr);
  const oVector4 up(0, 1, 0);
  for (int i = 0; i < 27; ++i) buffer.Push(oVector4(float(i), 0, 0), up, 0.01f, up, 0, 0, uint32_t(i) << 16);
  EXPECT_EQ(buffer.Count(), 27u);
  EXPECT_EQ(collider.ContactCount(), 0u);
  buffer.Push(oVector4(100, 0, 0), up, 0.01f, up, 0, 0, 27u << 16);
  EXPECT_EQ(collider.ContactCount(), 27u);
  EXPECT_EQ(buffer.Count(), 1u);
  buffer.Flush();
  // The 28th commit takes the manifold above 27: the reduction keeps it
  // within its bound.
  EXPECT_LE(collider.ContactCount(), 27u);
  EXPECT_EQ(buffer.Count(), 0u);
  sphere->Release();
}

}  // namespace
