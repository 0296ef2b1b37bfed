// One frame of a star surface particle set of 10,000 particles over a
// 64 x 32 flow map, against a plain scalar loop of the same steps over the
// same flow map (fade, flow sample, east/north frame, blend, move, stall
// test), with the goal of the set's update running at least 1.5 times as
// fast as the plain loop.
//
// Run side by side on the same cores with interleaved repetitions:
//   taskset -c 2,3 build-bench/star_particle_update_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/star_particle_set.h"

namespace {

constexpr uint32_t kParticles = 10000;
constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr float kFrame = 1.0f / 60.0f;

// A flow map that turns with longitude and latitude, weights varying.
struct FlowFixture {
  std::vector<uint8_t> flow, weight;
  FlowMap map;
  FlowFixture() : flow(kWidth * kHeight * 4), weight(kWidth * kHeight * 4) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint8_t* f = &flow[(y * kWidth + x) * 4];
        f[0] = 0;
        f[1] = static_cast<uint8_t>(128 + 100 * std::cos(0.3f * static_cast<float>(x)));
        f[2] = static_cast<uint8_t>(128 + 100 * std::sin(0.2f * static_cast<float>(y)));
        f[3] = 140;
        uint8_t* w = &weight[(y * kWidth + x) * 4];
        w[0] = w[2] = w[3] = 0;
        w[1] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
      }
    }
    const PixelView flowView{flow.data(), kWidth * 4, kWidth, kHeight, 4};
    const PixelView weightView{weight.data(), kWidth * 4, kWidth, kHeight, 4};
    map = FlowMap(flowView, &weightView);
  }
};

StarParticleSettings Settings() {
  StarParticleSettings s;
  s.count = kParticles;
  s.sizeMinimum = 0.01f;
  s.sizeMaximum = 0.03f;
  s.speedMinimum = 0.02f;
  s.speedMaximum = 0.08f;
  s.stallTime = 0.5f;
  s.alphaScale = 0.8f;
  s.directionBlend = 0.2f;
  s.speedBlend = 0.1f;
  s.stallDistance = 1e-5f;
  s.fadeInTime = 0.25f;
  s.fadeOutTime = 0.25f;
  return s;
}

void BM_StarParticleSetUpdate(benchmark::State& state) {
  FlowFixture flow;
  StarParticleSim sim(Settings());
  sim.SetFlowMap(&flow.map);
  sim.Update(kFrame);  // spawns
  for (auto _ : state) {
    sim.Update(kFrame);
    benchmark::DoNotOptimize(sim.Vertices().data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_StarParticleSetUpdate)->Unit(benchmark::kMicrosecond);

// The same steps over plain arrays, one particle at a time.
struct PlainParticle {
  float p[3], previous[3], direction[3];
  float speed, still, age, fade, alpha;
  bool first;
};

void Normalise(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f) {
    v[0] /= l, v[1] /= l, v[2] /= l;
  } else {
    v[0] = 0.0f, v[1] = 0.0f, v[2] = 1.0f;
  }
}

void BM_PlainScalarLoop(benchmark::State& state) {
  FlowFixture flow;
  const StarParticleSettings s = Settings();
  // The set's own spawn places, so both walk the same particles.
  StarParticleSim seeds(s);
  seeds.SetFlowMap(&flow.map);
  seeds.Update(kFrame);
  std::vector<PlainParticle> particles(kParticles);
  for (uint32_t i = 0; i < kParticles; ++i) {
    const StarParticleState& from = seeds.States()[i];
    PlainParticle& q = particles[i];
    for (int k = 0; k < 3; ++k) q.p[k] = q.previous[k] = from.position[k], q.direction[k] = from.direction[k];
    q.speed = from.speed, q.still = from.stillTime, q.age = from.age, q.fade = from.fade, q.alpha = 0.0f;
    q.first = from.firstStep;
  }
  std::vector<float> out(size_t(kParticles) * 4);
  const float range = s.speedMaximum - s.speedMinimum;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kParticles; ++i) {
      PlainParticle& q = particles[i];
      if (q.age < s.fadeInTime) {
        q.fade = std::fmin(1.0f, q.fade + kFrame / s.fadeInTime);
      } else if (s.stallTime <= q.still) {
        q.fade = std::fmax(0.0f, q.fade - kFrame / s.fadeOutTime);
        out[i * 4 + 3] = q.fade * s.alphaScale;
        continue;
      }
      out[i * 4 + 3] = q.fade * s.alphaScale;
      const FlowMap::Entry& f = flow.map.Sample(q.p[0], q.p[1], q.p[2]);
      float east[3] = {-q.p[2], 0.0f, q.p[0]};
      Normalise(east);
      const float north[3] = {east[1] * q.p[2] - east[2] * q.p[1], east[2] * q.p[0] - east[0] * q.p[2],
                              east[0] * q.p[1] - east[1] * q.p[0]};
      float d[3];
      for (int k = 0; k < 3; ++k) d[k] = f.x * east[k] + f.y * north[k] + f.z * q.p[k];
      Normalise(d);
      const float target = s.speedMinimum + range * f.weight;
      if (q.first) {
        for (int k = 0; k < 3; ++k) q.direction[k] = d[k];
        q.speed = target;
        q.first = false;
      } else {
        for (int k = 0; k < 3; ++k) q.direction[k] += s.directionBlend * (d[k] - q.direction[k]);
        q.speed += s.speedBlend * (target - q.speed);
      }
      float moved[3];
      for (int k = 0; k < 3; ++k) moved[k] = q.p[k] + q.direction[k] * q.speed * kFrame;
      Normalise(moved);
      const float dx = moved[0] - q.previous[0], dy = moved[1] - q.previous[1], dz = moved[2] - q.previous[2];
      for (int k = 0; k < 3; ++k) q.p[k] = q.previous[k] = out[i * 4 + k] = moved[k];
      q.age += kFrame;
      q.still = std::sqrt(dx * dx + dy * dy + dz * dz) <= s.stallDistance ? q.still + kFrame : 0.0f;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainScalarLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
