// Sector cell generation on the stand-in galaxy: the 27 level-0 cells around
// a point with all their ancestors, generated cold on one core (median and
// 99th percentile over 1000 centres across the disc; the goal is one 60 Hz
// frame, 16.7 ms), and a warm cell found in the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "benchmarks/support/standin_galaxy.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

standin::StandInWorld& World() { return bench_galaxy::World(512); }

GalaxyCellSources Sources() { return bench_galaxy::Sources(World()); }

void BM_TwentySevenCellsCold(benchmark::State& state) {
  const GalaxyCellSources sources = Sources();
  std::vector<double> milliseconds;
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The fixed seed gives each run the same centres. The low 8 bits are dropped below because
    // they repeat soonest in a generator that wraps at 32 bits.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  uint64_t stars = 0;
  for (auto _ : state) {
    for (int centre = 0; centre < 1000; ++centre) {
      // x falls in 3000 to 6999, y in 4085 to 4104 and z in 1000 to 6999, so the neighbours at -1
      // stay above zero.
      const uint32_t x = 3000 + next() % 4000, y = 4085 + next() % 20, z = 1000 + next() % 6000;
      // A new cache for each centre, made before the clock starts, so nothing generated for the
      // last centre is found in it.
      SectorCellCache cache(256);
      cache.Bind(sources);
      std::vector<SectorCellRef> held;
      held.reserve(27);
      const auto start = std::chrono::steady_clock::now();
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dz = -1; dz <= 1; ++dz)
            held.push_back(cache.GetCell(SystemAddress::Pack(x + dx, y + dy, z + dz, 0)));
        }
      }
      const auto stop = std::chrono::steady_clock::now();
      milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
      for (const SectorCellRef& cell : held) {
        // Walks up through the ancestors after the clock has stopped. A parent shared by several
        // held cells is added once for each, so stars_seen counts repeats.
        for (SectorCell* c = cell.Get(); c != nullptr; c = c->Parent()) stars += c->StarCount();
      }
    }
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
  // With 1000 samples the median is sorted entry 500 and this is entry 990.
  state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
  state.counters["max_ms"] = milliseconds.back();
  state.counters["stars_seen"] = static_cast<double>(stars) / static_cast<double>(milliseconds.size());
}
BENCHMARK(BM_TwentySevenCellsCold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WarmCell(benchmark::State& state) {
  SectorCellCache cache(64);
  cache.Bind(Sources());
  const SystemAddress address = SystemAddress::Pack(4998, 4098, 2410, 0);
  // Generates the cell before the loop and holds it, so the loop times lookups only.
  SectorCellRef held = cache.GetCell(address);
  for (auto _ : state) {
    SectorCellRef cell = cache.GetCell(address);
    benchmark::DoNotOptimize(cell.Get());
  }
}
BENCHMARK(BM_WarmCell);

}  // namespace
