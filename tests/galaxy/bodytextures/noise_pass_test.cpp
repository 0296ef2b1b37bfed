// The noise passes on the recording device: the quad, loading the seven
// effects, the binding rules and restored slots, and the operator kernels'
// texels against the shared per-texel rules.
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/bodytextures/noise_maths.h"
#include "galaxy/bodytextures/noise_ops.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

using noise_test::NoisePassTest;

TEST(NoisePassQuad, TextureCoordinatesFollowClipSpace) {
  const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  QuadRenderer::Vertex v[4];
  NoisePass::TargetQuad(rect, v);
  for (const QuadRenderer::Vertex& q : v) {
    // (u, v) = ((x + 1)/2, (y + 1)/2) at every corner.
    EXPECT_FLOAT_EQ(q.u, 0.5f * (q.x + 1.0f));
    EXPECT_FLOAT_EQ(q.v, 0.5f * (q.y + 1.0f));
    EXPECT_FLOAT_EQ(q.z, 0.5f);
  }
}

TEST_F(NoisePassTest, FirstPassLoadsAllSevenAndAgainAfterRelease) {
  NoiseEffects::Release();
  const uint32_t loads = NoiseEffects::LoadCount();
  ASSERT_TRUE(NoisePass::ConstantValue(pass, Float(), 0.5f, false));
  EXPECT_EQ(NoiseEffects::LoadCount(), loads + 1);
  for (uint32_t i = 0; i < NoiseEffects::kCount; ++i)
    EXPECT_NE(NoiseEffects::Get(NoiseEffects::Effect(i)), nullptr) << i;
  ASSERT_TRUE(NoisePass::ConstantValue(pass, Float(), 0.5f, false));
  EXPECT_EQ(NoiseEffects::LoadCount(), loads + 1);
  NoiseEffects::Release();
  EXPECT_FALSE(NoiseEffects::IsLoaded());
  EXPECT_EQ(NoiseEffects::Get(NoiseEffects::kSwitch), nullptr);
  ASSERT_TRUE(NoisePass::ConstantValue(pass, Float(), 0.5f, false));
  EXPECT_EQ(NoiseEffects::LoadCount(), loads + 2);
}

TEST_F(NoisePassTest, UnusableDeviceOrBadTechniqueDrawsNothing) {
  NoisePassDevice none;
  EXPECT_FALSE(NoisePass::ConstantValue(none, Float(), 1.0f, false));
  EXPECT_FALSE(NoisePass::ConstantValue(pass, nullptr, 1.0f, false));
  o3dTexture* out = ConstantFloat(7.0f);
  o3dTexture* inputs[6] = {ConstantFloat(1.0f), ConstantFloat(2.0f)};
  EXPECT_FALSE(NoisePass::Blend(pass, out, inputs, 34, false));
  EXPECT_FALSE(NoisePass::Blend(pass, out, inputs, -1, false));
  EXPECT_EQ(ReadFloat(out)[0], 7.0f);
}

TEST_F(NoisePassTest, EverySlotIsRestoredAndBlendKeepsAbsentSlots) {
  o3dTexture* a = ConstantFloat(1.0f);
  o3dTexture* b = ConstantFloat(2.0f);
  o3dTexture* inputs[6] = {a, b};
  ASSERT_TRUE(NoisePass::Blend(pass, Float(), inputs, noise_technique::kAdd, false));
  const void* def = static_cast<o3dDeviceObject*>(defaultTexture_);
  auto bound = [&](NoiseEffects::Effect e, const char* name) -> const void* {
    o3dxEffect* effect = NoiseEffects::Get(e);
    const o3dxEffectParam* p = effect->FindParameter(name, false);
    return p != nullptr ? effect->ReadObject(p->handle) : nullptr;
  };
  EXPECT_EQ(bound(NoiseEffects::kNoiseBlending, "c_Texture0"), def);
  EXPECT_EQ(bound(NoiseEffects::kNoiseBlending, "c_Texture1"), def);
  // Switch binds all sixteen and restores all sixteen.
  o3dTexture* many[16] = {ConstantFloat(0.0f), a, b};
  ASSERT_TRUE(NoisePass::Switch(pass, Float(), many, false));
  for (const char* name : {"c_tex0", "c_tex1", "c_tex2", "c_tex15"}) EXPECT_EQ(bound(NoiseEffects::kSwitch, name), def);
  // A blend with in1 absent reads what the slot holds (here the default
  // texture, black): A + 0.
  o3dTexture* only[6] = {ConstantFloat(3.0f)};
  o3dTexture* out = Float();
  ASSERT_TRUE(NoisePass::Blend(pass, out, only, noise_technique::kAdd, false));
  EXPECT_EQ(ReadFloat(out)[5], 3.0f);
}

// Every float operator of the blend effect against the shared rule, texel
// for texel, on inputs that vary over the target.
TEST_F(NoisePassTest, FloatOperatorsMatchTheSharedRules) {
  auto fa = [](uint32_t x, uint32_t y) { return 0.1f + 0.13f * x - 0.07f * y; };
  auto fb = [](uint32_t x, uint32_t y) { return 0.9f - 0.05f * x + 0.11f * y; };
  auto fc = [](uint32_t x, uint32_t y) { return -1.0f + 0.29f * x + 0.03f * y; };
  auto fd = [](uint32_t, uint32_t) { return -0.2f; };
  auto fe = [](uint32_t, uint32_t) { return 0.6f; };
  auto ff = [](uint32_t, uint32_t) { return 0.15f; };
  o3dTexture* in[6] = {FilledFloat(fa), FilledFloat(fb), FilledFloat(fc),
                       FilledFloat(fd), FilledFloat(fe), FilledFloat(ff)};
  struct Case {
    int32_t technique;
    float (*rule)(float a, float b, float c, float d, float e, float f);
  };
  const Case cases[] = {
      {19, [](float a, float b, float, float, float, float) { return std::min(a, b); }},
      {20, [](float a, float b, float, float, float, float) { return std::max(a, b); }},
      {21, [](float a, float b, float c, float, float, float) { return a * b + c; }},
      {24, [](float a, float b, float c, float, float, float) { return noise::ClampValue(a, b, c); }},
      {25, [](float a, float b, float c, float d, float e, float) { return noise::SelectValue(a, b, c, d, e); }},
      {26,
       [](float a, float b, float c, float d, float e, float f) { return noise::SelectWithFalloff(a, b, c, d, e, f); }},
      {27, [](float a, float b, float, float, float, float) { return a + b; }},
      {28, [](float a, float b, float, float, float, float) { return a - b; }},
      {29, [](float a, float b, float, float, float, float) { return a * b; }},
      {30, [](float a, float b, float, float, float, float) { return a / b; }},
      {31, [](float a, float b, float c, float, float, float) { return noise::Lerp(a, b, 0.5f * c + 0.5f); }},
  };
  for (const Case& c : cases) {
    for (bool invert : {false, true}) {
      o3dTexture* out = Float();
      ASSERT_TRUE(NoisePass::Blend(pass, out, in, c.technique, invert)) << c.technique;
      const std::vector<float> texels = ReadFloat(out);
      for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
          const float v = c.rule(fa(x, y), fb(x, y), fc(x, y), fd(x, y), fe(x, y), ff(x, y));
          ASSERT_EQ(texels[y * kSize + x], invert ? -v : v) << c.technique << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(NoisePassTest, ConstantScaleBiasAutoScaleAndChannelPack) {
  auto ramp = [](uint32_t x, uint32_t y) { return 0.25f * x - 0.5f * y; };
  o3dTexture* in = FilledFloat(ramp);
  o3dTexture* out = Float();
  ASSERT_TRUE(NoisePass::ScaleBiasConst(pass, out, in, 1.0f, 0.0f, true));  // the no-op copy, inverted
  std::vector<float> t = ReadFloat(out);
  EXPECT_EQ(t[3 * kSize + 5], -ramp(5, 3));
  ASSERT_TRUE(NoisePass::AutoScale(pass, out, in, -2.0f, 2.0f, ConstantFloat(0.0f), ConstantFloat(1.0f), false));
  t = ReadFloat(out);
  EXPECT_EQ(t[2 * kSize + 6], noise::AutoScaleValue(ramp(6, 2), -2.0f, 2.0f, 0.0f, 1.0f));
  // An empty input range scales by 0.
  ASSERT_TRUE(NoisePass::AutoScale(pass, out, in, 1.0f, 1.0f, ConstantFloat(0.5f), ConstantFloat(1.0f), false));
  EXPECT_EQ(ReadFloat(out)[9], 0.5f);
  // Channel pack 0x4210 with a float 0.25 on input 1 and only inputs 0, 1
  // present: (in0.r, in0.g, in0.b, in1.r); the absent ones read the default.
  const uint8_t bgra[4] = {0x40, 0x80, 0xff, 0x10};
  o3dTexture* packed = Colour();
  o3dTexture* pack[4] = {FilledColour(bgra), ConstantFloat(0.25f)};
  ASSERT_TRUE(NoisePass::ChannelPack(pass, packed, pack, 0x4210));
  std::vector<uint8_t> c = ReadColour(packed);
  EXPECT_EQ(c[0], 0x40);
  EXPECT_EQ(c[1], 0x80);
  EXPECT_EQ(c[2], 0xff);
  EXPECT_EQ(c[3], 64);  // 0.25 in 8 bits
  // Selector 0xcccc reads input 3 (absent: the default texture, black).
  ASSERT_TRUE(NoisePass::ChannelPack(pass, packed, pack, 0xcccc));
  EXPECT_EQ(ReadColour(packed)[0], 0);
}

TEST_F(NoisePassTest, NanTexelsBecomeZeroInEightBitTargets) {
  const float colour[4] = {NAN, 0.5f, NAN, 1.0f};
  o3dTexture* out = Colour();
  ASSERT_TRUE(NoisePass::ConstantColour(pass, out, colour, false));
  const std::vector<uint8_t> bgra = ReadColour(out);
  EXPECT_EQ(bgra[0], 0);  // b
  EXPECT_EQ(bgra[2], 0);  // r
  EXPECT_EQ(bgra[1], 128);
  EXPECT_EQ(bgra[3], 255);
}

TEST_F(NoisePassTest, ColourBlendsAndLerp) {
  const uint8_t a[4] = {51, 102, 204, 255}, b[4] = {255, 0, 128, 64};
  o3dTexture* in[6] = {FilledColour(a), FilledColour(b), ConstantFloat(0.5f)};
  auto unit = [](uint8_t v) { return static_cast<float>(v) / 255.0f; };
  for (int32_t technique = 9; technique <= 18; ++technique) {
    for (bool invert : {false, true}) {
      o3dTexture* out = Colour();
      ASSERT_TRUE(NoisePass::Blend(pass, out, in, technique, invert));
      const std::vector<uint8_t> texels = ReadColour(out);
      for (int ch = 0; ch < 4; ++ch) {
        const float x = unit(a[ch]), y = unit(b[ch]);
        float v = technique == 18 ? noise::BlendLerp(x, y, 0.5f)
                                  : noise::BlendLerp(x, noise::BlendMode(technique - 9, x, y, true), 0.5f);
        if (invert) v = 1.0f - v;
        const float expected = std::round(noise::Saturate(v) * 255.0f);
        EXPECT_NEAR(texels[ch], expected, 1.0f) << technique << " channel " << ch;
      }
    }
  }
}

TEST_F(NoisePassTest, CurvesTerracesAndSteps) {
  auto ramp = [](uint32_t x, uint32_t) { return -1.0f + 0.3f * x; };
  o3dTexture* in = FilledFloat(ramp);
  o3dTexture* out = Float();
  const float inputs[4] = {-1.0f, 0.0f, 0.5f, 1.0f};
  const float outputs[4] = {0.0f, 1.0f, 0.2f, 0.9f};
  ASSERT_TRUE(NoisePass::Curve(pass, out, in, inputs, outputs, 4, false));
  std::vector<float> t = ReadFloat(out);
  for (uint32_t x = 0; x < kSize; ++x) {
    const noise::CubicSpan s = noise::FindCubicSpan(inputs, 1, 4, ramp(x, 0));
    const float expected =
        s.single ? outputs[s.i1] : noise::CubicBlend(outputs[s.i0], outputs[s.i1], outputs[s.i2], outputs[s.i3], s.t);
    EXPECT_EQ(t[x], expected) << x;
  }
  ASSERT_TRUE(NoisePass::Terrace(pass, out, in, inputs, 4, true, true));
  t = ReadFloat(out);
  EXPECT_EQ(t[0], -noise::TerraceKernel(inputs, 1, 4, ramp(0, 0), true));
  EXPECT_EQ(t[3], -noise::TerraceKernel(inputs, 1, 4, ramp(3, 0), true));
  // Count 0 writes no points: the result is 0.
  ASSERT_TRUE(NoisePass::Curve(pass, out, in, inputs, outputs, 0, false));
  EXPECT_EQ(ReadFloat(out)[2], 0.0f);
  // A curve of 40 points uses its first 32.
  float many[40], values[40];
  for (int i = 0; i < 40; ++i) {
    many[i] = -1.0f + 0.05f * i;
    values[i] = i < 32 ? 0.5f : 9.0f;
  }
  ASSERT_TRUE(NoisePass::Curve(pass, out, ConstantFloat(1.0f), many, values, 40, false));
  EXPECT_EQ(ReadFloat(out)[0], 0.5f);
  // SmoothStep, BellCurve and LinearScale with inputs in order.
  o3dTexture* five[5] = {in, ConstantFloat(-1.0f), ConstantFloat(1.0f), ConstantFloat(2.0f), ConstantFloat(4.0f)};
  ASSERT_TRUE(NoisePass::Modulate(pass, out, five, noise_technique::kSmoothStep, false));
  EXPECT_EQ(ReadFloat(out)[4], noise::SmoothStepValue(ramp(4, 0), -1.0f, 1.0f, 2.0f, 4.0f));
  ASSERT_TRUE(NoisePass::Modulate(pass, out, five, noise_technique::kLinearScale, false));
  EXPECT_EQ(ReadFloat(out)[4], noise::LinearScaleValue(ramp(4, 0), -1.0f, 1.0f, 2.0f, 4.0f));
  ASSERT_TRUE(NoisePass::Modulate(pass, out, five, noise_technique::kBellCurve, false));
  EXPECT_EQ(ReadFloat(out)[4], noise::BellCurveValue(ramp(4, 0), -1.0f, 1.0f));
}

TEST_F(NoisePassTest, ConstantsEquatorPointsAndSwitch) {
  o3dTexture* out = Float();
  ASSERT_TRUE(NoisePass::ConstantValue(pass, out, 0.25f, false));
  EXPECT_EQ(ReadFloat(out)[7], 0.25f);
  ASSERT_TRUE(NoisePass::ConstantValue(pass, out, 0.25f, true));
  EXPECT_EQ(ReadFloat(out)[7], 0.75f);
  const float cam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
  ASSERT_TRUE(NoisePass::Equator(cam, pass, out, false));
  std::vector<float> t = ReadFloat(out);
  for (uint32_t y = 0; y < kSize; y += 3) {
    for (uint32_t x = 0; x < kSize; x += 3) {
      // Texel (x, y) of row 0 at the top: v = 1 − (y + 0.5)/size.
      const float u = (x + 0.5f) / kSize, v = 1.0f - (y + 0.5f) / kSize;
      EXPECT_NEAR(t[y * kSize + x], noise::EquatorAt(noise::SpherePoint(u, v, cam)), 1e-6f) << x << "," << y;
    }
  }
  // ScalePoint: (input − 1)·P along the axis.
  ASSERT_TRUE(NoisePass::ScalePoint(cam, pass, out, ConstantFloat(3.0f), 2, false));
  const float u = 4.5f / kSize, v = 1.0f - 4.5f / kSize;
  EXPECT_NEAR(ReadFloat(out)[4 * kSize + 4], 2.0f * noise::SpherePoint(u, v, cam).z, 1e-6f);
  // RotatePoint by 90° about z turns x into y: the y offset is P.x − P.y.
  o3dTexture* angles[3] = {ConstantFloat(0.0f), ConstantFloat(0.0f), ConstantFloat(90.0f)};
  ASSERT_TRUE(NoisePass::RotatePoint(cam, pass, out, angles, 1, false));
  const noise::Float3 p = noise::SpherePoint(u, v, cam);
  EXPECT_NEAR(ReadFloat(out)[4 * kSize + 4], p.x - p.y, 1e-6f);
  // Switch: 2.7 selects input c, −3 input a, 15 gives 0.
  struct Case {
    float in, expected;
  };
  o3dTexture* inputs[16] = {nullptr, ConstantFloat(10.0f), ConstantFloat(11.0f), ConstantFloat(12.0f)};
  for (const Case& c : {Case{2.7f, 12.0f}, Case{-3.0f, 10.0f}, Case{15.0f, 0.0f}, Case{1.0f, 11.0f}}) {
    inputs[0] = ConstantFloat(c.in);
    ASSERT_TRUE(NoisePass::Switch(pass, out, inputs, false));
    EXPECT_EQ(ReadFloat(out)[0], c.expected) << c.in;
  }
}

}  // namespace
