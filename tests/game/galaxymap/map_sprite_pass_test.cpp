// The map's star sprites on the recording device: the stand-in star effect
// with the map's sprite kernels puts each sprite where its star projects,
// with the star block's profile and glow, adds overlapping sprites, keeps
// distant stars at least a pixel wide and draws nothing behind the eye.
#include "game/galaxymap/map_sprite_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/renderer/render_camera.h"
#include "game/galaxymap/map_kernel_common.h"
#include "game/galaxymap/map_parameter_blocks.h"
#include "game/galaxymap/map_sprite_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace map_sprite_pass_test {
namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

class MapSpritePassTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    RegisterMapSpriteKernels();
    target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kWidth, kHeight, kO3dUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->EnsureResource());
    ASSERT_TRUE(pass.Open(device, effects));
    // The eye 10 units before the origin, looking along +z.
    view.camera = oMatrix44::Identity();
    view.camera.translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);
    view.aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    view.width = kWidth;
    view.height = kHeight;
  }
  void TearDown() override {
    pass.Close();
    UnregisterMapSpriteKernels();
    context->SetRenderTarget(0, nullptr);
    if (target != nullptr) target->Release();
    EffectTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t Draw(const std::vector<star_field::StarSprite>& sprites) {
    sd3d::Resource* r = target->Gpu()->resource;
    std::memset(r->SubresourceBytes(0), 0, size_t{r->Layout(0).rowPitch} * kHeight);
    context->SetRenderTarget(0, target);
    context->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    context->SetViewport(&viewport);
    return pass.Draw(context, sprites, view);
  }
  const uint8_t* Pixel(int x, int y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    return r->SubresourceBytes(0) + size_t(y) * r->Layout(0).rowPitch + 4 * size_t(x);
  }
  uint32_t LitPixels() const {
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint8_t* p = Pixel(int(x), int(y));
        if (p[0] != 0 || p[1] != 0 || p[2] != 0) ++lit;
      }
    }
    return lit;
  }
  static star_field::StarSprite Sprite(oVector4 at, float size, oVector4 colour) {
    star_field::StarSprite s{};
    s.position = at;
    s.size = size;
    s.colour = colour;
    return s;
  }

  o3dSurface* target = nullptr;
  MapSpritePass pass;
  MapSpritePass::View view;
};

TEST(MapSpriteProfile, FullAtTheCentreNothingFromTheEdgeOnAndBetweenByItsPowers) {
  struct Case {
    float r, radiusPower, alphaPower, expected;
  } cases[] = {{0.0f, 1.357f, 1.838f, 1.0f}, {1.0f, 1.357f, 1.838f, 0.0f}, {1.5f, 2.0f, 1.0f, 0.0f},
               {0.5f, 2.0f, 1.0f, 0.75f},    {0.5f, 1.0f, 2.0f, 0.25f},    {NAN, 2.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(map_sprite_kernels::Profile(c.r, c.radiusPower, c.alphaPower), c.expected, 1e-6f) << c.r;
  }
}

// A point's fade between its two radii (either order) over its blend width:
// the Milky Way's coarse level seen from inside the galaxy (radii 300000
// and 200, width 106600) is faint near the eye and fuller far off; the
// massive stars' (0 and 200000, width 1) are whole from a light year on;
// two radii closer than two widths multiply both fades; no width is a step;
// a depth behind the eye or not finite gives nothing.
TEST(MapPointFade, APointFadesInFromItsNearRadiusAndOutToItsFarOneOverItsBlendWidth) {
  struct Case {
    float depth, radiusA, radiusB, width, expected;
  } cases[] = {
      {200.0f, 300000.0f, 200.0f, 106600.0f, 0.0f},
      {10860.0f, 300000.0f, 200.0f, 106600.0f, 0.1f},
      {106800.0f, 300000.0f, 200.0f, 106600.0f, 1.0f},
      {246700.0f, 300000.0f, 200.0f, 106600.0f, 0.5f},
      {300000.0f, 300000.0f, 200.0f, 106600.0f, 0.0f},
      {0.5f, 0.0f, 200000.0f, 1.0f, 0.5f},
      {5000.0f, 0.0f, 200000.0f, 1.0f, 1.0f},
      {250000.0f, 0.0f, 200000.0f, 1.0f, 0.0f},
      {15.0f, 10.0f, 20.0f, 10.0f, 0.25f},
      {15.0f, 20.0f, 10.0f, 0.0f, 1.0f},
      {25.0f, 20.0f, 10.0f, 0.0f, 0.0f},
      {-50.0f, 0.0f, 200000.0f, 1.0f, 0.0f},
      {INFINITY, 0.0f, 200000.0f, 1.0f, 0.0f},
      {NAN, 0.0f, 200000.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(map_sprite_kernels::PointFade(c.depth, c.radiusA, c.radiusB, c.width), c.expected, 1e-5f)
        << c.depth << " between " << c.radiusA << " and " << c.radiusB << " over " << c.width;
  }
}

// The camera's axes as the item kernels find them in a draw's transform: a
// perspective view from any side gives its camera's right and up rows, a
// parallel projection its x and y columns, and a transform without them
// the plain axes.
TEST(MapKernelCameraAxes, AViewsTransformGivesItsCamerasRightAndUp) {
  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  camera.transform.translation = oVector4(3.0f, -2.0f, 7.0f, 1.0f);
  camera.LookAt(oVector4(-5.0f, 4.0f, 1.0f, 0.0f));
  camera.nearDistance = 0.1f;
  camera.farDistance = 100.0f;
  camera.aspectRatio = 1.5f;
  camera.fieldOfView = 0.8f;
  camera.dirty = RenderCamera::kDirtyAll;
  camera.UpdateViewProjection();
  const auto rows = [](const oMatrix44& m, float out[16]) {
    for (int r = 0; r < 3; ++r) m.rows[r].Store(out + 4 * r);
    m.translation.Store(out + 12);
  };
  float perspective[16];
  rows(camera.viewProjection, perspective);
  float right[3], up[3], cameraRight[4], cameraUp[4];
  map_kernels::CameraAxes(perspective, right, up);
  camera.transform.rows[0].Store(cameraRight);
  camera.transform.rows[1].Store(cameraUp);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(right[k], cameraRight[k], 1e-4f) << k;
    EXPECT_NEAR(up[k], cameraUp[k], 1e-4f) << k;
  }
  struct Case {
    const char* what;
    float m[16];
    float right[3], up[3];
  };
  const Case cases[] = {
      {"a parallel projection", {0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 1, 2, 3, 1}, {0, 0, 1}, {0, 1, 0}},
      {"no axes", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_kernels::CameraAxes(c.m, right, up);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(right[k], c.right[k], 1e-6f) << k;
      EXPECT_NEAR(up[k], c.up[k], 1e-6f) << k;
    }
  }
}

// A sprite 2 units wide off the centre: the pixel where its star projects
// gets its colour times the block's glow (source alpha added), the rim
// less, and the pixels well outside it nothing.
TEST_F(MapSpritePassTest, ASpriteLightsThePixelsWhereItsStarProjectsWithTheBlocksGlow) {
  StarParameterBlock* block = StarParameterBlock::Create(oStringA("StandInMapStars"));
  (*block)[StarParameterBlock::pGlowMult].value.f = 2.0f;
  pass.UseProfile(*block);
  block->Release();
  const oVector4 at(3.0f, 2.0f, 0.0f, 0.0f);
  ASSERT_EQ(Draw({Sprite(at, 2.0f, oVector4(0.2f, 0.1f, 0.4f, 0.5f))}), 1u);
  float px = 0.0f, py = 0.0f;
  ASSERT_TRUE(MapSpritePass::Project(view, at, &px, &py));
  // Right of and above the middle of the picture.
  EXPECT_GT(px, kWidth / 2.0f);
  EXPECT_LT(py, kHeight / 2.0f);
  // Its radius (1 unit at 10 away) on screen: 24 / (10 tan 30 degrees)
  // pixels. The pixel it falls in gets colour x glow x profile, added by
  // its alpha (the colour's alpha times the profile).
  const float radius = 0.5f * kHeight / (10.0f * std::tan(0.5f * view.fieldOfView));
  const float r = std::hypot(std::floor(px) + 0.5f - px, std::floor(py) + 0.5f - py) / radius;
  const float a = map_sprite_kernels::Profile(r, 1.357f, 1.838f);
  const uint8_t* centre = Pixel(int(px), int(py));
  const float expected[3] = {0.2f, 0.1f, 0.4f};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], expected[c] * 2.0f * a * 0.5f * a * 255.0f, 1.5f) << c;
  // The rim two pixels out is dimmer, the pixels six out are dark.
  EXPECT_LT(Pixel(int(px) + 2, int(py))[2], centre[2]);
  EXPECT_EQ(Pixel(int(px) + 6, int(py))[2], 0);
  EXPECT_EQ(Pixel(int(px), int(py) - 6)[2], 0);
  EXPECT_EQ(Pixel(2, kHeight - 3)[2], 0);
}

// Two sprites at one place add up; a sprite far behind the view's focus
// still lights its pixel brightly; one behind the eye lights none.
TEST_F(MapSpritePassTest, SpritesAddUpStayAPixelWideFarAwayAndBehindTheEyeDrawNothing) {
  const oVector4 colour(0.1f, 0.1f, 0.1f, 1.0f);
  ASSERT_EQ(Draw({Sprite(oVector4::Zero(), 1.0f, colour)}), 1u);
  const uint8_t once = Pixel(kWidth / 2, kHeight / 2)[0];
  EXPECT_GT(once, 0);
  Draw({Sprite(oVector4::Zero(), 1.0f, colour), Sprite(oVector4::Zero(), 1.0f, colour)});
  EXPECT_NEAR(Pixel(kWidth / 2, kHeight / 2)[0], 2 * once, 2.0);

  const oVector4 far(400.0f, 0.0f, 5000.0f, 0.0f);
  Draw({Sprite(far, 0.5f, oVector4(1.0f, 1.0f, 1.0f, 1.0f))});
  float px = 0.0f, py = 0.0f;
  ASSERT_TRUE(MapSpritePass::Project(view, far, &px, &py));
  // Widened to the least radius of 2 pixels: its own pixel bright, a disc
  // of about 12 pixels lit.
  EXPECT_GT(Pixel(int(px), int(py))[0], 128);
  EXPECT_GE(LitPixels(), 8u);
  EXPECT_LE(LitPixels(), 16u);

  const oVector4 behind(0.0f, 0.0f, -20.0f, 0.0f);
  EXPECT_FALSE(MapSpritePass::Project(view, behind, &px, &py));
  Draw({Sprite(behind, 4.0f, oVector4(1.0f, 1.0f, 1.0f, 1.0f))});
  EXPECT_EQ(LitPixels(), 0u);
  EXPECT_EQ(Draw({}), 0u);
}

}  // namespace
}  // namespace map_sprite_pass_test
