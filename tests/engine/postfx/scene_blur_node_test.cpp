// The scene blur node on the recording device with "blur" as the program
// holds it: the chain and blur targets of three view sizes, the globals
// published by the binder (and left alone while disabled), and a picture
// drawn down the chain and blurred both ways, each sample held to the
// upper bound, its passes replacing their targets under any blend left
// bound.
#include "engine/postfx/scene_blur_node.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3dx/o3dx_fixture.h"
#include "tests/engine/postfx/device_images.h"

namespace {

using namespace HighDynamicRange;

class SceneBlurNodeTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    RegisterBlurKernels();
    quads = std::make_unique<QuadRenderer>(device, effects, nullptr);
    // The globals as any effect declaring them sees them.
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage("blur");
    ASSERT_NE(image, nullptr);
    globals = effects->GetEffect(image->bytes, image->size);
    ASSERT_NE(globals, nullptr);
    loaded.push_back(globals);
    fallback = Picture(4, 4, [](uint32_t, uint32_t) { return std::array<float, 4>{0, 0, 0, 0}; });
  }
  void TearDown() override {
    quads.reset();
    UnregisterBlurKernels();
    EffectTest::TearDown();
  }
  template <typename F>
  o3dTexture* Picture(uint32_t w, uint32_t h, F colour) {
    o3dTexture* t = Keep(
        device->CreateTexture(o3dFormat_R32G32B32A32f_In32, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 3);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < h; ++y) {
        float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch);
        for (uint32_t x = 0; x < w; ++x) {
          const std::array<float, 4> c = colour(x, y);
          std::memcpy(row + 4 * x, c.data(), 16);
        }
      }
      s->Unlock();
    }
    s->Release();
    return t;
  }
  static std::array<float, 4> TexelOf(o3dTexture* t, uint32_t x, uint32_t y) {
    std::array<float, 4> out{};
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 1);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      std::memcpy(out.data(), static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch + 16 * x, 16);
      s->Unlock();
    }
    s->Release();
    return out;
  }
  o3dDeviceObject* Published() const {
    return globals->ReadObject(globals->FindParameter(SceneBlurNode::kBlurSceneTexture)->handle);
  }
  int32_t Available() const {
    return globals->ReadInt(globals->FindParameter(SceneBlurNode::kBlurSceneTextureAvailable)->handle);
  }
  std::unique_ptr<QuadRenderer> quads;
  o3dxEffect* globals = nullptr;
  o3dTexture* fallback = nullptr;
};

TEST_F(SceneBlurNodeTest, TheChainEndsAtTheMinimumHeightAtTheViewsAspect) {
  SceneBlurNode node(nullptr, device, effects, quads.get(), globals, fallback);
  ASSERT_NE(node.Effect(), nullptr) << "the effect is built into the program";
  EXPECT_GE(node.inputPorts.Count(), 3u);
  struct Case {
    uint32_t w, h;
    std::vector<std::array<uint32_t, 2>> levels;
    uint32_t blurW;
  };
  const Case cases[] = {
      {1920, 1080, {{480, 270}, {320, 180}}, 320},
      {1280, 720, {{320, 180}}, 320},
      {640, 360, {{320, 180}}, 320},  // an enlargement
      {1000, 600, {{300, 180}}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    node.SetTargetSize(c.w, c.h, o3dFormat_R16G16B16A16f_In16, 1);
    EXPECT_EQ(node.configured.width, c.w);
    EXPECT_EQ(node.configured.height, c.h);
    EXPECT_EQ(node.configured.count, 0u) << "no format for the node's own target";
    ASSERT_EQ(node.LevelCount(), c.levels.size());
    for (uint32_t i = 0; i < node.LevelCount(); ++i) {
      ASSERT_NE(node.Level(i), nullptr);
      EXPECT_EQ(node.Level(i)->Width(), c.levels[i][0]);
      EXPECT_EQ(node.Level(i)->Height(), c.levels[i][1]);
      EXPECT_EQ(node.Level(i)->Format(), uint32_t{o3dFormat_R16G16B16A16f_In16});
    }
    for (o3dTexture* t : {node.BlurTargetA(), node.BlurTargetB()}) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->Width(), c.blurW);
      EXPECT_EQ(t->Height(), 180u);
    }
  }
}

TEST_F(SceneBlurNodeTest, TheBinderPublishesTheBlurredSceneUnlessDisabled) {
  {
    SceneBlurNode node(nullptr, device, effects, quads.get(), globals, fallback);
    EXPECT_EQ(Published(), static_cast<o3dDeviceObject*>(fallback)) << "set at construction";
    EXPECT_EQ(Available(), 0);
    node.SetTargetSize(640, 360, o3dFormat_R32G32B32A32f_In32, 1);
    node.GlobalsBinder()->Before(&node, nullptr);
    EXPECT_EQ(Published(), static_cast<o3dDeviceObject*>(node.BlurTargetB()));
    EXPECT_EQ(Available(), 1);
    node.GlobalsBinder()->After(&node, nullptr);
    EXPECT_EQ(Published(), static_cast<o3dDeviceObject*>(fallback));
    EXPECT_EQ(Available(), 0);
    node.SetDisabled(true);
    node.GlobalsBinder()->Bind();
    EXPECT_EQ(Published(), static_cast<o3dDeviceObject*>(fallback)) << "disabled: the last unbind stays";
    EXPECT_EQ(Available(), 0);
    node.SetDisabled(false);
    node.GlobalsBinder()->Bind();
    EXPECT_EQ(Available(), 1);
  }
  EXPECT_EQ(Published(), static_cast<o3dDeviceObject*>(fallback)) << "a node going lets go of its picture";
  EXPECT_EQ(Available(), 0);
}

TEST_F(SceneBlurNodeTest, ThePictureIsReducedAndBlurredBothWaysUnderTheUpperBound) {
  const uint32_t w = 640, h = 360;
  // Left half bright past the upper bound (1.5), right half dim; a dim
  // band across the top.
  o3dTexture* picture = Picture(w, h, [](uint32_t x, uint32_t y) {
    const float v = y < 90 ? 0.25f : (x < 320 ? 4.0f : 0.5f);
    return std::array<float, 4>{v, v, v, 1.0f};
  });
  SceneBlurNode node(nullptr, device, effects, quads.get(), globals, fallback);
  node.SetTargetSize(w, h, o3dFormat_R32G32B32A32f_In32, 1);
  ASSERT_EQ(node.LevelCount(), 1u);
  o3dTexture* b = node.BlurTargetB();
  const std::array<float, 4> untouched = TexelOf(b, 10, 120);
  node.SetDisabled(true);
  node.RenderBlur(picture);
  EXPECT_EQ(TexelOf(b, 10, 120), untouched) << "disabled: nothing drawn";
  node.SetDisabled(false);
  node.RenderBlur(picture);
  // Far from the edges: the clamped bright side and the dim side.
  EXPECT_NEAR(TexelOf(b, 40, 130)[0], 1.5f, 1e-4f);
  EXPECT_NEAR(TexelOf(b, 280, 130)[0], 0.5f, 1e-4f);
  EXPECT_NEAR(TexelOf(b, 280, 10)[0], 0.25f, 1e-4f);
  // At the vertical edge the horizontal pass mixes the sides, at the
  // horizontal edge the vertical one does.
  const float across = TexelOf(b, 160, 130)[0];
  EXPECT_GT(across, 0.55f);
  EXPECT_LT(across, 1.45f);
  const float down = TexelOf(b, 40, 45)[0];
  EXPECT_GT(down, 0.3f);
  EXPECT_LT(down, 1.45f);
  // Five taps spread less than seven.
  node.settings.sevenTaps = false;
  node.RenderBlur(picture);
  const float across5 = TexelOf(b, 161, 130)[0];
  node.settings.sevenTaps = true;
  node.RenderBlur(picture);
  EXPECT_NE(across5, TexelOf(b, 161, 130)[0]);
}

// Every pass replaces its target, whatever blend the scene's last draw
// left bound: under an adding blend the levels and blur targets would add
// up run after run, under an alpha-only mask they would keep their old
// colour.
TEST_F(SceneBlurNodeTest, ThePassesReplaceTheirTargetsWhateverBlendTheyFind) {
  std::vector<postfx_test::LeftBlend> rows = postfx_test::LeftBlends();
  rows.insert(rows.begin(), {"default", o3dDefaultBlendDesc()});
  const uint32_t w = 640, h = 360;
  o3dTexture* picture = Picture(w, h, [](uint32_t x, uint32_t) {
    const float v = x < 320 ? 1.0f : 0.5f;
    return std::array<float, 4>{v, v, v, 1.0f};
  });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    o3dBlendState* left = device->GetBlendState(row.desc);
    ASSERT_NE(left, nullptr);
    SceneBlurNode node(nullptr, device, effects, quads.get(), globals, fallback);
    node.SetTargetSize(w, h, o3dFormat_R32G32B32A32f_In32, 1);
    for (int i = 0; i < 3; ++i) {
      context->SetBlendState(left);
      node.RenderBlur(picture);
    }
    o3dTexture* b = node.BlurTargetB();
    EXPECT_NEAR(TexelOf(b, 40, 130)[0], 1.0f, 1e-4f);
    EXPECT_NEAR(TexelOf(b, 280, 130)[0], 0.5f, 1e-4f);
  }
  context->SetBlendState(device->GetDefaultBlendState());
}

}  // namespace
