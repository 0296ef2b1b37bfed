// The banner's quad: fitted inside or filling screens of other shapes, the
// same shape in both modes, and the modes and sizes that draw nothing.
#include "game/gameflow/banner_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(BannerLayoutTest, TheQuadKeepsTheTexturesShapeCentredOnTheScreen) {
  struct Case {
    uint32_t sw, sh, tw, th;
    int32_t mode;
    float x, y;
  } cases[] = {
      {1920, 1080, 1024, 1024, 0, 0.5625f, 1.0f},
      {1920, 1080, 1024, 1024, 1, 1.0f, 1.7777778f},
      {1920, 1080, 3840, 2160, 0, 1.0f, 1.0f},
      {1920, 1080, 3840, 2160, 1, 1.0f, 1.0f},
      {1920, 1080, 64, 36, 1, 1.0f, 1.0f},
      {1080, 1920, 1024, 1024, 0, 1.0f, 0.5625f},
      // A mode other than 0 and 1 is a data error: no area.
      {1920, 1080, 1024, 1024, 2, 0.0f, 0.0f},
      {1920, 1080, 1024, 1024, -1, 0.0f, 0.0f},
      // A texture or screen of no size draws nothing rather than dividing by 0.
      {1920, 1080, 0, 1024, 0, 0.0f, 0.0f},
      {0, 0, 1024, 1024, 1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " " << c.tw << "x" << c.th << " mode " << c.mode);
    const BannerQuad quad = FitBanner(c.sw, c.sh, c.tw, c.th, c.mode);
    EXPECT_NEAR(quad.upper[0], c.x, 1e-5f);
    EXPECT_NEAR(quad.upper[1], c.y, 1e-5f);
    EXPECT_EQ(quad.lower[0], -quad.upper[0]);
    EXPECT_EQ(quad.lower[1], -quad.upper[1]);
  }
}

}  // namespace
