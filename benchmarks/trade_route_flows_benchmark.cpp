// The galaxy map's trade view after new trade data: the flows rebuilt from
// 20,000 cached routes over 2,000 systems and the particles updated around
// the camera's focus with every system in range, every particle new. Once
// with new flows and particles each time (the map's first frame), once
// with the flows kept as the display keeps them (a later rebuild). The
// plain walk over the cached routes (the amounts summed) is the floor a
// rebuild cannot beat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "game/interfaces/trade_route_cache.h"
#include "game/maps/galaxy/trade_route_flows.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/game/trade_route_cache_stub.h"

namespace {

constexpr uint32_t kSystems = 2000;
constexpr uint32_t kRoutesPerSystem = 10;

const TradeRouteCategoryConfig kCategories[] = {{"Metals", 0},    {"Foods", 1},     {"Minerals", 2},
                                                {"Machinery", 3}, {"Medicines", 4}, {"Textiles", 5}};
const TradeRouteCommodityConfig kCommodities[] = {
    {"Gold", 0},      {"Silver", 0},      {"Grain", 1},     {"Fish", 1},       {"Bauxite", 2}, {"Gallite", 2},
    {"Heatsinks", 3}, {"Power Units", 3}, {"Antidotes", 4}, {"Basic Kits", 4}, {"Cotton", 5},  {"Wool", 5}};

struct Scene {
  Scene() {
    oSymbolTable::Acquire();
    filters.Configure(kCategories, 6, kCommodities, 12, nullptr);
    std::mt19937 random(151);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    std::uniform_real_distribution<float> amount(0.05f, 1.0f);
    std::uniform_int_distribution<uint32_t> system(0, kSystems - 1);
    std::uniform_int_distribution<uint32_t> commodity(0, 11);
    for (uint32_t i = 0; i < kSystems; ++i) {
      stars.push_back({1000u + i, {place(random), place(random), place(random)}});
    }
    for (uint32_t i = 0; i < kSystems; ++i) {
      for (uint32_t r = 0; r < kRoutesPerSystem; ++r) {
        uint32_t to = system(random);
        if (to == i) to = (to + 1) % kSystems;
        TradeRouteKey key{1000u + i, 1000u + to, oSymbol(oStringA(kCommodities[commodity(random)].name))};
        auto* node = routes.routes.FindOrInsert(key);
        node->value.key = key;
        node->value.amount = amount(random);
      }
    }
    routes.generation = 1;
  }
  ~Scene() {
    routes.routes.ClearReleasingKeys();
    oSymbolTable::ReleaseGlobal();
  }
  TradeRouteFilters filters;
  TradeRouteCacheStub routes;
  std::vector<TradeRouteParticles::Star> stars;
};

// The scene's stars by id, as the map's star lookup answers them.
TradeRouteParticles::DestinationLookup DestinationsOf(const Scene& scene) {
  return [&scene](uint64_t star, const float*, float out[3]) {
    if (star < 1000u || star >= 1000u + kSystems) return false;
    const auto& found = scene.stars[star - 1000u];
    out[0] = found.position[0];
    out[1] = found.position[1];
    out[2] = found.position[2];
    return true;
  };
}

// A frame's rebuild of the flows and their particles: into a fresh flows
// table each frame, or into one kept over the frames (`InPlace`), as the map
// keeps its own.
template <bool InPlace>
void RebuildFlowsAndParticles(benchmark::State& state) {
  Scene scene;
  const float focus[3] = {0.0f, 0.0f, 0.0f};
  const TradeRouteParticles::DestinationLookup destinations = DestinationsOf(scene);
  TradeRouteFlows kept;
  size_t particles = 0;
  auto frame = [&](TradeRouteFlows& flows) {
    TradeRouteParticles update;
    ++scene.routes.generation;
    benchmark::DoNotOptimize(flows.Rebuild(scene.routes, scene.filters));
    update.Update(flows, scene.filters, scene.stars, focus, 80.0f, destinations);
    particles = update.Particles().Count();
    benchmark::ClobberMemory();
  };
  for (auto _ : state) {
    if constexpr (InPlace) {
      frame(kept);
    } else {
      TradeRouteFlows flows;
      frame(flows);
    }
  }
  state.counters["particles"] = static_cast<double>(particles);
}

void BM_RebuildFlowsAndParticles(benchmark::State& state) { RebuildFlowsAndParticles<false>(state); }
BENCHMARK(BM_RebuildFlowsAndParticles)->Unit(benchmark::kMillisecond);

void BM_RebuildFlowsAndParticlesInPlace(benchmark::State& state) { RebuildFlowsAndParticles<true>(state); }
BENCHMARK(BM_RebuildFlowsAndParticlesInPlace)->Unit(benchmark::kMillisecond);

void BM_WalkCachedRoutes(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto it = scene.routes.BeginRoutes(); it != scene.routes.EndRoutes(); ++it) sum += it->amount;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WalkCachedRoutes)->Unit(benchmark::kMillisecond);

}  // namespace
