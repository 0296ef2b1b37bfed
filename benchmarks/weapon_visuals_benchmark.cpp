// The weapon visuals' hot paths: a projectile pass of 2,000 shots (sort,
// instances, draws) against a plain loop writing the same instances (the
// pass benchmark first checks that both write the same bytes), with the
// shots' submissions alone and with the pass as one frame; the
// geometry of 200 cloud trails of 64 points, on one thread and as jobs on
// four job threads (first checking that the four-wide rebuild writes the
// bytes of the one-node rebuild); 10,000 hits over 100 owners
// into their decal rings.
//
//   cmake --build build-bench --target weapon_visuals_benchmark
//   taskset -c 2 build-bench/benchmarks/weapon_visuals_benchmark --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The shots of the pass benchmarks: two types, each of its own material,
// flying along +z at increasing ages.
struct ShotSet {
  ProjectileVisualParams params = ShotParams();
  OneMaterial materials;
  ProjectileRenderer renderer{0, &materials, nullptr};
  ProjectileScene scene;
  std::vector<std::unique_ptr<ProjectileVisual>> shots;

  ShotSet() {
    renderer.CreateResources();
    renderer.CreatePassData(&scene);
    for (int i = 0; i < kShots; ++i) {
      shots.push_back(std::make_unique<ProjectileVisual>(&renderer, i % 2 == 0 ? "A" : "B", 1.0f, &params));
      shots.back()->transform.translation = oVector4(static_cast<float>(i % 50), 0, static_cast<float>(i), 1);
      shots.back()->age = 0.001f * static_cast<float>(i);
    }
    renderer.PrepareMaterials();
  }
  void Submit() {
    for (auto& s : shots) s->Submit(&scene);
  }
};

// The plain loop's records: what a shot's instance is made of.
struct PlainShot {
  float head[3], start[3], forward[3], age;
};

// The instances a plain loop writes from plain records, the distance flown
// estimated as the renderer's instances take it (the reciprocal root of
// the reciprocal of the squared length), so that both write the same bytes.
void WritePlain(const ProjectileVisualParams& p, const std::vector<PlainShot>& shots,
                std::vector<ProjectileInstance>* out) {
  for (size_t i = 0; i < shots.size(); ++i) {
    const PlainShot& s = shots[i];
    const float f = std::min(1.0f, s.age / p.fadeTime);
    const float d[3] = {s.head[0] - s.start[0], s.head[1] - s.start[1], s.head[2] - s.start[2]};
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float distance = squared > 0.0f ? 1.0f / std::sqrt(1.0f / squared) : 0.0f;
    const float length = std::min(distance, p.lengthStart + (p.lengthEnd - p.lengthStart) * f);
    ProjectileInstance& inst = (*out)[i];
    for (int k = 0; k < 3; ++k) {
      inst.head[k] = s.head[k];
      inst.tail[k] = s.head[k] - length * s.forward[k];
    }
    inst.values[0] = s.age;
    inst.values[1] = 1.0f - p.scalarOffset;
    inst.values[2] = 1.0f;
    for (int k = 0; k < 4; ++k) inst.colour[k] = p.colourStart[k] + (p.colourEnd[k] - p.colourStart[k]) * f;
  }
}

std::vector<PlainShot> PlainShots() {
  std::vector<PlainShot> shots(kShots);
  for (int i = 0; i < kShots; ++i) {
    shots[i] = PlainShot{{static_cast<float>(i % 50), 0, static_cast<float>(i)}, {0, 0, 0}, {0, 0, 1}, 0.001f * i};
  }
  return shots;
}

// Whether the pass wrote, for every shot, the bytes the plain loop writes
// for it (the pass writes them in material order: A's shots, then B's).
bool SameInstances(ShotSet& set) {
  set.Submit();
  set.renderer.PreparePass(&set.scene);
  set.renderer.DrawPass(&set.scene, 0);
  const std::vector<uint8_t>& pass = set.renderer.PassData(&set.scene)->instances;
  set.renderer.ClearPassLists();
  std::vector<ProjectileInstance> plain(kShots);
  WritePlain(set.params, PlainShots(), &plain);
  for (int k = 0; k < kShots; ++k) {
    const int shot = k < kShots / 2 ? 2 * k : 2 * (k - kShots / 2) + 1;
    if (std::memcmp(pass.data() + k * sizeof(ProjectileInstance), &plain[shot], sizeof(ProjectileInstance)) != 0) {
      return false;
    }
  }
  return true;
}

// The pass of 2,000 submitted shots: the sort, the instances and the draws.
void BM_ProjectilePass(benchmark::State& state) {
  ShotSet set;
  if (!SameInstances(set)) {
    state.SkipWithError("the pass and the plain loop write different instances");
    return;
  }
  set.Submit();
  for (auto _ : state) {
    set.renderer.PreparePass(&set.scene);
    benchmark::DoNotOptimize(set.renderer.DrawPass(&set.scene, 0));
  }
  set.renderer.ClearPassLists();
}
BENCHMARK(BM_ProjectilePass);

// The shots' submissions to the scene (the scenes' fill, before the pass).
void BM_ProjectileSubmit(benchmark::State& state) {
  ShotSet set;
  for (auto _ : state) {
    set.Submit();
    benchmark::DoNotOptimize(set.renderer.PassData(&set.scene)->entries.data());
    set.renderer.ClearPassLists();
  }
}
BENCHMARK(BM_ProjectileSubmit);

// Submissions and the pass together, as one frame of one scene.
void BM_ProjectileFrame(benchmark::State& state) {
  ShotSet set;
  for (auto _ : state) {
    set.Submit();
    set.renderer.PreparePass(&set.scene);
    benchmark::DoNotOptimize(set.renderer.DrawPass(&set.scene, 0));
    set.renderer.ClearPassLists();
  }
}
BENCHMARK(BM_ProjectileFrame);

// The same instances written by a plain loop over plain records.
void BM_PlainInstanceLoop(benchmark::State& state) {
  const ProjectileVisualParams p = ShotParams();
  const std::vector<PlainShot> shots = PlainShots();
  std::vector<ProjectileInstance> out(kShots);
  for (auto _ : state) {
    WritePlain(p, shots, &out);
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

// Every trail rebuilt four nodes at a time and one node at a time writes
// the same bytes, over two frames from the benchmark's camera and two from
// above the helix's axis (where the quads are drawn).
bool FourWideWritesTheSameBytes() {
  CloudTrailSet wide, single;
  for (auto& g : single.geometry) g->SetFourWide(false);
  TrailScene above;
  above.camera[1] = 100.0f;
  CloudBuildOutput a, b;
  uint32_t quads = 0;
  for (const TrailScene* scene : {&wide.scene, &wide.scene, &above, &above}) {
    for (int t = 0; t < CloudTrailSet::kTrails; ++t) {
      BuildCloudTrail(*wide.geometry[t], *scene, a);
      BuildCloudTrail(*single.geometry[t], *scene, b);
      if (a.written[0] != b.written[0] || a.written[1] != b.written[1] ||
          std::memcmp(a.quads.data(), b.quads.data(), a.written[0] * sizeof(CloudTrailVertex)) != 0 ||
          std::memcmp(a.strip.data(), b.strip.data(), a.written[1] * sizeof(CloudTrailVertex)) != 0) {
        return false;
      }
      quads += a.written[0];
    }
  }
  return quads > 0;
}

void BM_CloudTrailGeometry(benchmark::State& state) {
  if (!FourWideWritesTheSameBytes()) {
    state.SkipWithError("the four-wide rebuild writes other bytes than the one-node rebuild");
    return;
  }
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

// The same builds rebuilding one node at a time (the four-wide rebuild's
// reference).
void BM_CloudTrailGeometryOneNodeAtATime(benchmark::State& state) {
  CloudTrailSet set;
  for (auto& g : set.geometry) g->SetFourWide(false);
  CloudBuildOutput out;
  for (auto _ : state) {
    for (auto& g : set.geometry) {
      BuildCloudTrail(*g, set.scene, out);
      benchmark::DoNotOptimize(out.written[0]);
    }
  }
}
BENCHMARK(BM_CloudTrailGeometryOneNodeAtATime)->Unit(benchmark::kMillisecond);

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
