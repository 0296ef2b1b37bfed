// A recording device with an effect system and a quad renderer, and float
// images in and out of its textures: what the post nodes' tests draw with.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace postfx_test {

// Four floats a texel, row 0 first.
using DeviceImage = std::vector<std::array<float, 4>>;

class DeviceImageTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    quads = std::make_unique<QuadRenderer>(device, effects, nullptr);
  }
  void TearDown() override {
    quads.reset();
    EffectTest::TearDown();
  }
  // An R32G32B32A32f render target the test can read, kept to the end.
  o3dTexture* FloatTarget(uint32_t w, uint32_t h) {
    return Keep(
        device->CreateTexture(o3dFormat_R32G32B32A32f_In32, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  }
  // A float target holding `image` (w x h texels).
  o3dTexture* Upload(const DeviceImage& image, uint32_t w, uint32_t h) {
    o3dTexture* t = FloatTarget(w, h);
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 3);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr && image.size() >= size_t{w} * h) {
      for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch, image.data() + size_t{y} * w, 16 * w);
      }
    }
    if (r.bits != nullptr) s->Unlock();
    s->Release();
    return t;
  }
  o3dTexture* Uniform(uint32_t w, uint32_t h, const std::array<float, 4>& colour) {
    return Upload(DeviceImage(size_t{w} * h, colour), w, h);
  }
  // The texels of a float texture.
  static DeviceImage ReadImage(o3dTexture* t) {
    DeviceImage out(size_t{t->Width()} * t->Height());
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 1);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < t->Height(); ++y) {
        std::memcpy(out.data() + size_t{y} * t->Width(), static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch,
                    16 * t->Width());
      }
      s->Unlock();
    }
    s->Release();
    return out;
  }

  std::unique_ptr<QuadRenderer> quads;
};

}  // namespace postfx_test
