/*
 * Runs pilot creation against a small object world and checks the pilot that results. The fixture
 * plays the spawner, the game flow and the session map at once, so a call to CreatePilotForShip
 * comes back into it and leaves its traces in made_, shared_ and lastMade_. The tests build a
 * context object and a ship, make the call, then read the new pilot through PilotOf. The last test
 * enters through PilotCreationHandler instead, with a packed record in the resource arena.
 */
#include "game/ai_pilots/pilot_creation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/setup_handler.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

// The ship's parts the pilot's making reads: the control block (owned
// unless the data byte is 1), the unit and the parameter table.
class CreationShip final : public ComponentBase, public IShipControl, public IUnitController {
 public:
  static constexpr const char* kClassName = "CreationShip";
  CreationShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Data must point to at least one byte, which Made supplies. Byte 1 gives a ship that is not
    // owned, the kind the tests use as the player's; 0 gives a computer ship.
    owned = *static_cast<const uint8_t*>(data) != 1;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    // The table is registered as a member, not as this, so a test can read back through the ship
    // what pilot creation wrote into it.
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot_; }
  void SetPilot(IAIPilot* p) override { pilot_ = p; }
  void ClearPilot() override { pilot_ = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }

  GenericParamTable table;

 private:
  // A plain pointer that does not keep the pilot alive; whoever sets it must clear it before the
  // pilot object goes.
  IAIPilot* pilot_ = nullptr;
};

// The pilot object's parts: a pilot and a group that records its leader.
class CreationPilot final : public ComponentBase, public IGroupController {
 public:
  static constexpr const char* kClassName = "CreationPilot";
  CreationPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAIPilot>(registry, &pilot, clearing);
    RegisterInterface<IGroupController>(registry, this, clearing);
  }
  const GroupMemberSet& GetMembers() const override { return members_; }
  // Keeps the handle so that a test can compare the leader with the ship the pilot was made for.
  void SetLeader(const GameObjectHandle& ship) override { leader = ship; }

  // Lives inside the component, so a pointer to it is good only while the pilot object exists.
  AIPilot pilot{nullptr};
  GameObjectHandle leader;

 private:
  GroupMemberSet members_;
};

// A context object in supercruise space.
class CreationSupercruise final : public ComponentBase, public ISupercruise {
 public:
  static constexpr const char* kClassName = "CreationSupercruise";
  CreationSupercruise(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  bool IsSupercruising() const override { return true; }
};

// The fixture registers itself under three interfaces in the global registry, which is how the
// code under test reaches it. Tests that make several calls clear made_ between them or count on
// its running total.
class PilotCreationTest : public object_test::ObjectWorld,
                          public IPrototypeSpawner,
                          public IMainGameFlow,
                          public ISessionMap {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Paired with ReleaseGlobal in TearDown, which comes after the world's own teardown so that
    // symbols outlast the objects.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    global_.Register(InterfaceIdOf<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    global_.Register(InterfaceIdOf<IMainGameFlow>(), static_cast<IMainGameFlow*>(this));
    global_.Register(InterfaceIdOf<ISessionMap>(), static_cast<ISessionMap*>(this));
    // Both prototypes must exist before the first CreateObject call, which dereferences one of
    // them.
    pilotPrototype_ = &Made("AIPilot", "CreationPilot", 0);
    playerPrototype_ = &Made("PlayerPilot", "CreationPilot", 0);
  }
  void TearDown() override {
    // The handles are dropped while the world that made their objects still stands.
    made_.clear();
    shared_.clear();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  ObjectPrototype& Made(const char* name, const char* className, uint8_t byte) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(className, &byte, 1));
    // The vector holds pointers, so this reference stays good when later calls make it grow.
    return *prototypes_.back();
  }
  GameObjectHandle Live(const char* name, const char* className, uint8_t byte) {
    GameObjectHandle object = Create(Made(name, className, byte));
    GameObject::FromHandle(object)->GoLive();
    // Going live takes passes of the world to complete, so the object is not ready straight after
    // GoLive.
    PassUntil([&] { return object.IsFullyLive(); });
    EXPECT_TRUE(object.IsFullyLive());
    return object;
  }
  CreationPilot* PilotOf(const GameObjectHandle& pilot) {
    // The cast is valid only for objects made from CreationPilot, which registers itself under
    // this interface. A null interface stays null through the cast.
    return static_cast<CreationPilot*>(pilot.GetInterfacePlain<IGroupController>());
  }

  // The spawner, the flow and the session map.
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    // Forwarded so that both ways of spawning leave the same record.
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    // Name and sharing go into one string, such as "AIPilot local", so a single comparison checks
    // both.
    made_.push_back(std::string(name) + (localOnly ? " local" : " shared"));
    // Any name other than "AIPilot" gets the player's prototype; the made_ entry is what shows the
    // exact name asked for.
    const ObjectPrototype* prototype = std::string(name) == "AIPilot" ? pilotPrototype_ : playerPrototype_;
    const GameObjectHandle object = Create(*prototype, parent);
    lastMade_ = object;
    return object;
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  bool KeepsStartPosition() const override { return false; }
  // The tests switch this between pilots made local (false) and a player pilot made shared (true).
  bool GetStoredFlag() const override { return storedFlag_; }
  void AddObjectToAll(const GameObjectHandle& object) override { shared_.push_back(object); }

  const ObjectPrototype* pilotPrototype_ = nullptr;
  const ObjectPrototype* playerPrototype_ = nullptr;
  std::vector<std::string> made_;
  std::vector<GameObjectHandle> shared_;
  GameObjectHandle lastMade_;
  bool storedFlag_ = false;
  // These names must match the class names given to Made. As members they are constructed before
  // SetUp builds its prototypes.
  ComponentType<CreationShip> shipType_{"CreationShip", 8};
  ComponentType<CreationPilot> pilotType_{"CreationPilot", 8};
  ComponentType<CreationSupercruise> supercruiseType_{"CreationSupercruise", 4};
};

TEST_F(PilotCreationTest, AComputerPilotGetsItsShipRoleDefaultStateSkillAndGroupAndGoesLive) {
  struct Case {
    const char* role;
    bool supercruise;
    const char* state;
    const char* chatter;
    bool lawful;
  };
  // The state depends on role and context together: a Trader gets "Cruise" and no chatter table in
  // supercruise, but "Trader" and its own table elsewhere.
  const Case cases[] = {
      {"Police Patrol", true, "Police Cruise", "chattergenericpolice", true},
      {"Trader", true, "Cruise", "", false},
      {"Trader", false, "Trader", "chattergenerictrader", false},
      {"Pirate Raider", false, "Pirate Raider", "chattergenericpirate", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + (c.supercruise ? " in supercruise" : ""));
    // CreationShip does not register ISupercruise, so it serves as a context outside supercruise.
    const GameObjectHandle context =
        c.supercruise ? Live("Context", "CreationSupercruise", 0) : Live("Context", "CreationShip", 0);
    const GameObjectHandle ship = Live("Ship", "CreationShip", 0);
    PilotSpawnInfo info;
    info.role = c.role;
    // The spreads are left at their defaults, and the rolled values are expected to equal the
    // bases.
    info.skillBase = 0.5f;
    info.temperamentBase = 0.25f;
    CreatePilotForShip(GameObject::FromHandle(context), ship, info);
    // Both lists are emptied at the end of each case, so a size of one counts this case alone.
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(made_.back(), "AIPilot local");
    const GameObjectHandle pilot = lastMade_;
    ASSERT_TRUE(pilot.IsSet());
    EXPECT_TRUE(GameObject::ParentHandleOf(pilot) == ship);
    ASSERT_EQ(shared_.size(), 1u);
    // The pilot is made local, yet it must still be handed to the session map, once.
    EXPECT_TRUE(shared_.back() == pilot);
    EXPECT_TRUE(ship.GetInterface<IShipControl>()->shipOwner == pilot);
    CreationPilot* parts = PilotOf(pilot);
    ASSERT_NE(parts, nullptr);
    const AIPilot& ai = parts->pilot;
    EXPECT_TRUE(ai.ShipRef() == ship);
    EXPECT_STREQ(ai.GetDefaultState().Text(), c.state);
    EXPECT_STREQ(ai.GetChatterTable().Text(), c.chatter);
    // Lawfulness is checked only where a chatter table is expected, so the Trader in supercruise
    // skips it.
    if (c.chatter[0] != '\0') {
      EXPECT_EQ(ai.IsLawEnforcement(), c.lawful);
    }
    EXPECT_STREQ(ai.RoleRef().Text(), c.role);
    EXPECT_FLOAT_EQ(ai.GetSkill(), 0.5f);
    EXPECT_FLOAT_EQ(ai.GetTemperament(), 0.25f);
    // The skill is also written to the ship's parameter table, under this key.
    EXPECT_FLOAT_EQ(*ship.GetInterface<GenericParamTable>()->GetOrInsertFloat("AIPilot:Skill"), 0.5f);
    EXPECT_TRUE(parts->leader == ship);
    // Nothing here calls GoLive on the pilot, so reaching this state shows that creation did.
    PassUntil([&] { return pilot.IsFullyLive(); });
    EXPECT_TRUE(pilot.IsFullyLive());
    made_.clear();
    shared_.clear();
  }
}

TEST_F(PilotCreationTest, TheRolledSkillNeverExceedsOne) {
  const GameObjectHandle context = Live("Context", "CreationShip", 0);
  PilotSpawnInfo info;
  info.role = "Miner";
  info.skillBase = 0.95f;
  // Added in full, the spread would take the skill from 0.95 to 1.15, so high rolls must be held
  // at 1. The temperament runs from 0 up to, but not including, 1.
  info.skillSpread = 0.2f;
  info.temperamentBase = 0.0f;
  info.temperamentSpread = 1.0f;
  // The values are rolled, so one ship would prove little; twenty give the limit a fair chance to
  // be reached.
  for (int i = 0; i < 20; ++i) {
    // The ship is not taken live here, and creation works on it all the same.
    const GameObjectHandle ship = Create(Made("Ship", "CreationShip", 0));
    CreatePilotForShip(GameObject::FromHandle(context), ship, info);
    const AIPilot& ai = PilotOf(lastMade_)->pilot;
    EXPECT_GE(ai.GetSkill(), 0.95f);
    EXPECT_LE(ai.GetSkill(), 1.0f);
    EXPECT_GE(ai.GetTemperament(), 0.0f);
    EXPECT_LT(ai.GetTemperament(), 1.0f);
  }
}

TEST_F(PilotCreationTest, AComputerShipKeepsItsPilotWhileAPlayerShipGetsANewOneEveryTime) {
  const GameObjectHandle context = Live("Context", "CreationShip", 0);
  const GameObjectHandle npc = Live("Ship", "CreationShip", 0);
  // Byte 1 makes this ship not owned, which is what sets it apart from the one above.
  const GameObjectHandle player = Live("Player", "CreationShip", 1);
  PilotSpawnInfo info;
  info.role = "Trader";
  CreatePilotForShip(GameObject::FromHandle(context), npc, info);
  ASSERT_EQ(made_.size(), 1u);
  // The unit now has a pilot: a second call makes none.
  npc.GetInterface<IUnitController>()->SetPilot(&PilotOf(lastMade_)->pilot);
  CreatePilotForShip(GameObject::FromHandle(context), npc, info);
  EXPECT_EQ(made_.size(), 1u);

  storedFlag_ = true;  // made for the network
  for (int call = 0; call < 2; ++call) {
    // The player's unit holds a pilot before both calls, first the computer ship's and then its
    // own, so a new one is made despite the pilot already there.
    player.GetInterface<IUnitController>()->SetPilot(&PilotOf(lastMade_)->pilot);
    CreatePilotForShip(GameObject::FromHandle(context), player, info);
  }
  // One pilot for the computer ship and two for the player.
  ASSERT_EQ(made_.size(), 3u);
  EXPECT_EQ(made_[1], "PlayerPilot shared");
  EXPECT_EQ(made_[2], "PlayerPilot shared");
  // The units point into pilot objects, so the pointers are cleared before teardown.
  npc.GetInterface<IUnitController>()->ClearPilot();
  player.GetInterface<IUnitController>()->ClearPilot();
}

namespace {

// The handler takes a plain function, which cannot carry test state, so the count and the object
// are kept here. Each test zeroes the count before use and resets the handle at its end.
int gCustomised = 0;
GameObjectHandle gCustomisedObject;

bool CountCustomisation(const GameObjectHandle& handle, const void*, uint32_t) {
  ++gCustomised;
  gCustomisedObject = handle;
  return true;
}

}  // namespace

TEST_F(PilotCreationTest, EachCustomiserIsAppliedToThePilotObjectByItsKey) {
  // Declared before the registration that points to it, so it is destroyed after it.
  RecordSetupHandler handler(&CountCustomisation);
  SetupHandlerRegistration registration(0x1234ABCDu, &handler);
  ASSERT_TRUE(registration.IsRegistered());
  // The first word is the key that selects a handler; the second is only payload.
  const uint32_t known[2] = {0x1234ABCDu, 7};
  const uint32_t unknown[2] = {0x0BADF00Du, 7};
  // Sizes are in bytes. Two bytes cannot hold the four-byte key, so the third entry is skipped
  // even though its words are good, and the fourth shows that skipping does not end the loop.
  const PilotCustomiser customisers[] = {{known, 8}, {unknown, 8}, {known, 2}, {known, 8}};
  PilotSpawnInfo info;
  info.role = "Commuter";
  info.customisers = customisers;
  info.customiserCount = 4;
  gCustomised = 0;
  const GameObjectHandle context = Live("Context", "CreationShip", 0);
  const GameObjectHandle ship = Live("Ship", "CreationShip", 0);
  CreatePilotForShip(GameObject::FromHandle(context), ship, info);
  // The unknown key and the record too short for its key are skipped.
  EXPECT_EQ(gCustomised, 2);
  EXPECT_TRUE(gCustomisedObject == lastMade_);
  gCustomisedObject.Reset();
}

TEST_F(PilotCreationTest, TheSetUpHandlerReadsItsRecordInPlaceAndRefusesWhatRunsOut) {
  RecordSetupHandler counter(&CountCustomisation);
  SetupHandlerRegistration registration(0x1234ABCDu, &counter);
  ArenaDataBlock data;
  // Records in the arena refer to one another by offset rather than by pointer.
  const uint32_t customiser = ResourceArena::Get()->OffsetOf(data.Words({0x1234ABCDu, 7}));
  // Three slots, the middle one empty at offset 0, so two customisers are applied.
  const uint32_t slots = ResourceArena::Get()->OffsetOf(data.Words({customiser, 0, customiser}));
  // The record is made of 32-bit words, so floats go in as their bits, not as converted integers.
  const auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  // Eight words: key, role text, skill and temperament each followed by a zero word, then the
  // offset of the slots and their count.
  const uint32_t* record =
      data.Words({PilotCreationHandler::kKey, data.Text("Police Patrol"), bits(0.5f), 0, bits(0.25f), 0, slots, 3});
  const GameObjectHandle context = Live("Context", "CreationSupercruise", 0);
  PilotCreationHandler handler;
  gCustomised = 0;
  {
    const GameObjectHandle ship = Live("Ship", "CreationShip", 0);
    ASSERT_TRUE(handler.Apply(GameObject::FromHandle(context), ship, record, PilotCreationHandler::kRecordBytes));
    ASSERT_EQ(made_.size(), 1u);
    const AIPilot& ai = PilotOf(lastMade_)->pilot;
    EXPECT_STREQ(ai.RoleRef().Text(), "Police Patrol");
    EXPECT_STREQ(ai.GetDefaultState().Text(), "Police Cruise");
    EXPECT_FLOAT_EQ(ai.GetSkill(), 0.5f);
    EXPECT_FLOAT_EQ(ai.GetTemperament(), 0.25f);
    EXPECT_EQ(gCustomised, 2);  // the empty slot is skipped
  }
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    uint32_t bytes;
  };
  // The word is four bytes long, so eight bytes on from its start lies beyond it.
  const uint32_t beyond = static_cast<uint32_t>(ResourceArena::Get()->OffsetOf(data.Words({0})) + 8);
  // The first case gives 28 bytes, one word short of 32. In the second, 0x40000000 slots of four
  // bytes make 2^32, which wraps to 0 in 32 bits, so a size check in that width would let it
  // through. The third claims one slot at offset 0, which means none.
  const Case refused[] = {
      {"short", {PilotCreationHandler::kKey, 0, 0, 0, 0, 0, 0, 0}, 28},
      {"customisers past the arena", {PilotCreationHandler::kKey, 0, 0, 0, 0, 0, beyond, 0x40000000u}, 32},
      {"customisers at no slot", {PilotCreationHandler::kKey, 0, 0, 0, 0, 0, 0, 1}, 32},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    made_.clear();
    const GameObjectHandle ship = Live("Ship", "CreationShip", 0);
    EXPECT_FALSE(handler.Apply(GameObject::FromHandle(context), ship, data.Words(c.words), c.bytes));
    // A refused record must be turned down before anything is spawned, not merely reported
    // afterwards.
    EXPECT_TRUE(made_.empty());
  }
  // The handle outlives the test as a global, so it must let go of its object before the world is
  // torn down.
  gCustomisedObject.Reset();
}
