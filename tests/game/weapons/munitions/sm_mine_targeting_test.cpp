/*
 * Checks how a mine picks its target by scanning a spatial index at intervals. The fixture gives
 * the mine a launcher whose faction decides who is hostile, and an index that hands over all its
 * items whatever sphere is asked for. Choosing by range, hostility and distance is therefore left
 * to Scan, whose result lands in the shared munition parts. Tests call Scan with chosen time steps
 * and compare the index's query count with the target held afterwards.
 */
#include "game/weapons/munitions/sm_mine_targeting.h"

#include <gtest/gtest.h>

#include <set>

#include "game/physics/loose_octree_interface.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/weapons/munitions/munition_test_world.h"

namespace sm_mine_targeting_test {

using munition_test::MunitionItem;
using munition_test::MunitionLogLines;
using munition_test::MunitionParts;
using munition_test::PartsOwner;
using munition_test::TargetBody;
using weapon_items_test::F32;

const uint32_t kTargetingRecord[2] = {0, 0};

// The launcher's faction: hostile to the objects in `hostile`.
class LauncherFaction final : public ComponentBase, public RecordingFactionMember {
 public:
  static constexpr const char* kClassName = "MineTestLauncher";
  LauncherFaction(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionMember>(registry, static_cast<IFactionMember*>(this), clearing);
  }
  // Hostility goes by object id, so an object is friendly until a test puts its id in the set.
  bool IsHostileTo(const GameObjectHandle& object) const override { return hostile.count(object.GetId()) != 0; }
  std::set<ObjectId> hostile;
};

// Reports its items, in order, to every query.
class MineIndex final : public ILooseOctree {
 public:
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ILooseOctree>(); }
  OctreeSceneItem* CreateItem(oVector4, oVector4, OctreeItemArgs&) override { return nullptr; }
  // The sphere is ignored on purpose: an object at 150 m reaches the visitor too, and the scan
  // itself has to drop it.
  void QuerySphere(oVector4, oVector4, IOctreeSceneVisitor* visitor) override {
    ++queries;
    for (auto& item : items) visitor->Visit(item.get());
  }
  void Add(const GameObjectHandle& object) {
    items.push_back(std::make_unique<OctreeSceneItem>());
    items.back()->handles[0] = object;
  }
  std::vector<std::unique_ptr<OctreeSceneItem>> items;
  int queries = 0;
};

class MineTargeting : public munition_test::MunitionWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // A 100 m detection range.
    ASSERT_NO_FATAL_FAILURE(Start(MunitionItem("Mine", {}, {}, 0, 0, {{0, F32(1.0f)}}, {{0, F32(100.0f)}}) +
                                  MunitionItem("Deaf", {}, {}, 0, 0, {{0, F32(1.0f)}})));
    global_.Register(InterfaceIdFor<ILooseOctree>(), static_cast<ILooseOctree*>(&index_));
    object_ = Live("Mine", {});
    launcher_ = Live("Launcher", {LauncherFaction::kClassName});
    parts_.launcher = launcher_;
    // Scans run only while the munition is guided, so this has to be set before any of them.
    parts_.steering.guided = true;
  }
  void TearDown() override {
    parts_ = MunitionParts();
    index_.items.clear();
    MunitionWorld::TearDown();
  }
  std::unique_ptr<SMMineTargeting> Make(const char* item, bool authority = true) {
    parts_.item = database_->FindItem(item);
    owner_.object = authority ? GameObject::FromHandle(object_) : nullptr;
    auto targeting = std::make_unique<SMMineTargeting>(&owner_, kTargetingRecord, 2);
    // The activity comes back already started, so a missing seeker record has been reported by the
    // time a test holds it.
    targeting->Start();
    return targeting;
  }
  GameObjectHandle At(float z, bool hostile) {
    const GameObjectHandle object = Live("Ship", {TargetBody::kClassName});
    TargetOf(object)->position = oVector4(0.0f, 0.0f, z, 1.0f);
    if (hostile) Faction()->hostile.insert(object.GetId());
    // Objects are reported in the order of these calls, which the test of ties depends on.
    index_.Add(object);
    return object;
  }
  LauncherFaction* Faction() {
    // The cast goes down in two steps, through the base that implements the interface, because the
    // faction class has a second base beside it.
    return static_cast<LauncherFaction*>(
        static_cast<RecordingFactionMember*>(launcher_.GetInterfacePlain<IFactionMember>()));
  }
  MunitionParts parts_;
  PartsOwner owner_{&parts_};
  GameObjectHandle object_, launcher_;
  MineIndex index_;
  ComponentType<LauncherFaction> launcherType_{LauncherFaction::kClassName, 2};
};

TEST_F(MineTargeting, ScansRunStrictlyAfterEachFullSecondAndPickTheNearestHostileInRange) {
  index_.Add(object_);  // the mine itself
  At(40.0f, false);     // nearer, but friendly
  const GameObjectHandle far = At(80.0f, true);
  const GameObjectHandle near = At(60.0f, true);
  At(150.0f, true);  // out of range
  auto targeting = Make("Mine");
  targeting->Scan(0.5f);
  // Two halves add up to exactly 1.0 in floating point, so this tests the strict comparison and
  // not rounding.
  targeting->Scan(0.5f);  // exactly 1.0 s: not yet
  EXPECT_EQ(index_.queries, 0);
  targeting->Scan(0.25f);
  EXPECT_EQ(index_.queries, 1);
  // The object at 40 m is friendly and the one at 150 m is beyond the 100 m range, which leaves 60
  // m to win over 80 m.
  EXPECT_EQ(parts_.target, near);
  // The next after a further full second; the nearest moved away.
  TargetOf(near)->position = oVector4(0.0f, 0.0f, 95.0f, 1.0f);
  // The scan at 1.25 s set the clock back to zero. Had it kept the extra 0.25 s, this step would
  // reach 1.25 s and scan again.
  targeting->Scan(1.0f);
  EXPECT_EQ(index_.queries, 1);
  targeting->Scan(0.01f);
  EXPECT_EQ(index_.queries, 2);
  // The former target at 95 m is still in range, but 80 m is now nearer; a scan does not favour
  // the target already held.
  EXPECT_EQ(parts_.target, far);
}

TEST_F(MineTargeting, WithoutItsLauncherAMineTargetsAnyLiveObjectAndTiesGoToTheFirstReported) {
  const GameObjectHandle first = At(50.0f, false);
  At(50.0f, false);
  launcher_.KillObject(0);
  // The kill takes effect during the system's passes, so the loop runs them until the handle goes
  // dead, six at most.
  for (int i = 0; i < 6 && launcher_.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_FALSE(launcher_.IsLive());
  auto targeting = Make("Mine");
  targeting->Scan(1.5f);
  // Neither object is hostile, so one is chosen only because no launcher is left to ask. At equal
  // distance a later candidate does not replace the first.
  EXPECT_EQ(parts_.target, first);
}

TEST_F(MineTargeting, AnEmptyScanClearsTheTargetAndADisruptionEndsTargetingForGood) {
  parts_.target = launcher_;
  auto targeting = Make("Mine");
  targeting->Scan(1.5f);  // nothing in range
  EXPECT_EQ(parts_.target, GameObjectHandle());
  At(10.0f, true);
  parts_.disrupted = true;
  targeting->Scan(1.5f);
  EXPECT_FALSE(parts_.steering.guided);
  targeting->Scan(1.5f);
  // A hostile object sits at 10 m and the interval has run twice, yet the count stays at the one
  // query made before the disruption.
  EXPECT_EQ(index_.queries, 1);
  EXPECT_EQ(parts_.target, GameObjectHandle());
  // Off the authority nothing is scanned.
  parts_.steering.guided = true;
  auto remote = Make("Mine", false);
  remote->Scan(5.0f);
  EXPECT_EQ(index_.queries, 1);
}

TEST_F(MineTargeting, AMineWithoutItsSeekerRecordDoesNothingAndSaysSoOnce) {
  MunitionLogLines lines;
  At(10.0f, true);
  auto targeting = Make("Deaf");
  EXPECT_FALSE(targeting->Subscribed());
  // The interval has passed and a hostile object is near, so only the missing record holds the
  // scan back.
  targeting->Scan(1.5f);
  EXPECT_EQ(index_.queries, 0);
  EXPECT_EQ(lines.CountContaining("SMMineTargeting: munition Deaf has no mine seeker record"), 1u);
}

}  // namespace sm_mine_targeting_test
