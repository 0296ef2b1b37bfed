#include "engine/ui/ui_resource_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"
#include "tests/engine/ui/fake_resource_items.h"

namespace {

using ItemLog = std::vector<std::string>;

class UIResourceRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(UIResourceRecordsTest, ListenersOfOneNameShareOneRecordAndOneLookupUntilTheLastLeaves) {
  FakeResourceItems items({"Crane"});
  UIResourceRegistry registry(&items);
  const oSymbol name{oStringA("Crane")};
  UIInterfaceListener first, second;

  UIResourceRecord* record = registry.FindOrCreate(name, &first);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(registry.FindOrCreate(name, &second), record);
  EXPECT_EQ(items.log, (ItemLog{"find Crane", "data Crane"}));
  EXPECT_EQ(record->Item()->name, "Crane");
  EXPECT_FALSE(registry.IsReady(name));
  items.loaded.insert("Crane");
  EXPECT_TRUE(registry.IsReady(name));

  registry.Release(name, &first);
  EXPECT_EQ(registry.Find(name), record);
  EXPECT_EQ(items.liveData, 1);

  registry.Release(name, &second);
  EXPECT_EQ(registry.Find(name), nullptr);
  EXPECT_EQ(registry.RecordCount(), 0u);
  // The data reference goes before the item.
  EXPECT_EQ(items.log, (ItemLog{"find Crane", "data Crane", "release data Crane", "release Crane"}));
  EXPECT_EQ(items.liveItems, 0);
  EXPECT_EQ(items.liveData, 0);

  // A later request makes a new record and looks the item up again.
  ASSERT_NE(registry.FindOrCreate(name, &first), nullptr);
  EXPECT_EQ(items.log.back(), "data Crane");
  EXPECT_EQ(items.liveItems, 1);
  registry.Release(name, &first);
  EXPECT_EQ(items.liveItems, 0);
}

TEST_F(UIResourceRecordsTest, RecordsWithoutAnItemAndRequestsThatMakeNone) {
  FakeResourceItems items({"Crane"});
  UIResourceRegistry registry(&items);
  UIInterfaceListener listener;

  const oSymbol missing{oStringA("NoSuchItem")};
  UIResourceRecord* record = registry.FindOrCreate(missing, &listener);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Item(), nullptr);
  EXPECT_EQ(record->ItemData(), nullptr);
  EXPECT_FALSE(record->IsReady());
  EXPECT_EQ(record->DataScope(), nullptr);
  EXPECT_EQ(items.log, (ItemLog{"find NoSuchItem"}));
  registry.Release(missing, &listener);
  EXPECT_EQ(registry.RecordCount(), 0u);

  // An empty name, no listener and a name without a record.
  EXPECT_EQ(registry.FindOrCreate(oSymbol(), &listener), nullptr);
  EXPECT_EQ(registry.FindOrCreate(oSymbol{oStringA("Crane")}, nullptr), nullptr);
  registry.Release(oSymbol{oStringA("Crane")}, &listener);
  EXPECT_EQ(registry.RecordCount(), 0u);

  // Without an item database (headless) records still come and go.
  UIResourceRegistry headless(nullptr);
  ASSERT_NE(headless.FindOrCreate(missing, &listener), nullptr);
  EXPECT_FALSE(headless.IsReady(missing));
  // The database is handed over only while no record exists.
  EXPECT_FALSE(headless.SetItems(&items));
  EXPECT_EQ(headless.Items(), nullptr);
  headless.Release(missing, &listener);
  EXPECT_EQ(headless.RecordCount(), 0u);
  EXPECT_TRUE(headless.SetItems(&items));
  ASSERT_NE(headless.FindOrCreate(oSymbol{oStringA("Crane")}, &listener), nullptr);
  EXPECT_EQ(headless.Find(oSymbol{oStringA("Crane")})->Item()->name, "Crane");
  headless.Release(oSymbol{oStringA("Crane")}, &listener);
  EXPECT_EQ(items.liveItems, 0);
}

TEST_F(UIResourceRecordsTest, TheRegistryDeletesTheRecordsLeftWithTheirItems) {
  FakeResourceItems items({"Crane", "Vireo"});
  {
    UIResourceRegistry registry(&items);
    UIInterfaceListener listener;
    registry.FindOrCreate(oSymbol{oStringA("Crane")}, &listener);
    registry.FindOrCreate(oSymbol{oStringA("Vireo")}, &listener);
    EXPECT_EQ(items.liveItems, 2);
  }
  EXPECT_EQ(items.liveItems, 0);
  EXPECT_EQ(items.liveData, 0);
}

// The last listener leaves on one thread while, under the registry's lock,
// another listener finds the record: the record's count is looked at again
// under the lock, so the newcomer keeps a live record (and its item) rather
// than one deleted under it.
TEST_F(UIResourceRecordsTest, ARecordThatGainsAListenerBeforeItsRemovalIsKept) {
  FakeResourceItems items({"Crane"});
  UIResourceRegistry registry(&items);
  const oSymbol name{oStringA("Crane")};
  UIInterfaceListener leaving, joining;
  UIResourceRecord* record = registry.FindOrCreate(name, &leaving);
  ASSERT_NE(record, nullptr);

  std::thread leaver;
  {
    oScopedLock<oCriticalSection> hold(registry.Lock());
    // Detached from the record directly: the last-listener hook then waits
    // for the lock this thread holds.
    leaver = std::thread([&] { record->DetachListener(&leaving); });
    while (record->ListenerCount() != 0) std::this_thread::yield();
    EXPECT_EQ(registry.FindOrCreate(name, &joining), record);
  }
  leaver.join();

  EXPECT_EQ(registry.Find(name), record);
  EXPECT_EQ(record->ListenerCount(), 1);
  ASSERT_NE(record->Item(), nullptr);
  EXPECT_EQ(record->Item()->name, "Crane");
  // The returning first listener looked the item up again and let the old
  // hold go; one item and one data reference are held.
  EXPECT_EQ(items.liveItems, 1);
  EXPECT_EQ(items.liveData, 1);

  registry.Release(name, &joining);
  EXPECT_EQ(registry.RecordCount(), 0u);
  EXPECT_EQ(items.liveItems, 0);
  EXPECT_EQ(items.liveData, 0);
}

}  // namespace
