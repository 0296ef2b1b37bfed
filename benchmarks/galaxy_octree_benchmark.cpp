// Filling the galaxy map's octree around Sol through its sector jobs on four
// workers, against generating the same cells straight through the cell
// cache on four threads (the goal: at most 1.25x). Each repetition starts
// from an empty cell cache.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "game/galaxymap/galaxy_octree.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tests/support/one_queue_provider.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSol(10477373803ull);
constexpr float kRadii[8] = {20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 1280.0f};
constexpr uint32_t kThreads = 4;

struct World {
  World() {
    ResourceArena::Start(256);
    std::string error;
    world.Build(STANDIN_GALAXY_SOURCE, {}, &error);
    JobSystem::Init(kThreads + 1);
    uint32_t workers = 0;
    // StartWorkers fills the mask that the queue is created with, so it has to run first.
    JobSystem::Instance()->StartWorkers(&workers, 0, kThreads, nullptr);
    queue = JobSystem::Instance()->CreateQueueNamed("GalaxyOctree benchmark queue", 16384, workers, 0);
    provider = std::make_unique<test_support::OneQueueProvider>(queue);
  }
  standin::StandInWorld world;
  JobQueue* queue = nullptr;
  std::unique_ptr<test_support::OneQueueProvider> provider;
};

World& Galaxy() {
  static World* world = new World;
  return *world;
}

struct Caches {
  explicit Caches(World& w)
      : cells(64), requests(cells, nullptr, nullptr), access(requests, w.world.stars, nullptr, {}, {}) {
    GalaxyCellSources sources;
    sources.density = w.world.density;
    sources.stars = w.world.stars;
    cells.Bind(sources);
  }
  // Declaration order matters: requests is constructed from cells, and access from requests.
  SectorCellCache cells;
  SystemRequestCache requests;
  SystemAccess access;
};

// Both benchmarks call this before timing, so whatever it leaves in the caches is there for both.
oVector4 SolPosition(Caches& caches) { return caches.requests.GetSystem(kSol).GetPosition(); }

// range(0): 1 with the stars' entries (the map's form), 0 cells only (to
// show what the entries cost).
void BM_OctreeFillOnWorkers(benchmark::State& state) {
  World& w = Galaxy();
  const bool entries = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto caches = std::make_unique<Caches>(w);
    const oVector4 sol = SolPosition(*caches);
    auto octree = std::make_unique<GalaxyOctree>(
        GalaxyOctreeServices{&caches->cells, entries ? &caches->access : nullptr, w.provider.get()});
    octree->Bind();
    state.ResumeTiming();
    octree->Rebuild(OctreeFocusRegion::FromFocus(sol, kRadii));
    uint32_t passes = 0;
    // Each pass stands for one frame, and the loop runs them back to back until the octree wants
    // no more.
    for (; octree->WantsUpdate(); ++passes) octree->UpdatePass(0.016f);
    benchmark::DoNotOptimize(octree->CountGeneratedStars());
    state.PauseTiming();
    state.counters["nodes"] = static_cast<double>(octree->Nodes().size());
    state.counters["passes"] = passes;  // frames the map takes to queue every node
    // The octree holds pointers into the caches, so it is reset and destroyed before they are.
    octree->Reset();
    octree.reset();
    caches.reset();
    state.ResumeTiming();
  }
}

void BM_CellCacheOnThreads(benchmark::State& state) {
  World& w = Galaxy();
  for (auto _ : state) {
    state.PauseTiming();
    auto caches = std::make_unique<Caches>(w);
    const oVector4 sol = SolPosition(*caches);
    // The same cells in the same heaviest-first order.
    std::vector<SystemAddress> addresses;
    {
      // With no services given, this tree serves only to list the node addresses in order.
      GalaxyOctree shape({nullptr, nullptr, nullptr});
      shape.Rebuild(OctreeFocusRegion::FromFocus(sol, kRadii));
      for (const GalaxyOctreeNode* node : shape.Nodes()) addresses.push_back(node->address);
      shape.Reset();
    }
    // One slot per address, sized up front: the threads write different elements and need no lock.
    // The references are dropped before the cache they came from.
    std::vector<SectorCellRef> held(addresses.size());
    state.ResumeTiming();
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // fetch_add gives each index to one thread. With 10 addresses, the four threads finally
        // draw 10 to 13 and stop.
        for (size_t i = next.fetch_add(1); i < addresses.size(); i = next.fetch_add(1)) {
          held[i] = caches->cells.GetCell(addresses[i]);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    state.PauseTiming();
    held.clear();
    caches.reset();
    state.ResumeTiming();
  }
}

}  // namespace

// Real time is needed because the work runs on other threads, which the calling thread's CPU time
// would miss.
BENCHMARK(BM_OctreeFillOnWorkers)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellCacheOnThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
