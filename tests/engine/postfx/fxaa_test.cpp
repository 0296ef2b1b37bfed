// Anti-aliasing: the constants, the edge test and blend direction by hand,
// and the kernel on a hard diagonal edge against a scalar reference.
#include "engine/postfx/fxaa.h"

#include <gtest/gtest.h>

#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using namespace postfx_test;

TEST(FxaaTest, EdgesAreFoundByLumaContrastAndBlendAcross) {
  struct Case {
    const char* name;
    float m, n, s, w, e;
    uint32_t direction;
    float amount;
  };
  const Case cases[] = {
      {"flat", 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.0f},
      {"below the absolute threshold", 0.01f, 0.03f, 0.01f, 0.01f, 0.01f, 0, 0.0f},
      {"below an eighth of the brightest", 0.9f, 1.0f, 0.9f, 0.9f, 0.9f, 0, 0.0f},
      // Centre 0.5 between a bright north and dark south: a horizontal edge,
      // no sub-pixel offset (the neighbours' mean is the centre).
      {"horizontal edge, north", 0.5f, 1.0f, 0.0f, 0.5f, 0.5f, 1, 0.0f},
      // Nearer the north: the edge lies toward the south; t = 0.0625.
      {"horizontal edge, south", 0.5f, 0.2f, 1.0f, 0.5f, 0.5f, 2, 0.0f},
      // t = 0.25: smoothstep 0.15625, squared and by 0.75.
      {"vertical edge, east", 0.1f, 0.1f, 0.1f, 0.1f, 1.0f, 4, 0.75f * 0.15625f * 0.15625f},
      // A lone bright pixel: the full sub-pixel blend.
      {"lone pixel", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FxaaBlend b = FxaaEdge(c.m, c.n, c.s, c.w, c.e);
    EXPECT_EQ(b.direction, c.direction);
    EXPECT_NEAR(b.amount, c.amount, 1e-3f);
  }
  const FxaaConstants k = MakeFxaaConstants(1920, 1080);
  EXPECT_EQ(k.textureWidth, 1920.0f);
  EXPECT_EQ(k.textureHeight, 1080.0f);
  EXPECT_EQ(k.readMask, 4);
}

TEST_F(PostFxKernelTest, FxaaSoftensAHardEdgeAndLeavesFlatAreas) {
  const uint32_t w = 16, h = 16;
  Image image(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float c = x > y ? 1.0f : 0.0f;
      image[y * w + x] = {c, c, c, 1.0f};
    }
  }
  Texture2D* source = Upload(image, w, h);
  Texture2D* output = Texture(w, h, kFormatR32G32B32A32Float);
  const FxaaConstants k = MakeFxaaConstants(w, h);
  Pass("fxaa", output, {View(source)}, &k, sizeof(k));
  auto luma = [&](int x, int y) {
    x = std::min(std::max(x, 0), static_cast<int>(w) - 1);
    y = std::min(std::max(y, 0), static_cast<int>(h) - 1);
    return image[static_cast<size_t>(y) * w + static_cast<size_t>(x)][0];  // grey: luma = colour
  };
  uint32_t changed = 0;
  for (int y = 0; y < static_cast<int>(h); ++y) {
    for (int x = 0; x < static_cast<int>(w); ++x) {
      const FxaaBlend b = FxaaEdge(luma(x, y), luma(x, y - 1), luma(x, y + 1), luma(x - 1, y), luma(x + 1, y));
      const float offsets[5][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      const float u = (static_cast<float>(x) + 0.5f + b.amount * offsets[b.direction][0]) / w;
      const float v = (static_cast<float>(y) + 0.5f + b.amount * offsets[b.direction][1]) / h;
      const float expected = Bilinear(image, w, h, u, v)[0];
      const float got = Texel(output, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 4)[0];
      ASSERT_NEAR(got, expected, 1e-5f) << x << ", " << y;
      if (std::fabs(got - luma(x, y)) > 0.01f) ++changed;
      // Far from the diagonal nothing moves.
      if (std::abs(x - y) > 2) {
        EXPECT_EQ(got, luma(x, y)) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(changed, 0u);
}

}  // namespace
