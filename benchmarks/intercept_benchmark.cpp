// SolveInterceptDirection against a scalar loop of the same closed form
// (plain floats, the same branches), both over 1024 shooter-target pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/core/maths/intercept.h"

namespace {

// The two benchmarks build identical inputs from one fixed seed, so their times compare the
// solvers and not the data. Each pass solves all 1024 pairs at projectile speed 300 and hands
// direction and time to DoNotOptimize, which keeps the compiler from dropping the work. Positions
// and velocities are kept as plain floats, so building the vectors is part of the first
// benchmark's cost.
struct Pair {
  float tp[3], tv[3], sp[3], sv[3];
};

std::vector<Pair> Pairs() {
  std::vector<Pair> pairs(1024);
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The unsigned arithmetic wraps modulo 2^32. The shift keeps the top 24 bits, which a float
    // holds exactly, so the result lies in [-1, 1).
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
  };
  for (Pair& p : pairs) {
    for (int i = 0; i < 3; ++i) {
      p.tp[i] = next() * 1000.0f;
      p.tv[i] = next() * 100.0f;
      p.sp[i] = next() * 10.0f;
      p.sv[i] = next() * 50.0f;
    }
  }
  return pairs;
}

void BM_SolveInterceptDirection(benchmark::State& state) {
  const std::vector<Pair> pairs = Pairs();
  for (auto _ : state) {
    for (const Pair& p : pairs) {
      oVector4 direction, time;
      SolveInterceptDirection(&direction, oVector4(p.tp[0], p.tp[1], p.tp[2], 1), oVector4(p.tv[0], p.tv[1], p.tv[2]),
                              oVector4(p.sp[0], p.sp[1], p.sp[2], 1), oVector4(p.sv[0], p.sv[1], p.sv[2]), 300.0f,
                              &time);
      benchmark::DoNotOptimize(direction);
      benchmark::DoNotOptimize(time);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_SolveInterceptDirection);

void BM_ScalarClosedForm(benchmark::State& state) {
  const std::vector<Pair> pairs = Pairs();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (auto _ : state) {
    for (const Pair& p : pairs) {
      float g[3], d[3], out[3], t = 0.0f;
      for (int i = 0; i < 3; ++i) {
        g[i] = p.tp[i] - p.sp[i];
        d[i] = p.tv[i] - p.sv[i];
      }
      const float s = 300.0f;
      const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const float gg = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
      // With almost no relative velocity the aim is straight along the gap: a gap of 600 at speed
      // 300 gives t = 2.
      if (std::sqrt(dd) <= 0.001f) {
        const float length = std::sqrt(gg);
        for (int i = 0; i < 3; ++i) out[i] = g[i] / length;
        t = length / s;
      } else {
        const float a = dd - s * s;
        const float b = 2.0f * (g[0] * d[0] + g[1] * d[1] + g[2] * d[2]);
        const float disc = b * b - 4.0f * a * gg;
        // Written as a negated test so that a NaN discriminant also lands here.
        if (!(disc > 0.0f)) {
          out[0] = out[1] = out[2] = nan;
        } else {
          const float root = std::sqrt(disc);
          // Each component of d stays within 150, so dd is at most 67500, a is negative and r2 is
          // the positive root. For g = (600, 0, 0) and d = (100, 0, 0), a = -80000, b = 120000,
          // root = 360000 and r2 = 3.
          const float r2 = (-b - root) / (2.0f * a);
          const float r1 = (-b + root) / (2.0f * a);
          t = r2 >= 0.0f ? r2 : (r1 > 0.0f ? r1 : nan);
          // At the solution the offset has length s * t, so this division yields a unit vector; a
          // NaN t spreads to every component.
          for (int i = 0; i < 3; ++i) out[i] = (t * d[i] + g[i]) / (s * t);
        }
      }
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(t);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_ScalarClosedForm);

}  // namespace
