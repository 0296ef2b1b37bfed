// The radar kernels on the recording device under the radar display
// renderer: each stage's register file, as the effect layer fills it from
// the renderer's constants, decodes to the step's constants; the range
// indicator drawn by the kernels lands where its arc puts it, in its colour;
// the plane, sphere, bracket and map overlays show what their stages
// compute from their textures, pixel by pixel where the stages give a
// reference.
#include "game/radar/radar_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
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
#include "src/core/o3d/o3d_texture.h"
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
    textures.clear();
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
  // Seen from straight above: radar x across the target, z up it, the
  // radar's edge (s x R = 0.3225) at 258 pixels from the centre across and
  // 129 up.
  void TopDown() {
    camera.viewProjection = oMatrix44::Identity();
    camera.viewProjection.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
    camera.viewProjection.rows[1] = oVector4(0.0f, 0.0f, 0.001f, 0.0f);
    camera.viewProjection.rows[2] = oVector4(0.0f, 2.0f, 0.0f, 0.0f);
    camera.viewProjection.translation = oVector4(0.0f, 0.0f, 0.5f, 1.0f);
  }
  // A float texture of w x h texels, texel (x, y) from `texel`, kept to
  // the end.
  template <typename Texel>
  o3dTexture* Texture(uint32_t w, uint32_t h, Texel texel) {
    o3dTexture* t =
        device->CreateTexture(o3dFormat_R32G32B32A32f_In32, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return nullptr;
    textures.emplace_back(t, [](o3dTexture* p) { p->Release(); });
    o3dSurface* surface = t->GetSurface(0, 0);
    const o3dLockedRect r = surface->Lock(nullptr, 3);
    EXPECT_NE(r.bits, nullptr);
    for (uint32_t y = 0; r.bits != nullptr && y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const std::array<float, 4> c = texel(x, y);
        std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch + 16 * x, c.data(), 16);
      }
    }
    if (r.bits != nullptr) surface->Unlock();
    surface->Release();
    return t;
  }
  // The batch's textures by slot (0 diffuse, 1 alpha, 2 sphere lines), for
  // the frames after the first.
  void UseTextures(std::initializer_list<std::pair<int, o3dTexture*>> slots) {
    Draw();
    RadarViewRecord* record = renderer->RecordOf(scene.get());
    ASSERT_NE(record, nullptr);
    RadarSourceBatch* batch = record->BatchOf(source);
    ASSERT_NE(batch, nullptr);
    for (const auto& [slot, texture] : slots) batch->textures[slot] = texture;
  }
  // The constants the draw step set, as the renderer's defaults and the
  // view's values give them.
  RadarEffectConstants StepConstants(RadarDrawStep step) {
    const RadarViewRecord* record = renderer->RecordOf(scene.get());
    return RadarStepConstants(step, renderer->Defaults(), record->values, camera.GetViewProjection());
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
  std::vector<std::unique_ptr<o3dTexture, void (*)(o3dTexture*)>> textures;
};

// Every float of a listed constant as the step set it.
void ExpectListed(const std::vector<RadarRegister>& registers, const RadarEffectConstants& got,
                  const RadarEffectConstants& want, const RadarPlaneValues& gotPlane,
                  const RadarPlaneValues& wantPlane) {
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
          {"c_pulseCycle", {got.pulseCycle, want.pulseCycle}},
          {"c_pulseSpeed", {got.pulseSpeed, want.pulseSpeed}},
          {"c_luminance", {got.luminance, want.luminance}},
          {"c_sizeScale", {got.sizeScale, want.sizeScale}},
          {"c_radarRadius", {got.radarRadius, want.radarRadius}},
          {"c_ecmAlpha", {gotPlane.ecmAlpha, wantPlane.ecmAlpha}},
          {"c_ecmRange", {gotPlane.ecmRange, wantPlane.ecmRange}},
          {"c_sphereRadius", {gotPlane.sphereRadius, wantPlane.sphereRadius}},
      };
      const std::map<std::string, std::pair<oVector4, oVector4>> vectors = {
          {"c_cubeScale", {got.cubeScale, want.cubeScale}},
          {"c_stalkScale", {got.stalkScale, want.stalkScale}},
          {"c_thinDashedStalkScale", {got.thinDashedStalkScale, want.thinDashedStalkScale}},
          {"c_radiusScale", {got.radiusScale, want.radiusScale}},
          {"c_playerScale", {got.playerScale, want.playerScale}},
          {"c_rangeIndicatorScale", {got.rangeIndicatorScale, want.rangeIndicatorScale}},
          {"c_bracketOverlayScale", {got.bracketOverlayScale, want.bracketOverlayScale}},
          {"c_asteroidOverlayScale", {got.overlayScale, want.overlayScale}},
          {"c_supercruiseOverlayScale", {got.overlayScale, want.overlayScale}},
          {"c_sphereLocation", {gotPlane.sphereLocation, wantPlane.sphereLocation}},
          {"c_sphereColour", {gotPlane.sphereColour, wantPlane.sphereColour}},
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
  // silhouette, a thin stalk, a sphere (whose values the plane takes too),
  // a bracket, an asteroid tile, a supercruise icon; the planes, players
  // and the range indicator always draw.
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
  RadarDisplayEntry sphere = RadarEntryTemplate();
  sphere.sphereFlagA = true;
  sphere.sphereRadius = 0.3f;
  sphere.position[0] = 0.1f;
  sphere.position[1] = 0.02f;
  sphere.position[2] = 0.1f;
  source.AddEntry(sphere);
  RadarDisplayEntry bracket = RadarEntryTemplate();
  bracket.overlayKind = 0;
  bracket.bracketValue = 1.5f;
  bracket.position[0] = 0.2f;
  bracket.position[1] = 0.01f;
  source.AddEntry(bracket);
  for (int32_t overlay : {1, 5}) {
    RadarDisplayEntry tile = RadarEntryTemplate();
    tile.overlayKind = overlay;
    tile.position[2] = -0.2f;
    source.AddEntry(tile);
  }
  source.ecmAlpha = 0.4f;
  source.ecmRange = 0.8f;
  renderer->SetBrightness(0.7f);
  // The plane, the sphere and the overlays draw only with their textures
  // bound.
  o3dTexture* grey = Texture(2, 2, [](uint32_t, uint32_t) { return std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}; });
  ASSERT_NE(grey, nullptr);
  UseTextures({{0, grey}, {1, grey}, {2, grey}, {3, grey}, {4, grey}, {5, grey}, {6, grey}});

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
      {RadarKernelEffect::kPlane, RadarDrawStep::kPlanes},
      {RadarKernelEffect::kSphere, RadarDrawStep::kSpheres},
      {RadarKernelEffect::kBracket, RadarDrawStep::kBracketOverlays},
      {RadarKernelEffect::kAsteroidOverlay, RadarDrawStep::kAsteroidOverlays},
      {RadarKernelEffect::kSupercruiseOverlay, RadarDrawStep::kSupercruiseOverlays},
  };
  // The vertex stages, read by stand-in vertex kernels; then the pixel
  // stages behind the real vertex kernels.
  for (uint32_t stage = 0; stage < 2; ++stage) {
    SCOPED_TRACE(stage == 0 ? "vertex" : "pixel");
    RegisterRadarKernels();
    std::map<RadarKernelEffect, std::pair<RadarEffectConstants, RadarPlaneValues>> seen;
    for (const auto& c : cases) {
      const std::string name = std::string(RadarKernelName(c.effect)) + (stage == 0 ? "_vs" : "_ps");
      const RadarKernelEffect effect = c.effect;
      auto read = [&seen, effect, stage](const sd3d::KernelInputs& inputs) {
        uint32_t size = 0;
        const uint8_t* bytes = inputs.Constants(0, &size);
        auto& [constants, plane] = seen[effect];
        DecodeRadarStage(RadarStageRegisters(effect, stage), bytes, size, &constants, &plane);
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
    ASSERT_EQ(record->sphereGroups.size(), 1u);
    RadarPlaneValues wantPlane;
    wantPlane.ecmAlpha = 0.4f;
    wantPlane.ecmRange = 0.8f;
    const RadarPlaneSphere first = RadarPlaneSphereOf(&record->sphereGroups[0].instances[0]);
    wantPlane.sphereLocation = first.location;
    wantPlane.sphereRadius = first.radius;
    wantPlane.sphereColour = first.colour;
    for (const auto& c : cases) {
      SCOPED_TRACE(RadarKernelEffectName(c.effect));
      ASSERT_EQ(seen.count(c.effect), 1u) << "not drawn through its kernel";
      const RadarEffectConstants want =
          RadarStepConstants(c.step, renderer->Defaults(), record->values, camera.GetViewProjection());
      ExpectListed(RadarStageRegisters(c.effect, stage), seen[c.effect].first, want, seen[c.effect].second, wantPlane);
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

// The colour a pixel shows once a stage's pixel is blended over black
// (source alpha over the rest, on an 8-bit target).
std::array<float, 3> OverBlack(const RadarPixel& pixel) {
  const float a = std::clamp(pixel.alpha, 0.0f, 1.0f);
  return {std::clamp(pixel.colour.x(), 0.0f, 1.0f) * a * 255.0f, std::clamp(pixel.colour.y(), 0.0f, 1.0f) * a * 255.0f,
          std::clamp(pixel.colour.z(), 0.0f, 1.0f) * a * 255.0f};
}

TEST_F(RadarKernelsTest, ThePlaneShowsItsTwoTexturesThroughTheStartUpGlitchAsItsReferenceDoes) {
  RegisterRadarKernels();
  TopDown();
  renderer->SetBrightness(0.05f);
  // A threshold low enough that many tiles move and some lose their alpha.
  source.planeParameters[1] = 0.3f;
  // Diffuse: red along u, green along v (bilinear between texel centres,
  // so the sample is the coordinate itself, clamped to the centres);
  // alpha: its red along v, so alpha and colour differ by row.
  constexpr uint32_t kEdge = 16;
  o3dTexture* diffuse = Texture(kEdge, kEdge, [](uint32_t x, uint32_t y) {
    return std::array<float, 4>{(x + 0.5f) / kEdge, (y + 0.5f) / kEdge, 0.5f, 1.0f};
  });
  o3dTexture* alpha = Texture(kEdge, kEdge, [](uint32_t, uint32_t y) {
    const float a = 0.3f + 0.6f * (y + 0.5f) / kEdge;
    return std::array<float, 4>{a, a, a, 1.0f};
  });
  ASSERT_NE(diffuse, nullptr);
  ASSERT_NE(alpha, nullptr);
  UseTextures({{0, diffuse}, {1, alpha}});
  Draw();

  const RadarEffectConstants c = StepConstants(RadarDrawStep::kPlanes);
  const RadarPlaneValues values;  // no ECM, no sphere
  const oVector4 v0 = source.planeVectors[0];
  const float fade = RadarPlanePoint(c, 0.0f, 0.0f, 0.0f, v0, source.planeVectors[1], source.planeParameters[0]).fade;
  ASSERT_EQ(fade, 0.0f) << "the second plane adds nothing once powered on";
  const auto texel = [](float t) { return std::clamp(t, 0.5f / kEdge, 1.0f - 0.5f / kEdge); };
  // The first plane's pixel at (u, v) as its stages compute it.
  const auto reference = [&](float u, float v) {
    const RadarPlaneGlitch g = RadarPlaneGlitchAt(u, v, v0.x(), source.planeParameters[1]);
    const float su = texel(u + g.du), sv = texel(v + g.dv);
    const float a = 0.3f + 0.6f * sv;
    return RadarPlanePixel(c, values, u, v, oVector4(su, sv, 0.5f, 1.0f), oVector4(a, a, a, 1.0f), source.time, 0.0f,
                           fade, g.clearAlpha);
  };
  int checked = 0, moved = 0, cleared = 0;
  for (uint32_t y = 3; y < kHeight; y += 9) {
    for (uint32_t x = 5; x < kWidth; x += 11) {
      // Clear of the player at the centre and of the range indicator.
      if ((x > 360 && x < 440 && y > 160 && y < 240) || (x > 230 && x < 340 && y > 310)) continue;
      const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
      const std::array<float, 3> want = OverBlack(reference(u, v));
      // Skip pixels next to a tile's edge or a ring's step, where the
      // interpolated coordinates may fall on either side.
      const std::array<float, 3> near = OverBlack(reference(u + 3e-4f, v + 3e-4f));
      if (std::fabs(want[0] - near[0]) > 1.0f || std::fabs(want[1] - near[1]) > 1.0f) continue;
      const RadarPlaneGlitch g = RadarPlaneGlitchAt(u, v, v0.x(), source.planeParameters[1]);
      moved += g.du != 0.0f || g.dv != 0.0f ? 1 : 0;
      cleared += g.clearAlpha ? 1 : 0;
      const uint8_t* p = Pixel(x, y);
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], want[i], 1.0f) << "channel " << i;
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000);
  EXPECT_GT(moved, 100) << "the glitch moved no samples";
  EXPECT_GT(cleared, 0) << "no tile lost its alpha";
}

TEST_F(RadarKernelsTest, TheSphereLightsItsInnerRimInItsTintAndNothingBeyondTheRadarsEdge) {
  RegisterRadarKernels();
  TopDown();
  // A sphere beyond the edge (spheres are not pulled back): its lit inner
  // rim straddles the radar's edge.
  RadarDisplayEntry sphere = RadarEntryTemplate();
  sphere.sphereFlagA = true;
  sphere.position[0] = 1.4f;
  source.AddEntry(sphere);
  float colour[4];
  UnpackRadarColour(sphere.sphereColour, colour);
  // Lines dim enough that no channel reaches 1 (colours clamp before
  // blending).
  o3dTexture* lines = Texture(4, 64, [](uint32_t, uint32_t) { return std::array<float, 4>{0.2f, 0.2f, 0.2f, 1.0f}; });
  ASSERT_NE(lines, nullptr);
  UseTextures({{2, lines}});
  Draw();

  // The tint the lines take: colour x 0.4 + 0.48 per channel.
  const float tint[3] = {colour[0] * 0.4f + 0.48f, colour[1] * 0.4f + 0.48f, colour[2] * 0.4f + 0.48f};
  const float edge = 0.5f * radar_effects::kRadarRadius;
  int inside = 0, brightest = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t* p = Pixel(x, y);
      // The plane's mark of the sphere adds at most 1 (alpha 0.003).
      if (p[2] <= 4) continue;
      const float lx = ((x + 0.5f) / kWidth * 2.0f - 1.0f) * 0.5f, lz = (1.0f - (y + 0.5f) / kHeight * 2.0f) * 0.5f;
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      EXPECT_LE(std::sqrt(lx * lx + lz * lz), edge + 0.002f) << "lit beyond the radar's edge";
      EXPECT_LT(lx, 1.4f * edge) << "lit on the outer side";
      // Two faces blended, each rounded, over the plane's mark.
      EXPECT_NEAR(p[0], p[2] * tint[0] / tint[2], 3.5f);
      EXPECT_NEAR(p[1], p[2] * tint[1] / tint[2], 3.5f);
      brightest = std::max<int>(brightest, p[2]);
      ++inside;
    }
  }
  EXPECT_GT(inside, 20) << "the sphere lit nothing";
  EXPECT_GT(brightest, 20);
}

TEST_F(RadarKernelsTest, TheBracketDrawsTwoOppositeCornersTurnedAroundItsContact) {
  RegisterRadarKernels();
  // Seen from the front, ten times closer: radar x across (8000 pixels a
  // unit), y up (4000), z into the depth; the plane and the player lie
  // edge-on and draw nothing, the range indicator is off to the left.
  camera.viewProjection = oMatrix44::Identity();
  camera.viewProjection.rows[0] = oVector4(20.0f, 0.0f, 0.0f, 0.0f);
  camera.viewProjection.rows[1] = oVector4(0.0f, 20.0f, 0.0f, 0.0f);
  camera.viewProjection.rows[2] = oVector4(0.0f, 0.0f, 0.001f, 0.0f);
  camera.viewProjection.translation = oVector4(0.0f, 0.0f, 0.5f, 1.0f);
  renderer->SetBrightness(0.02f);
  RadarDisplayEntry bracket = RadarEntryTemplate();
  bracket.overlayKind = 0;
  bracket.bracketValue = 2.0f;
  source.AddEntry(bracket);
  Draw();
  const RadarEffectConstants c = StepConstants(RadarDrawStep::kBracketOverlays);
  // At the centre, its ring timed by the bracket value.
  const float h = RadarRingIntensity(RadarPulsePosition(bracket.bracketValue, c.pulseSpeed, c.pulseCycle), 0.0f);
  float colour[4];
  UnpackRadarColour(bracket.symbolColour, colour);
  const oVector4 white(colour[0], colour[1], colour[2], colour[3]);
  // The pixel of the quad's (u, v): the corner (2u - 1, 2v - 1) x 0.0225,
  // stretched upward by the bracket value, turned by 45 degrees.
  const auto at = [](float u, float v) {
    const float bx = 0.0225f * (2.0f * u - 1.0f), by = 0.0225f * 2.0f * (2.0f * v - 1.0f);
    const float lx = 0.707388f * bx + 0.706825f * by, ly = 0.707388f * by - 0.706825f * bx;
    return std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(400.0f + 8000.0f * lx),
                                         static_cast<uint32_t>(200.0f - 4000.0f * ly)};
  };
  // Inside the band along the edges, in the quadrants where u and v lie
  // on the same side of the middle, outside the middle gap.
  const float cases[][2] = {{0.03f, 0.2f},  {0.2f, 0.03f},  {0.97f, 0.8f}, {0.8f, 0.97f}, {0.03f, 0.8f},
                            {0.97f, 0.2f},  {0.2f, 0.2f},   {0.5f, 0.5f},  {0.03f, 0.5f}, {0.5f, 0.03f},
                            {0.03f, 0.03f}, {0.97f, 0.97f}, {0.6f, 0.97f}};
  for (const auto& [u, v] : cases) {
    const auto [x, y] = at(u, v);
    SCOPED_TRACE(testing::Message() << "corner " << u << ", " << v << " at " << x << ", " << y);
    const RadarPixel pixel = RadarBracketPixel(c, white, h, u, v);
    const std::array<float, 3> want = OverBlack(pixel);
    const uint8_t* p = Pixel(x, y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], want[i], 1.5f) << "channel " << i;
  }
}
TEST_F(RadarKernelsTest, TheMapOverlaysShowTheirTextureRectanglesAsTheirReferencesDo) {
  RegisterRadarKernels();
  renderer->SetBrightness(0.02f);
  // Diffuse: red along u, green along v; alpha: its red along v.
  constexpr uint32_t kEdge = 16;
  o3dTexture* diffuse = Texture(kEdge, kEdge, [](uint32_t x, uint32_t y) {
    return std::array<float, 4>{(x + 0.5f) / kEdge, (y + 0.5f) / kEdge, 0.25f, 1.0f};
  });
  o3dTexture* alpha = Texture(kEdge, kEdge, [](uint32_t, uint32_t y) {
    const float a = 0.2f + 0.7f * (y + 0.5f) / kEdge;
    return std::array<float, 4>{a, 0.0f, 0.0f, 1.0f};
  });
  ASSERT_NE(diffuse, nullptr);
  ASSERT_NE(alpha, nullptr);
  const auto texel = [](float t) { return std::clamp(t, 0.5f / kEdge, 1.0f - 0.5f / kEdge); };
  const struct {
    const char* what;
    int32_t overlayKind;
    RadarDrawStep step;
  } cases[] = {
      {"asteroid tile 2", 2, RadarDrawStep::kAsteroidOverlays},
      {"supercruise icon 6", 6, RadarDrawStep::kSupercruiseOverlays},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const bool cruise = t.step == RadarDrawStep::kSupercruiseOverlays;
    source.ClearEntries();
    // Near the edge (|p| = 0.9, where the tiles' edge lies at the first
    // range step), in a dim line colour.
    RadarDisplayEntry entry = RadarEntryTemplate();
    entry.overlayKind = t.overlayKind;
    entry.position[0] = 0.9f;
    entry.lineColour = PackRadarColour(0.3f, 0.2f, 0.1f);
    source.AddEntry(entry);
    UseTextures({{cruise ? 5 : 3, diffuse}, {cruise ? 6 : 4, alpha}});
    // Seen from the front, ten times closer, centred on the overlay: x
    // across (8000 pixels a unit), y up (4000).
    const float at = 0.9f * 0.5f * radar_effects::kRadarRadius;
    camera.viewProjection = oMatrix44::Identity();
    camera.viewProjection.rows[0] = oVector4(20.0f, 0.0f, 0.0f, 0.0f);
    camera.viewProjection.rows[1] = oVector4(0.0f, 20.0f, 0.0f, 0.0f);
    camera.viewProjection.rows[2] = oVector4(0.0f, 0.0f, 0.001f, 0.0f);
    camera.viewProjection.translation = oVector4(-20.0f * at, 0.0f, 0.5f, 1.0f);
    Draw();
    const RadarViewRecord* record = renderer->RecordOf(scene.get());
    ASSERT_EQ(cruise ? record->cruiseGroups.size() : record->asteroidGroups.size(), 1u);
    const RadarOverlayInstance& instance =
        cruise ? record->cruiseGroups[0].instances[0].overlay : record->asteroidGroups[0].instances[0];
    float line[4];
    UnpackRadarColour(entry.lineColour, line);
    const RadarEffectConstants c = StepConstants(t.step);
    const float half = 0.5f * c.overlayScale.x();  // s x scale x the entry's 1
    const float h = RadarRingIntensity(RadarPulsePosition(source.time, c.pulseSpeed, c.pulseCycle), at);
    // The pixel at the quad's (u, v) as the overlay's pixel stage computes
    // it from the texture rectangle.
    const auto reference = [&](float u, float v) {
      const float* r = instance.texcoord3;
      const float tu = texel(r[0] + u * (r[2] - r[0])), tv = texel(r[1] + v * (r[3] - r[1]));
      const oVector4 d(tu, tv, 0.25f, 1.0f);
      const float a = 0.2f + 0.7f * tv;
      return cruise ? RadarSupercruiseOverlayPixel(c, d, a, h, oVector4(line[0], line[1], line[2], line[3]))
                    : RadarAsteroidOverlayPixel(c, d, a, h, 0.9f, source.displayRange.x(), 1.0f);
    };
    int checked = 0;
    for (uint32_t y = 2; y < kHeight; y += 7) {
      for (uint32_t x = 3; x < kWidth; x += 9) {
        const float lx = ((x + 0.5f) / kWidth * 2.0f - 1.0f) / 20.0f, ly = (1.0f - (y + 0.5f) / kHeight * 2.0f) / 20.0f;
        const float u = (lx / half + 1.0f) * 0.5f, v = (ly / half + 1.0f) * 0.5f;
        const uint8_t* p = Pixel(x, y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << " at " << u << ", " << v);
        if (u < -0.01f || u > 1.01f || v < -0.01f || v > 1.01f) {
          for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], 0) << "drawn outside the quad";
          continue;
        }
        if (u < 0.01f || u > 0.99f || v < 0.01f || v > 0.99f) continue;
        const std::array<float, 3> want = OverBlack(reference(u, v));
        const std::array<float, 3> near = OverBlack(reference(u + 3e-3f, v + 3e-3f));
        if (std::fabs(want[0] - near[0]) > 2.0f || std::fabs(want[1] - near[1]) > 2.0f) continue;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], want[i], 1.0f) << "channel " << i;
        ++checked;
      }
    }
    EXPECT_GT(checked, 300);
  }
}

}  // namespace
}  // namespace radar_kernels_test
