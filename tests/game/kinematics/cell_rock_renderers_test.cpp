// The cells' rock renderers on the recording device: one renderer per
// model entry draws the entry's instances through the one instanced model
// renderer with its band's materials, slot by slot, at the level the cell
// chose; until the band is built the instances draw nothing, and a band
// built afterwards draws from the next view on.
#include "game/kinematics/cell_rock_renderers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/models/model_set_records.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_context.h"
#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/material_writer.h"

namespace cell_rock_renderers_test {

void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// The instanced draws, as "<effect pass> <primitives> x<instances>".
class DrawCounter final : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass* pass) override { applied = pass; }
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t, o3dVertexBuffer*, uint32_t, o3dVertexDeclaration*) override {}
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t, uint32_t) override {}
  void DrawInstanced(bool, uint32_t, uint32_t primitives, uint32_t instances, uint32_t) override {
    draws.push_back({applied, primitives, instances});
  }
  struct Drawn {
    const Model2MaterialPass* material;
    uint32_t primitives;
    uint32_t instances;
  };
  const Model2MaterialPass* applied = nullptr;
  std::vector<Drawn> draws;
};

// Two band materials written as a pack; a rock model of two levels (at
// 1,000 m), each of two links: slot 0 (20 triangles at level 0, 8 at
// level 1) and slot 1 (4 triangles at either level).
class CellRockRenderersTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    MaterialTest::SetUp();
    node_ = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node_, nullptr);
    std::vector<MaterialWriterDesc> pack;
    for (const char* name : {"RockBandA", "RockBandB"}) {
      MaterialWriterDesc d;
      d.name = name;
      d.effect = "StandInPanel";
      d.valueParams = {{"pRenderLayer", 5, material_test::Raw<int32_t>({4})}};
      pack.push_back(d);
    }
    PackWriterOutput written;
    std::string error;
    ASSERT_TRUE(WriteMaterialPack(pack, written, &error)) << error;
    ASSERT_TRUE(written.WriteFiles(temp_.Path() + "/rocks"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/rocks").c_str()));
    overlay_ = MountOverlay(node_, 1, base.Text());
    ResourceManager::Get()->ProcessQueue();
    ASSERT_NE(overlay_, nullptr);
    ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
    definition_.entries = {{oStringA("RockBandA"), node_}, {oStringA("RockBandB"), node_}};

    renderer_ = std::make_unique<omInstancedModelRenderer>(device);
    ASSERT_TRUE(renderer_->CreateResources());
    factory_ = std::make_unique<CellRockRenderers>(renderer_.get());
    factory_->SetViewSet(this, &set_);

    auto* buffer = static_cast<ModelSetBuffer*>(ArenaBlock(sizeof(ModelSetBuffer)));
    auto* record = static_cast<ModelRecord*>(ArenaBlock(sizeof(ModelRecord)));
    auto* meshes = static_cast<ModelMesh*>(ArenaBlock(2 * sizeof(ModelMesh)));
    auto* links = static_cast<ModelMeshLink*>(ArenaBlock(4 * sizeof(ModelMeshLink)));
    auto* items = static_cast<ModelDrawItem*>(ArenaBlock(3 * sizeof(ModelDrawItem)));
    const uint32_t indexCounts[3] = {60, 24, 12};
    for (uint32_t i = 0; i < 3; ++i) {
      items[i].buffer = buffer;
      items[i].indexCount = indexCounts[i];
      items[i].vertexCount = 12;
      items[i].vertexFormat = 9;
      items[i].frameStamp = 0xFFFFFFFFu;
    }
    for (uint32_t m = 0; m < 2; ++m) {
      meshes[m].buffer = buffer;
      meshes[m].firstLink = static_cast<uint16_t>(2 * m);
      meshes[m].endLink = static_cast<uint16_t>(2 * m + 2);
      links[2 * m] = {0, static_cast<uint16_t>(m)};  // slot 0: item 0 or 1
      links[2 * m + 1] = {1, 2};                     // slot 1: item 2
    }
    record->meshCount = 2;
    record->meshes = meshes;
    record->linkCount = 4;
    record->links = links;
    record->drawItemCount = 3;
    record->drawItems = items;
    record->sphere[3] = 3.0f;
    LODTable lods;
    lods.count = 1;
    lods.distances[0] = 1000.0f;
    model_ = std::make_shared<RingRockModel>(record, lods, 0);
  }
  void TearDown() override {
    band_.Clear();
    entries_.clear();
    factory_.reset();
    renderer_.reset();
    MaterialBinding::RunRebuildList(nullptr);
    if (node_ != nullptr) {
      if (overlay_ != nullptr) UnmountOverlay(node_, 1, &overlay_);
      ResourceManager::Get()->ProcessQueue();
      node_->Release();
    }
    node_ = nullptr;
    ResourceSystem::ResolvePendingRefs();
    MaterialTest::TearDown();
  }
  // A model entry of the rock with its own renderer and `rocks` instances.
  CellModelEntry& Entry(uint32_t rocks, float alpha) {
    auto entry = std::make_unique<CellModelEntry>();
    entry->holder = model_;
    entry->model = model_.get();
    entry->renderer = factory_->CreateRockRenderer(*model_, &band_);
    entry->alpha = alpha;
    for (uint32_t i = 0; i < rocks; ++i) {
      oMatrix44 t = oMatrix44::Identity();
      t.translation = oVector4(10.0f * static_cast<float>(i), 0.0f, 0.0f, 1.0f);
      entry->transforms.push_back(t);
    }
    entries_.push_back(std::move(entry));
    return *entries_.back();
  }
  // The pass the band's first material draws in.
  uint32_t BandPass() const {
    const Model2Material* material = band_.Materials().at(0);
    for (uint32_t p = 0; p < Model2Material::kPasses; ++p) {
      if (material != nullptr && material->passes[p] != nullptr) return p;
    }
    return Model2Material::kPasses;
  }
  // One view's frame: a faded-in entry of three rocks at level 0 and a
  // fading one of two at level 1, emitted, collected for the pass and
  // drawn.
  std::vector<DrawCounter::Drawn> DrawFrame(uint32_t pass) {
    for (auto& s : set_.streams) s.clear();
    set_.fragments.clear();
    CellModelEntry& nearRocks = Entry(3, 1.0f);
    CellModelEntry& farRocks = Entry(2, 0.5f);
    farRocks.lod = 1;
    InstanceBatchSet opaque{{0u, &nearRocks}};
    InstanceBatchSet fading{{1234u, &farRocks}};
    renderer_->BeginFrame();
    EmitBatchSets(opaque, fading, nullptr, this);
    Model2PassDescription description;
    description.pass = pass;
    renderer_->Collect(&set_, description);
    const float camera[3] = {0.0f, 0.0f, 0.0f};
    renderer_->Upload(&set_, camera);
    DrawCounter target;
    // Technique pass by technique pass, as the layers are drawn.
    for (uint32_t techniquePass = 0; techniquePass < 64; ++techniquePass)
      renderer_->Draw(&set_, techniquePass, camera, &target);
    return target.draws;
  }

  test_support::TempFolder temp_{"cell_rock_renderers_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  MaterialBindingProvider provider_;
  BandMaterialDefinition definition_;
  BandMaterialSet band_;
  std::unique_ptr<omInstancedModelRenderer> renderer_;
  std::unique_ptr<CellRockRenderers> factory_;
  InstanceSet set_;
  std::shared_ptr<RingRockModel> model_;
  std::vector<std::unique_ptr<CellModelEntry>> entries_;
};

TEST_F(CellRockRenderersTest, EachEntryDrawsItsLevelWithTheBandsMaterialsSlotBySlot) {
  // The band is not built yet: the instances are recorded, nothing draws.
  band_.Take(&definition_);
  std::vector<DrawCounter::Drawn> draws = DrawFrame(0);
  EXPECT_EQ(set_.Count(1), 3u);
  EXPECT_EQ(set_.Count(2), 2u);
  EXPECT_TRUE(draws.empty());

  // A frame numbers the pass kinds' layers, which the materials' passes
  // are made from.
  manager->BeginFrame();
  manager->EndFrame();
  ASSERT_TRUE(band_.Build({&provider_, manager->GetRenderContext(true)}, 3));
  const uint32_t pass = BandPass();
  ASSERT_LT(pass, Model2Material::kPasses);
  const std::vector<const Model2Material*> bandMaterials = band_.Materials();
  const Model2MaterialPass* slot0 = bandMaterials[0]->passes[pass];
  const Model2MaterialPass* slot1 = bandMaterials[1]->passes[pass];
  ASSERT_NE(slot1, nullptr);
  EXPECT_NE(slot0, slot1);

  draws = DrawFrame(pass);
  // Per entry and slot one instanced draw: the near rocks at level 0, the
  // far ones at level 1; each slot with its own band material.
  struct Expected {
    const Model2MaterialPass* material;
    uint32_t primitives;
    uint32_t instances;
  };
  const Expected expected[] = {{slot0, 20, 3}, {slot1, 4, 3}, {slot0, 8, 2}, {slot1, 4, 2}};
  ASSERT_EQ(draws.size(), 4u);
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::to_string(e.primitives) + " x" + std::to_string(e.instances));
    bool found = false;
    for (const DrawCounter::Drawn& d : draws) {
      found = found || (d.material == e.material && d.primitives == e.primitives && d.instances == e.instances);
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(CellRockRenderersTest, RenderersTellTheirLevelsAndAViewWithoutASetRecordsNothing) {
  CellModelEntry& entry = Entry(4, 1.0f);
  ASSERT_NE(entry.renderer, nullptr);
  EXPECT_EQ(entry.renderer->LodCount(), 2u);
  InstanceBatchSet opaque{{0u, &entry}};
  InstanceBatchSet fading;
  renderer_->BeginFrame();
  const int otherView = 0;
  EmitBatchSets(opaque, fading, nullptr, &otherView);
  EXPECT_EQ(set_.Count(1), 0u);
  EXPECT_TRUE(set_.fragments.empty());
  // Without an instanced renderer the factory makes none.
  CellRockRenderers none(nullptr);
  EXPECT_EQ(none.CreateRockRenderer(*model_, &band_), nullptr);
}

TEST_F(CellRockRenderersTest, ScenesStandForViewsAndARendererLetGoRecordsNothing) {
  // The client's views are the renderer's scenes: a scene the renderer
  // keeps a set for fills it; any other view records nothing.
  factory_->DrawIntoScenes(true);
  int sceneStorage = 0;
  int otherStorage = 0;
  auto* scene = reinterpret_cast<FragmentScene*>(&sceneStorage);
  renderer_->OnSceneAdded(scene);
  InstanceSet* sceneSet = renderer_->SetOf(scene);
  ASSERT_NE(sceneSet, nullptr);
  CellModelEntry& entry = Entry(4, 1.0f);
  InstanceBatchSet fading;
  const auto emit = [&](const void* view) {
    InstanceBatchSet opaque{{0u, &entry}};
    renderer_->BeginFrame();
    EmitBatchSets(opaque, fading, nullptr, view);
  };
  emit(scene);
  EXPECT_EQ(sceneSet->Count(1), 4u);
  emit(&otherStorage);
  EXPECT_EQ(sceneSet->Count(1), 4u);
  // A set registered for a view still wins over the scene's.
  factory_->SetViewSet(scene, &set_);
  emit(scene);
  EXPECT_EQ(set_.Count(1), 4u);
  EXPECT_EQ(sceneSet->Count(1), 4u);
  factory_->SetViewSet(scene, nullptr);

  // The pipeline lets its renderer go: the renderers made before record
  // nothing (and touch no renderer); no new ones are made until another
  // renderer is there.
  factory_->SetRenderer(nullptr);
  emit(scene);
  EXPECT_EQ(factory_->CreateRockRenderer(*model_, &band_), nullptr);
  factory_->SetRenderer(renderer_.get());
  emit(scene);
  EXPECT_EQ(sceneSet->Count(1), 8u);
  renderer_->OnSceneRemoved(scene);
}

}  // namespace cell_rock_renderers_test
