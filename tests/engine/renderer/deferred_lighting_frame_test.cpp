// Deferred lighting end to end on the stand-in: a G-buffer node, the
// lighting nodes with two collected shadows and a consumer in one pipeline,
// lights from the scripted provider, two frames with the volume pass and
// two with the tiled pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/directional_shadow_collector.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/gbuffer_layout.h"
#include "engine/renderer/light_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shadow_tile_views.h"
#include "engine/renderer/spot_light_param_object.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_format.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

using R = DeferredLightingRenderer;

// Builds a pipeline in which a G-buffer node feeds the lighting nodes and a consumer is the root.
// SetUp prepares all but the lighting nodes; a test calls MakeNodes to choose the volume or tiled
// pass and then Frame for each frame.
class LightingFrameTest : public lighting_test::DeferredLightingTest {
 protected:
  // The base SetUp comes first because it makes the manager, device and camera used here. The
  // scene's main and cull cameras both copy the fixture's camera, which is also the centre of the
  // shadow cascades.
  void SetUp() override {
    DeferredLightingTest::SetUp();
    pipeline = new RenderPipeline(manager.get(), device);
    scene = std::make_unique<FragmentScene>(pipeline);
    scene->mainCamera->CopyFrom(camera);
    scene->cullCamera->CopyFrom(camera);
    renderer = std::make_unique<R>(manager.get(), nullptr);
    collector = std::make_unique<DirectionalShadowCollector>(manager.get(), nullptr, nullptr);
    settings = new DeferredLightingSettings();
    settings->lightProvider = &provider;
    settings->shadowBackFaces = 0;
    gbuffer = std::make_unique<renderer_test::TestNode>(pipeline, &log, "gbuffer");
    RenderTargetDescription layout;
    GBufferLayout5(&layout, 0);
    layout.width = 64;
    layout.height = 64;
    gbuffer->SetTargetDescription(layout);
    consumer = std::make_unique<renderer_test::TestNode>(pipeline, &log, "consumer");
    consumer->SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 0);
    pipeline->SetRoot(consumer.get(), nullptr);
    // Two shadow-casting directional lights with four fitted cascades
    // around the camera, an atlas of four tiles.
    for (int l = 0; l < 2; ++l) {
      // The red component is 1 for the first light and 2 for the second, so a test can tell from
      // the colour constant which light was drawn last.
      LightParamObject& d = directional[l];
      d.castsShadows = 1;
      d.colour = oVector4(float(l + 1), 0.5f, 0.25f, 1.0f);
      d.direction = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
      d.atlasLayout = ShadowAtlasLayout{3, 1024};
      d.lastCascade = 3;
      for (int i = 0; i < 4; ++i) {
        d.orientations[i] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
        d.positions[i] = camera.transform.translation;
        // The cascades share a centre and grow outwards: outer half extents of 100, 200, 300 and
        // 400, with inner ones at half of each.
        d.outerHalfExtents[i] = oVector4::Splat(100.0f * float(i + 1));
        d.innerHalfExtents[i] = oVector4::Splat(50.0f * float(i + 1));
      }
      // The provider keeps plain pointers, so the lights stay owned by the fixture.
      provider.directional.push_back(&d);
    }
    // The provider divides by the record size to get its counts: 30 floats at 15 each are two spot
    // lights, 24 at 8 each are three point lights.
    provider.spots.assign(15 * 2, 1.0f);
    provider.points.assign(8 * 3, 1.0f);
    for (SpotLightParamObject& s : shadowedSpots) provider.shadowedSpots.push_back(&s);
  }
  // Users go before what they use: the lighting nodes were given the pipeline, scene, renderer,
  // collector and settings, and the test nodes and scene were built on the pipeline. The base
  // TearDown comes last because it destroys the manager. The null check on the settings covers a
  // SetUp that stopped early.
  void TearDown() override {
    nodes.reset();
    consumer.reset();
    gbuffer.reset();
    scene.reset();
    delete pipeline;
    if (settings != nullptr) settings->Release();
    collector.reset();
    renderer.reset();
    // The lights' cached rasterizer states go before the device.
    for (LightParamObject& d : directional) d.UpdateDepthBiases();
    DeferredLightingTest::TearDown();
  }
  // Allows at most two collected shadows, one for each directional light. It must run before
  // Frame, since it links the G-buffer to the lighting and the lighting to the consumer.
  void MakeNodes(bool tiled) {
    nodes = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline, renderer.get(), collector.get(),
                                                    scene.get(), 2, tiled, settings);
    nodes->SetTargetSizes(64, 64, o3dFormat_R16G16B16A16f_In16, 0);
    nodes->WireCombined(gbuffer.get(), true);
    nodes->ConnectOutput(consumer.get());
  }
  void Frame() {
    pipeline->BeginFrame();
    pipeline->Execute();
    pipeline->EndFrame();
  }
  // Lists the draws made since the mark with this effect's techniques. Draws with other pixel
  // shaders come back as "other" and are dropped, so one mark serves both the collector's and the
  // renderer's effect. An instanced draw gets its count as a suffix, such as " x2".
  std::vector<std::string> Seen(size_t mark, const o3dxEffect* effect) {
    std::vector<std::string> out;
    for (const DrawSeen& d : DrawsSince(mark, effect)) {
      if (d.technique != "other")
        out.push_back(d.technique + (d.instances != 0 ? " x" + std::to_string(d.instances) : ""));
    }
    return out;
  }

  RenderPipeline* pipeline = nullptr;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<R> renderer;
  std::unique_ptr<DirectionalShadowCollector> collector;
  DeferredLightingSettings* settings = nullptr;
  lighting_test::RecordingLightProvider provider;
  std::vector<std::string> log;
  std::unique_ptr<renderer_test::TestNode> gbuffer;
  std::unique_ptr<renderer_test::TestNode> consumer;
  std::unique_ptr<DeferredLightingNodes> nodes;
  LightParamObject directional[2];
  SpotLightParamObject shadowedSpots[2];
};

TEST_F(LightingFrameTest, TwoFramesOfVolumeLightingAfterTheShadowCollection) {
  MakeNodes(false);
  for (int frame = 0; frame < 2; ++frame) {
    // A new mark for each frame makes the second frame prove the same full sequence again, so
    // state left over from the first would show.
    const size_t mark = DrawMark();
    Frame();
    const std::vector<RenderNode*> order(pipeline->Graph().ordered.begin(), pipeline->Graph().ordered.end());
    EXPECT_EQ(order,
              (std::vector<RenderNode*>{gbuffer.get(), nodes->CollectNode(), nodes->LightingNode(), consumer.get()}))
        << frame;
    // Both lights collected, one channel each, before the lighting.
    EXPECT_EQ(Seen(mark, collector->Effect()),
              (std::vector<std::string>{"RenderNestedDirectionalShadowCascades", "RenderDefaultShadow",
                                        "ClearAlreadyWritten", "RenderNestedDirectionalShadowCascades",
                                        "RenderDefaultShadow", "ClearAlreadyWritten"}));
    // The second caster alone with the second channel, the first in the
    // merged pass; two spot and three point light instances; the two
    // shadowed spot lights one by one.
    EXPECT_EQ(Seen(mark, renderer->Effect()),
              (std::vector<std::string>{"RenderDirectionalLight", "RenderCombinedFullscreen",
                                        "RenderStandardSpotLights x2", "RenderShadowedSpotLight",
                                        "RenderShadowedSpotLight", "RenderStandardPointLights x3"}));
    o3dxEffect* e = renderer->Effect();
    // The constants keep the values set last. The merged pass runs after the separate directional
    // draw, so they describe the first light: red is 1 and the mask selects the first channel.
    EXPECT_EQ(Int(e, renderer->Param(R::kNumDirectionalLights)), 1);
    EXPECT_EQ(Int(e, renderer->Param(R::kDirectionalShadowActive)), 1);
    const std::vector<float> colour = Floats(e, renderer->Param(R::kDirectionalLightColour));
    EXPECT_EQ(std::vector<float>(colour.begin(), colour.begin() + 3), (std::vector<float>{1.0f, 0.5f, 0.25f}));
    const std::vector<float> mask = Floats(e, renderer->Param(R::kDirectionalLightShadowCollectMask));
    EXPECT_EQ(std::vector<float>(mask.begin(), mask.begin() + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(nodes->CollectPass()->collected, 0);  // handed to the lighting and cleared
  }
}

TEST_F(LightingFrameTest, TwoFramesOfTiledLightingDispatchOnceEach) {
  std::vector<std::vector<uint8_t>> constants;
  std::vector<std::vector<uint32_t>> groups;
  // The kernel stands in for the tiled shader and copies its constants and group counts, so both
  // frames can be compared after they have run.
  sd3d::RegisterComputeKernel("tiled_lighting", [&](const sd3d::ComputeDispatch& d) {
    uint32_t size = 0;
    const uint8_t* bytes = d.inputs.Constants(0, &size);
    constants.emplace_back(bytes, bytes + size);
    groups.push_back({d.groups[0], d.groups[1], d.groups[2]});
  });
  MakeNodes(true);
  Frame();
  Frame();
  // The kernel refers to this test's local vectors, so it is replaced before the first assertion
  // that could leave the function.
  sd3d::RegisterComputeKernel("tiled_lighting", nullptr);
  ASSERT_EQ(constants.size(), 2u);
  for (size_t f = 0; f < 2; ++f) {
    ASSERT_EQ(constants[f].size(), 432u);
    // The 64 by 64 target gives 4 by 4 groups, so a group covers 16 pixels each way.
    EXPECT_EQ(groups[f], (std::vector<uint32_t>{4, 4, 1}));
    uint32_t words[8];
    // The eight words fill bytes 400 to 431, the end of the 432 bytes asserted above. The spot
    // count is 2, so the two shadowed spot lights are not added to it.
    std::memcpy(words, constants[f].data() + 400, sizeof(words));
    // Points, spots, tubes, directional entries, debug mode.
    EXPECT_EQ(std::vector<uint32_t>(words, words + 5), (std::vector<uint32_t>{3, 2, 0, 2, 0}));
    uint32_t size[4];
    std::memcpy(size, constants[f].data(), sizeof(size));
    EXPECT_EQ(std::vector<uint32_t>(size, size + 4), (std::vector<uint32_t>{64, 64, 4, 4}));
  }
}

TEST_F(LightingFrameTest, ShadowAtlasesRenderBeforeTheCollectionThatSamplesThem) {
  MakeNodes(false);
  // A local object, so it is destroyed before TearDown deletes the pipeline and the nodes it was
  // given.
  ShadowTileViews views(pipeline, manager->CreateShadowPassKind(), nodes.get());
  // Uses 128-pixel tiles instead of the 1024 from SetUp; the four tiles form a square of two by
  // two, hence the atlas width of 256 checked below.
  for (LightParamObject& d : directional) ASSERT_TRUE(views.AddAtlas(&d, ShadowAtlasLayout{3, 128}));
  Frame();
  // Both atlases' four tiles, in tile order, before the collection.
  const std::vector<RenderNode*> order(pipeline->Graph().ordered.begin(), pipeline->Graph().ordered.end());
  // Eight tile views, plus the G-buffer, collection, lighting and consumer nodes.
  ASSERT_EQ(order.size(), 12u);
  // A node missing from the order gets position 12, past the end, so a missing tile view fails the
  // comparison with the collection.
  const auto at = [&](RenderNode* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  for (uint32_t a = 0; a < 2; ++a) {
    for (uint32_t t = 0; t < 4; ++t) {
      EXPECT_LT(at(views.GetTileView(a, t)), at(nodes->CollectNode())) << a << t;
      if (t > 0) {
        // Tiles of one atlas must be direct neighbours, with no other node between them.
        EXPECT_EQ(at(views.GetTileView(a, t)), at(views.GetTileView(a, t - 1)) + 1) << a << t;
      }
    }
  }
  // The collection sampled the atlases themselves (the second light last),
  // with each light's finished layout.
  o3dTexture* second = views.OutputNode(1)->depthTexture;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, views.OutputNode(0)->depthTexture);
  // The effect parameter still holds the texture bound last, which is the second light's.
  EXPECT_EQ(Object(collector->Effect(), collector->Param(DirectionalShadowCollector::kShadowTexture)), second);
  for (const LightParamObject& d : directional) {
    EXPECT_EQ(d.lastCascade, 3);
    EXPECT_EQ(d.atlasSize.x(), 256.0f);
    EXPECT_EQ(d.atlasTexture, nullptr);  // detached at frame end
  }
}

}  // namespace
