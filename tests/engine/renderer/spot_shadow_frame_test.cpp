// Spot shadows in a played pipeline: the lighting nodes of a G-buffer with
// a spot shadow renderer as their attachment, three shadowed spot lights
// from the scripted provider, and frames played on the stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/gbuffer_layout.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_global_binder.h"
#include "engine/renderer/shader_globals.h"
#include "engine/renderer/spot_light_param_object.h"
#include "engine/renderer/spot_shadow_renderer.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

// What each view's layer loop starts with: the drawing context's
// rasterizer state, the near-clamp global and the viewport.
class SpotPassProbe : public RenderPipelineListener {
 public:
  struct Seen {
    RenderView* view;
    o3dRasterizerState* rasterizer;
    int32_t nearClamp;
    std::vector<uint32_t> viewport;
  };
  explicit SpotPassProbe(oFragmentRenderManager* manager) : manager_(manager) {}
  void OnViewBegin(RenderView*) override {}
  void OnPassBegin(RenderView* view) override {
    o3dDeviceContext* context = o3dDeviceContext::Current();
    const RenderContext* render = manager_->GetRenderContext(true);
    const int32_t clamp =
        render->globalEffect->ReadInt(render->binder->Get(ShaderGlobalBinder::kEnableShadowNearClamp)->handle);
    std::vector<uint32_t> viewport;
    if (context != nullptr) {
      const o3dViewport& v = context->Viewport();
      viewport = {v.x, v.y, v.width, v.height};
    }
    seen.push_back({view, context != nullptr ? context->GetRasterizerState() : nullptr, clamp, viewport});
  }
  void OnViewEnd(RenderView*) override {}
  std::vector<Seen> seen;

 private:
  oFragmentRenderManager* manager_;
};

class SpotShadowFrameTest : public lighting_test::ShadowSceneTest {
 protected:
  void SetUp() override {
    ShadowSceneTest::SetUp();
    settings = new DeferredLightingSettings();
    settings->lightProvider = &provider;
    gbuffer = std::make_unique<renderer_test::TestNode>(pipeline, nullptr, "gbuffer");
    RenderTargetDescription layout;
    GBufferLayout5(&layout, 0);
    layout.width = 64;
    layout.height = 64;
    gbuffer->SetTargetDescription(layout);
    consumer = std::make_unique<renderer_test::TestNode>(pipeline, nullptr, "consumer");
    consumer->SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 0);
    pipeline->SetRoot(consumer.get(), nullptr);
    nodes = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline, renderer.get(), nullptr, scene.get(), 0,
                                                    false, settings);
    nodes->SetTargetSizes(64, 64, o3dFormat_R16G16B16A16f_In16, 0);
    nodes->WireCombined(gbuffer.get(), false);
    nodes->ConnectOutput(consumer.get());
    spots = std::make_unique<SpotShadowRenderer>(pipeline, kind, 256, nodes.get());
    spots->SetSceneCamera(scene->mainCamera);
    // Three shadow casters in front of the camera, each with a rasterizer
    // state of its own (different depth biases).
    lights.reset(new SpotLightParamObject[3]);
    for (int i = 0; i < 3; ++i) {
      lights[i].castsShadows = 1;
      lights[i].farRange = 10.0f;
      lights[i].position = oVector4(10.0f + 5.0f * float(i), 20.0f, 60.0f, 1.0f);
      lights[i].direction = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
      lights[i].SetDepthBias(0.001f * float(i + 1), 1.0f);
      provider.shadowedSpots.push_back(&lights[i]);
      spots->AddLight(&lights[i]);
    }
    probe = std::make_unique<SpotPassProbe>(manager.get());
    pipeline->listener = probe.get();
  }
  void TearDown() override {
    pipeline->listener = nullptr;
    spots.reset();
    nodes.reset();
    consumer.reset();
    gbuffer.reset();
    if (settings != nullptr) settings->Release();
    lights.reset();
    ShadowSceneTest::TearDown();
  }
  void Frame() {
    pipeline->BeginFrame();
    pipeline->Execute();
    pipeline->EndFrame();
  }
  std::vector<RenderNode*> Ordered() const {
    return std::vector<RenderNode*>(pipeline->Graph().ordered.begin(), pipeline->Graph().ordered.end());
  }
  RenderNode* View(uint32_t i) const { return spots->GetEntry(i).view; }

  DeferredLightingSettings* settings = nullptr;
  lighting_test::RecordingLightProvider provider;
  std::unique_ptr<renderer_test::TestNode> gbuffer;
  std::unique_ptr<renderer_test::TestNode> consumer;
  std::unique_ptr<DeferredLightingNodes> nodes;
  std::unique_ptr<SpotShadowRenderer> spots;
  // Made per test: their rasterizer states go before the device.
  std::unique_ptr<SpotLightParamObject[]> lights;
  std::unique_ptr<SpotPassProbe> probe;
};

TEST_F(SpotShadowFrameTest, EachViewDrawsWithItsLightsStateAndTheLightingSeesTheMap) {
  Frame();
  // The chain renders newest first, then the lighting.
  EXPECT_EQ(Ordered(), (std::vector<RenderNode*>{View(2), View(1), View(0), gbuffer.get(), nodes->LightingNode(),
                                                 consumer.get()}));
  ASSERT_EQ(probe->seen.size(), 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t light = 2 - k;
    SCOPED_TRACE(light);
    EXPECT_EQ(probe->seen[k].view, View(light));
    ASSERT_NE(lights[light].rasterizerState, nullptr);
    EXPECT_EQ(probe->seen[k].rasterizer, lights[light].rasterizerState);
    EXPECT_EQ(probe->seen[k].nearClamp, 0);
    // Each view draws into its own tile of the map.
    const RenderNode* v = View(light);
    EXPECT_EQ(probe->seen[k].viewport, std::vector<uint32_t>(v->rect, v->rect + 4));
  }
  // At about 30 units from the camera the three are of level 2: slots 6-8,
  // 32-texel tiles beside (0.75, 0.75) of the 256-texel map.
  std::vector<std::vector<uint32_t>> tiles;
  for (uint32_t i = 0; i < 3; ++i) tiles.push_back(std::vector<uint32_t>(View(i)->rect, View(i)->rect + 4));
  EXPECT_EQ(tiles, (std::vector<std::vector<uint32_t>>{{192, 192, 32, 32}, {192, 224, 32, 32}, {224, 192, 32, 32}}));
  // One shared depth map, readable: each light had it while the lighting
  // drew (the last shadowed spot's texture stays in the effect), and none
  // keeps it after the frame.
  o3dTexture* map = spots->MapTexture();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Format(), 89u);
  EXPECT_EQ(Object(renderer->Effect(), renderer->Param(DeferredLightingRenderer::kSpotLightShadowTexture)), map);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lights[i].shadowTexture, nullptr);
}

TEST_F(SpotShadowFrameTest, RemovingTheMiddleLightKeepsTheOthersRenderingInOrder) {
  Frame();
  RenderNode* first = View(0);
  RenderNode* last = View(2);
  spots->RemoveLight(&lights[1]);
  provider.shadowedSpots = {&lights[0], &lights[2]};
  probe->seen.clear();
  Frame();
  EXPECT_EQ(Ordered(), (std::vector<RenderNode*>{last, first, gbuffer.get(), nodes->LightingNode(), consumer.get()}));
  ASSERT_EQ(probe->seen.size(), 2u);
  EXPECT_EQ(probe->seen[0].view, last);
  EXPECT_EQ(probe->seen[1].view, first);
  // Only the view that renders first clears the map.
  EXPECT_EQ(last->clearFlags, 768u);
  EXPECT_EQ(first->clearFlags, 0u);
  EXPECT_EQ(Object(renderer->Effect(), renderer->Param(DeferredLightingRenderer::kSpotLightShadowTexture)),
            spots->MapTexture());
}

TEST_F(SpotShadowFrameTest, ALightThatStopsCastingShadowsIsNeitherDrawnNorGivenTheMapUntilItCastsAgain) {
  lights[0].castsShadows = 0;
  provider.shadowedSpots = {&lights[1], &lights[2]};
  Frame();
  ASSERT_EQ(probe->seen.size(), 2u);
  EXPECT_EQ(probe->seen[0].view, View(2));
  EXPECT_EQ(probe->seen[1].view, View(1));
  EXPECT_EQ(lights[0].shadowTexture, nullptr);
  EXPECT_EQ(spots->GetEntry(0).view->GetScene()->pending, 0);
  // Casting again: its view and scene are back the next frame.
  lights[0].castsShadows = 1;
  provider.shadowedSpots = {&lights[0], &lights[1], &lights[2]};
  probe->seen.clear();
  Frame();
  ASSERT_EQ(probe->seen.size(), 3u);
  EXPECT_EQ(probe->seen[2].view, View(0));
  EXPECT_EQ(spots->GetEntry(0).view->GetScene()->pending, 1);
}

}  // namespace
