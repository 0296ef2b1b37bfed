// The hardpoint state setters over plain hardpoints: the single setter,
// and the range setter's inclusive bounds, skipped gaps, swapped bounds,
// bounds far outside the list, and its block until every hardpoint in the
// range reports the state.
#include "game/cockpit/hardpoint_state_activities.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/ship_module_list.h"

namespace hardpoint_state_activities_test {
namespace {

// A hardpoint whose reported state follows what is set unless it is held.
class Hardpoint final : public IHardpoint {
 public:
  int32_t GetDeployState() const override { return reported; }
  void SetDeployState(int32_t state) override {
    set.push_back(state);
    if (!held) reported = state;
  }
  int32_t reported = kDeployFolded;
  bool held = false;
  std::vector<int32_t> set;
};

// Five entries; entry 2 is empty.
class List final : public IShipModuleList {
 public:
  void Add(const GameObjectHandle&) override {}
  void Remove(const GameObjectHandle&) override {}
  IHardpoint* GetHardpoint(int32_t index) const override {
    if (index < 0 || index >= Count() || index == 2) return nullptr;
    return const_cast<Hardpoint*>(&hardpoints[static_cast<size_t>(index)]);
  }
  GameObjectHandle GetObject(int32_t) const override { return GameObjectHandle(); }
  int32_t Count() const override { return static_cast<int32_t>(hardpoints.size()); }
  std::vector<Hardpoint> hardpoints = std::vector<Hardpoint>(5);
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IHardpoint>()) return hardpoint;
    if (id == InterfaceIdFor<IShipModuleList>()) return list;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IHardpoint* hardpoint = nullptr;
  IShipModuleList* list = nullptr;
};

class HardpointStateTest : public testing::Test {
 protected:
  void SetUp() override { ShipActivityModule::StartUp(); }
  void TearDown() override { ShipActivityModule::ShutDown(); }
  Activity* Make(uint32_t key, std::vector<uint32_t> words) {
    block_ = {key};
    block_.insert(block_.end(), words.begin(), words.end());
    ActivityFactory* factory = FindActivityFactory(key);
    return factory != nullptr ? factory->Create(&owner_, block_.data(), static_cast<uint32_t>(block_.size())) : nullptr;
  }
  std::vector<uint32_t> block_;
  Owner owner_;
};

TEST_F(HardpointStateTest, SetHardpointStateSetsTheOwnersHardpointAndNeverBlocks) {
  Hardpoint hardpoint;
  owner_.hardpoint = &hardpoint;
  Activity* activity = Make(SetHardpointState::kClassKey, {static_cast<uint32_t>(kDeployActive)});
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "SetHardpointState");
  EXPECT_TRUE(hardpoint.set.empty()) << "made, not started";
  activity->StartAll();
  EXPECT_EQ(hardpoint.set, (std::vector<int32_t>{kDeployActive}));
  EXPECT_FALSE(activity->IsBlocking());
  activity->StopAll();
  activity->Destroy();

  owner_.hardpoint = nullptr;  // without a hardpoint nothing happens
  Activity* bare = Make(SetHardpointState::kClassKey, {1});
  ASSERT_NE(bare, nullptr);
  bare->StartAll();
  bare->Destroy();
}

// Which hardpoints of the five (entry 2 empty) are set to 3.
TEST_F(HardpointStateTest, ChangeHardpointUnitStateSetsTheRangeBothEndsIncluded) {
  constexpr int32_t kBig = std::numeric_limits<int32_t>::max();
  const struct {
    const char* name;
    int32_t first, last;
    std::string changed;  // one letter per entry: y set, n not
  } cases[] = {
      {"one", 1, 1, "nynnn"},
      {"both ends included, the gap skipped", 1, 3, "nynyn"},
      {"swapped bounds", 4, 0, "yynyy"},
      {"outside the list", -kBig, kBig, "yynyy"},
      {"wholly past the end", 5, 9, "nnnnn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    owner_.list = &list;
    Activity* activity =
        Make(ChangeHardpointUnitState::kClassKey, {static_cast<uint32_t>(c.first), static_cast<uint32_t>(c.last), 3});
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), "ChangeHardpointUnitState");
    activity->StartAll();
    std::string changed;
    for (const Hardpoint& hardpoint : list.hardpoints) changed += hardpoint.set.empty() ? 'n' : 'y';
    EXPECT_EQ(changed, c.changed);
    EXPECT_FALSE(activity->IsBlocking());
    activity->StopAll();
    activity->Destroy();
  }
}

// It blocks while a hardpoint in the range lags behind; one outside the
// range in another state does not hold it.
TEST_F(HardpointStateTest, ChangeHardpointUnitStateBlocksUntilTheRangeReportsTheState) {
  List list;
  owner_.list = &list;
  list.hardpoints[1].held = true;
  list.hardpoints[4].reported = kDeployMovingIn;
  Activity* activity = Make(ChangeHardpointUnitState::kClassKey, {0, 3, static_cast<uint32_t>(kDeployActive)});
  ASSERT_NE(activity, nullptr);
  activity->StartAll();
  EXPECT_TRUE(activity->IsBlocking());
  list.hardpoints[1].reported = kDeployMovingOut;
  EXPECT_TRUE(activity->IsBlocking());
  list.hardpoints[1].reported = kDeployActive;
  EXPECT_FALSE(activity->IsBlocking());
  activity->StopAll();
  activity->Destroy();

  owner_.list = nullptr;  // without the list nothing is set or awaited
  Activity* bare = Make(ChangeHardpointUnitState::kClassKey, {0, 3, 3});
  ASSERT_NE(bare, nullptr);
  bare->StartAll();
  EXPECT_FALSE(bare->IsBlocking());
  bare->Destroy();
}

}  // namespace
}  // namespace hardpoint_state_activities_test
