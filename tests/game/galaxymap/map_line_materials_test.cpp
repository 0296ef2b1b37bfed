// The system map's connectors as the client meets them: the
// "SystemMapResources" item's data unit from the stand-in item set,
// mounted in a node that is the line object's material scope, over the
// stand-in effects archive and the recording device. The unit's "Line"
// material makes the line batch, under the graphics service's first
// lighting environment (the item renderer leaves an item without one out
// of every pass), and every drawing submits the batch to the view with one
// line record per connector segment; a scope without the material makes
// none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "game/galaxymap/map_line_object.h"
#include "game/galaxymap/star_system_orrery.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"

namespace map_line_materials_test {
namespace {

using system_map::MapConnector;
using system_map::MapLineObject;
using system_map::MapLineSources;
using system_map::MapSegment;

// The graphics service's item renderer, device and first lighting
// environment, nothing else.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  Graphics(FragmentRenderer* renderer, o3dDevice* device, LightingEnvironment* lighting = nullptr)
      : renderer_(renderer), device_(device), lighting_(lighting) {}
  o3dDevice* GetRenderDevice() const override { return device_; }
  FragmentRenderer* GetGenericRenderer() const override { return renderer_; }
  LightingEnvironment* GetLightingEnvironment(uint32_t which) const override {
    return which == 0 ? lighting_ : nullptr;
  }

 private:
  FragmentRenderer* renderer_;
  o3dDevice* device_;
  LightingEnvironment* lighting_;
};

struct FixedConnector final : MapConnector {
  std::vector<MapSegment> segments;
  void UpdateEnds() override {}
  void Segments(std::vector<MapSegment>& out) const override {
    out.insert(out.end(), segments.begin(), segments.end());
  }
};

MapSegment Segment(float x) { return {oVector4(x, 0.0f, 0.0f, 1.0f), oVector4(x, 1.0f, 0.0f, 1.0f)}; }

class MapLineMaterialsTest : public material_test::MaterialTest {
 protected:
  void TearDown() override {
    for (Mounted& m : mounted_) {
      UnmountOverlay(m.node, 1, &m.overlay);
      ResourceManager::Get()->ProcessQueue();
      m.node->Release();
    }
    mounted_.clear();
    ResourceSystem::ResolvePendingRefs();
    MaterialTest::TearDown();
  }
  // The stand-in item set's data unit of the item `folder`, mounted.
  ResourceOverlayNode* MountUnit(const char* folder) {
    ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(4);
    EXPECT_NE(node, nullptr);
    if (node == nullptr) return nullptr;
    oStringA base;
    NormalisePath(base, oStringA((std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/" + folder + "/Data").c_str()));
    ResourceOverlay* overlay = MountOverlay(node, 1, base.Text());
    EXPECT_NE(overlay, nullptr);
    if (overlay == nullptr) {
      node->Release();
      return nullptr;
    }
    mounted_.push_back({node, overlay});
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    EXPECT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    return node;
  }

 private:
  struct Mounted {
    ResourceOverlayNode* node;
    ResourceOverlay* overlay;
  };
  std::vector<Mounted> mounted_;
};

TEST_F(MapLineMaterialsTest, TheSystemMapUnitsLineMaterialMakesTheBatchThatDrawsEveryConnectorSegment) {
  ResourceOverlayNode* unit = MountUnit("SystemMapResources");
  ASSERT_NE(unit, nullptr);
  FragmentMaterial* material = FragmentMaterialHandle::FromName(system_map::kLineEffect, unit, true).Data();
  ASSERT_NE(material, nullptr) << "the unit holds the line material";
  EXPECT_STREQ(material->EffectNameText(), "StandInOrreryLine");
  EXPECT_STREQ(material->TechniqueNameText(), "Main");

  ItemFragmentRenderer renderer(manager.get(), device);
  manager->AttachRendererToViews(&renderer);
  auto* lighting = new LightingEnvironment(manager.get());
  {
    Graphics graphics(&renderer, device, lighting);
    MapLineSources sources;
    auto first = std::make_unique<FixedConnector>();
    first->segments = {Segment(1.0f), Segment(2.0f)};
    sources.Add(std::move(first));
    auto second = std::make_unique<FixedConnector>();
    second->segments = {Segment(3.0f)};
    sources.Add(std::move(second));

    MapLineObject lines(&sources);
    system_map::GraphicsLineBatchSource source(&graphics, unit);
    ASSERT_TRUE(lines.Load(source)) << "the batch is made over the unit's material";
    ASSERT_NE(lines.Batch(), nullptr);
    EXPECT_EQ(lines.Batch()->lightingEnvironment, lighting) << "the batch is left out of no pass";

    RenderCamera camera;
    FragmentScene scene(manager.get(), nullptr, &camera);
    scene.flags = 1;
    lines.Render(&scene);
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer.slot));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->items.Count(), 1u) << "the batch went to the view";
    EXPECT_EQ(lines.Batch()->List(false).size(), 3u);

    // The view's drawing draws the quad once per segment.
    auto* batch = const_cast<BillboardListItem*>(lines.Batch());
    RenderContext drawing(manager.get(), device, true, 0);
    drawing.viewFlags = 1;
    const uint64_t mark = recorder.Mark();
    batch->BeginDraw(&drawing);
    batch->Draw(&drawing);
    batch->EndDraw(&drawing);
    const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawInstanced});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rfind("DrawInstanced(6, 3, ", 0), 0u) << draws[0];
    node->items.Clear();
  }
  lighting->Release();
  manager->DetachRendererFromViews(&renderer);
}

TEST_F(MapLineMaterialsTest, AScopeWithoutTheLineMaterialMakesNoBatch) {
  // The orrery's unit has line materials of its own names, but no "Line".
  ResourceOverlayNode* orrery = MountUnit(StarSystemOrrery::kItem);
  ASSERT_NE(orrery, nullptr);
  ItemFragmentRenderer renderer(manager.get(), device);
  Graphics graphics(&renderer, device);
  MapLineSources sources;
  MapLineObject lines(&sources);
  system_map::GraphicsLineBatchSource source(&graphics, orrery);
  EXPECT_FALSE(lines.Load(source));
  EXPECT_EQ(lines.Batch(), nullptr);
}

}  // namespace
}  // namespace map_line_materials_test
