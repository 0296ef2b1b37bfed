// The band materials from the item database: each band's item gives a
// definition of one material named as the item in its data unit's scope,
// waiting for the unit; missing items give none, and once dropped no band
// waits on (or builds from) an item any more.
#include "game/kinematics/ring_band_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_material.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace ring_band_items_test {

// An item database of the named items, each with a data unit (or none),
// ready when told.
class BandDatabase final : public IItemDatabase {
 public:
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override { ++uses; }
    void Release() override { --uses; }
    bool IsLoadedDeep() const override { return loaded; }
    const oStringA& DataPath() const override { return path; }
    ResourceObject* DataScope() const override { return scope; }
    oStringA path;
    ResourceObject* scope = nullptr;
    bool loaded = false;
    int uses = 0;
  };
  struct Item {
    ItemEntry entry;
    Unit unit;
  };
  // An item of that name; withUnit false: the item has no data unit.
  Item& Add(const char* name, bool withUnit = true) {
    auto item = std::make_unique<Item>();
    item->entry.name = oStringA(name);
    item->entry.key = ItemKeyOfName(name);
    item->unit.scope = reinterpret_cast<ResourceObject*>(&item->unit);
    if (withUnit) item->entry.dataUnit = &item->unit;
    items_.push_back(std::move(item));
    return *items_.back();
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    ++lookups;
    for (const auto& item : items_) {
      if (item->entry.key == key) return ItemHandle::FromEntry(&item->entry);
    }
    return ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return ready; }
  void HoldUnloads(bool) override {}

  bool ready = true;
  mutable int lookups = 0;

 private:
  std::vector<std::unique_ptr<Item>> items_;
};

class RingBandItemsTest : public ::testing::Test {
 protected:
  RingBandItems Bands() {
    return RingBandItems([this]() -> const IItemDatabase* { return found_ ? &database_ : nullptr; });
  }
  BandDatabase database_;
  bool found_ = true;
};

TEST_F(RingBandItemsTest, EachBandNamesItsItemsMaterialInTheUnitsScopeAndWaitsForTheUnit) {
  BandDatabase::Item* items[RingBandItems::kBandCount];
  for (uint32_t b = 0; b < RingBandItems::kBandCount; ++b) items[b] = &database_.Add(RingBandItems::BandItemName(b));
  const RingBandItems bands([this]() -> const IItemDatabase* { return &database_; });

  const char* const names[] = {"RingBand_Icy", "RingBand_Rocky", "RingBand_MetalRich", "RingBand_Metalic"};
  for (uint32_t b = 0; b < RingBandItems::kBandCount; ++b) {
    SCOPED_TRACE(names[b]);
    for (const bool cluster : {false, true}) {
      const BandMaterialDefinition* definition = bands.BandDefinition(b, cluster);
      ASSERT_NE(definition, nullptr);
      ASSERT_EQ(definition->entries.size(), 1u);
      EXPECT_STREQ(definition->entries[0].name.Text(), names[b]);
      EXPECT_EQ(definition->entries[0].context, items[b]->unit.scope);
      ASSERT_EQ(definition->resources.size(), 1u);
    }
    // The unit is held (so it loads) once, whoever asks.
    EXPECT_EQ(items[b]->unit.uses, 1);
  }
  EXPECT_EQ(bands.BandDefinition(RingBandItems::kBandCount, false), nullptr);

  // A band waits on its unit until it has loaded.
  BandMaterialSet band;
  band.Take(bands.BandDefinition(1, false));
  EXPECT_EQ(band.PendingLoads(), 1u);
  EXPECT_FALSE(band.ResourcesLoaded());
  items[1]->unit.loaded = true;
  EXPECT_EQ(band.PendingLoads(), 0u);
  EXPECT_TRUE(band.ResourcesLoaded());
  band.Clear();
}

TEST_F(RingBandItemsTest, NoDefinitionUntilTheDatabaseIsThereAndReadyAndNoneForAMissingItem) {
  database_.Add("RingBand_Icy");
  RingBandItems bands = Bands();
  found_ = false;
  EXPECT_EQ(bands.BandDefinition(0, false), nullptr);
  found_ = true;
  database_.ready = false;
  EXPECT_EQ(bands.BandDefinition(0, false), nullptr);
  EXPECT_EQ(database_.lookups, 0);
  database_.ready = true;
  EXPECT_NE(bands.BandDefinition(0, false), nullptr);

  // A band whose item the database lacks is looked up once and has none.
  EXPECT_EQ(bands.BandDefinition(3, false), nullptr);
  const int lookups = database_.lookups;
  EXPECT_EQ(bands.BandDefinition(3, true), nullptr);
  EXPECT_EQ(database_.lookups, lookups);
}

TEST_F(RingBandItemsTest, AnItemWithoutAUnitAndADroppedSourceLeaveNothingPending) {
  database_.Add("RingBand_Icy", false);
  BandDatabase::Item& rocky = database_.Add("RingBand_Rocky");
  RingBandItems bands = Bands();

  // Without a unit the material will never load: not a pending load, and
  // the band is never built.
  BandMaterialSet icy;
  icy.Take(bands.BandDefinition(0, false));
  ASSERT_TRUE(icy.HasDefinition());
  EXPECT_EQ(icy.PendingLoads(), 0u);
  EXPECT_FALSE(icy.ResourcesLoaded());

  // A band still loading when the source lets go of its items: the unit is
  // released, the band no longer waits (its owner's teardown can finish)
  // and no band takes a definition any more.
  BandMaterialSet band;
  band.Take(bands.BandDefinition(1, false));
  EXPECT_EQ(band.PendingLoads(), 1u);
  EXPECT_EQ(rocky.unit.uses, 1);
  bands.Drop();
  EXPECT_EQ(rocky.unit.uses, 0);
  EXPECT_EQ(rocky.entry.useCount.load(), 0);
  EXPECT_EQ(band.PendingLoads(), 0u);
  EXPECT_FALSE(band.ResourcesLoaded());
  EXPECT_EQ(bands.BandDefinition(1, false), nullptr);
  EXPECT_EQ(bands.BandDefinition(2, false), nullptr);
  band.Clear();
  icy.Clear();
}

// The built stand-in item set: every band's item is there, its unit loads
// and its scope files the band's material under the item's name.
TEST(RingBandItemsStandInTest, EveryBandsItemLoadsAndItsScopeFilesTheBandsMaterial) {
  oSymbolTable::Acquire();
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  ASSERT_TRUE(RegisterItemDatabaseTypes());
  RegisterFragmentMaterialType();
  oStringA root;
  NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
  auto database = std::make_unique<ItemDatabase>(root, "");
  database->LoadInstanceOverlays();
  bool built = false;
  for (int turn = 0; turn < 1000 && !built; ++turn) {
    ResourceManager::Get()->ProcessQueue();
    built = database->BuildDatabase(nullptr);
  }
  ASSERT_TRUE(built);
  {
    RingBandItems bands([&database]() -> const IItemDatabase* { return database.get(); });
    for (uint32_t b = 0; b < RingBandItems::kBandCount; ++b) {
      const char* name = RingBandItems::BandItemName(b);
      SCOPED_TRACE(name);
      const BandMaterialDefinition* definition = bands.BandDefinition(b, false);
      ASSERT_NE(definition, nullptr);
      ASSERT_EQ(definition->resources.size(), 1u);
      for (int turn = 0; turn < 1000 && definition->resources[0]->LoadState() != BandLoadState::kLoaded; ++turn) {
        ResourceManager::Get()->ProcessQueue();
        database->UpdateAll();
      }
      ASSERT_EQ(definition->resources[0]->LoadState(), BandLoadState::kLoaded);
      ASSERT_NE(definition->entries[0].context, nullptr);
      const BandResourceRef material((std::string(name) + ":" + FragmentMaterialType::kTag).c_str(),
                                     definition->entries[0].context);
      EXPECT_NE(material.LoadState(), BandLoadState::kMissing);
      const BandResourceRef other((std::string(name) + "_Other:" + FragmentMaterialType::kTag).c_str(),
                                  definition->entries[0].context);
      EXPECT_EQ(other.LoadState(), BandLoadState::kMissing);
    }
    bands.Drop();
  }
  bool done = false;
  for (int ask = 0; ask < 64 && !done; ++ask) {
    done = database->TearDown(nullptr);
    ResourceManager::Get()->ProcessQueue();
  }
  EXPECT_TRUE(done);
  database.reset();
  ResourceManager::Get()->ProcessQueue();
  UnregisterFragmentMaterialType();
  UnregisterItemDatabaseTypes();
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

}  // namespace ring_band_items_test
