// The radar kernels on the recording device under the radar display
// renderer: each stage's register file, as the effect layer fills it from
// the renderer's constants, decodes to the step's constants; and the range
// indicator drawn by the kernels lands where its arc puts it, in its colour.
#include "game/radar/radar_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/radar_draw_steps.h"
#include "game/radar/radar_view_record.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "tests/engine/renderer/view_fixture.h"

namespace radar_kernels_test {
namespace {

constexpr uint32_t kWidth = 800, kHeight = 400;
constexpr float kUp = 20.0f, kDeep = 2.0f, kLift = 0.5f;

class RadarKernelsTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    kind = Kind(4, 2);
    scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
    renderer = std::make_unique<RadarDisplayRenderer>(manager.get(), layers[1].get());
    ASSERT_TRUE(renderer->Initialise());
    target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kWidth, kHeight, kO3dUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->EnsureResource());
    recorder.SetPixelWork(true);
    // Seen from the front and a little above: radar x across the target,
    // y (stretched twentyfold, so the small range indicator spans rows) and
    // z (twice) up it.
    camera.viewProjection = oMatrix44::Identity();
    camera.viewProjection.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
    camera.viewProjection.rows[1] = oVector4(0.0f, kUp, 0.0f, 0.0f);
    camera.viewProjection.rows[2] = oVector4(0.0f, kDeep, 0.001f, 0.0f);
    camera.viewProjection.translation = oVector4(0.0f, kLift, 0.5f, 1.0f);
    camera.dirty &= ~static_cast<uint32_t>(RenderCamera::kDirtyViewProjection);
    const oVector4 identity[4] = {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0),
                                  oVector4(0, 0, 0, 1)};
    source.SetTransform(identity);
    source.sizeScale = 0.5f;
    source.luminanceFactor = 1.0f;
    source.time = 0.4f;
    source.pulseCycle = 2.5f;
    source.pulseSpeed = 7.0f;
    source.firstRangeStep = oVector4(1000.0f, 0.0f, 0.0f, 0.0f);
    source.lastRangeStep = oVector4(4000.0f, 0.0f, 0.0f, 0.0f);
    source.displayRange = source.firstRangeStep;
    renderer->AttachSource(&source);
  }
  void Teardown() override {
    UnregisterRadarKernels();
    renderer->DetachSource(&source);
    o3dDeviceContext* immediate = manager->GetRenderContext(true)->DeviceContext();
    immediate->SetRenderTarget(0, nullptr);
    target->Release();
    renderer.reset();
    scene.reset();
    ViewTest::Teardown();
  }
  // Gathers the source into the view and draws its layer into the cleared
  // target.
  void Draw() {
    renderer->BeginSubmission();
    renderer->Submit(scene.get(), &source);
    ASSERT_NE(renderer->RecordOf(scene.get()), nullptr);
    ASSERT_NE(renderer->PrepareItems(scene.get(), kind), 0u);
    o3dDeviceContext* immediate = manager->GetRenderContext(true)->DeviceContext();
    sd3d::Resource* r = target->Gpu()->resource;
    std::memset(r->SubresourceBytes(0), 0, size_t{r->Layout(0).rowPitch} * kHeight);
    immediate->SetRenderTarget(0, target);
    const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    immediate->SetViewport(&viewport);
    renderer->DrawLayer(scene.get(), kind, layers[1].get(), 0, manager->GetRenderContext(true));
  }
  const uint8_t* Pixel(uint32_t x, uint32_t y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    return r->SubresourceBytes(0) + uint64_t{y} * r->Layout(0).rowPitch + 4u * x;
  }
  // The columns of row y that were drawn: first and last (kWidth when none).
  std::pair<uint32_t, uint32_t> Span(uint32_t y) const {
    uint32_t first = kWidth, last = kWidth;
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (Pixel(x, y)[0] == 0 && Pixel(x, y)[1] == 0) continue;
      if (first == kWidth) first = x;
      last = x;
    }
    return {first, last};
  }

  PassKind* kind = nullptr;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<RadarDisplayRenderer> renderer;
  RadarDisplaySource source;
  o3dSurface* target = nullptr;
};

// Every float of a listed constant as the step set it.
void ExpectListed(const std::vector<RadarRegister>& registers, const RadarEffectConstants& got,
                  const RadarEffectConstants& want) {
  auto vec = [](const oVector4& v, float out[4]) { v.Store(out); };
  for (const RadarRegister& r : registers) {
    SCOPED_TRACE(r.param);
    const std::string name = r.param;
    float a[16] = {}, b[16] = {};
    if (name == "c_viewProjectionMatrix" || name == "c_worldMatrix") {
      const oMatrix44& ma = name == "c_worldMatrix" ? got.worldMatrix : got.viewProjection;
      const oMatrix44& mb = name == "c_worldMatrix" ? want.worldMatrix : want.viewProjection;
      for (int i = 0; i < 4; ++i) vec(ma.Row(i), a + 4 * i), vec(mb.Row(i), b + 4 * i);
    } else if (name == "c_colourMatrix") {
      for (int i = 0; i < 3; ++i) vec(got.colourMatrix[i], a + 4 * i), vec(want.colourMatrix[i], b + 4 * i);
    } else {
      const std::map<std::string, std::pair<float, float>> floats = {
          {"c_pulseCycle", {got.pulseCycle, want.pulseCycle}},    {"c_pulseSpeed", {got.pulseSpeed, want.pulseSpeed}},
          {"c_luminance", {got.luminance, want.luminance}},       {"c_sizeScale", {got.sizeScale, want.sizeScale}},
          {"c_radarRadius", {got.radarRadius, want.radarRadius}},
      };
      const std::map<std::string, std::pair<oVector4, oVector4>> vectors = {
          {"c_cubeScale", {got.cubeScale, want.cubeScale}},
          {"c_stalkScale", {got.stalkScale, want.stalkScale}},
          {"c_thinDashedStalkScale", {got.thinDashedStalkScale, want.thinDashedStalkScale}},
          {"c_radiusScale", {got.radiusScale, want.radiusScale}},
          {"c_playerScale", {got.playerScale, want.playerScale}},
          {"c_rangeIndicatorScale", {got.rangeIndicatorScale, want.rangeIndicatorScale}},
      };
      if (auto f = floats.find(name); f != floats.end()) {
        a[0] = f->second.first, b[0] = f->second.second;
      } else if (auto v = vectors.find(name); v != vectors.end()) {
        vec(v->second.first, a), vec(v->second.second, b);
      } else {
        ADD_FAILURE() << "a constant the test does not know";
      }
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], b[i]) << "float " << i;
  }
}

TEST_F(RadarKernelsTest, EachStagesRegisterFileDecodesToTheConstantsItsStepSet) {
  // One entry of each kind a kernel draws: a cube with a stalk and a
  // silhouette, a thin stalk; players and the range indicator always draw.
  RadarDisplayEntry cube = RadarEntryTemplate();
  cube.symbolKind = 0;
  cube.stalkKind = 0;
  cube.silhouette = 0;
  cube.position[0] = 0.3f;
  cube.position[1] = 0.02f;
  source.AddEntry(cube);
  RadarDisplayEntry thin = RadarEntryTemplate();
  thin.stalkKind = 1;
  thin.position[0] = -0.3f;
  thin.position[1] = 0.02f;
  source.AddEntry(thin);
  renderer->SetBrightness(0.7f);

  const struct {
    RadarKernelEffect effect;
    RadarDrawStep step;
  } cases[] = {
      {RadarKernelEffect::kSymbol, RadarDrawStep::kCubes},
      {RadarKernelEffect::kStalk, RadarDrawStep::kStalks},
      {RadarKernelEffect::kThinStalk, RadarDrawStep::kThinDashedStalks},
      {RadarKernelEffect::kSilhouette, RadarDrawStep::kSilhouettes},
      {RadarKernelEffect::kPlayer, RadarDrawStep::kPlayers},
      {RadarKernelEffect::kRangeIndicator, RadarDrawStep::kRangeIndicators},
  };
  // The vertex stages, read by stand-in vertex kernels; then the pixel
  // stages behind the real vertex kernels.
  for (uint32_t stage = 0; stage < 2; ++stage) {
    SCOPED_TRACE(stage == 0 ? "vertex" : "pixel");
    RegisterRadarKernels();
    std::map<RadarKernelEffect, RadarEffectConstants> seen;
    for (const auto& c : cases) {
      const std::string name = std::string(RadarKernelName(c.effect)) + (stage == 0 ? "_vs" : "_ps");
      const RadarKernelEffect effect = c.effect;
      auto read = [&seen, effect, stage](const sd3d::KernelInputs& inputs) {
        uint32_t size = 0;
        const uint8_t* bytes = inputs.Constants(0, &size);
        seen[effect] = DecodeRadarRegisters(RadarStageRegisters(effect, stage), bytes, size);
      };
      if (stage == 0) {
        sd3d::RegisterTriangleKernel(name, [read](const sd3d::KernelInputs& inputs, const float(*)[4], float(*out)[4]) {
          read(inputs);
          out[0][3] = 1.0f;
        });
      } else {
        sd3d::RegisterPixelKernel(name, [read](const sd3d::KernelInputs& inputs, const float(*)[4], float(*)[4]) {
          read(inputs);
          return false;
        });
      }
    }
    Draw();
    const RadarViewRecord* record = renderer->RecordOf(scene.get());
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(RadarKernelEffectName(c.effect));
      ASSERT_EQ(seen.count(c.effect), 1u) << "not drawn through its kernel";
      const RadarEffectConstants want =
          RadarStepConstants(c.step, renderer->Defaults(), record->values, camera.GetViewProjection());
      ExpectListed(RadarStageRegisters(c.effect, stage), seen[c.effect], want);
    }
  }
}

TEST_F(RadarKernelsTest, TheRangeIndicatorMovesAlongItsArcFromTheFirstStepToTheLast) {
  RegisterRadarKernels();
  renderer->SetBrightness(0.1f);
  struct Case {
    float range;
    float angle;  // radians
  };
  const Case cases[] = {{1000.0f, 4.35f}, {2500.0f, 4.7025f}, {4000.0f, 5.055f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    source.displayRange = oVector4(c.range, 0.0f, 0.0f, 0.0f);
    Draw();
    // The middle row of the indicator (local y -0.013 at scale 0.05, z =
    // sin(angle) x 0.8 x s + s x R x 0.0375), and its centre column: x =
    // cos(angle) x 0.8 x s, twice across.
    const float z = std::sin(c.angle) * 0.4f + 0.5f * 0.645f * 0.0375f;
    const uint32_t row = static_cast<uint32_t>((1.0f - (kLift - 0.013f * kUp + z * kDeep)) * 0.5f * kHeight);
    const float centre = (std::cos(c.angle) * 0.8f * 0.5f * 2.0f + 1.0f) * 0.5f * kWidth;
    const auto [first, last] = Span(row);
    ASSERT_LT(first, kWidth) << "nothing drawn in row " << row;
    EXPECT_NEAR((first + last) * 0.5f, centre, 2.0f);
    EXPECT_LE(last - first, 12u);
    // The record's colour (0.78, 0.43, 0) times L = 8 x 0.1.
    const uint8_t* p = Pixel((first + last) / 2, row);
    EXPECT_NEAR(p[0], 0.78f * 0.8f * 255.0f, 1.5f);
    EXPECT_NEAR(p[1], 0.43f * 0.8f * 255.0f, 1.5f);
    EXPECT_EQ(p[2], 0);
  }
}

}  // namespace
}  // namespace radar_kernels_test
