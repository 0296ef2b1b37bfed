// The galaxy analyzer's slicing against the galaxy dump's report over the
// same level-0 columns around Sol (4996-4999 x 2408-2411) with one walker
// each: the dump walks on its own thread, the analyzer posts 8 slice jobs a
// frame to one job worker while the calling thread runs its frames. Each
// repetition starts from empty cell and request caches. The analyzer's
// counters: its frames, the longest frame, the longest slice run and the
// time all slice runs took (ms: the rest of the walk the worker waited for
// the next frame's posting). Both give the processor time of the walk's
// threads (cpu_ms), which a loaded machine stretches less than the walk.
// The caches' teardown is left out of both (the analyzer's jobs keep a
// reference to every system they visited, so its caches end far larger).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/support/standin_galaxy.h"
#include "engine/activities/activity_owner.h"
#include "galaxy/sectors/galaxy_statistics.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "game/devtools/galaxy_analyzer.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/galaxy_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr uint32_t kX0 = 4996, kX1 = 5000, kZ0 = 2408, kZ1 = 2412;

standin::StandInWorld* World() { return &bench_galaxy::World(512); }

// Fresh caches over the stand-in galaxy.
struct Galaxy {
  Galaxy() {
    standin::StandInWorld* world = World();
    cells = std::make_unique<SectorCellCache>(64);
    cells->Bind(bench_galaxy::Sources(*world));
    names = std::make_unique<SystemNames>(world->regions ? &world->regionIndex : nullptr, world->stars);
    requests = std::make_unique<SystemRequestCache>(*cells, names.get(), nullptr);
    access = std::make_unique<SystemAccess>(*requests, world->stars, nullptr, std::vector<int32_t>{},
                                            std::vector<int32_t>{});
    access->SetReady(true);
  }
  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemNames> names;
  std::unique_ptr<SystemRequestCache> requests;
  std::unique_ptr<SystemAccess> access;
};

// The processor time of all the process's threads so far (ms).
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class AccessOwner final : public IActivityOwner {
 public:
  explicit AccessOwner(SystemAccess* access) : access_(access) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<SystemAccess>() ? access_ : nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  SystemAccess* access_;
};

void BM_GalaxyDumpReport(benchmark::State& state) {
  uint64_t stars = 0;
  double cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto galaxy = std::make_unique<Galaxy>();
    GalaxyStatistics statistics;
    state.ResumeTiming();
    const double cpuStart = ProcessCpuMs();
    GalaxyDump dump(*galaxy->cells, *World()->stars, World()->regions ? &World()->regionIndex : nullptr, 0);
    dump.Report(kX0, kX1, kZ0, kZ1, 1, &statistics);
    stars = statistics.Sum(GalaxyStatistics::kStars);
    cpu = ProcessCpuMs() - cpuStart;
    state.PauseTiming();
    galaxy.reset();  // the caches' teardown is not the walk's
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] = cpu;
  state.counters["stars"] = static_cast<double>(stars);
}
BENCHMARK(BM_GalaxyDumpReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GalaxyAnalyzerSlicing(benchmark::State& state) {
  World();  // the galaxy and the arena the record lies in
  JobSystem::Init(2);
  const int32_t bits[1] = {1};
  const uint32_t workers = JobSystem::Instance()->StartWorkers(nullptr, 524288, 1, bits);
  gWorkerThreadsMask.store(workers, std::memory_order_release);
  // The record {key, jobs per frame, grid side, regions, count} and its one region.
  auto* block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(9 * 4));
  block[0] = GalaxyAnalyzer::kClassKey;
  block[1] = 8;
  block[2] = 16;
  block[3] = ResourceArena::Get()->OffsetOf(&block[5]);
  block[4] = 1;
  block[5] = kX0, block[6] = kX1, block[7] = kZ0, block[8] = kZ1;
  const std::string folder = (std::filesystem::temp_directory_path() / "galaxy_analyzer_benchmark").string();
  std::filesystem::create_directories(folder);
  double longestFrame = 0.0, longestRun = 0.0, busy = 0.0, cpu = 0.0;
  uint64_t frames = 0, stars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto galaxy = std::make_unique<Galaxy>();
    AccessOwner owner(galaxy->access.get());
    auto analyzer = std::make_unique<GalaxyAnalyzer>(&owner, block, 9);
    analyzer->SetReportFolder(folder.c_str());
    state.ResumeTiming();
    const double cpuStart = ProcessCpuMs();
    analyzer->Start();
    frames = 0;
    // Frames at 60 a second, as the client runs them: the calling thread
    // sleeps out the rest of each frame instead of taking the worker's CPU.
    auto next = std::chrono::steady_clock::now();
    while (!analyzer->AllFinished()) {
      const auto start = std::chrono::steady_clock::now();
      analyzer->Update(0.016f);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      longestFrame = std::max(longestFrame, ms);
      ++frames;
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    analyzer->Update(0.016f);
    stars = analyzer->Statistics().Sum(GalaxyStatistics::kStars);
    longestRun = std::max(longestRun, analyzer->LongestSliceRun() * 1000.0);
    busy = analyzer->SliceRunTime() * 1000.0;
    analyzer->Stop();
    cpu = ProcessCpuMs() - cpuStart;
    state.PauseTiming();
    analyzer.reset();
    galaxy.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["longest_frame_ms"] = longestFrame;
  state.counters["longest_slice_run_ms"] = longestRun;
  state.counters["slice_runs_ms"] = busy;
  state.counters["cpu_ms"] = cpu;
  state.counters["stars"] = static_cast<double>(stars);
  JobSystem::Instance()->StopThreads(workers);
  gWorkerThreadsMask.store(0, std::memory_order_release);
  JobSystem::Shutdown();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GalaxyAnalyzerSlicing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
