#include "engine/physics/mesh_query.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/closest_point_primitives.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "src/core/maths/matrix.h"
#include "tests/engine/physics/mesh_test_support.h"

using namespace oPhysics;

namespace {

struct Collected {
  std::vector<std::vector<uint16_t>> batches;
  std::set<uint16_t> all;
  uint32_t stopAfter = 0;  // set the stop byte on this batch (1-based), 0 never
};

void Collect(void* context, const uint16_t* triangles, uint32_t count, uint8_t* stop) {
  auto* c = static_cast<Collected*>(context);
  c->batches.emplace_back(triangles, triangles + count);
  c->all.insert(triangles, triangles + count);
  if (c->stopAfter != 0 && c->batches.size() == c->stopAfter) *stop = 1;
}

class MeshQueryTest : public mesh_test::MeshTest {
 protected:
  // A bumpy 40 x 40 grid (3200 triangles, several pages).
  TriangleMesh* Terrain() {
    std::vector<float> xyz;
    std::vector<uint16_t> idx;
    Grid(40, 40, 1.0f, &xyz, &idx);
    for (size_t i = 0; i < xyz.size(); i += 3) xyz[i + 1] = std::sin(xyz[i] * 0.7f) * std::cos(xyz[i + 2] * 0.3f);
    return Build(xyz, idx, 0);
  }
  static void TriangleBox(const TriangleMesh& m, uint32_t t, float* mn, float* mx) {
    float c[3][3];
    m.GetTriangle(t, c);
    for (int a = 0; a < 3; ++a) {
      mn[a] = std::fmin(c[0][a], std::fmin(c[1][a], c[2][a]));
      mx[a] = std::fmax(c[0][a], std::fmax(c[1][a], c[2][a]));
    }
  }
};

TEST_F(MeshQueryTest, BoxWalkFindsEveryOverlappingTriangle) {
  TriangleMesh* m = Terrain();
  ASSERT_FALSE(m->tree.IsNull());
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> at(-5.0f, 45.0f);
  for (int i = 0; i < 50; ++i) {
    const float mn[3] = {at(rng), -0.5f, at(rng)};
    const float mx[3] = {mn[0] + 3.0f, 0.5f, mn[2] + 2.0f};
    Collected got;
    MeshQuery(m).QueryBox(mn, mx, &got, Collect);
    for (uint32_t t = 0; t < m->triangleCount; ++t) {
      float tmn[3], tmx[3];
      TriangleBox(*m, t, tmn, tmx);
      const bool overlaps = tmn[0] <= mx[0] && tmn[1] <= mx[1] && tmn[2] <= mx[2] && mn[0] <= tmx[0] &&
                            mn[1] <= tmx[1] && mn[2] <= tmx[2];
      ASSERT_TRUE(!overlaps || got.all.count(static_cast<uint16_t>(t))) << t;
    }
    for (const auto& b : got.batches) ASSERT_LE(b.size(), 128u);
  }
  // A box touching the mesh's box only at its +x face still walks.
  const float top[3] = {m->boundsMax[0], -2, 10};
  const float above[3] = {m->boundsMax[0] + 2, 2, 12};
  Collected touching;
  MeshQuery(m).QueryBox(top, above, &touching, Collect);
  EXPECT_FALSE(touching.batches.empty());
}

TEST_F(MeshQueryTest, StopAtFirstAndSmallMeshes) {
  TriangleMesh* m = Terrain();
  const float mn[3] = {-1, -2, -1};
  const float mx[3] = {41, 2, 41};
  struct Case {
    const char* name;
    bool stopFirst;
    uint32_t stopAfter;
    bool one;
  };
  const Case cases[] = {{"stop honoured", true, 1, true},
                        {"stop ignored without the flag", false, 1, false},
                        {"never stopped", true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    got.stopAfter = c.stopAfter;
    MeshQuery(m, c.stopFirst).QueryBox(mn, mx, &got, Collect);
    if (c.one) {
      EXPECT_EQ(got.batches.size(), 1u);
    } else {
      EXPECT_EQ(got.all.size(), m->triangleCount);
    }
  }
  // 15 triangles, no tree: one callback with 0-14 for a box or a ray.
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(8, 1, 1.0f, &xyz, &idx);
  idx.resize(45);
  TriangleMesh* small = Build(xyz, idx, 0);
  ASSERT_TRUE(small->tree.IsNull());
  Collected byBox;
  MeshQuery(small).QueryBox(mn, mx, &byBox, Collect);
  ASSERT_EQ(byBox.batches.size(), 1u);
  EXPECT_EQ(byBox.batches[0].size(), 15u);
  EXPECT_EQ(byBox.batches[0].back(), 14);
  Ray ray;
  ray.Set(oVector4(0.5f, 5, 0.5f), oVector4(0, -1, 0), 10);
  Collected byRay;
  MeshQuery(small).QueryRay(ray, &byRay, Collect);
  EXPECT_EQ(byRay.batches.size(), 1u);
}

TEST_F(MeshQueryTest, RayWalk) {
  TriangleMesh* m = Terrain();
  struct Case {
    const char* name;
    oVector4 from;
    oVector4 direction;
    float length;
    bool visits;
  };
  const float s = 1.0f / std::sqrt(2.0f);
  const Case cases[] = {{"down onto the middle", oVector4(20.3f, 5, 20.6f), oVector4(0, -1, 0), 10, true},
                        {"starting inside the box", oVector4(20.3f, 0.1f, 20.6f), oVector4(s, 0, s), 3, true},
                        {"ending before the box", oVector4(20.3f, 5, 20.6f), oVector4(0, -1, 0), 2, false},
                        {"pointing away", oVector4(20.3f, 5, 20.6f), oVector4(0, 1, 0), 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ray ray;
    ray.Set(c.from, c.direction, c.length);
    Collected got;
    MeshQuery(m).QueryRay(ray, &got, Collect);
    EXPECT_EQ(!got.all.empty(), c.visits);
    if (!c.visits) continue;
    // Every triangle whose box the segment crosses is delivered.
    for (uint32_t t = 0; t < m->triangleCount; ++t) {
      float tmn[3], tmx[3];
      TriangleBox(*m, t, tmn, tmx);
      float enter, exit;
      ray.Slabs(tmn, tmx, &enter, &exit);
      ASSERT_TRUE(enter > std::fmin(exit, 1.0f) || got.all.count(static_cast<uint16_t>(t))) << t;
    }
  }
}

TEST_F(MeshQueryTest, GathersReadTheRightPage) {
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(80, 80, 1.0f, &xyz, &idx);
  TriangleMesh* m = Build(xyz, idx, 0);
  const MeshTreeHeader* tree = m->tree.Get();
  ASSERT_GE(tree->pageCount, 3);
  // Whole-mesh box walk: every batch read by the gathers matches the
  // triangles read one by one (pages resolved per batch).
  struct Check {
    const TriangleMesh* m;
    uint32_t pages[16] = {};
  } check{m};
  const float mn[3] = {-1, -1, -1};
  const float mx[3] = {81, 1, 81};
  MeshQuery(m).QueryBox(mn, mx, &check, [](void* context, const uint16_t* triangles, uint32_t count, uint8_t*) {
    auto* c = static_cast<Check*>(context);
    MeshTriangle records[kMeshBatch];
    MeshTriangleVertices corners[kMeshBatch];
    const MeshQuery q(c->m);
    q.GatherTriangles(triangles, count, records);
    q.GatherTriangleVertices(triangles, count, corners);
    ++c->pages[q.indices[3 * triangles[0]] >> 12];
    for (uint32_t i = 0; i < count; ++i) {
      float expect[3][3];
      c->m->GetTriangle(triangles[i], expect);
      for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) {
          ASSERT_EQ(records[i].corners[k].Lane(a), expect[k][a]);
          ASSERT_EQ(corners[i].corners[k].Lane(a), expect[k][a]);
        }
      }
      // Grid triangles face down (-y) by their winding; unit normal.
      EXPECT_NEAR(std::fabs(records[i].plane.y()), 1.0f, 1e-6f);
      EXPECT_NEAR(Dot3f(records[i].plane, records[i].corners[1]) + records[i].plane.w(), 0.0f, 1e-5f);
    }
  });
  EXPECT_GT(check.pages[2], 0u);
}

TEST_F(MeshQueryTest, NearestPoint) {
  TriangleMesh* m = Terrain();
  oMatrix44 world = oMatrix44::Identity();
  // A quarter turn about y and a move.
  world.rows[0] = oVector4(0, 0, -1, 0);
  world.rows[2] = oVector4(1, 0, 0, 0);
  world.translation = oVector4(100, 5, -3, 1);
  auto toWorld = [&](float x, float y, float z) {
    return world.rows[0] * x + world.rows[1] * y + world.rows[2] * z +
           oVector4(world.translation.x(), world.translation.y(), world.translation.z(), 0.0f);
  };
  // A point on a triangle answers itself.
  float c[3][3];
  m->GetTriangle(700, c);
  const oVector4 on =
      toWorld((c[0][0] + c[1][0] + c[2][0]) / 3, (c[0][1] + c[1][1] + c[2][1]) / 3, (c[0][2] + c[1][2] + c[2][2]) / 3);
  const oVector4 got = MeshClosestPoint(*m, on, world);
  EXPECT_NEAR(Length3f(got - on), 0.0f, 1e-4f);
  // Random points: the walk agrees with a scan of every triangle.
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> at(-10.0f, 50.0f);
  for (int i = 0; i < 40; ++i) {
    const oVector4 local(at(rng), at(rng) * 0.2f, at(rng));
    float bestD = FLT_MAX;
    for (uint32_t t = 0; t < m->triangleCount; ++t) {
      m->GetTriangle(t, c);
      const oVector4 q =
          ClosestPointOnTriangle(oVector4(c[0][0], c[0][1], c[0][2]), oVector4(c[1][0], c[1][1], c[1][2]),
                                 oVector4(c[2][0], c[2][1], c[2][2]), local);
      bestD = std::fmin(bestD, Length3f(q - local));
    }
    const oVector4 p = toWorld(local.x(), local.y(), local.z());
    EXPECT_NEAR(Length3f(MeshClosestPoint(*m, p, world) - p), bestD, 1e-4f) << i;
  }
  // Through the mesh shape: the same point, and nothing when the filter
  // words do not meet.
  {
    auto* shape = new TriangleMeshShape(m);
    const oVector4 p(3, 4, 5);
    oVector4 out;
    CollisionFilter filter;
    filter.category = 2;
    ASSERT_TRUE(shape->ClosestPoint(p, world, &out, filter, 0xFFFFFFFFu));
    EXPECT_NEAR(Length3f(out - MeshClosestPoint(*m, p, world)), 0.0f, 1e-6f);
    EXPECT_FALSE(shape->ClosestPoint(p, world, &out, filter, 1));
    shape->Release();
  }
  // No triangles: the mesh's origin.
  TriangleMesh* empty = Build({}, {}, 0);
  EXPECT_NEAR(Length3f(MeshClosestPoint(*empty, oVector4(1, 2, 3), world) - oVector4(100, 5, -3)), 0.0f, 1e-6f);
}

// Closest points within a distance: the mesh's world box rejects far points
// before the search, the found point is kept only within the distance (at
// it included), and a compound child mesh takes part like any child.
TEST_F(MeshQueryTest, ClosestPointsWithinADistance) {
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(4, 4, 1.0f, &xyz, &idx);  // y = 0, x and z in [0, 4]
  auto* shape = new TriangleMeshShape(Build(xyz, idx, 0));
  oMatrix44 world = oMatrix44::Identity();
  world.translation = oVector4(0, 1, 0, 1);  // the floor at y = 1
  const CollisionFilter filter{2, 0xFFFFFFFFu};
  struct Case {
    oVector4 point;
    float maxDistance;
    uint32_t mask;
    uint32_t found;
    oVector4 expected;
  };
  const Case cases[] = {
      {oVector4(1.3f, 1.5f, 2.2f), 0.5f, 2, 1, oVector4(1.3f, 1, 2.2f)},  // exactly at the distance
      {oVector4(1.3f, 1.5f, 2.2f), 0.49f, 2, 0, {}},
      {oVector4(10, 1, 2), 6.0f, 2, 1, oVector4(4, 1, 2)},
      {oVector4(10, 1, 2), 5.9f, 2, 0, {}},  // rejected by the box
      {oVector4(-3, 1, -4), 5.0f, 2, 1, oVector4(0, 1, 0)},
      {oVector4(1.3f, 1.5f, 2.2f), 1.0f, 1, 0, {}},  // the mask misses the filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x() << " " << c.maxDistance);
    oVector4 out[2];
    ASSERT_EQ(shape->ClosestPointsWithin(c.point, c.maxDistance, world, filter, out, 1, c.mask), c.found);
    if (c.found == 1) {
      EXPECT_NEAR(Length3f(out[0] - c.expected), 0.0f, 1e-5f);
    }
  }
  oVector4 out[2];
  EXPECT_EQ(shape->ClosestPointsWithin(oVector4(1, 1, 1), 1.0f, world, filter, out, 0, 2), 0u);
  auto* empty = new TriangleMeshShape(Build({}, {}, 0));
  EXPECT_EQ(empty->ClosestPointsWithin(oVector4(0, 1, 0), 100.0f, world, filter, out, 1, 2), 0u);
  // In a compound beside a sphere: both answer, nearest first.
  auto* compound = new CompoundShape(true);
  compound->AddChild(shape, oMatrix44::Identity(), filter);
  auto* sphere = new SphereShape(0.5f);
  oMatrix44 above = oMatrix44::Identity();
  above.translation = oVector4(2, 4, 2, 1);
  compound->AddChild(sphere, above, filter);
  sphere->Release();
  ASSERT_EQ(compound->ClosestPointsWithin(oVector4(2, 2.2f, 2), 3.0f, world, filter, out, 2, 2), 2u);
  EXPECT_NEAR(Length3f(out[0] - oVector4(2, 1, 2)), 0.0f, 1e-5f);
  EXPECT_NEAR(Length3f(out[1] - oVector4(2, 4.5f, 2)), 0.0f, 1e-5f);
  compound->Release();
  empty->Release();
  shape->Release();
}

}  // namespace

namespace {

TEST_F(MeshQueryTest, ZeroAreaTriangleGathersANotANumberPlane) {
  // Two distinct corners at the same place; the build keeps it (no passes).
  TriangleMesh* m = Build({0, 0, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 2}, 0);
  ASSERT_EQ(m->triangleCount, 1u);
  const uint16_t triangle = 0;
  MeshTriangle record;
  MeshQuery(m).GatherTriangles(&triangle, 1, &record);
  EXPECT_EQ(record.corners[2].x(), 1.0f);
  EXPECT_TRUE(std::isnan(record.plane.x()));
}

}  // namespace

namespace {

TEST_F(MeshQueryTest, WalkRefusesPushesPastItsStackAndReportsOnce) {
  // A hand-made tree whose walk would need 36 stack entries: five levels
  // where the last inner child of each level has eight inner children.
  // Loaded blocks with such trees are refused by the fix-up; the walk
  // itself still never writes past its stack.
  TriangleMesh* m = Terrain();
  MeshTreeHeader* tree = m->tree.Get();
  constexpr uint32_t kNodes = 41;
  auto* nodes = static_cast<MeshTreeNode*>(arena->Allocate(kNodes * sizeof(MeshTreeNode), 16));
  std::memset(nodes, 0, kNodes * sizeof(MeshTreeNode));
  uint32_t next = 1;
  uint32_t parent = 0;
  for (int level = 0; level < 5; ++level) {
    MeshTreeNode& node = nodes[parent];
    node.childCount = 8;
    uint32_t last = 0;
    for (uint32_t s = 0; s < 8; ++s) {
      node.children[s] = static_cast<uint16_t>(kMeshTreeInnerBit | next);
      last = next++;
    }
    parent = last;
  }
  ASSERT_EQ(next, kNodes);
  // Leaves: every childless node gets one leaf run so batches appear.
  for (uint32_t n = 1; n < kNodes; ++n) {
    if (nodes[n].childCount == 0) {
      nodes[n].childCount = 1;
      nodes[n].children[0] = 0;
    }
  }
  MeshTreeNode* saved = tree->nodes.Get();
  const uint16_t savedCount = tree->nodeCount;
  tree->nodes = nodes;
  tree->nodeCount = kNodes;
  reports.texts.clear();
  for (int run = 0; run < 2; ++run) {
    Collected got;
    MeshQuery(m).QueryBox(m->boundsMin, m->boundsMax, &got, Collect);
    EXPECT_FALSE(got.batches.empty());
  }
  size_t warnings = 0;
  for (const std::string& t : reports.texts) warnings += t.find("walk stack") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  tree->nodes = saved;
  tree->nodeCount = savedCount;
  arena->Free(nodes);
}

}  // namespace
