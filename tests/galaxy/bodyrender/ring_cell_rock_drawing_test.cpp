// Rocks of ring cells drawn on the recording device: cells batch their
// rocks into the owner's sets, the sets are emitted through the instanced
// renderer's batch, and the renderer draws one instanced group per model,
// level and stream: the faded-in cells merged, a fading cell apart, the
// level by the cell's distance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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
#include "tests/core/o3d/o3d_device_fixture.h"

namespace ring_cell_rock_drawing_test {

// Builds a two-level rock model by hand in the resource arena, puts it into ring cells and follows
// their rocks to the recorded draw calls. The fixture owns the model, the star system and the
// cells. The test advances each cell, batches it into an opaque and a fading set, emits both into
// the instance set registered for its view, then runs the renderer's Collect, Upload and Draw in
// that order. DrawCounter stands at the end of that path and keeps the instanced draws as text, so
// the result can be compared in one step.
void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// The instanced draws, as "<primitives> x<instances>".
class DrawCounter final : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass*) override {}
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t, o3dVertexBuffer*, uint32_t, o3dVertexDeclaration*) override {}
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  // Counted apart from the instanced draws so the test can show that no rock took the
  // non-instanced path.
  void Draw(bool, uint32_t, uint32_t) override { ++plainDraws; }
  void SetInstancing(uint32_t, uint32_t) override {}
  void DrawInstanced(bool, uint32_t, uint32_t primitives, uint32_t instances, uint32_t) override {
    char text[32];
    // Two 32-bit numbers take at most 20 digits, so with " x" and the terminator the text needs 23
    // of the 32 bytes.
    std::snprintf(text, sizeof text, "%u x%u", primitives, instances);
    draws.emplace_back(text);
  }
  std::vector<std::string> draws;
  int plainDraws = 0;
};

// A rock model of two levels: level 0 draws 20 triangles, level 1 eight;
// the level changes at 1,000 m.
class RingCellRockDrawingTest : public o3d_test::DeviceTest {
 protected:
  // A failed ASSERT here leaves SetUp early and skips the test body, but TearDown still runs, so
  // members may still be null there.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
    renderer_ = std::make_unique<omInstancedModelRenderer>(device);
    ASSERT_TRUE(renderer_->CreateResources());
    // The blocks come zeroed from the arena, so a field not set below reads as 0. Nothing here
    // frees them singly; they last until the arena is stopped.
    auto* buffer = static_cast<ModelSetBuffer*>(ArenaBlock(sizeof(ModelSetBuffer)));
    auto* record = static_cast<ModelRecord*>(ArenaBlock(sizeof(ModelRecord)));
    auto* meshes = static_cast<ModelMesh*>(ArenaBlock(2 * sizeof(ModelMesh)));
    auto* links = static_cast<ModelMeshLink*>(ArenaBlock(2 * sizeof(ModelMeshLink)));
    auto* items = static_cast<ModelDrawItem*>(ArenaBlock(2 * sizeof(ModelDrawItem)));
    // Mesh i covers the half-open link range [i, i + 1), and link i carries the index i of its
    // draw item. Level 1 thus reaches only item 1.
    for (uint32_t i = 0; i < 2; ++i) {
      meshes[i].buffer = buffer;
      meshes[i].firstLink = static_cast<uint16_t>(i);
      meshes[i].endLink = static_cast<uint16_t>(i + 1);
      links[i] = {0, static_cast<uint16_t>(i)};
      items[i].buffer = buffer;
      // Three indices make a triangle: 60 / 3 = 20 for level 0 and 24 / 3 = 8 for level 1. The
      // different counts let a recorded draw tell which level it used.
      items[i].indexCount = i == 0 ? 60 : 24;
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
    LODTable lods;
    // One switch distance is enough to part two levels.
    lods.count = 1;
    lods.distances[0] = 1000.0f;
    model_ = RingRockModel(record, lods, 0);
    // The material and the parameters keep addresses of fixture members, so those members must
    // stay in place while the renderer uses them.
    material_.passes[0] = &pass_;
    parameters_.bindings = {&material_};

    // The star and the ring are made with a pointer to the system, so it must exist first; Link
    // follows once both have been made.
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, star_, system_.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
    system_->Link();
  }
  // Goes from users to what they use: cells point at records and the ring, and the ring came from
  // the system. The renderer is dropped before the device fixture is torn down.
  void TearDown() override {
    cells_.clear();
    records_.clear();
    system_.reset();
    renderer_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }
  // A cell at x with `rocks` rocks of the model, 10 m apart.
  RingCellRenderObject* Cell(double x, bool visibleNow, uint32_t rocks) {
    const double half[3] = {2500.0, 2500.0, 2500.0};
    const double centre[3] = {x, 0.0, 0.0};
    // The key is x cut to a whole number, so the test's three cells get the distinct keys
    // 15000000, 15000500 and 15006000. Growing the vector moves the owning pointers but not the
    // records, so earlier cells keep valid ones.
    records_.push_back(std::make_unique<CellRecord>(ring_, CellKey{static_cast<int64_t>(x), 0, 0}, half, centre));
    cells_.push_back(
        std::make_unique<RingCellRenderObject>(nullptr, nullptr, ring_, records_.back().get(), visibleNow));
    RingCellRenderObject* cell = cells_.back().get();
    std::vector<CellModelEntry> entries(1);
    entries[0].holder = std::make_shared<RingRockModel>(model_);
    // The raw pointer aims at the object owned by the holder, so it stays valid when the entry
    // list is moved into the cell.
    entries[0].model = entries[0].holder.get();
    entries[0].maxSpinRate = 1.0f;
    entries[0].spinSpread = 2.0f;
    cell->Rocks().SetModelEntries(std::move(entries));
    std::vector<oVector4> positions;
    for (uint32_t i = 0; i < rocks; ++i) positions.emplace_back(10.0f * static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    cell->Rocks().StartPlacement();
    // The group's first lane is the size class radius and its second the index of the model entry,
    // here 0, the only entry.
    cell->Rocks().PlaceRockGroup(oVector4(3.0f, 0.0f, 0.0f, 0.0f), positions, minerals_, oMatrix44::Identity(), &kiss_);
    return cell;
  }

  std::unique_ptr<omInstancedModelRenderer> renderer_;
  RingRockModel model_;
  Model2MaterialPass pass_;
  Model2Material material_;
  InstancedParameters parameters_;
  InstancedRenderObject object_;
  InstanceSet set_;
  std::unique_ptr<StarSystem> system_;
  // The star and ring pointers are not owning and dangle once system_ has been reset.
  StarBody* star_ = nullptr;
  RingBody* ring_ = nullptr;
  std::vector<std::unique_ptr<CellRecord>> records_;
  std::vector<std::unique_ptr<RingCellRenderObject>> cells_;
  MineralTable minerals_{{}, 0.0f, 0.0f};
  KissRandom kiss_;
};

TEST_F(RingCellRockDrawingTest, FadedInCellsDrawMergedAndAFarFadingCellApartAtItsLevel) {
  // The offsets of 0, 500 and 6,000 m lie on both sides of the 1,000 m switch distance. The first
  // two cells are visible at once; the third has to fade in.
  RingCellRenderObject* near1 = Cell(1.5e7, true, 3);
  RingCellRenderObject* near2 = Cell(1.5e7 + 500.0, true, 2);
  RingCellRenderObject* far = Cell(1.5e7 + 6000.0, false, 4);
  RingCellClock clock;
  for (RingCellRenderObject* cell : {near1, near2, far}) {
    cell->SetFrameState(clock, RingCellView());
    cell->AdvanceRocks(3.0f);  // the fading cell: fog done, rocks 5 % in
  }
  // The split into opaque and fading rocks rests on these two values, so they are checked before
  // anything is batched.
  ASSERT_EQ(near1->Rocks().Fade(), 1.0f);
  ASSERT_LT(far->Rocks().Fade(), 1.0f);

  const oMatrix44d frame = near1->Record()->BuildRenderFrame();
  // The camera sits at the first cell's own place, which makes the cell offsets the viewing
  // distances: 0 and 500 m give level 0, 6,000 m gives level 1.
  RingCellBatchView view;
  view.cameraPosition = oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                                 static_cast<float>(frame.rows[3][2]), 1.0f);
  view.view = this;
  omInstancedRendererBatch batch(renderer_.get(), &parameters_, &object_);
  // The address of the fixture serves as the view's key. Emitting must pass the same key to reach
  // this set.
  batch.SetViewSet(this, &set_);
  renderer_->BeginFrame();
  InstanceBatchSet opaque, fading;
  // Batching chooses each cell's level, so Lod() is read only afterwards.
  for (RingCellRenderObject* cell : {near1, near2, far}) cell->Batch(view, opaque, fading);
  EXPECT_EQ(far->Lod(), 1u);
  EXPECT_EQ(near2->Lod(), 0u);
  EmitBatchSets(opaque, fading, batch, this);
  // Stream 1 holds the 3 + 2 rocks of the two near cells, stream 2 the 4 rocks of the fading one.
  EXPECT_EQ(set_.Count(1), 5u);  // opaque records: 20 bytes
  EXPECT_EQ(set_.Count(2), 4u);  // fading records: 24 bytes

  Model2PassDescription pass;
  renderer_->Collect(&set_, pass);
  const float camera[3] = {view.cameraPosition.x(), view.cameraPosition.y(), view.cameraPosition.z()};
  renderer_->Upload(&set_, camera);
  DrawCounter target;
  renderer_->Draw(&set_, 0, camera, &target);
  // One draw of both faded-in cells at level 0, one of the fading cell at
  // level 1.
  EXPECT_EQ(target.draws, (std::vector<std::string>{"20 x5", "8 x4"}));
  EXPECT_EQ(target.plainDraws, 0);

  // A view without a set records nothing.
  const size_t fragments = set_.fragments.size();
  // Batches the cells again so that the second emit has rocks to offer; unchanged counts then come
  // from the unknown view and not from empty sets. A step of 0 s adds no fade time.
  for (RingCellRenderObject* cell : {near1, near2, far}) {
    cell->AdvanceRocks(0.0f);
    cell->Batch(view, opaque, fading);
  }
  // The address of this local was never given to SetViewSet, so it is a key without a set.
  const int unregistered = 0;
  EmitBatchSets(opaque, fading, batch, &unregistered);
  EXPECT_EQ(set_.fragments.size(), fragments);
  EXPECT_EQ(set_.Count(1), 5u);
  EXPECT_EQ(set_.Count(2), 4u);
}

}  // namespace ring_cell_rock_drawing_test
