// The weapon visuals' hot paths: a projectile pass of 2,000 shots (sort,
// instances, draws) against a plain loop writing the same instances; the
// geometry of 200 cloud trails of 64 points, on one thread and as jobs on
// four job threads; 10,000 hits over 100 owners
// into their decal rings.
//
//   cmake --build build-bench --target weapon_visuals_benchmark
//   taskset -c 2 build-bench/benchmarks/weapon_visuals_benchmark --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/effects/cloud_trail.h"
#include "game/effects/damage_decals_component.h"
#include "game/effects/projectile_renderer.h"
#include "src/core/jobs/job_system.h"

namespace {

constexpr int kShots = 2000;

ProjectileVisualParams ShotParams() {
  ProjectileVisualParams p{};
  p.lengthStart = 2.0f;
  p.lengthEnd = 12.0f;
  p.colourStart[0] = p.colourEnd[1] = 1.0f;
  p.fadeTime = 0.5f;
  return p;
}

// Each type's material has a sort key of its own (as the materials of a
// pipeline do), so the pass draws one run per material.
class OneSet final : public IProjectileMaterialSet {
 public:
  explicit OneSet(uint16_t key) : material{key} {}
  const ProjectileMaterial* ForLayer(uint32_t) const override { return &material; }
  ProjectileMaterial material;
};
class OneMaterial final : public IProjectileMaterials {
 public:
  IProjectileMaterialSet* CreateLayerSet(const char*) override { return new OneSet(nextKey++); }
  uint16_t nextKey = 9;
};

void BM_ProjectilePass(benchmark::State& state) {
  const ProjectileVisualParams params = ShotParams();
  OneMaterial materials;
  ProjectileRenderer renderer(0, &materials, nullptr);
  renderer.CreateResources();
  ProjectileScene scene;
  renderer.CreatePassData(&scene);
  std::vector<std::unique_ptr<ProjectileVisual>> shots;
  for (int i = 0; i < kShots; ++i) {
    shots.push_back(std::make_unique<ProjectileVisual>(&renderer, i % 2 == 0 ? "A" : "B", 1.0f, &params));
    shots.back()->transform.translation = oVector4(static_cast<float>(i % 50), 0, static_cast<float>(i), 1);
    shots.back()->age = 0.001f * static_cast<float>(i);
  }
  renderer.PrepareMaterials();
  for (auto _ : state) {
    for (auto& s : shots) s->Submit(&scene);
    renderer.PreparePass(&scene);
    benchmark::DoNotOptimize(renderer.DrawPass(&scene, 0));
    renderer.ClearPassLists();
  }
}
BENCHMARK(BM_ProjectilePass);

// The same instances written by a plain loop over plain records.
void BM_PlainInstanceLoop(benchmark::State& state) {
  const ProjectileVisualParams p = ShotParams();
  struct Shot {
    float head[3], start[3], forward[3], age;
  };
  std::vector<Shot> shots(kShots);
  for (int i = 0; i < kShots; ++i) {
    shots[i] = Shot{{static_cast<float>(i % 50), 0, static_cast<float>(i)}, {0, 0, 0}, {0, 0, 1}, 0.001f * i};
  }
  std::vector<ProjectileInstance> out(kShots);
  for (auto _ : state) {
    for (int i = 0; i < kShots; ++i) {
      const Shot& s = shots[i];
      const float f = std::min(1.0f, s.age / p.fadeTime);
      const float d[3] = {s.head[0] - s.start[0], s.head[1] - s.start[1], s.head[2] - s.start[2]};
      const float length = std::min(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]),
                                    p.lengthStart + (p.lengthEnd - p.lengthStart) * f);
      ProjectileInstance& inst = out[i];
      for (int k = 0; k < 3; ++k) {
        inst.head[k] = s.head[k];
        inst.tail[k] = s.head[k] - length * s.forward[k];
      }
      inst.values[0] = s.age;
      inst.values[1] = 1.0f - p.scalarOffset;
      inst.values[2] = 1.0f;
      for (int k = 0; k < 4; ++k) inst.colour[k] = p.colourStart[k] + (p.colourEnd[k] - p.colourStart[k]) * f;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainInstanceLoop);

// 200 cloud trails of 64 points each on a helix, their geometry and the
// room each needs.
struct CloudTrailSet {
  static constexpr int kTrails = 200, kPoints = 64;
  static constexpr uint32_t kRoom = 8 * (kPoints + 1) - 8;
  std::vector<std::unique_ptr<CloudTrail>> trails;
  std::vector<std::unique_ptr<CloudTrailGeometry>> geometry;
  TrailScene scene;

  CloudTrailSet() {
    for (int t = 0; t < kTrails; ++t) {
      trails.push_back(std::make_unique<CloudTrail>());
      for (int i = 0; i < kPoints; ++i) {
        TrailSegment s;
        s.id = static_cast<uint32_t>(i);
        s.position[0] = std::cos(0.1f * i) * 10.0f + static_cast<float>(t);
        s.position[1] = 0.5f * i;
        s.position[2] = std::sin(0.1f * i) * 10.0f;
        s.position[3] = 0.0f;
        s.width = 1.0f;
        trails.back()->segments.push_back(s);
      }
      trails.back()->points.resize(kPoints - 1);
      trails.back()->BeginFrame(false);
      trails.back()->frameTime = 1.0f / 60.0f;
      geometry.push_back(std::make_unique<CloudTrailGeometry>(trails.back().get()));
    }
    scene.camera[1] = 30.0f;
    scene.camera[2] = -60.0f;
  }
};

// One trail's build into its own two part buffers.
struct CloudBuildOutput {
  std::vector<uint8_t> quads = std::vector<uint8_t>(CloudTrailSet::kRoom * sizeof(CloudTrailVertex));
  std::vector<uint8_t> strip = std::vector<uint8_t>(CloudTrailSet::kRoom * sizeof(CloudTrailVertex));
  uint32_t written[2] = {};
};

void BuildCloudTrail(CloudTrailGeometry& geometry, const TrailScene& scene, CloudBuildOutput& out) {
  uint8_t* parts[2] = {out.quads.data(), out.strip.data()};
  const uint32_t rooms[2] = {CloudTrailSet::kRoom, CloudTrailSet::kRoom};
  geometry.Build(scene, parts, rooms, out.written);
}

void BM_CloudTrailGeometry(benchmark::State& state) {
  CloudTrailSet set;
  CloudBuildOutput out;
  for (auto _ : state) {
    for (auto& g : set.geometry) {
      BuildCloudTrail(*g, set.scene, out);
      benchmark::DoNotOptimize(out.written[0]);
    }
  }
}
BENCHMARK(BM_CloudTrailGeometry)->Unit(benchmark::kMillisecond);

// The same builds as one job per trail on four job threads (three workers
// and the posting thread, which helps until the batch's fence passes), as
// the trail fragment renderer's geometry jobs run.
struct CloudBuildPayload {
  CloudTrailGeometry* geometry;
  const TrailScene* scene;
  CloudBuildOutput* out;
};

class CloudBuildJob final : public JobDescriptor {
 public:
  CloudBuildJob() : JobDescriptor("CloudTrailGeometryJob", 0) {}
  void Run(void* payload) override {
    const auto* p = static_cast<const CloudBuildPayload*>(payload);
    BuildCloudTrail(*p->geometry, *p->scene, *p->out);
  }
};

void BM_CloudTrailGeometryFourThreads(benchmark::State& state) {
  constexpr uint32_t kJobThreads = 4;
  CloudTrailSet set;
  std::vector<CloudBuildOutput> outputs(CloudTrailSet::kTrails);
  JobSystem::Init(kJobThreads);
  JobSystem* system = JobSystem::Instance();
  system->StartWorkers(nullptr, 0, system->ProcessorCount() - 1, nullptr);
  JobQueue* queue = system->CreateQueueNamed("Cloud trail geometry", 1u << 16, kJobMaskAllJobThreads, 0);
  CloudBuildJob job;
  for (auto _ : state) {
    queue->EnsureSpace(static_cast<uint32_t>(CloudTrailSet::kTrails * sizeof(CloudBuildPayload)),
                       CloudTrailSet::kTrails);
    for (int t = 0; t < CloudTrailSet::kTrails; ++t) {
      auto* payload = static_cast<CloudBuildPayload*>(queue->ReserveUnchecked(&job, sizeof(CloudBuildPayload), 0));
      *payload = CloudBuildPayload{set.geometry[t].get(), &set.scene, &outputs[t]};
    }
    queue->Publish();
    queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
    benchmark::DoNotOptimize(outputs.front().written[0]);
  }
  // The vertex bytes one frame writes (each trail into buffers of its own,
  // as the pooled vertex buffers are).
  uint64_t vertices = 0;
  for (const CloudBuildOutput& out : outputs) vertices += out.written[0] + out.written[1];
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * vertices * sizeof(CloudTrailVertex)));
  DestroyJobQueue(queue, kJobWaitHelp);
  JobSystem::Shutdown();
}
BENCHMARK(BM_CloudTrailGeometryFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

class Random final : public IDecalRandom {
 public:
  float Uniform(float low, float high) override { return 0.5f * (low + high); }
  uint32_t Below(uint32_t bound) override { return bound > 0 ? next++ % bound : 0; }
  uint32_t next = 0;
};
class Owner final : public DamageDecalOwner {
 public:
  void GetDecalTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x, 0, 0, 1);
  }
  uint32_t DecalKind() const override { return kind; }
  float x = 0.0f;
  uint32_t kind = 0;
};

void BM_DecalHits(benchmark::State& state) {
  Random random;
  DamageDecalsService decals(&random);
  std::vector<uint8_t> data(DamageDecalsService::kDataBytes, 0);
  const float sizes[3] = {1.0f, 2.0f, 0.5f};
  const uint16_t cells = 4;
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    std::memcpy(data.data() + 8 + 32 * k, sizes, sizeof(sizes));
    std::memcpy(data.data() + 8 + 32 * k + 20, &cells, 2);
  }
  decals.ReadSettings(data.data(), data.size(), "Bench");
  decals.SetQuality(100, true);
  std::vector<Owner> owners(100);
  for (int i = 0; i < 100; ++i) {
    owners[i].x = static_cast<float>(i);
    owners[i].kind = static_cast<uint32_t>(i % 4);
  }
  for (auto _ : state) {
    for (int h = 0; h < 10000; ++h) {
      const float x = static_cast<float>(h % 17) * 0.7f;
      decals.AddSingleDamageDecal(oVector4(x, 0, 1, 1), oVector4(0, 0, 1, 0), oVector4(1, 0, 0, 0), &owners[h % 100]);
    }
  }
}
BENCHMARK(BM_DecalHits);

}  // namespace
