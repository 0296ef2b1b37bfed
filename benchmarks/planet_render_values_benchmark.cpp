// Planet render values (giant bands and shape parameters, or the surface and
// atmosphere tones) timed planet by planet over the completed planets of the
// stand-in systems nearest Sol, on one core: median and 99th percentile per
// planet, for all planets and for the giants and the others apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/support/standin_planets.h"
#include "galaxy/generatordata/planet_colours_interface.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

using standin_planets::EvolvedSystem;
using standin_planets::Percentile;

// Times one call per planet, ComputeRenderValues, while the costly preparation of its inputs stays
// outside the clock. Each sampled system is evolved, each of its planets completed, and the
// planets that completion gives up are left out. The mixing function spreads a running index over
// 64 bits, so each planet kept gets its own repeatable value. Samples go into one list for all
// planets and into one of two others by the result's giantFilled flag, and the percentiles are
// taken from these at the end.
uint64_t Mix(uint64_t x) {
  // Without this addition an index of 0 would stay 0 through the shifts and multiplications below.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void BM_PlanetRenderValues(benchmark::State& state) {
  standin::StandInWorld world;
  GenerationWorld generation;
  if (!standin_planets::StartStandIn(state, STANDIN_GALAXY_SOURCE, STANDIN_GENERATOR_DATA_ROOT, &world, &generation)) {
    return;
  }
  const std::vector<uint64_t> addresses =
      generation.SampleAddresses(SystemAddress(10477373803ull), static_cast<uint32_t>(state.range(0)));
  std::vector<double> all, giants, others;
  for (auto _ : state) {
    // The lists start afresh in each iteration, so the counters describe the last one only.
    all.clear();
    giants.clear();
    others.clear();
    uint64_t index = 0;
    for (uint64_t address : addresses) {
      state.PauseTiming();
      std::vector<PlanetData*> planets;
      std::unique_ptr<SystemGenerator> evolved = EvolvedSystem(generation, address, &planets);
      SystemGenerator& gen = *evolved;
      const IPlanetColours* colours = gen.services.planetColours;
      const IAtmosphereColours* atmosphere = gen.services.atmosphereColours;
      state.ResumeTiming();
      if (colours == nullptr || atmosphere == nullptr) continue;
      for (PlanetData* planet : planets) {
        state.PauseTiming();
        // Completion has to come first: the class record and derived values passed on below are
        // read from the planet after it.
        const bool removed = planet->Complete(gen);
        WideFloat density, radius;
        planet->GetDensityAndRadius(&density, &radius);
        // The mantissa has 24 fraction bits and the exponent is decimal: a mantissa of 25165824
        // (1.5 x 2^24) with exponent 3 gives 1500.
        const double rho = std::ldexp(static_cast<double>(density.mantissa), -24) * std::pow(10.0, density.exponent);
        state.ResumeTiming();
        // Timing is resumed before this skip, so each pause keeps its matching resume. The index
        // isn't advanced for a skipped planet.
        if (removed) continue;
        PlanetRenderValues out;
        const auto start = std::chrono::steady_clock::now();
        colours->ComputeRenderValues(&out, planet->derivedValues[2], planet->classRecord, rho, Mix(index++),
                                     planet->IsAuthored(), atmosphere);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out);
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        // Each sample enters this list and one of the two below, so giants and others add up to
        // all.
        all.push_back(us);
        (out.giantFilled != 0 ? giants : others).push_back(us);
      }
    }
  }
  state.counters["planets"] = static_cast<double>(all.size());
  state.counters["median_us"] = Percentile(all, 0.5);
  state.counters["p99_us"] = Percentile(all, 0.99);
  state.counters["giants"] = static_cast<double>(giants.size());
  state.counters["giant_median_us"] = Percentile(giants, 0.5);
  state.counters["giant_p99_us"] = Percentile(giants, 0.99);
  state.counters["other_median_us"] = Percentile(others, 0.5);
  state.counters["other_p99_us"] = Percentile(others, 0.99);
  ResourceArena::Stop();
}
// One iteration is enough for the percentiles, since it already yields a sample for each planet
// kept.
BENCHMARK(BM_PlanetRenderValues)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
