// The density volumes' streams on the recording device: the data is loaded
// once both named textures are, a built slot holds the atlas's tiles in its
// slices and the transfer function counted, and a short atlas is skipped
// with its log line.
#include "game/galaxymap/density_volume_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace density_volume_streams_test {

using density_volumes::DensityVolumeStreams;
using density_volumes::VolumeCache;

constexpr uint32_t kEdge = 16;  // a 64-texel atlas: 16 slices of 16 x 16, 4 a row

class DensityVolumeStreamsTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    volume = device->CreateVolumeTexture(o3dFormat_B8G8R8A8un_In32, kEdge, kEdge, kEdge, 1, 0);
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(volume->EnsureResource());
    cache.edge = kEdge;
    cache.slots.resize(1);
  }
  void TearDown() override {
    for (o3dTexture* t : {volume, transfer, held}) {
      if (t != nullptr) t->Release();
    }
    for (auto& [name, texture] : textures) texture->Release();
    DeviceTest::TearDown();
  }

  // An atlas whose texel (x, y) holds its tile's index, then x and y within
  // the tile.
  o3dTexture* Atlas(uint32_t width, uint32_t height) {
    o3dTexture* t = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1, 0, "atlas");
    if (t == nullptr || !t->EnsureResource()) return t;
    o3dSurface* surface = t->GetSurface(0, 0);
    const o3dLockedRect rect = surface->Lock(nullptr, 2);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* texel = static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4;
        const uint8_t value[4] = {static_cast<uint8_t>((y / kEdge) * 4 + x / kEdge), static_cast<uint8_t>(x % kEdge),
                                  static_cast<uint8_t>(y % kEdge), 255};
        std::memcpy(texel, value, 4);
      }
    }
    surface->Unlock();
    surface->Release();
    return t;
  }
  std::unique_ptr<DensityVolumeStreams> Streams() {
    return std::make_unique<DensityVolumeStreams>(
        [this](const std::string& name) {
          const auto it = textures.find(name);
          return it != textures.end() ? it->second : nullptr;
        },
        [this](const VolumeCache&, uint32_t) {
          return DensityVolumeStreams::SlotTextures{volume, &held};
        },
        [this](const std::string& line) { log.push_back(line); },
        [this](const std::string& name) {
          ++streaming[name];
          return std::shared_ptr<void>(new int(0), [this, name](void* p) {
            --streaming[name];
            delete static_cast<int*>(p);
          });
        });
  }
  // The volume's texel (x, y) of slice z: its first three bytes.
  std::vector<uint8_t> Texel(uint32_t x, uint32_t y, uint32_t z) {
    o3dVolume* level = volume->GetVolume(0);
    const o3dLockedBox box = level->Lock(nullptr, 0);
    const uint8_t* p = static_cast<const uint8_t*>(box.bits) + z * box.depthPitch + y * box.rowPitch + x * 4;
    std::vector<uint8_t> texel(p, p + 3);
    level->Unlock();
    level->Release();
    return texel;
  }

  VolumeCache cache;
  o3dTexture* volume = nullptr;
  o3dTexture* transfer = nullptr;
  o3dTexture* held = nullptr;  // the slot's counted transfer function
  std::map<std::string, o3dTexture*> textures;
  std::vector<std::string> log;
  std::map<std::string, int> streaming;  // the live stream handles of each texture
};

// A request streams both textures of the name, and the data counts as
// loaded once both are; a released stream lets both go, is no longer loaded,
// and the wait names the volume.
TEST_F(DensityVolumeStreamsTest, AVolumeIsLoadedOnceItsAtlasAndTransferFunctionBothAre) {
  auto streams = Streams();
  const uint64_t stream = streams->Request("Cloud");
  EXPECT_EQ(streaming["Cloud_VolumeTexture"], 1);
  EXPECT_EQ(streaming["Cloud_TransferFunction"], 1);
  EXPECT_FALSE(streams->IsLoaded(stream));
  textures["Cloud_VolumeTexture"] = Atlas(64, 64);
  EXPECT_FALSE(streams->IsLoaded(stream)) << "the transfer function still loading";
  ReadinessReporter reporter(true);
  streams->ReportWait(reporter, stream);
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for density volume 'Cloud'");
  textures["Cloud_TransferFunction"] = Atlas(256, 1);
  EXPECT_TRUE(streams->IsLoaded(stream));
  streams->Release(stream);
  EXPECT_FALSE(streams->IsLoaded(stream));
  EXPECT_EQ(streaming["Cloud_VolumeTexture"], 0);
  EXPECT_EQ(streaming["Cloud_TransferFunction"], 0);
}

// Slice i of the volume is tile i of the atlas, row by row; the slot holds
// the transfer function with a reference of its own. An atlas too short
// for its four rows of tiles leaves the volume as it was, with one line.
TEST_F(DensityVolumeStreamsTest, EachSliceTakesItsTileAndAShortAtlasIsSkippedWithALogLine) {
  struct Case {
    uint32_t atlasHeight;
    bool built;
  };
  for (const Case& c : {Case{64, true}, Case{48, false}}) {
    SCOPED_TRACE(c.atlasHeight);
    for (auto& [name, texture] : textures) texture->Release();
    textures.clear();
    log.clear();
    o3dVolume* level = volume->GetVolume(0);
    const o3dLockedBox box = level->Lock(nullptr, 2);
    std::memset(box.bits, 0, size_t{box.depthPitch} * kEdge);
    level->Unlock();
    level->Release();

    textures["Cloud_VolumeTexture"] = Atlas(64, c.atlasHeight);
    textures["Cloud_TransferFunction"] = Atlas(256, 1);
    auto streams = Streams();
    streams->BuildVolume(cache, 0, "Cloud");
    EXPECT_EQ(held, textures["Cloud_TransferFunction"]);
    if (c.built) {
      EXPECT_TRUE(log.empty());
      for (uint32_t slice : {0u, 3u, 5u, 15u}) {
        SCOPED_TRACE(slice);
        EXPECT_EQ(Texel(0, 0, slice), (std::vector<uint8_t>{static_cast<uint8_t>(slice), 0, 0}));
        EXPECT_EQ(Texel(15, 7, slice), (std::vector<uint8_t>{static_cast<uint8_t>(slice), 15, 7}));
      }
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0],
                "density volume 'Cloud' skipped: its 64 x 48 atlas is too short for 16 slices of 16 texels, 4 a row");
      EXPECT_EQ(Texel(3, 3, 15), (std::vector<uint8_t>{0, 0, 0})) << "left as it was";
    }
    held->Release();
    held = nullptr;
  }
}

}  // namespace density_volume_streams_test
