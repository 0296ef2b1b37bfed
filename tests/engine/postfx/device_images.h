// A recording device with an effect system and a quad renderer, and float
// images in and out of its textures: what the post nodes' tests draw with.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/quad_renderer.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace postfx_test {

// Four floats a texel, row 0 first.
using DeviceImage = std::vector<std::array<float, 4>>;

// A blend state the scene's last draw may leave bound for a pass, named.
struct LeftBlend {
  const char* what;
  o3dBlendDesc desc;
};

// One that adds source and target and one that writes alpha only: a pass
// that kept either would add up its targets or keep their old colour.
inline std::vector<LeftBlend> LeftBlends() {
  o3dBlendDesc adding = o3dDefaultBlendDesc();
  adding.enable[0] = 1;
  adding.srcBlend = adding.srcBlendAlpha = o3dBlend_One;
  adding.destBlend = adding.destBlendAlpha = o3dBlend_One;
  o3dBlendDesc alphaOnly = o3dDefaultBlendDesc();
  alphaOnly.writeMask[0] = 0x8;
  return {{"adding", adding}, {"alpha only", alphaOnly}};
}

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

  // A half-float face texture of `edge` whose texel (x, y) is colour(x, y),
  // kept to the end.
  template <typename Colour>
  o3dTexture* HalfFace(uint32_t edge, Colour colour) {
    o3dTexture* t = Keep(device->CreateTexture(o3dFormat_R16G16B16A16f_In16, edge, edge, 1,
                                               kO3dTextureRenderTarget | kO3dTextureCpuRead));
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 3);
    EXPECT_NE(r.bits, nullptr);
    for (uint32_t y = 0; r.bits != nullptr && y < edge; ++y) {
      for (uint32_t x = 0; x < edge; ++x) {
        const std::array<float, 4> c = colour(x, y);
        for (uint32_t ch = 0; ch < 4; ++ch) {
          const uint16_t half = sd3d::FloatToHalf(c[ch]);
          std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch + 8 * x + 2 * ch, &half, 2);
        }
      }
    }
    if (r.bits != nullptr) s->Unlock();
    s->Release();
    return t;
  }
  // One colour over the whole face.
  o3dTexture* HalfFace(uint32_t edge, const std::array<float, 4>& c) {
    return HalfFace(edge, [&c](uint32_t, uint32_t) { return c; });
  }
  // The texels of (slice, level) of a half-float texture.
  static DeviceImage ReadHalves(o3dTexture* t, uint32_t slice = 0, uint32_t level = 0) {
    o3dSurface* s = t->GetSurface(slice, level);
    DeviceImage out(size_t{s->Width()} * s->Height());
    const o3dLockedRect r = s->Lock(nullptr, 1);
    EXPECT_NE(r.bits, nullptr);
    for (uint32_t y = 0; r.bits != nullptr && y < s->Height(); ++y) {
      for (uint32_t x = 0; x < s->Width(); ++x) {
        for (uint32_t c = 0; c < 4; ++c) {
          uint16_t half;
          std::memcpy(&half, static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch + 8 * x + 2 * c, 2);
          out[size_t{y} * s->Width() + x][c] = sd3d::HalfToFloat(half);
        }
      }
    }
    if (r.bits != nullptr) s->Unlock();
    s->Release();
    return out;
  }

  std::unique_ptr<QuadRenderer> quads;
};

}  // namespace postfx_test
