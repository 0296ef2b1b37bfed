// The map's line segments on the recording device: the stand-in line
// effect with the map's line kernels draws each segment as a quad of its
// width in pixels between where its ends project, blended by its alpha,
// keeps the part of a segment in front of the eye and draws nothing of one
// wholly behind it.
#include "game/galaxymap/map_line_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/galaxymap/map_line_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace map_line_pass_test {
namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

class MapLinePassTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    RegisterMapLineKernels();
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
    UnregisterMapLineKernels();
    context->SetRenderTarget(0, nullptr);
    if (target != nullptr) target->Release();
    EffectTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t Draw(const std::vector<MapLinePass::Segment>& segments) {
    sd3d::Resource* r = target->Gpu()->resource;
    std::memset(r->SubresourceBytes(0), 0, size_t{r->Layout(0).rowPitch} * kHeight);
    context->SetRenderTarget(0, target);
    context->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    context->SetViewport(&viewport);
    return pass.Draw(context, segments, view);
  }
  const uint8_t* Pixel(int x, int y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    return r->SubresourceBytes(0) + size_t(y) * r->Layout(0).rowPitch + 4 * size_t(x);
  }
  uint32_t LitPixels() const {
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) lit += Pixel(int(x), int(y))[0] != 0;
    }
    return lit;
  }
  void ProjectPixel(oVector4 p, int* x, int* y) const {
    float fx = 0.0f, fy = 0.0f;
    ASSERT_TRUE(MapSpritePass::Project(view, p, &fx, &fy));
    *x = static_cast<int>(std::floor(fx));
    *y = static_cast<int>(std::floor(fy));
  }

  o3dSurface* target = nullptr;
  MapLinePass pass;
  MapSpritePass::View view;
};

// Segments across, up and aslant: the pixels along each between its ends
// are lit, the pixels past its ends and beyond half its width are not, and
// about length x width pixels are lit.
TEST_F(MapLinePassTest, ASegmentLightsAQuadOfItsWidthBetweenItsEnds) {
  struct Case {
    const char* what;
    oVector4 start, end;
    float width;
  } cases[] = {
      {"across, 3 pixels", oVector4(-2.0f, 0.5f, 0.0f, 0.0f), oVector4(2.0f, 0.5f, 0.0f, 0.0f), 3.0f},
      {"up, drawn downwards, 2 pixels", oVector4(1.0f, 2.0f, 0.0f, 0.0f), oVector4(1.0f, -2.0f, 0.0f, 0.0f), 2.0f},
      {"aslant, 4 pixels", oVector4(-2.0f, -1.5f, 0.0f, 0.0f), oVector4(2.0f, 1.5f, 0.0f, 0.0f), 4.0f},
      {"a width of 0 draws 1 pixel", oVector4(-2.0f, 0.5f, 0.0f, 0.0f), oVector4(2.0f, 0.5f, 0.0f, 0.0f), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Draw({{c.start, c.end, oVector4(1.0f, 0.5f, 0.25f, 1.0f), c.width}}), 1u);
    int ax = 0, ay = 0, bx = 0, by = 0;
    ProjectPixel(c.start, &ax, &ay);
    ProjectPixel(c.end, &bx, &by);
    const float width = c.width > 0.0f ? c.width : 1.0f;
    const float length = std::hypot(float(bx - ax), float(by - ay));
    for (const float t : {0.25f, 0.5f, 0.75f}) {
      const int x = static_cast<int>(std::lround(ax + (bx - ax) * t)),
                y = static_cast<int>(std::lround(ay + (by - ay) * t));
      const uint8_t* p = Pixel(x, y);
      EXPECT_EQ(p[0], 255) << t;
      EXPECT_NEAR(p[1], 128, 1) << t;
      EXPECT_NEAR(p[2], 64, 1) << t;
      // Well off the line, on either side.
      const float nx = -(by - ay) / length, ny = (bx - ax) / length;
      const float off = 0.5f * width + 2.0f;
      EXPECT_EQ(Pixel(static_cast<int>(std::lround(x + nx * off)), static_cast<int>(std::lround(y + ny * off)))[0], 0);
      EXPECT_EQ(Pixel(static_cast<int>(std::lround(x - nx * off)), static_cast<int>(std::lround(y - ny * off)))[0], 0);
    }
    // Past both ends along the line.
    const float ux = (bx - ax) / length, uy = (by - ay) / length;
    EXPECT_EQ(Pixel(static_cast<int>(std::lround(bx + ux * 3)), static_cast<int>(std::lround(by + uy * 3)))[0], 0);
    EXPECT_EQ(Pixel(static_cast<int>(std::lround(ax - ux * 3)), static_cast<int>(std::lround(ay - uy * 3)))[0], 0);
    EXPECT_NEAR(float(LitPixels()), length * width, 0.25f * length * width + 4.0f);
  }
}

// A half-transparent line over a lit picture is blended by its alpha; a
// segment from behind the eye to before it keeps its visible part; one
// wholly behind draws nothing.
TEST_F(MapLinePassTest, LinesBlendByAlphaAndKeepOnlyWhatIsBeforeTheEye) {
  ASSERT_EQ(Draw({{oVector4(-2.0f, 0.0f, 0.0f, 0.0f), oVector4(2.0f, 0.0f, 0.0f, 0.0f),
                   oVector4(1.0f, 1.0f, 1.0f, 0.5f), 3.0f}}),
            1u);
  EXPECT_NEAR(Pixel(kWidth / 2, kHeight / 2)[0], 128, 1);

  const oVector4 before(0.0f, -1.0f, 5.0f, 0.0f);
  Draw({{oVector4(0.0f, -1.0f, -30.0f, 0.0f), before, oVector4(1.0f, 1.0f, 1.0f, 1.0f), 2.0f}});
  int x = 0, y = 0;
  ProjectPixel(before, &x, &y);
  EXPECT_EQ(Pixel(x, y + 1)[0], 255) << "the part before the eye, toward the picture's foot";
  EXPECT_GT(LitPixels(), 20u);
  Draw({{oVector4(-1.0f, 0.0f, -12.0f, 0.0f), oVector4(1.0f, 0.0f, -30.0f, 0.0f), oVector4(1.0f, 1.0f, 1.0f, 1.0f),
         2.0f}});
  EXPECT_EQ(LitPixels(), 0u);
  EXPECT_EQ(Draw({}), 0u);
}

}  // namespace
}  // namespace map_line_pass_test
