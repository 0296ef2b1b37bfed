// The arrival customiser: a container built during an arrival takes the
// local player's jump destination, and without a player, a destination or
// a container nothing is handed over. The mission object customiser: the
// named entry's faction, ship name and tags, the ids that name no faction,
// and objects without tags or without the entry.
#include "game/travel/hyperspace/arrival_customisers.h"

#include <gtest/gtest.h>

#include "engine/objects/root_object_provider.h"
#include "engine/objects/root_service_finder.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace travel_test {
namespace {

// Makes small live objects and runs the two setup handlers of ArrivalCustomisers on them, found by
// key as the game would find them. The destination handler reads the jump destination from the
// player behind IPlayerService and passes it to the container's ISpaceLocationAdmin. The mission
// handler takes an entry name as its argument, looks that entry up on the object and passes on its
// faction, ship name and tags. The components here record what they are given, so a test prepares
// them, applies the handler and compares. The fixture registers the player service in SetUp, but a
// character exists only once a test makes one.
class ArrivalPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  ArrivalPilot(GameObject* object, const void* data) : ComponentBase(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool GetJumpDestination(BodyReference* out) const override {
    // Answering false leaves the output untouched, so the caller has to go by the return value.
    if (!hasDestination) return false;
    *out = destination;
    return true;
  }
  bool hasDestination = true;
  BodyReference destination;
};

class ArrivalContainer final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  ArrivalContainer(GameObject* object, const void* data) : ComponentBase(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  void SetLocation(const BodyFrameLocation& location) override {
    place = location;
    // Counted so that a test can tell a container that was never given a place from one that was
    // given a default one.
    ++sets;
  }
  BodyFrameLocation GetLocation() const override { return place; }
  int32_t GetState() const override { return 4; }
  BodyFrameLocation place;
  int sets = 0;
};

// The mission's object: its entries, faction, name and (unless made
// without) tags.
class MissionShip : public ComponentBase,
                    public IMissionLocationData,
                    public RecordingFactionMember,
                    public IShipControl {
 public:
  MissionShip(GameObject* object, const void* data) : ComponentBase(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMissionLocationData>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  void SetEntries(const MissionLocationEntry*, uint32_t, uint64_t) override {}
  bool FindEntry(MissionLocationEntry* out, const oSymbol& symbol) const override {
    // Victim is the one entry held here. Any other symbol returns false without writing to the
    // output, which is the path the Bystander check takes.
    if (symbol != oSymbol(oStringA("Victim"))) return false;
    *out = entry;
    return true;
  }
  oSymbol GetSymbol() const override { return oSymbol(oStringA("Mission_Assassinate")); }
  bool IsFlownByLocalPlayer() const override { return false; }
  MissionLocationEntry entry;
};

// Adds the tag list in a derived class, so the same faction and name behaviour can also be run on
// a plain MissionShip that offers no ITagList.
class TaggedMissionShip final : public MissionShip, public ITagList {
 public:
  TaggedMissionShip(GameObject* object, const void* data) : MissionShip(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The base registers its own three interfaces first; without this call the object would offer
    // tags and nothing else.
    MissionShip::RegisterInterfaces(registry, clearing);
    RegisterInterface<ITagList>(registry, this, clearing);
  }
  // Kept as text in the order of the calls, so the expected lists in the tests check the order of
  // the tags as well.
  void AddTag(const oSymbol& tag) override { tags.push_back(tag.Text()); }
  bool HasTag(const oSymbol&) const override { return false; }
  void GetTags(std::vector<oSymbol>&) const override {}
  std::vector<std::string> tags;
};

// The location the mission's object is built in: the factions it knows.
class FactionLocation final : public ComponentBase, public FactionRegistry {
 public:
  FactionLocation(GameObject* object, const void* data) : ComponentBase(object, data) {
    // The one faction known here. Its id does not fit in 32 bits, whose largest value is
    // 4294967295, so the id has to be handled at full width to be found.
    AddOrUpdateServerFaction(oStringA("StandInFaction"), 75000000001ull, 0, kFactionIdNone, 0.0f, 0, oStringA(), 0,
                             oStringA());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionRegistry>(registry, this, clearing);
  }
};

// The game's root holding the player service, and the provider that names
// it.
class RootPlayers final : public ComponentBase {
 public:
  RootPlayers(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerService>(registry, players, clearing);
  }
  // Static because the component is built from an owner and a data pointer alone, which leaves no
  // way to pass in the fixture's service. It is read when the interfaces are registered, so it
  // must be set before the root object is made.
  static IPlayerService* players;
};
IPlayerService* RootPlayers::players = nullptr;

class RootProvider final : public IRootObjectProvider {
 public:
  GameObjectHandle GetRootObject() const override { return root; }
  oNetObjectContext* GetNetContext() const override { return nullptr; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  GameObjectHandle root;
};

class ArrivalCustomisersTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The symbol table is acquired before any symbol is made and released as the last step of
    // TearDown, after the objects that hold symbols are gone.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  }
  void TearDown() override {
    // The character's handle is let go before the world that holds its object is taken down.
    players_.character.Reset();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Builds a live object with one component, or a bare one when the component is null. The name of
  // the component must be that of one of the ComponentType members below.
  GameObjectHandle Make(const char* name, const char* component) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    // A placeholder for the component's data; the components in these tests read nothing from it.
    const char byte = 0;
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    // Going live is completed by later passes, so the world is run until the handle reports it.
    // Returning earlier would hand the test an object that is not yet live.
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  template <class T, class I>
  static T* Get(const GameObjectHandle& handle) {
    // The result is first cast to the interface that was asked for and only then down to the
    // component. With several bases the interface sits at an offset inside the object, so going
    // straight to T would give a wrong address.
    return static_cast<T*>(static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>())));
  }
  bool Customise(const GameObjectHandle& handle) {
    ISetupHandler* handler = FindSetupHandler(ArrivalCustomisers::kArrivalDestinationKey);
    // A missing handler counts as a failure instead of being called through null.
    return handler != nullptr && handler->Apply(nullptr, handle, "", 1);
  }

  // A live object of the component under the parent.
  GameObjectHandle MakeUnder(const char* name, const char* component, const GameObjectHandle& parent) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
    // The parent is what separates this from Make: a mission object can find the faction registry
    // only on the location above it.
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  bool CustomiseMission(const GameObjectHandle& handle, const char* argument) {
    ISetupHandler* handler = FindSetupHandler(ArrivalCustomisers::kMissionObjectKey);
    // The size includes the terminating null, so Victim is passed as 7 bytes.
    return handler != nullptr && handler->Apply(nullptr, handle, argument, static_cast<uint32_t>(strlen(argument) + 1));
  }
  // A null argument leaves the value out of the entry, while an empty string adds it with empty
  // text. The cases use both, since a missing name and an empty one should lead to the same
  // result.
  static MissionLocationEntry Entry(const char* faction, const char* name) {
    MissionLocationEntry entry;
    entry.name = oSymbol(oStringA("Victim"));
    if (faction != nullptr) entry.values.Append(LocationNamedValue{oStringA("faction"), oStringA(faction)});
    if (name != nullptr) entry.values.Append(LocationNamedValue{oStringA("Name"), oStringA(name)});
    return entry;
  }

  // Registers its handlers when it is constructed, which the first test checks before using them.
  ArrivalCustomisers customisers_;
  ComponentType<MissionShip> missionShipType_{"MissionShip", 4};
  ComponentType<TaggedMissionShip> taggedShipType_{"TaggedMissionShip", 8};
  ComponentType<FactionLocation> factionLocationType_{"FactionLocation", 2};
  ComponentType<ArrivalPilot> pilotType_{"ArrivalPilot", 2};
  ComponentType<ArrivalContainer> containerType_{"ArrivalContainer", 4};
  ComponentType<RootPlayers> rootType_{"RootPlayers", 2};
  Players players_;
};

// The player service is found through the container's providers, or, for a
// container made outside the tree, on the game's root.
TEST_F(ArrivalCustomisersTest, TheContainerTakesThePlayersJumpDestination) {
  ASSERT_TRUE(customisers_.IsRegistered());
  // The order matters: the second pass takes the player service out of the registry and does not
  // put it back, so the pass that needs it there has to come first.
  for (const bool onRoot : {false, true}) {
    SCOPED_TRACE(onRoot ? "the service on the game's root" : "the service among the providers");
    RootProvider roots;
    // Past their ancestors the objects search the registry, then the root.
    RootServiceFinder finder(&global_);
    if (onRoot) {
      // The finder is a local of this pass, so the system may refer to it only until the finder is
      // set back at the end of the loop body.
      system_->SetGlobalFinder(&finder);
      // Only the root holds the service.
      global_.Register(InterfaceIdFor<IPlayerService>(), nullptr);
      // Set before the root is made, because the root reads the pointer as it registers its
      // interfaces.
      RootPlayers::players = &players_;
      roots.root = Make("Root", "RootPlayers");
      // Registered once the root exists, so a search that gets this far finds a valid handle.
      global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&roots));
    }
    players_.character = Make("Commander", "ArrivalPilot");
    auto* pilot = Get<ArrivalPilot, IPlayerCharacter>(players_.character);
    pilot->destination = BodyReference(BodyAddress(0x0080000000004321ull), oMatrix44d::Identity());
    // Row 3 of the frame holds the translation. A value of 5.0e9 there has to come out as
    // position[0] of the container's place, which shows that the frame is carried over along with
    // the address.
    pilot->destination.frame.rows[3][0] = 5.0e9;
    const GameObjectHandle container = Make("LocationContainer", "ArrivalContainer");
    ASSERT_TRUE(Customise(container));
    auto* admin = Get<ArrivalContainer, ISpaceLocationAdmin>(container);
    ASSERT_EQ(admin->sets, 1);
    EXPECT_EQ(admin->place.bodyAddress, 0x0080000000004321ull);
    EXPECT_EQ(admin->place.position[0], 5.0e9);
    // Undoes the second pass before the provider and the finder go out of scope; after the first
    // pass both calls change nothing.
    global_.Register(InterfaceIdFor<IRootObjectProvider>(), nullptr);
    system_->SetGlobalFinder(&global_);
  }
}

TEST_F(ArrivalCustomisersTest, WithoutAPlayerADestinationOrAContainerNothingIsHandedOver) {
  const GameObjectHandle container = Make("LocationContainer", "ArrivalContainer");
  auto* admin = Get<ArrivalContainer, ISpaceLocationAdmin>(container);
  // The handler still reports success: having nobody to ask is a normal outcome, and only the
  // count of sets shows that nothing was passed on.
  EXPECT_TRUE(Customise(container)) << "no local player";
  players_.character = Make("Commander", "ArrivalPilot");
  Get<ArrivalPilot, IPlayerCharacter>(players_.character)->hasDestination = false;
  EXPECT_TRUE(Customise(container)) << "no destination";
  EXPECT_EQ(admin->sets, 0);
  // Put back so that the missing container is the only thing that can stop the next call.
  Get<ArrivalPilot, IPlayerCharacter>(players_.character)->hasDestination = true;
  EXPECT_TRUE(Customise(Make("Other", nullptr))) << "no container";
  // Fetched directly because Customise has a fixed argument. One byte covers just the x, leaving
  // its terminator outside the given size, so Apply must refuse it.
  ISetupHandler* handler = FindSetupHandler(ArrivalCustomisers::kArrivalDestinationKey);
  EXPECT_FALSE(handler->Apply(nullptr, container, "x", 1)) << "an argument not terminated in its record";
  EXPECT_EQ(admin->sets, 0);
}

TEST_F(ArrivalCustomisersTest, TheMissionObjectTakesItsEntrysFactionNameAndTags) {
  struct Case {
    const char* name;
    const char* faction;
    const char* shipName;
    // Expected lists, compared whole and in order. An empty list means that no faction may be set
    // at all.
    std::vector<std::string> factions;
    std::vector<std::string> tags;
  };
  // Each row changes one thing about the faction or the name. The first id is in the registry; 12
  // is a valid number that the registry lacks; 12x must be rejected whole and not read as 12. The
  // ship name is added as a third tag only when it has text, so the rows with an empty or absent
  // name expect two tags.
  const Case cases[] = {
      {"a known faction and a name",
       "75000000001",
       "Jade Vireo",
       {"StandInFaction"},
       {"mission", "Mission_Assassinate", "Jade Vireo"}},
      {"all ones: no faction",
       "18446744073709551615",
       "Jade Vireo",
       {},
       {"mission", "Mission_Assassinate", "Jade Vireo"}},
      {"0xFFFFFFFFFFFFFFFE: no faction", "18446744073709551614", nullptr, {}, {"mission", "Mission_Assassinate"}},
      {"a faction the registry does not know", "12", "", {}, {"mission", "Mission_Assassinate"}},
      {"a value that is not a number", "12x", nullptr, {}, {"mission", "Mission_Assassinate"}},
  };
  const GameObjectHandle location = MakeUnder("MissionLocation", "FactionLocation", GameObjectHandle());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ship for each case, so its recorded factions and tags start out empty, while the
    // location and its registry are shared.
    const GameObjectHandle ship = MakeUnder("MissionTarget", "TaggedMissionShip", location);
    auto* target = Get<TaggedMissionShip, IMissionLocationData>(ship);
    // Filled in before the handler runs, since FindEntry copies the entry at the time of the call.
    target->entry = Entry(c.faction, c.shipName);
    ASSERT_TRUE(CustomiseMission(ship, "Victim"));
    EXPECT_EQ(target->factions, c.factions);
    EXPECT_EQ(target->tags, c.tags);
    EXPECT_EQ(std::string(target->shipName.Text()), c.shipName != nullptr ? c.shipName : "");
  }

  // Without tags the faction and the name are still set.
  const GameObjectHandle plain = MakeUnder("PlainTarget", "MissionShip", location);
  auto* ship = Get<MissionShip, IMissionLocationData>(plain);
  ship->entry = Entry("75000000001", "Jade Vireo");
  ASSERT_TRUE(CustomiseMission(plain, "Victim"));
  EXPECT_EQ(ship->factions, std::vector<std::string>{"StandInFaction"});
  EXPECT_EQ(std::string(ship->shipName.Text()), "Jade Vireo");
  // An entry the object does not hold changes nothing.
  ship->shipName = oStringA();
  ASSERT_TRUE(CustomiseMission(plain, "Bystander"));
  // The one faction is left from the call before, so a second assignment would make it two. The
  // name was cleared first, so writing it again would show too.
  EXPECT_EQ(ship->factions.size(), 1u);
  EXPECT_TRUE(ship->shipName.IsEmpty());
}

}  // namespace
}  // namespace travel_test
