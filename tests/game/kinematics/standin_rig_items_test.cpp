// The stand-in ships' rigs in their items' data scope: the item database
// over the built stand-in item set, with the rigs as its shared item data,
// finds each flying ship's "KRig" through the ship item's data unit, as the
// rig component looks it up; without the shared data the scope holds none.
#include <gtest/gtest.h>

#include <memory>

#include "game/items/item_database.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "game/kinematics/krig_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace {

class StandInRigItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    type_ = std::make_unique<KRigType>();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
  }
  void TearDown() override {
    data_.Reset();
    if (database_ != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 64 && !done; ++ask) {
        done = database_->TearDown(nullptr);
        ResourceManager::Get()->ProcessQueue();
      }
      EXPECT_TRUE(done);
      database_.reset();
    }
    ResourceManager::Get()->ProcessQueue();
    type_.reset();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  void Build(const char* shared) {
    database_ = std::make_unique<ItemDatabase>(root_, shared);
    database_->LoadInstanceOverlays();
    bool built = false;
    for (int turn = 0; turn < 1000 && !built; ++turn) {
      ResourceManager::Get()->ProcessQueue();
      built = database_->BuildDatabase(nullptr);
    }
    ASSERT_TRUE(built);
  }

  // The ship item's data loaded, then its rig looked up in the unit's
  // scope by the item's name.
  const KRigRoot* RigOfItem(const char* name) {
    const ItemHandle item = database_->FindItem(name);
    EXPECT_FALSE(item.IsEmpty()) << name;
    if (item.IsEmpty() || item.Entry()->dataUnit == nullptr) return nullptr;
    data_ = ItemDataRef(item.Entry()->dataUnit);
    for (int turn = 0; turn < 1000 && !data_.IsLoaded(); ++turn) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
    EXPECT_TRUE(data_.IsLoaded()) << name;
    const ResourceRef ref(type_->QualifyName(name), item.Entry()->dataUnit->DataScope());
    return type_->Find(ref);
  }

  oStringA root_;
  std::unique_ptr<KRigType> type_;
  std::unique_ptr<ItemDatabase> database_;
  ItemDataRef data_;
};

TEST_F(StandInRigItemsTest, EachFlyingShipFindsItsRigThroughItsItemsData) {
  ASSERT_NO_FATAL_FAILURE(Build("StandInRigs"));
  for (const char* ship : {"StandInShipLight", "StandInShipHeavy"}) {
    SCOPED_TRACE(ship);
    const KRigRoot* rig = RigOfItem(ship);
    ASSERT_NE(rig, nullptr) << type_->LastError();
    KinematicRigModel model(rig, 0);
    ASSERT_TRUE(model.Build());
    EXPECT_STREQ(model.Part(0).Name(), "Hull");
    for (const char* control : {"PitchControl", "YawControl", "RollControl", "GearDeploy"}) {
      EXPECT_NE(model.GetInput(control, false), nullptr) << control;
    }
    data_.Reset();
  }
}

TEST_F(StandInRigItemsTest, WithoutTheSharedDataAShipsScopeHoldsNoRig) {
  ASSERT_NO_FATAL_FAILURE(Build(nullptr));
  EXPECT_EQ(RigOfItem("StandInShipLight"), nullptr);
}

}  // namespace
