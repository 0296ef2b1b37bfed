// The bloom node on the recording device with "bloom" as the program holds
// it: the levels and output size of each method for a full-size view, the
// current method changing nothing, and the glare of a uniform scene through
// both methods (per-channel and luminance ramp, weights and glare scale),
// a dim scene giving none and the disabled node drawing nothing, and its
// passes replacing their targets under any blend left bound.
#include "engine/postfx/bloom_effect_node.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/postfx/device_images.h"

namespace {

using namespace HighDynamicRange;

class BloomEffectNodeTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    RegisterBloomKernels();
  }
  void TearDown() override {
    UnregisterBloomKernels();
    DeviceImageTest::TearDown();
  }
};

TEST_F(BloomEffectNodeTest, EachMethodMakesItsLevelsAndOutputSize) {
  BloomEffectNode node(nullptr, device, effects, quads.get());
  ASSERT_NE(node.Effect(), nullptr) << "the effect is built into the program";
  EXPECT_GE(node.inputPorts.Count(), 3u);
  EXPECT_EQ(node.Method(), BloomEffectNode::kHighPassCount);
  node.SetTargetSize(1920, 1080, o3dFormat_R16G16B16A16f_In16, 1);
  struct Case {
    int32_t method;
    std::vector<std::array<uint32_t, 2>> levels;
    uint32_t outW, outH;
  };
  const Case cases[] = {
      {0, {{480, 270}, {240, 135}, {120, 68}, {60, 34}, {60, 34}, {60, 34}, {60, 34}}, 240, 135},
      {1, {{480, 270}, {240, 135}, {120, 68}, {60, 34}}, 480, 270},
      {2, {}, 0, 0},
      {0, {{480, 270}, {240, 135}, {120, 68}, {60, 34}, {60, 34}, {60, 34}, {60, 34}}, 240, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    node.SetMethod(c.method);
    EXPECT_EQ(node.Method(), c.method);
    for (uint32_t i = 0; i < kBloomLevels; ++i) {
      o3dTexture* level = node.Level(i);
      if (i >= c.levels.size()) {
        EXPECT_EQ(level, nullptr) << "level " << i << " is released";
        continue;
      }
      ASSERT_NE(level, nullptr) << "level " << i;
      EXPECT_EQ(level->Width(), c.levels[i][0]);
      EXPECT_EQ(level->Height(), c.levels[i][1]);
      EXPECT_EQ(level->Format(), uint32_t{o3dFormat_R16G16B16A16f_In16});
    }
    EXPECT_EQ(node.configured.width, c.outW);
    EXPECT_EQ(node.configured.height, c.outH);
    EXPECT_EQ(node.configured.formats[0], uint32_t{o3dFormat_R16G16B16A16f_In16});
  }
  // The current method again rebuilds nothing.
  o3dTexture* before = node.Level(3);
  node.SetMethod(0);
  EXPECT_EQ(node.Level(3), before);
  // A new size rebuilds.
  node.SetTargetSize(640, 360, o3dFormat_R16G16B16A16f_In16, 1);
  ASSERT_NE(node.Level(0), nullptr);
  EXPECT_EQ(node.Level(0)->Width(), 160u);
  EXPECT_EQ(node.configured.width, 80u);
}

TEST_F(BloomEffectNodeTest, AUniformSceneGlowsByTheRampTimesTheWeights) {
  const uint32_t w = 320, h = 200;
  const std::array<float, 4> bright = {2.0f, 1.5f, 0.5f, 1.0f};
  o3dTexture* scene = Uniform(w, h, bright);
  struct Case {
    int32_t method;
    bool lumBased;
    float scale;
    float weightSum;  // of the composited levels
  };
  const Case cases[] = {
      {0, false, 1.0f, 0.82f},
      {0, true, 2.0f, 0.82f},
      {1, false, 1.0f, 0.8f},
      {1, true, 0.5f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << (c.lumBased ? ", luminance ramp" : ""));
    BloomEffectNode node(nullptr, device, effects, quads.get());
    node.SetMethod(c.method);
    node.SetTargetSize(w, h, o3dFormat_R32G32B32A32f_In32, 1);
    node.MinThreshold = 1.0f;
    node.MaxThreshold = 3.0f;
    node.GlareScale = c.scale;
    node.LumBasedThreshold = c.lumBased;
    o3dTexture* output = FloatTarget(node.configured.width, node.configured.height);
    o3dSurface* target = output->GetSurface(0, 0);
    node.RenderBloom(scene, target);
    target->Release();
    // The bright pass: each channel (or all by the luminance) times its
    // place in the ramp from 1 to 3.
    std::array<float, 3> glow{};
    const float l = 0.2126f * bright[0] + 0.7152f * bright[1] + 0.0722f * bright[2];
    for (int ch = 0; ch < 3; ++ch) {
      const float t = ((c.lumBased ? l : bright[ch]) - 1.0f) / 2.0f;
      glow[ch] = bright[ch] * std::min(std::max(t, 0.0f), 1.0f);
    }
    const std::vector<std::array<float, 4>> level0 = ReadImage(node.Level(0));
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(level0[level0.size() / 2][ch], glow[ch], 1e-5f);
    const std::vector<std::array<float, 4>> out = ReadImage(output);
    ASSERT_FALSE(out.empty());
    for (size_t i : {size_t{0}, out.size() / 2, out.size() - 1}) {
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(out[i][ch], glow[ch] * c.weightSum * c.scale, 1e-5f) << "texel " << i << " channel " << ch;
      }
    }
  }
}

TEST_F(BloomEffectNodeTest, ADimSceneHasNoGlareAndTheDisabledNodeDrawsNothing) {
  const uint32_t w = 256, h = 128;
  o3dTexture* dim = Uniform(w, h, {0.9f, 0.5f, 0.2f, 1.0f});
  BloomEffectNode node(nullptr, device, effects, quads.get());
  node.SetTargetSize(w, h, o3dFormat_R32G32B32A32f_In32, 1);
  node.MinThreshold = 1.0f;
  node.MaxThreshold = 3.0f;
  o3dTexture* output = Uniform(node.configured.width, node.configured.height, {7, 7, 7, 7});
  o3dSurface* target = output->GetSurface(0, 0);
  node.disabled = true;
  node.RenderBloom(dim, target);
  EXPECT_EQ(ReadImage(output)[0][0], 7.0f) << "disabled: untouched";
  node.disabled = false;
  node.RenderBloom(dim, target);
  target->Release();
  for (const std::array<float, 4>& t : ReadImage(output)) {
    ASSERT_EQ(t[0], 0.0f);
    ASSERT_EQ(t[1], 0.0f);
    ASSERT_EQ(t[2], 0.0f);
  }
}

// Every pass replaces its target, whatever blend the scene's last draw
// left bound: under an adding blend the levels and the output would add up
// run after run (the glow of a view running away to infinity), under an
// alpha-only mask they would keep their old colour.
TEST_F(BloomEffectNodeTest, ThePassesReplaceTheirTargetsWhateverBlendTheyFind) {
  const std::vector<postfx_test::LeftBlend> rows = postfx_test::LeftBlends();

  const uint32_t w = 320, h = 200;
  o3dTexture* scene = Uniform(w, h, {2.0f, 1.5f, 0.5f, 1.0f});
  // Three runs with `left` bound before each: level 0 and the output.
  const auto run = [&](o3dBlendState* left) {
    BloomEffectNode node(nullptr, device, effects, quads.get());
    node.SetTargetSize(w, h, o3dFormat_R32G32B32A32f_In32, 1);
    node.MinThreshold = 1.0f;
    node.MaxThreshold = 3.0f;
    o3dTexture* output = Uniform(node.configured.width, node.configured.height, {0.25f, 0.5f, 0.75f, 1.0f});
    o3dSurface* target = output->GetSurface(0, 0);
    for (int i = 0; i < 3; ++i) {
      context->SetBlendState(left != nullptr ? left : device->GetDefaultBlendState());
      node.RenderBloom(scene, target);
    }
    target->Release();
    return std::make_pair(ReadImage(node.Level(0)), ReadImage(output));
  };
  const auto expected = run(nullptr);
  ASSERT_FALSE(expected.second.empty());
  ASSERT_GT(expected.second[0][0], 0.0f) << "the scene glows";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    o3dBlendState* left = device->GetBlendState(row.desc);
    ASSERT_NE(left, nullptr);
    const auto got = run(left);
    ASSERT_EQ(got.first.size(), expected.first.size());
    ASSERT_EQ(got.second.size(), expected.second.size());
    for (size_t i : {size_t{0}, got.first.size() / 2, got.first.size() - 1}) {
      for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(got.first[i][ch], expected.first[i][ch]) << "level 0 texel " << i;
    }
    for (size_t i : {size_t{0}, got.second.size() / 2, got.second.size() - 1}) {
      for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(got.second[i][ch], expected.second[i][ch]) << "output texel " << i;
    }
  }
  context->SetBlendState(device->GetDefaultBlendState());
}

}  // namespace
