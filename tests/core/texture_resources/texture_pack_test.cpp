// A writer-made texture pack through the resource system: the base load
// makes the persistent texture, level-set parts stream it up and down while
// a holder keeps the same object, and unmounting releases it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

// Fixture that puts a device, the file system and the resource system up around one overlay node,
// so a pack written to the temporary folder can be mounted, streamed and unmounted in a test.
class TexturePackTest : public o3d_test::DeviceTest {
 protected:
  // The order matters: the texture types are registered with the device, so MakeDevice comes
  // first, and both the registration and the node need a running ResourceSystem.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    RegisterTextureResourceTypes(device);
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  // Undoes SetUp in reverse. A failed ASSERT in SetUp returns early and leaves node_ null, hence
  // the test before Release.
  void TearDown() override {
    if (node_ != nullptr) node_->Release();
    UnregisterTextureResourceTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  std::string Base(const std::string& name) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }
  void Process() { ResourceManager::Get()->ProcessQueue(); }
  // Copies one face and level into a tightly packed buffer, dropping the padding that the pitch
  // may add after each row. If the lock yields no bits the result is empty, so the caller's
  // comparison fails instead of reading through null.
  std::vector<uint8_t> Level(o3dTexture* t, uint32_t face, uint32_t level, uint32_t rowBytes, uint32_t rows) {
    o3dSurface* s = t->GetSurface(face, level);
    std::vector<uint8_t> out;
    o3dLockedRect r = s->Lock(nullptr, 0);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch;
        out.insert(out.end(), row, row + rowBytes);
      }
      s->Unlock();
    }
    s->Release();
    return out;
  }

  test_support::TempFolder temp_{"engine_texture_pack_test_"};
  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(TexturePackTest, LevelSetsStreamUpAndDownUnderOneHeldTexture) {
  TextureWriterDesc hull;
  hull.name = "hull";
  hull.format = o3dFormat_R8G8B8A8un_In8;
  // Largest set first, so index 0 is the most detailed. The count, 3, doubles as the
  // activeLevelSet value that means no set is active.
  hull.levelSets = {{32, 32, 3}, {16, 16, 2}, {8, 8, 1}};
  hull.image = TextureImage::kNoise;
  TextureWriterDesc sky = hull;
  sky.name = "sky";
  sky.kind = 3;
  sky.levelSets = {{8, 8, 2}};
  sky.image = TextureImage::kAlphaEdge;
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(WriteTexturePack({hull, sky}, out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/pack"));

  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("pack").c_str());
  Process();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef ref(oStringA("hull:tex"), node_);
  auto* header = reinterpret_cast<TextureResourceHeader*>(ref.DataAddress());
  ASSERT_NE(header, nullptr);
  o3dTexture* held = header->Texture();
  ASSERT_NE(held, nullptr);
  // The test's own reference keeps the pointer valid across every step and the unmount. It is
  // paired with the Release on the last line.
  held->AddRef();
  EXPECT_FALSE(held->HasResource());
  EXPECT_EQ(header->activeLevelSet, 3);

  struct Step {
    const char* part;
    bool load;
    // Loads run from the smallest set to the largest and releases run the other way, so the active
    // index moves 3, 2, 1, 0 and back. After the last release the index is 3 again, yet the
    // texture still reports the 8 wide, one level size.
    uint32_t active, width, levels;
  } steps[] = {
      {"hull.2", true, 2, 8, 1},   {"hull.1", true, 1, 16, 2}, {"hull.0", true, 0, 32, 3},
      {"hull.0", false, 1, 16, 2}, {"hull.1", false, 2, 8, 1}, {"hull.2", false, 3, 8, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.load ? "load " : "release ") + s.part);
    if (s.load) {
      overlay->RequestPart(s.part, 0, -1.0f);
    } else {
      overlay->ReleasePart(s.part);
    }
    Process();
    EXPECT_EQ(header->Texture(), held);
    EXPECT_EQ(header->activeLevelSet, s.active);
    EXPECT_EQ(held->Width(), s.width);
    EXPECT_EQ(held->Levels(), s.levels);
    if (s.load) {
      ASSERT_TRUE(held->HasResource());
      const std::vector<uint8_t> data = TextureLevelSetData(hull, s.active);
      // Level 0 lies at the start of the set's data and takes width * width * 4 bytes, for example
      // 8 * 8 * 4 = 256 for set 2.
      EXPECT_EQ(Level(held, 0, 0, s.width * 4, s.width),
                std::vector<uint8_t>(data.begin(), data.begin() + s.width * s.width * 4));
    }
  }

  // The cube's six faces per level.
  ResourceRef skyRef(oStringA("sky:tex"), node_);
  auto* skyHeader = reinterpret_cast<TextureResourceHeader*>(skyRef.DataAddress());
  ASSERT_NE(skyHeader, nullptr);
  overlay->RequestPart("sky.0", 0, -1.0f);
  Process();
  ASSERT_EQ(skyHeader->activeLevelSet, 0);
  const std::vector<uint8_t> skyData = TextureLevelSetData(sky, 0);
  // The data holds all faces of level 0 before level 1. Level 0 is 8 * 8 * 4 = 256 bytes a face,
  // so level 1 starts at 6 * 256 = 1536. Its faces are 4 * 4 * 4 = 64 bytes each, which puts face
  // 4 at bytes 1792 to 1856, read as 4 rows of 16.
  EXPECT_EQ(Level(skyHeader->Texture(), 4, 1, 16, 4),
            std::vector<uint8_t>(skyData.begin() + 6 * 256 + 4 * 64, skyData.begin() + 6 * 256 + 5 * 64));
  overlay->ReleasePart("sky.0");
  Process();

  UnmountOverlay(node_, 1, &overlay);
  Process();
  // The resource let its texture go; only the holder's reference is left.
  EXPECT_EQ(held->RefCount(), 1);
  held->Release();
}

}  // namespace
