// A ring cell's population at load: placement, slots, rocks and the scene
// octree, for a cell model that places about 500 rocks (two pockets of
// three size classes in a rocky ring, density 0.4223), the cell made and
// destroyed each time (the destruction untimed).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_provider.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "src/core/text/symbol.h"

namespace {

// The cell model of every composition: two rock models, three size classes
// (largest first) and two pockets.
struct Book final : IRingCellModelSource {
  virtual ~Book() = default;
  bool LoadCellModel(const char* name, RingCellModelEntry* entry) override {
    RingCellModelRef small;
    small.itemName = name;
    small.weight = 3.0f;
    small.maxSpinRate = 0.2f;
    small.spinSpread = 0.1f;
    RingCellModelRef large = small;
    large.weight = 1.0f;
    entry->models = {small, large};
    entry->count = 2;
    entry->sizeClasses = {{30.0f, 48}, {14.0f, 142}, {6.0f, 426}};
    entry->pockets = {{1.0f, 0.3f}, {1.5f, 0.4f}};
    return true;
  }
};

void BM_PopulateRingCell(benchmark::State& state) {
  oSymbolTable::Acquire();
  auto system = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, system.get());
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, star, system.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
  ring->classBlock[0] = 1;  // rocky: its minerals are drawn
  system->Link();
  system->SetReference(BodyReference(star->Address(), frame_maths::Translation({1.5e7, 0.0, 0.0})));
  Book book;
  RingCellProvider provider(RingCellProvider::OwnerKind::kRing, nullptr, ring, &book);
  provider.SetModelsReady(true);
  LooseOctree octree(LooseOctree::Shape::kBox);
  const double half[3] = {2500.0, 2500.0, 2500.0};
  const double centre[3] = {1.5e7, 0.0, 0.0};
  const CellRecord record(ring, CellKey{1, 0, 0}, half, centre);
  size_t rocks = 0;
  int64_t key = 0;
  for (auto _ : state) {
    RingCellRenderObject* cell = provider.CreateCell(CellKey{++key, 0, 0}, &record, true);
    cell->Populate();
    cell->Rocks().IndexRocks(&octree);
    rocks = cell->Rocks().Rocks().size();
    benchmark::DoNotOptimize(rocks);
    state.PauseTiming();
    provider.ReleaseCell(CellKey{key, 0, 0});
    for (int pass = 0; pass < 10 && !(provider.UnloadReleased() && provider.TearDownReleased()); ++pass) {
    }
    state.ResumeTiming();
  }
  state.counters["rocks"] = static_cast<double>(rocks);
}
BENCHMARK(BM_PopulateRingCell)->Unit(benchmark::kMicrosecond);

}  // namespace
