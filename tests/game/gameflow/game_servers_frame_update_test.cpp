// The root's game-server components run from the frame-update hub: the
// comms and the talk channels from their attach on, the migration only
// while requests wait, and none of them once the root is gone.
#include <gtest/gtest.h>

#include "game/gameflow/comms_component.h"
#include "game/gameflow/island_migration_component.h"
#include "game/gameflow/talk_channels.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace game_servers_frame_update_test {

using object_test::ObjectWorld;

class RootWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    const char byte = 0;
    for (const char* type :
         {"ServerAdminRegister", "IslandMigrationComponent", "TalkChannelsComponent", "CommsComponent"}) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(type, &byte, 1));
    }
    root_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(root_);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    system_->RunPass(0.016f);
    migration_ = Find<IslandMigrationComponent>();
    talk_ = Find<TalkChannelsComponent>();
    comms_ = Find<CommsComponent>();
    ASSERT_TRUE(migration_ != nullptr && talk_ != nullptr && comms_ != nullptr);
  }
  template <class T>
  T* Find() const {
    GameObject* object = GameObject::FromHandle(root_);
    return object != nullptr ? static_cast<T*>(object->QueryInterface(InterfaceIdFor<T>())) : nullptr;
  }
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 1};
  ComponentType<IslandMigrationComponent> migrationType_{"IslandMigrationComponent", 1};
  ComponentType<TalkChannelsComponent> talkType_{"TalkChannelsComponent", 1};
  ComponentType<CommsComponent> commsType_{"CommsComponent", 1};
  GameObjectHandle root_;
  IslandMigrationComponent* migration_ = nullptr;
  TalkChannelsComponent* talk_ = nullptr;
  CommsComponent* comms_ = nullptr;
};

TEST_F(RootWorld, CommsAndTalkRunEveryFrameFromTheirAttach) {
  EXPECT_TRUE(comms_->IsSubscribed());
  EXPECT_TRUE(talk_->IsSubscribed());
  // The first friends and ignore reads go out on the first frame, nobody
  // calling the component's update.
  ASSERT_EQ(comms_->FriendsRequest(), nullptr);
  Frame(0.016f);
  EXPECT_NE(comms_->FriendsRequest(), nullptr);
  EXPECT_NE(comms_->IgnoreRequest(), nullptr);
  // Both stay subscribed after their update.
  Frame(0.016f);
  EXPECT_TRUE(comms_->IsSubscribed());
  EXPECT_TRUE(talk_->IsSubscribed());
}

TEST_F(RootWorld, TheMigrationRunsOnlyWhileRequestsWait) {
  EXPECT_FALSE(migration_->IsSubscribed());
  Frame(0.016f);
  EXPECT_FALSE(migration_->IsSubscribed());

  // A request the host cannot carry out (no login, so no credentials):
  // the frame's update drops it and the component leaves the hub.
  ASSERT_TRUE(migration_->RequestServerChange(ServerEndpoint{0x7F000001u, 4002}));
  EXPECT_TRUE(migration_->IsSubscribed());
  Frame(0.016f);
  EXPECT_FALSE(migration_->HasPendingRequests());
  EXPECT_FALSE(migration_->IsSubscribed());

  // A "Migrate" notice queues through the same door.
  MigrationRequest request;
  request.from = {0x7F000001u, 4001};
  request.to = {0x7F000001u, 4003};
  request.kind = kMigrationServerSwitch;
  ASSERT_TRUE(migration_->QueueRequest(request));
  EXPECT_TRUE(migration_->IsSubscribed());
}

TEST_F(RootWorld, NothingRunsOnceTheRootIsGone) {
  MigrationRequest request;
  request.from = {0x7F000001u, 4001};
  request.to = {0x7F000001u, 4003};
  request.kind = kMigrationServerSwitch;
  ASSERT_TRUE(migration_->QueueRequest(request));
  root_.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(root_) == nullptr; });
  ASSERT_EQ(GameObject::FromHandle(root_), nullptr);
  // Under the address sanitizer a component left in the hub is a read
  // after free here.
  Frame(0.016f);
  Frame(0.016f);
}

}  // namespace game_servers_frame_update_test
