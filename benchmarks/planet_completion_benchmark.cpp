// Planet completion (spin evolution, geology, atmosphere, class and derived
// figures) timed planet by planet over the evolved trees of the stand-in
// systems nearest Sol, on one core: median and 99th percentile per planet,
// the planets given up and the random draws a completion takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/support/standin_planets.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

using standin_planets::EvolvedSystem;
using standin_planets::Percentile;

void BM_PlanetCompletion(benchmark::State& state) {
  standin::StandInWorld world;
  GenerationWorld generation;
  if (!standin_planets::StartStandIn(state, STANDIN_GALAXY_SOURCE, STANDIN_GENERATOR_DATA_ROOT, &world, &generation)) {
    return;
  }
  const std::vector<uint64_t> addresses =
      generation.SampleAddresses(SystemAddress(10477373803ull), static_cast<uint32_t>(state.range(0)));
  std::vector<double> micros;
  double givenUp = 0, draws = 0;
  for (auto _ : state) {
    micros.clear();
    givenUp = draws = 0;
    for (uint64_t address : addresses) {
      state.PauseTiming();
      std::vector<PlanetData*> planets;
      std::unique_ptr<SystemGenerator> evolved = EvolvedSystem(generation, address, &planets);
      SystemGenerator& gen = *evolved;
      state.ResumeTiming();
      for (PlanetData* planet : planets) {
        const uint64_t drawsBefore = gen.twisterDraws;
        const auto start = std::chrono::steady_clock::now();
        const bool removed = planet->Complete(gen);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        givenUp += removed ? 1 : 0;
        draws += static_cast<double>(gen.twisterDraws - drawsBefore);
      }
    }
  }
  const double planets = static_cast<double>(micros.size());
  state.counters["planets"] = planets;
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  state.counters["given_up"] = givenUp;
  state.counters["draws_per_planet"] = planets > 0 ? draws / planets : 0.0;
  ResourceArena::Stop();
}
BENCHMARK(BM_PlanetCompletion)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
