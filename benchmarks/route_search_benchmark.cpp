// Routes from Sol on the stand-in galaxy, each with a cold cell cache:
// 100 goals about 200 LY away with 15 LY jumps, 5 goals about 1000 LY away
// with 30 LY jumps (median and 99th percentile of wall time, nodes expanded,
// cells made); system request hits on 1 and 8 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/support/standin_galaxy.h"
#include "galaxy/sectors/name_search.h"
#include "galaxy/sectors/route_search.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

standin::StandInWorld& World() { return bench_galaxy::World(1024); }

GalaxyCellSources Sources() { return bench_galaxy::Sources(World()); }

std::vector<SystemAddress> Goals(float distance, int count) {
  return bench_galaxy::GoalsAroundSol(Sources(), distance, count);
}

void Routes(benchmark::State& state, float distance, int count, float jump) {
  const std::vector<SystemAddress> goals = Goals(distance, count);
  std::vector<double> ms;
  double nodes = 0, cellsMade = 0, found = 0;
  for (auto _ : state) {
    for (SystemAddress goal : goals) {
      // Made anew for each goal, so no cells carry over from the previous search. The inner scope
      // destroys the search and the references before these caches.
      bench_galaxy::ColdSystems cold(World());
      SystemRequestCache& requests = cold.requests;
      {
        SystemAccess access(requests, World().stars, nullptr, {}, {});
        RouteSearch search(access, nullptr);
        // Both ends are requested before the clock starts, so the cells they need are not in the
        // time, though they do count in cells_held.
        SystemRequestRef sol = requests.GetSystem(SystemAddress(10477373803ull));
        SystemRequestRef to = requests.GetSystem(goal);
        const auto start = std::chrono::steady_clock::now();
        // The results are read directly after this call, so the search runs to its end inside it.
        // The distance argument grows with the goal: 600 for goals at 200, 3000 for goals at 1000.
        search.Start({sol, to}, 0xFFFFFFFFu, 0x4FFFu, {}, jump, distance * 3.0f, false);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        nodes += search.LastExpanded();
        found += search.Query().Succeeded() ? 1 : 0;
        cellsMade += cold.cells.CellCount();
      }
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // With 100 samples the index is min(99, 99) = 99, and with 5 it is 495 / 100 = 4, so in both
  // runs this is the slowest search. The median takes index 50 or 2. At least one sample is
  // needed.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["nodes"] = nodes / static_cast<double>(ms.size());
  state.counters["cells_held"] = cellsMade / static_cast<double>(ms.size());
  state.counters["found"] = found / static_cast<double>(ms.size());
}

void BM_Route200LyJump15(benchmark::State& state) { Routes(state, 200.0f, 100, 15.0f); }
// One iteration is enough, because it already covers all the goals and the statistics come from
// the separate samples.
BENCHMARK(BM_Route200LyJump15)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Route1000LyJump30(benchmark::State& state) { Routes(state, 1000.0f, 5, 30.0f); }
BENCHMARK(BM_Route1000LyJump30)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetSystemHit(benchmark::State& state) {
  static SectorCellCache* cells = nullptr;
  static SystemRequestCache* requests = nullptr;
  static SystemRequestRef* held = nullptr;
  // Thread 0 alone builds and deletes the shared objects. The benchmark library holds all threads
  // at the start and the end of the loop, so the others see finished pointers and have stopped
  // using them before the deletes.
  if (state.thread_index() == 0) {
    cells = new SectorCellCache(64);
    cells->Bind(Sources());
    requests = new SystemRequestCache(*cells, nullptr, nullptr);
    held = new SystemRequestRef(requests->GetSystem(SystemAddress(10477373803ull)));
  }
  for (auto _ : state) {
    SystemRequestRef r = requests->GetSystem(SystemAddress(10477373803ull));
    benchmark::DoNotOptimize(r.Get());
  }
  if (state.thread_index() == 0) {
    // Deleted in reverse order of creation: the reference came from the request cache, which in
    // turn was built on the cell cache.
    delete held;
    delete requests;
    delete cells;
  }
}
BENCHMARK(BM_GetSystemHit)->Threads(1)->Threads(8);

void BM_SectorNameSearchCold(benchmark::State& state) {
  const oStringA sector = World().stars->SectorName(SectorIndexOfCell(SystemAddress::Pack(4998, 4098, 2410, 7)));
  uint32_t names = 0, cellsTaken = 0;
  for (auto _ : state) {
    SectorCellCache cells(256);
    cells.Bind(Sources());
    SystemNameSearch search(*World().stars, *World().density, World().regions, &World().regionIndex, cells);
    oArray<oStringA> results;
    search.SearchNames(sector.Text(), &results, 20, SystemAddress(10477373803ull), false);
    names = results.Count();
    cellsTaken = search.CellsTaken();
  }
  state.counters["names"] = names;
  state.counters["cells"] = cellsTaken;
}
BENCHMARK(BM_SectorNameSearchCold)->Unit(benchmark::kMillisecond);

}  // namespace
