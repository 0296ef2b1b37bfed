// The planet pictures' reading of a generated texture: each output format
// the body texture sets make becomes RGBA rows as the picture shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/systemrender/body_pictures.h"
#include "tools/viewkit/recording_display.h"

namespace {

using systemrender::TextureRgba;

// A 2 x 1 texture of `format` whose two texels are `bytes` (each `size`
// bytes), written through the lock's pitch.
o3dTexture* MakeTexture(o3dDevice* device, uint32_t format, const uint8_t* bytes, uint32_t size) {
  o3dTexture* texture =
      device->CreateTexture(format, 2, 1, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead | kO3dTextureCpuWrite);
  if (texture == nullptr) return nullptr;
  o3dSurface* surface = texture->GetSurface(0, 0);
  const o3dLockedRect r = surface->Lock(nullptr, 0);
  if (r.bits != nullptr) {
    std::memcpy(r.bits, bytes, size_t{2} * size);
    surface->Unlock();
  }
  surface->Release();
  return texture;
}

TEST(BodyPicturesTest, EachOutputFormatIsReadAsThePictureShowsIt) {
  RecordingDisplay display;
  ASSERT_TRUE(display.Open(16, 16));
  const float heights[2] = {0.5f, 7.0f};  // the second above 1: white
  uint8_t heightBytes[8];
  std::memcpy(heightBytes, heights, sizeof heights);
  const float odd[2] = {-2.0f, std::numeric_limits<float>::quiet_NaN()};  // below 0 and not a number: black
  uint8_t oddBytes[8];
  std::memcpy(oddBytes, odd, sizeof odd);
  const uint8_t colours[8] = {10, 20, 30, 40, 200, 150, 100, 0};  // blue first
  const uint8_t grey[2] = {7, 250};
  const struct {
    const char* name;
    uint32_t format;
    const uint8_t* bytes;
    uint32_t size;
    std::vector<uint8_t> rgba;  // both texels, alpha opaque
  } cases[] = {
      {"heights", o3dFormat_R32f_In32, heightBytes, 4, {128, 128, 128, 255, 255, 255, 255, 255}},
      {"heights out of range", o3dFormat_R32f_In32, oddBytes, 4, {0, 0, 0, 255, 0, 0, 0, 255}},
      {"colours", o3dFormat_B8G8R8A8un_In8, colours, 4, {30, 20, 10, 255, 100, 150, 200, 255}},
      {"colours, 32-bit", o3dFormat_B8G8R8A8un_In32, colours, 4, {30, 20, 10, 255, 100, 150, 200, 255}},
      {"cloud heights", o3dFormat_L8un_In8, grey, 1, {7, 7, 7, 255, 250, 250, 250, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    o3dTexture* texture = MakeTexture(display.device, c.format, c.bytes, c.size);
    ASSERT_NE(texture, nullptr);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(TextureRgba(texture, &width, &height), c.rgba);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 1u);
    texture->Release();
  }
  // A format the pictures cannot show, and no texture, give no bytes.
  o3dTexture* half = display.device->CreateTexture(o3dFormat_R16f_In16, 2, 1, 1, kO3dTextureRenderTarget);
  ASSERT_NE(half, nullptr);
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(TextureRgba(half, &width, &height).empty());
  half->Release();
  EXPECT_TRUE(TextureRgba(nullptr, &width, &height).empty());
}

}  // namespace
