// Planet completion (spin evolution, geology, atmosphere, class and derived
// figures) timed planet by planet over the evolved trees of the stand-in
// systems nearest Sol, on one core: median and 99th percentile per planet,
// the planets given up and the random draws a completion takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

void CollectPlanets(GenNode* node, std::vector<PlanetData*>* out) {
  if (node == nullptr) return;
  switch (node->kind) {
    case kNodeBody: {
      BodyNode* body = static_cast<BodyNode*>(node);
      if (body->data->kind == kBodyDataPlanet) out->push_back(static_cast<PlanetData*>(body->data));
      for (uint32_t i = 0; i < body->satellites.count; ++i) CollectPlanets(body->satellites[i], out);
      break;
    }
    case kNodeBinary: {
      BinaryNode* pair = static_cast<BinaryNode*>(node);
      CollectPlanets(pair->first, out);
      CollectPlanets(pair->second, out);
      for (uint32_t i = 0; i < pair->satellites.count; ++i) CollectPlanets(pair->satellites[i], out);
      break;
    }
    case kNodeOrbit: {
      OrbitNode* orbit = static_cast<OrbitNode*>(node);
      CollectPlanets(orbit->payload, out);
      CollectPlanets(orbit->leadingTrojan, out);
      CollectPlanets(orbit->trailingTrojan, out);
      break;
    }
    default:
      break;
  }
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_PlanetCompletion(benchmark::State& state) {
  if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no resource arena");
    return;
  }
  standin::StandInWorld world;
  GenerationWorld generation;
  std::string error;
  if (!world.Build(STANDIN_GALAXY_SOURCE, {}, &error) ||
      !generation.Start(world, STANDIN_GENERATOR_DATA_ROOT, &error)) {
    state.SkipWithError(error.c_str());
    ResourceArena::Stop();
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
      uint32_t low, high;
      GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
      SystemGenerator gen(generation.Services(), generation.Request(SystemAddress(address)), nullptr,
                          kGenerationFull, low, high);
      gen.stopAfterEvolution = true;
      bool ready = false;
      for (int call = 0; call < 100000 && !ready && !gen.Abandoned(); ++call) ready = gen.Prepare();
      while (ready && !gen.Abandoned() && !gen.Evolve(1e30f)) {
      }
      std::vector<PlanetData*> planets;
      if (ready && !gen.Abandoned()) CollectPlanets(gen.root, &planets);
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
