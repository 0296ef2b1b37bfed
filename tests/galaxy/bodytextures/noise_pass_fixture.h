// A recording device with its effect system, a quad renderer, a default
// texture and the operator kernels registered, with helpers that make
// small float and colour targets, fill them and read them back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/quad_renderer.h"
#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_effects.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace noise_test {

// Prepares what a noise pass needs to draw and moves texels between the CPU and small targets.
// SetUp takes the device and effects from the base fixture, registers the kernels and gathers
// everything in pass, which the tests hand to the code that draws. The read and fill helpers share
// one path: get the surface, lock it, walk the rows by pitch, unlock, release. A derived fixture
// calls this SetUp before its own work and this TearDown after it.
class NoisePassTest : public o3dx_test::EffectTest {
 protected:
  static constexpr uint32_t kSize = 8;
  void SetUp() override {
    // Comes first because the device and effects used below are the base fixture's.
    EffectTest::SetUp();
    noise_kernels::RegisterNoiseKernels();
    quads_ = std::make_unique<QuadRenderer>(device, effects, nullptr);
    defaultTexture_ = Colour();
    pass.device = device;
    pass.effects = effects;
    pass.quads = quads_.get();
    pass.defaultTexture = defaultTexture_;
  }
  void TearDown() override {
    // Undoes SetUp while the device still exists; the base, which owns that device, goes last.
    NoiseEffects::Release();
    quads_.reset();
    noise_kernels::UnregisterNoiseKernels();
    EffectTest::TearDown();
  }
  o3dTexture* Float(uint32_t size = kSize) {
    // Needs both flags: passes draw into the texture, and the read helper locks it from the CPU.
    return Keep(
        device->CreateTexture(o3dFormat_R32f_In32, size, size, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  }
  o3dTexture* Colour(uint32_t size = kSize) {
    return Keep(
        device->CreateTexture(o3dFormat_B8G8R8A8un_In8, size, size, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  }
  // Float texels, row 0 first.
  std::vector<float> ReadFloat(o3dTexture* t) {
    // Stays empty if the lock fails, so callers check for that before indexing.
    std::vector<float> out;
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 1);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < t->Height(); ++y) {
        // Pitch counts bytes and may exceed the 32 that eight floats take, so the row start is
        // found on a byte pointer and cast afterwards.
        const float* row = reinterpret_cast<const float*>(static_cast<const uint8_t*>(r.bits) + y * r.pitch);
        out.insert(out.end(), row, row + t->Width());
      }
      s->Unlock();
    }
    // Releases the surface reference whether or not the lock succeeded.
    s->Release();
    return out;
  }
  // BGRA bytes, row 0 first.
  std::vector<uint8_t> ReadColour(o3dTexture* t) {
    std::vector<uint8_t> out;
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 1);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < t->Height(); ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(r.bits) + y * r.pitch;
        out.insert(out.end(), row, row + 4 * t->Width());
      }
      s->Unlock();
    }
    s->Release();
    return out;
  }
  // Fills a float texture from a function of the texel.
  template <typename F>
  o3dTexture* FilledFloat(F value, uint32_t size = kSize) {
    o3dTexture* t = Float(size);
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 2);
    // A failed lock is reported as a test failure, yet the texture is still returned, without the
    // wanted texels.
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < size; ++y) {
        float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(r.bits) + y * r.pitch);
        for (uint32_t x = 0; x < size; ++x) row[x] = value(x, y);
      }
      s->Unlock();
    }
    s->Release();
    return t;
  }
  o3dTexture* ConstantFloat(float v, uint32_t size = kSize) {
    return FilledFloat([v](uint32_t, uint32_t) { return v; }, size);
  }
  o3dTexture* FilledColour(const uint8_t bgra[4], uint32_t size = kSize) {
    o3dTexture* t = Colour(size);
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 2);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < size; ++y) {
        uint8_t* row = static_cast<uint8_t*>(r.bits) + y * r.pitch;
        // Copies the four bytes as given, so the caller supplies them in blue, green, red, alpha
        // order.
        for (uint32_t x = 0; x < size; ++x) std::memcpy(row + 4 * x, bgra, 4);
      }
      s->Unlock();
    }
    s->Release();
    return t;
  }
  NoisePassDevice pass;
  std::unique_ptr<QuadRenderer> quads_;
  o3dTexture* defaultTexture_ = nullptr;
};

}  // namespace noise_test
