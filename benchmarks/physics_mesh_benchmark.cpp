// Collision meshes against Bullet on the same 32,768-triangle terrain:
// nearest-hit rays through the mesh tree against btCollisionWorld::rayTest
// over a btBvhTriangleMeshShape, and the mesh build (weld and tree) against
// Bullet's quantised BVH build. Bullet's runs are built only when its
// package is found.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/mesh_ray_sweep.h"
#include "engine/physics/triangle_mesh.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/resource_arena.h"

#if ENGINE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

namespace {

constexpr int kCells = 128;  // 128 x 128 cells, two triangles each
constexpr int kRays = 1000;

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
        const int a = z * (kCells + 1) + x;
        const int b = a + 1;
        const int c = a + kCells + 1;
        const int d = c + 1;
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
      from.insert(from.end(), {at(rng), 10.0f, at(rng)});
      float d[3] = {tilt(rng), -1.0f, tilt(rng)};
      const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      dir.insert(dir.end(), {d[0] / l, d[1] / l, d[2] / l});
    }
  }
};

const RaySet& TheRays() {
  static RaySet r;
  return r;
}

oPhysics::TriangleMesh* BuildMesh(uint32_t flags) {
  const Terrain& t = TheTerrain();
  std::vector<uint16_t> indices = t.indices;
  return oPhysics::TriangleMesh::Build(ResourceArena::Get(), t.xyz.data(), 12, static_cast<uint32_t>(t.xyz.size() / 3),
                                       indices.data(), static_cast<uint32_t>(indices.size()), nullptr, nullptr, flags);
}

void BM_MeshRays(benchmark::State& state) {
  if (ResourceArena::Start(256) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("arena");
    return;
  }
  oPhysics::TriangleMesh* mesh = BuildMesh(0);
  const RaySet& rays = TheRays();
  const oMatrix44 world = oMatrix44::Identity();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      oPhysics::MeshRayHit hit;
      hits += oPhysics::RaycastMesh(*mesh, world, oVector4(rays.from[3 * i], rays.from[3 * i + 1], rays.from[3 * i + 2]),
                                    oVector4(rays.dir[3 * i], rays.dir[3 * i + 1], rays.dir[3 * i + 2]), 50.0f, &hit);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kRays);
  mesh->Release();
  ResourceArena::Stop();
}
BENCHMARK(BM_MeshRays)->Unit(benchmark::kMicrosecond);

void BM_MeshBuild(benchmark::State& state) {
  if (ResourceArena::Start(256) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("arena");
    return;
  }
  for (auto _ : state) {
    oPhysics::TriangleMesh* mesh = BuildMesh(oPhysics::WeldVertices);
    benchmark::DoNotOptimize(mesh->triangleCount);
    mesh->Release();
  }
  ResourceArena::Stop();
}
BENCHMARK(BM_MeshBuild)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_BULLET
void BM_BulletRays(benchmark::State& state) {
  const Terrain& t = TheTerrain();
  btTriangleIndexVertexArray array(static_cast<int>(t.indices32.size() / 3), const_cast<int*>(t.indices32.data()),
                                   3 * sizeof(int), static_cast<int>(t.xyz.size() / 3),
                                   const_cast<float*>(t.xyz.data()), 3 * sizeof(float));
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
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      hits += callback.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kRays);
  world.removeCollisionObject(&object);
}
BENCHMARK(BM_BulletRays)->Unit(benchmark::kMicrosecond);

void BM_BulletBvhBuild(benchmark::State& state) {
  const Terrain& t = TheTerrain();
  for (auto _ : state) {
    btTriangleIndexVertexArray array(static_cast<int>(t.indices32.size() / 3), const_cast<int*>(t.indices32.data()),
                                     3 * sizeof(int), static_cast<int>(t.xyz.size() / 3),
                                     const_cast<float*>(t.xyz.data()), 3 * sizeof(float));
    btBvhTriangleMeshShape shape(&array, true, true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  }
}
BENCHMARK(BM_BulletBvhBuild)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
