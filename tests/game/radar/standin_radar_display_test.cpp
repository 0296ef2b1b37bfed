// The stand-in radar display item the build writes: once its data has
// loaded on a texture device, a batch of a display source whose context is
// the item's data scope binds all seven radar textures, each the size the
// item set gives it, and the level sets the item asked for give them their
// pixels; headless (no texture types) the same data loads and the batch
// binds none.
#include <gtest/gtest.h>

#include <memory>

#include "game/items/item_database.h"
#include "game/radar/radar_display_item.h"
#include "game/radar/radar_display_source.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace standin_radar_display_test {
namespace {

constexpr const char* kDisplayItem = "StandInRadarDisplay";
// The edges of kTextureNames' textures in the stand-in item set.
constexpr uint32_t kEdges[7] = {128, 96, 64, 48, 32, 24, 16};

// The stand-in item database over the built item root, with or without
// the texture types on the recording device.
class StandInRadarDisplay : public o3d_test::DeviceTest {
 protected:
  void Start(bool textures) {
    ASSERT_TRUE(MakeDevice());
    symbols_ = oSymbolTable::Acquire() != nullptr;
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    if (textures) {
      RegisterTextureResourceTypes(device);
      textureTypes_ = true;
    }
    oStringA root;
    NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
    database_ = std::make_unique<ItemDatabase>(root);
    database_->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(database_->BuildDatabase(nullptr));
  }
  void TearDown() override {
    display_.Reset();
    if (database_ != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 64 && !done; ++ask) {
        done = database_->TearDown(nullptr);
        ResourceManager::Get()->ProcessQueue();
      }
      EXPECT_TRUE(done);
      database_.reset();
    }
    if (ResourceManager::Get() != nullptr) ResourceManager::Get()->ProcessQueue();
    if (textureTypes_) UnregisterTextureResourceTypes();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    if (symbols_) oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }
  // Sets the display item and runs frames until its data is taken (a hang
  // guard of 2000 frames).
  bool TakeDisplayItem() {
    const ItemHandle item = database_->FindItem(kDisplayItem);
    if (item.IsEmpty()) return false;
    display_.Set(item);
    for (int frame = 0; frame < 2000; ++frame) {
      if (display_.TakeLoaded()) return true;
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
    return false;
  }

  std::unique_ptr<ItemDatabase> database_;
  RadarDisplayItem display_;
  bool symbols_ = false;
  bool textureTypes_ = false;
};

TEST_F(StandInRadarDisplay, ABatchOverTheItemsDataBindsTheSevenRadarTextures) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(TakeDisplayItem());
  ASSERT_NE(display_.Scope(), nullptr);
  RadarDisplaySource source;
  source.resourceContext = display_.Scope();
  const RadarSourceBatch batch(source);
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(RadarSourceBatch::kTextureNames[i]);
    ASSERT_NE(batch.textures[i], nullptr);
    EXPECT_EQ(batch.textures[i]->Width(), kEdges[i]);
    EXPECT_EQ(batch.textures[i]->Height(), kEdges[i]);
  }
  // Every texture's level sets were asked for: the bound textures fill in
  // (a hang guard of 2000 frames).
  EXPECT_GE(display_.LevelRequests(), 7u);
  auto filled = [&batch](uint32_t i) {
    const o3dTextureGpu* gpu = batch.textures[i]->Gpu();
    if (gpu == nullptr || gpu->resource == nullptr) return false;
    const uint8_t* bytes = gpu->resource->SubresourceBytes(0);
    for (uint32_t b = 0; b < kEdges[i] * kEdges[i] * 4; ++b) {
      if (bytes[b] != 0) return true;
    }
    return false;
  };
  auto allFilled = [&] {
    for (uint32_t i = 0; i < 7; ++i) {
      if (!filled(i)) return false;
    }
    return true;
  };
  for (int frame = 0; frame < 2000 && !allFilled(); ++frame) {
    ResourceManager::Get()->ProcessQueue();
    database_->UpdateAll();
  }
  for (uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(filled(i)) << RadarSourceBatch::kTextureNames[i] << " has pixels";
  // Letting the item go lets its level sets go first.
  display_.Reset();
  EXPECT_EQ(display_.LevelRequests(), 0u);
}

TEST_F(StandInRadarDisplay, HeadlessTheItemsDataLoadsAndTheBatchBindsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_TRUE(TakeDisplayItem()) << "data holding textures of an unknown type still loads";
  ASSERT_NE(display_.Scope(), nullptr);
  RadarDisplaySource source;
  source.resourceContext = display_.Scope();
  const RadarSourceBatch batch(source);
  for (o3dTexture* texture : batch.textures) EXPECT_EQ(texture, nullptr);
}

}  // namespace
}  // namespace standin_radar_display_test
