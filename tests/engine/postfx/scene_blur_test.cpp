// The blurred scene copy: level and blur target sizes, the pass constants,
// and the downsample and Gaussian kernels on the recording device against
// scalar references.
#include "engine/postfx/scene_blur.h"

#include <gtest/gtest.h>

#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using namespace postfx_test;

// Two tests hold the blur chain to its numbers. The first feeds sizes to SetTargetSize and
// compares the resulting levels, blur target and constants with literal values. The second takes
// those same sizes and constants from a chain, passes them to the device kernels, and repeats each
// pass in plain loops over Bilinear. Both sides share the chain's constants, so a wrong constant
// shows up only in the first test.
TEST(SceneBlurTest, LevelsQuarterDownToTheMinimumHeight) {
  struct Case {
    const char* name;
    uint32_t w, h;
    std::vector<BlurSize> levels;
    BlurSize blur;
  };
  // A quarter of the height is used until it would drop below 180, which then replaces it with the
  // width in proportion: 1080 gives 270, then 180 rather than 67.5, and 480 * 180 / 270 = 320. For
  // 640 x 480, 120 is raised to 180.
  const Case cases[] = {
      {"1920 x 1080", 1920, 1080, {{480, 270}, {320, 180}}, {320, 180}},
      {"1280 x 720", 1280, 720, {{320, 180}}, {320, 180}},
      {"lower than 720: enlarged", 640, 480, {{240, 180}}, {240, 180}},
      {"width rounds up", 1001, 720, {{251, 180}}, {251, 180}},
      {"no height", 640, 0, {}, {0, 0}},
      {"no width", 0, 480, {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneBlurChain chain;
    chain.SetTargetSize(c.w, c.h);
    // Fatal on a mismatch, because the loop below indexes both lists by the expected count.
    ASSERT_EQ(chain.Levels().size(), c.levels.size());
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(chain.Levels()[i].width, c.levels[i].width) << i;
      EXPECT_EQ(chain.Levels()[i].height, c.levels[i].height) << i;
    }
    EXPECT_EQ(chain.BlurTarget().width, c.blur.width);
    EXPECT_EQ(chain.BlurTarget().height, c.blur.height);
  }
  SceneBlurChain chain;
  chain.SetTargetSize(1920, 1080);
  // The steps are in texture coordinates, 1.25 texels of the 320 x 180 blur target, and each
  // direction leaves the other axis at zero.
  const BlurConstants h = chain.BlurConstantsOf(false), v = chain.BlurConstantsOf(true);
  EXPECT_FLOAT_EQ(h.blurTexelStep[0], 1.25f / 320);
  EXPECT_EQ(h.blurTexelStep[1], 0.0f);
  EXPECT_EQ(v.blurTexelStep[0], 0.0f);
  EXPECT_FLOAT_EQ(v.blurTexelStep[1], 1.25f / 180);
  EXPECT_FLOAT_EQ(h.upperBound, 1.5f);
  EXPECT_FLOAT_EQ(chain.DownsampleConstants(0).rtTexelSize[0], 1.0f / 480);
  EXPECT_EQ(chain.BlurTechnique(), 3u);
}

TEST_F(PostFxKernelTest, TheSceneIsDownsampledAndBlurredAcrossAndDown) {
  const uint32_t w = 256, h = 160;
  // By the sizes above, 256 x 160 gives one level of 288 x 180, so the first pass here actually
  // enlarges.
  Image scene(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Vertical and horizontal stripes, with texels far above the bound.
      const float stripe = (x / 4) % 2 == 0 ? 0.2f : 9.0f;
      scene[y * w + x] = {stripe, (y / 8) % 2 == 0 ? 0.1f : 0.8f, 0.5f, 1.0f};
    }
  }
  Texture2D* source = Upload(scene, w, h);
  for (const bool seven : {true, false}) {
    SCOPED_TRACE(seven ? "seven taps" : "five taps");
    SceneBlurChain chain;
    chain.sevenTaps = seven;
    chain.SetTargetSize(w, h);
    ASSERT_EQ(chain.Levels().size(), 1u);
    const BlurSize level = chain.Levels()[0];
    Texture2D* downsampled = Texture(level.width, level.height, kFormatR32G32B32A32Float);
    const BlurConstants d = chain.DownsampleConstants(0);
    Pass("blur_downsample_first", downsampled, {View(source)}, &d, sizeof(d));
    Image reference(size_t{level.width} * level.height);
    auto centre = [](uint32_t i, uint32_t n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); };
    for (uint32_t y = 0; y < level.height; ++y) {
      for (uint32_t x = 0; x < level.width; ++x) {
        std::array<float, 4> sum{};
        // Bit 0 of i picks the side in x and bit 1 the side in y, so i = 2 samples a quarter of an
        // output texel left and down.
        for (int i = 0; i < 4; ++i) {
          const std::array<float, 4> s =
              Bilinear(scene, w, h, centre(x, level.width) + (i & 1 ? 0.25f : -0.25f) * d.rtTexelSize[0],
                       centre(y, level.height) + (i & 2 ? 0.25f : -0.25f) * d.rtTexelSize[1]);
          for (int c = 0; c < 4; ++c) sum[c] += 0.25f * s[c];
        }
        reference[y * level.width + x] = sum;
        // The tolerance grows with the value, since unbounded texels reach 9: about 1e-3 there.
        ASSERT_NEAR(Texel(downsampled, x, y, 4)[0], sum[0], 1e-4f * (1 + sum[0])) << x << ", " << y;
      }
    }
    const BlurSize target = chain.BlurTarget();
    const char* kernel = seven ? "blur_gauss7" : "blur_gauss5";
    const int taps = seven ? 7 : 5;
    const std::vector<float> weights =
        seven ? std::vector<float>{1, 6, 15, 20, 15, 6, 1} : std::vector<float>{1, 4, 6, 4, 1};
    // The sum of the binomial weights, so a flat area keeps its value.
    const float total = seven ? 64.0f : 16.0f;
    // The reference feeds on its own results, never on device texels, so the second pass also
    // checks what the first handed on.
    Image input = reference;
    BlurSize inputSize = level;
    Texture2D* from = downsampled;
    for (const bool vertical : {false, true}) {
      const BlurConstants k = chain.BlurConstantsOf(vertical);
      Texture2D* into = Texture(target.width, target.height, kFormatR32G32B32A32Float);
      Pass(kernel, into, {View(from)}, &k, sizeof(k));
      Image blurred(size_t{target.width} * target.height);
      float lowest = 1e9f, highest = 0.0f;
      for (uint32_t y = 0; y < target.height; ++y) {
        for (uint32_t x = 0; x < target.width; ++x) {
          std::array<float, 4> sum{};
          for (int t = 0; t < taps; ++t) {
            // Signed on purpose: seven taps run from -3 to 3, five from -2 to 2.
            const float step = static_cast<float>(t - taps / 2);
            const std::array<float, 4> s =
                Bilinear(input, static_cast<int>(inputSize.width), static_cast<int>(inputSize.height),
                         centre(x, target.width) + step * k.blurTexelStep[0],
                         centre(y, target.height) + step * k.blurTexelStep[1]);
            // The bound applies to the filtered fetch, before weighting: halfway between 0.2 and 9
            // reads 4.6 and counts as 1.5, where bounding the texels first would give 0.85.
            for (int c = 0; c < 4; ++c) sum[c] += weights[t] / total * std::min(s[c], 1.5f);
          }
          blurred[y * target.width + x] = sum;
          // Only red and green carry stripes; blue and alpha are constant in the scene.
          for (int c = 0; c < 2; ++c) {
            ASSERT_NEAR(Texel(into, x, y, 4)[c], sum[c], 1e-4f) << (vertical ? "B " : "A ") << x << ", " << y;
          }
          // The range comes from the reference, whose red was just matched to the device within
          // 1e-4.
          lowest = std::min(lowest, sum[0]);
          highest = std::max(highest, sum[0]);
        }
      }
      // Bounded and softened: the stripes no longer reach 0.2 or 1.5.
      EXPECT_LE(highest, 1.5f);
      EXPECT_GT(lowest, 0.2f);
      // Image, size and texture must advance together, or the two sides would blur different
      // inputs in the vertical pass.
      input = blurred;
      inputSize = target;
      from = into;
    }
  }
}

}  // namespace
