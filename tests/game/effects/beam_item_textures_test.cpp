// The beams' textures from their item's data: a real texture pack loaded
// through the resource system on the recording device, an item whose data
// unit's scope is the pack's node.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/effects/beam_renderer.h"
#include "game/interfaces/item_database.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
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

namespace beam_item_textures_test {
namespace {

// Counts the uses taken and given back instead of ending its own life, so the fixture can own it
// as a plain member and a test can read the balance. A test flips loaded by hand to play the
// moment the item's data arrives.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  ResourceObject* DataScope() const override { return scope; }

  int uses = 0;
  bool loaded = false;
  ResourceObject* scope = nullptr;

 private:
  oStringA path_;
};

class BeamItemTexturesTest : public o3d_test::DeviceTest {
 protected:
  // Builds from the ground up: symbols, files, resources, device, texture types, and then a pack
  // written to disk and read back through the resource system. A fatal assertion ends SetUp at
  // that step, and gtest then skips the test body but still runs TearDown.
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
    // "Beams" 4 texels wide, "Cloud" 8.
    std::vector<TextureWriterDesc> textures;
    // The two edges differ so that a test can tell from the width alone which texture it was
    // handed.
    for (const auto& [name, edge] : {std::pair<const char*, uint16_t>{"Beams", 4}, {"Cloud", 8}}) {
      TextureWriterDesc d;
      d.name = name;
      d.format = o3dFormat_B8G8R8A8un_In32;
      d.levelSets = {{edge, edge, 1}};
      textures.push_back(d);
    }
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(WriteTexturePack(textures, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Textures"));
    ASSERT_TRUE(startup_.Start("Textures"));
    ASSERT_NE(startup_.BaseOverlay(), nullptr);
    // Loading moves on as the queue is processed. State 1 keeps the loop waiting and the assertion
    // after it wants state 2, so a load that fails or is still going after 1000 turns ends in a
    // failure and not in a hang.
    for (int turn = 0; turn < 1000 && startup_.BaseOverlay()->GetLoadState() == 1; ++turn) {
      ResourceManager::Get()->ProcessQueue();
    }
    ASSERT_EQ(startup_.BaseOverlay()->GetLoadState(), 2);
    unit_.scope = GetCoreResourceNode();
    entry_.name = "StandInLaser";
    entry_.dataUnit = &unit_;
  }
  // Undoes SetUp from the top down. The queue runs once more after Stop, while the texture types
  // and the resource system are still there for whatever work is left in it.
  void TearDown() override {
    startup_.Stop();
    ResourceManager::Get()->ProcessQueue();
    UnregisterTextureResourceTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }

  test_support::TempFolder temp_{"beam_textures_"};
  ResourceStartup startup_;
  Unit unit_;
  ItemEntry entry_;
};

TEST_F(BeamItemTexturesTest, ATextureIsFoundInTheLoadedDataScopeWithAUseThatAnyThreadGivesBack) {
  ItemDataBeamTextures textures;
  ItemDataRef data(&unit_);
  EXPECT_EQ(textures.Find(data, "Beams"), nullptr) << "not before the data has loaded";
  unit_.loaded = true;
  EXPECT_EQ(textures.Find(ItemDataRef(), "Beams"), nullptr) << "no data, no texture";
  EXPECT_EQ(textures.Find(data, "Missing"), nullptr);
  o3dTexture* beams = textures.Find(data, "Beams");
  ASSERT_NE(beams, nullptr);
  EXPECT_EQ(beams->Width(), 4u);
  // Counts the use just found. With held at 2, the second find makes 3, the worker's release
  // brings 2 again and the last release leaves 1.
  const int32_t held = beams->RefCount();
  o3dTexture* again = textures.Find(data, "Beams");
  EXPECT_EQ(again, beams);
  EXPECT_EQ(beams->RefCount(), held + 1) << "each find hands out a use";
  std::thread worker([&] { textures.Release(again); });
  worker.join();
  EXPECT_EQ(beams->RefCount(), held);
  textures.Release(beams);
  EXPECT_EQ(beams->RefCount(), held - 1);
}

TEST_F(BeamItemTexturesTest, ABeamDrawsWithItsItemsTexturesOnceTheDataLoadsAndGivesThemBackWhenUnused) {
  // The block refers to its texts by arena offset, so record and texts share one arena allocation.
  // The block is 252 bytes from byte 8 and ends at 260; the texts sit clear of it at 300 and 316.
  auto* record = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(512, 16));
  ASSERT_NE(record, nullptr);
  std::memset(record, 0, 512);
  char* texts = reinterpret_cast<char*>(record + 300);
  std::strcpy(texts, "Beams");
  std::strcpy(texts + 16, "Cloud");
  auto& block = *reinterpret_cast<BeamVisualParams*>(record + 8);
  block.beamsTexture = ResourceArena::Get()->OffsetOf(texts);
  block.cloudTexture = ResourceArena::Get()->OffsetOf(texts + 16);
  block.f1 = 0.25f;
  block.f2 = 0.5f;
  block.f3 = 0.75f;
  block.w0 = block.w1 = block.w2 = 1.0f;

  ItemDataBeamTextures textures;
  int32_t base[2] = {};
  {
    ItemDataRef data(&unit_);
    unit_.loaded = true;
    o3dTexture* found[2] = {textures.Find(data, "Beams"), textures.Find(data, "Cloud")};
    ASSERT_NE(found[0], nullptr);
    ASSERT_NE(found[1], nullptr);
    for (int i = 0; i < 2; ++i) {
      // Leaves out the use this find just took: what remains is the count the renderer must bring
      // the texture back to.
      base[i] = found[i]->RefCount() - 1;
      textures.Release(found[i]);
    }
    // Unloaded again, so that the beam's first frame has to wait for the data. The reference above
    // ends with this block and leaves unit_.uses at 0 for the counts below.
    unit_.loaded = false;
  }
  BeamRenderer renderer(6, &textures);
  BeamScene scene;
  renderer.CreatePassData(&scene);
  ASSERT_EQ(renderer.CreateResources(), 1u);
  BeamVisual beam(&renderer, nullptr, nullptr, ItemHandle::FromEntry(&entry_), record, 0, 1.0f, false);
  beam.target.translation = oVector4(0, 0, 10, 1);
  beam.Start();
  // One frame in the order the pass needs: the visual updates and submits itself, the pass update
  // looks for textures, the draw returns the batches and EndPass closes the frame.
  auto frame = [&] {
    beam.Update();
    beam.Submit(&scene);
    renderer.UpdatePass(&scene);
    std::vector<BeamDraw> draws = renderer.DrawPass(&scene, 6);
    renderer.EndPass();
    return draws;
  };
  EXPECT_TRUE(frame().empty()) << "the item's data has not loaded";
  // One for each of the two textures: a record that waits for its texture holds a reference to the
  // data.
  EXPECT_EQ(unit_.uses, 2);
  unit_.loaded = true;
  const std::vector<BeamDraw> draws = frame();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_NE(draws[0].beamsTexture, nullptr);
  ASSERT_NE(draws[0].cloudTexture, nullptr);
  EXPECT_EQ(draws[0].beamsTexture->Width(), 4u);
  EXPECT_EQ(draws[0].cloudTexture->Width(), 8u);
  EXPECT_EQ(draws[0].beamsTexture->RefCount(), base[0] + 1);
  EXPECT_EQ(draws[0].cloudTexture->RefCount(), base[1] + 1);
  const o3dTexture* used[2] = {draws[0].beamsTexture, draws[0].cloudTexture};
  beam.Stop();
  // Time has to move past the last use before a pass update drops the records, hence Advance
  // first. The pack's own uses keep the textures alive, so their counts can still be read.
  renderer.Advance(0.1f);
  renderer.UpdatePass(&scene);
  EXPECT_EQ(used[0]->RefCount(), base[0]);
  EXPECT_EQ(used[1]->RefCount(), base[1]);
  EXPECT_EQ(unit_.uses, 0);
  ResourceArena::Get()->Free(record);
}

// The stand-in beam laser as the build writes it: the item database over
// the stand-in item set, the beam record its ammunition record holds (word
// 19, byte 20), and its data's textures on the recording device.
class StandInBeamLaserTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    RegisterTextureResourceTypes(device);
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    oStringA root;
    NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
    database_ = std::make_unique<ItemDatabase>(root);
    database_->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(database_->BuildDatabase(nullptr));
  }
  void TearDown() override {
    // SetUp may have stopped at an assertion before the database was made.
    if (database_ != nullptr) {
      bool done = false;
      // The database may need several asks to finish; the limit of 8 turns one that never does
      // into a failure.
      for (int ask = 0; ask < 8 && !done; ++ask) done = database_->TearDown(nullptr);
      EXPECT_TRUE(done);
      database_.reset();
    }
    ResourceManager::Get()->ProcessQueue();
    UnregisterItemDatabaseTypes();
    UnregisterTextureResourceTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }
  void Frame() {
    ResourceManager::Get()->ProcessQueue();
    database_->UpdateAll();
  }

  // Held by pointer because it is made after its types are registered and must go before they are
  // unregistered.
  std::unique_ptr<ItemDatabase> database_;
};

TEST_F(StandInBeamLaserTest, ItsBeamIsDrawnAsOneBatchWithTheTwoTexturesOfItsData) {
  ItemHandle laser = database_->FindItem("StandInBeamLaser");
  ASSERT_FALSE(laser.IsEmpty());
  ASSERT_NE(laser.GetData(), nullptr);
  // Word 19 of the item is an arena offset, not a pointer. The ammunition record holds another at
  // byte 20, copied out bytewise because the record is seen as bytes.
  const auto* ammunition = Ptr32<const uint8_t>::FromOffset(laser.GetData()[19]).Get();
  ASSERT_NE(ammunition, nullptr);
  uint32_t beamOffset = 0;
  std::memcpy(&beamOffset, ammunition + 20, sizeof(beamOffset));
  const auto* record = Ptr32<const uint8_t>::FromOffset(beamOffset).Get();
  ASSERT_NE(record, nullptr);

  ItemDataBeamTextures textures;
  BeamRenderer renderer(6, &textures);
  BeamScene scene;
  renderer.CreatePassData(&scene);
  ASSERT_EQ(renderer.CreateResources(), 1u);
  {
    BeamVisual beam(&renderer, nullptr, nullptr, laser, record, 0, 1.0f, false);
    beam.target.translation = oVector4(0, 0, 100, 1);
    beam.Start();
    std::vector<BeamDraw> draws;
    // The item's data loads over a few frames; until then nothing draws.
    for (int frame = 0; frame < 1000 && draws.empty(); ++frame) {
      Frame();
      beam.Update();
      beam.Submit(&scene);
      renderer.UpdatePass(&scene);
      draws = renderer.DrawPass(&scene, 6);
      renderer.EndPass();
    }
    ASSERT_EQ(draws.size(), 1u) << "the laser's textures never resolved";
    EXPECT_EQ(draws[0].item, "StandInBeamLaser");
    EXPECT_EQ(draws[0].instances.size(), 1u);
    ASSERT_NE(draws[0].beamsTexture, nullptr);
    ASSERT_NE(draws[0].cloudTexture, nullptr);
    // 32 by 8 against 16 wide: a swap of the two would show.
    EXPECT_EQ(draws[0].beamsTexture->Width(), 32u);
    EXPECT_EQ(draws[0].beamsTexture->Height(), 8u);
    EXPECT_EQ(draws[0].cloudTexture->Width(), 16u);
    beam.Stop();
    // Gives the textures back while the database that loaded them still stands.
    renderer.Advance(0.1f);
    renderer.UpdatePass(&scene);
  }
}

}  // namespace
}  // namespace beam_item_textures_test
