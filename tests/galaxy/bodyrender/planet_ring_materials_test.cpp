// The ring layer's materials through the material system: twenty bindings
// named after the ring types and rocks, their technique sets held, drawn
// with the entries of a pass index and their layers' masks, rebound to the
// binding's current set, and returned with the layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "galaxy/bodyrender/planet_ring_layer.h"
#include "galaxy/bodyrender/planet_ring_renderer.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/material_writer.h"

namespace planet_ring_materials_test {

class RingMaterialItem final : public RenderItem {
 public:
  RingMaterialItem() : RenderItem(nullptr) {}
  void BeginDraw(RenderContext*) override {}
  void Draw(RenderContext*) override {}
};

// The near half's pass kind (slot 3, ten layers) beside the fixture's
// depth, shadow and lit kinds, and the ring materials written as a pack:
// every rocky material in its own layer (plane 4, miniature 5, cell 7;
// the rocky fog layer is left out), the rocks in layers 8 and 9.
class PlanetRingMaterialsTest : public material_test::MaterialTest {
 protected:
  static constexpr uint32_t kNearPass = 3;

  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    MaterialTest::SetUp();
    static const char* const kNames[] = {"HDR"};
    nearKind_ = std::make_unique<PassKind>(manager.get(), "RingNear", kNearPass, 10, 1, kNames, 1);
    for (uint32_t l = 0; l < 10; ++l)
      nearLayers_.push_back(std::make_unique<RenderLayer>(nearKind_.get(), "", l, l, false));
    node_ = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node_, nullptr);

    std::vector<MaterialWriterDesc> pack;
    auto add = [&](const std::string& name, int32_t layer) {
      MaterialWriterDesc d;
      d.name = name;
      d.effect = "StandInPanel";
      d.valueParams = {{"pRenderLayer", 5, material_test::Raw<int32_t>({layer})}};
      pack.push_back(d);
    };
    for (uint32_t t = 0; t < planet_ring_layer::kRingTypeCount; ++t) {
      const int32_t layers[] = {4, 5, 6, 7};
      for (const auto kind : {planet_ring_layer::kRingPlane, planet_ring_layer::kMiniatureRing,
                              planet_ring_layer::kFogLayer, planet_ring_layer::kDistantCell}) {
        const std::string name = planet_ring_layer::RingTypeMaterialName(t, kind).Text();
        if (name != "PlanetRingDistantFogLayer_Rocky") add(name, layers[kind]);
      }
    }
    for (uint32_t r = 0; r < planet_ring_layer::kRockTypeCount; ++r)
      add(planet_ring_layer::RockMaterialName(r), r == 0 ? 8 : 9);
    PackWriterOutput written;
    std::string error;
    ASSERT_TRUE(WriteMaterialPack(pack, written, &error)) << error;
    ASSERT_TRUE(written.WriteFiles(temp_.Path() + "/ringmaterials"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/ringmaterials").c_str()));
    overlay_ = MountOverlay(node_, 1, base.Text());
    ResourceOverlay* overlay = overlay_;
    ResourceManager::Get()->ProcessQueue();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();

    context_ = manager->GetRenderContext(true);
    ASSERT_NE(context_, nullptr);
    layer_ = std::make_unique<PlanetRingRenderer>(device, nullptr, &provider_, node_);
    ring_.ringType = 1;
    ring_.innerRadius = 120.0f;
    ring_.outerRadius = 240.0f;
  }
  void TearDown() override {
    layer_.reset();
    MaterialBinding::RunRebuildList(nullptr);
    // The pack is unmounted before the node goes, so its materials leave the
    // loaded set while they still exist (a later renderer shut-down walks it).
    if (node_ != nullptr) {
      if (overlay_ != nullptr) UnmountOverlay(node_, 1, &overlay_);
      ResourceManager::Get()->ProcessQueue();
      node_->Release();
    }
    node_ = nullptr;
    ResourceSystem::ResolvePendingRefs();
    nearLayers_.clear();
    nearKind_.reset();
    MaterialTest::TearDown();
  }
  // {ring draws, rock draws} of the near half drawn in its pass.
  std::pair<uint32_t, uint32_t> DrawNear(uint32_t filter = 0xFFFFFFFFu) {
    RingHalfDraw draw{&ring_.Near(), &layer_->Quad(), true};
    draw.items.fill(&item_);
    D3DContext()->ClearDraws();
    layer_->DrawHalf(kNearPass, oVector4(0.0f, 50.0f, 400.0f, 1.0f), draw, {{&layer_->Sphere(), 1}}, context_, filter);
    uint32_t ring = 0, rocks = 0;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) {
      if (d.call == sd3d::Call::DrawIndexed && d.count == layer_->Quad().indexCount) ++ring;
      if (d.call == sd3d::Call::Draw) ++rocks;
    }
    return {ring, rocks};
  }
  std::vector<const RingMaterialBinding*> Held() const {
    std::vector<const RingMaterialBinding*> bindings;
    for (uint32_t t = 0; t < planet_ring_layer::kRingTypeCount; ++t)
      for (const RingMaterialBinding& kind : layer_->TypeMaterials(t).kinds) bindings.push_back(&kind);
    for (uint32_t r = 0; r < planet_ring_layer::kRockTypeCount; ++r) bindings.push_back(&layer_->RockMaterial(r));
    return bindings;
  }

  test_support::TempFolder temp_{"planet_ring_materials_"};
  std::unique_ptr<PassKind> nearKind_;
  std::vector<std::unique_ptr<RenderLayer>> nearLayers_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  MaterialBindingProvider provider_;
  RenderContext* context_ = nullptr;
  std::unique_ptr<PlanetRingRenderer> layer_;
  RingInstance ring_;
  RingMaterialItem item_;
};

TEST_F(PlanetRingMaterialsTest, TwentyBindingsAreMadeOnceByNameAndReturnedWithTheLayer) {
  layer_->CreateMaterials(context_);
  EXPECT_EQ(provider_.LiveBindings(), 20u);
  std::vector<std::string> names;
  for (uint32_t t = 0; t < planet_ring_layer::kRingTypeCount; ++t) {
    for (const auto kind : {planet_ring_layer::kRingPlane, planet_ring_layer::kMiniatureRing,
                            planet_ring_layer::kFogLayer, planet_ring_layer::kDistantCell})
      names.push_back(planet_ring_layer::RingTypeMaterialName(t, kind).Text());
  }
  for (uint32_t r = 0; r < planet_ring_layer::kRockTypeCount; ++r)
    names.push_back(planet_ring_layer::RockMaterialName(r));
  const std::vector<const RingMaterialBinding*> bindings = Held();
  ASSERT_EQ(bindings.size(), names.size());
  for (size_t i = 0; i < bindings.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_NE(bindings[i]->binding, nullptr);
    EXPECT_EQ(bindings[i]->binding->MaterialCount(), 1u);
    EXPECT_STREQ(bindings[i]->binding->MaterialName(0).Text(), names[i].c_str());
    EXPECT_EQ(bindings[i]->binding->ModelResource(), node_);
    EXPECT_FALSE(bindings[i]->binding->IsQueued());  // rebuilt on the context
    ASSERT_EQ(bindings[i]->set, bindings[i]->binding->RenderState());
    EXPECT_EQ(bindings[i]->set->RefCount(), 2u);  // the binding's and the layer's
    // Each named material was found and draws in the near pass, except the
    // one left out of the pack.
    const MaterialInstance* entry = bindings[i]->set->Entry(0);
    const MaterialVariant* variant = entry != nullptr ? entry->Variant(kNearPass) : nullptr;
    EXPECT_EQ(variant != nullptr && variant->instance != nullptr, names[i] != "PlanetRingDistantFogLayer_Rocky");
  }
  // A second call makes nothing.
  const MaterialBinding* first = bindings[0]->binding;
  layer_->CreateMaterials(context_);
  EXPECT_EQ(provider_.LiveBindings(), 20u);
  EXPECT_EQ(bindings[0]->binding, first);

  MaterialRenderState* kept = bindings[0]->set;
  kept->AddRef();
  layer_.reset();
  EXPECT_EQ(provider_.LiveBindings(), 0u);
  EXPECT_EQ(kept->RefCount(), 1u);
  kept->Release();
}

TEST_F(PlanetRingMaterialsTest, TheHeldSetsDrawTheRingWithTheirEntriesAndGiveTheirLayersMasks) {
  // Before the materials exist nothing is drawn.
  EXPECT_EQ(DrawNear(), std::pair(0u, 0u));
  EXPECT_EQ(layer_->PassMask(ring_, kNearPass), 0u);
  layer_->CreateMaterials(context_);
  // Plane 4, miniature 5, cell 7, the rocks 8 and 9; no rocky fog layer.
  EXPECT_EQ(layer_->PassMask(ring_, kNearPass), (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8) | (1u << 9));
  ring_.ringType = 0;
  EXPECT_EQ(layer_->PassMask(ring_, kNearPass), (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9));
  // A pass index whose kind has no variant of the effect: no entries.
  EXPECT_EQ(layer_->PassMask(ring_, 9), 0u);
  ring_.ringType = 1;

  struct Case {
    const char* name;
    uint32_t filter;
    std::pair<uint32_t, uint32_t> draws;
  };
  const Case cases[] = {
      {"every layer: the plane without its fog, and the rocks", 0xFFFFFFFFu, {1, 1}},
      {"the plane's layer", 1u << 4, {1, 0}},
      {"rock type 1 draws with \"MicroRocks_Rock\" in layer 8", 1u << 8, {0, 1}},
      {"the other rocks' layer", 1u << 9, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawNear(c.filter), c.draws);
  }
  // A held set wins over a material given directly: the fog layer's set
  // has no entry, so it is still not drawn.
  layer_->SetMaterial(
      "PlanetRingDistantFogLayer_Rocky",
      {{layer_->TypeMaterials(0).kinds[planet_ring_layer::kFogLayer].set->Entry(0)->Variant(kNearPass)->instance, 1},
       1u << 6});
  EXPECT_EQ(DrawNear(), std::pair(1u, 1u));
}

TEST_F(PlanetRingMaterialsTest, ReboundBindingsHandTheirCurrentSetToTheLayer) {
  layer_->CreateMaterials(context_);
  const RingMaterialBinding& plane = layer_->TypeMaterials(1).kinds[planet_ring_layer::kRingPlane];
  MaterialRenderState* old = plane.set;
  old->AddRef();
  // The binding is given its material again: a new render state, marked
  // for rebuild.
  plane.binding->SetMaterialCount(1, node_);
  plane.binding->SetMaterialName(0, "PlanetRing3_Rocky");
  ASSERT_TRUE(plane.binding->IsQueued());
  EXPECT_EQ(plane.set, old);
  layer_->RebindMaterials(context_);
  EXPECT_FALSE(plane.binding->IsQueued());
  EXPECT_EQ(plane.set, plane.binding->RenderState());
  EXPECT_NE(plane.set, old);
  EXPECT_EQ(plane.set->RefCount(), 2u);
  EXPECT_EQ(old->RefCount(), 1u);  // the layer let it go
  old->Release();
  EXPECT_EQ(DrawNear(1u << 4), std::pair(1u, 0u));
}

}  // namespace planet_ring_materials_test
