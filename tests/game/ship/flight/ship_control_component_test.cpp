// The ship control component on ship objects: a ship from its template
// gets its control block and passes readiness, the settings bytes and a
// short block, naming by the owner's generator, the local-player test and
// the announcement of the ship to its pilot's character; the debug rows
// of the control channels.
#include "game/ship/flight/ship_control_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "engine/devtools/debug_message_service.h"
#include "engine/objects/game_object.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

using ship_test::Neighbour;
using ship_test::NeighbourData;

struct ControlSettings {
  uint8_t bytes[10] = {};
};

class ShipControlTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipControl::gShortSettingsReported = false;
  }
  // A ship of a control component with the settings block (bytes long) and
  // a neighbour answering what `neighbour` says.
  GameObjectHandle MakeShip(const void* settings, uint32_t bytes, const NeighbourData& neighbour = {}) {
    neighbours_.push_back(neighbour);
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Neighbour::kClassName), &neighbours_.back(), sizeof(NeighbourData)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl"), settings, bytes));
    return MakeLive(prototype);
  }
  GameObjectHandle MakePilot(bool character) {
    neighbours_.push_back(NeighbourData{false, false, character});
    ObjectPrototype& prototype = NewPrototype("Pilot");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Neighbour::kClassName), &neighbours_.back(), sizeof(NeighbourData)));
    return MakeLive(prototype);
  }
  std::deque<NeighbourData> neighbours_;
};

TEST_F(ShipControlTest, AShipFromItsTemplateHasItsBlockAndGoesLive) {
  ControlSettings settings;
  GameObjectHandle ship = MakeShip(&settings, sizeof settings);
  ASSERT_TRUE(ship.IsLive());
  IShipControl* control = ship.GetInterface<IShipControl>();
  ASSERT_NE(control, nullptr);
  EXPECT_NE(ship.GetInterface<IShipControllable>(), nullptr);
  EXPECT_EQ(control->state, 2);  // the flight mode
  EXPECT_TRUE(control->owned);   // flown by an AI until told otherwise
  for (const oVector4& demand : control->controls) EXPECT_EQ(demand.x(), 0.0f);
}

TEST_F(ShipControlTest, SettingsBytesSetTheTwoStartingFlags) {
  struct Case {
    uint8_t second, start;
    uint32_t bytes;
    bool secondFlag, startFlag;
  };
  const Case cases[] = {
      {0, 0, 10, false, false}, {1, 0, 10, true, false},
      {0, 7, 10, false, true},  {1, 1, 9, false, false},  // shorter than its last field: the defaults
      {1, 1, 0, false, false},
  };
  for (const Case& c : cases) {
    ControlSettings settings;
    settings.bytes[8] = c.second;
    settings.bytes[9] = c.start;
    GameObjectHandle ship = MakeShip(&settings, c.bytes);
    IShipControl* control = ship.GetInterface<IShipControl>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->identityFlag, c.secondFlag) << c.bytes;
    EXPECT_EQ(control->startFlag, c.startFlag) << c.bytes;
  }
  EXPECT_TRUE(ShipControl::gShortSettingsReported.load());
  // Without a block at all: the defaults, silently.
  ShipControl::gShortSettingsReported = false;
  GameObjectHandle bare = MakeShip(nullptr, 0);
  EXPECT_FALSE(bare.GetInterface<IShipControl>()->startFlag);
  EXPECT_FALSE(ShipControl::gShortSettingsReported.load());
}

TEST_F(ShipControlTest, AnUnnamedShipIsNamedForItsPilot) {
  ControlSettings settings;
  GameObjectHandle named = MakeShip(&settings, sizeof settings, NeighbourData{true, false, false});
  EXPECT_STREQ(named.GetInterface<IShipControl>()->shipName.Text(), "Generated Name");
  EXPECT_EQ(ComponentOf<Neighbour>(named)->nameKeys, std::vector<std::string>{"Pilot"});
  // Without a generator the name stays empty.
  GameObjectHandle unnamed = MakeShip(&settings, sizeof settings);
  EXPECT_EQ(unnamed.GetInterface<IShipControl>()->shipName.Length(), 0u);
}

TEST_F(ShipControlTest, TheLocalPlayerPilotsOnlyWhenThePilotIsItsCharacter) {
  ControlSettings settings;
  GameObjectHandle character = MakePilot(false);
  GameObjectHandle other = MakePilot(false);
  GameObjectHandle ship = MakeShip(&settings, sizeof settings, NeighbourData{false, true, false});
  IShipControl* control = ship.GetInterface<IShipControl>();
  Neighbour* player = ComponentOf<Neighbour>(ship);
  struct Case {
    GameObjectHandle local, pilot;
    bool expected;
  };
  const Case cases[] = {
      {character, GameObjectHandle(), false},  // no pilot
      {GameObjectHandle(), GameObjectHandle(), false},
      {character, other, false},
      {character, character, true},
  };
  for (const Case& c : cases) {
    player->localCharacter = c.local;
    control->pilot = c.pilot;
    EXPECT_EQ(control->IsPilotedByLocalPlayer(), c.expected);
  }
  // No local player service: never.
  GameObjectHandle alone = MakeShip(&settings, sizeof settings);
  alone.GetInterface<IShipControl>()->pilot = character;
  EXPECT_FALSE(alone.GetInterface<IShipControl>()->IsPilotedByLocalPlayer());
}

TEST_F(ShipControlTest, ReceivedIdentityAnnouncesTheShipToAPlayerPilotOnce) {
  ControlSettings settings;
  GameObjectHandle playerPilot = MakePilot(true);
  GameObjectHandle plainPilot = MakePilot(false);
  GameObjectHandle ship = MakeShip(&settings, sizeof settings);
  auto* component = ComponentOf<ShipControl>(ship);
  ASSERT_NE(component, nullptr);

  // A pilot without a player character: not yet, tried again next time.
  component->owned = false;
  component->pilot = plainPilot;
  component->OnVariablesReceived();
  EXPECT_FALSE(component->IdentityAnnounced());

  component->pilot = playerPilot;
  component->OnVariablesReceived();
  component->OnVariablesReceived();
  EXPECT_TRUE(component->IdentityAnnounced());
  EXPECT_EQ(ComponentOf<Neighbour>(playerPilot)->ships, std::vector<GameObjectHandle>{ship});

  // An AI-piloted ship never tells the pilot.
  GameObjectHandle aiShip = MakeShip(&settings, sizeof settings);
  auto* ai = ComponentOf<ShipControl>(aiShip);
  ai->pilot = playerPilot;
  ai->OnVariablesReceived();
  EXPECT_TRUE(ai->IdentityAnnounced());
  EXPECT_EQ(ComponentOf<Neighbour>(playerPilot)->ships.size(), 1u);
}

}  // namespace

namespace {

// The seven debug rows take their channel names and size 4 when the ship
// goes live; only "Fire" joins the ship's debug root 0 under
// "ControlInputs", and it leaves the root when the ship is deactivated. A
// ship without the service names its rows all the same.
TEST_F(ShipControlTest, TheFireRowJoinsTheShipsDebugRootWhileTheShipIsActive) {
  RegisterDebugMessageTypes();
  ObjectPrototype& prototype = NewPrototype("DebuggedShip");
  EXPECT_TRUE(prototype.AddComponentByKey(DebugMessageService::kClassKey));
  EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
  GameObjectHandle ship = MakeLive(prototype);
  GameObjectHandle plain = MakeShip(nullptr, 0);
  auto* control = ComponentOf<ShipControl>(ship);
  auto* plainControl = ComponentOf<ShipControl>(plain);
  ASSERT_NE(control, nullptr);
  ASSERT_NE(plainControl, nullptr);
  const char* const names[] = {"Thrust R", "Thrust U", "Thrust F", "Yaw", "Pitch", "Roll", "Fire"};
  for (uint32_t i = 0; i < 7; ++i) {
    for (const ShipControl* c : {control, plainControl}) {
      const DebugLabelValueRow* node = c->DebugNode(i);
      ASSERT_NE(node, nullptr);
      EXPECT_STREQ(node->Label()->text.Text(), names[i]);
      EXPECT_EQ(node->Label()->size, 4.0f);
      EXPECT_EQ(node->Box()->height, 4.0f);
      EXPECT_EQ(node->Parent() != nullptr, c == control && i == 6) << names[i];
    }
  }
  DebugRef<DebugLayoutNode> root = ship.GetInterface<IDebugMessages>()->GetRoot(0);
  const auto* group = root->FindGroup("ControlInputs");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->size(), 1u);
  EXPECT_EQ((*group)[0].Get(), control->DebugNode(6));

  GameObject::FromHandle(ship)->Deactivate();
  EXPECT_TRUE(root->FindGroup("ControlInputs")->empty());
  EXPECT_EQ(control->DebugNode(6)->Parent(), nullptr);
  EXPECT_EQ(control->DebugNode(6)->ReferenceCount(), 1);  // the component's own
  ship.KillObject(0);
  plain.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  UnregisterDebugMessageTypes();
}

}  // namespace
