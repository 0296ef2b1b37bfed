// "MilkyWayLayerJob" filling the Milky Way's set A around Sol for a budget of
// 10,000 points, run in place on one thread as one worker runs it, over the
// stand-in galaxy's density model (the goal: at most 4 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "galaxy/sectors/galaxy_sectors.h"
#include "game/galaxymap/milky_way_job.h"
#include "game/galaxymap/milky_way_layers.h"
#include "game/galaxymap/skybox_map_steps.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr uint64_t kBudget = 10000;

// The galaxy service's density queries over the stand-in model, the column
// query as the service answers it.
class StandInDensity final : public IGalaxySectors {
 public:
  explicit StandInDensity(const GalaxyDensityMap* map) : map_(map) {}
  float VolumeDensity(SystemAddress cell) const override {
    return static_cast<float>(map_->PopulationMapValue(cell)) / 32768.0f;
  }
  float SecondVolumeValue(SystemAddress cell) const override {
    return static_cast<float>(map_->VerticalFraction(cell)) / 32768.0f;
  }
  uint32_t SectorDensity(SystemAddress cell) const override { return map_->VerticalFraction(cell); }
  float StarProbability(SystemAddress cell) const override {
    return std::min(1.0f, static_cast<float>(map_->PlaneDensity(cell)) / 32768.0f);
  }
  void ColumnVolumeValues(const SystemAddress* cells, size_t n, float* volume, float* second) const override {
    uint32_t population[64], vertical[64];
    for (size_t at = 0; at < n; at += 64) {
      const size_t count = n - at < 64 ? n - at : 64;
      map_->ColumnValues(cells + at, count, population, vertical);
      for (size_t k = 0; k < count; ++k) {
        volume[at + k] = static_cast<float>(population[k]) / 32768.0f;
        second[at + k] = static_cast<float>(vertical[k]) / 32768.0f;
      }
    }
  }
  SectorCellCache* SectorCells() override { return nullptr; }

 private:
  const GalaxyDensityMap* map_;
};

standin::StandInWorld* World() {
  static standin::StandInWorld* world = [] {
    if (ResourceArena::Start(256) != ResourceArena::StartResult::kStarted)
      return static_cast<standin::StandInWorld*>(nullptr);
    auto* built = new standin::StandInWorld;
    std::string error;
    if (!built->Build(STANDIN_GALAXY_SOURCE, {}, &error)) return static_cast<standin::StandInWorld*>(nullptr);
    return built;
  }();
  return world;
}

void BM_MilkyWayLayerJobSetA(benchmark::State& state) {
  standin::StandInWorld* world = World();
  if (world == nullptr) {
    state.SkipWithError("the stand-in galaxy did not build");
    return;
  }
  StandInDensity density(world->density);
  const uint32_t step = skybox_map::StepBase(milky_way::kSetAThickness, kBudget, milky_way::kDefaultStepBase);
  const oVector4 sol(49985.0f, 40991.0f, 24105.0f, 0.0f);
  oCriticalSection lock;
  milky_way::LayerJobParams params;
  params.density = &density;
  params.lock = &lock;
  params.mode = milky_way::kSetA;
  size_t stars = 0;
  for (auto _ : state) {
    // A new record each time, as the component's set A record before its
    // first request (the same box is otherwise not walked again).
    state.PauseTiming();
    auto record = std::make_unique<milky_way::LayerRecord>();
    record->lock = &lock;
    record->stars.reserve(10000);
    params.record = record.get();
    const milky_way::Request planned =
        milky_way::PlanRequest(*record, sol, 0, true, milky_way::kSetAThickness, step, true);
    state.ResumeTiming();
    if (planned != milky_way::Request::kPosted) {
      state.SkipWithError("the request was not planned");
      return;
    }
    milky_way::RunLayerJob(params);
    stars = record->stars.size();
  }
  state.counters["stars"] = static_cast<double>(stars);
  state.counters["step"] = step;
}
BENCHMARK(BM_MilkyWayLayerJobSetA)->Unit(benchmark::kMillisecond);

}  // namespace
