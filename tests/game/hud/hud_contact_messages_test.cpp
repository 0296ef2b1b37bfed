#include "game/hud/hud_contact_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/ship_messages.h"
#include "tests/engine/objects/object_fixture.h"

namespace hud_contact_messages_test {

struct Hub final : IShipMessages {
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + " " + message.Text() + " @" + std::to_string(now));
  }
  std::vector<std::string> posted;
  int now = 0;  // the update that posted
};

class HudContactMessagesTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  }
  void TearDown() override {
    messages_.Reset();
    contacts_.ClearReleasingKeys();
    ships_.clear();
    ObjectWorld::TearDown();
  }
  // A ship object, live or never made live (an object that is gone).
  GameObjectHandle Ship(bool live) {
    const GameObjectHandle ship = Create(*prototypes_.back());
    if (live) {
      GameObject::FromHandle(ship)->GoLive();
      PassUntil([&] { return ship.IsLive(); });
      EXPECT_TRUE(ship.IsLive());
    }
    ships_.push_back(ship);
    return ship;
  }
  void Sense(const GameObjectHandle& ship, float signal) {
    RadarContact contact;
    contact.signal = signal;
    contacts_.FindOrInsert(ship)->value = contact;
  }
  void Lose(const GameObjectHandle& ship) { contacts_.Erase(ship); }
  // Updates of 1/64 s from update `from` to `to` (exclusive).
  void Run(int from, int to) {
    for (int i = from; i < to; ++i) {
      hub_.now = i;
      messages_.Update(1.0f / 64.0f, &contacts_, &hub_);
    }
  }

  HudContactMessages messages_;
  RadarContactMap contacts_;
  Hub hub_;
  std::vector<GameObjectHandle> ships_;
};

TEST_F(HudContactMessagesTest, ArrivalsWithinTheGatheringMomentMakeOnePluralMessage) {
  const GameObjectHandle a = Ship(true), b = Ship(true), c = Ship(true), faint = Ship(true);
  Sense(faint, 0.99f);  // not resolved: never counted
  Sense(a, 1.0f);
  Run(0, 1);
  Sense(b, 1.0f);
  Run(1, 2);
  Sense(c, 1.0f);
  Run(2, 40);
  // Seen at update 0; 0.2 s is 12.8 updates of 1/64 s: posted at 13.
  EXPECT_EQ(hub_.posted, std::vector<std::string>{"0 $INFO_contacts_gained_plural:#num_contacts=3; @13"});
}

TEST_F(HudContactMessagesTest, LossesOfLiveAndGoneObjectsAreSummed) {
  const GameObjectHandle alive = Ship(true), gone1 = Ship(false), gone2 = Ship(false);
  for (const GameObjectHandle& s : {alive, gone1, gone2}) Sense(s, 1.0f);
  Run(0, 20);
  ASSERT_EQ(hub_.posted.size(), 1u);
  hub_.posted.clear();
  for (const GameObjectHandle& s : {alive, gone1, gone2}) Lose(s);
  // The next messages wait out the 10 s spacing (640 updates after 13).
  Run(20, 700);
  EXPECT_EQ(hub_.posted, std::vector<std::string>{"0 $INFO_contacts_lost_plural:#num_contacts=3; @666"});
}

TEST_F(HudContactMessagesTest, ASingleContactIsTheSingularAndComeAndGoIsBothMessages) {
  const GameObjectHandle a = Ship(true), b = Ship(true);
  Sense(a, 1.0f);
  Run(0, 20);
  EXPECT_EQ(hub_.posted, std::vector<std::string>{"0 $INFO_contacts_gained:#num_contacts=1; @13"});
  hub_.posted.clear();
  // Comes and goes while the spacing runs: both counted, both posted at
  // the next chance, in one update.
  Sense(b, 1.0f);
  Run(20, 21);
  Lose(b);
  Run(21, 700);
  EXPECT_EQ(hub_.posted, (std::vector<std::string>{"0 $INFO_contacts_gained:#num_contacts=1; @666",
                                                   "0 $INFO_contacts_lost:#num_contacts=1; @666"}));
}

TEST_F(HudContactMessagesTest, AResetCountsEveryPresentContactAgain) {
  const GameObjectHandle a = Ship(true), b = Ship(true);
  Sense(a, 1.0f);
  Sense(b, 1.0f);
  Run(0, 20);
  messages_.Reset();
  hub_.posted.clear();
  Run(20, 40);
  EXPECT_EQ(hub_.posted, std::vector<std::string>{"0 $INFO_contacts_gained_plural:#num_contacts=2; @33"});
  // No contacts at all: nothing ever.
  HudContactMessages quiet;
  EXPECT_FALSE(quiet.Update(1.0f, nullptr, &hub_));
}

}  // namespace hud_contact_messages_test
