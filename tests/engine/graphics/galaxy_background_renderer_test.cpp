// The galaxy backdrop's renderer: one record per view, made and dropped with
// the scenes; the frame's reset; the value a view answers; the draw's
// conditions and its one full-screen quad on the recording device.
#include "engine/graphics/galaxy_background_renderer.h"

#include <gtest/gtest.h>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/material_test_support.h"

namespace galaxy_background_renderer_test {
namespace {

using o3dx_test::Param;

class GalaxyBackgroundRendererTest : public material_test::MaterialTest {
 protected:
  o3dxEffect* Backdrop() {
    o3dx_test::EffectDescription e = o3dx_test::SimpleEffect("Backdrop");
    e.params.push_back(Param("c_nebulaTexture", 10));
    for (const char* name : {"p_nebulaAlphaScale", "p_backgroundScale"}) e.params.push_back(Param(name, 7));
    return LoadOne(e);
  }
  RenderCamera camera;
};

TEST_F(GalaxyBackgroundRendererTest, EveryViewGetsOneRecordThatLivesAsLongAsItsScene) {
  auto first = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
  GalaxyBackgroundRenderer renderer(manager.get(), nullptr);
  ASSERT_GE(renderer.slot, 0);
  // A scene that existed before the renderer and one made after it.
  auto second = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
  EXPECT_EQ(renderer.ViewCount(), 2u);
  GalaxyBackgroundView* record = renderer.ViewRecord(first.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(first->RendererNode(renderer.slot), record);
  EXPECT_EQ(record->Scene(), first.get());
  EXPECT_EQ(record->present, 0u);
  EXPECT_EQ(record->settings.Texture(), nullptr) << "default settings";
  EXPECT_FLOAT_EQ(record->settings.nebulaAlphaScale, 0.36f);

  // Telling it twice about a scene makes no second record.
  renderer.OnSceneAdded(first.get());
  EXPECT_EQ(renderer.ViewCount(), 2u);
  first.reset();
  EXPECT_EQ(renderer.ViewCount(), 1u);
  EXPECT_NE(renderer.ViewRecord(second.get()), nullptr);
}

TEST_F(GalaxyBackgroundRendererTest, ThePresentRecordsValueWordIsTheViewsAnswerUntilTheReset) {
  FragmentScene scene(manager.get(), nullptr, &camera);
  GalaxyBackgroundRenderer renderer(manager.get(), nullptr);
  GalaxyBackgroundView* record = renderer.ViewRecord(&scene);
  ASSERT_NE(record, nullptr);
  record->valueWord = 0x18;
  EXPECT_EQ(renderer.PrepareItems(&scene, lit.get()), 0u) << "not present";
  record->present = 1;
  EXPECT_EQ(renderer.PrepareItems(&scene, lit.get()), 0x18u);
  EXPECT_EQ(renderer.PrepareItems(nullptr, lit.get()), 0u);

  renderer.BeginSubmission();
  EXPECT_EQ(renderer.status[0], 0);
  EXPECT_EQ(renderer.status[1], 1);
  renderer.EndSubmission();
  EXPECT_EQ(renderer.status[1], 0);
  renderer.ReleaseFrameItems();
  EXPECT_EQ(record->present, 0u);
  EXPECT_EQ(record->valueWord, 0u);
  EXPECT_EQ(renderer.status[0], 1);
  EXPECT_EQ(renderer.PrepareItems(&scene, lit.get()), 0u);
}

TEST_F(GalaxyBackgroundRendererTest, OneQuadIsDrawnInBackdropPassesOfViewsWhoseRecordHasANebula) {
  o3dxEffect* effect = Backdrop();
  ASSERT_NE(effect, nullptr);
  QuadRenderer quads(device, effects, nullptr);
  GalaxyBackgroundRenderer renderer(manager.get(), effect, &quads);
  FragmentScene scene(manager.get(), nullptr, &camera);
  FragmentScene other(manager.get(), nullptr, &camera);
  static const char* const kNames[] = {"Depth"};
  PassKind plain(manager.get(), "Plain", 3, 4, 2, kNames, 1);
  RenderContext renderContext(manager.get(), device, true, 0);
  BindSimplePipeline();
  o3dTexture* nebula = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 4, 1, 0));
  renderer.ViewRecord(&scene)->settings.SetTexture(nebula);
  renderer.ViewRecord(&scene)->ownBrightness = 0.5f;

  struct Case {
    const char* what;
    FragmentScene* view;
    PassKind* pass;
    uint32_t viewFlags;
    uint32_t draws;
    float alpha, scale;
  };
  const Case cases[] = {
      {"a backdrop pass of the view with a nebula", &scene, lit.get(), 0, 1, 0.36f, 1.0f},
      {"the view's own brightness under the override", &scene, lit.get(), GalaxyBackgroundParams::kBrightnessOverride,
       1, 0.18f, 0.5f},
      {"a pass kind without the backdrop flag", &scene, &plain, 0, 0, 0, 0},
      {"a view whose record has no nebula", &other, lit.get(), 0, 0, 0, 0},
      {"no view", nullptr, lit.get(), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    effect->SetFloat(effect->FindParameter("p_backgroundScale"), 0.0f);
    effect->SetFloat(effect->FindParameter("p_nebulaAlphaScale"), 0.0f);
    renderContext.viewFlags = c.viewFlags;
    const uint64_t draws = recorder.Count(sd3d::Call::Draw);
    renderer.DrawLayer(c.view, c.pass, litLayers[0].get(), 0, &renderContext);
    EXPECT_EQ(recorder.Count(sd3d::Call::Draw) - draws, c.draws);
    EXPECT_FLOAT_EQ(FloatAt(effect, "p_nebulaAlphaScale"), c.alpha);
    EXPECT_FLOAT_EQ(FloatAt(effect, "p_backgroundScale"), c.scale);
    if (c.draws != 0) {
      EXPECT_EQ(ObjectAt(effect, "c_nebulaTexture"), nebula);
    }
  }
  EXPECT_EQ(renderer.Draws(), 2u);
}

TEST_F(GalaxyBackgroundRendererTest, WithoutAnEffectNothingIsDrawnAndTheRosterEntryHoldsTheRenderer) {
  FragmentScene scene(manager.get(), nullptr, &camera);
  RosterContext roster;
  roster.manager = manager.get();
  std::unique_ptr<RosterRenderer> entry(GalaxyBackgroundRosterRenderer::Make(roster));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Status(), 1u);
  auto* renderer = static_cast<GalaxyBackgroundRenderer*>(entry->Renderer());
  ASSERT_NE(renderer, nullptr);
  GalaxyBackgroundView* record = renderer->ViewRecord(&scene);
  ASSERT_NE(record, nullptr);
  record->settings.SetTexture(Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 4, 1, 0)));
  RenderContext renderContext(manager.get(), device, true, 0);
  const uint64_t draws = recorder.Count(sd3d::Call::Draw);
  renderer->DrawLayer(&scene, lit.get(), litLayers[0].get(), 0, &renderContext);
  EXPECT_EQ(recorder.Count(sd3d::Call::Draw), draws);
  // Leaving the views when it goes: the scene's entry is empty again.
  const int32_t slot = renderer->slot;
  entry.reset();
  EXPECT_EQ(scene.RendererNode(slot), nullptr);
  EXPECT_EQ(GalaxyBackgroundRosterRenderer::Make(RosterContext()), nullptr);
}

}  // namespace
}  // namespace galaxy_background_renderer_test
