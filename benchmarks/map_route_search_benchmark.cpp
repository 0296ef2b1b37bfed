// The map's route search against the galaxy's route search on the stand-in
// galaxy, the same pairs in one run: from Sol to goals about 120 LY away at
// 15 LY jumps, each search with cold caches (its own cell cache, request
// cache and, for the map's search, its octree generated in place as the
// sector jobs would). The map's search runs from Start until the goal is
// settled (no open star is cheaper); the figures are the process CPU time
// of each and the ratio of the medians. The map's Ticks are timed in a
// second cold run of each pair, so the clock reads weigh on no CPU figure:
// on the thread's CPU clock (time the thread ran, so a tick preempted on a
// busy machine is not counted long) and on the steady clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "benchmarks/support/standin_galaxy.h"
#include "galaxy/sectors/route_search.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "game/galaxymap/map_route_search.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr float kDistance = 120.0f;
constexpr float kJump = 15.0f;
constexpr float kSearchRadius = 150.0f;
constexpr int kGoals = 20;
const SystemAddress kSol(10477373803ull);

standin::StandInWorld& World() { return bench_galaxy::World(1024); }

GalaxyCellSources Sources() { return bench_galaxy::Sources(World()); }

double CpuMs() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

float Distance(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<SystemAddress> Goals(float distance, int count) {
  return bench_galaxy::GoalsAroundSol(Sources(), distance, count);
}

// Jumps cost their length, one jump each.
class Criteria final : public MapRouteCriteria {
 public:
  float JumpRange() override { return kJump; }
  bool Accept(const SystemRequestRef&) override { return true; }
  void StepCost(const SystemRequestRef& from, const SystemRequestRef& to, float* cost, float* second) override {
    ++jumps;
    *cost = Distance(from.GetPosition(), to.GetPosition());
    *second = 1.0f;
  }
  uint64_t jumps = 0;
};

struct Run {
  double cpuMs = 0.0;
  // Of the map's: up to its octree generated (Start, the sector jobs' work).
  double octreeMs = 0.0;
  // The map's records when the goal settled, and its jumps costed.
  double records = 0.0;
  double jumps = 0.0;
  // Of the timed run: the longest Tick on the thread's CPU clock, the
  // longest past the first that steps, and the longest on the steady clock.
  double longestTickMs = 0.0;
  double longestLaterTickMs = 0.0;
  double longestSteadyTickMs = 0.0;
  bool found = false;
};

Run GalaxySearch(SystemAddress goal) {
  Run run;
  const double start = CpuMs();
  bench_galaxy::ColdSystems cold(World());
  SystemRequestCache& requests = cold.requests;
  {
    SystemAccess access(requests, World().stars, nullptr, {}, {});
    RouteSearch search(access, nullptr);
    SystemRequestRef sol = requests.GetSystem(kSol);
    SystemRequestRef to = requests.GetSystem(goal);
    search.Start({sol, to}, 0xFFFFFFFFu, 0x4FFFu, {}, kJump, kDistance * 3.0f, false);
    run.found = search.Query().Succeeded();
  }
  run.cpuMs = CpuMs() - start;
  return run;
}

double ThreadCpuMs() {
  timespec at{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) * 1000.0 + static_cast<double>(at.tv_nsec) / 1e6;
}

// With timeTicks each Tick is timed; else the run's CPU time is the figure.
Run MapSearch(SystemAddress goal, bool timeTicks) {
  Run run;
  const double start = CpuMs();
  bench_galaxy::ColdSystems cold(World());
  SystemRequestCache& requests = cold.requests;
  {
    SystemAccess access(requests, World().stars, nullptr, {}, {});
    MapRouteSearch search(GalaxyOctreeServices{&cold.cells, &access, nullptr});
    Criteria criteria;
    SystemRequestRef sol = requests.GetSystem(kSol);
    search.Start(sol, &criteria, kSearchRadius);
    GalaxyOctree& octree = search.Octree();
    for (int pass = 0; pass < 16 && !octree.AllNodesGenerated(); ++pass) {
      for (GalaxyOctreeNode* node : octree.Nodes()) GalaxyOctree::GenerateNode(node, &cold.cells, &access);
    }
    run.octreeMs = CpuMs() - start;
    bool stepped = false;
    for (int frame = 0; frame < 1000000; ++frame) {
      if (timeTicks) {
        const bool ready = search.IsReady();
        const auto steadyBefore = std::chrono::steady_clock::now();
        const double before = ThreadCpuMs();
        search.Tick();
        const double tick = ThreadCpuMs() - before;
        const double steady =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - steadyBefore).count();
        run.longestTickMs = std::max(run.longestTickMs, tick);
        run.longestSteadyTickMs = std::max(run.longestSteadyTickMs, steady);
        if (stepped) run.longestLaterTickMs = std::max(run.longestLaterTickMs, tick);
        stepped = stepped || ready;
      } else {
        search.Tick();
      }
      float cost = 0.0f;
      if (search.Reached(goal, &cost) && search.LowestOpenCost() >= cost) {
        run.found = true;
        run.records = static_cast<double>(search.RecordCount());
        run.jumps = static_cast<double>(criteria.jumps);
        break;
      }
      if (search.LowestOpenCost() == MapRouteSearch::kNoCost) break;
    }
  }
  run.cpuMs = CpuMs() - start;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// One pair at a time, the two searches alternating which goes first.
void BM_MapRouteAgainstGalaxyRoute120Ly(benchmark::State& state) {
  const std::vector<SystemAddress> goals = Goals(kDistance, kGoals);
  std::vector<double> galaxy, map, octrees, searches, records, jumps, ticks, laterTicks, steadyTicks;
  double galaxyFound = 0, mapFound = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < goals.size(); ++i) {
      Run a, b;
      if (i % 2 == 0) {
        a = GalaxySearch(goals[i]);
        b = MapSearch(goals[i], false);
      } else {
        b = MapSearch(goals[i], false);
        a = GalaxySearch(goals[i]);
      }
      const Run timed = MapSearch(goals[i], true);
      galaxy.push_back(a.cpuMs);
      map.push_back(b.cpuMs);
      octrees.push_back(b.octreeMs);
      searches.push_back(b.cpuMs - b.octreeMs);
      records.push_back(b.records);
      jumps.push_back(b.jumps);
      ticks.push_back(timed.longestTickMs);
      laterTicks.push_back(timed.longestLaterTickMs);
      steadyTicks.push_back(timed.longestSteadyTickMs);
      galaxyFound += a.found ? 1 : 0;
      mapFound += b.found ? 1 : 0;
    }
  }
  const double n = static_cast<double>(galaxy.size());
  state.counters["galaxy_median_ms"] = Median(galaxy);
  state.counters["map_median_ms"] = Median(map);
  state.counters["ratio"] = Median(galaxy) > 0.0 ? Median(map) / Median(galaxy) : 0.0;
  // The map's time split: its octree generated, then the search's ticks.
  state.counters["map_octree_median_ms"] = Median(octrees);
  state.counters["map_search_median_ms"] = Median(searches);
  state.counters["map_median_records"] = Median(records);
  state.counters["map_median_jumps"] = Median(jumps);
  state.counters["longest_tick_ms"] = *std::max_element(ticks.begin(), ticks.end());
  state.counters["median_longest_tick_ms"] = Median(ticks);
  state.counters["longest_later_tick_ms"] = *std::max_element(laterTicks.begin(), laterTicks.end());
  state.counters["median_longest_later_tick_ms"] = Median(laterTicks);
  state.counters["longest_steady_tick_ms"] = *std::max_element(steadyTicks.begin(), steadyTicks.end());
  state.counters["median_longest_steady_tick_ms"] = Median(steadyTicks);
  state.counters["galaxy_found"] = galaxyFound / n;
  state.counters["map_settled"] = mapFound / n;
}
BENCHMARK(BM_MapRouteAgainstGalaxyRoute120Ly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
