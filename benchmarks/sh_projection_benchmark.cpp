// The spherical-harmonics projection of six 256 x 256 half-float cube faces:
// the filter's six face tasks on their pool of six threads against one
// thread projecting the same six faces with the same tables and summing
// them. Goal: the pool at least 3x faster. Skipped below six cores. Run
// with --benchmark_enable_random_interleaving=true so the two alternate.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/postfx/envmap_sh.h"

namespace {

constexpr uint32_t kShBenchEdge = 256;

// Six faces of a smooth sky with a bright patch, half-float RGBA.
struct ShBenchFaces {
  std::vector<uint16_t> texels[SHFaceTasks::kFaces];

  ShBenchFaces() {
    for (uint32_t f = 0; f < SHFaceTasks::kFaces; ++f) {
      texels[f].resize(static_cast<size_t>(kShBenchEdge) * kShBenchEdge * 4);
      for (uint32_t y = 0; y < kShBenchEdge; ++y) {
        for (uint32_t x = 0; x < kShBenchEdge; ++x) {
          const float u = (static_cast<float>(x) + 0.5f) / kShBenchEdge;
          const float v = (static_cast<float>(y) + 0.5f) / kShBenchEdge;
          const float patch = (f == 2 && std::fabs(u - 0.5f) < 0.1f && std::fabs(v - 0.5f) < 0.1f) ? 20.0f : 0.0f;
          uint16_t* t = &texels[f][(static_cast<size_t>(y) * kShBenchEdge + x) * 4];
          t[0] = SHFloatToHalf(0.2f + 0.1f * f + u + patch);
          t[1] = SHFloatToHalf(0.3f + 0.5f * v + patch);
          t[2] = SHFloatToHalf(0.6f + 0.2f * u * v + patch);
          t[3] = SHFloatToHalf(1.0f);
        }
      }
    }
  }

  SHFaceMapping Mapping(uint32_t face) {
    SHFaceMapping mapping;
    mapping.data = reinterpret_cast<uint8_t*>(texels[face].data());
    mapping.pitch = kShBenchEdge * 8;
    mapping.edge = kShBenchEdge;
    return mapping;
  }
};

ShBenchFaces& Faces() {
  static ShBenchFaces faces;
  return faces;
}

bool EnoughCores(benchmark::State& state) {
  if (std::thread::hardware_concurrency() >= SHFaceTasks::kFaces) return true;
  state.SkipWithError("fewer than six cores");
  return false;
}

void BM_ShProjectionSixThreads(benchmark::State& state) {
  if (!EnoughCores(state)) return;
  SHFaceTasks tasks;
  for (uint32_t f = 0; f < SHFaceTasks::kFaces; ++f) tasks.SetInput(f, Faces().Mapping(f));
  for (auto _ : state) {
    tasks.Begin(kShBenchEdge);
    tasks.WaitIdle();
    benchmark::DoNotOptimize(tasks.Summed().coefficients.data());
  }
}
BENCHMARK(BM_ShProjectionSixThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShProjectionOneThread(benchmark::State& state) {
  if (!EnoughCores(state)) return;
  const SHFactorialTable factorials;
  const SHNormalisationTable norms(factorials);
  const SolidAngleTable angles(kShBenchEdge);
  const std::vector<SHZonalKernel> kernels = SHFaceTasks().Kernels();
  const uint32_t bands = kernels.empty() ? 1u : kernels[0].bands;
  const std::atomic<int32_t> running{1};
  for (auto _ : state) {
    SHCoefficientSet sum;
    for (uint32_t f = 0; f < SHFaceTasks::kFaces; ++f) {
      SHCascadeAccumulator cascade(bands, SHFaceTasks::CascadeLevels(kShBenchEdge));
      ProjectFace(cascade, norms, angles, Faces().Mapping(f), f, running);
      cascade.Flush();
      SHCoefficientSet face = cascade.TakeResult();
      if (sum.bands == 0) {
        sum = std::move(face);
      } else {
        sum.Add(face);
      }
    }
    benchmark::DoNotOptimize(sum.coefficients.data());
  }
}
BENCHMARK(BM_ShProjectionOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
