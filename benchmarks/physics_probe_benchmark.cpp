// Batched ray-cast probes: 10,000 probes of 60 units a frame against 1,000
// bodies, queued, dispatched in jobs of 64 and waited for on the probe
// fence, on four job threads (this thread and three workers). The single-
// thread row runs the same probes one after another through the world's
// ray cast for comparison.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"

namespace {

using namespace oPhysics;

// Both benchmarks build the same ProbeScene from a fixed seed and differ in how its probes are
// run: queued for job threads and collected after a fence, or answered one by one on the calling
// thread. The job system comes up before the world's global state and goes down after it, and an
// inner block ends the scene before either is shut down.
constexpr int kBodies = 1000;
constexpr int kProbes = 10000;

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Owns the world, its bodies, the hit storage and the probes that point into that storage.
struct ProbeScene {
  std::unique_ptr<World> world;
  std::vector<std::unique_ptr<BodyKind1>> bodies;
  std::vector<RayHit> hits;
  std::vector<std::unique_ptr<BatchedRayCastProbe>> probes;

  ProbeScene() {
    world = std::make_unique<World>(World::Params{});
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(-300.0f, 300.0f);
    SphereShape* sphere = new SphereShape(2.0f);
    BoxShape* box = new BoxShape(oVector4(3, 3, 3));
    for (int i = 0; i < kBodies; ++i) {
      // Scaling y by 0.2 flattens the field to -60 to 60 in height, against 600 across.
      bodies.push_back(std::make_unique<BodyKind1>(At(where(rng), where(rng) * 0.2f, where(rng))));
      bodies.back()->SetShape(i % 2 == 0 ? static_cast<Shape*>(sphere) : box, At(0, 0, 0));
      Body* b = bodies.back().get();
      world->AddBodies(&b, 1);
    }
    // One step is taken after all the bodies are in and before any probe runs.
    world->Advance(1.0f / 60, 1.0f / 60, 1);
    // Sized before the probes are made, because each keeps a pointer into it and a later resize
    // could move the storage. Probe 7 writes to hits 14 and 15.
    hits.resize(kProbes * 2);
    std::uniform_real_distribution<float> turn(-1.0f, 1.0f);
    for (int i = 0; i < kProbes; ++i) {
      const oVector4 from(where(rng), where(rng) * 0.2f, where(rng));
      const oVector4 dir = Normalise3(oVector4(turn(rng), turn(rng) * 0.2f, turn(rng)));
      probes.push_back(
          std::make_unique<BatchedRayCastProbe>(from, from + dir * 60.0f, &hits[2 * i], 2, 0xFFFFFFFFu, 2));
    }
  }
  ~ProbeScene() {
    // Bodies are taken out while both they and the world still exist.
    for (auto& b : bodies) {
      Body* body = b.get();
      world->RemoveBodies(&body, 1);
    }
  }
};

void BM_BatchedProbes(benchmark::State& state) {
  JobSystem::Acquire(4);
  // Three workers plus this thread make up the four acquired above.
  JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr);
  World::Initialise();
  {
    ProbeScene scene;
    int64_t hits = 0;
    for (auto _ : state) {
      for (auto& probe : scene.probes) BatchedRayCastProbe::Queue(probe.get(), scene.world.get());
      BatchedRayCastProbe::Dispatch(scene.world.get());
      // Jobs fill in the results, so the counts below may be read only after this wait.
      BatchedRayCastProbe::WaitFence(BatchedRayCastProbe::GetFence());
      for (auto& probe : scene.probes) hits += probe->GetResultCount();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kProbes);
  }
  World::Shutdown();
  JobSystem::Release();
}
// Wall-clock time is used because CPU time is measured on the main thread by default and would
// leave out the workers.
BENCHMARK(BM_BatchedProbes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SerialRayCasts(benchmark::State& state) {
  // No workers are started, so all the casts run here.
  JobSystem::Acquire(1);
  World::Initialise();
  {
    ProbeScene scene;
    int64_t hits = 0;
    for (auto _ : state) {
      for (auto& probe : scene.probes) hits += scene.world->RunQuery(*probe);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kProbes);
  }
  World::Shutdown();
  JobSystem::Release();
}
BENCHMARK(BM_SerialRayCasts)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
