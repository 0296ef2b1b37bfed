#include "game/ai_traffic/object_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/ai_traffic/ai_traffic_module.h"
#include "tests/engine/objects/object_fixture.h"

namespace object_index_test {

class ObjectIndexTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    AITrafficModule::Startup();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    AITrafficModule::Shutdown();
  }
  // An object of the components (by key) under the parent; live when asked.
  GameObjectHandle Make(const GameObjectHandle& parent, std::initializer_list<uint32_t> keys, bool live = true) {
    // One name a prototype: the factory keeps one replication factory a name.
    names_.push_back("Traffic" + std::to_string(names_.size()));
    ObjectPrototype& prototype = Prototype(names_.back().c_str(), {});
    for (uint32_t key : keys) EXPECT_TRUE(prototype.AddComponentByKey(key));
    const GameObjectHandle object = Create(prototype, parent);
    if (live) {
      GameObject::FromHandle(object)->GoLive();
      PassUntil([&] { return object.IsLive(); });
      EXPECT_TRUE(object.IsLive());
    }
    return object;
  }
  std::vector<std::string> names_;
  void Kill(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->Kill(0);
    PassUntil([&] { return !object.IsLive(); });
  }
};

TEST_F(ObjectIndexTest, EntriesEnterTheIndexAboveThemWhileActiveAndAnObjectNotGoingLiveIsNotAdded) {
  const GameObjectHandle root = Make(GameObjectHandle(), {ObjectIdIndexComponent::kClassKey});
  auto* index = static_cast<ObjectIdIndexComponent*>(root.GetInterface<IObjectIdIndex>());
  ASSERT_NE(index, nullptr);
  // Two levels down: the nearest index above is found.
  const GameObjectHandle middle = Make(root, {});
  const GameObjectHandle a = Make(middle, {ObjectIdIndexEntry::kClassKey});
  const GameObjectHandle b = Make(root, {ObjectIdIndexEntry::kClassKey});
  EXPECT_EQ(a.GetInterface<IObjectIdIndexEntry>()->GetId(), a.GetId());
  EXPECT_EQ(index->Count(), 2u);
  EXPECT_EQ(index->Find(a.GetId()), a);
  EXPECT_EQ(index->Find(b.GetId()), b);
  EXPECT_FALSE(index->Find(0x5151ull).IsSet());

  // Not going live yet: nothing added, id 0.
  const GameObjectHandle waiting = Make(root, {}, false);
  EXPECT_EQ(index->Add(waiting), 0u);
  EXPECT_EQ(index->Count(), 2u);

  // Leaving at deactivation; the id goes back to 0.
  auto* entry = static_cast<ObjectIdIndexEntry*>(a.GetInterfacePlain<IObjectIdIndexEntry>());
  Kill(a);
  EXPECT_EQ(entry->GetId(), 0u);
  EXPECT_EQ(index->Count(), 1u);
  EXPECT_FALSE(index->Find(a.GetId()).IsSet());

  // Without an index above an entry enters nowhere.
  const GameObjectHandle lone = Make(GameObjectHandle(), {ObjectIdIndexEntry::kClassKey});
  EXPECT_EQ(lone.GetInterface<IObjectIdIndexEntry>()->GetId(), 0u);
}

TEST_F(ObjectIndexTest, ASecondEntryOfOneIdIsFoundAfterTheFirstAndARemovalMovesTheLastIntoItsPlace) {
  const GameObjectHandle root = Make(GameObjectHandle(), {ObjectIdIndexComponent::kClassKey});
  auto* index = static_cast<ObjectIdIndexComponent*>(root.GetInterface<IObjectIdIndex>());
  const GameObjectHandle a = Make(root, {});
  const GameObjectHandle b = Make(root, {});
  const GameObjectHandle c = Make(root, {});
  ASSERT_EQ(index->Add(a), a.GetId());
  ASSERT_EQ(index->Add(b), b.GetId());
  ASSERT_EQ(index->Add(a), a.GetId());  // the same id twice
  ASSERT_EQ(index->Add(c), c.GetId());
  EXPECT_EQ(index->Find(a.GetId()), a);
  index->Remove(a.GetId());
  // The earlier of the two went; the last entry took its place.
  ASSERT_EQ(index->Count(), 3u);
  EXPECT_EQ(index->At(0), c);
  EXPECT_EQ(index->At(1), b);
  EXPECT_EQ(index->At(2), a);
  EXPECT_EQ(index->Find(a.GetId()), a);
  index->Remove(a.GetId());
  EXPECT_FALSE(index->Find(a.GetId()).IsSet());
  index->Remove(0x77ull);  // an id not entered
  EXPECT_EQ(index->Count(), 2u);
}

TEST_F(ObjectIndexTest, MembersJoinTheSetAboveThemWhileActiveAndTheFrameListOnlyWhenRunHere) {
  const GameObjectHandle location = Make(GameObjectHandle(), {LocationMemberSetComponent::kClassKey});
  auto* set = static_cast<LocationMemberSetComponent*>(location.GetInterface<ILocationMemberSet>());
  ASSERT_NE(set, nullptr);
  const GameObjectHandle ship = Make(location, {LocationMemberComponent::kClassKey});
  const GameObjectHandle other = Make(location, {LocationMemberComponent::kClassKey});
  EXPECT_EQ(set->Count(), 2u);
  // The test's objects are run by this machine.
  ASSERT_TRUE(ship.HasLocalAuthority());
  GameObject* shipObject = GameObject::FromHandle(ship);
  const LocationMemberComponent* member = nullptr;
  for (ComponentBase* component : shipObject->Components()) {
    if (auto* found = dynamic_cast<LocationMemberComponent*>(component)) member = found;
  }
  ASSERT_NE(member, nullptr);
  EXPECT_TRUE(set->Contains(member));
  EXPECT_TRUE(member->InFrameUpdate());
  Kill(ship);
  EXPECT_EQ(set->Count(), 1u);
  // A second add of one member keeps one; a removal of a stranger is false.
  set->Add(&set);
  set->Add(&set);
  EXPECT_EQ(set->Count(), 2u);
  EXPECT_TRUE(set->Remove(&set));
  EXPECT_FALSE(set->Remove(&set));
  (void)other;
}

}  // namespace object_index_test
