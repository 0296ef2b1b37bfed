// The message-log activity on live objects: "$<key>;" on the data's channel
// to the local player's current ship, and nothing when a link is missing.
#include "game/cockpit/send_to_message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/interfaces/ship_messages.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/arena_data_block.h"

namespace send_to_message_log_test {
namespace {

class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "MessageLogTestCharacter";
  // Static, so a test can choose the current ship without looking up the character component, and
  // can make the ship after the character. It outlives the objects, so TearDown empties it.
  static inline GameObjectHandle gShip;
  Character(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return gShip; }
};

class Log final : public ComponentBase, public IShipMessages {
 public:
  static constexpr const char* kClassName = "MessageLogTestLog";
  // Collects the posts of whichever log object receives them and survives that object. SetUp
  // clears it so that nothing carries over from an earlier test.
  static inline std::vector<std::pair<int32_t, std::string>> gPosted;
  Log(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
  }
  void Broadcast(int32_t channel, const oStringA& message) override { gPosted.emplace_back(channel, message.Text()); }
};

class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  // Left empty on purpose of the path under test: the ship has to be reached through the
  // character's GetCurrentShip, and this shortcut leads nowhere.
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

class Owner final : public IActivityOwner {
 public:
  Owner(IPlayerService* players, ActivityDataSpan span) : players_(players), span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // The player service is the only interface offered. A null players_ therefore looks to the
  // activity like a service that does not exist.
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IPlayerService>() ? players_ : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  IPlayerService* players_;
  ActivityDataSpan span_;
};

class SendToMessageLogTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipActivityModule::StartUp();
    // Made here and not as a plain member, because the world has to be set up before a block can
    // be placed in its arena. TearDown releases it before the world for the same reason.
    data_ = std::make_unique<ArenaDataBlock>();
    Log::gPosted.clear();
  }
  void TearDown() override {
    Character::gShip = GameObjectHandle();
    data_.reset();
    ShipActivityModule::ShutDown();
    ShipWorld::TearDown();
  }
  GameObjectHandle Make(const char* component) {
    ObjectPrototype& prototype = NewPrototype(component);
    EXPECT_TRUE(prototype.AddComponent(oStringA(component)));
    return MakeLive(prototype);
  }
  // Runs the activity for channel 3 and the key (none: no key).
  void Run(IPlayerService* players, const char* key) {
    // The factory is found by class key, which works only after the module's StartUp.
    ActivityFactory* factory = FindActivityFactory(SendToMessageLog::kClassKey);
    ASSERT_NE(factory, nullptr);
    Owner owner(players, data_->Span());
    // Three words: the class key, the channel and the text of the key, with 0 for no key. The 3 in
    // this line is the channel; the 3 passed to Create below is the number of words.
    const uint32_t* block = data_->Words({SendToMessageLog::kClassKey, 3, key != nullptr ? data_->Text(key) : 0});
    Activity* activity = factory->Create(&owner, block, 3);
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), "SendToMessageLog");
    // The activity lives its whole life inside this call, so posts can be checked as soon as Run
    // returns. It is destroyed before owner, which it was created with, goes out of scope.
    activity->StartAll();
    activity->StopAll();
    activity->Destroy();
  }

  ComponentType<Character> characterType_{Character::kClassName, 4};
  ComponentType<Log> logType_{Log::kClassName, 4};
  std::unique_ptr<ArenaDataBlock> data_;
};

TEST_F(SendToMessageLogTest, PostsTheWrappedKeyToThePlayersShipOnItsChannel) {
  Players players;
  players.character = Make(Character::kClassName);
  Character::gShip = Make(Log::kClassName);
  Run(&players, "INFO_Refuelled");
  ASSERT_EQ(Log::gPosted.size(), 1u);
  EXPECT_EQ(Log::gPosted[0].first, 3);
  // The key is wrapped as "$", the key, ";".
  EXPECT_EQ(Log::gPosted[0].second, "$INFO_Refuelled;");
}

TEST_F(SendToMessageLogTest, AMissingLinkPostsNothing) {
  struct Case {
    const char* what;
    bool service, character, ship, log, key;
  };
  // Each row has exactly one false, so an empty log can be put down to that one link.
  const Case cases[] = {
      {"no player service", false, true, true, true, true},
      {"no character", true, false, true, true, true},
      {"no current ship", true, true, false, true, true},
      {"a ship without a log", true, true, true, false, true},
      {"no key", true, true, true, true, false},
  };
  for (const Case& c : cases) {
    Players players;
    // Without a character the service still returns a live object, but a log object, which has no
    // IPlayerCharacter. This tests the missing interface and not an empty handle.
    players.character = c.character ? Make(Character::kClassName) : Make(Log::kClassName);
    // Two different gaps: without a ship the handle is empty, and without a log the ship is a live
    // object that has no IShipMessages.
    Character::gShip = c.ship ? Make(c.log ? Log::kClassName : Character::kClassName) : GameObjectHandle();
    // The list is shared by all rows, so it is emptied before each run and a post is blamed on the
    // right case.
    Log::gPosted.clear();
    Run(c.service ? &players : nullptr, c.key ? "INFO_Refuelled" : nullptr);
    EXPECT_TRUE(Log::gPosted.empty()) << c.what;
  }
}

}  // namespace
}  // namespace send_to_message_log_test
