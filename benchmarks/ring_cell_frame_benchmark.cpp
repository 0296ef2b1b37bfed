// One frame of the rocks around the player: 64 ring cells of 200 spinning
// rocks each (two rock models), every rock turned about its spin axis with
// the clock and its transform collected, the cells batched into the owner's
// two sets and the sets emitted as instanced batches into the instanced
// renderer's instance set (the set emptied each frame, untimed). Half the
// cells are faded in (one merged batch per model) and half still fading
// (a batch per cell and model).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/models/instanced_model_renderer.h"
#include "engine/models/instanced_renderer_batch.h"
#include "engine/models/model_set_records.h"
#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Sets up a small ring scene by hand and times complete frames of it. Hand-made model records in
// the arena feed two rock models, which fill an 8 by 8 grid of cells through the same placement
// calls for each cell. A frame then passes the clock to the cells, advances them, gathers them
// into the opaque and fading sets, and emits those sets into one instance set. The instance count
// is read before EndFrame, which finishes the frame with the timer paused.
constexpr uint32_t kCells = 64;
constexpr uint32_t kRocksPerCell = 200;

void* ArenaBlock(size_t bytes) {
  // The block belongs to the arena and is not freed singly. Zeroing it lets RockRecord set just
  // the fields it needs.
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// A loaded model of two levels, one draw item each.
ModelRecord* RockRecord() {
  auto* buffer = static_cast<ModelSetBuffer*>(ArenaBlock(sizeof(ModelSetBuffer)));
  auto* record = static_cast<ModelRecord*>(ArenaBlock(sizeof(ModelRecord)));
  auto* meshes = static_cast<ModelMesh*>(ArenaBlock(2 * sizeof(ModelMesh)));
  auto* links = static_cast<ModelMeshLink*>(ArenaBlock(2 * sizeof(ModelMeshLink)));
  auto* items = static_cast<ModelDrawItem*>(ArenaBlock(2 * sizeof(ModelDrawItem)));
  for (uint32_t i = 0; i < 2; ++i) {
    meshes[i].buffer = buffer;
    // Links are a half-open range, so mesh 0 owns link 0 and mesh 1 owns link 1, and link i in
    // turn names draw item i.
    meshes[i].firstLink = static_cast<uint16_t>(i);
    meshes[i].endLink = static_cast<uint16_t>(i + 1);
    links[i] = {0, static_cast<uint16_t>(i)};
    items[i].buffer = buffer;
    items[i].indexCount = 60;
    items[i].vertexCount = 12;
    items[i].vertexFormat = 9;
    items[i].frameStamp = 0xFFFFFFFFu;
  }
  record->meshCount = 2;
  record->meshes = meshes;
  record->linkCount = 2;
  record->links = links;
  record->drawItemCount = 2;
  record->drawItems = items;
  record->sphere[3] = 3.0f;
  return record;
}

void BM_RingCellRocksFrame(benchmark::State& state) {
  oSymbolTable::Acquire();
  ResourceArena::Start(16);
  {
    // The enclosing scope makes the system, models, cells and renderer go away before the arena
    // and the symbol table are shut down below.
    auto system = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system.get());
    RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, star, system.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
    system->Link();
    LODTable lods;
    lods.count = 1;
    lods.distances[0] = 3000.0f;
    const RingRockModel models[2] = {RingRockModel(RockRecord(), lods, 0), RingRockModel(RockRecord(), lods, 0)};
    const MineralTable minerals({}, 0.0f, 0.0f);
    KissRandom kiss;

    std::vector<std::unique_ptr<CellRecord>> records;
    std::vector<std::unique_ptr<RingCellRenderObject>> cells;
    for (uint32_t c = 0; c < kCells; ++c) {
      const double half[3] = {2500.0, 2500.0, 2500.0};
      // Cells are 5000 wide and touch each other. Cell 19 is column 3, row 2, so its centre is x =
      // 15,015,000 and z = 10,000.
      const double centre[3] = {1.5e7 + 5000.0 * (c % 8), 0.0, 5000.0 * (c / 8)};
      records.push_back(std::make_unique<CellRecord>(ring, CellKey{c % 8, 0, c / 8}, half, centre));
      cells.push_back(std::make_unique<RingCellRenderObject>(nullptr, nullptr, ring, records.back().get(), c % 2 == 0));
      RingCellRenderObject& cell = *cells.back();
      std::vector<CellModelEntry> entries(2);
      for (uint32_t m = 0; m < 2; ++m) {
        entries[m].holder = std::make_shared<RingRockModel>(models[m]);
        // The raw pointer refers to the object that `holder` owns. Moving the vector into the cell
        // moves the shared pointers but not the models, so it stays valid.
        entries[m].model = entries[m].holder.get();
        entries[m].modelIndex = m;
        entries[m].maxSpinRate = 0.2f;
        entries[m].spinSpread = 0.1f;
      }
      cell.Rocks().SetModelEntries(std::move(entries));
      cell.Rocks().StartPlacement();
      for (uint32_t m = 0; m < 2; ++m) {
        std::vector<oVector4> positions;
        for (uint32_t i = 0; i < kRocksPerCell / 2; ++i) {
          // Each model gets 100 rocks in a 10 by 10 grid spaced 40 apart, the second model one
          // layer 40 higher. Rock 37 sits at x = 280, z = 120.
          positions.emplace_back(static_cast<float>(i % 10) * 40.0f, static_cast<float>(m) * 40.0f,
                                 static_cast<float>(i / 10) * 40.0f, 0.0f);
        }
        cell.Rocks().PlaceRockGroup(oVector4(6.0f, static_cast<float>(m), 0.0f, 0.0f), positions, minerals,
                                    oMatrix44::Identity(), &kiss);
      }
      // Faded-in cells start at their ends; the others stay fading.
      cell.SetFrameState(RingCellClock(), RingCellView());
      cell.AdvanceRocks(c % 2 == 0 ? 0.0f : 3.0f);
    }

    omInstancedModelRenderer renderer(nullptr);
    InstancedParameters parameters;
    InstancedRenderObject renderObject;
    InstanceSet set;
    omInstancedRendererBatch batch(&renderer, &parameters, &renderObject);
    // The value is irrelevant: the address of `view` acts as the key. The batch, the cell view and
    // EmitBatchSets must all be given this same address for the instances to reach `set`.
    const int view = 0;
    batch.SetViewSet(&view, &set);
    RingCellBatchView cellView;
    cellView.cameraPosition = oVector4(1.5e4f, 0.0f, 1.5e4f, 1.0f);
    cellView.view = &view;
    InstanceBatchSet opaque, fading;
    RingCellClock clock;
    const float dt = 1.0f / 60.0f;
    uint64_t records_emitted = 0;
    for (auto _ : state) {
      clock.now += dt;
      for (auto& cell : cells) {
        cell->SetFrameState(clock, RingCellView());
        // The clock moves on but the step passed here is zero, unlike the 3.0 given to odd cells
        // in the setup, so the mix of faded and fading cells holds however many iterations run.
        cell->AdvanceRocks(0.0f);
      }
      renderer.BeginFrame();
      for (auto& cell : cells) cell->Batch(cellView, opaque, fading);
      EmitBatchSets(opaque, fading, batch, &view);
      // Has to be read before EndFrame. The counter below therefore shows the last frame's count,
      // to be set against the 64 * 200 = 12,800 rocks placed.
      records_emitted = set.Count(1) + set.Count(2);
      benchmark::DoNotOptimize(records_emitted);
      state.PauseTiming();
      InstanceSet* sets[1] = {&set};
      renderer.EndFrame(sets, 1);
      state.ResumeTiming();
    }
    state.counters["rocks"] = static_cast<double>(records_emitted);
    // Destroys the cells while the records and the ring they were built with still exist.
    cells.clear();
  }
  ResourceArena::Stop();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_RingCellRocksFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
