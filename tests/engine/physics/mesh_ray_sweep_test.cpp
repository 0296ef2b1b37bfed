/*
 * Checks ray casts and sphere sweeps against triangle meshes, from a single triangle up to whole
 * terrains. Small hand-placed meshes pin exact distances, points and normals. Larger terrains
 * compare two routes to the same answer: the mesh sweep against a scan of every triangle, and a
 * mesh fixed up from a written block against the mesh it was written from. The candidate filter
 * and the ray-triangle test are also called directly, without a mesh. The random tests use fixed
 * seeds and count their hits, so agreement on misses alone cannot pass them.
 */
#include "engine/physics/mesh_ray_sweep.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/physics/triangle_mesh.h"
#include "src/core/maths/matrix.h"
#include "tests/engine/physics/mesh_test_support.h"
#include "tests/engine/physics/physics_test_support.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"

using namespace oPhysics;
using physics_test::At;

namespace {

class MeshRaySweepTest : public mesh_test::MeshTest {
 protected:
  // A 4 x 4 floor at y = 0 over [0, 4] (faces up), 32 triangles.
  TriangleMesh* Floor() {
    std::vector<float> xyz;
    std::vector<uint16_t> idx;
    Grid(4, 4, 1.0f, &xyz, &idx);
    return Build(xyz, idx, 0);
  }
  // One upward triangle with corners (0,0,0), (0,0,2), (2,0,0).
  TriangleMesh* One() { return Build({0, 0, 0, 0, 0, 2, 2, 0, 0}, {0, 1, 2}, 0); }
};

TEST_F(MeshRaySweepTest, Rays) {
  TriangleMesh* floor = Floor();
  // The shift puts the floor at y = 1 over x in [10, 14] and z in [0, 4]. Rays are given in world
  // space, so a query that ignored the transform would fail these cases.
  const oMatrix44 world = At(10, 1, 0);
  struct Case {
    const char* name;
    oVector4 from;
    oVector4 direction;
    float length;
    bool hit;
    float distance;
  };
  // From y = 4 the face is 3 away, so a length of 2.5 misses it. The second ray comes down at
  // (1.5, 0.5) in the mesh's own space, the middle of a cell, where its two triangles meet:
  // neither may leave a gap. The last starts at x = 15.5, beyond the floor's end at 14.
  const Case cases[] = {
      {"down onto a face", oVector4(11.3f, 4, 2.2f), oVector4(0, -1, 0), 10, true, 3},
      {"through a shared diagonal edge", oVector4(11.5f, 3, 0.5f), oVector4(0, -1, 0), 10, true, 2},
      {"too short", oVector4(11.3f, 4, 2.2f), oVector4(0, -1, 0), 2.5f, false, 0},
      {"back face from below", oVector4(11.3f, -2, 2.2f), oVector4(0, 1, 0), 10, false, 0},
      {"beside the mesh", oVector4(15.5f, 4, 2.2f), oVector4(0, -1, 0), 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshRayHit hit;
    ASSERT_EQ(RaycastMesh(*floor, world, c.from, c.direction, c.length, &hit), c.hit);
    // The hit record is read only after a reported hit; a miss has nothing to compare.
    if (!c.hit) continue;
    EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
    EXPECT_NEAR(hit.point.y(), 1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y(), 1.0f, 1e-6f);
  }
  // A slanted ray finds the nearest of the faces it could cross.
  MeshRayHit hit;
  // The ray falls from y = 3 to the floor at y = 1 and moves as far along x as it drops, so it
  // lands at x = 10.5 + 2 = 12.5.
  const float s = 1.0f / std::sqrt(2.0f);
  ASSERT_TRUE(RaycastMesh(*floor, world, oVector4(10.5f, 3, 0.5f), oVector4(s, -s, 0), 10, &hit));
  EXPECT_NEAR(hit.point.x(), 12.5f, 1e-4f);
}

TEST_F(MeshRaySweepTest, SphereSweeps) {
  TriangleMesh* one = One();
  const oMatrix44 world = oMatrix44::Identity();
  struct Case {
    const char* name;
    oVector4 from;
    oVector4 direction;
    float length;
    bool hit;
    float distance;
    oVector4 point;
  };
  const float r = 0.5f;
  // With its centre 0.1 above the plane, a sphere of radius 0.5 reaches sqrt(0.25 - 0.01), about
  // 0.49, sideways at the height of the edge. Starting 2 away, it touches after about 1.51.
  const float edge = 2.0f - std::sqrt(0.25f - 0.01f);
  // A distance of -1 marks a hit whose distance is not compared. The face case stops r short of
  // the plane, at 2.5, which is why a length of 2 finds nothing. A sphere whose centre starts 0.2
  // above the plane already cuts it with r = 0.5, and the expected answer is no hit.
  const Case cases[] = {
      {"straight down onto the face", oVector4(0.4f, 3, 0.4f), oVector4(0, -1, 0), 10, true, 3 - r,
       oVector4(0.4f, 0, 0.4f)},
      {"along the plane onto the edge x = 0", oVector4(-2, 0.1f, 1), oVector4(1, 0, 0), 10, true, edge,
       oVector4(0, 0, 1)},
      {"along the plane onto the corner", oVector4(-2, 0.1f, -2), oVector4(1, 0, 1), 10, true, -1, oVector4(0, 0, 0)},
      {"already cutting the plane", oVector4(0.4f, 0.2f, 0.4f), oVector4(0, -1, 0), 10, false, 0, oVector4(0, 0, 0)},
      {"stopping short", oVector4(0.4f, 3, 0.4f), oVector4(0, -1, 0), 2, false, 0, oVector4(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table holds unnormalised directions such as (1, 0, 1). Scaling to unit length makes the
    // length and the hit distance true distances along the path.
    const oVector4 u = c.direction * (1.0f / Length3f(c.direction));
    SphereSweepHit hit;
    uint32_t triangle;
    ASSERT_EQ(SweepSphereMesh(*one, world, c.from, u, c.length, r, &hit, &triangle), c.hit);
    if (!c.hit) continue;
    if (c.distance >= 0) {
      EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    }
    EXPECT_NEAR(Length3f(hit.point - c.point), 0.0f, 1e-4f);
    // The reported centre is that of the sphere at the moment of touch, so it lies exactly one
    // radius from the contact point, whether a face, an edge or a corner was hit.
    EXPECT_NEAR(Length3f(hit.centre - hit.point), r, 1e-4f);
    EXPECT_NEAR(Length3f(hit.normal), 1.0f, 1e-5f);
  }
}

// The widened-box filter before the exact sweep tests: a triangle is passed
// over only when its box grown by r misses the swept segment, so no hit of
// the exact test is ever lost.
TEST(SweepCandidatesTest, WidenedBoxesAgainstTheSegment) {
  // The triangle's box is [0, 2] on x and z and flat at y = 0. Grown by r = 0.5 it spans -0.5 to
  // 0.5 on y and -0.5 to 2.5 on x and z.
  MeshTriangle t{};
  t.corners[0] = oVector4(0, 0, 0, 0);
  t.corners[1] = oVector4(0, 0, 2, 0);
  t.corners[2] = oVector4(2, 0, 0, 0);
  t.plane = oVector4(0, 1, 0, 0);
  struct Case {
    const char* name;
    oVector4 from;
    oVector4 direction;
    float length;
    bool taken;
  };
  const float r = 0.5f;
  // Each pair straddles the widened box: heights 0.45 and 0.55 lie on either side of 0.5, and from
  // y = 3 a length of 2.4 ends at 0.6, outside, while 2.6 ends at 0.4, inside.
  const Case cases[] = {
      {"down onto the face", oVector4(1, 3, 1), oVector4(0, -1, 0), 10, true},
      {"passing within r above", oVector4(-3, 0.45f, 1), oVector4(1, 0, 0), 10, true},
      {"passing just beyond r above", oVector4(-3, 0.55f, 1), oVector4(1, 0, 0), 10, false},
      {"ending before the box", oVector4(1, 3, 1), oVector4(0, -1, 0), 2.4f, false},
      {"ending inside the widened box", oVector4(1, 3, 1), oVector4(0, -1, 0), 2.6f, true},
      {"starting past the box", oVector4(1, -1, 1), oVector4(0, -1, 0), 10, false},
      {"starting inside the box", oVector4(1, 0.2f, 1), oVector4(0, 1, 0), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ray ray;
    ray.Set(c.from, c.direction, c.length);
    EXPECT_EQ(SweepCandidates(ray, r, &t, 1), c.taken ? 1u : 0u);
  }
  // A full group: only the flagged bits of the triangles the segment meets.
  MeshTriangle group[kSweepGroup];
  // Copies stand 4 apart on x, wider than the 2 of a triangle plus r on both sides, so their
  // widened boxes never overlap. Triangle 2 covers [7.5, 10.5]; its neighbours end at 6.5 and
  // begin at 11.5, so a ray at x = 9 sets bit 2 alone.
  for (uint32_t i = 0; i < kSweepGroup; ++i) {
    group[i] = t;
    for (auto& corner : group[i].corners) corner = corner + oVector4(4.0f * static_cast<float>(i), 0, 0, 0);
  }
  Ray ray;
  ray.Set(oVector4(9, 3, 1), oVector4(0, -1, 0), 10);  // over triangle 2 only ([8, 10] on x)
  EXPECT_EQ(SweepCandidates(ray, r, group, kSweepGroup), 1u << 2);
}

// On a bumpy terrain (with its tree), the filtered mesh sweep finds what an
// exact test of every triangle finds.
TEST_F(MeshRaySweepTest, FilteredSweepsAgreeWithEveryTriangle) {
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(30, 30, 1.0f, &xyz, &idx);
  for (size_t i = 0; i < xyz.size(); i += 3) xyz[i + 1] = std::sin(xyz[i] * 0.5f) * std::cos(xyz[i + 2] * 0.4f);
  TriangleMesh* mesh = Build(xyz, idx, 0);
  ASSERT_FALSE(mesh->tree.IsNull());
  const oMatrix44 world = oMatrix44::Identity();
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> at(-2.0f, 32.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int hits = 0;
  for (int k = 0; k < 300; ++k) {
    // Terrain heights stay within [-1, 1], the start is at least 1.5 high and r is at most 0.5, so
    // no sweep begins already cutting the surface. Starts reach 2 beyond the 30 x 30 grid to
    // include misses.
    const oVector4 from(at(rng), 2.5f + unit(rng), at(rng));
    // The downward part is at least 0.3 before scaling, so the vector is never zero and the
    // division by its length is sound.
    oVector4 d(unit(rng), -0.3f - std::fabs(unit(rng)), unit(rng));
    d = d * (1.0f / Length3f(d));
    const float length = 6.0f;
    const float r = 0.3f + 0.2f * std::fabs(unit(rng));
    Ray ray;
    ray.Set(from, d, length);
    float best = FLT_MAX;
    // The scan works on mesh coordinates directly, which is valid only because the world transform
    // is the identity.
    for (uint32_t t = 0; t < mesh->triangleCount; ++t) {
      float c[3][3];
      mesh->GetTriangle(t, c);
      MeshTriangle tri{};
      for (int j = 0; j < 3; ++j) tri.corners[j] = oVector4(c[j][0], c[j][1], c[j][2], 0);
      // The corner order decides which way the normal points: (0,0,0), (0,0,2), (2,0,0) gives
      // (0,4,0), that is +y once scaled. The plane's w is then set so that the normal dotted with
      // a point on the triangle, plus w, is zero.
      oVector4 n = Cross3(tri.corners[1] - tri.corners[0], tri.corners[2] - tri.corners[0]);
      n = n * (1.0f / Length3f(n));
      tri.plane = oVector4(n.x(), n.y(), n.z(), -Dot3f(n, tri.corners[0]));
      SphereSweepHit h;
      if (SweepSphereTriangle(ray, r, tri, &h) && h.distance < best) best = h.distance;
    }
    SphereSweepHit hit;
    uint32_t triangle;
    const bool found = SweepSphereMesh(*mesh, world, from, d, length, r, &hit, &triangle);
    // With no hit, best stays FLT_MAX and the comparison is false, so one expression covers both
    // outcomes.
    ASSERT_EQ(found, best < length) << k;
    if (found) {
      ++hits;
      EXPECT_NEAR(hit.distance, best, 1e-5f) << k;
    }
  }
  EXPECT_GT(hits, 100);
}

TEST_F(MeshRaySweepTest, FixedUpBlockAnswersAsTheBuiltMesh) {
  // A 10,000-triangle terrain, written, placed and fixed up: rays and
  // nearest points agree with the mesh it came from.
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(100, 50, 1.0f, &xyz, &idx);
  for (size_t i = 0; i < xyz.size(); i += 3) xyz[i + 1] = std::sin(xyz[i] * 0.3f) * std::cos(xyz[i + 2] * 0.2f) * 2;
  TriangleMesh* built = Build(xyz, idx, MarkOpenEdges | WeldVertices, {}, std::vector<uint32_t>(idx.size() / 3, 7));
  std::vector<uint8_t> blob;
  ASSERT_TRUE(meshblob::WriteMeshBlob(built, &blob));
  auto* block = static_cast<uint8_t*>(arena->Allocate(blob.size(), 16));
  std::memcpy(block, blob.data(), blob.size());
  // The block itself becomes the mesh: its first bytes are the TriangleMesh, and the cursor starts
  // just behind them. FixUp runs before the first query and is given the end of the block.
  auto* loaded = reinterpret_cast<TriangleMesh*>(block);
  uint8_t* cursor = block + sizeof(TriangleMesh);
  oStringA error;
  ASSERT_TRUE(loaded->FixUp(&cursor, block + blob.size(), &error)) << error.Text();
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> at(-5.0f, 105.0f);
  const oMatrix44 world = At(-50, 0, 3);
  uint32_t hits = 0;
  for (int i = 0; i < 300; ++i) {
    // The shifted mesh covers x in [-50, 50] and z in [3, 53], and the starts run slightly past
    // that. Even at the greatest slant a ray of length 20 drops about 11, enough to get from y = 5
    // past the lowest height of -2.
    const oVector4 from(at(rng) - 50, 5, at(rng) * 0.5f + 3);
    oVector4 dir(at(rng) * 0.01f, -1, at(rng) * 0.01f);
    dir = dir * (1.0f / Length3f(dir));
    MeshRayHit a, b;
    const bool ha = RaycastMesh(*built, world, from, dir, 20, &a);
    ASSERT_EQ(RaycastMesh(*loaded, world, from, dir, 20, &b), ha) << i;
    if (!ha) continue;
    ++hits;
    // Exact equality is intended: both meshes must give the same bits and number their triangles
    // alike.
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.triangle, b.triangle);
  }
  EXPECT_GT(hits, 200u);
}

}  // namespace

#include "src/core/maths/ray_cast.h"

namespace {

// The mesh's ray-triangle test against its contract, and against the core's
// front-face ray test where the two agree by definition (clear hits, back
// faces, clear misses); the mesh test also accepts points up to 0.001
// outside an edge so that rays down a shared edge never slip through.
TEST(RayTriangleContract, FrontFacesEdgesAndLength) {
  MeshTriangle t;
  t.corners[0] = oVector4(0, 0, 0);
  t.corners[1] = oVector4(0, 0, 2);
  t.corners[2] = oVector4(2, 0, 0);
  t.plane = oVector4(0, 1, 0, 0);  // faces +y
  struct Case {
    const char* name;
    oVector4 from;
    oVector4 direction;
    float length;
    bool hit;
    bool coreAgrees;  // a case whose answer the core's test must share
    float distance;
  };
  // The two edge cases bracket the 0.001 allowance: 0.0002 outside still hits, 0.01 does not. The
  // core's test is not consulted for the first, nor for the ray lying in the plane, which hits at
  // distance 0.
  const Case cases[] = {
      {"down onto the middle", oVector4(0.5f, 2, 0.5f), oVector4(0, -1, 0), 5, true, true, 2},
      {"up into the back face", oVector4(0.5f, -2, 0.5f), oVector4(0, 1, 0), 5, false, true, 0},
      {"beside the triangle", oVector4(3, 2, 3), oVector4(0, -1, 0), 5, false, true, 0},
      {"shorter than the plane", oVector4(0.5f, 2, 0.5f), oVector4(0, -1, 0), 1.5f, false, true, 0},
      {"0.0002 outside the edge x = 0", oVector4(-0.0002f, 2, 0.5f), oVector4(0, -1, 0), 5, true, false, 2},
      {"0.01 outside the edge x = 0", oVector4(-0.01f, 2, 0.5f), oVector4(0, -1, 0), 5, false, true, 0},
      {"along the plane from a point inside it", oVector4(0.5f, 0, 0.5f), oVector4(1, 0, 0), 5, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ray ray;
    ray.Set(c.from, c.direction, c.length);
    float distance = -1;
    oVector4 normal;
    ASSERT_EQ(RayTriangleIntersect(ray, t, &distance, &normal), c.hit);
    if (c.hit) {
      EXPECT_NEAR(distance, c.distance, 1e-6f);
      EXPECT_EQ(normal.y(), 1.0f);
    }
    if (c.coreAgrees) {
      const oRay core{c.from, c.direction, c.length};
      const oTriangle tri{{t.corners[0], t.corners[1], t.corners[2]}, t.plane};
      float coreDistance;
      oVector4 coreNormal;
      EXPECT_EQ(RaycastTriangle(core, tri, &coreDistance, &coreNormal), c.hit);
    }
  }
  // A triangle without area is never hit.
  MeshTriangle flat = t;
  // This ray hits t in the first case, so the plane alone must cause the refusal. Comparisons with
  // NaN are false, so a test that only rejects on a true "outside" comparison would let this
  // triangle through.
  flat.plane = oVector4(NAN, NAN, NAN, NAN);
  Ray down;
  down.Set(oVector4(0.5f, 2, 0.5f), oVector4(0, -1, 0), 5);
  float d;
  oVector4 n;
  EXPECT_FALSE(RayTriangleIntersect(down, flat, &d, &n));
}

}  // namespace
