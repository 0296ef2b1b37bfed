// The text-mesh node's ordering of a view: which submissions take part,
// the order their passes draw them in on the recording device, the flag
// word, and what an empty numbering or the frame's reset leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_node.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_pipeline.h"
#include "tests/engine/renderer/material_test_support.h"

namespace text_mesh_order_test {
namespace {

using material_test::MaterialDescription;
using material_test::Raw;

// A pass kind of three layers (the last depth sorted), the builder's shared buffers, a node over
// them with a lighting environment that has a slot for the pass kind, and
// the render-thread context with its record.
class TextMeshOrderTest : public material_test::MaterialTest {
 protected:
  static constexpr uint32_t kMain = 3;

  void SetUp() override {
    MaterialTest::SetUp();
    static const char* const kNames[] = {"HDR"};
    main = std::make_unique<PassKind>(manager.get(), "Main", kMain, 3, 1, kNames, 1);
    // Layer 2 is depth sorted, so it is numbered first (ordinal 0).
    for (uint32_t l = 0; l < 3; ++l) layers.push_back(std::make_unique<RenderLayer>(main.get(), "", l, 0, l == 2));
    TextMeshBuilderDescription init;
    init.renderer = manager.get();
    init.glyphCapacity = 64;
    builder.Init(init);
    lighting = new LightingEnvironment(manager.get());
    lighting->CreatePassSlot(main.get())->Release();  // the environment holds the slot
    node = std::make_unique<TextMeshNode>(manager.get(), builder.GlyphIndexBuffer(), builder.CubeVertexBuffer(),
                                          builder.CubeIndexBuffer(), nullptr, lighting);
    renderContext = std::make_unique<RenderContext>(manager.get(), device, true, 0);
    ASSERT_NE(node->CreateContextRecord(renderContext.get()), nullptr);
  }
  void TearDown() override {
    node.reset();
    renderContext.reset();
    for (TextMeshDrawable* d : drawables) d->Release();
    drawables.clear();
    if (lighting != nullptr) lighting->Release();
    builder.ReleaseBuffers();
    layers.clear();
    // A test's own pass kind outlives the labels' material variants for it.
    bareLayer.reset();
    barePass.reset();
    main.reset();
    MaterialTest::TearDown();
  }
  FragmentMaterial* Font(int32_t layer) {
    MaterialDescription s;
    s.effect = "StandInHull";
    s.values = {{"pRenderLayer", 5, Raw<int32_t>({layer})}, {"c_gloss", 0, Raw<float>({static_cast<float>(fonts++)})}};
    return Material(s);
  }
  MaterialInstance* Instance(FragmentMaterial* font) {
    if (font == nullptr) return nullptr;
    MaterialInstance* instance = manager->GetMaterialInstance(FragmentMaterialHandle(font), nullptr, nullptr, 0, 0);
    EXPECT_NE(instance, nullptr);
    EXPECT_NE(instance != nullptr ? instance->Variant(kMain) : nullptr, nullptr);
    return instance;
  }
  SingleTextMesh* Single(uint32_t glyphs, FragmentMaterial* font) {
    o3dVertexBuffer* buffer = device->CreateVertexBuffer(builder.SingleLayout(), 4 * glyphs, 0);
    auto* mesh = new SingleTextMesh(TextBounds{0, 0, 1, 1}, buffer, 2 * glyphs, Instance(font));
    mesh->transform = oMatrix44::Identity();
    drawables.push_back(mesh);
    return mesh;
  }
  TextMeshBatch* QuadBatch(uint32_t glyphs, FragmentMaterial* font) {
    o3dVertexBuffer* buffer = device->CreateVertexBuffer(builder.BatchedLayout(), 4 * glyphs, 0);
    auto* batch = new TextMeshBatch(false, oArray<TextBounds>(), buffer, 2 * glyphs, Instance(font));
    batch->transforms.Append(oMatrix44::Identity());
    drawables.push_back(batch);
    return batch;
  }
  // Every layer of the pass kind in turn: the draws each records.
  std::vector<std::vector<std::string>> DrawEveryLayer() {
    std::vector<std::vector<std::string>> out;
    for (auto& layer : layers) {
      const uint64_t mark = recorder.Mark();
      node->Render(renderContext.get(), *layer);
      out.push_back(recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced}));
    }
    return out;
  }

  std::unique_ptr<PassKind> main;
  std::unique_ptr<PassKind> barePass;
  std::unique_ptr<RenderLayer> bareLayer;
  std::vector<std::unique_ptr<RenderLayer>> layers;
  TextMeshBuilder builder;
  LightingEnvironment* lighting = nullptr;
  std::unique_ptr<TextMeshNode> node;
  std::unique_ptr<RenderContext> renderContext;
  std::vector<TextMeshDrawable*> drawables;
  int fonts = 0;
};

TEST_F(TextMeshOrderTest, EachLayerDrawsItsMeshesInVariantOrderAndMeshesWithoutAVariantAreLeftOut) {
  FragmentMaterial* late = Font(2);
  FragmentMaterial* first = Font(1);
  FragmentMaterial* second = Font(1);
  // A layer numbers its variants as they are made: first, then second;
  // the second font's label is submitted before the first's.
  SingleTextMesh* lateLabel = Single(3, late);
  SingleTextMesh* firstLabel = Single(8, first);
  SingleTextMesh* secondLabel = Single(5, second);
  SingleTextMesh* bare = Single(1, nullptr);
  TextMeshBatch* batch = QuadBatch(4, second);
  for (TextMeshDrawable* d : std::vector<TextMeshDrawable*>{lateLabel, secondLabel, bare, batch, firstLabel}) {
    node->Submit(renderContext.get(), d);
  }
  manager->BeginFrame();
  EXPECT_EQ(node->Prepare(renderContext.get(), *main), (1u << 1) | (1u << 2)) << "the masks of layers 1 and 2";
  EXPECT_EQ(node->RecordOf(renderContext.get())->flags, (1u << 1) | (1u << 2));
  EXPECT_EQ(DrawEveryLayer(), (std::vector<std::vector<std::string>>{
                                  {},
                                  {"DrawIndexed(48, 0, 0)", "DrawIndexed(30, 0, 0)", "DrawIndexed(24, 0, 0)"},
                                  {"DrawIndexed(18, 0, 0)"},
                              }))
      << "layer 1: the first font's 16 triangles, then the second's single and its batch; layer 2: the late one";
  // Ordering the view again gives the same draws: each pass moved its
  // cursor, the ordering puts them back.
  node->Prepare(renderContext.get(), *main);
  EXPECT_EQ(DrawEveryLayer()[1].size(), 3u);
  manager->EndFrame();
}

TEST_F(TextMeshOrderTest, WithoutANumberingOrALightingSlotNothingIsOrderedAndEarlierCursorsAreCleared) {
  struct Case {
    const char* what;
    bool bareView;  // a pass kind without lighting slots: no numbering
    bool dropSlot;  // the environment loses its slot for the pass kind
    bool noRecord;  // Prepare for a context without a record
  };
  const Case cases[] = {
      {"a view with an empty numbering", true, false, false},
      {"a lighting environment without a slot for the pass kind", false, true, false},
      {"a context without a record", false, false, true},
  };
  FragmentMaterial* font = Font(1);
  static const char* const kNames[] = {"HDR"};
  barePass = std::make_unique<PassKind>(manager.get(), "Bare", kMain + 1, 1, 1, kNames, 1);
  bareLayer = std::make_unique<RenderLayer>(barePass.get(), "", 0, 0, false);
  node->Submit(renderContext.get(), Single(2, font));
  manager->BeginFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lighting->SetPassSlot(kMain, nullptr);
    lighting->CreatePassSlot(main.get())->Release();
    manager->EndFrame();
    manager->BeginFrame();
    ASSERT_EQ(node->Prepare(renderContext.get(), *main), 1u << 1) << "ordered before";
    if (c.dropSlot) lighting->SetPassSlot(kMain, nullptr);
    RenderContext other(manager.get(), device, true, 0);
    const uint32_t flags =
        c.noRecord ? node->Prepare(&other, *main) : node->Prepare(renderContext.get(), c.bareView ? *barePass : *main);
    EXPECT_EQ(flags, 0u);
    if (c.noRecord) {
      EXPECT_EQ(DrawEveryLayer()[1].size(), 1u) << "the record's own ordering stands";
    } else {
      EXPECT_EQ(node->RecordOf(renderContext.get())->flags, 0u);
      EXPECT_EQ(DrawEveryLayer(), (std::vector<std::vector<std::string>>{{}, {}, {}}));
    }
  }
  manager->EndFrame();
}

TEST_F(TextMeshOrderTest, TheFrameResetReleasesTheSubmissionsAndLeavesNoCursorOnThem) {
  FragmentMaterial* font = Font(1);
  SingleTextMesh* label = Single(8, font);
  node->Submit(renderContext.get(), label);
  manager->BeginFrame();
  ASSERT_NE(node->Prepare(renderContext.get(), *main), 0u);
  EXPECT_EQ(label->RefCount(), 2);
  node->ResetFrame();
  EXPECT_EQ(label->RefCount(), 1) << "the node's reference went with the reset";
  EXPECT_EQ(DrawEveryLayer(), (std::vector<std::vector<std::string>>{{}, {}, {}}))
      << "a pass after the reset finds no entry of the last ordering";
  manager->EndFrame();
}

TEST_F(TextMeshOrderTest, AsTheManagersRendererAViewDrawsTheLabelInTheLayerItsMaterialNames) {
  EXPECT_GE(node->slot, 0) << "registered with the manager";
  FragmentMaterial* font = Font(2);
  SingleTextMesh* label = Single(8, font);
  RenderContext* threadContext = manager->GetRenderContext(true);
  ASSERT_NE(threadContext, nullptr);
  ASSERT_NE(node->CreateContextRecord(threadContext), nullptr);
  node->Submit(threadContext, label);
  RenderCamera camera;
  camera.transform.translation = oVector4(0, 0, 0, 1);
  FragmentScene scene(manager.get(), manager->Pipelines()[0], &camera);
  oFragmentPipelineThreadManager* threads = manager->Pipelines()[0]->ThreadManager();
  manager->BeginFrame();
  manager->BeginView(&scene, main.get(), threads);
  EXPECT_EQ(node->layerMask, 1u << 2) << "the preparation's answer";
  // A post-processing pass drawn before left its own pass number as the
  // current technique, one the label's effect does not have.
  ASSERT_NE(manager->effectSystem, nullptr);
  manager->effectSystem->SetCurrentTechnique(5);
  std::vector<std::vector<std::string>> draws;
  for (auto& layer : layers) {
    const uint64_t mark = recorder.Mark();
    manager->DrawLayer(layer.get(), threads);
    draws.push_back(recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced}));
  }
  manager->EndView();
  EXPECT_EQ(draws, (std::vector<std::vector<std::string>>{{}, {}, {"DrawIndexed(48, 0, 0)"}}))
      << "one indexed draw of 16 triangles, in layer 2";
  manager->EndFrame();
  node->DestroyContextRecord(threadContext);
  EXPECT_EQ(label->RefCount(), 1);
}

// The render thread's context draws the views of every scene: each scene
// that hands labels over has its own record in it, whose labels only that
// scene's views draw; a scene without one draws the context's own record.
TEST_F(TextMeshOrderTest, ScenesSharingTheRenderThreadsContextEachDrawOnlyTheLabelsHandedToThem) {
  FragmentMaterial* font = Font(2);
  SingleTextMesh* first = Single(8, font);
  SingleTextMesh* second = Single(5, font);
  SingleTextMesh* shared = Single(3, font);
  RenderContext* threadContext = manager->GetRenderContext(true);
  ASSERT_NE(threadContext, nullptr);
  RenderCamera camera;
  camera.transform.translation = oVector4(0, 0, 0, 1);
  FragmentScene sceneA(manager.get(), manager->Pipelines()[0], &camera);
  FragmentScene sceneB(manager.get(), manager->Pipelines()[0], &camera);
  FragmentScene sceneC(manager.get(), manager->Pipelines()[0], &camera);
  TextMeshNode::ContextRecord* a = node->CreateContextRecord(threadContext, &sceneA);
  TextMeshNode::ContextRecord* b = node->CreateContextRecord(threadContext, &sceneB);
  TextMeshNode::ContextRecord* own = node->CreateContextRecord(threadContext);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, a) << "one record a scene";
  ASSERT_NE(own, a);
  EXPECT_EQ(node->CreateContextRecord(threadContext, &sceneA), a) << "made once";
  node->Submit(threadContext, first, &sceneA);
  node->Submit(threadContext, second, &sceneB);
  node->Submit(threadContext, shared);
  oFragmentPipelineThreadManager* threads = manager->Pipelines()[0]->ThreadManager();
  const auto drawView = [&](FragmentScene* scene) {
    std::vector<std::string> draws;
    manager->BeginView(scene, main.get(), threads);
    for (auto& layer : layers) {
      const uint64_t mark = recorder.Mark();
      manager->DrawLayer(layer.get(), threads);
      for (const std::string& t : recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced}))
        draws.push_back(t);
    }
    manager->EndView();
    return draws;
  };
  manager->BeginFrame();
  EXPECT_EQ(drawView(&sceneA), std::vector<std::string>{"DrawIndexed(48, 0, 0)"}) << "scene A's label alone";
  EXPECT_EQ(drawView(&sceneB), std::vector<std::string>{"DrawIndexed(30, 0, 0)"}) << "scene B's label alone";
  EXPECT_EQ(drawView(&sceneC), std::vector<std::string>{"DrawIndexed(18, 0, 0)"}) << "the context's own record";
  manager->EndFrame();
  // The context's records go together, each releasing its submissions.
  node->DestroyContextRecord(threadContext);
  const FragmentScene* const scenes[] = {&sceneA, &sceneB, nullptr};
  for (const FragmentScene* scene : scenes) EXPECT_EQ(node->RecordOf(threadContext, scene), nullptr);
  EXPECT_NE(node->RecordOf(renderContext.get()), nullptr) << "another context's record stays";
  for (SingleTextMesh* label : {first, second, shared}) EXPECT_EQ(label->RefCount(), 1);
}

}  // namespace
}  // namespace text_mesh_order_test
