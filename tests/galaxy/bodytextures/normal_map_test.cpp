#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "galaxy/bodytextures/noise_effects.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace noise_test {
namespace {

using NormalMapTest = NoisePassTest;

float FloatParam(o3dxEffect* effect, const char* name) {
  const o3dxEffectParam* p = effect->FindParameter(name, false);
  float v = 0.0f;
  if (p != nullptr) std::memcpy(&v, effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle), 4);
  return v;
}

TEST_F(NormalMapTest, ARectangleFromTheTopFillsOnlyItsRowsAndTheEffectEndsOnTechniqueZero) {
  o3dTexture* height = FilledFloat([](uint32_t x, uint32_t) { return 0.01f * static_cast<float>(x); }, 16);
  o3dTexture* target =
      Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 16, 16, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  o3dSurface* surface = target->GetSurface(0, 0);
  const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  ASSERT_TRUE(NoisePass::NormalMap(camera, pass, surface, height, 4.0f, 0, 8, 16, 8));
  surface->Release();
  const std::vector<uint8_t> bytes = ReadColour(target);
  for (uint32_t y = 0; y < 16; ++y) {
    EXPECT_EQ(bytes[4 * 16 * y + 3] != 0, y >= 8) << "row " << y;
  }
  // Inside, a height rising in x tilts the tangent normal away from +x; the
  // object-space normal still points outwards (blue above one half).
  EXPECT_GT(bytes[4 * (16 * 12 + 8) + 0], 127u);
  o3dxEffect* effect = NoiseEffects::Get(NoiseEffects::kBasicNormalGen);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effects->CurrentTechnique(), 0);
  EXPECT_EQ(FloatParam(effect, "c_XPixelSizeOffset"), 1.0f / 16.0f);
  EXPECT_EQ(FloatParam(effect, "c_scale"), 4.0f);
  const o3dxEffectParam* input = effect->FindParameter("c_inputTexture", false);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(effect->ReadObject(input->handle), static_cast<o3dDeviceObject*>(defaultTexture_));
}

TEST_F(NormalMapTest, ANewTextureIsMadeAtTheSizeAskedAndFilledWhole) {
  o3dTexture* height = ConstantFloat(0.5f, 8);
  const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  o3dTexture* made = Keep(NoisePass::NormalMapToNewTexture(camera, pass, height, 1.0f, 32, 16));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Width(), 32u);
  EXPECT_EQ(made->Height(), 16u);
  EXPECT_EQ(made->Levels(), 1u);
  EXPECT_EQ(made->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In32));
  const std::vector<uint8_t> bytes = ReadColour(made);
  for (uint32_t i = 0; i < 32 * 16; ++i) ASSERT_EQ(bytes[4 * i + 3], 255u) << i;
  o3dxEffect* effect = NoiseEffects::Get(NoiseEffects::kBasicNormalGen);
  EXPECT_EQ(FloatParam(effect, "c_XPixelSizeOffset"), 1.0f / 32.0f);
  EXPECT_EQ(FloatParam(effect, "c_YPixelSizeOffset"), 1.0f / 16.0f);
  EXPECT_EQ(NoisePass::NormalMapToNewTexture(camera, NoisePassDevice{}, height, 1.0f, 32, 16), nullptr);
}

}  // namespace
}  // namespace noise_test
