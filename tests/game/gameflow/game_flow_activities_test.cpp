// The game-flow activities on their own: the timer pass of WaitSomeRealTime
// and the root wait of WaitForRootGameObjectToGoLive with and without the
// application's root provider.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "game/gameflow/game_flow_activities.h"
#include "src/core/app/factory_registry.h"

namespace {

// An owner outside any object whose lookups answer one root provider.
class Owner final : public IActivityOwner {
 public:
  explicit Owner(IRootObjectProvider* provider) : provider_(provider) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IRootObjectProvider>() ? provider_ : nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  IRootObjectProvider* provider_;
};

class RootProvider final : public IRootObjectProvider {
 public:
  GameObjectHandle GetRootObject() const override { return root; }
  oNetObjectContext* GetNetContext() const override { return nullptr; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  GameObjectHandle root;
};

std::vector<uint32_t> Block(uint32_t key, float seconds) {
  uint32_t bits;
  std::memcpy(&bits, &seconds, 4);
  return {key, bits};
}

TEST(GameFlowActivitiesTest, RegisteredUnderTheirKeysWithTheirNames) {
  GameFlowActivityTypes types;
  ASSERT_TRUE(types.AllRegistered());
  struct Row {
    uint32_t key;
    const char* name;
  } rows[] = {{0x011645DFu, "WaitForRootGameObjectToGoLive"},
              {0x89497541u, "WaitSomeRealTime"},
              {0xA5B145D6u, "ConnectToServerActivity"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassKeyOf(row.name), row.key);
    ActivityFactory* factory = FindActivityFactory(row.key);
    ASSERT_NE(factory, nullptr);
    Owner owner(nullptr);
    Activity* activity = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), row.name);
    activity->Destroy();
  }
}

TEST(GameFlowActivitiesTest, WaitSomeRealTimeLeavesThePassOnceTheWaitIsSpent) {
  GameFlowActivityTypes types;
  struct Case {
    float wait;
    float step;
    int updates;  // the update that finishes
  } cases[] = {{0.0f, 1.0f / 60.0f, 1}, {0.5f, 1.0f / 60.0f, 30}, {1.0f, 0.25f, 4}, {0.1f, 1.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    const std::vector<uint32_t> block = Block(WaitSomeRealTime::kFactoryKey, c.wait);
    Owner owner(nullptr);
    Activity* activity = FindActivityFactory(WaitSomeRealTime::kFactoryKey)->Create(&owner, block.data(), 2);
    auto* wait = static_cast<WaitSomeRealTime*>(activity);
    activity->StartAll();
    EXPECT_EQ(wait->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kPending));
    int updates = 0;
    for (int frame = 0; frame < 1000 && wait->slot_.GetState() != SubscriberSlot::kNone; ++frame) {
      float dt = c.step;
      gFrameUpdateHub.Run(&dt);
      ++updates;
      EXPECT_GE(wait->GetFloat(), 0.0f);
      EXPECT_EQ(wait->IsBlocking(), wait->slot_.GetState() != SubscriberSlot::kNone);
    }
    EXPECT_EQ(updates, c.updates);
    EXPECT_FALSE(wait->IsBlocking());
    EXPECT_EQ(wait->GetFloat(), 0.0f);
    activity->StopAll();
    activity->Destroy();
  }
}

TEST(GameFlowActivitiesTest, StoppedEarlyTheTimerLeavesThePass) {
  GameFlowActivityTypes types;
  const std::vector<uint32_t> block = Block(WaitSomeRealTime::kFactoryKey, 5.0f);
  Owner owner(nullptr);
  Activity* activity = FindActivityFactory(WaitSomeRealTime::kFactoryKey)->Create(&owner, block.data(), 2);
  activity->StartAll();
  float dt = 1.0f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(activity->IsBlocking());
  EXPECT_FLOAT_EQ(activity->GetFloat(), 4.0f);
  activity->StopAll();
  activity->Destroy();
  gFrameUpdateHub.Run(&dt);  // nothing left in the pass runs on freed memory
}

TEST(GameFlowActivitiesTest, WaitForRootBlocksUntilTheRootIsLiveAndWithoutTheApplicationNot) {
  GameFlowActivityTypes types;
  ActivityFactory* factory = FindActivityFactory(WaitForRootGameObjectToGoLive::kFactoryKey);
  oNetObjectContext context;
  RootProvider provider;
  provider.root = context.FindOrCreateRecord(0x0000000200000001ull, false);
  ASSERT_TRUE(provider.root.IsSet());
  Owner owner(&provider);
  Activity* waiting = factory->Create(&owner, nullptr, 0);
  waiting->StartAll();
  EXPECT_TRUE(waiting->IsBlocking());
  EXPECT_EQ(provider.root.GetHandleCount(), 2u);
  waiting->StopAll();
  EXPECT_FALSE(waiting->IsBlocking());
  EXPECT_EQ(provider.root.GetHandleCount(), 1u);  // released at Stop
  waiting->Destroy();

  // No application interface: no wait, said once.
  std::vector<std::string> lines;
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  Owner alone(nullptr);
  for (int i = 0; i < 2; ++i) {
    Activity* unaware = factory->Create(&alone, nullptr, 0);
    unaware->StartAll();
    EXPECT_FALSE(unaware->IsBlocking());
    unaware->StopAll();
    unaware->Destroy();
  }
  SetObjectLogObserver(nullptr, nullptr);
  EXPECT_LE(lines.size(), 1u);  // the line is said once per process
}

}  // namespace
