// CheckInGameExitConditions and the ship-destroyed hub: only the local
// player's ship ends the game state (to parameter 1) and leaves the hub,
// another ship's destruction is not its business, a watch without a death
// state keeps watching, a disconnect goes to parameter 4 and leaves the hub
// too, and a stopped watch hears nothing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/activities/code_state_machine.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/interfaces/ship_destroyed.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"

namespace in_game_exit_test {
namespace {

using object_test::ObjectWorld;

// A ship whose data byte says whether the local player flies it.
class ShipProbe final : public ComponentBase, public IShipControl {
 public:
  // One data byte is required: 1 for the player's ship and 0 for the other, as SetUp passes them.
  ShipProbe(GameObject* owner, const void* data)
      : ComponentBase(owner, data), local_(*static_cast<const uint8_t*>(data) != 0) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return local_; }

 private:
  bool local_;
};

// Stands in for the main flow; tests flip disconnect, and the watch is expected to notice it on a
// frame.
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool HasDisconnect() const override { return disconnect; }
  oStringA GetDisconnectReason() const override { return oStringA("test"); }
  bool disconnect = false;
};

// Records the states it is asked to enter and changes nothing itself. The order and number of
// entries in went are what the tests check.
class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return 0; }
  bool GoToStateByName(const char*) override { return false; }
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    // Reports success, so the activity sees its request as accepted.
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return nullptr; }
  std::vector<const StateRecord*> went;
};

// Gives the activity its two services and null for any other id. Each fake has a single base
// class, so its address passed as void* also serves as the interface's address; a second base
// could break that.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Both stay null until SetUp points them at the fixture's fakes, which has to happen before an
  // activity starts.
  Machine* machine = nullptr;
  Flow* flow = nullptr;
};

class InGameExitWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Room for the state records: 64 bytes are 16 words, and record n starts at word 2n, so the
    // fourth begins at byte 32. The contents are never filled in, because the tests compare
    // addresses alone.
    memory_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
    ASSERT_NE(memory_, nullptr);
    for (const uint8_t local : {uint8_t{1}, uint8_t{0}}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(local ? "PlayerShip" : "OtherShip"));
      ASSERT_TRUE(prototypes_.back()->AddComponent("ShipProbe", &local, 1));
      GameObjectHandle ship = Create(*prototypes_.back());
      GameObject::FromHandle(ship)->GoLive();
      (local ? player_ : other_) = ship;
    }
    PassUntil([&] { return player_.IsLive() && other_.IsLive(); });
    ASSERT_TRUE(player_.IsLive() && other_.IsLive());
    owner_.machine = &machine_;
    owner_.flow = &flow_;
    // Parameters 1 to 4: four state records.
    block_ = {CheckInGameExitConditions::kFactoryKey};
    // The block ends up with five words: the factory key at index 0, then parameter n at index n
    // as a 32-bit offset to record n.
    for (uint32_t n = 1; n <= 4; ++n) block_.push_back(Ptr32<const uint32_t>(memory_ + 2 * n).Offset());
  }
  void TearDown() override {
    ResourceArena::Get()->Free(memory_);
    ObjectWorld::TearDown();
  }
  // Must use the same 2n spacing as the block built in SetUp, or the comparisons would name the
  // wrong record.
  const StateRecord* State(uint32_t n) const { return reinterpret_cast<const StateRecord*>(memory_ + 2 * n); }
  // Creates the activity by its key, as a state machine's data would, and starts it. The 5 is the
  // word count of block_, key included. Changes to block_ belong before this call, and the caller
  // has to stop and destroy the result.
  Activity* Start() {
    Activity* activity = FindActivityFactory(CheckInGameExitConditions::kFactoryKey)->Create(&owner_, block_.data(), 5);
    activity->StartAll();
    return activity;
  }
  void Frame() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }

  GameFlowActivityTypes types_;
  ComponentType<ShipProbe> probeType_{"ShipProbe", 4};
  uint32_t* memory_ = nullptr;
  std::vector<uint32_t> block_;
  GameObjectHandle player_, other_;
  Machine machine_;
  Flow flow_;
  Owner owner_;
};

// Another ship and an empty handle lead nowhere; the player's ship leads to state 1 at once,
// without a frame. After that, a second death and a disconnect both leave the list at one entry.
TEST_F(InGameExitWorld, OnlyThePlayersShipEndsTheGameStateAndOnlyOnce) {
  Activity* activity = Start();
  RaiseShipDestroyed(other_);
  RaiseShipDestroyed(GameObjectHandle());
  Frame();
  EXPECT_TRUE(machine_.went.empty());
  RaiseShipDestroyed(player_);
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(1)});
  // Handled: out of the hub and of the frame pass.
  RaiseShipDestroyed(player_);
  // The disconnect would lead to state 4 if the watch still ran each frame, so the unchanged size
  // shows it has left the frame pass too.
  flow_.disconnect = true;
  Frame();
  EXPECT_EQ(machine_.went.size(), 1u);
  activity->StopAll();
  activity->Destroy();
}

// A watch with no state for the player's death keeps watching.
TEST_F(InGameExitWorld, WithoutADeathStateTheWatchStaysForTheDisconnect) {
  // Index 1 is parameter 1, the state for the player's death; a zero offset means there is none.
  block_[1] = 0;
  Activity* activity = Start();
  RaiseShipDestroyed(player_);
  EXPECT_TRUE(machine_.went.empty());
  flow_.disconnect = true;
  Frame();
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(4)});
  activity->StopAll();
  activity->Destroy();
}

// The first half ends the watch through a disconnect, after which the player's death adds no
// second entry. The second half stops it by hand.
TEST_F(InGameExitWorld, ADisconnectOrAStopLeavesTheHub) {
  flow_.disconnect = true;
  Activity* activity = Start();
  Frame();
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(4)});
  RaiseShipDestroyed(player_);
  EXPECT_EQ(machine_.went.size(), 1u);
  activity->StopAll();
  activity->Destroy();

  // The flag and the list are cleared first, so an entry appearing now could come from nothing but
  // the stopped watch hearing the death.
  flow_.disconnect = false;
  machine_.went.clear();
  activity = Start();
  // Stopped but not yet destroyed: the activity still exists, so this checks that StopAll itself
  // takes it out of the hub.
  activity->StopAll();
  RaiseShipDestroyed(player_);
  Frame();
  EXPECT_TRUE(machine_.went.empty());
  activity->Destroy();
}

}  // namespace
}  // namespace in_game_exit_test
