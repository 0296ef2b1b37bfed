// Depth range analysis: the level chain, the read-back slots and the
// frame's decision, the scan of the last level, and the reduction and
// hole-fill kernels on the recording device.
#include "engine/postfx/depth_analysis.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using namespace postfx_test;

TEST(DepthAnalysisTest, LevelsHalveEvenedSizesDownToTheLastUnderFour) {
  const std::vector<DepthLevel> levels = DepthLevels(1920, 1080, 2);
  const uint32_t expected[][2] = {{1920, 1080}, {960, 540}, {480, 270}, {240, 136}, {120, 68},
                                  {60, 34},     {30, 18},   {16, 10},   {8, 6},     {4, 4}};
  ASSERT_EQ(levels.size(), 10u);
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(levels[i].width, expected[i][0]);
    EXPECT_EQ(levels[i].height, expected[i][1]);
    EXPECT_EQ(levels[i].last, i == 9);
    EXPECT_EQ(levels[i].holeFill, i == 2);
  }
  struct Case {
    const char* name;
    uint32_t w, h;
    size_t count;
  };
  for (const Case& c : {Case{"4 x 4", 4, 4, 1}, Case{"too narrow", 3, 100, 0}, Case{"nothing", 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    const std::vector<DepthLevel> l = DepthLevels(c.w, c.h, 2);
    EXPECT_EQ(l.size(), c.count);
    if (!l.empty()) {
      EXPECT_TRUE(l.back().last);
    }
  }
}

TEST(DepthAnalysisTest, TheFirstReadBackComesInTheThirdFrameAndPendingQueriesSkip) {
  DepthReadback slots(3);
  using Q = DepthReadback::Query;
  struct Frame {
    bool render, readBack;
  };
  const Frame frames[] = {{true, false}, {true, false}, {true, true}, {true, true}};
  for (const Frame& f : frames) {
    const DepthReadback::Decision d = slots.Decide(true, true, Q::kNone);
    EXPECT_EQ(d.render, f.render);
    EXPECT_EQ(d.readBack, f.readBack);
    slots.Advance();
  }
  struct Case {
    const char* name;
    bool levels, input;
    Q query;
    bool render, readBack;
  };
  const Case cases[] = {
      {"finished", true, true, Q::kFinished, true, true},     {"pending: skip", true, true, Q::kPending, false, false},
      {"failed", true, true, Q::kFailed, true, false},        {"no input", true, false, Q::kFinished, false, false},
      {"no levels", false, true, Q::kFinished, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DepthReadback::Decision d = slots.Decide(c.levels, c.input, c.query);
    EXPECT_EQ(d.render, c.render);
    EXPECT_EQ(d.readBack, c.readBack);
  }
}

TEST(DepthAnalysisTest, TheScanSkipsMarkersAndScalesByTheFarPlane) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> pairs;  // four (a, b) texels
    bool replaced;
    DepthRange result;
  };
  const Case cases[] = {
      {"mixed", {0.2f, 0.5f, -5, -5, 0.1f, 0.9f, -5, 0.95f}, true, {100.0f, 950.0f, true}},
      {"all marked", {-5, -5, -5, -5, -5, -5, -5, -5}, false, {1.0f, 2.0f, true}},
      {"only far values", {-5, 0.3f, -5, -5, -5, -5, -5, -5}, true, {1000.0f, 300.0f, true}},
      {"infinite", {0.1f, inf, -5, -5, -5, -5, -5, -5}, true, {100.0f, inf, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepthRange r{1.0f, 2.0f, true};
    EXPECT_EQ(ScanDepthLevel(c.pairs.data(), 2, 2, 16, 1000.0f, &r), c.replaced);
    EXPECT_NEAR(r.nearest, c.result.nearest, 1e-3f);
    if (std::isfinite(c.result.farthest)) {
      EXPECT_NEAR(r.farthest, c.result.farthest, 1e-3f);
    }
    EXPECT_EQ(r.valid, c.result.valid);
  }
}

TEST_F(PostFxKernelTest, DepthLevelsReduceToMinimumAndMaximumAndFillHoles) {
  // 8 x 8 (min, max) pairs: depth rising across, a marked 2 x 2 block and a
  // marked single texel.
  const uint32_t w = 8, h = 8;
  Image image(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool marked = (x >= 4 && x < 6 && y >= 2 && y < 4) || (x == 1 && y == 6);
      const float d = 0.05f * static_cast<float>(x + y) + 0.01f;
      image[y * w + x] =
          marked ? std::array<float, 4>{kNoDepth, kNoDepth, 0, 0} : std::array<float, 4>{d, d + 0.02f, 0, 0};
    }
  }
  Texture2D* source = Upload(image, w, h);
  Texture2D* level = Texture(4, 4, kFormatR32G32B32A32Float);
  const DepthConstants k{{0.5f / w, 0.5f / h, -0.5f / w, -0.5f / h}};
  Pass("depth_downsample", level, {View(source)}, &k, sizeof(k));
  Image reduced(16);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      float low = 1e9f, high = -1e9f;
      for (uint32_t j = 0; j < 2; ++j) {
        for (uint32_t i = 0; i < 2; ++i) {
          const std::array<float, 4>& t = image[(2 * y + j) * w + 2 * x + i];
          if (t[0] >= 0) low = std::min(low, t[0]);
          if (t[1] >= 0) high = std::max(high, t[1]);
        }
      }
      const float a = low < 1e9f ? low : kNoDepth, b = high > -1e9f ? high : kNoDepth;
      reduced[y * 4 + x] = {a, b, 0, 0};
      EXPECT_NEAR(Texel(level, x, y, 4)[0], a, 1e-6f) << x << ", " << y;
      EXPECT_NEAR(Texel(level, x, y, 4)[1], b, 1e-6f) << x << ", " << y;
    }
  }
  // The fully marked block reduces to the marker; the hole fill takes the
  // reduction of its diagonal neighbours one texel away (offset 1/4 of the
  // 4 x 4 level): (2, 1) from (1, 0), (3, 0), (1, 2) and (3, 2).
  ASSERT_EQ(Texel(level, 2, 1, 4)[0], kNoDepth);
  Texture2D* filled = Texture(4, 4, kFormatR32G32B32A32Float);
  const DepthConstants f{{1.0f / 4, 1.0f / 4, 0, 0}};
  Pass("depth_hole_fill", filled, {View(level)}, &f, sizeof(f));
  const std::array<float, 4> n[4] = {reduced[0 * 4 + 1], reduced[0 * 4 + 3], reduced[2 * 4 + 1], reduced[2 * 4 + 3]};
  float low = 1e9f, high = -1e9f;
  for (const auto& t : n) {
    if (t[0] >= 0) low = std::min(low, t[0]);
    if (t[1] >= 0) high = std::max(high, t[1]);
  }
  EXPECT_NEAR(Texel(filled, 2, 1, 4)[0], low, 1e-6f);
  EXPECT_NEAR(Texel(filled, 2, 1, 4)[1], high, 1e-6f);
  // Texels with depth keep their values.
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      if (x == 2 && y == 1) continue;
      EXPECT_EQ(Texel(filled, x, y, 4)[0], reduced[y * 4 + x][0]) << x << ", " << y;
    }
  }
}

}  // namespace
