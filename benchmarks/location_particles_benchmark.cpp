// The location particles' frame passes and distance rules against plain
// loops doing the same work.
//   Passes/Service   5,000 live handles, a fifth of them moved each frame:
//                    the apply, advance and view passes of the service.
//   Passes/Direct    the same instances, the same moves given straight to
//                    the instances' setters, the same advance and view
//                    calls in a loop.
//   Rules/Service    a distance rule on an 8-point curve writing its
//                    factors into 5,000 handles (the rule hub's pass).
//   Rules/Direct     the same handles' distances looked up with
//                    std::upper_bound and a lerp in a plain loop (no hub,
//                    no dirty bits).
// Ratios: Passes/Service over Passes/Direct, Rules/Direct over
// Rules/Service.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "game/particles/location_particle.h"
#include "game/particles/location_particle_service.h"
#include "game/particles/particle_distance_rules.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/particlewriter/particle_writer.h"

namespace {

constexpr uint32_t kHandles = 5000;
constexpr uint32_t kMovedEvery = 5;  // a fifth of the handles move each frame
constexpr float kFrame = 1.0f / 60.0f;

const ParticleEffectHeader* gBenchEffect = nullptr;
const ParticleEffectHeader* FindBenchEffect(ResourceObject*, const char*) { return gBenchEffect; }

// One emitter of two particles a second living half a second: each
// instance keeps about one particle alive.
ParticleEffectSource BenchEffectSource() { return OneEmitterEffectSource(2.0f, 0.5f); }

oMatrix44 BenchPlace(uint32_t n, uint32_t frame) {
  oMatrix44 m = oMatrix44::Identity();
  const float x = static_cast<float>(n % 100) * 4.0f;
  const float z = 20.0f + static_cast<float>(n / 100) * 4.0f + static_cast<float>(frame % 8) * 0.25f;
  m.translation = oVector4(x - 200.0f, 0.0f, z, 1.0f);
  return m;
}

// A service of kHandles emitting handles with their instances made, a
// camera and a scene that draws them, and the instances in handle order.
class PassWorld {
 public:
  PassWorld() {
    ResourceArena::Start(256);
    oSymbolTable::Acquire();
    SimdRandom::SetSeed(7);
    Particles::StartUp(16384 * 3104, nullptr, 0);
    Particles::SetEffectFinder(&FindBenchEffect);
    ParticleEffectImage image;
    std::string why;
    WriteParticleEffect(BenchEffectSource(), &image, &why);
    PlacedParticleEffect placed;
    oStringA message;
    PlaceParticleEffect(image, "BenchLoop", &placed, &message);
    header_ = placed.header;
    block_ = placed.block;
    gBenchEffect = header_;
    manager_ = new ParticleManager;
    camera_.LookAt(oVector4(0.0f, 0.0f, 10.0f, 1.0f));
    camera_.UpdateFrustum();
    scene_.cullingVolume = camera_.frustum;
    scene_.passKindMask = 1u << 1;
    manager_->OnSceneAdded(&scene_);
    service_ = std::make_unique<LocationParticleService>([] { return 0; });
    service_->SetParticleManager(manager_);
    for (uint32_t n = 0; n < kHandles; ++n) {
      LocationParticle* h = service_->CreateHandle("BenchLoop", "bench");
      h->SetTransform(BenchPlace(n, 0));
      h->SetEmitting(true);
      handles_.push_back(h);
    }
    service_->ReleasePass();
    service_->ApplyPass();
    for (LocationParticle* h : handles_) {
      if (h->instance == nullptr) continue;
      h->instance->passMask = h->instance->techniqueMask = 1u << 1;
      instances_.push_back(h->instance);
    }
    view_.scene = &scene_;
    // A second of frames so every instance holds its particles.
    for (int f = 0; f < 60; ++f) ServiceFrame(static_cast<uint32_t>(f));
  }
  ~PassWorld() {
    for (LocationParticle* h : handles_) h->ReleaseHolder();
    service_->ReleasePass();
    service_.reset();
    manager_->CompleteFrame();
    manager_->PostAdvance();
    manager_->OnSceneRemoved(&scene_);
    delete manager_;
    Particles::SetEffectFinder(nullptr);
    Particles::ShutDown();
    ResourceArena::Get()->Free(block_);
    ResourceArena::Get()->Free(header_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }

  void EndFrame() {
    manager_->PostAdvance();
    manager_->CompleteFrame();
    manager_->passListsReset = 0;
  }
  void ServiceFrame(uint32_t frame) {
    for (uint32_t n = frame % kMovedEvery; n < handles_.size(); n += kMovedEvery) {
      handles_[n]->SetTransform(BenchPlace(n, frame));
    }
    service_->ApplyPass();
    service_->AdvancePass(nullptr, kFrame);
    service_->SubmitPass(&view_, 1);
    EndFrame();
  }
  void DirectFrame(uint32_t frame) {
    for (uint32_t n = frame % kMovedEvery; n < instances_.size(); n += kMovedEvery) {
      const oMatrix44 m = BenchPlace(n, frame);
      float position[4], q[4];
      m.translation.Store(position);
      oQuaternion::FromMatrix(m).Store(q);
      instances_[n]->SetPosition(position);
      instances_[n]->SetOrientation(q);
    }
    for (ParticleEffectInstance* i : instances_) {
      if (!i->IsFinished()) manager_->AdvanceInstance(i, kFrame, nullptr);
    }
    manager_->BeginSubmission();
    for (ParticleEffectInstance* i : instances_) {
      if (!i->IsFinished()) i->SubmitToView(&scene_, 0, false, false);
    }
    EndFrame();
  }
  size_t Instances() const { return instances_.size(); }

 private:
  ParticleEffectHeader* header_ = nullptr;
  uint8_t* block_ = nullptr;
  ParticleManager* manager_ = nullptr;
  RenderCamera camera_;
  FragmentScene scene_{nullptr, nullptr, &camera_};
  ParticleViewTarget view_;
  std::unique_ptr<LocationParticleService> service_;
  std::vector<LocationParticle*> handles_;
  std::vector<ParticleEffectInstance*> instances_;
};

PassWorld& Passes() {
  static PassWorld world;
  return world;
}

void BM_Passes_Service(benchmark::State& state) {
  PassWorld& world = Passes();
  uint32_t frame = 0;
  for (auto _ : state) world.ServiceFrame(frame++);
  state.counters["instances"] = static_cast<double>(world.Instances());
}
BENCHMARK(BM_Passes_Service)->Unit(benchmark::kMicrosecond);

void BM_Passes_Direct(benchmark::State& state) {
  PassWorld& world = Passes();
  uint32_t frame = 0;
  for (auto _ : state) world.DirectFrame(frame++);
  state.counters["instances"] = static_cast<double>(world.Instances());
}
BENCHMARK(BM_Passes_Direct)->Unit(benchmark::kMicrosecond);

// The 8-point curve and the handles spread over 0 to 12 km from the camera.
std::vector<ParticleRulePoint> BenchCurve() {
  std::vector<ParticleRulePoint> points;
  for (int p = 0; p < 8; ++p) {
    const float d = 50.0f * static_cast<float>(1 << p);
    points.push_back({d, {1.0f - 0.1f * p, 1.0f, 1.0f - 0.12f * p}});
  }
  return points;
}

float BenchDistance(uint32_t n) { return static_cast<float>((n * 7919u) % 12000u); }

// kHandles handles spread over 0 to 12 km on one rule; both loops walk the
// same handles.
struct RulesWorld {
  RulesWorld() : rule(BenchCurve()) {
    oSymbolTable::Acquire();
    for (uint32_t n = 0; n < kHandles; ++n) {
      owned.push_back(std::make_unique<LocationParticle>("BenchRule"));
      owned.back()->transform.translation = oVector4(BenchDistance(n), 0.0f, 0.0f, 1.0f);
      rule.Add(owned.back().get());
      handles.push_back(owned.back().get());
    }
  }
  ~RulesWorld() {
    for (LocationParticle* h : handles) rule.Remove(h);
  }
  ParticleEffectRule rule;
  std::vector<std::unique_ptr<LocationParticle>> owned;
  std::vector<LocationParticle*> handles;
};

RulesWorld& Rules() {
  static RulesWorld world;
  return world;
}

void BM_Rules_Service(benchmark::State& state) {
  RulesWorld& world = Rules();
  // The camera moves a little each pass so every factor is written.
  float x = 0.0f;
  for (auto _ : state) {
    x = x == 0.0f ? 1.0f : 0.0f;
    ParticleEffectRuleMap::RunRules(oVector4(x, 0.0f, 0.0f, 1.0f));
    benchmark::DoNotOptimize(world.handles.back()->distanceFactors[0]);
  }
}
BENCHMARK(BM_Rules_Service)->Unit(benchmark::kMicrosecond);

void BM_Rules_Direct(benchmark::State& state) {
  RulesWorld& world = Rules();
  const std::vector<ParticleRulePoint> curve = BenchCurve();
  std::vector<float> distances(8);
  for (int p = 0; p < 8; ++p) distances[p] = curve[p].distance;
  float x = 0.0f;
  for (auto _ : state) {
    x = x == 0.0f ? 1.0f : 0.0f;
    const oVector4 camera(x, 0.0f, 0.0f, 1.0f);
    for (LocationParticle* h : world.handles) {
      const oVector4 offset = h->transform.translation - camera;
      const float dx = offset.Lane(0), dy = offset.Lane(1), dz = offset.Lane(2);
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      const auto upper = std::upper_bound(distances.begin(), distances.end(), d);
      float* f = h->distanceFactors;
      if (upper == distances.begin()) {
        f[0] = f[1] = f[2] = 1.0f;
      } else if (upper == distances.end()) {
        for (int k = 0; k < 3; ++k) f[k] = curve[7].values[2 - k];
      } else {
        const size_t hi = static_cast<size_t>(upper - distances.begin());
        const ParticleRulePoint& a = curve[hi - 1];
        const ParticleRulePoint& b = curve[hi];
        const float t = (d - a.distance) / (b.distance - a.distance);
        for (int k = 0; k < 3; ++k) f[k] = a.values[2 - k] + (b.values[2 - k] - a.values[2 - k]) * t;
      }
    }
    benchmark::DoNotOptimize(world.handles.back()->distanceFactors[0]);
  }
}
BENCHMARK(BM_Rules_Direct)->Unit(benchmark::kMicrosecond);

}  // namespace
