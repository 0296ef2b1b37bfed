// The ambient spawner on a ship in a world: what it reads of the ship, the
// system and the location, the groups its group spawners make from the
// "AIGroup_<kind>" prototypes and the start they report back.
#include "game/ai_groups/ambient_spawner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/group_spawner.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/supercruise.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/placement_recorder.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"

namespace ambient_spawner_test {
namespace {

// The player's ship: where it is and in which frame, its control block and
// its supercruise state.
class PlayerShip final : public ComponentBase, public ILocation, public IShipControl, public ISupercruise {
 public:
  // The two tests that build ships read this flag in different ways: Live leaves it false, while
  // the table of cases sets it between Create and GoLive, and a ship with it true never gets its
  // spawner subscribed.
  PlayerShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Writes the handle in both cases and returns false while the frame is unset. That is the state
  // of a ship made before any Field, as in the retry test, because SetUp clears NextFrame.
  bool GetReferenceObject(GameObjectHandle* out) const override {
    *out = frame;
    return frame.IsSet();
  }
  bool IsFlownByLocalPlayer() const override { return true; }
  bool IsSupercruising() const override { return cruising; }

  // Components are built from an owner and a data block only, so a test hands over the frame
  // through this static. Each ship copies it when it is constructed: set it before the ship is
  // created, since a later change does not reach ships that already exist.
  static GameObjectHandle& NextFrame() {
    static GameObjectHandle next;
    return next;
  }
  oMatrix44 transform = oMatrix44::Identity();
  GameObjectHandle frame = NextFrame();
  bool cruising = false;
};

// The frame's asteroid field: asteroids within `reach` metres of anywhere.
class Field final : public ComponentBase, public IAsteroidField {
 public:
  Field(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAsteroidField>(registry, this, clearing);
  }
  // The position is ignored, so only the two distances count. With a reach of 8000 a query of 8000
  // m finds an asteroid; with a reach of 9000 the same query finds none.
  bool AnyAsteroidWithin(const oVector4&, float radius) const override { return radius >= reach; }
  // Works like PlayerShip::NextFrame: the value is copied into `reach` at construction, so it has
  // to be set before the Field is made.
  static float& Reach() {
    static float reach = 0.0f;
    return reach;
  }
  float reach = Reach();
};

// The pilot: a character whose interdiction flag holds.
class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  Character(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return GameObjectHandle(); }
  bool GetInterdictionFlag() const override { return true; }
};

// A group object "AIGroup_<kind>" as it is made.
class Group final : public ComponentBase, public PlacementRecorder {
 public:
  Group(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
};

// Stands in the global registry as the system's information. The fields keep their defaults
// throughout these tests; the row without system information swaps the registration for null
// instead of changing this object.
class System final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  float GetSecurity() const override { return security; }
  bool HasNoLaws() const override { return lawless; }
  uint64_t GetPopulation() const override { return population; }
  float GetSmallestDistance() const override { return smallest; }
  float security = 50.0f;
  bool lawless = false;
  uint64_t population = 1000000;
  float smallest = 0.0f;
};

// Of the three answers only `stored` varies. While it is false the spawner stays subscribed, but
// its attempt builds no list.
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return true; }
  bool GetStoredFlag() const override { return stored; }
  bool stored = true;
};

// Replaces chance with fixed answers so that a placement can be checked exactly: FloatRange gives
// the lower bound, so a range of -1000 to 1000 yields -1000. Only the retry test passes it in. The
// spawners on ships draw for themselves, which is why the other tests check ranges and replace
// ships that drew no slots.
class Draws final : public EncounterDraws {
 public:
  float Unit() override { return 0.9f; }
  int32_t IntRange(int32_t, int32_t b) override { return b; }
  float FloatRange(float min, float) override { return min; }
  uint32_t Next() override { return 7; }
};

// The fixture is itself the registered prototype spawner, so each request for a group ends in
// CreateObject below, where it is recorded and can be made to fail.
class AmbientSpawnerWorld : public object_test::ObjectWorld, public IPrototypeSpawner {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // The id and the pointer are separate arguments, so the cast is what makes the pointer match
    // the interface named by the id. It matters most for `this`, where IPrototypeSpawner is the
    // second base and has a different address from the fixture.
    global_.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&system_));
    global_.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(&admin_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    // Both statics outlive a test, so they are reset here; otherwise a ship could take a frame
    // handle from the world of the test before.
    PlayerShip::NextFrame() = GameObjectHandle();
    Field::Reach() = 0.0f;
  }
  // Undoes SetUp in reverse: the world goes down first, while the hub and the module its
  // components use are still there.
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Makes an object with one component, named like its prototype, and waits until it is live,
  // because GoLive does not finish at once. A "PlayerShip" also gets the ambient spawner, with
  // `data` and `bytes` as its block; the defaults give it no block.
  GameObjectHandle Live(const char* component, const void* data = nullptr, uint32_t bytes = 0) {
    ObjectPrototype& prototype = Prototype(component, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    if (std::string(component) == "PlayerShip") {
      EXPECT_TRUE(prototype.AddComponent(AIAmbientSpawner::kClassName, data, bytes));
    }
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // The player's ship in a frame with asteroids within 8000 m.
  GameObjectHandle ShipNearAsteroids(const AmbientSpawnerData& data) {
    // The order matters: the reach is read when the Field is built, and the frame when the ship is
    // built, so each must be set before the object that copies it.
    Field::Reach() = 8000.0f;
    PlayerShip::NextFrame() = Live("Field");
    return Live("PlayerShip", &data, sizeof(data));
  }
  // The cast holds only for a ship whose prototype had the ambient spawner added, as Live does for
  // "PlayerShip".
  static AIAmbientSpawner* SpawnerOf(const GameObjectHandle& ship) {
    return static_cast<AIAmbientSpawner*>(ship.GetInterface<IAmbientSpawner>());
  }
  // Subscribers receive a pointer to the frame time. Time is passed to the ship's spawner here, so
  // a test can step it exactly.
  void Frame(float dt) { hub_.Run(&dt); }

  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  // The name is recorded before the failure check, so `made` counts attempts and `groups` counts
  // objects. With failMakes at 1, two calls leave two names and one group.
  GameObjectHandle CreateObject(const char* name, bool, const GameObjectHandle& parent) override {
    made.push_back(name);
    if (failMakes > 0) {
      --failMakes;
      return GameObjectHandle();
    }
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent("AmbientGroup"));
    const GameObjectHandle group = Create(prototype, parent);
    groups.push_back(group);
    return group;
  }
  // Makes nothing and records nothing, so a group requested by id would not show up in `made`.
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }

  // These names are the ones that Live and CreateObject pass to AddComponent; a name changed here
  // must change there too.
  ComponentType<PlayerShip> shipType_{"PlayerShip", 8};
  ComponentType<Field> fieldType_{"Field", 8};
  ComponentType<Character> characterType_{"Character", 8};
  ComponentType<Group> groupType_{"AmbientGroup", 16};
  System system_;
  ai_test::ShipsAdmin admin_;
  Flow flow_;
  SubscriberHub hub_;
  std::vector<std::string> made;
  std::vector<GameObjectHandle> groups;
  int failMakes = 0;
};

TEST_F(AmbientSpawnerWorld, NearAsteroidsItSpawnsAmbientGroupsFromTheirPrototypesAroundTheShip) {
  GameObjectHandle ship = ShipNearAsteroids(AmbientSpawnerData{});
  // An activation draws 0 to 3 slots: one with slots is taken.
  for (int attempt = 0; attempt < 32 && SpawnerOf(ship)->Logic().SlotCount() == 0; ++attempt) {
    // The old ship is gone before the next is made, so only one spawner listens to the hub. Each
    // replacement brings a new Field as well, and NextFrame then holds the frame of the ship that
    // was kept, which the placement check below relies on.
    ship.KillObject(0);
    PassUntil([&] { return !ship.IsLive(); });
    ship = ShipNearAsteroids(AmbientSpawnerData{});
  }
  // Taken only after the loop, since a spawner dies with its ship.
  const AIAmbientSpawner& spawner = *SpawnerOf(ship);
  ASSERT_TRUE(spawner.Subscribed());
  const uint32_t slots = spawner.Logic().SlotCount();
  ASSERT_GT(slots, 0u);
  // The first attempt after 5 s builds the list and makes one group.
  Frame(4.9f);
  EXPECT_TRUE(made.empty());
  // 4.9 and 0.1 may add up to just under 5 in floating point, so up to three short frames are
  // allowed. The loop stops at the first make, which keeps the count at exactly one.
  for (int i = 0; i < 3 && made.empty(); ++i) Frame(0.1f);
  ASSERT_EQ(made.size(), 1u);
  // rfind from position 0 is a test for a leading prefix; the kind after it depends on the draw.
  EXPECT_EQ(made[0].rfind(GroupSpawner::kPrototypePrefix, 0), 0u) << made[0];
  EXPECT_FALSE(spawner.Logic().SpawnList().IsEmpty());
  // The group is placed in the ship's frame within 5000 m on each axis, and
  // its start is reported.
  ASSERT_EQ(groups.size(), 1u);
  const Group* group = static_cast<const Group*>(groups[0].GetInterfacePlain<ILocationControl>());
  EXPECT_TRUE(group->sceneObject == PlayerShip::NextFrame());
  // The ship's transform is the identity, so the group's coordinates are also its offsets from the
  // ship.
  for (float v : {group->placed.translation.x(), group->placed.translation.y(), group->placed.translation.z()}) {
    EXPECT_LE(std::fabs(v), 5000.0f);
  }
  EXPECT_TRUE(spawner.Logic().GroupStarted());
  // Once it has made its group the spawner leaves.
  Frame(0.01f);
  // The two frames add only 0.02 s, enough for the finished spawner to be dropped but far from the
  // next attempt, which is at least 5 s away.
  Frame(0.01f);
  EXPECT_EQ(spawner.Logic().SpawnerCount(), 0u);
}

TEST_F(AmbientSpawnerWorld, WhatTheSpawnerNeedsDecidesWhetherItRuns) {
  // The last two columns separate two moments. Ownership and system information are settled when
  // the ship goes live and decide the subscription; asteroids and the game flow's flag only decide
  // whether the attempt builds a list.
  struct Case {
    const char* what;
    bool asteroids;
    bool stored;
    bool owned;
    bool missingSystem;
    bool subscribed;
    bool listBuilt;
  };
  const Case cases[] = {
      {"near asteroids", true, true, false, false, true, true},
      {"no asteroids within 8000 m", false, true, false, false, true, false},
      {"the game flow's flag clear", true, false, false, false, true, false},
      {"a ship the computer flies", true, true, true, false, false, false},
      {"no system information: logged", true, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew for each row, so the count of the logged line below covers that row alone.
    object_test::LogLines log;
    made.clear();
    flow_.stored = c.stored;
    Field::Reach() = c.asteroids ? 8000.0f : 9000.0f;
    PlayerShip::NextFrame() = Live("Field");
    // Removed before the ship goes live, because the lookup that fails and logs belongs to the
    // activation. It is put back at the end of the row for the next one.
    if (c.missingSystem) global_.Register(InterfaceIdFor<ILocationInformation>(), nullptr);
    // Built by hand rather than through Live, which would leave no moment between Create and
    // GoLive to set `owned`.
    ObjectPrototype& prototype = Prototype("PlayerShip", {});
    EXPECT_TRUE(prototype.AddComponent("PlayerShip"));
    const AmbientSpawnerData data{};
    EXPECT_TRUE(prototype.AddComponent(AIAmbientSpawner::kClassName, &data, sizeof(data)));
    // An activation draws 0 to 3 slots: a ship that drew none is replaced
    // where slots are needed.
    GameObjectHandle ship;
    for (int attempt = 0; attempt < 32; ++attempt) {
      ship = Create(prototype);
      static_cast<PlayerShip*>(ship.GetInterfacePlain<ILocation>())->owned = c.owned;
      GameObject::FromHandle(ship)->GoLive();
      PassUntil([&] { return ship.IsLive(); });
      // Rows that expect no subscription keep their first ship. Waiting for slots there could run
      // through all the attempts and end with a killed ship.
      if (!c.subscribed || SpawnerOf(ship)->Logic().SlotCount() > 0) break;
      ship.KillObject(0);
      PassUntil([&] { return !ship.IsLive(); });
    }
    const AIAmbientSpawner& spawner = *SpawnerOf(ship);
    EXPECT_EQ(spawner.Subscribed(), c.subscribed);
    // One frame that passes the 5 s of the first attempt.
    Frame(5.1f);
    EXPECT_EQ(!spawner.Logic().SpawnList().IsEmpty(), c.listBuilt);
    EXPECT_EQ(!made.empty(), c.listBuilt);
    // The next attempt: 5 to 10 s on, or 30 s while no list was built.
    if (c.listBuilt) {
      EXPECT_GE(spawner.Logic().SpawnTimer(), 5.0f);
      EXPECT_LT(spawner.Logic().SpawnTimer(), 10.0f);
    } else if (c.subscribed) {
      // The timer is set afresh, not topped up: the 0.1 s by which the frame overran is not taken
      // off, so it reads 30 and not 29.9.
      EXPECT_FLOAT_EQ(spawner.Logic().SpawnTimer(), 30.0f);
    }
    EXPECT_EQ(log.CountContaining("no ILocationInformation"), c.missingSystem ? 1u : 0u);
    global_.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&system_));
    ship.KillObject(0);
    PassUntil([&] { return !ship.IsLive(); });
  }
}

TEST_F(AmbientSpawnerWorld, AShortBlockIsRefusedAndNothingIsSpawned) {
  object_test::LogLines log;
  // Four words are 16 bytes, short of the 36 needed. The asteroids are in reach, so their absence
  // cannot be what keeps the spawner from subscribing.
  const uint32_t words[4] = {};
  Field::Reach() = 8000.0f;
  PlayerShip::NextFrame() = Live("Field");
  const GameObjectHandle ship = Live("PlayerShip", words, sizeof(words));
  EXPECT_FALSE(SpawnerOf(ship)->Subscribed());
  EXPECT_EQ(log.CountContaining("AIAmbientSpawner: the block is shorter than its 36 bytes"), 1u);
}

TEST_F(AmbientSpawnerWorld, AGroupThatCannotBeMadeIsTriedOnceASecondUpToTheRetryLimit) {
  // `failures` is how many makes fail in a row, counting the one at the start. With 3 failures and
  // a limit of 2, the start and both retries fail and no group is made.
  struct Case {
    const char* what;
    int failures;
    int32_t retryLimit;
    bool made;
    int tries;
    size_t makesByHalfASecond;  // the start's and the first retry's
  };
  const Case cases[] = {
      {"made at the start", 0, 1, true, 0, 1},
      {"made at the first retry", 1, 1, true, 1, 2},
      {"failing past the limit", 3, 2, false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    made.clear();
    groups.clear();
    // Set anew for each row, because CreateObject counts it down.
    failMakes = c.failures;
    const GameObjectHandle ship = Live("PlayerShip", nullptr, 0);
    // Declared before the spawner that is given it, so it is destroyed after it.
    Draws draws;
    GroupSpawnRequest request = AmbientSpawnerLogic::InterdictionRequest(oStringA("G"), oStringA("Police Interdict"));
    request.retryLimit = c.retryLimit;
    GroupSpawner spawner(SpawnerOf(ship), request, GameObjectHandle(), draws);
    spawner.MarkStarted();
    spawner.Start();
    // The spawner is driven directly and the hub is never run, so the ship's own spawner adds no
    // groups to the counts. Half a second already covers the first retry; the one-second spacing
    // applies to those after it.
    for (int i = 0; i < 5; ++i) spawner.Update(0.1f);
    EXPECT_EQ(made.size(), c.makesByHalfASecond);
    // Brings the total to 5 s, long enough for further retries or a second group to appear if the
    // limit or the success did not stop them.
    for (int i = 0; i < 45; ++i) spawner.Update(0.1f);
    EXPECT_EQ(spawner.SpawnedCount() > 0, c.made);
    EXPECT_EQ(spawner.Tries(), c.tries);
    EXPECT_EQ(groups.size(), c.made ? 1u : 0u);
    for (const std::string& name : made) EXPECT_EQ(name, "AIGroup_Police Interdict");
    // The interdiction's extents: within 1000 m.
    if (c.made) {
      const Group* group = static_cast<const Group*>(groups[0].GetInterfacePlain<ILocationControl>());
      // Exact because Draws returns the lower bound of the range and the ship sits at the origin.
      EXPECT_FLOAT_EQ(group->placed.translation.x(), -1000.0f);
    }
    // Its start reports back to the ship's spawner.
    EXPECT_TRUE(SpawnerOf(ship)->Logic().GroupStarted());
  }
}

}  // namespace
}  // namespace ambient_spawner_test
