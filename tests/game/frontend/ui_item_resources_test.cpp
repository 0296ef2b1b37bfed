/*
 * Checks how UI resource records take and give back uses of an item and of its data unit. A fake
 * database knows the single item "Crane", and a fake data unit counts its uses and lets the test
 * decide when it is loaded. The tests drive UIItemResources through a registry, directly, and
 * through the UI manager, and compare the counters after the steps.
 */
#include "game/frontend/ui_item_resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend_fixture.h"
#include "game/frontend/user_interface_services.h"
#include "src/core/text/string.h"

namespace {

// AddRef and Release only move the counter and never delete the unit. It can therefore be a plain
// member of OneItem, and its count can still be read after the last release.
class CountedUnit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  int uses = 0;
  bool loaded = false;
  oStringA path{"Win32/Items/Crane/Data"};
  ResourceObject* scope = nullptr;
};

// The entry points to the unit inside the same object, so a copy would refer to the unit of its
// source. The database must also outlive each handle made from its entry.
class OneItem final : public IItemDatabase {
 public:
  OneItem() {
    entry.name = oStringA("Crane");
    entry.key = ItemKeyOfName("Crane");
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  // Goes through FindItem, so `lookups` counts both ways of asking by name.
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    ++lookups;
    return std::strcmp(name, "Crane") == 0 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // FindItem is const but hands out a pointer to the entry and counts the call, hence the mutable
  // members.
  mutable ItemEntry entry;
  mutable int lookups = 0;
  CountedUnit unit;
};

class UIItemResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  // Runs after the test's oSymbol locals are destroyed, so the symbol table outlives them.
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

// Through the UI's registry: the record holds one use of the item and one
// of its data unit while it has listeners, and both go with the record.
TEST_F(UIItemResourcesTest, ARecordHoldsTheItemAndItsDataUnitWhileItHasListeners) {
  // The order of these locals matters: they are destroyed in reverse, so the registry goes before
  // the items it uses, and those before the database.
  OneItem database;
  UIItemResources items(&database);
  UIResourceRegistry registry(&items);
  UIInterfaceListener a, b;
  const oSymbol name{oStringA("Crane")};

  UIResourceRecord* record = registry.FindOrCreate(name, &a);
  // The second listener joins the existing record: there is no new lookup, and the item and its
  // unit keep one use each.
  registry.FindOrCreate(name, &b);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(database.lookups, 1);
  EXPECT_EQ(database.entry.useCount.load(), 1);
  EXPECT_EQ(database.unit.uses, 1);
  EXPECT_FALSE(registry.IsReady(name));
  // The address of a local int gives a distinct non-null pointer; the test only compares it.
  int scopeCell = 0;
  database.unit.scope = reinterpret_cast<ResourceObject*>(&scopeCell);
  database.unit.loaded = true;
  EXPECT_TRUE(registry.IsReady(name));
  EXPECT_EQ(record->DataScope(), database.unit.scope);

  registry.Release(name, &a);
  EXPECT_EQ(database.unit.uses, 1);
  registry.Release(name, &b);
  EXPECT_EQ(database.unit.uses, 0);
  EXPECT_EQ(database.entry.useCount.load(), 0);
}

TEST_F(UIItemResourcesTest, UnknownNamesItemsWithoutDataAndNoDatabaseGiveNothing) {
  OneItem database;
  UIItemResources items(&database);
  EXPECT_EQ(items.FindItem("Vireo"), nullptr);
  EXPECT_EQ(items.FindItem(""), nullptr);
  EXPECT_EQ(items.GetDataRef(nullptr), nullptr);
  EXPECT_FALSE(items.IsDataLoaded(nullptr));
  EXPECT_EQ(items.DataScope(nullptr), nullptr);

  // The item is found even without a data unit, and FindItem takes a use of the entry, so it must
  // be handed back for the count to reach 0.
  database.entry.dataUnit = nullptr;
  UIResourceItem* item = items.FindItem("Crane");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(items.GetDataRef(item), nullptr);
  items.ReleaseItem(item);
  EXPECT_EQ(database.entry.useCount.load(), 0);

  UIItemResources none(nullptr);
  EXPECT_EQ(none.FindItem("Crane"), nullptr);
}

class UIItemDatabaseTest : public frontend_test::FrontEndTest {};

TEST_F(UIItemDatabaseTest, TheUiHandsItsItemDatabaseToTheManagersRecordsWhileNoneExists) {
  OneItem database;
  UserInterfaceServices idle;
  EXPECT_FALSE(idle.UseItemDatabase(&database));

  ASSERT_NO_FATAL_FAILURE(MakeUi());
  ASSERT_TRUE(ui->UseItemDatabase(&database));
  UIResourceRegistry& records = ui->Manager()->ResourceRecords();
  UIInterfaceListener listener;
  const oSymbol name{oStringA("Crane")};
  UIResourceRecord* record = records.FindOrCreate(name, &listener);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->Item(), nullptr);
  EXPECT_EQ(record->Item()->handle.Entry(), &database.entry);
  // Refused while a record exists, because that record still holds a handle into the current
  // database.
  EXPECT_FALSE(ui->UseItemDatabase(nullptr));
  records.Release(name, &listener);
  EXPECT_EQ(database.entry.useCount.load(), 0);
  // With the last record gone the same call succeeds. The database is a local of this test, while
  // the UI belongs to the fixture, so the UI should let go of it here.
  EXPECT_TRUE(ui->UseItemDatabase(nullptr));
}

}  // namespace
