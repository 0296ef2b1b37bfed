#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "game/items/item_database_component.h"
#include "item_fixture.h"

namespace items_test {
namespace {

// An owner whose only interface is the item database.
class DatabaseOwner final : public IActivityOwner {
 public:
  explicit DatabaseOwner(IItemDatabase* database) : database_(database) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IItemDatabase>() ? database_ : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data the activity was loaded in

 private:
  IItemDatabase* database_;
};

class LoadItemActivityTest : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    WritePack("Win32/Items/Set_Instance", Pack(Item("Drones", "Drones", {"Grain"}) + Item("Grain", "Grain")));
    WriteItemData("Drones");
    WriteItemData("Grain");
    ASSERT_NO_FATAL_FAILURE(Build());
    // The name and the block share one arena block, the owner's data.
    name_ = static_cast<char*>(ResourceArena::Get()->Allocate(kDataBytes));
    std::memset(name_, 0, kDataBytes);
    std::strcpy(name_, "drones");
    block_ = reinterpret_cast<uint32_t*>(name_ + 16);
  }
  void TearDown() override {
    ResourceArena::Get()->Free(name_);
    ItemWorld::TearDown();
  }
  // The block {factory word, name slot, wait before start, block while loading}.
  void Block(uint32_t waitBeforeStart, uint32_t blockWhileLoading) {
    block_[0] = 0;
    block_[1] = ResourceArena::Get()->OffsetOf(name_);
    block_[2] = waitBeforeStart;
    block_[3] = blockWhileLoading;
  }
  ActivityDataSpan Data() const { return {reinterpret_cast<const uint8_t*>(name_), kDataBytes}; }
  static constexpr size_t kDataBytes = 32;
  char* name_ = nullptr;
  uint32_t* block_ = nullptr;
};

TEST_F(LoadItemActivityTest, WaitsAndBlocksAsItsBlockSaysAndHoldsTheData) {
  DatabaseOwner owner(database_.get());
  owner.span = Data();
  const struct { uint32_t wait, block; } cases[] = {{1, 1}, {0, 0}, {0, 1}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wait << " " << c.block);
    Block(c.wait, c.block);
    {
      LoadItemActivity activity(&owner, block_, 4);
      EXPECT_STREQ(activity.TypeName(), "LoadItemActivity");
      EXPECT_STREQ(activity.Item().GetName().Text(), "Drones");
      ReadinessReporter reporter(true);
      EXPECT_EQ(activity.IsReadyToStart(reporter), c.wait == 0);
      EXPECT_EQ(activity.IsBlocking(), c.block != 0);
      if (c.wait != 0) {
        EXPECT_EQ(reporter.Text(), oStringA("Waiting for ItemData Drones (unloaded)\n"
                                            "    Dependency: Grain (unloaded)"));
      }
      Frames(6);  // the activity's reference loads the item and its dependency
      EXPECT_TRUE(activity.DataRef().IsLoaded());
      EXPECT_TRUE(activity.IsReadyToStart(reporter));
      EXPECT_FALSE(activity.IsBlocking());
      EXPECT_EQ(activity.GetInt(), 0);
      EXPECT_EQ(activity.GetFloat(), 0.0f);
    }
    Frames(2);  // gone with the activity: the units unload
    EXPECT_TRUE(database_->IsIdle());
  }
  // An owner that names no data: the name beside the block is not read.
  DatabaseOwner bare(database_.get());
  Block(0, 0);
  LoadItemActivity stray(&bare, block_, 4);
  EXPECT_TRUE(stray.Item().IsEmpty());
}

TEST_F(LoadItemActivityTest, WithoutADatabaseItHoldsNothing) {
  DatabaseOwner owner(nullptr);
  Block(1, 1);
  LoadItemActivity activity(&owner, block_, 4);
  EXPECT_TRUE(activity.Item().IsEmpty());
  EXPECT_TRUE(activity.DataRef().IsEmpty());
}

}  // namespace
}  // namespace items_test
