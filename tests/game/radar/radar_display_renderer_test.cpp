// The radar display renderer on the recording device: its device objects
// (the thirteen shapes' buffers of the sizes their geometry gives, the
// sphere's indices) and the built-in effects, records made per view on
// submit, the draws of a gathered view (one per list; the plane's only with
// its textures), a source's content
// gone once it is detached, and views never submitted drawing nothing.
#include "game/radar/radar_display_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "game/radar/radar_view_record.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/view_fixture.h"

namespace radar_display_renderer_test {
namespace {

class RadarDisplayRendererTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    kind = Kind(4, 2);
    for (auto& scene : scenes) scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
    renderer = std::make_unique<RadarDisplayRenderer>(manager.get(), layers[1].get());
  }
  void Teardown() override {
    renderer.reset();
    for (auto& scene : scenes) scene.reset();
    ViewTest::Teardown();
  }
  // The draws of one layer draw: quads go through the quad indices (a quad
  // draw of no instance is a plain indexed draw), the player's triangles
  // and the sphere through their instanced forms.
  std::vector<std::string> Draw(FragmentScene* scene) {
    const uint64_t mark = recorder.Mark();
    renderer->DrawLayer(scene, kind, layers[1].get(), 0, manager->GetRenderContext(true));
    return recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced, sd3d::Call::DrawInstanced, sd3d::Call::DrawIndexed});
  }

  PassKind* kind = nullptr;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scenes[2];
  std::unique_ptr<RadarDisplayRenderer> renderer;
};

TEST_F(RadarDisplayRendererTest, DeviceObjectsHoldEveryShapeAndTheEffectsAreBuiltIn) {
  ASSERT_TRUE(renderer->Initialise());
  struct Case {
    RadarDisplayRenderer::Shape shape;
    uint32_t vertices;
  };
  const Case cases[] = {
      {RadarDisplayRenderer::kPlane, 4},          {RadarDisplayRenderer::kCube, 72},
      {RadarDisplayRenderer::kHollowCube, 48},    {RadarDisplayRenderer::kPyramid, 60},
      {RadarDisplayRenderer::kHollowPyramid, 40}, {RadarDisplayRenderer::kPlayer, 9},
      {RadarDisplayRenderer::kSilhouette, 4},     {RadarDisplayRenderer::kRangeIndicator, 4},
      {RadarDisplayRenderer::kSphere, 1272},      {RadarDisplayRenderer::kSupercruiseOverlay, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RadarDisplayRenderer::kShapeBufferNames[c.shape]);
    ASSERT_NE(renderer->ShapeBuffer(c.shape), nullptr);
    EXPECT_EQ(renderer->ShapeBuffer(c.shape)->Count(), c.vertices);
  }
  ASSERT_NE(renderer->SphereIndices(), nullptr);
  EXPECT_EQ(renderer->SphereIndices()->Count(), 3840u);
  // The plane's first vertex: (u, v, x, z) = (0, 1, -1, -1).
  const auto* plane = static_cast<const float*>(renderer->ShapeBuffer(RadarDisplayRenderer::kPlane)->Lock(0, 4, 0));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane[1], 1.0f);
  EXPECT_EQ(plane[2], -1.0f);
  o3dStreamBuffer::Unlock(renderer->ShapeBuffer(RadarDisplayRenderer::kPlane), 0);
  for (uint32_t i = 0; i < RadarDisplayRenderer::kEffectCount; ++i) {
    SCOPED_TRACE(RadarDisplayRenderer::kEffectNames[i]);
    EXPECT_NE(renderer->EffectOf(i).effect, nullptr);
    EXPECT_GE(renderer->EffectOf(i).technique, 0);
    EXPECT_NE(renderer->EffectOf(i).constants[0], nullptr) << "c_viewProjectionMatrix";
  }
  EXPECT_TRUE(renderer->Initialise()) << "nothing is made twice";
}

TEST_F(RadarDisplayRendererTest, AGatheredViewDrawsOncePerListAndADetachedSourceLeavesIt) {
  ASSERT_TRUE(renderer->Initialise());
  RadarDisplaySource source;
  RadarDisplayEntry cube = RadarEntryTemplate();
  cube.symbolKind = 0;
  cube.stalkKind = 0;
  source.AddEntry(cube);

  renderer->Submit(scenes[0].get(), &source);
  EXPECT_EQ(renderer->RecordOf(scenes[0].get()), nullptr) << "an unattached source submits nothing";
  renderer->AttachSource(&source);
  renderer->BeginSubmission();
  renderer->Submit(scenes[0].get(), &source);
  ASSERT_NE(renderer->RecordOf(scenes[0].get()), nullptr);
  EXPECT_EQ(renderer->PrepareItems(scenes[0].get(), kind), layers[1]->mask);
  EXPECT_EQ(renderer->PrepareItems(scenes[1].get(), kind), 0u) << "never submitted";
  EXPECT_TRUE(Draw(scenes[1].get()).empty());

  // Without its two textures the plane's effect draws nothing (an empty
  // texture slot): stalks, cubes, players and range indicators.
  EXPECT_EQ(Draw(scenes[0].get()).size(), 4u);
  // With them, planes first: five draws.
  o3dTexture* texture = device->CreateTexture(o3dFormat_R8G8B8A8un_In32, 2, 2, 1, 0);
  ASSERT_NE(texture, nullptr);
  RadarSourceBatch* batch = renderer->RecordOf(scenes[0].get())->BatchOf(source);
  ASSERT_NE(batch, nullptr);
  batch->textures[0] = batch->textures[1] = texture;
  renderer->BeginSubmission();
  renderer->Submit(scenes[0].get(), &source);
  const std::vector<std::string> draws = Draw(scenes[0].get());
  EXPECT_EQ(draws.size(), 5u);
  EXPECT_EQ(draws[0].rfind("DrawIndexedInstanced(6, 2,", 0), 0u) << draws[0] << ": two planes";

  renderer->DetachSource(&source);
  renderer->BeginSubmission();
  renderer->Submit(scenes[0].get(), &source);
  EXPECT_EQ(renderer->PrepareItems(scenes[0].get(), kind), 0u) << "its content is gone";
  EXPECT_EQ(Draw(scenes[0].get()).size(), 2u) << "the players and range indicators always draw";
  texture->Release();
}

}  // namespace
}  // namespace radar_display_renderer_test
