/*
 * Checks how a ship scores the objects that bother it: RecordNuisance raises a score, frames run
 * through the update hub let it decay, and a new offender is announced through the ship's chatter.
 * The fixture gives one ship the tracker and a recording chatter, and makes three other objects to
 * report. Tests run the hub themselves, so decay steps can be counted exactly.
 */
#include "game/ai_groups/niggle_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_comms.h"
#include "tests/engine/objects/object_fixture.h"

namespace niggle_test {

// The ship's chatter: records who was told what.
class RecordingChatter final : public ComponentBase, public IChatterSpeaker {
 public:
  RecordingChatter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IChatterSpeaker>(registry, this, clearing);
  }
  void Say(const char* event, const GameObjectHandle& recipient) override {
    lines.push_back(std::string(event) + " " + std::to_string(recipient.GetId()));
  }
  std::vector<std::string> lines;
};

class NiggleTrackerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // Startup comes before a prototype names the tracker by its class key, and the hub is
    // registered before the objects are made.
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    ObjectPrototype& ship = Prototype("Ship", {});
    ASSERT_TRUE(ship.AddComponent("RecordingChatter"));
    ASSERT_TRUE(ship.AddComponentByKey(NiggleTracker::kClassKey));
    ship_ = Create(ship);
    GameObject::FromHandle(ship_)->GoLive();
    for (GameObjectHandle& other : others_) {
      other = Create(Prototype("Other", {object_test::MakeProbe("o")}));
      GameObject::FromHandle(other)->GoLive();
    }
    PassUntil([&] { return ship_.IsLive() && others_[2].IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
    // The cast reaches past the interface to the component; a null stays null through it and is
    // caught below.
    tracker_ = static_cast<NiggleTracker*>(ship_.GetInterface<INiggleTracker>());
    chatter_ = static_cast<RecordingChatter*>(ship_.GetInterface<IChatterSpeaker>());
    ASSERT_NE(tracker_, nullptr);
    ASSERT_NE(chatter_, nullptr);
  }
  void TearDown() override {
    // Objects go first, while the hub and the module still stand.
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Runs one-second frames until the object is forgotten (at most limit);
  // answers the number of decay steps it lasted.
  int StepsUntilForgotten(const GameObjectHandle& object, int limit = 100) {
    int steps = 0;
    // A score of 0 means forgotten. An object that outlasts the limit yields the limit itself, so
    // the caller's comparison fails instead of hanging.
    while (tracker_->NuisanceOf(object) > 0.0f && steps < limit) {
      float dt = 1.0f;
      hub_.Run(&dt);
      ++steps;
    }
    return steps;
  }

  SubscriberHub hub_;
  // A fixture member, so the name AddComponent looks up exists before SetUp and outlasts TearDown.
  ComponentType<RecordingChatter> chatterType_{"RecordingChatter", 2};
  GameObjectHandle ship_;
  GameObjectHandle others_[3];
  NiggleTracker* tracker_ = nullptr;
  RecordingChatter* chatter_ = nullptr;
};

TEST_F(NiggleTrackerTest, ANewNuisanceIsAnnouncedOnceAndGainsOneUpToTen) {
  const GameObjectHandle& a = others_[0];
  const GameObjectHandle& b = others_[1];
  EXPECT_FALSE(tracker_->WorstObject().IsSet());
  EXPECT_EQ(tracker_->NuisanceOf(a), 0.0f);
  tracker_->RecordNuisance(a);
  tracker_->RecordNuisance(b);
  EXPECT_TRUE(tracker_->WorstObject() == a);  // the first of equal values
  const std::vector<std::string> said = {"NiggledByNewShip " + std::to_string(a.GetId()),
                                         "NiggledByNewShip " + std::to_string(b.GetId())};
  // Without the cap b would reach 1 + 12 = 13. These repeats must add no line to what was said.
  for (int i = 0; i < 12; ++i) tracker_->RecordNuisance(b);
  EXPECT_EQ(chatter_->lines, said);
  EXPECT_EQ(tracker_->NuisanceOf(a), 1.0f);
  EXPECT_EQ(tracker_->NuisanceOf(b), 10.0f);
  EXPECT_TRUE(tracker_->WorstObject() == b);
  tracker_->Forget(b);
  EXPECT_EQ(tracker_->NuisanceOf(b), 0.0f);
  EXPECT_TRUE(tracker_->WorstObject() == a);
  tracker_->RecordNuisance(GameObjectHandle());  // nobody: nothing
  EXPECT_EQ(tracker_->Count(), 1u);
}

TEST_F(NiggleTrackerTest, ValuesDecayOnceASecondUntilTheyAreForgotten) {
  struct Case {
    int nuisances;
    int steps;
  };
  // One step earlier both are still above 0.1: 0.9^21 is about 0.109 and 10 x 0.9^43 about 0.108.
  // The second case starts from 0 because the first ran until the object was forgotten.
  const Case cases[] = {{1, 22}, {10, 44}};  // 0.9^22 and 10 x 0.9^44 are just below 0.1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nuisances);
    for (int i = 0; i < c.nuisances; ++i) tracker_->RecordNuisance(others_[0]);
    EXPECT_EQ(StepsUntilForgotten(others_[0]), c.steps);
  }
}

TEST_F(NiggleTrackerTest, AnObjectNoLongerLiveIsForgottenAtTheNextStep) {
  for (int i = 0; i < 10; ++i) tracker_->RecordNuisance(others_[1]);
  tracker_->RecordNuisance(others_[2]);
  others_[1].KillObject(0);
  PassUntil([&] { return !others_[1].IsFullyLive(); });
  ASSERT_FALSE(others_[1].IsFullyLive());
  // A score of 10 would otherwise last 44 steps. The answer is 1 and not 0 because the score
  // stands until a step meets the dead object; that same step takes the live one from 1 to 0.9.
  EXPECT_EQ(StepsUntilForgotten(others_[1]), 1);
  EXPECT_FLOAT_EQ(tracker_->NuisanceOf(others_[2]), 0.9f);
}

}  // namespace niggle_test
