// The AI components together on one ship: each joins its update lists at
// activation under its own condition, works with none of the ship's other
// interfaces present, and leaves its lists at deactivation.
#include <gtest/gtest.h>

#include <functional>

#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_fire_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/countermeasure_controller.h"
#include "game/ai_groups/obstacle_avoidance.h"
#include "game/ai_groups/situation_assessment.h"
#include "game/ai_groups/threat_assessment.h"
#include "game/interfaces/game_phase_hubs.h"
#include "tests/engine/objects/object_fixture.h"

namespace ai_components_test {

// Nothing but the control block.
class BareShip final : public ComponentBase, public IShipControl {
 public:
  // The flag is copied from the static while the component is being constructed, so a test must
  // set NextOwned() before it creates the ship; changing it later has no effect on that ship.
  BareShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = NextOwned(); }
  static bool& NextOwned() {
    static bool next = true;
    return next;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
};

const float kThreatBlock[6] = {0.0f, 0.0f, 10.0f, 5.0f, 0.0f, -5.0f};
const float kAvoidanceBlock[4] = {0.0f, 0.0f, 5.0f, 2.0f};
const CountermeasureData kCountermeasureBlock = {};

class AIComponentsTest : public object_test::ObjectWorld {
 protected:
  // The hub is registered before a test creates a ship, because the components look for their
  // update lists when they are activated and would find none otherwise.
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
  }
  // The order matters: the world goes down first, while the hub and its lists still exist for
  // components that have not left them yet. Only then are the lists released and the module shut
  // down.
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Builds a ship with the five AI components and the bare control block, and returns once it is
  // live, so activation and the joining of lists are already over for the caller.
  GameObjectHandle MakeShip(const char* name, bool owned) {
    ObjectPrototype& ship = Prototype(name, {});
    EXPECT_TRUE(ship.AddComponent("BareShip"));
    EXPECT_TRUE(ship.AddComponentByKey(SituationAssessment::kClassKey, nullptr, 0));
    EXPECT_TRUE(ship.AddComponentByKey(ThreatAssessment::kClassKey, kThreatBlock, sizeof(kThreatBlock)));
    EXPECT_TRUE(ship.AddComponentByKey(ObstacleAvoidance::kClassKey, kAvoidanceBlock, sizeof(kAvoidanceBlock)));
    EXPECT_TRUE(ship.AddComponentByKey(AIFireControl::kClassKey, nullptr, 0));
    EXPECT_TRUE(ship.AddComponentByKey(CountermeasureController::kClassKey, &kCountermeasureBlock,
                                       sizeof(kCountermeasureBlock)));
    // The static is shared by all BareShips, so it is set just for this creation and put back to
    // true; otherwise a remote ship would make the next one remote as well.
    BareShip::NextOwned() = owned;
    GameObjectHandle handle = Create(ship);
    BareShip::NextOwned() = true;
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // Pending entries count too: a slot that joined since the last pass may not be live yet, and the
  // total is read before the first Frame().
  uint32_t Entries() const {
    uint32_t n = 0;
    for (ComponentUpdateSystem* list = hub_.FirstList(); list != nullptr; list = list->NextInHub()) {
      n += list->LiveCount() + list->PendingCount();
    }
    return n;
  }
  void Frame(float dt) { hub_.Run(&dt); }

  SubscriberHub hub_;
  ComponentType<BareShip> shipType_{"BareShip", 2};
};

TEST_F(AIComponentsTest, EachJoinsItsListsUnderItsConditionAndLeavesThemAtDeactivation) {
  const GameObjectHandle flown = MakeShip("Flown", true);
  const GameObjectHandle remote = MakeShip("Remote", false);
  using Slot = std::function<const UpdateSlot&(const GameObjectHandle&)>;
  const struct {
    const char* what;
    // The lambdas spell out their reference return type because a deduced one would return a copy
    // of the slot, and the state read later must be that of the component itself.
    Slot slot;
    bool onRemote;  // joins on a ship flown elsewhere too
  } cases[] = {
      {"situation, first list",
       [](const GameObjectHandle& s) -> const UpdateSlot& {
         return static_cast<SituationAssessment*>(s.GetInterface<ISituationAssessment>())->frameSlot_;
       },
       true},
      {"situation, second list",
       [](const GameObjectHandle& s) -> const UpdateSlot& {
         return static_cast<SituationAssessment*>(s.GetInterface<ISituationAssessment>())->clockSlot_;
       },
       true},
      {"threat",
       [](const GameObjectHandle& s) -> const UpdateSlot& {
         return static_cast<ThreatAssessment*>(s.GetInterface<IThreatAssessment>())->slot_;
       },
       true},
      {"avoidance",
       [](const GameObjectHandle& s) -> const UpdateSlot& {
         return static_cast<ObstacleAvoidance*>(s.GetInterface<IObstacleAvoidance>())->slot_;
       },
       true},
      {"fire control",
       [](const GameObjectHandle& s) -> const UpdateSlot& {
         return static_cast<AIFireControl*>(s.GetInterface<IAIFireControl>())->slot_;
       },
       false},
      {"countermeasures",
       [](const GameObjectHandle& s) -> const UpdateSlot& {
         return static_cast<CountermeasureController*>(s.GetInterfacePlain<ICountermeasureController>())->slot_;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(c.slot(flown).slot.GetState(), SubscriberSlot::kNone);
    // Both sides are booleans, so this fails in either direction: when a component is missing from
    // the remote ship, and when one joins there that should stay out.
    EXPECT_EQ(c.slot(remote).slot.GetState() != SubscriberSlot::kNone, c.onRemote);
  }
  // Six slots on the flown ship plus four on the remote one, where fire control and
  // countermeasures stay out: 6 + 4 = 10.
  EXPECT_EQ(Entries(), 10u);
  // The ships have nothing else to read: every update runs on null
  // interfaces.
  for (int i = 0; i < 3; ++i) Frame(0.5f);

  // Deactivation does not destroy the ships, so the handles and the lambdas above can still reach
  // the components to read their slots.
  GameObject::FromHandle(flown)->Deactivate();
  GameObject::FromHandle(remote)->Deactivate();
  // The slots must be free straight after Deactivate(), before another pass of the hub has run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.slot(flown).slot.GetState(), SubscriberSlot::kNone);
    EXPECT_EQ(c.slot(remote).slot.GetState(), SubscriberSlot::kNone);
  }
  Frame(0.5f);  // the pass compacts the emptied cells
  EXPECT_EQ(Entries(), 0u);
}

}  // namespace ai_components_test
