// The galaxy backdrop's renderer: one record per view, made and dropped with
// the scenes; the frame's reset; the value a view answers; the draw's
// conditions and its one full-screen quad on the recording device.
#include "engine/graphics/galaxy_background_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/graphics/galaxy_background_kernel.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/engine/renderer/material_test_support.h"

namespace galaxy_background_renderer_test {
namespace {

using o3dx_test::Param;

// The base fixture supplies the manager, the device with its recorder, the effects and the lit
// pass with its layers; this class adds a backdrop effect and a camera.
class GalaxyBackgroundRendererTest : public material_test::MaterialTest {
 protected:
  // Makes a small effect with the nebula texture and the two scale parameters the renderer sets,
  // so a test can read back from the effect what DrawLayer wrote.
  o3dxEffect* Backdrop() {
    o3dx_test::EffectDescription e = o3dx_test::SimpleEffect("Backdrop");
    e.params.push_back(Param("c_nebulaTexture", 10));
    for (const char* name : {"p_nebulaAlphaScale", "p_backgroundScale"}) e.params.push_back(Param(name, 7));
    return LoadOne(e);
  }
  RenderCamera camera;
};

TEST_F(GalaxyBackgroundRendererTest, EveryViewGetsOneRecordThatLivesAsLongAsItsScene) {
  // Made before the renderer, so its record can only come from the constructor going through the
  // scenes the manager already has.
  auto first = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
  GalaxyBackgroundRenderer renderer(manager.get(), nullptr);
  ASSERT_GE(renderer.slot, 0);
  // A scene that existed before the renderer and one made after it.
  auto second = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
  EXPECT_EQ(renderer.ViewCount(), 2u);
  GalaxyBackgroundView* record = renderer.ViewRecord(first.get());
  ASSERT_NE(record, nullptr);
  // The scene holds the record in its node table under the renderer's slot, and the record points
  // back to the scene.
  EXPECT_EQ(first->RendererNode(renderer.slot), record);
  EXPECT_EQ(record->Scene(), first.get());
  EXPECT_EQ(record->present, 0u);
  EXPECT_EQ(record->settings.Texture(), nullptr) << "default settings";
  EXPECT_FLOAT_EQ(record->settings.nebulaAlphaScale, 0.36f);

  // Telling it twice about a scene makes no second record.
  renderer.OnSceneAdded(first.get());
  EXPECT_EQ(renderer.ViewCount(), 2u);
  // Destroying a scene drops its record too, so a record pointer must not be used after its scene
  // is gone.
  first.reset();
  EXPECT_EQ(renderer.ViewCount(), 1u);
  EXPECT_NE(renderer.ViewRecord(second.get()), nullptr);
}

TEST_F(GalaxyBackgroundRendererTest, ThePresentRecordsValueWordIsTheViewsAnswerUntilTheReset) {
  FragmentScene scene(manager.get(), nullptr, &camera);
  GalaxyBackgroundRenderer renderer(manager.get(), nullptr);
  GalaxyBackgroundView* record = renderer.ViewRecord(&scene);
  ASSERT_NE(record, nullptr);
  // Set while present is still 0: the value word alone is not enough for an answer.
  record->valueWord = 0x18;
  EXPECT_EQ(renderer.PrepareItems(&scene, lit.get()), 0u) << "not present";
  record->present = 1;
  EXPECT_EQ(renderer.PrepareItems(&scene, lit.get()), 0x18u);
  EXPECT_EQ(renderer.PrepareItems(nullptr, lit.get()), 0u);
  // Without a value word (no model provider gave one) a backdrop pass draws
  // it in its first layer; another pass not at all.
  static const char* const kNames[] = {"Depth"};
  PassKind plain(manager.get(), "Plain", 3, 4, 2, kNames, 1);
  // A zero value word does not mean that nothing is drawn. The record is still present, so the
  // pass kind decides: the lit pass answers 1, while the plain pass and a null pass answer 0.
  record->valueWord = 0;
  EXPECT_EQ(renderer.PrepareItems(&scene, lit.get()), 1u);
  EXPECT_EQ(renderer.PrepareItems(&scene, &plain), 0u);
  EXPECT_EQ(renderer.PrepareItems(&scene, nullptr), 0u);
  // Put back so that the reset below has a nonzero word to clear.
  record->valueWord = 0x18;

  // status[1] is 1 only between BeginSubmission and EndSubmission. status[0] is a separate mark
  // that ReleaseFrameItems sets to 1.
  renderer.BeginSubmission();
  EXPECT_EQ(renderer.status[0], 0);
  EXPECT_EQ(renderer.status[1], 1);
  renderer.EndSubmission();
  EXPECT_EQ(renderer.status[1], 0);
  // The reset clears present and the value word but keeps the record itself, which is why the
  // pointer taken at the start can still be read.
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
  // The quad renderer is handed in and has to outlive this renderer; being declared first, it is
  // destroyed after it.
  GalaxyBackgroundRenderer renderer(manager.get(), effect, &quads);
  FragmentScene scene(manager.get(), nullptr, &camera);
  FragmentScene other(manager.get(), nullptr, &camera);
  static const char* const kNames[] = {"Depth"};
  PassKind plain(manager.get(), "Plain", 3, 4, 2, kNames, 1);
  RenderContext renderContext(manager.get(), device, true, 0);
  BindSimplePipeline();
  o3dTexture* nebula = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 4, 1, 0));
  renderer.ViewRecord(&scene)->settings.SetTexture(nebula);
  // Counts only under the brightness override, where it scales both values: 0.36 x 0.5 = 0.18 for
  // the alpha and 1.0 x 0.5 = 0.5 for the background. Without the override the first case keeps
  // 0.36 and 1.0.
  renderer.ViewRecord(&scene)->ownBrightness = 0.5f;

  // For a case that draws nothing, alpha and scale are 0, the values written before the call: a
  // skipped draw must leave the effect's parameters alone.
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
    // Both parameters are zeroed for each case. Otherwise the values of the case before would
    // remain, and a draw that set nothing could pass.
    effect->SetFloat(effect->FindParameter("p_backgroundScale"), 0.0f);
    effect->SetFloat(effect->FindParameter("p_nebulaAlphaScale"), 0.0f);
    renderContext.viewFlags = c.viewFlags;
    // The recorder's count runs on through the whole test, so each case compares the difference.
    const uint64_t draws = recorder.Count(sd3d::Call::Draw);
    renderer.DrawLayer(c.view, c.pass, litLayers[0].get(), 0, &renderContext);
    EXPECT_EQ(recorder.Count(sd3d::Call::Draw) - draws, c.draws);
    EXPECT_FLOAT_EQ(FloatAt(effect, "p_nebulaAlphaScale"), c.alpha);
    EXPECT_FLOAT_EQ(FloatAt(effect, "p_backgroundScale"), c.scale);
    if (c.draws != 0) {
      EXPECT_EQ(ObjectAt(effect, "c_nebulaTexture"), nebula);
    }
  }
  // Two of the five cases draw; the renderer's own counter must agree with the recorder and leave
  // the skipped calls out.
  EXPECT_EQ(renderer.Draws(), 2u);
}

TEST_F(GalaxyBackgroundRendererTest, TheRosterEntryDrawsWithTheBuiltInEffectAndARendererWithoutOneDrawsNothing) {
  FragmentScene scene(manager.get(), nullptr, &camera);
  RosterContext roster;
  roster.manager = manager.get();
  // The unique_ptr takes over the entry that Make returns; the renderer inside it goes when the
  // entry does.
  std::unique_ptr<RosterRenderer> entry(GalaxyBackgroundRosterRenderer::Make(roster));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Status(), 1u);
  auto* renderer = static_cast<GalaxyBackgroundRenderer*>(entry->Renderer());
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(renderer->Effect(), nullptr) << "\"GalaxyBackground\" is built into the program";
  // Serves the same scene as the roster's renderer but has a record of its own. Both get the same
  // nebula below, so the effect is the only thing that can explain why one draws and the other
  // does not.
  GalaxyBackgroundRenderer bare(manager.get(), nullptr);
  o3dTexture* nebula = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 4, 1, 0));
  for (GalaxyBackgroundRenderer* r : {renderer, &bare}) r->ViewRecord(&scene)->settings.SetTexture(nebula);
  RenderContext renderContext(manager.get(), device, true, 0);
  uint64_t draws = recorder.Count(sd3d::Call::Draw);
  bare.DrawLayer(&scene, lit.get(), litLayers[0].get(), 0, &renderContext);
  EXPECT_EQ(recorder.Count(sd3d::Call::Draw), draws) << "no effect";
  renderer->DrawLayer(&scene, lit.get(), litLayers[0].get(), 0, &renderContext);
  EXPECT_EQ(recorder.Count(sd3d::Call::Draw), draws + 1);
  // Leaving the views when it goes: the scene's entry is empty again.
  const int32_t slot = renderer->slot;
  // The slot was copied beforehand because the renderer can no longer be read once the entry is
  // gone.
  entry.reset();
  EXPECT_EQ(scene.RendererNode(slot), nullptr);
  // A context without a manager gives no entry, so a caller of Make has to expect null.
  EXPECT_EQ(GalaxyBackgroundRosterRenderer::Make(RosterContext()), nullptr);
}

// The effect built into the program, drawn by the backdrop renderer into a
// float target: every pixel is the nebula texel the kernel's CPU reference
// picks for it, and the picture turns with the camera and with the
// settings' orientation rows.
TEST_F(GalaxyBackgroundRendererTest, TheBuiltInBackdropDrawsTheNebulaWhereTheKernelsReferenceSays) {
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(GalaxyBackgroundRosterRenderer::kEffectName);
  ASSERT_NE(image, nullptr);
  o3dxEffect* effect = effects->GetEffect(image->bytes, image->size);
  ASSERT_NE(effect, nullptr);
  loaded.push_back(effect);
  QuadRenderer quads(device, effects, nullptr);
  GalaxyBackgroundRenderer renderer(manager.get(), effect, &quads);
  FragmentScene scene(manager.get(), nullptr, &camera);
  RenderContext renderContext(manager.get(), device, true, 0);

  // A nebula whose every texel differs, and a float target.
  constexpr uint32_t kNebulaW = 16, kNebulaH = 8, kW = 24, kH = 12;
  GalaxyBackgroundKernel::NebulaImage nebula;
  nebula.width = kNebulaW;
  nebula.height = kNebulaH;
  for (uint32_t y = 0; y < kNebulaH; ++y) {
    for (uint32_t x = 0; x < kNebulaW; ++x) {
      // The first two channels name the column and the row, so a wrong texel shows up as a wrong
      // colour. Texel (3, 2) holds 3/16 = 0.1875, 2/8 = 0.25, 0.25 + 0.5 x 1 = 0.75 because 3 + 2
      // is odd, and 1 - 3/32 = 0.90625.
      for (float c : {x / 16.0f, y / 8.0f, 0.25f + 0.5f * ((x + y) % 2), 1.0f - x / 32.0f}) nebula.texels.push_back(c);
    }
  }
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_R32G32B32A32f_In32, kNebulaW, kNebulaH, 1, 0));
  ASSERT_NE(texture, nullptr);
  {
    o3dSurface* surface = texture->GetSurface(0, 0);
    const o3dLockedRect r = surface->Lock(nullptr, 3);
    ASSERT_NE(r.bits, nullptr);
    for (uint32_t y = 0; y < kNebulaH; ++y) {
      // Copied row by row because the surface's pitch may be larger than the 16 x 16 = 256 bytes
      // of a packed row.
      std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch, &nebula.texels[size_t{y} * kNebulaW * 4],
                  kNebulaW * 16);
    }
    surface->Unlock();
    surface->Release();
  }
  // The target needs both flags: the renderer draws into it and the test then locks it to read the
  // pixels.
  o3dTexture* target = Keep(
      device->CreateTexture(o3dFormat_R32G32B32A32f_In32, kW, kH, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  ASSERT_NE(target, nullptr);
  o3dSurface* targetSurface = target->GetSurface(0, 0);
  context->SetRenderTarget(0, targetSurface);
  // Covers the whole target, so that pixel (x, y) here is the same pixel the reference works out
  // from kW and kH.
  const o3dViewport viewport{0, 0, kW, kH, 0.0f, 1.0f};
  context->SetViewport(&viewport);

  GalaxyBackgroundView* record = renderer.ViewRecord(&scene);
  ASSERT_NE(record, nullptr);
  record->settings.SetTexture(texture);
  // Channels 0 and 2 get different factors, so a mix-up of the two would show in the compared
  // pixels.
  record->settings.nebulaColourScale[0] = 0.5f;
  record->settings.nebulaColourScale[2] = 2.0f;
  camera.fieldOfView = 1.2f;
  camera.aspectRatio = static_cast<float>(kW) / kH;

  struct Case {
    const char* what;
    oVector4 lookAt;
    float yaw;  // of the settings' orientation, about y
  };
  const Case cases[] = {
      {"looking ahead", oVector4(0, 0, 1, 1), 0.0f},
      {"looking up and to the side", oVector4(1, 2, -1, 1), 0.0f},
      {"the backdrop turned", oVector4(0, 0, 1, 1), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera.LookAt(c.lookAt);
    // At yaw 0 these are plain identity rows. At yaw 1 they are about (0.54, 0, -0.84) and (0.84,
    // 0, 0.54). Row 1 is left alone since a turn about y does not change it, and writing both rows
    // in every case keeps one case's turn out of the next.
    const float cy = std::cos(c.yaw), sy = std::sin(c.yaw);
    record->settings.rows[0] = oVector4(cy, 0, -sy, 0);
    record->settings.rows[2] = oVector4(sy, 0, cy, 0);
    renderer.DrawLayer(&scene, lit.get(), litLayers[0].get(), 0, &renderContext);

    float matrix[16];
    const oMatrix44 inverse =
        GalaxyBackgroundParams::InverseViewProjection(record->settings, camera.view, camera.projection);
    // Row r goes to elements 4r to 4r + 3, the flat layout handed to both kernel functions below.
    for (int r = 0; r < 4; ++r) inverse.Row(r).Store(matrix + 4 * r);
    if (c.yaw == 0.0f) {
      // Unturned, the middle of the picture looks where the camera does.
      float middle[3];
      ASSERT_TRUE(GalaxyBackgroundKernel::PixelDirection(matrix, 0.5f, 0.5f, middle));
      // The look-at point is taken as a direction from the origin: (1, 2, -1) has length sqrt(6)
      // and becomes about (0.41, 0.82, -0.41). Its w of 1 is cleared first, so that only x, y and
      // z count.
      const oVector4 ahead = Normalise3(ClearW(c.lookAt));
      EXPECT_NEAR(middle[0], ahead.x(), 1e-4f);
      EXPECT_NEAR(middle[1], ahead.y(), 1e-4f);
      EXPECT_NEAR(middle[2], ahead.z(), 1e-4f);
    }
    const o3dLockedRect r = targetSurface->Lock(nullptr, 1);
    ASSERT_NE(r.bits, nullptr);
    uint32_t compared = 0, mismatches = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        float expected[4], margin = 0.0f;
        // 0.36 is the default alpha scale, which this test leaves unchanged; the colour scale is
        // the one set on the record above. If that default changes, this number has to follow.
        EXPECT_TRUE(GalaxyBackgroundKernel::ReferencePixel(matrix, record->settings.nebulaColourScale, 0.36f, nebula, x,
                                                           y, kW, kH, expected, &margin));
        if (margin < 1e-3f) continue;  // on a texel edge: either texel may be right
        ++compared;
        // The pitch is in bytes, so the row is found on a byte pointer; only then does 4 * x step
        // over four floats for each pixel.
        const float* got =
            reinterpret_cast<const float*>(static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch) + 4 * x;
        for (int i = 0; i < 4; ++i) {
          if (std::fabs(got[i] - expected[i]) <= 1e-5f) continue;
          // Every mismatch is counted but only the first is printed, as a wrong picture could
          // otherwise report up to 24 x 12 x 4 = 1152 lines.
          if (mismatches++ == 0) ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << i << ": " << got[i];
        }
      }
    }
    // Unlocked before the next case draws into the same surface.
    targetSurface->Unlock();
    EXPECT_EQ(mismatches, 0u);
    // Guards the skipping of edge pixels: of 288 pixels more than 288 x 9 / 10 = 259 must have
    // been compared, so the test cannot pass by skipping nearly all of them.
    EXPECT_GT(compared, kW * kH * 9 / 10);
  }
  // Unbound before the test gives up its reference, so the context is not left with this target
  // for whatever runs next.
  context->SetRenderTarget(0, nullptr);
  targetSurface->Release();
  EXPECT_EQ(renderer.Draws(), 3u);
}

}  // namespace
}  // namespace galaxy_background_renderer_test
