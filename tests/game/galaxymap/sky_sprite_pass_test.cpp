// The in-flight sky's records on the recording device: the stand-in sky
// effect with the sky's kernels puts each record where its direction
// projects, however far the record's star is, sizes and brightens it by its
// magnitude, leaves out what its visibility hides and draws nothing behind
// the view.
#include "game/galaxymap/sky_sprite_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/galaxymap/sky_sprite_kernels.h"
#include "game/galaxymap/skybox_black_holes.h"
#include "game/galaxymap/skybox_sky_rules.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace sky_sprite_pass_test {
namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

class SkySpritePassTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    RegisterSkySpriteKernels();
    target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kWidth, kHeight, kO3dUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->EnsureResource());
    ASSERT_TRUE(pass.Open(device, effects));
    // Looking along +z; the translation is never read.
    view.camera = oMatrix44::Identity();
    view.camera.translation = oVector4(500.0f, -20.0f, 3.0f, 1.0f);
    view.aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    view.width = kWidth;
    view.height = kHeight;
  }
  void TearDown() override {
    pass.Close();
    UnregisterSkySpriteKernels();
    context->SetRenderTarget(0, nullptr);
    if (target != nullptr) target->Release();
    EffectTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t Draw(const std::vector<skybox_sky::SkyRecord>& records) {
    sd3d::Resource* r = target->Gpu()->resource;
    std::memset(r->SubresourceBytes(0), 0, size_t{r->Layout(0).rowPitch} * kHeight);
    context->SetRenderTarget(0, target);
    context->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    context->SetViewport(&viewport);
    return pass.Draw(context, records, view);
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
  static skybox_sky::SkyRecord Record(oVector4 direction, float magnitude, float distance) {
    skybox_sky::SkyRecord r{};
    const oVector4 d = direction * (1.0f / Length3f(direction));
    r.direction[0] = d.x();
    r.direction[1] = d.y();
    r.direction[2] = d.z();
    r.magnitude = magnitude;
    r.visibility = skybox_map::Visibility(magnitude);
    r.colour = skybox_map::PackColour(1.0f, 1.0f, 1.0f, r.visibility);
    r.distance = distance;
    return r;
  }

  o3dSurface* target = nullptr;
  SkySpritePass pass;
  SkySpritePass::View view;
};

TEST(SkySpriteRules, BrighterStarsAreLargerAndBrighterDiscs) {
  struct Case {
    float magnitude, radius, brightness;
  } cases[] = {{8.0f, 1.0f, 0.0f},  {9.0f, 1.0f, 0.0f},  {6.0f, 1.3f, 0.031622777f}, {1.0f, 4.3f, 0.31622777f},
               {-1.5f, 5.8f, 1.0f}, {-4.0f, 5.8f, 1.0f}, {NAN, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    skybox_sky::SkyRecord r{};
    r.magnitude = c.magnitude;
    r.colour = skybox_map::PackColour(1.0f, 0.5f, 0.0f, 1.0f);
    const SkySpritePass::Sprite s = SkySpritePass::Record(r);
    EXPECT_FLOAT_EQ(s.direction[3], c.radius);
    EXPECT_NEAR(s.colour[0], c.brightness, 1e-6f);
    EXPECT_NEAR(s.colour[1], 128.0f / 255.0f * c.brightness, 1e-6f);
    EXPECT_FLOAT_EQ(s.colour[3], 1.0f);
  }
  EXPECT_FLOAT_EQ(sky_sprite_kernels::Profile(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(sky_sprite_kernels::Profile(0.5f), 0.75f);
  EXPECT_FLOAT_EQ(sky_sprite_kernels::Profile(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(sky_sprite_kernels::Profile(NAN), 0.0f);
}

// A bright star up and right lights the pixel its direction projects to,
// whatever its distance and the camera's place; a brighter star at another
// place is larger and brighter.
TEST_F(SkySpritePassTest, ARecordLightsThePixelItsDirectionProjectsTo) {
  const oVector4 direction(0.2f, 0.15f, 1.0f, 0.0f);
  float px = 0.0f, py = 0.0f;
  ASSERT_TRUE(SkySpritePass::Project(view, direction * (1.0f / Length3f(direction)), &px, &py));
  EXPECT_GT(px, kWidth / 2.0f);
  EXPECT_LT(py, kHeight / 2.0f);
  for (const float distance : {4.0f, 4000.0f}) {
    SCOPED_TRACE(distance);
    ASSERT_EQ(Draw({Record(direction, 1.0f, distance)}), 1u);
    const uint8_t* centre = Pixel(int(px), int(py));
    // Brightness 10^-0.5 and visibility 1, times the profile at the
    // pixel's centre (within half a pixel of the direction's point, radius
    // 4.3 pixels), added by that alpha.
    const float r = std::hypot(std::floor(px) + 0.5f - px, std::floor(py) + 0.5f - py) / 4.3f;
    const float a = sky_sprite_kernels::Profile(r);
    EXPECT_NEAR(centre[0], 0.31622777f * a * a * 255.0f, 1.5f);
    EXPECT_EQ(Pixel(int(px) + 6, int(py))[0], 0) << "outside its 4.3 pixels";
    EXPECT_GT(Pixel(int(px) + 3, int(py))[0], 0);
  }
  const uint32_t one = LitPixels();
  Draw({Record(direction, 1.0f, 10.0f), Record(oVector4(-0.2f, -0.1f, 1.0f, 0.0f), -1.0f, 10.0f)});
  float qx = 0.0f, qy = 0.0f;
  ASSERT_TRUE(SkySpritePass::Project(
      view, oVector4(-0.2f, -0.1f, 1.0f, 0.0f) * (1.0f / Length3f(oVector4(-0.2f, -0.1f, 1.0f, 0.0f))), &qx, &qy));
  EXPECT_GT(Pixel(int(qx), int(qy))[0], Pixel(int(px), int(py))[0]);
  EXPECT_GT(LitPixels(), 2 * one) << "the brighter disc is the larger";
}

// Turning the view moves the stars; stars behind it, stars the visibility
// rule hides (magnitude 6.5) and an empty list draw nothing.
TEST_F(SkySpritePassTest, TheViewsTurnPlacesTheSkyAndHiddenOrBehindStarsDrawNothing) {
  // Looking along +x (right -z, up +y): a star straight along +x is in the
  // middle.
  view.camera.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  view.camera.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(Draw({Record(oVector4(1.0f, 0.0f, 0.0f, 0.0f), -1.5f, 8.6f)}), 1u);
  EXPECT_GT(Pixel(kWidth / 2, kHeight / 2)[0], 200);
  EXPECT_EQ(Draw({Record(oVector4(-1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 8.6f),
                  Record(oVector4(0.0f, 0.0f, 1.0f, 0.0f), -1.0f, 8.6f)}),
            2u);
  EXPECT_EQ(LitPixels(), 0u) << "behind and beside the view";
  Draw({Record(oVector4(1.0f, 0.0f, 0.0f, 0.0f), 6.5f, 8.6f)});
  EXPECT_EQ(LitPixels(), 0u) << "visibility 0";
  EXPECT_EQ(Draw({}), 0u);
}

}  // namespace
}  // namespace sky_sprite_pass_test
