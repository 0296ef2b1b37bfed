// The ambient-occlusion node on the recording device with its effect as the
// program holds it: the chain's passes in order for each resolution, depth
// input and blur choice (observed through kernels the test installs in
// place of the recorded-only ones, on views small enough that each pass
// covers one or four texels), the history mask growing and settling, a
// change of resolution restarting it, the per-frame constants the passes
// read, the disabled pass, the lighting globals the binder publishes, and
// the two pattern textures.
#include "engine/postfx/ssao_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/engine/postfx/device_images.h"

namespace {

// One pass as a trace kernel saw it: its technique and the first four
// floats of its constants (the first constant each technique lists).
struct Pass {
  std::string technique;
  std::array<float, 4> first;
};

// The kernel each technique of the stand-in effect names, in technique order.
const char* const kKernels[SSGIEffectParams::kTechniques] = {
    "ao_copy_depth",    "ao_half_depth", "ao_quarter_depth", "ao_estimate",  "ao_splat",
    "ao_texture_splat", "ao_blur",       "ao_gauss_h",       "ao_gauss_v",   "ao_bilateral_h",
    "ao_bilateral_v",   "ao_dilate",     "ao_back_project",  "ao_composite", "ao_pass_through",
};

class SsaoNodeTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    for (uint32_t i = 0; i < SSGIEffectParams::kTechniques; ++i) {
      const char* technique = SSGIEffectParams::kTechniqueNames[i];
      sd3d::RegisterPixelKernel(
          kKernels[i], [this, technique](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
            // Every target here is at most 2 x 2: its first texel alone logs.
            if (in[0][0] <= 0.5f && in[0][1] <= 0.5f) {
              Pass pass{technique, {}};
              uint32_t size = 0;
              const uint8_t* constants = inputs.Constants(0, &size);
              if (constants != nullptr) std::memcpy(pass.first.data(), constants, std::min<uint32_t>(size, 16));
              passes.push_back(pass);
            }
            for (int c = 0; c < 4; ++c) out[0][c] = 0.5f;
            return true;
          });
    }
    parameters = std::make_unique<SSGIEffectParams>(device, effects, quads.get(), FloatTarget(1, 1));
  }
  void TearDown() override {
    parameters.reset();
    for (const char* kernel : kKernels) sd3d::RegisterPixelKernel(kernel, nullptr);
    DeviceImageTest::TearDown();
  }
  // One frame into a 1 x 1 output; the techniques drawn, in order.
  std::vector<std::string> Frame(SSAOEffectNode& node, uint32_t size, bool halfDepth) {
    passes.clear();
    o3dTexture* depth = FloatTarget(size, size);
    o3dTexture* half = halfDepth ? FloatTarget(size / 2, size / 2) : nullptr;
    o3dTexture* output = FloatTarget(1, 1);
    o3dSurface* target = output->GetSurface(0, 0);
    node.RenderSsao(FloatTarget(1, 1), depth, half, target);
    target->Release();
    std::vector<std::string> names;
    for (const Pass& p : passes) names.push_back(p.technique);
    return names;
  }
  const Pass* Find(const std::string& technique) const {
    for (const Pass& p : passes) {
      if (p.technique == technique) return &p;
    }
    return nullptr;
  }

  std::vector<Pass> passes;
  std::unique_ptr<SSGIEffectParams> parameters;
};

using Names = std::vector<std::string>;

TEST_F(SsaoNodeTest, TheBindingFindsEveryParameterTechniqueAndPattern) {
  ASSERT_NE(parameters->Effect(), nullptr) << "the effect is built into the program";
  for (uint32_t i = 0; i < SSGIEffectParams::kParams; ++i) {
    EXPECT_NE(parameters->Param(i), nullptr) << SSGIEffectParams::kParamNames[i];
  }
  for (uint32_t i = 0; i < SSGIEffectParams::kTechniques; ++i) {
    EXPECT_GE(parameters->Technique(i), 0) << SSGIEffectParams::kTechniqueNames[i];
  }
  for (o3dTexture* t : {parameters->JitterTexture(), parameters->SelectTexture()}) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 32u);
    EXPECT_EQ(t->Height(), 32u);
    EXPECT_EQ(t->Format(), uint32_t{o3dFormat_R8G8B8A8sn_In8});
  }
}

TEST_F(SsaoNodeTest, ThePassesFollowTheResolutionDepthAndBlurChoices) {
  struct Case {
    const char* name;
    uint32_t resolution;
    bool halfDepth;
    void (*adjust)(SSAOSettings&);
    bool composite;
    Names first;  // the first frame's passes
  };
  auto none = [](SSAOSettings&) {};
  const Names blurs = {"HBilateralBlurSSAO", "VBilateralBlurSSAO", "DilateSSAO"};
  auto with = [&](Names head, const Names& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {"quarter, reduced here", 2, false, none, false,
       with({"HalfDownsampleDepth", "QuarterDownsampleDepth", "SSGI"}, with(blurs, {"Disabled"}))},
      {"quarter from the half depth", 2, true, none, false,
       with({"QuarterDownsampleDepth", "SSGI"}, with(blurs, {"Disabled"}))},
      {"half from the half depth", 1, true, none, false, with({"CopyDepth", "SSGI"}, with(blurs, {"Disabled"}))},
      {"half, reduced here", 1, false, none, false, with({"HalfDownsampleDepth", "SSGI"}, with(blurs, {"Disabled"}))},
      {"full", 0, false, none, false, with({"CopyDepth", "SSGI"}, with(blurs, {"Disabled"}))},
      {"full without back-projection", 0, false, [](SSAOSettings& s) { s.BackProjection = false; }, false,
       with({"SSGI"}, with(blurs, {"Disabled"}))},
      {"bilateral wins over Gaussian", 2, true, [](SSAOSettings& s) { s.GaussianBlur = true; }, false,
       with({"QuarterDownsampleDepth", "SSGI"}, with(blurs, {"Disabled"}))},
      {"Gaussian, two passes, no dilation",
       2,
       true,
       [](SSAOSettings& s) {
         s.BilateralBlur = false;
         s.GaussianBlur = true;
         s.NumBlurPasses = 2;
         s.Dilate = false;
       },
       false,
       {"QuarterDownsampleDepth", "SSGI", "HGaussBlurSSAO", "VGaussBlurSSAO", "HGaussBlurSSAO", "VGaussBlurSSAO",
        "Disabled"}},
      {"plain blur twice",
       2,
       true,
       [](SSAOSettings& s) {
         s.BilateralBlur = false;
         s.NumBlurPasses = 2;
       },
       false,
       {"QuarterDownsampleDepth", "SSGI", "BlurSSAO", "BlurSSAO", "DilateSSAO", "Disabled"}},
      {"composite", 2, true, none, true, with({"QuarterDownsampleDepth", "SSGI"}, with(blurs, {"CompositeSSAO"}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Views of 1, 2 and 4 texels a side: every working target is 1 x 1.
    const uint32_t size = 1u << c.resolution;
    SSAOEffectNode node(nullptr, parameters.get(), nullptr, size, size, c.composite);
    node.SetRequestedResolution(c.resolution);
    c.adjust(node.settings);
    const Names first = Frame(node, size, c.halfDepth);
    EXPECT_EQ(first, c.first);
    ASSERT_NE(node.CurrentDepth(), nullptr);
    EXPECT_EQ(node.CurrentDepth()->Width(), 1u);
    EXPECT_EQ(node.HalfDepth() != nullptr, c.resolution == 2) << "only quarter mode keeps a half depth";
    // The next frame blends the last one in, where it is kept.
    const Names second = Frame(node, size, c.halfDepth);
    Names expected = c.first;
    if (node.settings.BackProjection) expected.insert(expected.end() - 1, "BackProjectSSAO");
    EXPECT_EQ(second, expected);
    EXPECT_EQ(node.HistoryCount(), node.settings.BackProjection ? 2u : 1u);
  }
}

TEST_F(SsaoNodeTest, TheHistoryMaskGrowsSettlesAndRestartsOnANewResolution) {
  SSAOEffectNode node(nullptr, parameters.get(), nullptr, 4, 4, true);
  using Mask = std::array<float, 4>;
  const Mask none = {-1, -1, -1, -1};
  struct Expect {
    Mask backProjected;  // none: no back-projection that frame
    Mask composited;
  };
  const Mask one = {1, 0, 0, 0}, two = {0.5f, 0.5f, 0, 0}, three = {0.3333f, 0.3333f, 0.3333f, 0},
             four = {0.25f, 0.25f, 0.25f, 0.25f};
  const Expect frames[] = {{none, one}, {one, two}, {two, three}, {three, four}, {four, four}, {four, four}};
  for (size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f + 1);
    Frame(node, 4, false);
    const Pass* back = Find("BackProjectSSAO");
    if (frames[f].backProjected == none) {
      EXPECT_EQ(back, nullptr);
    } else {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->first, frames[f].backProjected);
    }
    const Pass* composite = Find("CompositeSSAO");
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->first, frames[f].composited);
  }
  EXPECT_EQ(node.HistoryCount(), 4u);
  // The set written last is the one the next frame reads as the previous.
  o3dTexture* last = node.CurrentOcclusion();
  Frame(node, 4, false);
  EXPECT_EQ(node.PreviousOcclusion(), last);
  // A frame without depth draws nothing and leaves the sets and the
  // history as they were.
  passes.clear();
  o3dTexture* previous = node.PreviousOcclusion();
  node.RenderSsao(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(passes.empty());
  EXPECT_EQ(node.PreviousOcclusion(), previous);
  EXPECT_EQ(node.HistoryCount(), 4u);

  // Quarter to full: the targets are made again at the view's size and
  // the history starts over.
  node.ClearRebuiltMark();
  node.SetRequestedResolution(0);
  Frame(node, 4, false);
  EXPECT_TRUE(node.TargetsRebuilt());
  EXPECT_EQ(node.BuiltResolution(), 0u);
  EXPECT_EQ(Find("BackProjectSSAO"), nullptr);
  EXPECT_EQ(node.HistoryCount(), 1u);
  EXPECT_EQ(node.CurrentDepth()->Width(), 4u);
  EXPECT_EQ(node.HalfDepth(), nullptr);
  // Four 4-byte targets of 4 x 4 and the spare (no half depth).
  EXPECT_EQ(node.TargetMemory(), 5u * 16 * 4);

  // A cap of 2 holds the history there.
  node.settings.MaxPrevFrames = 2;
  for (int i = 0; i < 3; ++i) Frame(node, 4, false);
  EXPECT_EQ(node.HistoryCount(), 2u);
  // The same size keeps the history; a new one restarts it.
  node.Resize(4, 4);
  EXPECT_EQ(node.HistoryCount(), 2u);
  node.Resize(8, 6);
  EXPECT_EQ(node.HistoryCount(), 0u);
  EXPECT_EQ(node.CurrentDepth()->Width(), 8u);
  EXPECT_EQ(node.CurrentDepth()->Height(), 6u);
}

TEST_F(SsaoNodeTest, TheEstimateReadsTheFrameConstants) {
  SSAOEffectNode node(nullptr, parameters.get(), nullptr, 4, 4, false);
  Frame(node, 4, false);
  const Pass* estimate = Find("SSGI");
  ASSERT_NE(estimate, nullptr);
  // "c_distanceFadeScaleOffset" of the start 5000 and the end 10000.
  EXPECT_FLOAT_EQ(estimate->first[0], -0.0002f);
  EXPECT_FLOAT_EQ(estimate->first[1], 2.0f);
  // The quarter reduction reads the half target's texel size after its
  // select offset.
  const Pass* quarter = Find("QuarterDownsampleDepth");
  ASSERT_NE(quarter, nullptr);
  EXPECT_EQ(quarter->first, (std::array<float, 4>{1.0f / 32, 1.0f / 32, 0.5f, 0.0f}));

  const std::array<float, 2> fade = ssao::DistanceFadeScaleOffset(100.0f, 300.0f);
  EXPECT_FLOAT_EQ(100.0f * fade[0] + fade[1], 1.0f);
  EXPECT_FLOAT_EQ(300.0f * fade[0] + fade[1], 0.0f);
}

TEST_F(SsaoNodeTest, ADisabledNodeOnlyPassesTheColourThrough) {
  SSAOEffectNode node(nullptr, parameters.get(), nullptr, 4, 4, false);
  Frame(node, 4, false);
  Frame(node, 4, false);
  ASSERT_EQ(node.HistoryCount(), 2u);
  node.SetEnabled(false);
  EXPECT_EQ(Frame(node, 4, false), Names{"Disabled"});
  EXPECT_EQ(node.HistoryCount(), 0u);
  // Without a colour input the default texture is drawn instead.
  passes.clear();
  o3dTexture* output = FloatTarget(1, 1);
  o3dSurface* target = output->GetSurface(0, 0);
  node.RenderSsao(nullptr, nullptr, nullptr, target);
  target->Release();
  EXPECT_EQ(passes.size(), 1u);
  node.SetEnabled(true);
  EXPECT_EQ(Frame(node, 4, false).front(), "HalfDownsampleDepth");
}

TEST_F(SsaoNodeTest, TheBinderPublishesTheTermAroundTheLighting) {
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage("GlobalInclude");
  ASSERT_NE(image, nullptr);
  o3dxEffect* globals = effects->GetEffect(image->bytes, image->size);
  ASSERT_NE(globals, nullptr);
  loaded.push_back(globals);
  SSAOEffectNode node(nullptr, parameters.get(), globals, 4, 4, false);
  node.settings.Colour[0] = 0.1f;
  node.settings.LumLerpScale = 0.6f;
  node.settings.LumLerpOffset = 0.2f;
  node.settings.AffectSpecular = 0.5f;
  auto param = [&](const char* name) { return globals->FindParameter(name); };
  auto texture = [&]() { return globals->ReadObject(param(SSAOGlobalsBinder::kTexture)->handle); };
  auto floats = [&](const char* name, uint32_t count) {
    std::array<float, 4> v{};
    const uint16_t h = param(name)->handle;
    std::memcpy(v.data(), globals->Bank(HandleBank(h)) + HandleOffset(h), 4 * count);
    return v;
  };
  for (const char* name : {SSAOGlobalsBinder::kTexture, SSAOGlobalsBinder::kColour, SSAOGlobalsBinder::kLumLerp,
                           SSAOGlobalsBinder::kAffectDiffuseSpecular}) {
    ASSERT_NE(param(name), nullptr) << name;
  }
  SSAOGlobalsBinder* binder = node.GlobalsBinder();
  binder->Bind();
  EXPECT_EQ(texture(), nullptr) << "the first bind only looks the parameters up";
  binder->Bind();
  EXPECT_EQ(texture(), node.CurrentOcclusion());
  EXPECT_EQ(floats(SSAOGlobalsBinder::kColour, 4), (std::array<float, 4>{0.1f, 0.3f, 0.3f, 0.0f}));
  EXPECT_EQ(floats(SSAOGlobalsBinder::kLumLerp, 2), (std::array<float, 4>{0.6f, 0.2f, 0, 0}));
  EXPECT_EQ(floats(SSAOGlobalsBinder::kAffectDiffuseSpecular, 2), (std::array<float, 4>{1.0f, 0.5f, 0, 0}));
  binder->Unbind();
  EXPECT_EQ(texture(), parameters->DefaultTexture());
  EXPECT_EQ(floats(SSAOGlobalsBinder::kColour, 4), (std::array<float, 4>{}));
  EXPECT_EQ(floats(SSAOGlobalsBinder::kLumLerp, 2), (std::array<float, 4>{1.0f, 0, 0, 0}));
  EXPECT_EQ(floats(SSAOGlobalsBinder::kAffectDiffuseSpecular, 2), (std::array<float, 4>{}));
}

// A fixed sequence in place of the process generator.
int32_t gNext = 0;
int32_t Sequence(int32_t n) {
  gNext = (gNext * 7 + 3) % (n + 1);
  return gNext;
}

TEST(SsaoPatterns, TheShuffledTexturesKeepTheirValues) {
  gNext = 0;
  const ssao::PatternTexels select = ssao::SelectTexels(Sequence);
  std::map<int, int> perChannel;
  for (const auto& t : select) {
    int channel = -1, lit = 0;
    for (int c = 0; c < 4; ++c) {
      if (t[c] == 127)
        channel = c, ++lit;
      else
        EXPECT_EQ(t[c], 0);
    }
    ASSERT_EQ(lit, 1);
    ++perChannel[channel];
  }
  EXPECT_EQ(perChannel, (std::map<int, int>{{0, 256}, {1, 256}, {2, 256}, {3, 256}}));
  EXPECT_FALSE(std::all_of(select.begin(), select.begin() + 256, [](const auto& t) { return t[0] == 127; }))
      << "shuffled";

  // Every rotation (cos, sin, -sin, cos) once, as 127ths.
  gNext = 0;
  const ssao::PatternTexels jitter = ssao::JitterTexels(Sequence);
  std::vector<std::pair<int, int>> got, expected;
  for (const auto& t : jitter) {
    EXPECT_EQ(t[2], -t[1]);
    EXPECT_EQ(t[3], t[0]);
    got.emplace_back(t[0], t[1]);
  }
  for (int k = 0; k < 1024; ++k) {
    const double a = 6.283185307179586 * k / 1024;
    expected.emplace_back(static_cast<int>(std::lround(127 * std::cos(a))),
                          static_cast<int>(std::lround(127 * std::sin(a))));
  }
  EXPECT_NE(got, expected) << "shuffled";
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
