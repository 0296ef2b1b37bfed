// The body-class generators on the recording device: a 1024 x 1024
// composite tile of "Rocky_None_Master" through the stand-in screen pass
// against a plain loop over the same family function (body_class_shading)
// with the same constants and curve texture read on the CPU; baking the
// 50-row colour-curve texture of "Rocky_None_Master" (creation, lock, 50
// rows, unlock); and one effect cache step that inflates and makes a
// built-in class effect, against the 16.7 ms of a 60 Hz frame.
//
// Run side by side on the same cores with interleaved repetitions:
//   taskset -c 2 build-bench/body_class_benchmark --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "galaxy/bodytextures/colour_curve_sets.h"
#include "galaxy/bodytextures/kernels/body_class_shading.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tools/bodytextures/noise_dump.h"

namespace {

// Measures the making of a body-class texture as a whole and in parts. Setup brings a generator,
// its effect cache and three targets to readiness; one benchmark then renders through the device,
// while the other shades the same texels on the CPU with the class info, collision indices and
// curve texture taken from an equal Setup. The remaining benchmarks time single steps: baking the
// curve rows with and without the texture, and one step of the effect cache. What must not count
// is done before the loop or with the clock paused.
constexpr uint32_t kSize = 1024;
constexpr float kCamera[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kScale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
constexpr uint32_t kSeed = 7;

BodyTextureParams Params() {
  BodyTextureParams p;
  p.entries[1][0] = p.entries[1][1] = p.entries[1][2] = 1.0f;
  // Entries 45 and 46 are read back by the plain loop as its liquid and ice coverage, so a change
  // here reaches both sides of the comparison.
  p.entries[45][0] = 0.35f;
  p.entries[46][0] = 0.15f;
  return p;
}

// The generator is handed the device's pass and a pointer to the cache, so it is declared after
// both: members are destroyed in reverse order, and it goes first. The targets are released before
// that, in the destructor body.
struct Setup {
  bodytexdump::RecordingNoiseDevice device;
  AstroEffectCache cache;
  std::unique_ptr<BodyClassGenerator> generator;
  o3dTexture* targets[3] = {};
  bool ok = false;

  Setup() {
    if (!device.IsReady()) return;
    const BodyTextureParams params = Params();
    generator.reset(
        static_cast<BodyClassGenerator*>(AstroTextureGenerator::Create("Rocky_None_Master", &params, kSeed)));
    generator->SetPassDevice(device.Pass());
    generator->SetEffectCache(&cache);
    // Prepare and Step take turns until the generator is ready. The limit of 8 rounds makes a
    // failure end with ok false instead of a hang.
    for (int i = 0; i < 8 && !generator->IsReady(); ++i) {
      generator->Prepare();
      cache.Step(device.Pass());
    }
    // One float channel and two 8-bit four-channel targets, the same storage as the height, colour
    // and emissive arrays of the plain loop.
    const uint32_t formats[3] = {o3dFormat_R32f_In32, o3dFormat_B8G8R8A8un_In8, o3dFormat_B8G8R8A8un_In8};
    for (int i = 0; i < 3; ++i) {
      targets[i] = device.Pass().device->CreateTexture(formats[i], kSize, kSize, 1,
                                                       kO3dTextureRenderTarget | kO3dTextureCpuRead);
    }
    ok = generator->IsReady() && targets[2] != nullptr;
  }
  ~Setup() {
    for (o3dTexture* t : targets) {
      if (t != nullptr) t->Release();
    }
  }
};

void BM_CompositeThroughStandIn(benchmark::State& state) {
  Setup s;
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  // Fetched once, outside the timed loop, and after the ok check so that the early return has
  // nothing to release. Each surface is given back below, before Setup lets go of its texture.
  o3dSurface* surfaces[3] = {s.targets[0]->GetSurface(0, 0), s.targets[1]->GetSurface(0, 0),
                             s.targets[2]->GetSurface(0, 0)};
  for (auto _ : state) {
    const bool drawn =
        s.generator->RenderTileMultiTarget(kCamera, kScale, nullptr, surfaces[0], surfaces[1], surfaces[2], 0, 0, kSize,
                                           kSize, kSize, kSize, float(kSize), 10, 0);
    benchmark::DoNotOptimize(drawn);
  }
  for (o3dSurface* surface : surfaces) surface->Release();
  // Counts texels, 1024 * 1024 = 1048576 per iteration, as the plain loop does, so the two rates
  // can be compared directly.
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
// Real time is used because CPU time by default covers only the benchmark's own thread and would
// miss work done on others.
BENCHMARK(BM_CompositeThroughStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFamilyLoop(benchmark::State& state) {
  Setup s;
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  // The constants as the effect holds them and the curve texture's bytes.
  namespace bs = body_class_shading;
  const BodyTextureParams params = Params();
  bs::ClassConstants k;
  k.seed = kSeed;
  k.liquidCoverage = params.entries[45][0];
  k.iceCoverage = params.entries[46][0];
  for (uint32_t i = 0; i < 64; ++i) k.collisions[i] = static_cast<int32_t>(s.generator->CollisionIndices()[i]);
  // Read back once before timing. The sampler below takes the bytes as packed rows of 256 texels,
  // 4 bytes each.
  const std::vector<uint8_t> curves = bodytexdump::TargetBytes(s.generator->ColourCurves());
  const uint32_t rows = s.generator->ColourCurves()->Height();
  bs::Samplers samplers;
  // Captures curves and rows by reference, so both must live as long as samplers is used.
  samplers.curves = [&](float u, float v, float out[4]) {
    // Bilinear, clamped, as the stand-in sampler reads it.
    const float x = std::fmin(std::fmax(u * 256.0f - 0.5f, 0.0f), 255.0f);
    const float y = std::fmin(std::fmax(v * static_cast<float>(rows) - 0.5f, 0.0f), static_cast<float>(rows - 1));
    const uint32_t x0 = static_cast<uint32_t>(x), y0 = static_cast<uint32_t>(y);
    // At the last column x0 is 255 and x1 stays 255, so the blend doesn't read into the next row.
    const uint32_t x1 = std::min(x0 + 1, 255u), y1 = std::min(y0 + 1, rows - 1);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    for (int c = 0; c < 4; ++c) {
      auto at = [&](uint32_t xx, uint32_t yy) { return static_cast<float>(curves[4 * (256 * yy + xx) + c]) / 255.0f; };
      out[c] = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    }
  };
  std::vector<float> height(kSize * kSize);
  std::vector<uint8_t> colour(4 * kSize * kSize), emissive(4 * kSize * kSize);
  const BodyClassInfo& info = s.generator->Info();
  for (auto _ : state) {
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        // Samples at texel centres with v running upwards: row 0 has v = 1 - 0.5 / 1024, about
        // 0.9995.
        const float u = (static_cast<float>(x) + 0.5f) / kSize, v = 1.0f - (static_cast<float>(y) + 0.5f) / kSize;
        bs::TexelValues t;
        bs::Shade(info, k, samplers, noise::SpherePoint(u, v, kCamera), &t);
        const size_t i = static_cast<size_t>(y) * kSize + x;
        height[i] = t.height;
        for (int c = 0; c < 4; ++c) {
          // The cast cuts off the fraction, so 0.5 is added to round: 0.5 gives 128 and 1.0 gives
          // 255. Clamping first keeps the value within a byte.
          colour[4 * i + c] = static_cast<uint8_t>(std::fmin(std::fmax(t.colour[c], 0.0f), 1.0f) * 255.0f + 0.5f);
          emissive[4 * i + c] = static_cast<uint8_t>(std::fmin(std::fmax(t.emissive[c], 0.0f), 1.0f) * 255.0f + 0.5f);
        }
      }
    }
    benchmark::DoNotOptimize(height.data());
    benchmark::DoNotOptimize(colour.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PlainFamilyLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BakeFiftyCurveRows(benchmark::State& state) {
  bodytexdump::RecordingNoiseDevice device;
  if (!device.IsReady()) {
    state.SkipWithError("no device");
    return;
  }
  const BodyTextureParams params = Params();
  for (auto _ : state) {
    state.PauseTiming();
    // A new generator per iteration, so that each timed call starts with no curves loaded. Its
    // making and its destruction both fall in paused time.
    std::unique_ptr<BodyClassGenerator> g(
        static_cast<BodyClassGenerator*>(AstroTextureGenerator::Create("Rocky_None_Master", &params, kSeed)));
    g->SetPassDevice(device.Pass());
    state.ResumeTiming();
    benchmark::DoNotOptimize(g->LoadColourCurves());
    state.PauseTiming();
    g.reset();
    // The clock must be running again when the loop body ends, as the library stops it itself
    // after the last iteration.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BakeFiftyCurveRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The rows alone, without the texture's creation and lock.
void BM_SampleFiftyCurveRows(benchmark::State& state) {
  const ColourCurveSet* set = FindColourCurveSet("Rocky_None_Master");
  std::vector<uint8_t> bytes(1024u * set->curves);
  for (auto _ : state) {
    for (uint32_t c = 0; c < set->curves; ++c) {
      // The last index is inclusive, hence the - 1: starts of 0 and 4 give curve 0 the keys 0 to
      // 3. So starts needs one entry more than there are curves. A row is 256 texels of 4 bytes,
      // 1024 in all.
      SampleColourCurveRow(set->positions, set->colours, set->starts[c], set->starts[c + 1] - 1, 256,
                           bytes.data() + 1024u * c);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_SampleFiftyCurveRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EffectCacheStep(benchmark::State& state) {
  bodytexdump::RecordingNoiseDevice device;
  if (!device.IsReady()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<AstroEffectCache>();
    // Asks for the effect before the clock starts, so that the timed Step has exactly this one
    // request to work on. The cache is new each time; one kept from the last iteration would
    // already have been stepped for it.
    cache->GetEffect("Rocky_None_Master");
    state.ResumeTiming();
    cache->Step(device.Pass());
    state.PauseTiming();
    benchmark::DoNotOptimize(cache->GetEffect("Rocky_None_Master"));
    cache.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EffectCacheStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
