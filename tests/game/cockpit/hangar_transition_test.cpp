// The hangar transition on real objects: the player's ship handed over
// through its control block, and the wait for the ship's hangar object.
#include "game/cockpit/hangar_transition_activity.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/interfaces/cockpit_focus.h"
#include "game/interfaces/player_manager.h"
#include "tests/engine/objects/object_fixture.h"

namespace hangar_transition_test {
namespace {

// A ship with a control block and, for the status class, a ship status
// naming its hangar object.
class ControlShip : public ComponentBase, public IShipControl {
 public:
  ControlShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Passes the clearing flag straight through, so one method serves both directions of
  // registration.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
};

class StatusShip final : public ControlShip, public IShipStatus {
 public:
  // Static because the prototype makes the component and the test holds no pointer to it. The
  // value is therefore shared by every StatusShip and has to be set before the activity asks for
  // it.
  static GameObjectHandle hangar;
  StatusShip(GameObject* owner, const void* data) : ControlShip(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Without the base call the ship would offer its status but no control block, and
    // TransitionState would read 0xFF for it.
    ControlShip::RegisterInterfaces(registry, clearing);
    RegisterInterface<IShipStatus>(registry, this, clearing);
  }
  int32_t GetStatusState() const override { return 1; }
  bool IsServicesSuppressed() const override { return false; }
  void SetServicesFocus(bool) override {}
  void SetPanelsVisible(bool) override {}
  void ActivateStationServices(int32_t) override {}
  GameObjectHandle GetHangarObject() const override { return hangar; }
};
GameObjectHandle StatusShip::hangar;

class Players final : public IPlayerManager {
 public:
  GameObjectHandle GetLocalPlayerShip() const override { return ship; }
  GameObjectHandle ship;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // With withPlayers false the lookup gives null, which is how the "no player manager" row is
    // made. The const_cast is needed because the lookup is const while its result is a mutable
    // pointer.
    return withPlayers && id == InterfaceIdFor<IPlayerManager>() ? const_cast<Players*>(&players) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  Players players;
  bool withPlayers = true;
};

class HangarTransitionTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ShipActivityModule::StartUp();
  }
  void TearDown() override {
    // The static handle outlives the fixture, so it is cleared before the world is torn down.
    // Otherwise the next test would begin with a handle from this one.
    StatusShip::hangar = GameObjectHandle();
    ShipActivityModule::ShutDown();
    ObjectWorld::TearDown();
  }
  // Makes an object with a single component, using className both for the prototype and for the
  // component type, so it must be one of the two names registered below. The one zero word matches
  // the data size of 4 given there. With live false the object is created but never told to go
  // live.
  GameObjectHandle Object(const char* className, bool live) {
    ObjectPrototype& prototype = Prototype(className, {});
    const uint32_t none = 0;
    EXPECT_TRUE(prototype.AddComponent(className, &none, sizeof(none)));
    GameObjectHandle object = Create(prototype);
    if (live) {
      GameObject::FromHandle(object)->GoLive();
      // GoLive does not finish at once, so world passes are run until the handle reports live.
      PassUntil([&] { return object.IsLive(); });
      EXPECT_TRUE(object.IsLive());
    }
    return object;
  }
  // 0xFF means no control block could be reached, which covers both a null handle and a ship that
  // has not gone live. It differs from the 0 of an untouched block and the 4 of a ship handed
  // over.
  static uint8_t TransitionState(const GameObjectHandle& ship) {
    auto* control = ship.GetInterface<IShipControl>();
    return control != nullptr ? control->transitionState : 0xFF;
  }

  // As fixture members these types are registered before SetUp runs and stay until after TearDown,
  // so they outlast the objects made from them.
  ComponentType<ControlShip> controlType_{"StandInHangarControlShip", 4};
  ComponentType<StatusShip> statusType_{"StandInHangarStatusShip", 4};
  Owner owner_;
};

TEST_F(HangarTransitionTest, ThePlayersShipIsHandedOverAndWaitsForItsHangar) {
  enum Hangar { kNone, kMade, kLive };
  struct Case {
    const char* what;
    bool players;
    const char* shipClass;  // null: the player flies no ship
    bool shipLive;
    Hangar hangar;
    uint8_t state;  // the control block's afterwards (0xFF: no block to read)
    bool blocking;
  };
  // Two rules are crossed here. The state becomes 4 whenever the player's ship has a reachable
  // control block, with or without a status. Blocking also needs a ship status: with one, a null
  // hangar handle still counts as waiting, and only a live hangar ends it.
  const Case cases[] = {
      {"no player manager", false, "StandInHangarStatusShip", true, kNone, 0, false},
      {"no ship", true, nullptr, true, kNone, 0xFF, false},
      {"ship not going live yet", true, "StandInHangarStatusShip", false, kNone, 0xFF, false},
      {"no ship status", true, "StandInHangarControlShip", true, kNone, 4, false},
      {"no hangar", true, "StandInHangarStatusShip", true, kNone, 4, true},
      {"hangar not live", true, "StandInHangarStatusShip", true, kMade, 4, true},
      {"hangar live", true, "StandInHangarStatusShip", true, kLive, 4, false},
  };
  for (const Case& c : cases) {
    const GameObjectHandle ship = c.shipClass != nullptr ? Object(c.shipClass, c.shipLive) : GameObjectHandle();
    // The hangar is an ordinary control ship, since the wait depends only on whether the object is
    // live.
    StatusShip::hangar = c.hangar == kNone ? GameObjectHandle() : Object("StandInHangarControlShip", c.hangar == kLive);
    owner_.withPlayers = c.players;
    // The owner has to be complete before StartAll, which is where the ship is handed over.
    owner_.players.ship = ship;
    const uint32_t block[1] = {HangarTransitionActivity::kClassKey};
    Activity* a = FindActivityFactory(HangarTransitionActivity::kClassKey)->Create(&owner_, block, 1);
    ASSERT_NE(a, nullptr);
    a->StartAll();
    EXPECT_EQ(TransitionState(ship), c.state) << c.what;
    EXPECT_EQ(a->IsBlocking(), c.blocking) << c.what;
    a->StopAll();
    a->Destroy();
  }
}

TEST_F(HangarTransitionTest, TheWaitEndsOnceTheHangarGoesLiveOrTheShipGoes) {
  const GameObjectHandle ship = Object("StandInHangarStatusShip", true);
  const GameObjectHandle hangar = Object("StandInHangarControlShip", false);
  // The hangar exists but has not been told to go live, so the wait begins in the blocking state.
  StatusShip::hangar = hangar;
  owner_.players.ship = ship;
  const uint32_t block[1] = {HangarTransitionActivity::kClassKey};
  Activity* a = FindActivityFactory(HangarTransitionActivity::kClassKey)->Create(&owner_, block, 1);
  a->StartAll();
  EXPECT_TRUE(a->IsBlocking());
  GameObject::FromHandle(hangar)->GoLive();
  PassUntil([&] { return hangar.IsLive(); });
  EXPECT_FALSE(a->IsBlocking());
  // The player's ship changing afterwards does not matter: the remembered
  // one is asked.
  StatusShip::hangar = GameObjectHandle();
  owner_.players.ship = GameObjectHandle();
  // If the activity looked up the player's ship again it would now find none and stop blocking, as
  // in the "no ship" row. Still blocking shows that it asks the ship it remembered, whose hangar
  // handle is now null.
  EXPECT_TRUE(a->IsBlocking());
  ship.KillObject(0);
  // The kill takes effect over later passes, so the check waits until the ship has left the live
  // states. With the remembered ship gone there is nothing left to wait for.
  PassUntil([&] { return !ship.IsGoingLiveOrLater(); });
  EXPECT_FALSE(a->IsBlocking());
  a->StopAll();
  a->Destroy();
}

}  // namespace
}  // namespace hangar_transition_test
