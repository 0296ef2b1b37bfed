#include "galaxy/bodyrender/texture_view_choosers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TextureViewChoosersTest, ResolutionsArePowersOfTwoFrom256To4096WithHalves) {
  TextureResolutionChooser chooser;
  uint32_t last = 0;
  bool changes = false;
  for (float w : {0.01f, 0.1f, 0.5f, 1.0f, 4.0f, 30.0f, 1000.0f, 1e6f}) {
    for (float s : {0.5f, 1.0f, 2.0f}) {
      SCOPED_TRACE(w);
      uint32_t r = 0, half = 0;
      const bool changed = chooser.Choose(s, oVector4(0.0f, 0.0f, 1.0f, w), &r, &half);
      EXPECT_GE(r, 256u);
      EXPECT_LE(r, 4096u);
      EXPECT_EQ(r & (r - 1), 0u);
      EXPECT_EQ(half * 2, r);
      EXPECT_EQ(changed, r != last);
      changes = changes || changed;
      last = r;
    }
  }
  EXPECT_TRUE(changes);
  // k = 2 pi / t with t = w tan(2 asin(1 / (1 + w)) / s): for w = 1 and s = 1
  // t = tan(pi / 3), k = 3.6: the smallest size; for s = 4, t = tan(pi / 12)
  // = 0.268, k = 23.4: still 256; a tiny t asks for the largest.
  uint32_t r, half;
  chooser.Choose(1.0f, oVector4(0.0f, 0.0f, 1.0f, 1.0f), &r, &half);
  EXPECT_EQ(r, 256u);
  chooser.Choose(3.14159f / 1.57f * 2.0f, oVector4(0.0f, 0.0f, 1.0f, 1e-3f), &r, &half);
  EXPECT_EQ(r, 4096u);
}

TEST(TextureViewChoosersTest, SizesDoubleTo512ThenGrowBy128UpToTheMaximum) {
  const struct {
    float wanted;
    uint32_t maximum;
    uint32_t size;
  } cases[] = {{700.0f, 4096, 768}, {10.0f, 4096, 32},  {33.0f, 4096, 64},   {512.0f, 4096, 512},
               {513.0f, 4096, 640}, {700.0f, 600, 600}, {1e30f, 2048, 2048}, {INFINITY, 1024, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    TextureSizeChooser chooser(32, c.maximum);
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(chooser.Choose(c.wanted, &width, &height));
    EXPECT_EQ(width, c.size);
    EXPECT_EQ(height, c.size);
    EXPECT_FALSE(chooser.Choose(c.wanted, &width, &height));
  }
}

TEST(TextureViewChoosersTest, TheTrackerReportsTurnsShrinkingAndDistanceGrowth) {
  ViewSphereTracker tracker;
  oVector4 out;
  const oVector4 start(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(tracker.Update(start, &out));
  EXPECT_FALSE(tracker.Update(start, &out));  // the same view again
  EXPECT_EQ(out.w(), 1.0f);
  // Moving straight away: no turn; reported once the squared tangent
  // distance grew by 20 % (or the angular radius shrank by 10 %).
  float w = 1.0f;
  int changes = 0;
  while (w < 1.2f) {
    w += 0.01f;
    if (tracker.Update(oVector4(0.0f, 0.0f, 1.0f, w), &out)) {
      ++changes;
      const float o = tracker.Accepted().w();
      EXPECT_EQ(o, w);
    }
  }
  EXPECT_EQ(changes, 1);
  // A turn of the direction is reported as well.
  EXPECT_TRUE(tracker.Update(oVector4(1.0f, 0.0f, 0.0f, tracker.Accepted().w()), &out));
}

TEST(TextureViewChoosersTest, FloatTransformsWidenToDoubleFrames) {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(0.5f, 0.25f, 0.0f, 9.0f);
  m.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  const oMatrix44d rotation = FromMatrix34(m);
  EXPECT_EQ(rotation.rows[0][1], 0.25);
  EXPECT_EQ(rotation.rows[0][3], 0.0);
  EXPECT_EQ(rotation.rows[3][0], 0.0);
  const oMatrix44d full = FromMatrix44(m);
  EXPECT_EQ(full.rows[3][2], 3.0);
}

}  // namespace
