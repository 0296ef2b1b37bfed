// The depth analysis node on the recording device with
// "oFragmentDepthAnalysisNode" as the program holds it: the chain, formats,
// hole-fill target and read-back slots of a full-size view; and a small
// view's depths reduced, copied and scanned with the two-frame delay of
// three slots, far-plane texels left out, a frame without depth keeping the
// last result, and a new depth reaching the result three frames later.
#include "engine/postfx/depth_analysis_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

using namespace HighDynamicRange;

class DepthAnalysisNodeTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    RegisterDepthKernels();
    quads = std::make_unique<QuadRenderer>(device, effects, nullptr);
  }
  void TearDown() override {
    quads.reset();
    UnregisterDepthKernels();
    EffectTest::TearDown();
  }
  // A float texture holding view distances in the first channel.
  o3dTexture* Depth(uint32_t w, uint32_t h, const std::vector<float>& distances) {
    o3dTexture* t = Keep(
        device->CreateTexture(o3dFormat_R32G32B32A32f_In32, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 3);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < h; ++y) {
        float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch);
        for (uint32_t x = 0; x < w; ++x) {
          row[4 * x] = distances[y * w + x];
          row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 0.0f;
        }
      }
      s->Unlock();
    }
    s->Release();
    return t;
  }
  void Frame(DepthAnalysisNode& node, o3dTexture* depth) {
    node.OnFrameBegin();
    node.RenderDepth(depth, nullptr);
    node.OnFrameEnd();
  }
  std::unique_ptr<QuadRenderer> quads;
};

TEST_F(DepthAnalysisNodeTest, AFullSizeViewGetsTheChainTheHoleFillTargetAndThreeSlots) {
  {
    DepthAnalysisNode node(device, effects, quads.get(), 1920, 1080, 3, 2);
    ASSERT_NE(node.Effect(), nullptr) << "the effect is built into the program";
    EXPECT_EQ(DepthAnalysisNode::Current(), &node);
    EXPECT_GE(node.inputPorts.Count(), 3u);
    const uint32_t expected[][2] = {{1920, 1080}, {960, 540}, {480, 270}, {240, 136}, {120, 68},
                                    {60, 34},     {30, 18},   {16, 10},   {8, 6},     {4, 4}};
    ASSERT_EQ(node.Levels().size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      o3dTexture* t = node.LevelTexture(i);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->Width(), expected[i][0]);
      EXPECT_EQ(t->Height(), expected[i][1]);
      EXPECT_EQ(t->Format(), i == 9 ? uint32_t{o3dFormat_R32G32f_In32} : uint32_t{o3dFormat_R16G16f_In16});
    }
    ASSERT_NE(node.HoleFillTexture(), nullptr);
    EXPECT_EQ(node.HoleFillTexture()->Width(), 480u);
    EXPECT_EQ(node.HoleFillTexture()->Height(), 270u);
    EXPECT_EQ(node.HoleFillTexture()->Format(), uint32_t{o3dFormat_R16G16f_In16});
    for (uint32_t slot = 0; slot < 3; ++slot) {
      ASSERT_NE(node.ReadBackTexture(slot), nullptr);
      EXPECT_EQ(node.ReadBackTexture(slot)->Width(), 4u);
      EXPECT_EQ(node.ReadBackTexture(slot)->Format(), uint32_t{o3dFormat_R32G32f_In32});
    }
    EXPECT_EQ(node.ReadBackTexture(3), nullptr);
    EXPECT_EQ(node.Slots().WriteIndex(), 0);
    EXPECT_EQ(node.Slots().ReadIndex(), -2);
    EXPECT_TRUE(node.farClipEnabled);
    EXPECT_TRUE(node.stencilEnabled);
    EXPECT_EQ(node.stencilRef, 64);
    float n = 1, f = 1;
    EXPECT_FALSE(node.GetDepthRange(&n, &f));
    EXPECT_EQ(n, 0.0f);
    EXPECT_EQ(f, 0.0f);
  }
  EXPECT_EQ(DepthAnalysisNode::Current(), nullptr);
}

TEST_F(DepthAnalysisNodeTest, TheRangeArrivesInTheThirdFrameWithoutFarPlaneTexelsAndKeepsItsLastValue) {
  // 32 x 24: levels 32 x 24, 16 x 12, 8 x 6 (hole-filled) and 4 x 4.
  const uint32_t w = 32, h = 24;
  DepthAnalysisNode node(device, effects, quads.get(), w, h, 3, 2);
  ASSERT_EQ(node.Levels().size(), 4u);
  node.SetFarPlane(100.0f);
  auto scene = [&](float low, float high) {
    std::vector<float> d(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // The sky (at the far plane and past it) over the top rows.
        d[y * w + x] = y < 6 ? (x % 2 == 0 ? 100.0f : 250.0f)
                             : low + (high - low) * static_cast<float>(x + (y - 6) * w) / ((h - 6) * w - 1);
      }
    }
    return Depth(w, h, d);
  };
  o3dTexture* first = scene(12.5f, 62.5f);
  float n = 0, f = 0;
  for (int frame = 0; frame < 2; ++frame) {
    Frame(node, first);
    EXPECT_TRUE(node.Rendered());
    EXPECT_FALSE(node.ReadingBack()) << "frame " << frame << " only renders";
    EXPECT_FALSE(node.GetDepthRange(&n, &f));
  }
  Frame(node, first);
  EXPECT_TRUE(node.ReadingBack());
  ASSERT_TRUE(node.GetDepthRange(&n, &f));
  // Level 0 onward holds half floats: a few parts in a thousand.
  EXPECT_NEAR(n, 12.5f, 0.05f);
  EXPECT_NEAR(f, 62.5f, 0.1f) << "the sky takes no part";

  // No depth at all: rendered and read back, the result stays.
  o3dTexture* sky = Depth(w, h, std::vector<float>(size_t{w} * h, 300.0f));
  o3dTexture* second = scene(3.0f, 90.0f);
  Frame(node, sky);
  Frame(node, second);
  EXPECT_TRUE(node.GetDepthRange(&n, &f));
  EXPECT_NEAR(n, 12.5f, 0.05f) << "frames 3 and 4 read frames 1 and 2";
  Frame(node, second);
  ASSERT_TRUE(node.GetDepthRange(&n, &f)) << "the sky frame's slot leaves the result";
  EXPECT_NEAR(n, 12.5f, 0.05f);
  EXPECT_NEAR(f, 62.5f, 0.1f);
  Frame(node, second);
  ASSERT_TRUE(node.GetDepthRange(&n, &f));
  EXPECT_NEAR(n, 3.0f, 0.02f);
  EXPECT_NEAR(f, 90.0f, 0.1f);

  // Without far clipping the far plane itself is a depth (past it too).
  node.farClipEnabled = false;
  for (int frame = 0; frame < 3; ++frame) Frame(node, second);
  ASSERT_TRUE(node.GetDepthRange(&n, &f));
  EXPECT_NEAR(f, 250.0f, 0.5f);

  // No depth input: nothing is drawn and no slot moves.
  const int32_t write = node.Slots().WriteIndex();
  Frame(node, nullptr);
  EXPECT_FALSE(node.Rendered());
  EXPECT_EQ(node.Slots().WriteIndex(), write);
}

}  // namespace
