// The rout of a ship with three objective slots among its modules:
// counting, the rout at the third destroyed objective with its listeners
// and the local player's callout, no rout without listeners, the mix
// conditions' calls, listeners removed, and the participants.
#include "game/ship/cockpit/rout_notifier_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/interfaces/space_ship.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace rout_test {

// The ship's slots (three objectives among five), the music's conditions,
// the local player's ship and its cockpit's voice: one component answers
// them all, recording what it is told.
class Stage final : public ComponentBase,
                    public IModuleProvider,
                    public IMixConditions,
                    public IPlayerService,
                    public ISpaceShip,
                    public IShipVoiceReporter {
 public:
  static constexpr const char* kClassName = "RoutTestStage";
  Stage(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IMixConditions>(registry, this, clearing);
    RegisterInterface<IPlayerService>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipVoiceReporter>(registry, this, clearing);
  }
  uint32_t SlotCount() const override { return 5; }
  uint64_t SlotCategoryMask(uint32_t index) const override {
    // Slots 0, 2 and 4 carry the objective bit, slots 1 and 3 do not, which gives three objectives
    // among five. Bit 0 is set on each slot, so the count has to test the objective bit and not
    // merely a non-zero mask.
    return index % 2 == 0 ? RoutNotifierComponent::kObjectiveBit | 1u : 1u;
  }
  void AddObjectives(uint32_t count) override { calls.push_back("add " + std::to_string(count)); }
  void ObjectiveLost() override { calls.push_back("lost"); }
  void RemoveObjectives(uint32_t count, uint32_t destroyed) override {
    calls.push_back("remove " + std::to_string(count) + " " + std::to_string(destroyed));
  }
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  // Answering with its own object makes the ship under test the local player's ship, which is what
  // lets the callout be heard. GetCockpitObject does the same, so the callout lands in this
  // component's calls.
  GameObjectHandle GetLocalShip() const override { return GetOwnerHandle(); }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetCockpitObject() const override { return GetOwnerHandle(); }
  void RaiseRoutCallout() override { calls.push_back("callout"); }

  std::vector<std::string> calls;
};

// A plain object on the test's stack, registered by address. A test that adds one must not destroy
// any more objectives after it has gone out of scope.
struct Listener final : IRoutListener {
  void OnRouted() override { ++routs; }
  int routs = 0;
};

class RoutTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    ObjectPrototype& prototype = NewPrototype("CapitalShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Stage::kClassName)));
    // The notifier counts the slots when the ship goes live, so "add 3" is already recorded before
    // a test body begins.
    EXPECT_TRUE(prototype.AddComponentByKey(RoutNotifierComponent::kClassKey));
    ship_ = MakeLive(prototype);
    stage_ = ComponentOf<Stage>(ship_);
    rout_ = ComponentOf<RoutNotifierComponent>(ship_);
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }

  GameObjectHandle ship_;
  Stage* stage_ = nullptr;
  RoutNotifierComponent* rout_ = nullptr;
  ComponentType<Stage> stageType_{Stage::kClassName, 2};
};

TEST_F(RoutTest, TheThirdDestroyedObjectiveRoutsTheShipOnce) {
  ASSERT_NE(rout_, nullptr);
  EXPECT_EQ(rout_->ObjectiveCount(), 3u);
  // The mix conditions are told the total in a single call, not once for each objective.
  EXPECT_EQ(stage_->calls, std::vector<std::string>{"add 3"});
  Listener first, second;
  rout_->AddListener(&first);
  rout_->AddListener(&second);
  rout_->ObjectiveDestroyed();
  rout_->ObjectiveDestroyed();
  // Two of three are gone, and nothing may be sent yet.
  EXPECT_EQ(first.routs, 0);
  rout_->ObjectiveDestroyed();
  EXPECT_EQ(rout_->DestroyedCount(), 3u);
  EXPECT_EQ(first.routs, 1);
  EXPECT_EQ(second.routs, 1);
  // The order matters: at the third loss the callout is recorded before that loss is passed to the
  // mix conditions. The first two losses give only "lost".
  EXPECT_EQ(stage_->calls, (std::vector<std::string>{"add 3", "lost", "lost", "callout", "lost"}));
  // Every further objective routs again.
  rout_->RemoveListener(&second);
  rout_->ObjectiveDestroyed();
  // The fourth loss is beyond the third and sends a rout again, so first goes from 1 to 2. The
  // removed listener stays at 1.
  EXPECT_EQ(first.routs, 2);
  EXPECT_EQ(second.routs, 1);
}

TEST_F(RoutTest, WithoutListenersNoRoutIsSentAndRemovingAStrangerChangesNothing) {
  Listener never;
  // This listener was never added, so the call must find nothing to remove and leave the list
  // usable for the one added later.
  rout_->RemoveListener(&never);
  // One more than the rout needs. The destroyed count still goes up to 4, but with nobody
  // listening not even the callout is raised.
  for (int i = 0; i < 4; ++i) rout_->ObjectiveDestroyed();
  EXPECT_EQ(rout_->DestroyedCount(), 4u);
  EXPECT_EQ(std::count(stage_->calls.begin(), stage_->calls.end(), "callout"), 0);
  Listener late;
  rout_->AddListener(&late);
  rout_->ObjectiveDestroyed();
  // Exactly 1: the losses from before it was added are not replayed, and the fifth loss still
  // sends a rout.
  EXPECT_EQ(late.routs, 1);
}

TEST_F(RoutTest, ParticipantsAreKeptWithoutDuplicates) {
  GameObjectHandle a = MakeLive(NewPrototype("A"));
  GameObjectHandle b = MakeLive(NewPrototype("B"));
  oArray<GameObjectHandle> first;
  first.Append(a);
  rout_->AddParticipants(first);
  oArray<GameObjectHandle> second;
  second.Append(a);
  second.Append(b);
  // This list repeats a, so the notifier meets a handle it already holds next to a new one. Both
  // must be found afterwards, while the ship, which was in neither list, must not be.
  rout_->AddParticipants(second);
  EXPECT_TRUE(rout_->IsParticipant(a));
  EXPECT_TRUE(rout_->IsParticipant(b));
  EXPECT_FALSE(rout_->IsParticipant(ship_));
}

}  // namespace rout_test
