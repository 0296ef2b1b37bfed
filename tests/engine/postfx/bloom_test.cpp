// The bloom chain: level sizes by method, the method switch, the ramp and
// its clamp, and the bright pass, downsamples and composites on the
// recording device against scalar references.
#include "engine/postfx/bloom.h"

#include <gtest/gtest.h>

#include "engine/postfx/tone_mapping.h"
#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using namespace postfx_test;

TEST(BloomTest, LevelsHalveWhileBothSidesExceed64) {
  struct Case {
    const char* name;
    uint32_t w, h;
    int32_t method;
    std::vector<BloomSize> levels;
    BloomSize output;
  };
  const Case cases[] = {
      {"1920 x 1080, high pass",
       1920,
       1080,
       0,
       {{480, 270}, {240, 135}, {120, 68}, {60, 34}, {60, 34}, {60, 34}, {60, 34}},
       {240, 135}},
      {"1920 x 1080, low pass", 1920, 1080, 1, {{480, 270}, {240, 135}, {120, 68}, {60, 34}}, {480, 270}},
      {"off", 1920, 1080, 2, {}, {0, 0}},
      {"an unknown method", 1920, 1080, 5, {}, {0, 0}},
      {"66 x 48 rounds up and stays", 66, 48, 0, std::vector<BloomSize>(7, BloomSize{17, 12}), {17, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BloomChain chain;
    chain.SetTargetSize(c.w, c.h);
    chain.SetMethod(c.method);
    ASSERT_EQ(chain.LevelCount(), c.levels.size());
    for (uint32_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(chain.Level(i).width, c.levels[i].width) << i;
      EXPECT_EQ(chain.Level(i).height, c.levels[i].height) << i;
    }
    EXPECT_EQ(chain.Level(static_cast<uint32_t>(c.levels.size())).width, 0u);
    EXPECT_EQ(chain.Output().width, c.output.width);
    EXPECT_EQ(chain.Output().height, c.output.height);
  }
  BloomChain chain;
  EXPECT_FALSE(chain.SetMethod(0));  // the current method: nothing
  EXPECT_TRUE(chain.SetMethod(1));
}

TEST(BloomTest, TheRampClampsItsRangeAndSaysSoOnce) {
  BloomChain chain;
  struct Case {
    const char* name;
    float min, max;
    float m, scale;
    bool report;
  };
  const Case cases[] = {
      {"default", 0.0f, 1.0f, 0.0f, 1.0f, false},
      {"range", 0.5f, 2.0f, 0.5f, 1.0f / 1.5f, false},
      {"empty range", 1.0f, 1.0f, 1.0f, 1e6f, true},
      {"flipped range, already reported", 2.0f, 1.0f, 1.0f, 1e6f, false},
      {"a sound range again", 0.0f, 4.0f, 0.0f, 0.25f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chain.minThreshold = c.min;
    chain.maxThreshold = c.max;
    const BloomRamp r = chain.Ramp();
    EXPECT_EQ(r.m, c.m);
    EXPECT_NEAR(r.scale, c.scale, c.scale * 1e-6f);
    EXPECT_EQ(r.report, c.report);
  }
}

// The scene: dim with one bright square.
Image Scene(uint32_t w, uint32_t h) {
  Image image(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool bright = x >= 20 && x < 28 && y >= 12 && y < 20;
      image[y * w + x] = {bright ? 40.0f : 0.2f, bright ? 20.0f : 0.1f + 0.01f * static_cast<float>(x),
                          bright ? 4.0f : 0.6f, 1.0f};
    }
  }
  return image;
}

std::array<float, 4> MeanOf(const Image& src, uint32_t w, uint32_t h, float u, float v, const float* offsets, int taps,
                            bool centre) {
  std::array<float, 4> sum{};
  int n = 0;
  auto add = [&](float du, float dv) {
    const std::array<float, 4> s = Bilinear(src, static_cast<int>(w), static_cast<int>(h), u + du, v + dv);
    for (int c = 0; c < 4; ++c) sum[c] += s[c];
    ++n;
  };
  if (centre) add(0, 0);
  for (int i = 0; i < taps; ++i) add(offsets[2 * i], offsets[2 * i + 1]);
  for (float& s : sum) s /= static_cast<float>(n);
  return sum;
}

TEST_F(PostFxKernelTest, BloomMethodsDrawTheirLevelsAndComposites) {
  const uint32_t w = 256, h = 160;
  const Image scene = Scene(w, h);
  Texture2D* source = Upload(scene, w, h);
  for (const bool lumBased : {false, true}) {
    for (const int32_t method : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "method " << method << (lumBased ? ", luminance ramp" : ""));
      BloomChain chain;
      chain.minThreshold = 1.0f;
      chain.maxThreshold = 3.0f;
      chain.lumBasedThreshold = lumBased;
      chain.SetTargetSize(w, h);
      chain.SetMethod(method);
      std::vector<Texture2D*> levels;
      std::vector<Image> references;
      Texture2D* from = source;
      Image fromImage = scene;
      BloomSize fromSize{w, h};
      for (uint32_t i = 0; i < chain.LevelCount(); ++i) {
        const BloomSize size = chain.Level(i);
        const bool nine = method == 1 && i > 0;
        const BloomConstants k = chain.PassConstants(fromSize.width, fromSize.height, nine);
        Texture2D* level = Texture(size.width, size.height, kFormatR32G32B32A32Float);
        const char* kernel = i == 0 ? "bloom_downsample_range" : (nine ? "bloom_downsample9" : "bloom_downsample");
        Pass(kernel, level, {View(from)}, &k, sizeof(k));
        Image reference(size_t{size.width} * size.height);
        for (uint32_t y = 0; y < size.height; ++y) {
          for (uint32_t x = 0; x < size.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size.width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size.height);
            std::array<float, 4> m =
                MeanOf(fromImage, fromSize.width, fromSize.height, u, v, k.uvOffsets, nine ? 8 : 4, nine);
            if (i == 0) {
              const float l = 0.2126f * m[0] + 0.7152f * m[1] + 0.0722f * m[2];
              for (int ch = 0; ch < 3; ++ch) {
                const float t = (lumBased ? l : m[ch]) - 1.0f;
                m[ch] *= std::min(std::max(t * 0.5f, 0.0f), 1.0f);
              }
              m[3] = 1.0f;
            }
            reference[y * size.width + x] = m;
            for (int ch = 0; ch < 4; ++ch) {
              ASSERT_NEAR(Texel(level, x, y, 4)[ch], m[ch], 1e-4f * (1.0f + std::fabs(m[ch])))
                  << "level " << i << " at " << x << ", " << y << " channel " << ch;
            }
          }
        }
        levels.push_back(level);
        references.push_back(std::move(reference));
        from = level;
        fromImage = references.back();
        fromSize = size;
      }
      // The dim background is cut by the ramp: a corner of level 0 is black.
      EXPECT_EQ(Texel(levels[0], 0, 0, 4)[0], 0.0f);
      // The composite of levels 2..6 (method 0) or 1..3 (method 1).
      const BloomSize out = chain.Output();
      const BloomConstants k = chain.PassConstants(out.width, out.height, false);
      const uint32_t first = method == 0 ? 2 : 1, count = method == 0 ? 5 : 3;
      std::vector<ShaderResourceView*> views = {nullptr};
      for (uint32_t t = 0; t < count; ++t) views.push_back(View(levels[first + t]));
      Texture2D* output = Texture(out.width, out.height, kFormatR32G32B32A32Float);
      Pass(method == 0 ? "bloom_composite" : "bloom_composite3", output, views, &k, sizeof(k));
      const float weights[5] = {0.2f, 0.3f, 0.3f, 0.01f, 0.01f};
      float peak = 0.0f;
      for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
          const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(out.width);
          const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(out.height);
          float expected = 0.0f;
          for (uint32_t t = 0; t < count; ++t) {
            const BloomSize s = chain.Level(first + t);
            expected += weights[t] *
                        Bilinear(references[first + t], static_cast<int>(s.width), static_cast<int>(s.height), u, v)[0];
          }
          ASSERT_NEAR(Texel(output, x, y, 4)[0], expected, 1e-4f * (1.0f + expected)) << x << ", " << y;
          peak = std::max(peak, expected);
        }
      }
      EXPECT_GT(peak, 0.1f);  // the bright square glows
    }
  }
}

}  // namespace
