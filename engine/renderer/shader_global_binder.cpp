/*
 * Resolves the names of the shader globals to parameter handles once, so that later binding needs
 * no lookups by name. The constructor then derives array capacities from those handles and creates
 * the textures that the effect has parameters for. Noise is written into the effect at once, while
 * the environment cube is only kept for callers to fetch. The handles come from the effect, so it
 * must outlive their use; the two textures are owned and released by the destructor.
 */
#include "engine/renderer/shader_global_binder.h"

#include <cstring>

#include "engine/renderer/effect_values.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr uint32_t kNoiseEdge = 32;
constexpr uint32_t kLockWrite = 2;

// Writes rows of 4-byte texels into level 0 of a 2D texture (or one face).
void FillLevel0(o3dTexture* texture, uint32_t face, const uint8_t* texels, uint32_t width, uint32_t height) {
  if (texture == nullptr || !texture->EnsureResource()) return;
  o3dSurface* surface = texture->GetSurface(face, 0);
  if (surface == nullptr) return;
  const o3dLockedRect locked = surface->Lock(nullptr, kLockWrite);
  if (locked.bits != nullptr) {
    for (uint32_t y = 0; y < height; ++y) {
      // Rows are copied one by one because the locked pitch can be larger than width * 4.
      std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch, texels + size_t{y} * width * 4,
                  width * 4);
    }
    surface->Unlock();
  }
  surface->Release();
}

}  // namespace

void ShaderGlobalBinder::FillNoise(uint8_t image[kNoiseEdge * kNoiseEdge * 4]) {
  for (uint32_t i = 0; i < kNoiseEdge * kNoiseEdge; ++i) {
    for (uint32_t j = 0; j < 4; ++j) image[i * 4 + j] = static_cast<uint8_t>(i % 256);
  }
  for (uint32_t i = 0; i < kNoiseEdge * kNoiseEdge; ++i) {
    for (uint32_t j = 0; j < 4; ++j) {
      // The column is drawn before the row, in separate statements, so a given random sequence
      // yields the same image every time. Swapping within one byte position keeps each channel a
      // permutation: every value from 0 to 255 still occurs 1024 / 256 = 4 times.
      const int32_t a = RandomInt(31);
      const int32_t b = RandomInt(31);
      const uint32_t other = static_cast<uint32_t>(b) * kNoiseEdge + static_cast<uint32_t>(a);
      const uint8_t t = image[i * 4 + j];
      image[i * 4 + j] = image[other * 4 + j];
      image[other * 4 + j] = t;
    }
  }
}

ShaderGlobalBinder::ShaderGlobalBinder(o3dDevice* device, o3dxEffect* effect) {
  if (effect != nullptr) {
    for (uint32_t g = 0; g < kGlobalCount; ++g) params_[g] = effect->FindParameter(kNames[g], true);
  }
  const struct {
    Group group;
    Global array;
  } capacities[] = {{kGroupDirectionalLights, kDirectionalLightDir},
                    {kGroupDirectionalShadows, kDirectionalShadowMapTexture},
                    {kGroupSpotLights, kSpotLightPos},
                    {kGroupSpotShadows, kSpotShadowTransform}};
  // A capacity needs both the group's first parameter and its array. An array of 8 elements gives
  // 8; a single element leaves 0.
  for (const auto& c : capacities) {
    const o3dxEffectParam* first = params_[kGroupFirst[c.group]];
    const o3dxEffectParam* array = params_[c.array];
    if (first != nullptr && array != nullptr && array->elementCount > 1) capacity_[c.group] = array->elementCount;
  }
  if (effect == nullptr) return;
  if (params_[kNoiseTexture] != nullptr && device != nullptr) {
    noise_ = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, kNoiseEdge, kNoiseEdge, 1, 0);
    if (noise_ != nullptr) {
      uint8_t image[kNoiseEdge * kNoiseEdge * 4];
      FillNoise(image);
      FillLevel0(noise_, 0, image, kNoiseEdge, kNoiseEdge);
      effect_values::WriteTexture(effect, params_[kNoiseTexture], noise_);
    }
    // Edge length and its reciprocal, written even if the texture could not be made. The literals
    // repeat kNoiseEdge and must follow it.
    effect_values::WriteVector(effect, params_[kNoiseSize], 32.0f, 32.0f, 1.0f / 32.0f, 1.0f / 32.0f);
  }
  effect_values::WriteInt(effect, params_[kOSIsLS], 0);
  if ((params_[kEnvmapTexture] != nullptr || params_[kDiffuseEnvmapTexture] != nullptr) && device != nullptr) {
    environmentCube_ = device->CreateCubeTexture(o3dFormat_B8G8R8A8un_In32, 1, 1, 0);
    const uint8_t black[4] = {0, 0, 0, 0};
    // One black texel for each of the six cube faces; the null test in the condition skips the
    // loop when creation failed.
    for (uint32_t face = 0; face < 6 && environmentCube_ != nullptr; ++face)
      FillLevel0(environmentCube_, face, black, 1, 1);
  }
}

ShaderGlobalBinder::~ShaderGlobalBinder() {
  if (environmentCube_ != nullptr) environmentCube_->Release();
  if (noise_ != nullptr) noise_->Release();
}
