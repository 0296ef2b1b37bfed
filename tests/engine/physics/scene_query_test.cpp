// Scene queries: sorted bounded hit lists, rays and sweeps against solids
// and meshes, ray shortening, box counts and collections, exclusion sets,
// and the world's entry points over its query tree.
#include "engine/physics/scene_query.h"

#include "engine/physics/batched_ray_cast_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/mesh_ray_sweep.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/physics/mesh_test_support.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;

namespace {

// Bodies placed in a broad phase whose query tree is brought up to date.
class Scene {
 public:
  // Shape and filter are in place before the broad phase first sees the body. Each body has its
  // own allocation, so the returned pointer stays valid as the vector grows. The scene does not
  // own stack shapes: the tests declare them before it, so they outlive its bodies.
  Body* Add(Shape* shape, const oMatrix44& where, uint32_t category = 0xFFFFFFFFu) {
    bodies_.push_back(std::make_unique<BodyKind1>(where));
    Body* body = bodies_.back().get();
    body->SetShape(shape, At(0, 0, 0));
    body->SetCollisionFilter(CollisionFilter{category, 0xFFFFFFFFu});
    broad_.Add(body);
    return body;
  }
  QueryTree& Tree() {
    // Bodies added since the last call become visible to queries here. A test that adds more after
    // taking the reference has to call Tree again.
    broad_.UpdateQueryTree();
    return *broad_.GetQueryTree();
  }
  GridBroadPhase& Broad() { return broad_; }

 private:
  // The bodies outlive the broad phase, which forgets them when it goes.
  std::vector<std::unique_ptr<BodyKind1>> bodies_;
  GridBroadPhase broad_{GridBroadPhase::WorldCellSize()};
};

// Moves the body and marks its bounds for recomputing, but leaves the query tree as it was. Until
// the tree is updated, queries still meet the body at its old place.
void Bodies_Move(Body* body, float x, float y, float z) {
  body->transform.translation = oVector4(x, y, z, 1.0f);
  body->objectFlags |= kObjectBoundsStale;
}

RayHit HitAt(float distance, Body* tag) { return RayHit{oVector4(), oVector4(), nullptr, tag, distance, 0}; }

TEST(SceneQueryTest, HitListsStaySortedAndKeepTheNearest) {
  // Not the address of a real body. The pointers serve only as labels to compare, so nothing in
  // this test may read through them.
  Body* tags = reinterpret_cast<Body*>(0x1000);
  struct Case {
    const char* name;
    uint32_t capacity;
    std::vector<float> inserted;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"capacity 2 keeps {1, 2} of 3, 1, 2", 2, {3, 1, 2}, {1, 2}},
      {"a farther hit finds a full list and is dropped", 2, {1, 2, 5}, {1, 2}},
      {"an equal hit does not displace the last", 2, {1, 2, 2}, {1, 2}},
      {"capacity 0 keeps nothing", 0, {1}, {}},
      {"room for all sorts them", 5, {4, 0.5f, 3, 0, 2}, {0, 0.5f, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One element more than the list may use, so that a list of capacity 0 still gets a real
    // array.
    std::vector<RayHit> array(c.capacity + 1);
    RayHitList list(array.data(), c.capacity);
    for (float d : c.inserted) list.Insert(HitAt(d, tags));
    ASSERT_EQ(list.count, static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(array[i].distance, c.expected[i]);
  }
  // Equal distances keep the order in which they were found.
  RayHit array[3];
  RayHitList list(array, 3);
  list.Insert(HitAt(2, tags + 1));
  list.Insert(HitAt(2, tags + 2));
  list.Insert(HitAt(1, tags + 3));
  // The hit at 1 goes in front of both hits at 2, and these stay in the order they were inserted:
  // 3, 1, 2.
  EXPECT_EQ(array[0].body, tags + 3);
  EXPECT_EQ(array[1].body, tags + 1);
  EXPECT_EQ(array[2].body, tags + 2);
  // A merge stops at the first hit that cannot enter the full list.
  RayHit other[3] = {HitAt(0.5f, tags + 4), HitAt(1.5f, tags + 5), HitAt(3, tags + 6)};
  RayHitList temporary(other, 3);
  // The array was filled directly, so the count is set by hand. Its hits must already be sorted,
  // because the merge gives up at the first one that does not fit.
  temporary.count = 3;
  list.Merge(temporary);
  // The list held 1, 2, 2. Taking in 0.5 and then 1.5 pushes out both hits at 2, and 3 is then too
  // far to enter.
  EXPECT_EQ(array[0].distance, 0.5f);
  EXPECT_EQ(array[1].distance, 1.0f);
  EXPECT_EQ(array[2].distance, 1.5f);
}

TEST(SceneQueryTest, RaysReportTheEntryPointWithTheOutwardNormal) {
  SphereShape sphere(1.0f);
  // The sizes are full extents, so the faces lie at 1 from the centre: a ray starting at y = 6
  // meets the top after 5.
  BoxShape box(oVector4(2, 2, 2));
  // The length 4 does not include the caps. Half of it plus the radius puts the tip at z = 3, so
  // the ray from z = 9 travels 6.
  CapsuleShape capsule(1.0f, 4.0f);  // axis along the body's z
  CylinderShape cylinder(1.0f, 2.0f);
  struct Case {
    const char* name;
    Shape* shape;
    oVector4 from, to;
    bool hit;
    float distance;
    oVector4 normal;
  };
  const Case cases[] = {
      {"sphere from outside", &sphere, oVector4(-5, 0, 0), oVector4(5, 0, 0), true, 4.0f, oVector4(-1, 0, 0)},
      {"sphere from inside", &sphere, oVector4(0.2f, 0, 0), oVector4(5, 0, 0), false, 0, oVector4()},
      {"sphere beyond the ray's end", &sphere, oVector4(-5, 0, 0), oVector4(-2, 0, 0), false, 0, oVector4()},
      {"box from outside", &box, oVector4(0, 6, 0), oVector4(0, -6, 0), true, 5.0f, oVector4(0, 1, 0)},
      {"box from inside", &box, oVector4(0.5f, 0, 0), oVector4(5, 0, 0), false, 0, oVector4()},
      {"box: parallel to a face outside its slab", &box, oVector4(-5, 1.5f, 0), oVector4(5, 1.5f, 0), false, 0,
       oVector4()},
      {"box: parallel inside the slab", &box, oVector4(-5, 0.5f, 0), oVector4(5, 0.5f, 0), true, 4.0f,
       oVector4(-1, 0, 0)},
      {"capsule side", &capsule, oVector4(-5, 0, 1), oVector4(5, 0, 1), true, 4.0f, oVector4(-1, 0, 0)},
      {"capsule cap", &capsule, oVector4(0, 0, 9), oVector4(0, 0, -9), true, 6.0f, oVector4(0, 0, 1)},
      {"capsule from inside", &capsule, oVector4(0, 0, 2.5f), oVector4(0, 0, 9), false, 0, oVector4()},
      {"convex cylinder", &cylinder, oVector4(-5, 0, 0), oVector4(5, 0, 0), true, 4.0f, oVector4(-1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyKind1 body(At(0, 0, 0));
    body.SetShape(c.shape, At(0, 0, 0));
    RayHit hits[2];
    RayHitList list(hits, 2);
    const Ray ray = MakeRay(c.from, c.to);
    // Calls the shape test directly, without a query tree, so only the geometry is under test. The
    // return value is the number of hits added to the list.
    const uint32_t added = RayCastShape(RayCastContext{&ray, 0, 0xFFFFFFFFu, &list}, QuerySideOf(&body));
    ASSERT_EQ(added, c.hit ? 1u : 0u);
    if (!c.hit) continue;
    EXPECT_NEAR(hits[0].distance, c.distance, 1e-3f);
    EXPECT_NEAR(hits[0].normal.x(), c.normal.x(), 1e-3f);
    EXPECT_NEAR(hits[0].normal.y(), c.normal.y(), 1e-3f);
    EXPECT_NEAR(hits[0].normal.z(), c.normal.z(), 1e-3f);
    EXPECT_EQ(hits[0].body, &body);
    EXPECT_EQ(hits[0].shape, c.shape);
    // The point must lie on the ray at the reported distance. For the sphere, 4 of a length of 10
    // from x = -5 gives x = -1.
    const oVector4 expected = c.from + (c.to - c.from) * (c.distance / Length3f(c.to - c.from));
    EXPECT_NEAR(hits[0].point.x(), expected.x(), 1e-3f);
    EXPECT_NEAR(hits[0].point.z(), expected.z(), 1e-3f);
  }
  // A zero-length ray has direction (1, 0, 0) and hits nothing.
  const Ray zero = MakeRay(oVector4(-1, 0, 0), oVector4(-1, 0, 0));
  EXPECT_EQ(zero.length, 0.0f);
  EXPECT_EQ(zero.direction.x(), 1.0f);
}

TEST(SceneQueryTest, RayQueryKeepsTheNearestBodiesAndShortensWhenFull) {
  SphereShape sphere(0.5f);
  Scene scene;
  // Added so that the walk meets them in no particular order.
  Body* far = scene.Add(&sphere, At(3, 0, 0));
  Body* near = scene.Add(&sphere, At(1, 0, 0));
  Body* middle = scene.Add(&sphere, At(2, 0, 0));
  // Stands between near and middle but has only category 0x2, so the first query, with mask 0x1,
  // has to pass it by. The other bodies belong to every category.
  Body* filtered = scene.Add(&sphere, At(1.5f, 0, 0), 0x2);
  Body* hidden = scene.Add(&sphere, At(0.7f, 0, 0));
  hidden->objectFlags |= kObjectHidden;
  Body* off = scene.Add(&sphere, At(2, 5, 0));
  (void)off;
  QueryTree& tree = scene.Tree();

  RayHit hits[2];
  // Two hits fit in the list and one body may add up to four. From x = -1, the sphere at 1 with
  // radius 0.5 is entered after 1.5, and the one at 2 after 2.5.
  RayCastQuery query(oVector4(-1, 0, 0), oVector4(10, 0, 0), hits, 2, 0x1, 4);
  EXPECT_EQ(tree.RunQuery(query), 2);
  EXPECT_EQ(query.state, kQueryStateIdle);
  EXPECT_EQ(hits[0].body, near);
  EXPECT_EQ(hits[1].body, middle);
  EXPECT_NEAR(hits[0].distance, 1.5f, 1e-4f);
  EXPECT_NEAR(hits[1].distance, 2.5f, 1e-4f);
  EXPECT_NEAR(query.ray.length, 2.5f, 1e-4f);  // shortened to the farthest kept hit
  (void)far;
  (void)filtered;

  // A rerun resets the list; the mask that meets the filtered body finds it
  // (the others have every category).
  query.SetRay(oVector4(-1, 0, 0), oVector4(10, 0, 0));
  query.filterWord1 = 0x2;
  EXPECT_EQ(tree.RunQuery(query), 2);
  EXPECT_EQ(hits[0].body, near);
  // Entered at x = 1, a distance of 2, the filtered body now comes before middle at 2.5 and takes
  // its place in the full list.
  EXPECT_EQ(hits[1].body, filtered);

  // Excluding the nearest body lets the next one in.
  RayHit more[2];
  RayCastQuery inner(oVector4(-1, 0, 0), oVector4(10, 0, 0), more, 2, 0x1, 4);
  // The wrapper takes its kind from the inner query, and the hits arrive in the inner query's
  // array. It refers to that query, which must therefore outlive it.
  ExcludingQuery excluding(&inner);
  EXPECT_EQ(excluding.kind, kQueryRayCast);
  EXPECT_TRUE(excluding.AddExcluded(near));
  // Adding a body that is already in the set is refused, and the false return tells the caller so.
  EXPECT_FALSE(excluding.AddExcluded(near));
  EXPECT_EQ(tree.RunQuery(excluding), 2);
  EXPECT_EQ(more[0].body, middle);
  EXPECT_EQ(more[1].body, far);
  EXPECT_EQ(excluding.GetResultCount(), 2);
}

class SceneMeshTest : public mesh_test::MeshTest {};

TEST_F(SceneMeshTest, MeshContributesItsNearestHitsPerBody) {
  // Six parallel quads facing -x at x = 1..6, each triangle with its own
  // value.
  std::vector<float> xyz;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> values;
  for (int k = 0; k < 6; ++k) {
    const float x = static_cast<float>(k + 1);
    const uint16_t base = static_cast<uint16_t>(xyz.size() / 3);
    xyz.insert(xyz.end(), {x, -1, -1, x, -1, 1, x, 1, -1, x, 1, 1});
    // Both triangles are wound so that their normals point to -x, toward the start of the ray.
    // With the winding reversed the rays would meet back faces. The second triangle shares the
    // first one's diagonal.
    indices.insert(indices.end(),
                   {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                    static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)});
    // Quad k gets the values 100 + 2k and 101 + 2k, so half of a hit's partId names the quad
    // whichever of its two triangles was struck: 50 for the first, 51 for the second.
    values.insert(values.end(), {100u + 2 * k, 101u + 2 * k});
  }
  TriangleMesh* mesh = Build(xyz, indices, 0, values);
  ASSERT_NE(mesh, nullptr);
  auto* shape = new TriangleMeshShape(mesh);
  SphereShape sphere(0.25f);
  Scene scene;
  Body* wall = scene.Add(shape, At(0, 0, 0));
  shape->Release();  // the wall holds it from here
  Body* ball = scene.Add(&sphere, At(3.5f, 0.3f, 0.2f));
  QueryTree& tree = scene.Tree();

  RayHit hits[8];
  RayCastQuery query(oVector4(0, 0.3f, 0.2f), oVector4(10, 0.3f, 0.2f), hits, 8, 0xFFFFFFFFu, 2);
  // The wall may add only its two nearest crossings, at 1 and 2. The ball is entered at 3.25, so
  // there are three hits although the list has room for eight.
  ASSERT_EQ(tree.RunQuery(query), 3);
  EXPECT_EQ(hits[0].body, wall);
  EXPECT_EQ(hits[1].body, wall);
  EXPECT_EQ(hits[2].body, ball);
  EXPECT_NEAR(hits[0].distance, 1.0f, 1e-4f);
  EXPECT_NEAR(hits[1].distance, 2.0f, 1e-4f);
  EXPECT_NEAR(hits[0].normal.x(), -1.0f, 1e-4f);
  EXPECT_EQ(hits[0].partId / 2, 50u);  // a triangle of the first quad
  EXPECT_EQ(hits[1].partId / 2, 51u);

  // With room for every hit of the mesh, all six crossings come back.
  RayCastQuery all(oVector4(0, 0.3f, 0.2f), oVector4(10, 0.3f, 0.2f), hits, 8, 0xFFFFFFFFu, 8);
  // Six quads and the ball. The limit per body is now 8, above the number of crossings the mesh
  // has.
  EXPECT_EQ(tree.RunQuery(all), 7);

  // A sphere swept onto the first quad stops at its radius before it.
  SweepHit swept[4];
  // The radius is the x component of the third argument. The centre stops 0.5 before the quad at x
  // = 1, and from -3 this is a path of 3.5, while the reported point lies on the quad itself.
  SphereSweepQuery sweep(oVector4(-3, 0.3f, 0.2f), oVector4(10, 0.3f, 0.2f), oVector4(0.5f, 0, 0, 0), swept, 4,
                         0xFFFFFFFFu, 1);
  // The ball lies on the same path and may add a hit of its own. Only the first hit, the nearest,
  // is checked.
  ASSERT_GE(tree.RunQuery(sweep), 1);
  EXPECT_EQ(swept[0].body, wall);
  EXPECT_NEAR(swept[0].distance, 3.5f, 1e-3f);
  EXPECT_NEAR(swept[0].centre.x(), 0.5f, 1e-3f);
  EXPECT_NEAR(swept[0].point.x(), 1.0f, 1e-3f);
  EXPECT_NEAR(swept[0].normal.x(), -1.0f, 1e-3f);
}

// Four stacked bumpy layers: every ray crosses several of them. Through the
// query tree, with the list filled directly or through the per-body
// temporary list, a ray keeps exactly the nearest front-face crossings a
// test of every triangle finds (the walk inside the mesh is cut short once
// the list is full).
TEST_F(SceneMeshTest, MeshRayHitsMatchEveryTriangle) {
  std::vector<float> xyz;
  std::vector<uint16_t> indices;
  for (int layer = 0; layer < 4; ++layer) {
    std::vector<float> layerXyz;
    std::vector<uint16_t> layerIndices;
    Grid(20, 20, 1.0f, &layerXyz, &layerIndices);
    // Each layer's indices count from 0, so they are shifted past the vertices of the layers
    // already added.
    const auto base = static_cast<uint16_t>(xyz.size() / 3);
    for (size_t i = 0; i < layerXyz.size(); i += 3) {
      // The layers are 2 apart and the bumps reach at most 0.6 either way, so neighbours stay at
      // least 0.8 apart and do not cross.
      layerXyz[i + 1] = -2.0f * static_cast<float>(layer) +
                        0.6f * std::sin(layerXyz[i] * 0.9f + layer) * std::cos(layerXyz[i + 2] * 0.7f);
    }
    xyz.insert(xyz.end(), layerXyz.begin(), layerXyz.end());
    for (uint16_t v : layerIndices) indices.push_back(static_cast<uint16_t>(v + base));
  }
  TriangleMesh* mesh = Build(xyz, indices, 0);
  ASSERT_NE(mesh, nullptr);
  auto* shape = new TriangleMeshShape(mesh);
  Scene scene;
  scene.Add(shape, At(0.5f, 0, -0.25f));
  QueryTree& tree = scene.Tree();
  // A fixed seed gives the same rays on every run, so a failure can be reproduced from the printed
  // ray number.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(1.0f, 19.0f);
  std::uniform_real_distribution<float> tilt(-0.5f, 0.5f);
  struct Limits {
    uint32_t capacity;
    uint32_t perBody;
  };
  // The limit per body is equal to, above, below and again equal to the capacity. Whichever is
  // smaller has to decide how many hits remain.
  for (const Limits limits : {Limits{1, 1}, Limits{3, 8}, Limits{8, 2}, Limits{8, 8}}) {
    SCOPED_TRACE(testing::Message() << limits.capacity << " " << limits.perBody);
    for (int k = 0; k < 60; ++k) {
      const oVector4 from(at(rng), 3.0f, at(rng));
      // The ray falls from y = 3 to -9, past the lowest layer, whose bumps end at -6.6. The tilt
      // moves its end by at most 2 sideways in x and in z.
      const oVector4 to = from + oVector4(tilt(rng) * 4, -12.0f, tilt(rng) * 4);
      const Ray ray = MakeRay(from, to);
      // Every triangle, in the mesh's frame.
      Ray local = ray;
      // The body is only shifted, not turned, so moving the start into the mesh's frame is enough;
      // direction and length stay the same. The shift must match the placement given to Add.
      local.Set(from - oVector4(0.5f, 0, -0.25f, 0), ray.direction, ray.length);
      std::vector<float> expected;
      for (uint32_t t = 0; t < mesh->triangleCount; ++t) {
        float c[3][3];
        mesh->GetTriangle(t, c);
        MeshTriangle tri{};
        for (int j = 0; j < 3; ++j) tri.corners[j] = oVector4(c[j][0], c[j][1], c[j][2], 0);
        const oVector4 n = Normalise3(Cross3(tri.corners[1] - tri.corners[0], tri.corners[2] - tri.corners[0]));
        // The fourth component makes the plane equation zero at the first corner, and so on the
        // whole triangle.
        tri.plane = oVector4(n.x(), n.y(), n.z(), -Dot3f(n, tri.corners[0]));
        float s;
        oVector4 normal;
        if (RayTriangleIntersect(local, tri, &s, &normal) && s <= local.length) expected.push_back(s);
      }
      std::sort(expected.begin(), expected.end());
      // The scene holds one body, so the limit per body bounds the whole result. With capacity 8
      // and limit 2, a ray that crosses four layers is expected to keep 2.
      const uint32_t keep =
          std::min<uint32_t>(std::min(limits.capacity, limits.perBody), static_cast<uint32_t>(expected.size()));
      RayHit hits[8];
      RayCastQuery query(from, to, hits, limits.capacity, 0xFFFFFFFFu, limits.perBody);
      ASSERT_EQ(tree.RunQuery(query), static_cast<int32_t>(keep)) << k;
      for (uint32_t i = 0; i < keep; ++i) EXPECT_NEAR(hits[i].distance, expected[i], 1e-4f) << k << " " << i;
    }
  }
  shape->Release();
}

TEST(SceneQueryTest, SweepsMeetSolidsAtTheirRadius) {
  BoxShape box(oVector4(2, 2, 2));
  Scene scene;
  Body* block = scene.Add(&box, At(0, 0, 0));
  QueryTree& tree = scene.Tree();
  SweepHit hits[2];
  SphereSweepQuery sweep(oVector4(0, 10, 0), oVector4(0, -10, 0), oVector4(1, 0, 0, 0), hits, 2, 0xFFFFFFFFu, 2);
  ASSERT_EQ(tree.RunQuery(sweep), 1);
  EXPECT_EQ(hits[0].body, block);
  // The top face is at y = 1 and the radius is 1, so the centre stops at y = 2, having travelled 8
  // from y = 10. The contact point lies on the face, one radius below the centre.
  EXPECT_NEAR(hits[0].distance, 8.0f, 1e-2f);
  EXPECT_NEAR(hits[0].centre.y(), 2.0f, 1e-2f);
  EXPECT_NEAR(hits[0].point.y(), 1.0f, 1e-2f);
  EXPECT_NEAR(hits[0].normal.y(), 1.0f, 1e-3f);
  // A mask that misses the body's categories finds nothing.
  SphereSweepQuery masked(oVector4(0, 10, 0), oVector4(0, -10, 0), oVector4(1, 0, 0, 0), hits, 2, 0, 2);
  EXPECT_EQ(tree.RunQuery(masked), 0);
}

TEST(SceneQueryTest, BoxQueriesCountTouchingBoundsAndSkipHiddenBodies) {
  SphereShape sphere(1.0f);
  Scene scene;
  Body* a = scene.Add(&sphere, At(0, 0, 0), 0x1);
  Body* b = scene.Add(&sphere, At(3, 0, 0), 0x2);
  Body* hidden = scene.Add(&sphere, At(1, 0, 0), 0x1);
  hidden->objectFlags |= kObjectHidden;
  scene.Add(&sphere, At(10, 0, 0), 0x1);
  QueryTree& tree = scene.Tree();

  // b's bounds start at x = 2: a box ending there touches it.
  BoxCountQuery count(oAabb{oVector4(-0.5f, -0.5f, -0.5f), oVector4(2, 0.5f, 0.5f)});
  // Counts a and b. The query has no mask, so their different categories do not matter; the hidden
  // body inside the box is skipped and the sphere at 10 lies outside.
  EXPECT_EQ(tree.RunQuery(count), 2);
  BoxCountQuery short_of(oAabb{oVector4(-0.5f, -0.5f, -0.5f), oVector4(1.99f, 0.5f, 0.5f)});
  EXPECT_EQ(tree.RunQuery(short_of), 1);

  Body* found[4] = {};
  BodyOverlapQuery collect(oAabb{oVector4(-5, -5, -5), oVector4(5, 5, 5)}, found, 4, 0x2);
  EXPECT_EQ(tree.RunQuery(collect), 1);
  EXPECT_EQ(found[0], b);
  // Both a and b would match, but there is room for one. Which is found depends on the walk
  // through the tree, so the check accepts either.
  BodyOverlapQuery one(oAabb{oVector4(-5, -5, -5), oVector4(5, 5, 5)}, found, 1, 0xFFFFFFFFu);
  EXPECT_EQ(tree.RunQuery(one), 1);
  EXPECT_TRUE(found[0] == a || found[0] == b);
}

class SceneWorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The job system and its workers must run before the world is initialised, and the teardown
    // releases them in the reverse order. Everything is set up once and shared by the tests of the
    // suite.
    ASSERT_TRUE(JobSystem::Acquire(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }
};

TEST(SceneQueryTest, BodyContactQueriesFindTouchingBodiesUpToCapacity) {
  SphereShape sphere(1.0f);
  BoxShape box(oVector4(2, 2, 2));
  Scene scene;
  Body* centre = scene.Add(&box, At(0, 0, 0));
  Body* touching = scene.Add(&sphere, At(1.9f, 0, 0));
  Body* alsoTouching = scene.Add(&sphere, At(0, -1.5f, 0));
  // Bounds overlap at the corner, shapes do not.
  Body* corner = scene.Add(&sphere, At(1.8f, 1.8f, 0));
  Body* filtered = scene.Add(&sphere, At(-1.5f, 0, 0), 0x4);
  filtered->SetCollisionFilter(CollisionFilter{0x4, 0x4});
  // Category and mask 0x1 share no bit with the 0x4 of the filtered sphere. The other spheres have
  // every bit and still meet the box.
  centre->SetCollisionFilter(CollisionFilter{0x1, 0x1});
  // The filter was changed after the body had been added, so the broad phase is told before its
  // tree is brought up to date.
  scene.Broad().NotifyChanged(centre, true);
  QueryTree& tree = scene.Tree();

  EXPECT_TRUE(CollideBodyPair(touching, centre));
  EXPECT_FALSE(CollideBodyPair(corner, centre));
  EXPECT_FALSE(CollideBodyPair(filtered, centre));  // filters do not meet

  // With no array given, the query allocates one for eight bodies and marks it as its own.
  BodyContactQuery all(centre, nullptr, 8);
  EXPECT_EQ(all.ownsArray, 1);
  // The box itself and the two touching spheres. The exact shape test drops the corner sphere and
  // the filters drop the fifth body, although the bounds of both overlap the box's.
  EXPECT_EQ(tree.RunQuery(all), 3);  // the body itself is found too
  std::vector<Body*> found(all.results, all.results + all.resultCount);
  EXPECT_NE(std::find(found.begin(), found.end(), touching), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), alsoTouching), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), centre), found.end());

  Body* one[1] = {};
  BodyContactQuery first(centre, one, 1);
  EXPECT_EQ(tree.RunQuery(first), 1);
  EXPECT_NE(one[0], nullptr);
  // The minimum now lies at the largest float, so no further bounds can overlap and the rest of
  // the walk finds nothing.
  EXPECT_EQ(first.box.min.x(), FLT_MAX);  // a full array closes the box

  // The box follows the body at every run.
  Bodies_Move(centre, 50, 0, 0);
  // The box is now around x = 50 while the tree still holds the old places, so not even the moved
  // body is found there.
  EXPECT_EQ(tree.RunQuery(all), 0);

  // An array of this size is not provided. The query ends up with capacity 0 and no array of its
  // own, and running it finds nothing.
  BodyContactQuery refused(centre, nullptr, 1u << 30);
  EXPECT_EQ(refused.ownsArray, 0);
  EXPECT_EQ(refused.capacity, 0u);
  EXPECT_EQ(tree.RunQuery(refused), 0);
}

TEST_F(SceneWorldTest, BatchedProbesHaveTheirHitsAfterTheFence) {
  World world(World::Params{});
  SphereShape* sphere = new SphereShape(1);
  BodyKind1 target(At(0, 0, 10));
  target.SetShape(sphere, At(0, 0, 0));
  sphere->Release();  // the body holds it from here
  Body* bodies[] = {&target};
  world.AddBodies(bodies, 1);
  // Bodies enter the world's query tree during a step, so one has to pass before the probes can
  // meet the target.
  world.Advance(1.0f / 60, 1.0f / 60, 1);

  // 150 probes make three jobs; odd probes miss.
  constexpr int kProbes = 150;
  // Sized in full at once. Each probe keeps the address of its element, and growing the vector
  // later would leave those addresses dangling.
  std::vector<RayHit> hits(kProbes);
  std::vector<std::unique_ptr<BatchedRayCastProbe>> probes;
  for (int i = 0; i < kProbes; ++i) {
    const float x = (i % 2 == 0) ? 0.0f : 5.0f;
    probes.push_back(
        std::make_unique<BatchedRayCastProbe>(oVector4(x, 0, 0), oVector4(x, 0, 20), &hits[i], 1, 0xFFFFFFFFu, 1));
    // Queueing only records the probe, and no ray is cast until Dispatch. The probe has its own
    // allocation, so its address stays the same while the vector grows.
    BatchedRayCastProbe::Queue(probes.back().get(), &world);
    EXPECT_EQ(probes.back()->state, kQueryStateQueued);
  }
  BatchedRayCastProbe::Dispatch(&world);
  EXPECT_EQ(world.PendingProbes().Count(), 0u);
  // The world's next step waits for the probes' fence.
  world.Advance(1.0f / 60, 1.0f / 60, 1);
  // Only now may the hits be read. Even probes run along the z axis into the sphere of radius 1 at
  // z = 10 and enter it at 9; odd ones pass 5 to the side.
  for (int i = 0; i < kProbes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probes[i]->state, kQueryStateIdle);
    EXPECT_EQ(probes[i]->GetResultCount(), i % 2 == 0 ? 1 : 0);
    if (i % 2 == 0) {
      EXPECT_NEAR(hits[i].distance, 9.0f, 1e-4f);
    }
  }
  // A second round read after an explicit wait on the fence.
  for (auto& probe : probes) BatchedRayCastProbe::Queue(probe.get(), &world);
  BatchedRayCastProbe::Dispatch(&world);
  BatchedRayCastProbe::WaitFence(BatchedRayCastProbe::GetFence());
  for (int i = 0; i < kProbes; ++i) EXPECT_EQ(probes[i]->state, kQueryStateIdle);
  // The target is declared after the world and so is destroyed before it. It has to leave the
  // world while it still exists.
  world.RemoveBodies(bodies, 1);
}

TEST_F(SceneWorldTest, WorldAnswersQueriesAfterAStep) {
  World world(World::Params{});
  SphereShape* sphere = new SphereShape(1);
  BodyKind1 a(At(5, 0, 0));
  BodyKind1 b(At(-5, 0, 0));
  a.SetShape(sphere, At(0, 0, 0));
  b.SetShape(sphere, At(0, 0, 0));
  sphere->Release();  // the bodies hold it from here
  Body* both[] = {&a, &b};
  world.AddBodies(both, 2);
  RayHit hits[4];
  EXPECT_EQ(world.RayCast(oVector4(0, 0, 0), oVector4(20, 0, 0), hits, 4, 0xFFFFFFFFu, 4), 0);  // not yet placed
  world.Advance(1.0f / 60, 1.0f / 60, 1);
  // The sphere of radius 1 at x = 5 is entered after 4. The other one lies behind the start of the
  // ray and adds nothing.
  ASSERT_EQ(world.RayCast(oVector4(0, 0, 0), oVector4(20, 0, 0), hits, 4, 0xFFFFFFFFu, 4), 1);
  EXPECT_EQ(hits[0].body, &a);
  EXPECT_NEAR(hits[0].distance, 4.0f, 1e-4f);
  SweepHit swept[2];
  ASSERT_EQ(
      world.SweepSphere(oVector4(0, 0, 0), oVector4(-20, 0, 0), oVector4(0.5f, 0, 0, 0), swept, 2, 0xFFFFFFFFu, 2), 1);
  EXPECT_EQ(swept[0].body, &b);
  // The surface of b facing the start is at x = -4, and a sphere of radius 0.5 stops that much
  // earlier, at -3.5.
  EXPECT_NEAR(swept[0].distance, 3.5f, 1e-2f);
  world.RemoveBodies(both, 2);
}

}  // namespace
