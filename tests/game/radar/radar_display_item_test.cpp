// The radar display's item: a new item waits for its data and is taken by
// the first check after the data has loaded, the old item's data staying
// the display's until then; a later change replaces one still waiting; an
// item without data, or none, is taken at once. The batch a view makes of a
// source finds its seven textures in the source's resource context (here
// the core resource node holding a texture pack on the recording device),
// leaving empty those the context lacks and all of them without a context.
#include "game/radar/radar_display_item.h"

#include <gtest/gtest.h>

#include <string>

#include "game/radar/radar_display_source.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/texturewriter/texture_writer.h"

namespace radar_display_item_test {
namespace {

// A scope holding nothing (no overlays: no level sets to ask for).
struct Scope final : ResourceObject {};

// A data unit that loads when told to, with a scope of its own.
class Unit final : public ItemDataUnit {
 public:
  explicit Unit(ResourceObject* scope) : scope_(scope) {}
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  ResourceObject* DataScope() const override { return scope_; }

  int uses = 0;
  bool loaded = false;

 private:
  ResourceObject* scope_;
  oStringA path_;
};

struct Item {
  Item() : scope(new Scope()), unit(scope) { entry.dataUnit = &unit; }
  ~Item() { scope->Release(); }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ItemHandle Handle() { return ItemHandle::FromEntry(&entry); }
  Scope* scope;
  Unit unit;
  ItemEntry entry;
};

TEST(RadarDisplayItemTest, ANewItemIsTakenOnceItsDataHasLoadedAndTheOldDataStaysUntilThen) {
  Item a, b, c;
  RadarDisplayItem display;
  EXPECT_FALSE(display.TakeLoaded()) << "nothing waits at first";
  EXPECT_EQ(display.Scope(), nullptr);

  display.Set(a.Handle());
  EXPECT_TRUE(display.ChangeWaiting());
  EXPECT_EQ(a.unit.uses, 1) << "the waiting item's data is referenced, so it loads";
  EXPECT_FALSE(display.TakeLoaded());
  EXPECT_TRUE(display.Current().IsEmpty());

  a.unit.loaded = true;
  EXPECT_TRUE(display.TakeLoaded());
  EXPECT_EQ(display.Current().Entry(), &a.entry);
  EXPECT_EQ(display.Scope(), a.scope);
  EXPECT_FALSE(display.ChangeWaiting());
  EXPECT_FALSE(display.TakeLoaded()) << "a change is taken once";

  // B loading: A's data stays the display's.
  display.Set(b.Handle());
  EXPECT_FALSE(display.TakeLoaded());
  EXPECT_EQ(display.Scope(), a.scope);
  EXPECT_EQ(b.unit.uses, 1);

  // C replaces B while B still waits; C's data is there already.
  c.unit.loaded = true;
  display.Set(c.Handle());
  EXPECT_EQ(b.unit.uses, 0) << "the replaced waiting item lets its data go";
  EXPECT_EQ(b.entry.useCount.load(), 0);
  EXPECT_TRUE(display.TakeLoaded());
  EXPECT_EQ(display.Scope(), c.scope);
  EXPECT_EQ(a.unit.uses, 0) << "the old current item's data goes once the new one is taken";
  EXPECT_EQ(a.entry.useCount.load(), 0);
  EXPECT_EQ(c.unit.uses, 1);

  // An item without data, then no item: each taken at once, no scope.
  ItemEntry bare;
  display.Set(ItemHandle::FromEntry(&bare));
  EXPECT_TRUE(display.TakeLoaded());
  EXPECT_EQ(display.Current().Entry(), &bare);
  EXPECT_EQ(display.Scope(), nullptr);
  display.Set(ItemHandle());
  EXPECT_TRUE(display.TakeLoaded());
  EXPECT_EQ(display.Scope(), nullptr);
  EXPECT_EQ(c.unit.uses, 0);
  EXPECT_EQ(c.entry.useCount.load(), 0);
}

class RadarBatchTexturesTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    RegisterTextureResourceTypes(device);
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    // Every radar texture but "SphereLines", each of its own width.
    std::vector<TextureWriterDesc> textures;
    for (uint32_t i = 0; i < 7; ++i) {
      if (i == 2) continue;
      TextureWriterDesc d;
      d.name = RadarSourceBatch::kTextureNames[i];
      d.format = o3dFormat_B8G8R8A8un_In32;
      const auto edge = static_cast<uint16_t>(1u << i);
      d.levelSets = {{edge, edge, 1}};
      textures.push_back(d);
    }
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(WriteTexturePack(textures, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Textures"));
    ASSERT_TRUE(startup_.Start("Textures"));
    ASSERT_NE(startup_.BaseOverlay(), nullptr);
    for (int turn = 0; turn < 1000 && startup_.BaseOverlay()->GetLoadState() == 1; ++turn) {
      ResourceManager::Get()->ProcessQueue();
    }
    ASSERT_EQ(startup_.BaseOverlay()->GetLoadState(), 2);
  }
  void TearDown() override {
    startup_.Stop();
    ResourceManager::Get()->ProcessQueue();
    UnregisterTextureResourceTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }

  test_support::TempFolder temp_{"radar_textures_"};
  ResourceStartup startup_;
};

TEST_F(RadarBatchTexturesTest, ABatchFindsTheSevenTexturesInItsSourcesContext) {
  RadarDisplaySource source;
  source.resourceContext = GetCoreResourceNode();
  const RadarSourceBatch batch(source);
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(RadarSourceBatch::kTextureNames[i]);
    if (i == 2) {
      EXPECT_EQ(batch.textures[i], nullptr) << "a texture the context lacks stays empty";
    } else {
      ASSERT_NE(batch.textures[i], nullptr);
      EXPECT_EQ(batch.textures[i]->Width(), 1u << i);
    }
  }

  RadarDisplaySource unattached;
  const RadarSourceBatch empty(unattached);
  for (o3dTexture* texture : empty.textures) EXPECT_EQ(texture, nullptr) << "no context, no textures";
}

}  // namespace
}  // namespace radar_display_item_test
