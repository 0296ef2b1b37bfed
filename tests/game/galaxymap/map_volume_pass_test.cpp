// The map's nebula volumes on the recording device: the stand-in volume
// effect with the map's volume kernels ray-marches each box's volume
// through the transfer function, so an empty volume draws nothing, a full
// one colours the pixels where the box lies and a box the ray crosses for
// longer covers more; a box behind the eye draws nothing.
#include "game/galaxymap/map_volume_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/galaxymap/map_volume_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace map_volume_pass_test {
namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;
constexpr uint32_t kSide = 4;

class MapVolumePassTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    RegisterMapVolumeKernels();
    target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kWidth, kHeight, kO3dUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->EnsureResource());
    // Transfer function: value 0 clear, value 1 red and opaque.
    transfer = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 2, 1, 1, 0, "transfer");
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(transfer->EnsureResource());
    sd3d::Resource* t = transfer->Gpu()->resource;
    const uint8_t texels[8] = {0, 0, 0, 0, 255, 0, 0, 255};
    std::memcpy(t->SubresourceBytes(0), texels, sizeof texels);
    empty = Volume(0);
    full = Volume(255);
    ASSERT_TRUE(pass.Open(device, effects));
    view.camera = oMatrix44::Identity();
    view.camera.translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);
    view.aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    view.width = kWidth;
    view.height = kHeight;
  }
  o3dTexture* Volume(uint8_t value) {
    o3dTexture* v = device->CreateVolumeTexture(o3dFormat_R8G8B8A8un_In8, kSide, kSide, kSide, 1, 0, "volume");
    if (v == nullptr) return nullptr;
    o3dVolume* level = v->GetVolume(0);
    const o3dLockedBox box = level != nullptr ? level->Lock(nullptr, 0) : o3dLockedBox{0, 0, nullptr};
    if (box.bits != nullptr) {
      for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t y = 0; y < kSide; ++y) {
          uint8_t* row = static_cast<uint8_t*>(box.bits) + size_t{z} * box.depthPitch + size_t{y} * box.rowPitch;
          for (uint32_t x = 0; x < kSide; ++x) {
            row[4 * x] = value;
            row[4 * x + 1] = row[4 * x + 2] = 0;
            row[4 * x + 3] = 255;
          }
        }
      }
      level->Unlock();
    }
    if (level != nullptr) level->Release();
    return v;
  }
  void TearDown() override {
    pass.Close();
    UnregisterMapVolumeKernels();
    context->SetRenderTarget(0, nullptr);
    for (o3dTexture* t : {transfer, empty, full}) {
      if (t != nullptr) t->Release();
    }
    if (target != nullptr) target->Release();
    EffectTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t Draw(o3dTexture* volume, const std::vector<oMatrix44>& boxes) {
    sd3d::Resource* r = target->Gpu()->resource;
    std::memset(r->SubresourceBytes(0), 0, size_t{r->Layout(0).rowPitch} * kHeight);
    context->SetRenderTarget(0, target);
    context->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    context->SetViewport(&viewport);
    pass.UseTextures(volume, transfer);
    return pass.Draw(context, boxes, view);
  }
  const uint8_t* Pixel(int x, int y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    return r->SubresourceBytes(0) + size_t(y) * r->Layout(0).rowPitch + 4 * size_t(x);
  }
  uint32_t LitPixels() const {
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) lit += Pixel(int(x), int(y))[0] != 0;
    }
    return lit;
  }
  static oMatrix44 Box(oVector4 centre, float sx, float sy, float sz) {
    oMatrix44 m = oMatrix44::Identity();
    m.rows[0] = oVector4(sx, 0.0f, 0.0f, 0.0f);
    m.rows[1] = oVector4(0.0f, sy, 0.0f, 0.0f);
    m.rows[2] = oVector4(0.0f, 0.0f, sz, 0.0f);
    m.translation = oVector4(centre.x(), centre.y(), centre.z(), 1.0f);
    return m;
  }

  o3dSurface* target = nullptr;
  o3dTexture* transfer = nullptr;
  o3dTexture* empty = nullptr;
  o3dTexture* full = nullptr;
  MapVolumePass pass;
  MapSpritePass::View view;
};

// A full volume 1 unit across at the centre: the pixels there are red, as
// opaque as its depth of 2 units at density 1 makes them
// (1 - e^-2 for one sample or many), the pixels beside it dark; twice as
// deep covers more; an empty volume and a box behind the eye draw nothing.
TEST_F(MapVolumePassTest, TheMarchColoursWhereTheBoxLiesByTheDepthItCrosses) {
  pass.UseMarch(8, 1.0f);
  ASSERT_EQ(Draw(full, {Box(oVector4::Zero(), 1.0f, 1.0f, 1.0f)}), 1u);
  const uint8_t* centre = Pixel(kWidth / 2, kHeight / 2);
  const float cover = 1.0f - std::exp(-2.0f);
  EXPECT_NEAR(centre[0], cover * 255.0f, 6.0f);
  EXPECT_EQ(centre[1], 0);
  EXPECT_NEAR(centre[3], cover * 255.0f, 6.0f);
  EXPECT_EQ(Pixel(2, 2)[0], 0);
  // 1 unit at 9 to 11 units away: about 2 x 2 units of 24 / tan 30 degrees
  // / 10 pixels a unit, 4.2 pixels a unit.
  const uint32_t lit = LitPixels();
  EXPECT_GT(lit, 40u);
  EXPECT_LT(lit, 120u);

  ASSERT_EQ(Draw(full, {Box(oVector4::Zero(), 1.0f, 1.0f, 2.0f)}), 1u);
  EXPECT_NEAR(Pixel(kWidth / 2, kHeight / 2)[0], (1.0f - std::exp(-4.0f)) * 255.0f, 6.0f) << "twice as deep";

  ASSERT_EQ(Draw(empty, {Box(oVector4::Zero(), 1.0f, 1.0f, 1.0f)}), 1u);
  EXPECT_EQ(LitPixels(), 0u) << "an empty volume";
  Draw(full, {Box(oVector4(0.0f, 0.0f, -20.0f, 0.0f), 1.0f, 1.0f, 1.0f)});
  EXPECT_EQ(LitPixels(), 0u) << "behind the eye";
  pass.UseTextures(full, nullptr);
  EXPECT_EQ(pass.Draw(context, {Box(oVector4::Zero(), 1.0f, 1.0f, 1.0f)}, view), 0u) << "no transfer function";
}

}  // namespace
}  // namespace map_volume_pass_test
