/*
 * Checks how the item renderer orders, binds and draws render items. Items are submitted to a
 * scene, then a view of the main pass kind is prepared and drawn layer by layer, while the
 * renderer and the items write to one shared log. Unsorted layers are ordered by lighting slot and
 * variant to save bindings; the depth-sorted layer turns its items into fragments. The tests read
 * the log for order, for repeated bindings and for items left out.
 */
#include "engine/renderer/item_fragment_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_pipeline.h"
#include "tests/engine/renderer/material_test_support.h"

namespace {

using material_test::MaterialDescription;
using material_test::Raw;

// Logs what the item renderer binds and applies.
class LoggingItemRenderer : public ItemFragmentRenderer {
 public:
  LoggingItemRenderer(oFragmentRenderManager* owner, o3dDevice* drawing, std::vector<std::string>* out)
      : ItemFragmentRenderer(owner, drawing), log(out) {}
  void BindLighting(PassLightingSlot* lighting, RenderContext* context) override {
    log->push_back("light " + std::to_string(lighting->Ordinal()));
    ItemFragmentRenderer::BindLighting(lighting, context);
  }
  void BindVariant(MaterialVariant* variant) override {
    log->push_back("variant " + std::to_string(variant->Ordinal()));
    ItemFragmentRenderer::BindVariant(variant);
  }
  // The entry is written after the attempt so that it can carry the result. With failApply set,
  // the base class is not called at all.
  bool ApplyPass(uint32_t pass) override {
    const bool ok = failApply ? false : ItemFragmentRenderer::ApplyPass(pass);
    log->push_back("apply " + std::to_string(pass) + (ok ? "" : " failed"));
    return ok;
  }
  std::vector<std::string>* log;
  bool failApply = false;
};

class LoggingItem : public RenderItem {
 public:
  LoggingItem(ItemFragmentRenderer* owner, FragmentMaterial* material, std::string itemName,
              std::vector<std::string>* out)
      : RenderItem(owner, FragmentMaterialHandle(material), nullptr, nullptr), name(std::move(itemName)), log(out) {}
  // Returning true asks the renderer to apply the pass again for this item even if it is still
  // applied.
  bool PreDraw(RenderContext*) override { return again; }
  void BeginDraw(RenderContext*) override { log->push_back(name + " begin"); }
  void Draw(RenderContext*) override { log->push_back(name + " draw"); }
  void EndDraw(RenderContext*) override { log->push_back(name + " end"); }
  std::string name;
  std::vector<std::string>* log;
  bool again = false;
};

class ItemRendererTest : public material_test::MaterialTest {
 protected:
  // Slot of the pass kind; an item takes part in it when bit 3 of its submission mask is set.
  static constexpr uint32_t kMain = 3;

  void SetUp() override {
    MaterialTest::SetUp();
    // A pass kind of three layers; layer 0 is depth sorted.
    static const char* const kNames[] = {"HDR"};
    main = std::make_unique<PassKind>(manager.get(), "Main", kMain, 3, 1, kNames, 1);
    for (uint32_t l = 0; l < 3; ++l) mainLayers.push_back(std::make_unique<RenderLayer>(main.get(), "", l, 0, l == 0));
    renderer = std::make_unique<LoggingItemRenderer>(manager.get(), device, &log);
    ASSERT_TRUE(renderer->Initialise());
    camera.transform.translation = oVector4(0, 0, 0, 1);
    scene = std::make_unique<FragmentScene>(manager.get(), manager->Pipelines()[0], &camera);
  }
  // Items go first, since they hold references to environments and point to the renderer. The
  // layers go before their pass kind, and the base class, whose manager all of these were built
  // with, is torn down last.
  void TearDown() override {
    items.clear();
    for (LightingEnvironment* e : environments) e->Release();
    environments.clear();
    scene.reset();
    renderer.reset();
    mainLayers.clear();
    main.reset();
    MaterialTest::TearDown();
  }
  // The running number gives each hull a different gloss value, so two hulls in the same layer are
  // different materials and get separate variants.
  FragmentMaterial* Hull(int32_t layer) {
    MaterialDescription s;
    s.effect = "StandInHull";
    s.values = {{"pRenderLayer", 5, Raw<int32_t>({layer})}, {"c_gloss", 0, Raw<float>({static_cast<float>(hulls++)})}};
    return Material(s);
  }
  LightingEnvironment* Environment() {
    auto* e = new LightingEnvironment(manager.get());
    e->CreatePassSlot(main.get())->Release();  // the environment holds the slot
    environments.push_back(e);
    return e;
  }
  // The environment is set before the item is submitted. Passing null is allowed and leaves the
  // item without lighting.
  LoggingItem* Item(const std::string& name, FragmentMaterial* material, LightingEnvironment* environment,
                    uint32_t mask = 1u << kMain) {
    items.push_back(std::make_unique<LoggingItem>(renderer.get(), material, name, &log));
    LoggingItem* item = items.back().get();
    item->SetLightingEnvironment(environment);
    renderer->Submit(scene.get(), item, mask);
    return item;
  }
  // One view of the main pass kind: preparation, every layer, end of view.
  void DrawView() {
    oFragmentPipelineThreadManager* threads = manager->Pipelines()[0]->ThreadManager();
    // The log then holds this one view, without entries from an earlier one.
    log.clear();
    manager->BeginView(scene.get(), main.get(), threads);
    for (auto& layer : mainLayers) {
      log.push_back("layer " + std::to_string(layer->index));
      manager->DrawLayer(layer.get(), threads);
    }
    manager->EndView();
  }
  // Returns the log entries that end in the given text, in log order. The length is tested first
  // because the subtraction of sizes would wrap for an entry shorter than the suffix.
  std::vector<std::string> Only(const char* suffix) const {
    std::vector<std::string> out;
    const std::string end(suffix);
    for (const std::string& s : log) {
      if (s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0) out.push_back(s);
    }
    return out;
  }

  std::unique_ptr<PassKind> main;
  std::vector<std::unique_ptr<RenderLayer>> mainLayers;
  std::unique_ptr<LoggingItemRenderer> renderer;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::vector<std::unique_ptr<LoggingItem>> items;
  std::vector<LightingEnvironment*> environments;
  std::vector<std::string> log;
  int hulls = 0;
};

TEST_F(ItemRendererTest, ItemsDrawByLayerThenLightingSlotThenVariantAndRebindOnlyOnChange) {
  FragmentMaterial* a = Hull(1);
  FragmentMaterial* b = Hull(1);
  FragmentMaterial* late = Hull(2);
  LightingEnvironment* e0 = Environment();
  LightingEnvironment* e1 = Environment();
  renderer->BeginSubmission();
  // The submission order is mixed, so the drawn order has to come from the keys. As (layer, light,
  // variant) they are b0 (1,0,0), a0 (1,0,1), b1 (1,1,0), a1 (1,1,1) and late (2,0,0).
  Item("late", late, e0);
  Item("b1", b, e1);
  Item("a1", a, e1);
  Item("b0", b, e0);
  Item("a0", a, e0);
  Item("a0'", a, e0);
  Item("masked", a, e0, 1u << 2);  // not in this pass kind
  Item("dark", a, nullptr);        // no environment
  renderer->EndSubmission();
  manager->BeginFrame();
  DrawView();
  // b's variant was made first (ordinal 0), a's second; a0 and a0' share
  // slot and variant, so nothing is bound between them and pass 0 is
  // applied again only because pass 1 was left applied.
  auto drawn = [](const std::string& n) {
    // The variant has two passes: begin follows the first apply, the item is drawn once per pass,
    // and end closes the second.
    return std::vector<std::string>{"apply 0", n + " begin", n + " draw", "apply 1", n + " draw", n + " end"};
  };
  std::vector<std::string> expected = {"layer 0", "layer 1", "light 0", "variant 0"};
  auto add = [&](const std::vector<std::string>& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  add(drawn("b0"));
  add({"variant 1"});
  add(drawn("a0"));
  add(drawn("a0'"));
  add({"light 1", "variant 0"});
  add(drawn("b1"));
  add({"variant 1"});
  add(drawn("a1"));
  // Variant numbers start again in each layer, so the hull of layer 2 is also variant 0.
  add({"layer 2", "light 0", "variant 0"});
  add(drawn("late"));
  EXPECT_EQ(log, expected);
  EXPECT_EQ(renderer->layerMask, (1u << 1) | (1u << 2));
  // The count includes the two items that were not drawn, because items are counted when they
  // exist and not when they are drawn.
  EXPECT_EQ(renderer->itemCount, 8u);
  manager->EndFrame();
}

TEST_F(ItemRendererTest, PassZeroStaysAppliedUnlessAnItemAsksOrApplyingFails) {
  FragmentMaterial* a = Hull(1);
  LightingEnvironment* e = Environment();
  renderer->BeginSubmission();
  LoggingItem* first = Item("first", a, e);
  LoggingItem* second = Item("second", a, e);
  LoggingItem* third = Item("third", a, e);
  renderer->EndSubmission();
  // A single-pass variant keeps pass 0 applied between items; an item whose
  // PreDraw asks gets it applied again.
  MaterialVariant* variant = first->materialInstance->Variant(kMain);
  ASSERT_NE(variant, nullptr);
  // Overrides the count for this test; the last line of the test sets it back to 2.
  variant->passCount = 1;
  second->again = true;
  manager->BeginFrame();
  DrawView();
  EXPECT_EQ(Only(" draw"), (std::vector<std::string>{"first draw", "second draw", "third draw"}));
  std::vector<std::string> applies;
  for (const std::string& s : log) {
    if (s.rfind("apply", 0) == 0) applies.push_back(s);
  }
  // Three items need two applies: one for the first and one because the second asks. The third
  // draws with the pass left applied.
  EXPECT_EQ(applies, (std::vector<std::string>{"apply 0", "apply 0"}));
  // When applying fails the items are skipped.
  renderer->failApply = true;
  second->again = false;
  DrawView();
  EXPECT_TRUE(Only(" draw").empty());
  // A failed apply does not count as applied, so each of the three items tries again.
  EXPECT_EQ(Only(" failed").size(), 3u);
  (void)third;
  manager->EndFrame();
  variant->passCount = 2;
}

TEST_F(ItemRendererTest, ASinglePassKindOfOneSlotKeepsSubmissionOrderAndReleasingTwiceCountsOnce) {
  // One variant, one lighting slot, one layer: V × L × S = 1.
  static const char* const kNames[] = {"HDR"};
  // This pass kind is a local in slot 4, so its items are submitted with bit 4 instead of the
  // default mask.
  PassKind single(manager.get(), "Single", 4, 1, 1, kNames, 1);
  RenderLayer only(&single, "", 0, 0, false);
  FragmentMaterial* a = Hull(0);
  auto* environment = new LightingEnvironment(manager.get());
  environment->CreatePassSlot(&single)->Release();
  environments.push_back(environment);
  renderer->BeginSubmission();
  for (const char* name : {"one", "two", "three", "four"}) Item(name, a, environment, 1u << 4);
  renderer->EndSubmission();
  manager->BeginFrame();
  // With a product of 1 all items share one key, and submission order is the only order left to
  // keep.
  ASSERT_EQ(single.maxVariantsPerLayer * single.numberedLightingSlots * single.numberedLayers, 1u);
  oFragmentPipelineThreadManager* threads = manager->Pipelines()[0]->ThreadManager();
  log.clear();
  manager->BeginView(scene.get(), &single, threads);
  manager->DrawLayer(&only, threads);
  manager->EndView();
  EXPECT_EQ(Only(" begin"), (std::vector<std::string>{"one begin", "two begin", "three begin", "four begin"}));
  manager->EndFrame();
  items.clear();
  // End-frame released the items; a second release in the frame counts nothing.
  const uint32_t generation = renderer->generation;
  renderer->ReleaseFrameItems();
  EXPECT_EQ(renderer->generation, generation);
  renderer->BeginSubmission();
  renderer->ReleaseFrameItems();
  renderer->ReleaseFrameItems();
  // BeginSubmission allows one more release to count: the first call adds one and the second finds
  // nothing to do.
  EXPECT_EQ(renderer->generation, generation + 1);
  auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(renderer->slot));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->items.Count(), 0u);
  // The environment lives until TearDown, but the pass kind ends with this test, so its slot is
  // taken out of the environment now.
  environment->SetPassSlot(4, nullptr);
}

TEST_F(ItemRendererTest, ALayerWithoutPendingItemsLeavesThemForTheirLayer) {
  FragmentMaterial* late = Hull(2);
  LightingEnvironment* e = Environment();
  renderer->BeginSubmission();
  Item("late", late, e);
  renderer->EndSubmission();
  manager->BeginFrame();
  // Calls the renderer directly, without the manager's BeginView. The result names layer 2 alone,
  // as no item uses another layer.
  EXPECT_EQ(renderer->PrepareItems(scene.get(), main.get()), 1u << 2);
  RenderItem* pending = renderer->pendingItems;
  ASSERT_NE(pending, nullptr);
  RenderContext* drawing = manager->GetRenderContext(true);
  renderer->DrawLayer(scene.get(), main.get(), mainLayers[1].get(), 0, drawing);
  // Drawing layer 1 must leave the list as it was; if it consumed the items, layer 2 would have
  // nothing to draw.
  EXPECT_EQ(renderer->pendingItems, pending);
  EXPECT_TRUE(Only(" draw").empty());
  renderer->DrawLayer(scene.get(), main.get(), mainLayers[2].get(), 0, drawing);
  EXPECT_EQ(renderer->pendingItems, nullptr);
  EXPECT_EQ(renderer->drawingScene, nullptr);
  EXPECT_EQ(Only(" begin"), std::vector<std::string>{"late begin"});
  manager->EndFrame();
}

TEST_F(ItemRendererTest, DepthSortedItemsBecomeFragmentsDrawnBackToFront) {
  FragmentMaterial* glass = Hull(0);
  LightingEnvironment* e = Environment();
  camera.transform = oMatrix44::Identity();  // looking along +z
  // The transform was replaced directly, so the camera is marked dirty for its matrices to be
  // rebuilt before depths are taken.
  camera.dirty = RenderCamera::kDirtyAll;
  renderer->BeginSubmission();
  const float depths[] = {50.0f, 900.0f, 5.0f, 300.0f};
  const char* names[] = {"mid", "far", "near", "farther-mid"};
  for (int i = 0; i < 4; ++i) {
    LoggingItem* item = Item(names[i], glass, e);
    // Depth and radius feed the sort key. Farther items get smaller keys and keys are drawn in
    // ascending order, so the depths come out as 900, 300, 50, 5.
    item->z = depths[i];
    item->radius = 1.0f;
  }
  renderer->EndSubmission();
  manager->BeginFrame();
  DrawView();
  EXPECT_EQ(Only(" begin"), (std::vector<std::string>{"far begin", "farther-mid begin", "mid begin", "near begin"}));
  // One run: the lighting and the variant are bound once.
  EXPECT_EQ(Only("light 0").size(), 1u);
  EXPECT_EQ(renderer->pendingItems, nullptr);
  manager->EndFrame();
}

TEST_F(ItemRendererTest, AVariantMadeAfterTheFramesNumberingWaitsForTheNextFrame) {
  FragmentMaterial* a = Hull(1);
  LightingEnvironment* e = Environment();
  renderer->BeginSubmission();
  Item("old", a, e);
  renderer->EndSubmission();
  manager->BeginFrame();
  // A new variant in the same layer has no ordinal yet: keying it would
  // collide with the numbered ones, so it is left out of this frame.
  Item("new", Hull(1), e);
  DrawView();
  EXPECT_EQ(Only(" begin"), std::vector<std::string>{"old begin"});
  manager->EndFrame();
}

TEST_F(ItemRendererTest, ItemsCountThemselvesAndHoldTheirEnvironment) {
  FragmentMaterial* a = Hull(1);
  LightingEnvironment* e = Environment();
  {
    LoggingItem item(renderer.get(), a, "x", &log);
    // The item counts from its construction; it has not been submitted.
    EXPECT_EQ(renderer->itemCount, 1u);
    ASSERT_NE(item.materialInstance, nullptr);
    EXPECT_NE(item.materialInstance->Variant(kMain), nullptr);
    item.SetLightingEnvironment(e);
    // One reference is the fixture's and the other is the item's. The item's destructor gives its
    // own back, which leaves 1 after the block.
    EXPECT_EQ(e->refCount, 2);
    item.SetLightingEnvironment(e);  // the same again stays alive
    EXPECT_EQ(e->refCount, 2);
  }
  EXPECT_EQ(renderer->itemCount, 0u);
  EXPECT_EQ(e->refCount, 1);
}

}  // namespace
