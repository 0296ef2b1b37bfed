// Model parts: pushing versioned parameter values of 1,000 bindings (8
// values each, 10 % changed a frame) against a loop that writes the same
// changed values straight into the same override blocks; merging 50
// producers of 2,000 instance records into a model batcher against a
// memcpy of the records; and culling and batching 20,000 greebles (100
// parts of 200 over 4 models) for two views.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_batcher.h"
#include "game/kinematics/combined_model.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Measures three stages of model parts work on generated data, two of them beside a simpler loop
// that moves the same amount of data. SyncWorld gives both parameter benchmarks identical bindings
// and identical changes, so they differ only in how changed values reach the override blocks. The
// batch merge and the memcpy report bytes for the same number of records. The greeble run builds
// its models in the resource arena and must take everything down before the arena stops.
constexpr int kBindings = 1000;
constexpr int kValues = 8;

// Bindings are handed the addresses of the records, so the record array is allocated once at full
// size and must not move while they exist. The destructor therefore clears the bindings before it
// frees the records, and lets go of the symbol table last.
struct SyncWorld {
  SyncWorld() {
    oSymbolTable::Acquire();
    // The records lie in their owners' storage, one owner after another.
    records.reset(new FloatParamValue[kBindings * kValues]);
    bindings.resize(kBindings);
    for (int b = 0; b < kBindings; ++b) {
      bindings[b] = std::make_unique<MaterialParamBindings>();
      // Binding b takes records 8b to 8b + 7 in order, and BM_DirectWrites relies on this
      // numbering to find its slots.
      for (int v = 0; v < kValues; ++v) bindings[b]->Default().AddScalarParamB(&records[b * kValues + v]);
      bindings[b]->CompileAll();
      // A first sync here keeps the initial push of the values out of the timed loops.
      bindings[b]->SyncAll();
    }
  }
  ~SyncWorld() {
    for (auto& b : bindings) b->ClearAll();
    bindings.clear();
    records.reset();
    oSymbolTable::ReleaseGlobal();
  }
  // Every tenth record changes this frame.
  void Change(int frame) {
    // Frame 3 sets records 3, 13, 23 and so on, 800 of the 8000. As the stride exceeds the eight
    // values of a binding, no binding gets more than one change and 200 get none. A record comes
    // round again after ten frames with a new frame number, so its value really differs.
    for (size_t i = frame % 10; i < kRecordCount; i += 10) records[i].Set(static_cast<float>(frame));
  }
  static constexpr size_t kRecordCount = size_t{kBindings} * kValues;
  std::unique_ptr<FloatParamValue[]> records;
  std::vector<std::unique_ptr<MaterialParamBindings>> bindings;
};

void BM_SyncBindings(benchmark::State& state) {
  SyncWorld world;
  int frame = 0;
  for (auto _ : state) {
    world.Change(++frame);  // the same owners' writes in both runs
    uint32_t written = 0;
    for (auto& b : world.bindings) written += b->SyncAll();
    benchmark::DoNotOptimize(written);
  }
}
BENCHMARK(BM_SyncBindings)->Repetitions(9)->ReportAggregatesOnly(true);

// The peer: the changed values written straight into their slots, the
// slots known in advance.
void BM_DirectWrites(benchmark::State& state) {
  SyncWorld world;
  int frame = 0;
  for (auto _ : state) {
    world.Change(++frame);  // the same owners' writes in both runs
    for (size_t i = frame % 10; i < SyncWorld::kRecordCount; i += 10) {
      // Record 13, for example, belongs to binding 1, slot 5.
      MaterialParamOverrides* o = world.bindings[i / kValues]->Default().Overrides();
      o->SetFloat(static_cast<uint32_t>(i % kValues), world.records[i].value);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DirectWrites)->Repetitions(9)->ReportAggregatesOnly(true);

constexpr int kProducers = 50;
constexpr int kRecords = 2000;

void BM_CombineModelBatchers(benchmark::State& state) {
  static const char kPart[] = "1";
  // Declared before the sets because they are built on its pools, so it is destroyed after them.
  ModelBatcher batcher;
  std::vector<std::unique_ptr<ModelBatchSet>> sets;
  // Sized up front: the job keeps pointers to these elements, so the vector must not grow
  // afterwards.
  std::vector<ModelBatchProducerItem> items(kProducers);
  for (int p = 0; p < kProducers; ++p) {
    sets.push_back(std::make_unique<ModelBatchSet>(&batcher.Pools()));
    for (int r = 0; r < kRecords; ++r) {
      // The keys cycle through eight values, 250 records to a key, and are the same in every
      // producer, so the merge meets equal keys from all 50 sets.
      sets.back()->Add(ModelBatchKey::Make(kPart, r % 8, nullptr, 0),
                       ModelInstanceEntry{{static_cast<uint32_t>(r), 1, 2, 3, 4}});
    }
    items[p] = ModelBatchProducerItem{true, 1, {sets.back().get()}};
  }
  ModelBatchFrameViews views{1, {7}};
  CombineModelBatchersJob job{&views, {}, &batcher, nullptr};
  for (const auto& item : items) job.items.push_back(&item);
  for (auto _ : state) benchmark::DoNotOptimize(job.Run());
  // The cast comes first so that the product is computed in 64 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * kProducers * kRecords * sizeof(ModelInstanceEntry));
  for (auto& s : sets) s->Reset();
}
BENCHMARK(BM_CombineModelBatchers)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MemcpyRecords(benchmark::State& state) {
  std::vector<ModelInstanceEntry> from(kProducers * kRecords), to(kProducers * kRecords);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(ModelInstanceEntry));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kProducers * kRecords * sizeof(ModelInstanceEntry));
}
BENCHMARK(BM_MemcpyRecords)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_CollectGreebles(benchmark::State& state) {
  ResourceArena::Start(64);
  oSymbolTable::Acquire();
  ResourceArena* arena = ResourceArena::Get();
  omModel2Model* models[4];
  // Zeroed models with only a sphere value and a level count filled in; no mesh data is set up for
  // this run.
  for (auto*& m : models) {
    m = static_cast<omModel2Model*>(arena->Allocate(sizeof(omModel2Model), 16));
    std::memset(static_cast<void*>(m), 0, sizeof(omModel2Model));
    m->sphere[3] = 0.5f;
    m->levelCount = 3;
  }
  constexpr int kParts = 100, kPerPart = 200;
  auto* placements = static_cast<GreeblePlacement*>(arena->Allocate(sizeof(GreeblePlacement) * kPerPart, 16));
  std::memset(static_cast<void*>(placements), 0, sizeof(GreeblePlacement) * kPerPart);
  // Lays the 200 placements on a 20 by 10 grid, 50 to a model. Placement 45 uses model 1 and sits
  // at (-5, -3).
  for (int i = 0; i < kPerPart; ++i) {
    placements[i].model = models[i % 4];
    placements[i].position[0] = static_cast<float>(i % 20) - 10;
    placements[i].position[1] = static_cast<float>(i / 20) - 5;
    placements[i].rotation[2] = 0.01f * static_cast<float>(i);
  }
  auto* def = static_cast<GreebleDef*>(arena->Allocate(sizeof(GreebleDef), 16));
  std::memset(static_cast<void*>(def), 0, sizeof(GreebleDef));
  def->placements = placements;
  def->placementCount = kPerPart;
  {
    // The provider is declared before the set that points to it, and this scope ends both before
    // the arena is stopped.
    MaterialBindingProvider provider;
    GreebleSet set(nullptr, &provider, nullptr, nullptr);
    std::vector<CombinedModel*> parts;
    const float identity[4] = {0, 0, 0, 1};
    for (int p = 0; p < kParts; ++p) {
      parts.push_back(set.CreateCombinedModel(*def));
      // Parts stand 30 apart on a 10 by 10 grid, wider than the 19 by 9 spread of their
      // placements, so they do not overlap.
      const float at[4] = {static_cast<float>(p % 10) * 30, static_cast<float>(p / 10) * 30, 100, 0};
      parts.back()->SetTransform(identity, at);
    }
    GreebleViewSet views;
    views.views.resize(2);
    const uint8_t mask[2] = {1, 1};
    uint32_t stamp = 0;
    for (auto _ : state) {
      // A fresh stamp on each iteration marks a new frame, and the views are prepared before any
      // part collects into them.
      set.PrepareViews(ModelBatchFrameViews{++stamp, {1, 2}});
      uint32_t added = 0;
      for (CombinedModel* m : parts) added += m->Collect(views, mask, 0);
      benchmark::DoNotOptimize(added);
    }
    set.ResetViews();
  }
  // Runs once the set and provider are gone, while the symbol table and the arena are still up.
  MaterialBinding::RunRebuildList(nullptr);
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
}
BENCHMARK(BM_CollectGreebles)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
