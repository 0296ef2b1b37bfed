// Collision meshes against Bullet on the same 32,768-triangle terrain:
// nearest-hit rays through the mesh tree against btCollisionWorld::rayTest
// over a btBvhTriangleMeshShape, the same rays through a whole world (the
// terrain and 1,000 spheres and boxes, World::RayCast against rayTest), and
// the mesh build (weld and tree) against Bullet's quantised BVH build.
// Bullet's runs are built only when its package is found.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <memory>

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/mesh_ray_sweep.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/resource_arena.h"

#if ENGINE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

namespace {

// All runs draw on three shared data sets, a wavy terrain, a scatter of bodies above it and a fan
// of downward rays, each built once from fixed formulas or seeds so that the engine and Bullet get
// equal input. The engine benchmarks start the resource arena, make what they need through
// BuildMesh, and release it before stopping the arena. The world benchmarks put the terrain and
// the bodies into a scene and send the same rays through it, so their gap to the mesh-only runs is
// the cost of the scene around the mesh. Hit totals are kept to stop the casts being optimised
// away.
constexpr int kCells = 128;  // 128 x 128 cells, two triangles each
constexpr int kRays = 1000;
constexpr int kBodies = 1000;

// The bodies beside the terrain: spheres of radius 1 and boxes of size 2
// over it, alternately.
struct BodySet {
  // Three floats a body: x, y, z, so body i starts at 3 * i.
  std::vector<float> at;
  BodySet() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(0.0f, float(kCells));
    // The terrain rises to at most 3 and the rays start at 10. With a half size of 1, bodies
    // centred from 4 to 9 stay between the two.
    std::uniform_real_distribution<float> height(4.0f, 9.0f);
    // Braces evaluate their elements left to right, so the draws always go to x, y, z in that
    // order.
    for (int i = 0; i < kBodies; ++i) at.insert(at.end(), {where(rng), height(rng), where(rng)});
  }
};

const BodySet& TheBodies() {
  // Built on the first call and shared from then on, so both world benchmarks place identical
  // bodies.
  static BodySet b;
  return b;
}

// A height grid of 129 x 129 = 16,641 vertices, few enough for 16-bit indices. The same triangles
// are kept in two widths: 16-bit for the engine's mesh and 32-bit for Bullet's.
struct Terrain {
  std::vector<float> xyz;
  std::vector<uint16_t> indices;
  std::vector<int> indices32;
  Terrain() {
    for (int z = 0; z <= kCells; ++z) {
      for (int x = 0; x <= kCells; ++x) {
        xyz.insert(xyz.end(), {float(x), std::sin(x * 0.2f) * std::cos(z * 0.15f) * 3.0f, float(z)});
      }
    }
    for (int z = 0; z < kCells; ++z) {
      for (int x = 0; x < kCells; ++x) {
        // Rows are 129 vertices apart. For x = 2, z = 1 the corners are a = 131, b = 132, c = 260
        // and d = 261.
        const int a = z * (kCells + 1) + x;
        const int b = a + 1;
        const int c = a + kCells + 1;
        const int d = c + 1;
        // The two triangles share the edge b-c. Both wind so that their right-handed normals point
        // up, toward the incoming rays.
        for (int i : {a, c, b, b, c, d}) {
          indices.push_back(static_cast<uint16_t>(i));
          indices32.push_back(i);
        }
      }
    }
  }
};

const Terrain& TheTerrain() {
  static Terrain t;
  return t;
}

struct RaySet {
  std::vector<float> from;  // x, y, z per ray
  std::vector<float> dir;
  RaySet() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(0.0f, float(kCells));
    std::uniform_real_distribution<float> tilt(-0.3f, 0.3f);
    for (int i = 0; i < kRays; ++i) {
      // Rays start above everything and drop at least 13 units within about 14.2 of their length,
      // so the 50 used by the casts is ample. A ray near the border can still lean out past the
      // edge and miss.
      from.insert(from.end(), {at(rng), 10.0f, at(rng)});
      float d[3] = {tilt(rng), -1.0f, tilt(rng)};
      // Directions are normalised so that 50 along any ray is the same distance.
      const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      dir.insert(dir.end(), {d[0] / l, d[1] / l, d[2] / l});
    }
  }
};

const RaySet& TheRays() {
  static RaySet r;
  return r;
}

// Builds the terrain mesh in the arena, which must already be started. The caller owns the
// returned mesh and has to release it before the arena stops.
oPhysics::TriangleMesh* BuildMesh(uint32_t flags) {
  const Terrain& t = TheTerrain();
  // Build gets a private copy of the indices, so the shared terrain stays as it was whatever the
  // builder does with them. The copy counts toward the time in BM_MeshBuild.
  std::vector<uint16_t> indices = t.indices;
  return oPhysics::TriangleMesh::Build(ResourceArena::Get(), t.xyz.data(), 12, static_cast<uint32_t>(t.xyz.size() / 3),
                                       indices.data(), static_cast<uint32_t>(indices.size()), nullptr, nullptr, flags);
}

void BM_MeshRays(benchmark::State& state) {
  if (ResourceArena::Start(256) != ResourceArena::StartResult::kStarted) {
    // Marks the run as failed and leaves before the timing loop, with no arena to stop.
    state.SkipWithError("arena");
    return;
  }
  // No flags here, so vertices are not welded, unlike in BM_MeshBuild.
  oPhysics::TriangleMesh* mesh = BuildMesh(0);
  const RaySet& rays = TheRays();
  const oMatrix44 world = oMatrix44::Identity();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      oPhysics::MeshRayHit hit;
      hits +=
          oPhysics::RaycastMesh(*mesh, world, oVector4(rays.from[3 * i], rays.from[3 * i + 1], rays.from[3 * i + 2]),
                                oVector4(rays.dir[3 * i], rays.dir[3 * i + 1], rays.dir[3 * i + 2]), 50.0f, &hit);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kRays);
  // The mesh lives in the arena, so it goes first.
  mesh->Release();
  ResourceArena::Stop();
}
BENCHMARK(BM_MeshRays)->Unit(benchmark::kMicrosecond);

void BM_WorldRays(benchmark::State& state) {
  if (ResourceArena::Start(256) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("arena");
    return;
  }
  {
    // The enclosing block makes the world, bodies and shapes end before the arena is stopped below
    // it.
    auto world = std::make_unique<oPhysics::World>(oPhysics::World::Params{});
    std::vector<std::unique_ptr<oPhysics::BodyKind1>> bodies;
    oPhysics::TriangleMesh* mesh = BuildMesh(0);
    auto* terrain = new oPhysics::TriangleMeshShape(mesh);
    // The shape now stands for the mesh, and this drops the local reference. The three shapes are
    // treated the same way once the bodies have them.
    mesh->Release();
    auto* sphere = new oPhysics::SphereShape(1.0f);
    // Full edge lengths, where Bullet's box takes half of them.
    auto* box = new oPhysics::BoxShape(oVector4(2, 2, 2));
    // The terrain is body 0, so scattered body i sits at index i + 1.
    bodies.push_back(std::make_unique<oPhysics::BodyKind1>(oMatrix44::Identity()));
    bodies.back()->SetShape(terrain, oMatrix44::Identity());
    const BodySet& set = TheBodies();
    for (int i = 0; i < kBodies; ++i) {
      oMatrix44 at = oMatrix44::Identity();
      at.translation = oVector4(set.at[3 * i], set.at[3 * i + 1], set.at[3 * i + 2], 1.0f);
      bodies.push_back(std::make_unique<oPhysics::BodyKind1>(at));
      // Even bodies share one sphere and odd ones share one box. The cast gives both arms of the
      // conditional a common type.
      bodies.back()->SetShape(i % 2 == 0 ? static_cast<oPhysics::Shape*>(sphere) : box, oMatrix44::Identity());
    }
    terrain->Release();
    sphere->Release();
    box->Release();
    // AddBodies takes an array of plain pointers; the same array serves for the removal at the
    // end.
    std::vector<oPhysics::Body*> all;
    for (auto& b : bodies) all.push_back(b.get());
    world->AddBodies(all.data(), static_cast<uint32_t>(all.size()));
    // This world is never advanced, so the pairs and then the query tree are brought up to date by
    // hand after the bodies go in and before the first ray.
    world->GetBroadPhase()->UpdatePairs();
    world->GetBroadPhase()->UpdateQueryTree();
    const RaySet& rays = TheRays();
    int hits = 0;
    for (auto _ : state) {
      for (int i = 0; i < kRays; ++i) {
        const oVector4 from(rays.from[3 * i], rays.from[3 * i + 1], rays.from[3 * i + 2]);
        // The world takes end points, not a direction and length, so the 50 units are applied
        // here.
        const oVector4 to = from + oVector4(rays.dir[3 * i], rays.dir[3 * i + 1], rays.dir[3 * i + 2]) * 50.0f;
        oPhysics::RayHit hit;
        // There is room for a single hit, and all mask bits are set.
        hits += world->RayCast(from, to, &hit, 1, 0xFFFFFFFFu, 1);
      }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
    // The bodies are destroyed before the world, since they were declared after it, so they must
    // leave it first.
    world->RemoveBodies(all.data(), static_cast<uint32_t>(all.size()));
  }
  ResourceArena::Stop();
}
BENCHMARK(BM_WorldRays)->Unit(benchmark::kMicrosecond);

void BM_MeshBuild(benchmark::State& state) {
  if (ResourceArena::Start(256) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("arena");
    return;
  }
  for (auto _ : state) {
    oPhysics::TriangleMesh* mesh = BuildMesh(oPhysics::WeldVertices);
    benchmark::DoNotOptimize(mesh->triangleCount);
    // Releasing inside the loop returns the mesh in each pass, so meshes do not pile up in the
    // arena. The release is timed with the build.
    mesh->Release();
  }
  ResourceArena::Stop();
}
BENCHMARK(BM_MeshBuild)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_BULLET
void BM_BulletRays(benchmark::State& state) {
  const Terrain& t = TheTerrain();
  // Bullet refers to these arrays without copying them, which works because the terrain is static
  // and outlives the shape. The casts are needed as its interface takes non-const pointers.
  btTriangleIndexVertexArray array(static_cast<int>(t.indices32.size() / 3), const_cast<int*>(t.indices32.data()),
                                   3 * sizeof(int), static_cast<int>(t.xyz.size() / 3),
                                   const_cast<float*>(t.xyz.data()), 3 * sizeof(float));
  // The two flags ask for quantised bounds and for the tree to be built in the constructor,
  // outside the timing.
  btBvhTriangleMeshShape shape(&array, true, true);
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  btCollisionObject object;
  object.setCollisionShape(&shape);
  world.addCollisionObject(&object);
  world.updateAabbs();
  const RaySet& rays = TheRays();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      const btVector3 from(rays.from[3 * i], rays.from[3 * i + 1], rays.from[3 * i + 2]);
      const btVector3 to = from + btVector3(rays.dir[3 * i], rays.dir[3 * i + 1], rays.dir[3 * i + 2]) * 50.0f;
      // The callback remembers the closest hit so far, so every ray needs a new one.
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      hits += callback.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kRays);
  // The object is declared after the world and dies before it, so it is taken out first.
  world.removeCollisionObject(&object);
}
BENCHMARK(BM_BulletRays)->Unit(benchmark::kMicrosecond);

void BM_BulletWorldRays(benchmark::State& state) {
  const Terrain& t = TheTerrain();
  btTriangleIndexVertexArray array(static_cast<int>(t.indices32.size() / 3), const_cast<int*>(t.indices32.data()),
                                   3 * sizeof(int), static_cast<int>(t.xyz.size() / 3),
                                   const_cast<float*>(t.xyz.data()), 3 * sizeof(float));
  btBvhTriangleMeshShape shape(&array, true, true);
  btSphereShape sphere(1.0f);
  // btBoxShape takes half extents, so 1 gives the same box of size 2 as the engine's run.
  btBoxShape box(btVector3(1, 1, 1));
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  objects.push_back(std::make_unique<btCollisionObject>());
  objects.back()->setCollisionShape(&shape);
  const BodySet& set = TheBodies();
  for (int i = 0; i < kBodies; ++i) {
    objects.push_back(std::make_unique<btCollisionObject>());
    // Alternates shapes exactly as BM_WorldRays does, with the terrain again as the first object.
    objects.back()->setCollisionShape(i % 2 == 0 ? static_cast<btCollisionShape*>(&sphere) : &box);
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(set.at[3 * i], set.at[3 * i + 1], set.at[3 * i + 2]));
    objects.back()->setWorldTransform(at);
  }
  for (auto& o : objects) world.addCollisionObject(o.get());
  world.updateAabbs();
  const RaySet& rays = TheRays();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      const btVector3 from(rays.from[3 * i], rays.from[3 * i + 1], rays.from[3 * i + 2]);
      const btVector3 to = from + btVector3(rays.dir[3 * i], rays.dir[3 * i + 1], rays.dir[3 * i + 2]) * 50.0f;
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      hits += callback.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kRays);
  // As in the single-object run, objects leave the world before they are destroyed.
  for (auto& o : objects) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BulletWorldRays)->Unit(benchmark::kMicrosecond);

void BM_BulletBvhBuild(benchmark::State& state) {
  const Terrain& t = TheTerrain();
  for (auto _ : state) {
    btTriangleIndexVertexArray array(static_cast<int>(t.indices32.size() / 3), const_cast<int*>(t.indices32.data()),
                                     3 * sizeof(int), static_cast<int>(t.xyz.size() / 3),
                                     const_cast<float*>(t.xyz.data()), 3 * sizeof(float));
    // The tree is built inside this constructor, so the shape has to be made anew in each pass.
    // The array above it just records pointers and counts.
    btBvhTriangleMeshShape shape(&array, true, true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  }
}
BENCHMARK(BM_BulletBvhBuild)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
