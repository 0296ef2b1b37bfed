// The FXAA and MLAA nodes on the recording device with their effects as the
// program holds them: the FXAA node smoothing a hard edge exactly as the
// kernel's scalar reference does (the source's width and height reaching
// the right constants), and the MLAA node's passes in order through its two
// edge targets (observed through kernels the test installs in place of the
// recorded-only ones), with its edge targets kept, made again and dropped
// by size.
#include "engine/postfx/antialiasing_nodes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/postfx/fxaa.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/postfx/device_images.h"
#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using AaImage = postfx_test::DeviceImage;
using AntiAliasNodeTest = postfx_test::DeviceImageTest;

TEST_F(AntiAliasNodeTest, FxaaSmoothsAHardEdgeAsTheKernelReferenceDoes) {
  FXAAEffectNode node(nullptr, device, effects, quads.get());
  const FXAAEffectParams* binding = node.Binding();
  ASSERT_NE(binding, nullptr);
  ASSERT_NE(binding->Effect(), nullptr) << "the effect is built into the program";
  EXPECT_GE(node.inputPorts.Count(), 3u);
  for (uint32_t i = 0; i < FXAAEffectParams::kParams; ++i) EXPECT_NE(binding->Param(i), nullptr) << i;
  for (uint32_t i = 0; i < FXAAEffectParams::kTechniques; ++i) EXPECT_GE(binding->Technique(i), 0) << i;

  // Not square, so a width and height taken the wrong way round would
  // sample the wrong neighbours.
  const uint32_t w = 24, h = 16;
  AaImage image(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float c = x * 2 > y * 3 ? 1.0f : 0.0f;
      image[size_t{y} * w + x] = {c, c, c, 1.0f};
    }
  }
  o3dTexture* source = Upload(image, w, h);
  o3dTexture* output = FloatTarget(w, h);
  o3dSurface* target = output->GetSurface(0, 0);
  node.RenderFxaa(source, target);
  target->Release();
  const AaImage got = ReadImage(output);
  auto luma = [&](int x, int y) {
    x = std::min(std::max(x, 0), static_cast<int>(w) - 1);
    y = std::min(std::max(y, 0), static_cast<int>(h) - 1);
    return image[static_cast<size_t>(y) * w + static_cast<size_t>(x)][0];
  };
  uint32_t changed = 0;
  for (int y = 0; y < static_cast<int>(h); ++y) {
    for (int x = 0; x < static_cast<int>(w); ++x) {
      const HighDynamicRange::FxaaBlend b =
          HighDynamicRange::FxaaEdge(luma(x, y), luma(x, y - 1), luma(x, y + 1), luma(x - 1, y), luma(x + 1, y));
      const float offsets[5][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      const float u = (static_cast<float>(x) + 0.5f + b.amount * offsets[b.direction][0]) / w;
      const float v = (static_cast<float>(y) + 0.5f + b.amount * offsets[b.direction][1]) / h;
      const float expected = postfx_test::Bilinear(image, w, h, u, v)[0];
      ASSERT_NEAR(got[static_cast<size_t>(y) * w + x][0], expected, 1e-5f) << x << ", " << y;
      if (std::fabs(expected - luma(x, y)) > 0.01f) ++changed;
    }
  }
  EXPECT_GT(changed, 0u) << "the edge is softened";

  // Without a source or an output nothing is drawn (and nothing breaks).
  node.RenderFxaa(nullptr, nullptr);
  FXAAEffectNode bare(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bare.Binding(), nullptr);
  EXPECT_EQ(bare.Binding()->Effect(), nullptr);
  bare.RenderFxaa(source, nullptr);
}

// Stand-ins for the recorded-only MLAA kernels that leave a trace of each
// pass: edge detection writes 1 and the threshold, each propagation adds
// its step (in 255ths, the edge targets hold bytes), and the last pass
// writes the propagated sum, its own step and the colour it read.
struct AaTraceConstants {
  float texelSize[2];
  float unused0[2];
  union {
    float threshold;
    int32_t step;
  };
};

AaTraceConstants AaTrace(const sd3d::KernelInputs& inputs) {
  AaTraceConstants k{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(&k, from, std::min<uint32_t>(size, sizeof(k)));
  return k;
}

bool AaEdgeDetect(const sd3d::KernelInputs& inputs, const float (*)[4], float (*out)[4]) {
  const AaTraceConstants k = AaTrace(inputs);
  out[0][0] = 1.0f;
  out[0][1] = 0.0f;
  out[0][2] = k.threshold;
  out[0][3] = 1.0f;
  return true;
}

bool AaPropagate(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const AaTraceConstants k = AaTrace(inputs);
  float edge[4];
  inputs.Sample(0, 0, in[0][0], in[0][1], edge);
  std::memcpy(out[0], edge, sizeof(edge));
  out[0][1] = edge[1] + static_cast<float>(k.step) / 255.0f;
  return true;
}

bool AaPropagateBlend(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const AaTraceConstants k = AaTrace(inputs);
  float colour[4], edge[4];
  inputs.Sample(0, 0, in[0][0], in[0][1], colour);
  inputs.Sample(1, 0, in[0][0], in[0][1], edge);
  out[0][0] = std::round(edge[1] * 255.0f);
  out[0][1] = static_cast<float>(k.step);
  out[0][2] = colour[0];
  out[0][3] = edge[0] * k.texelSize[0];
  return true;
}

class MlaaNodeTest : public AntiAliasNodeTest {
 protected:
  void SetUp() override {
    AntiAliasNodeTest::SetUp();
    sd3d::RegisterPixelKernel("mlaa_edge_detect", AaEdgeDetect);
    sd3d::RegisterPixelKernel("mlaa_propagate", AaPropagate);
    sd3d::RegisterPixelKernel("mlaa_propagate_blend", AaPropagateBlend);
  }
  void TearDown() override {
    for (const char* name : {"mlaa_edge_detect", "mlaa_propagate", "mlaa_propagate_blend"}) {
      sd3d::RegisterPixelKernel(name, nullptr);
    }
    AntiAliasNodeTest::TearDown();
  }
};

TEST_F(MlaaNodeTest, ThePassesRunInOrderThroughTheTwoEdgeTargets) {
  MLAAEffectParams binding(device, effects, quads.get());
  ASSERT_NE(binding.Effect(), nullptr) << "the effect is built into the program";
  for (uint32_t i = 0; i < MLAAEffectParams::kParams; ++i) EXPECT_NE(binding.Param(i), nullptr) << i;
  for (uint32_t i = 0; i < MLAAEffectParams::kTechniques; ++i) EXPECT_GE(binding.Technique(i), 0) << i;

  const uint32_t w = 8, h = 4;
  o3dTexture* source = Upload(AaImage(size_t{w} * h, {0.25f, 0.5f, 0.75f, 1.0f}), w, h);
  struct Case {
    int32_t steps;
    float propagated;  // the sum of the Propagate steps
    float lastStep;    // "c_stepSize" of PropagateAndMLAA
  };
  const Case cases[] = {
      {2, 1.0f, 2.0f},  // EdgeDetect, Propagate 1, PropagateAndMLAA 2
      {1, 0.0f, 1.0f},  // no Propagate
      {0, 0.0f, 1.0f},  // below 1 counts as 1
      {4, 7.0f, 8.0f},  // Propagate 1, 2, 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps");
    MLAAEffectNode node(nullptr, &binding, w, h);
    EXPECT_EQ(node.edgeThreshold, 0.15f);
    EXPECT_EQ(node.stepCount, 2);
    EXPECT_EQ(node.hasDepth, 1u) << "the node asks for a depth-stencil of its own";
    node.stepCount = c.steps;
    o3dTexture* output = FloatTarget(w, h);
    o3dSurface* target = output->GetSurface(0, 0);
    node.RenderMlaa(source, target, nullptr);
    target->Release();
    const AaImage got = ReadImage(output);
    for (const auto& px : got) {
      ASSERT_EQ(px[0], c.propagated);
      ASSERT_EQ(px[1], c.lastStep);
      ASSERT_EQ(px[2], 0.25f) << "the colour reaches the last pass";
      ASSERT_FLOAT_EQ(px[3], 1.0f / w) << "edges found, and the texel size is the source's";
    }
  }
}

TEST_F(MlaaNodeTest, EdgeTargetsFollowTheSize) {
  MLAAEffectParams binding(device, effects, quads.get());
  MLAAEffectNode node(nullptr, &binding, 64, 32);
  o3dTexture* a = node.EdgeTextureA();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(node.EdgeTextureB(), nullptr);
  EXPECT_EQ(a->Width(), 64u);
  EXPECT_EQ(a->Height(), 32u);
  EXPECT_EQ(a->Format(), uint32_t{o3dFormat_B8G8R8A8un_In32});
  node.SetTargetSize(64, 32, o3dFormat_R8G8B8A8un_In32, 1);
  EXPECT_EQ(node.EdgeTextureA(), a) << "the same size keeps the targets";
  EXPECT_EQ(node.configured.width, 64u);
  node.SetTargetSize(128, 64, o3dFormat_R8G8B8A8un_In32, 1);
  ASSERT_NE(node.EdgeTextureA(), nullptr);
  EXPECT_EQ(node.EdgeTextureA()->Width(), 128u);
  EXPECT_EQ(node.configured.width, 128u);
  node.SetTargetSize(0, 64, o3dFormat_R8G8B8A8un_In32, 1);
  EXPECT_EQ(node.EdgeTextureA(), nullptr);
  EXPECT_EQ(node.EdgeTextureB(), nullptr);
  // Without edge targets the node draws nothing.
  o3dTexture* source = FloatTarget(4, 4);
  o3dTexture* output = FloatTarget(4, 4);
  o3dSurface* target = output->GetSurface(0, 0);
  node.RenderMlaa(source, target, nullptr);
  target->Release();
}

}  // namespace
