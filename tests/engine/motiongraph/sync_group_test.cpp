/*
 * Checks when a SyncGroup shared by registries counts as synchronised, which member leads it, and
 * how its references and participants are counted. Each registry stands for one instance: it takes
 * a reference to the group when the group is set, and members join by name through it.
 */
#include "engine/motiongraph/sync_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A member whose role and readiness the test switches directly, and which keeps the times it is
// sent. The group reads both on each query, so changing them needs no call to the group.
struct Dancer : SyncMember {
  uint32_t GetSyncRole() const override { return role; }
  void SyncTo(float time) override { times.push_back(time); }
  bool IsSyncReady() const override { return ready; }
  uint32_t role = 1;
  bool ready = false;
  std::vector<float> times;
};

class SyncGroupTest : public ::testing::Test {
 protected:
  // Acquired before the first symbol is made and released after the test body, since names are
  // made in every test.
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
  static oSymbol S(const char* text) { return oSymbol(oStringA(text)); }
};

TEST_F(SyncGroupTest, TwoInstancesSynchroniseOnceBothAreLiveAndOneIsReady) {
  SyncGroup* group = new SyncGroup(S("Hulls"), 2);
  auto first = std::make_unique<SyncGroupRegistry>();
  auto second = std::make_unique<SyncGroupRegistry>();
  first->Set(group);
  second->Set(group);
  EXPECT_EQ(first->Join(S("Nobody"), nullptr), nullptr);

  Dancer a, b;
  std::unique_ptr<SyncMembershipHandle> ha(first->Join(S("Hulls"), &a));
  ASSERT_NE(ha, nullptr);
  EXPECT_FALSE(group->IsSynchronised());  // one participant of two
  std::unique_ptr<SyncMembershipHandle> hb(second->Join(S("Hulls"), &b));
  EXPECT_FALSE(group->IsSynchronised());  // nobody ready
  b.ready = true;
  EXPECT_TRUE(group->IsSynchronised());
  EXPECT_TRUE(group->IsLeader(hb->membership));
  EXPECT_FALSE(group->IsLeader(ha->membership));
  a.ready = true;  // the first registry is visited first
  EXPECT_TRUE(group->IsLeader(ha->membership));
  group->PublishTime(0.75f);
  // The time reaches the follower b; the leader a does not get it back.
  EXPECT_TRUE(a.times.empty());
  EXPECT_EQ(b.times, std::vector<float>{0.75f});
  a.role = 0;
  EXPECT_FALSE(group->IsSynchronised());
  a.role = 1;

  // The only membership of an instance leaves: not synchronised while it lives.
  ha->membership->Leave();
  EXPECT_FALSE(group->IsSynchronised());
  EXPECT_EQ(group->ParticipantCount(), 2u);
  // Destroying that instance's registry removes its participant entry.
  first.reset();
  EXPECT_EQ(group->ParticipantCount(), 1u);
  EXPECT_FALSE(group->IsSynchronised());
  // This handle outlives its registry, so letting go of it must not depend on the registry still
  // being there.
  ha.reset();
  hb.reset();
  second.reset();
  EXPECT_EQ(group->References(), 1u);  // only the creator's
  group->Release();
}

TEST_F(SyncGroupTest, SetReplacesAGroupOfTheSameNameAndRemoveDropsWhateverIsHeld) {
  SyncGroup* older = new SyncGroup(S("Gear"), 1);
  SyncGroup* newer = new SyncGroup(S("Gear"), 1);
  {
    SyncGroupRegistry registry;
    registry.Set(older);
    // Setting the same group twice takes no second reference: the creator's and the registry's
    // make 2.
    registry.Set(older);
    EXPECT_EQ(older->References(), 2u);
    registry.Set(newer);
    EXPECT_EQ(older->References(), 1u);
    EXPECT_EQ(registry.Find(S("Gear")), newer);
    registry.Remove(older);  // by name: the newer goes
    EXPECT_EQ(registry.Find(S("Gear")), nullptr);
    EXPECT_EQ(newer->References(), 1u);
    registry.Set(newer);
    Dancer solo;
    solo.ready = true;
    // Declared last, so at the end of the block the handle goes first, then the member, then the
    // registry.
    std::unique_ptr<SyncMembershipHandle> handle(registry.Join(S("Gear"), &solo));
    EXPECT_TRUE(newer->IsSynchronised());
  }
  EXPECT_EQ(newer->ParticipantCount(), 0u);
  EXPECT_EQ(newer->References(), 1u);
  older->Release();
  newer->Release();
}

}  // namespace
