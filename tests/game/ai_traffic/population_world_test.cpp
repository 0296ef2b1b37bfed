// A population spawner in a world of objects: the keeper's services make,
// place, hand over and launch the ship, the player's point of focus gates
// the attempt, the player's ship hears of the starting population, and the
// in-process grant answers by the room left.
#include "game/ai_traffic/population_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/ambient_spawner.h"
#include "game/interfaces/broadphase_box_query.h"
#include "game/interfaces/hosted_location.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/placement_recorder.h"
#include "tests/support/arena_data_block.h"

namespace population_world_test {
namespace {

// The keeper of the population: where it is.
class Keeper final : public ComponentBase, public ILocation {
 public:
  Keeper(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The keeper stands off the origin, so a place worked out round it differs from one worked out
    // round the origin of the frame. With the ellipsoid used below, x stays within 100 ± 6000.
    transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // The result says whether a frame was set; the handle is written in both cases.
  bool GetReferenceObject(GameObjectHandle* out) const override {
    *out = Frame();
    return out->IsSet();
  }
  // One handle shared by every Keeper, so a test can set it without reaching a component. It
  // outlives a single test, and SetUp therefore assigns it afresh. The frame object carries a
  // Keeper too, and so names itself as its own frame once this is set.
  static GameObjectHandle& Frame() {
    static GameObjectHandle frame;
    return frame;
  }
  oMatrix44 transform = oMatrix44::Identity();
};

// The player character: its point of focus.
class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  Character(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetPointOfFocus() const override { return Focus(); }
  // Shared like the keeper's frame: a test swaps the point of focus by assigning here, and the
  // character already live gives the new one on its next call.
  static GameObjectHandle& Focus() {
    static GameObjectHandle focus;
    return focus;
  }
};

// The point of focus's Location component: only that it is there counts.
class FocusLocation final : public ComponentBase, public IHostedLocation {
 public:
  FocusLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHostedLocation>(registry, this, clearing);
  }
  // The remaining members exist only to make the class concrete. They give empty or fixed answers,
  // and a test that depended on one of them would need a real value here.
  void SetLocation(const GameObjectHandle&, const BodyFrameLocation&, uint32_t, uint32_t, bool, bool,
                   const std::vector<uint32_t>&) override {}
  oVector3d GetPosition() const override { return oVector3d(); }
  oVector4 GetRadius() const override { return oVector4::Zero(); }
  bool IsOpen() const override { return true; }
  void Close(bool) override {}
  void Open() override {}
  bool HasLocalAuthority() const override { return true; }
  oStringA Describe() const override { return oStringA(); }
  SessionHandle GetPrimarySession() const override { return SessionHandle(); }
  SessionHandle GetNextPrimarySession() const override { return SessionHandle(); }
  SessionHandle GetSecondarySession() const override { return SessionHandle(); }
  SessionHandle GetNextSecondarySession() const override { return SessionHandle(); }
  oNet2::MachineHandle GetAuthorityMachine() const override { return oNet2::MachineHandle(); }
  std::shared_ptr<IslandClaim> GetIsland() const override { return nullptr; }
  void SetPlayer(const GameObjectHandle&) override {}
  GameObjectHandle GetPlayer() const override { return GameObjectHandle(); }
  GameObjectHandle GetAnchor() const override { return GameObjectHandle(); }
};

// The player's ship: its ambient spawner.
class PlayerShip final : public ComponentBase, public IAmbientSpawner {
 public:
  PlayerShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAmbientSpawner>(registry, this, clearing);
  }
  void NotifyGroupStarted() override { ++Told(); }
  // The count outlives a test, so SetUp sets it back to 0 once the ship is live; otherwise the
  // expected 1 would depend on which tests ran before.
  static int& Told() {
    static int told = 0;
    return told;
  }
};

// A traffic ship: its placement and its creation record.
class Hull final : public ComponentBase, public PlacementRecorder, public IShipCreationRecord {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
    RegisterInterface<IShipCreationRecord>(registry, this, clearing);
  }
  uint32_t GetValue() const override { return 0; }
  void SetValue(uint32_t) override {}
  // Keeps a share of the allocation, so the test can still read the granted id after the spawner
  // has let go of its request.
  void SetAllocation(const ServerAllocationRef& given) override { allocation = given; }
  ServerAllocationRef allocation;
};

// The handles are read at each call, so the service can be registered while both are still empty
// and filled in later in SetUp.
class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return ship; }
  GameObjectHandle character;
  GameObjectHandle ship;
};

// One body in the way: the first box asked about meets it.
class OneBody final : public IBroadphaseBoxQuery {
 public:
  // Writes the bounds only on a hit. The body stays where it is, so a box moved clear of it gets
  // false on the next question: one centred at 10101 with half-extent 100 starts at 10001, past
  // the body's 10000.
  bool FirstOverlap(const oAabb& box, oAabb* bounds) const override {
    const bool meets = box.Meets(body);
    if (meets) *bounds = body;
    return meets;
  }
  oAabb body{oVector4(-10000.0f, -10000.0f, -10000.0f, 0.0f), oVector4(10000.0f, 10000.0f, 10000.0f, 0.0f)};
};

// The prototypes the factory makes by name.
class Prototypes final : public IPrototypeSource {
 public:
  // A name not in the list gives null, so a test has to add its prototype to `known` before the
  // spawner makes a ship of it. The pointers are borrowed.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : known) {
      if (prototype->Name() == name) return prototype;
    }
    return nullptr;
  }
  std::vector<const ObjectPrototype*> known;
};

// Fixed draws make each run the same: integers take the low end, and floats lie three quarters of
// the way up, so a range of -1 to 1 gives 0.5.
class Draws final : public EncounterDraws {
 public:
  float Unit() override { return 0.5f; }
  int32_t IntRange(int32_t a, int32_t) override { return a; }
  float FloatRange(float min, float max) override { return min + 0.75f * (max - min); }
  uint32_t Next() override { return 1; }
};

// Builds the surroundings that the keeper's world looks up: global services for players,
// allocations, boxes and prototypes, and live objects for the frame, the focus, the character and
// the player's ship. Tests add the spawner and change one condition at a time.
class PopulationWorldTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The base comes first, because the factory registered below is read from it.
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>(4096);
    // Each cast picks the interface's own base within the object, whose address can differ from
    // the object's; the entry must match the type that its id names.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    global_.Register(InterfaceIdFor<IShipAllocations>(), static_cast<IShipAllocations*>(&allocations_));
    global_.Register(InterfaceIdFor<IBroadphaseBoxQuery>(), static_cast<IBroadphaseBoxQuery*>(&body_));
    Keeper::Frame() = Live("Keeper");
    Character::Focus() = Live("FocusLocation");
    players_.character = Live("Character");
    players_.ship = Live("PlayerShip");
    PlayerShip::Told() = 0;
    // A second object of the same component: the first is the frame, this one is the owner the
    // population is built round. It comes after the frame is set, so it has a frame from the
    // start.
    keeper_ = Live("Keeper");
  }
  void BeforeArenaStops() override { data_.reset(); }
  // Makes an object holding just the named component and runs passes until it is live, since going
  // live is not finished when GoLive returns. The prototype takes the component's name, which need
  // not be registered with the factory's source because Create is given the prototype itself.
  GameObjectHandle Live(const char* component) {
    ObjectPrototype& prototype = Prototype(component, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    const GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  // ILocation and ComponentBase are unrelated bases, so the pointer goes down to Keeper and from
  // there up to ComponentBase. This holds only while keeper_ is an object made with the Keeper
  // component.
  ComponentBase* KeeperComponent() { return static_cast<Keeper*>(keeper_.GetInterface<ILocation>()); }
  // One choice of `ships` traffic ships, cap `cap`.
  ShipPopulationEntry* Entry(int32_t cap, uint32_t ships) {
    // The entry starts as zeroed words in the data block, so what is not set below stays off: no
    // limit tag, no role, no delayed start. It lives in data_, and a spawner using it must not
    // outlast that block.
    auto* entry = reinterpret_cast<ShipPopulationEntry*>(
        const_cast<uint32_t*>(data_->Words(std::vector<uint32_t>(sizeof(ShipPopulationEntry) / 4, 0))));
    entry->groupName = Ptr32<const char>::FromOffset(data_->Text("StandInTraders"));
    entry->basePopulation = cap;
    entry->spawnsPerCycle = 1;
    entry->ellipsoid[0] = 6000.0f;
    entry->ellipsoid[1] = 3000.0f;
    entry->ellipsoid[2] = 6000.0f;
    entry->clearance = 1.0f;
    entry->interval = 60.0f;
    // A choice is five words: the model's text offset, the number of ships, the weight as the bits
    // of the float 1.0, and two left at zero. With a single choice the draw cannot pick another.
    entry->choices = Ptr32<const ShipPopulationChoice>::FromOffset(
        ResourceArena::Get()->OffsetOf(data_->Words({data_->Text("TrafficShip"), ships, 0x3F800000u, 0, 0})));
    entry->choiceCount = 1;
    return entry;
  }

  // Prototypes find these components by name. As fixture members they exist before SetUp and until
  // after TearDown, so they cover the whole life of the objects.
  ComponentType<Keeper> keeperType_{"Keeper", 8};
  ComponentType<Character> characterType_{"Character", 2};
  ComponentType<FocusLocation> focusType_{"FocusLocation", 4};
  ComponentType<PlayerShip> shipType_{"PlayerShip", 2};
  ComponentType<Hull> hullType_{"Hull", 8};
  std::unique_ptr<ArenaDataBlock> data_;
  Players players_;
  LocalShipAllocations allocations_;
  OneBody body_;
  Prototypes named_;
  Draws draws_;
  GameObjectHandle keeper_;
};

// Follows one ship through the real services, from the announcement in Setup to a live object.
TEST_F(PopulationWorldTest, AGrantedShipIsMadePlacedClearOfTheBodyHandedItsAllocationAndMadeLive) {
  ObjectPrototype& traffic = Prototype("TrafficShip", {});
  ASSERT_TRUE(traffic.AddComponent("Hull"));
  named_.known.push_back(&traffic);
  // Has to be in place before the first Update, which makes "TrafficShip" by name.
  factory_->SetSource(&named_);
  OwnerPopulationWorld world(KeeperComponent());
  ShipPopulationSpawner spawner(world, Entry(3, 1), draws_);
  spawner.Setup();
  // The player's ship hears that a population starts.
  EXPECT_EQ(PlayerShip::Told(), 1);
  // One frame is enough: the in-process grant answers at once, so the request, the making, the
  // placing and the handing over all happen within this call.
  spawner.Update(0.1f);
  const GameObjectHandle ship = spawner.Pending();
  ASSERT_TRUE(ship.IsSet());
  const Hull* hull = static_cast<const Hull*>(ship.GetInterface<IShipCreationRecord>());
  ASSERT_NE(hull, nullptr);
  // Granted in process: the first id.
  ASSERT_NE(hull->allocation, nullptr);
  EXPECT_EQ(hull->allocation->grantedId, 1u);
  EXPECT_EQ(allocations_.Granted(), 1u);
  // On the ellipsoid round the keeper, then moved past the body: the box
  // (half-extent 100 m) 1 m beyond its maximum corner.
  EXPECT_TRUE(hull->sceneObject == Keeper::Frame());
  // The keeper's 100 plus at most 6000 lies well inside the body's ±10000, so the first box always
  // meets it. The place then comes from the body's corner alone, 10000 + 100 + 1 on each axis,
  // whatever the draws were.
  EXPECT_FLOAT_EQ(hull->placed.translation.x(), 10101.0f);
  EXPECT_FLOAT_EQ(hull->placed.translation.y(), 10101.0f);
  EXPECT_FLOAT_EQ(hull->placed.translation.z(), 10101.0f);
  PassUntil([&] { return ship.IsLive(); });
  EXPECT_TRUE(ship.IsLive());
  // The factory belongs to the base fixture, whose members are destroyed after named_, so the
  // borrowed pointer is taken back here.
  factory_->SetSource(nullptr);
}

TEST_F(PopulationWorldTest, WithoutThePlayersPointOfFocusNothingIsAskedAndTheGrantAnswersByTheRoom) {
  OwnerPopulationWorld world(KeeperComponent());
  ShipPopulationSpawner spawner(world, Entry(3, 1), draws_);
  spawner.Setup();
  // A point of focus that is only a place in space (no Location
  // component), then one that went.
  Character::Focus() = Live("Keeper");
  // The start is not delayed and there is room for a ship, so the focus is all that holds the
  // attempt back; the same entry asks on its first frame in the test above.
  spawner.Update(0.1f);
  EXPECT_EQ(allocations_.Granted(), 0u);
  EXPECT_FALSE(spawner.HasRequest());
  // The handle stays assigned after the kill, so this covers a focus that is set but no longer
  // live, unlike an empty one.
  Character::Focus().KillObject(0);
  PassUntil([&] { return !Character::Focus().IsLive(); });
  spawner.Update(0.1f);
  EXPECT_EQ(allocations_.Granted(), 0u);
  EXPECT_FALSE(spawner.HasRequest());
  // The grant: ships within the room, else refused.
  const struct {
    uint32_t ships;
    uint32_t room;
    // State 2 is granted and 0 refused. Filling the room exactly, 2 in 2, is still granted; 3 in 2
    // is not.
    uint32_t state;
  } cases[] = {{2, 2, 2}, {1, 3, 2}, {3, 2, 0}};
  for (const auto& c : cases) {
    // Asks the service directly, without a spawner. A refusal is an allocation with state 0 and
    // not a null pointer, which is why null is ruled out first.
    const ServerAllocationRef answer =
        allocations_.RequestAllocation(1, oStringA("StandInTraders"), c.ships, c.room, true);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->state, c.state) << c.ships << " in " << c.room;
  }
}

}  // namespace
}  // namespace population_world_test
