// The full-screen effect binding on the recording device with
// "oFragmentFullscreen" as the program holds it: every parameter and
// technique resolved, the grain texture made from the process-wide
// generator and bound once to "c_grainTexture", the kept objects deleted
// with the binding; and a binding without an effect system or device.
#include "engine/postfx/fullscreen_effect_params.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/postfx/film_grain.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/serialisation/random.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

using HighDynamicRange::kGrainSize;

class FullscreenEffectParamsTest : public o3dx_test::EffectTest {};

// Counts its deletions.
struct Counted final : FullscreenEffectParams::Owned {
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }
  int* deleted_;
};

TEST_F(FullscreenEffectParamsTest, TheBindingResolvesItsNamesAndBindsItsGrainTextureOnce) {
  SeedGlobalRandom(1234);
  int deleted = 0;
  {
    FullscreenEffectParams binding(device, effects);
    ASSERT_NE(binding.Effect(), nullptr);
    for (uint32_t i = 0; i < FullscreenEffectParams::kParameters; ++i) {
      EXPECT_NE(binding.Param(i), nullptr) << FullscreenEffectParams::kParameterNames[i];
    }
    for (uint32_t i = 0; i < FullscreenEffectParams::kTechniques; ++i) {
      EXPECT_EQ(binding.Technique(i), static_cast<int32_t>(i)) << FullscreenEffectParams::kTechniqueNames[i];
    }
    EXPECT_EQ(binding.Param(FullscreenEffectParams::kParameters), nullptr);
    EXPECT_EQ(binding.Technique(FullscreenEffectParams::kTechniques), -1);

    // The grain: 256 x 256 B8G8R8A8, one level, the generator's draws in
    // row order with alpha equal to the grey.
    o3dTexture* grain = binding.GrainTexture();
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(grain->Width(), kGrainSize);
    EXPECT_EQ(grain->Height(), kGrainSize);
    EXPECT_EQ(grain->Levels(), 1u);
    EXPECT_EQ(grain->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In32));
    SeedGlobalRandom(1234);
    o3dSurface* surface = grain->GetSurface(0, 0);
    ASSERT_NE(surface, nullptr);
    const o3dLockedRect lock = surface->Lock(nullptr, 1);
    ASSERT_NE(lock.bits, nullptr);
    for (uint32_t y = 0; y < kGrainSize; ++y) {
      for (uint32_t x = 0; x < kGrainSize; ++x) {
        const uint8_t* t = static_cast<const uint8_t*>(lock.bits) + size_t{y} * lock.pitch + 4 * x;
        const int32_t grey = RandomIntRange(0, 255);
        ASSERT_TRUE(t[0] == grey && t[1] == grey && t[2] == grey && t[3] == grey) << x << ", " << y;
      }
    }
    surface->Unlock();
    surface->Release();

    // Bound in the effect's own storage.
    const o3dxEffectParam* slot = binding.Effect()->FindParameter(FullscreenEffectParams::kGrainTextureName, false);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(binding.Effect()->ReadObject(slot->handle), static_cast<o3dDeviceObject*>(grain));

    binding.Objects(0).Append(new Counted(&deleted));
    binding.Objects(1).Append(new Counted(&deleted));
    binding.Objects(1).Append(new Counted(&deleted));
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 3) << "the kept objects go with the binding";
}

TEST_F(FullscreenEffectParamsTest, WithoutEffectsOrDeviceTheBindingHoldsNothing) {
  {
    FullscreenEffectParams binding(device, nullptr);
    EXPECT_EQ(binding.Effect(), nullptr);
    EXPECT_EQ(binding.Param(0), nullptr);
    EXPECT_EQ(binding.Technique(0), -1);
    EXPECT_NE(binding.GrainTexture(), nullptr) << "the grain is made without an effect";
  }
  FullscreenEffectParams none(static_cast<oFragmentRenderManager*>(nullptr));
  EXPECT_EQ(none.Effect(), nullptr);
  EXPECT_EQ(none.GrainTexture(), nullptr);
  EXPECT_EQ(none.Manager(), nullptr);
}

}  // namespace
