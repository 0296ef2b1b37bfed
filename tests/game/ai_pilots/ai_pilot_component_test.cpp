#include "game/ai_pilots/ai_pilot_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"

#include "game/ai_pilots/ai_module.h"
#include "game/interfaces/piloted_ship.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/factions/recording_faction_member.h"

// The ship's unit, as a component of the same object.
class PilotComponentTestUnit final : public ComponentBase, public IUnitController {
 public:
  static constexpr const char* kClassName = "PilotComponentTestUnit";
  PilotComponentTestUnit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  // The state and duty calls do nothing; only the link to the pilot matters to these tests.
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  // Stores the bare pointer without owning it, so the test sees exactly what the component handed
  // over.
  void SetPilot(IAIPilot* p) override { pilot = p; }
  void ClearPilot() override { pilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  IAIPilot* pilot = nullptr;
};

// The location the pilot's ship is in and the ship's faction, as one
// component of the same object: what the pilot registers and the neutral
// flag it sets.
class PilotComponentTestSurroundings final : public ComponentBase,
                                             public ISpaceLocationAdmin,
                                             public RecordingFactionMember {
 public:
  PilotComponentTestSurroundings(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // One component answers for both interfaces, so a single cast from either gives access to all
    // the recorded calls.
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
  }
  bool IsFixed() const override { return true; }
  // Every call is kept, duplicates included. Comparing with a list of one handle therefore also
  // proves that the object was registered only once.
  void RegisterObject(const GameObjectHandle& object) override { registered.push_back(object); }
  void UnregisterObject(const GameObjectHandle& object) override { unregistered.push_back(object); }
  void SetNeutral(bool neutral) override { neutralFlags.push_back(neutral); }
  std::vector<GameObjectHandle> registered;
  std::vector<GameObjectHandle> unregistered;
  // A history and not just the last value, so a test can tell a repeated setting from none at all.
  std::vector<bool> neutralFlags;
};

class AIPilotComponentTest : public object_test::ObjectWorld {
 protected:
  // The types outlive the objects, which the world's teardown dismantles.
  void SetUp() override {
    AIModule::Startup();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    AIModule::Shutdown();
  }
  // Members of the fixture, so both types exist before SetUp runs and until after TearDown has
  // finished.
  ComponentType<PilotComponentTestUnit> unitType_{"PilotComponentTestUnit", 2};
  ComponentType<PilotComponentTestSurroundings> surroundingsType_{"PilotComponentTestSurroundings", 2};
};

TEST_F(AIPilotComponentTest, ThePilotJoinsItsLocationWhileActiveAndSetsTheFactionsNeutralFlagByItsChatter) {
  const AIPilotData data = {{0, 0}, Ptr32<const char>(), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  ObjectPrototype& prototype = Prototype("AIPilot", {});
  ASSERT_TRUE(prototype.AddComponent("PilotComponentTestSurroundings"));
  ASSERT_TRUE(prototype.AddComponent("AIPilot", &data, sizeof data));
  const GameObjectHandle pilotObject = Create(prototype);
  GameObject* object = GameObject::FromHandle(pilotObject);
  object->GoLive();
  PassUntil([&] { return pilotObject.IsLive(); });
  ASSERT_TRUE(pilotObject.IsLive());
  auto* surroundings = static_cast<PilotComponentTestSurroundings*>(pilotObject.GetInterface<ISpaceLocationAdmin>());
  ASSERT_NE(surroundings, nullptr);
  // A new pilot's chatter is lawful: the ship is not neutral.
  EXPECT_EQ(surroundings->registered, std::vector<GameObjectHandle>{pilotObject});
  EXPECT_EQ(surroundings->neutralFlags, std::vector<bool>{false});
  object->Deactivate();
  EXPECT_EQ(surroundings->unregistered, std::vector<GameObjectHandle>{pilotObject});

  // A trader's chatter is not lawful: the next activation makes it neutral.
  pilotObject.GetInterfacePlain<IAIPilot>()->SetDefaultState("Trader Cruise", true);
  // Calls the activation step directly, without taking the object through GoLive again. The cast
  // goes from the interface down to the component, which is where OnActivated is reached.
  static_cast<AIPilotComponent*>(pilotObject.GetInterfacePlain<IPilotedShip>())->OnActivated();
  // The first entry is from going live and the second from the call above, so the chatter is
  // looked at anew on each activation.
  EXPECT_EQ(surroundings->neutralFlags, (std::vector<bool>{false, true}));
}

TEST_F(AIPilotComponentTest, APilotObjectOffersItsPilotAndRegistersItWithTheUnitWhileActive) {
  {
    // The first pair of floats is the range that the skill is spread over.
    const AIPilotData data = {{0, 0}, Ptr32<const char>(), 10.0f, 30.0f, 2.0f, 4.0f, -1.0f, 1.0f};
    ObjectPrototype& prototype = Prototype("AIPilot", {});
    ASSERT_TRUE(prototype.AddComponent("PilotComponentTestUnit"));
    ASSERT_TRUE(prototype.AddComponent("AIPilot", &data, sizeof data));
    GameObjectHandle pilotObject = Create(prototype);
    GameObject::FromHandle(pilotObject)->GoLive();
    PassUntil([&] { return pilotObject.IsLive(); });
    ASSERT_TRUE(pilotObject.IsLive());
    IAIPilot* pilot = pilotObject.GetInterface<IAIPilot>();
    ASSERT_NE(pilot, nullptr);
    IUnitController* unit = pilotObject.GetInterface<IUnitController>();
    ASSERT_NE(unit, nullptr);
    // The unit's pointer starts as null, so this shows that going live set it. Without this check,
    // the null expected after deactivation would prove nothing.
    EXPECT_EQ(unit->GetPilot(), pilot);
    pilot->SetSkill(0.5f);
    // A skill of 0.5 lands halfway: 10 + 0.5 * (30 - 10) = 20.
    EXPECT_FLOAT_EQ(pilot->GetSkillScaled(), 20.0f);  // the record's 10 to 30
    GameObjectHandle own;
    pilot->GetPilotObject(&own);
    EXPECT_EQ(own, pilotObject);
    // The object is deactivated but not destroyed, so the unit can still be asked through the
    // pointer fetched earlier.
    GameObject::FromHandle(pilotObject)->Deactivate();
    EXPECT_EQ(unit->GetPilot(), nullptr);
  }
}

TEST_F(AIPilotComponentTest, ThePilotsSixFieldsAreReplicatedInOrderAndAChangeMarksTheObjectDirty) {
  const AIPilotData data = {{0, 0}, Ptr32<const char>(), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  ObjectPrototype& prototype = Prototype("AIPilot", {});
  ASSERT_TRUE(prototype.AddComponent("AIPilot", &data, sizeof data));
  GameObjectHandle pilotObject = Create(prototype);
  GameObject* object = GameObject::FromHandle(pilotObject);
  ASSERT_NE(object, nullptr);
  object->GoLive();
  PassUntil([&] { return pilotObject.IsLive(); });
  IAIPilot* pilot = pilotObject.GetInterfacePlain<IAIPilot>();
  ASSERT_NE(pilot, nullptr);
  const std::vector<MessageDispatcher::Variable>& variables = object->Dispatcher().Variables();
  // Has to stop the test when there are fewer than six variables, because the unsigned subtraction
  // below would wrap round to a huge index.
  ASSERT_GE(variables.size(), 6u);
  // Counts back from the end, so variables registered earlier on the same object do not matter. It
  // relies on the pilot's six being the last ones registered.
  const size_t first = variables.size() - 6;
  // Handles, texts, a handle, a text: the kinds of the first and the third.
  const bool handle[] = {true, true, false, false, true, false};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(variables[first + i].kind, variables[handle[i] ? first : first + 2].kind);
  }
  // Without this the loop would also pass if all six fields were of one kind.
  EXPECT_NE(variables[first].kind, variables[first + 2].kind);
  // Comparing addresses shows that the variables refer to the pilot's own fields and not to copies
  // of them.
  EXPECT_EQ(variables[first].address, static_cast<const void*>(&pilot->CreatorStationRef()));
  EXPECT_EQ(variables[first + 1].address, static_cast<const void*>(&pilot->ShipRef()));
  EXPECT_EQ(variables[first + 5].address, static_cast<const void*>(&pilot->RoleRef()));

  // Creation and going live may already have left marks, so the later checks count from here.
  const uint32_t before = object->DirtyMarks();
  pilot->SetRole("Trader");
  EXPECT_EQ(object->DirtyMarks(), before + 1);
  pilot->SetRole("Trader");  // the same value: nothing
  EXPECT_EQ(object->DirtyMarks(), before + 1);
  pilot->SetDefaultState("Police Cruise", true);  // the state and the chatter table
  // Two fields change in this one call, which takes the count from 1 to 3.
  EXPECT_EQ(object->DirtyMarks(), before + 3);

  // The pilot object also answers the ship it flies.
  const IPilotedShip* piloted = pilotObject.GetInterfacePlain<IPilotedShip>();
  ASSERT_NE(piloted, nullptr);
  EXPECT_FALSE(piloted->GetPilotedShip().IsSet());
  // Any handle that is set will do as the ship, so the pilot's own object is used. The change adds
  // the fourth mark.
  pilot->SetShip(pilotObject);
  EXPECT_TRUE(piloted->GetPilotedShip() == pilotObject);
  EXPECT_EQ(object->DirtyMarks(), before + 4);
}
