// The location-flow activities over a recording location manager: their
// keys and names, the commands and parameters they pass on, the blocking
// of the waits, the state counter and the delay token's life; and the two
// transition helpers.
#include "game/travel/hyperspace/location_transition_activities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/location_interdiction.h"
#include "game/interfaces/location_transition.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/supercruise_services.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace travel_test {
namespace {

class RecordingManager final : public ILocationManager {
 public:
  mutable std::vector<std::string> calls;
  bool ready = false;
  GameObjectHandle handOut;  // what GotoLocation and GetLocation answer
  LocationDelay lastToken;

  void PrepareLocation(uint32_t slot, const char* name, bool startNow, ILocationPreparedListener* const* listeners,
                       uint32_t count, uint32_t sceneValue) override {
    calls.push_back("prepare " + std::to_string(slot) + " " + (name != nullptr ? name : "(null)") + " " +
                    std::to_string(startNow) + " " + std::to_string(listeners != nullptr) + " " +
                    std::to_string(count) + " " + std::to_string(sceneValue));
  }
  void ClearLocation(uint32_t slot) override { calls.push_back("clear " + std::to_string(slot)); }
  void StartLocation(uint32_t slot) override { calls.push_back("start " + std::to_string(slot)); }
  bool IsLocationReady(uint32_t slot, const char* ignored, oStringA* report) override {
    calls.push_back("ready? " + std::to_string(slot) + " " + (ignored != nullptr ? ignored : "(null)") + " " +
                    std::to_string(report != nullptr));
    return ready;
  }
  void GotoLocation(uint32_t kind, bool clearPrevious, GameObjectHandle* left) override {
    calls.push_back("goto " + std::to_string(kind) + " " + std::to_string(clearPrevious));
    *left = handOut;
  }
  void CancelTransition() override { calls.push_back("cancel"); }
  void AddDelay(LocationDelay* token, uint32_t slot, const char* name) override {
    calls.push_back("delay " + std::to_string(slot) + " " + (name != nullptr ? name : "(null)"));
    // A token of the project's type is the manager's to make; any counted
    // object shows its life here.
    *token = std::shared_ptr<LocationDelayToken>(reinterpret_cast<LocationDelayToken*>(new int(0)),
                                                 [](LocationDelayToken* t) { delete reinterpret_cast<int*>(t); });
    lastToken = *token;
  }
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    calls.push_back("get " + std::to_string(slot));
    *out = handOut;
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
};

// A container's state and place, as a component of a test object.
class Container final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  Container(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  void SetLocation(const BodyFrameLocation& location) override {
    place = location;
    ++sets;
  }
  BodyFrameLocation GetLocation() const override { return place; }
  int32_t GetState() const override { return state; }
  void SetState(int32_t value) override { state = value; }

  BodyFrameLocation place;
  int32_t state = 4;
  int sets = 0;
};

class LocationActivitiesTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    owner_.Offer<ILocationManager>(&manager_);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes));
    ASSERT_NE(data_, nullptr);
    owner_.span = ActivityDataSpan{data_, kDataBytes};
  }
  // bytes appended to the data the activities are loaded in (the owner's
  // span); their slot.
  uint32_t InData(const void* bytes, size_t n) {
    used_ = (used_ + 3) & ~size_t{3};
    if (used_ + n > kDataBytes) {
      ADD_FAILURE() << "the test data is full";
      return 0;
    }
    std::memcpy(data_ + used_, bytes, n);
    used_ += n;
    return ResourceArena::Get()->OffsetOf(data_ + used_ - n);
  }
  // A text in the data, as the machine's data holds it.
  uint32_t Text(const char* text) { return InData(text, std::strlen(text) + 1); }
  void TearDown() override {
    ResourceArena::Get()->Free(data_);
    manager_.handOut.Reset();
    manager_.lastToken.reset();
    ObjectWorld::TearDown();
  }
  Activity* Make(uint32_t key, std::vector<uint32_t> params, IActivityOwner* owner = nullptr) {
    params.insert(params.begin(), key);
    const uint32_t* block = Ptr32<const uint32_t>::FromOffset(InData(params.data(), params.size() * 4)).Get();
    return FindActivityFactory(key)->Create(owner != nullptr ? owner : &owner_, block,
                                            static_cast<uint32_t>(params.size()));
  }
  GameObjectHandle MakeObject(const char* name, const char* component = nullptr,
                              const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
    }
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  static void Frame() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }

  HyperspaceActivityTypes types_;
  ComponentType<Container> containerType_{"Container", 2};
  RecordingManager manager_;
  Owner owner_;
  static constexpr size_t kDataBytes = 4096;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(LocationActivitiesTest, EveryClassIsRegisteredUnderItsKeyWithItsName) {
  ASSERT_TRUE(types_.AllRegistered());
  const struct {
    uint32_t key;
    const char* name;
  } rows[] = {{0xDA45C979u, "DoHyperspaceActivity"},         {0x4C95E0A3u, "CancelTransitionActivity"},
              {0x3830BE32u, "ClearLocationActivity"},        {0x6C3EDDA8u, "DelayLocationStartActivity"},
              {0x0557A6C4u, "GotoLocationActivity"},         {0x1BE76B3Au, "PrepareLocationActivity"},
              {0x7EF526ACu, "StartLocationStartupActivity"}, {0x844EC33Cu, "WaitForLocationReadyActivity"},
              {0xB5A8B7DBu, "WaitForLocationState"},         {0xB053566Cu, "SpawnInterdictionFragmentIfInterdicted"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassKeyOf(row.name), row.key);
    ActivityFactory* factory = FindActivityFactory(row.key);
    ASSERT_NE(factory, nullptr);
    Activity* activity = factory->Create(&owner_, nullptr, 0);
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), row.name);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(activity->IsReadyToStart(reporter));
    activity->Destroy();
  }
}

TEST_F(LocationActivitiesTest, CommandsPassTheirParametersOnInStart) {
  const uint32_t name = Text("HyperspaceLocation");
  const struct {
    uint32_t key;
    std::vector<uint32_t> params;
    std::vector<std::string> calls;
  } cases[] = {
      {CancelTransitionActivity::kFactoryKey, {}, {"cancel"}},
      {ClearLocationActivity::kFactoryKey, {2}, {"clear 2"}},
      {StartLocationStartupActivity::kFactoryKey, {1}, {"start 1"}},
      // start flag low half, clear-first count high half; final flag
      {PrepareLocationActivity::kFactoryKey, {1, name, 0x00000001u, 0, 0, 0}, {"prepare 1 HyperspaceLocation 1 0 0 0"}},
      {PrepareLocationActivity::kFactoryKey,
       {2, name, 0x00010000u, 0, 3, 1},
       {"clear 2", "prepare 2 HyperspaceLocation 0 0 0 1"}},
      {PrepareLocationActivity::kFactoryKey,
       {0, 0, 0x00050002u, 0, 0, 0x00010000u},
       {"clear 0", "prepare 0 (null) 1 0 0 0"}},
      {GotoLocationActivity::kFactoryKey, {2, 7, 0}, {"goto 2 1"}},
      {GotoLocationActivity::kFactoryKey, {1, 0, 0}, {"goto 1 0"}},
  };
  for (const auto& c : cases) {
    manager_.calls.clear();
    Activity* activity = Make(c.key, c.params);
    SCOPED_TRACE(activity->TypeName());
    activity->StartAll();
    EXPECT_EQ(manager_.calls, c.calls);
    EXPECT_FALSE(activity->IsBlocking());
    EXPECT_EQ(activity->GetInt(), 0);
    activity->StopAll();
    EXPECT_EQ(manager_.calls, c.calls) << "Stop does nothing";
    activity->Destroy();
  }
}

TEST_F(LocationActivitiesTest, GotoWaitsUntilTheHandedBackObjectIsGone) {
  // wait flag 0, and the wait flag with an empty handle: no block.
  for (const bool empty : {false, true}) {
    manager_.handOut = empty ? GameObjectHandle() : MakeObject("Left");
    Activity* activity = Make(GotoLocationActivity::kFactoryKey, {0, 0, empty ? 1u : 0u});
    activity->StartAll();
    EXPECT_FALSE(activity->IsBlocking());
    activity->StopAll();
    activity->Destroy();
  }
  manager_.handOut = MakeObject("Left");
  Activity* activity = Make(GotoLocationActivity::kFactoryKey, {0, 0, 1});
  activity->StartAll();
  EXPECT_TRUE(activity->IsBlocking());
  manager_.handOut.Record()->KillObject(9);
  EXPECT_TRUE(activity->IsBlocking()) << "dying is not gone";
  manager_.handOut.Reset();
  PassUntil([&] { return !activity->IsBlocking(); });
  EXPECT_FALSE(activity->IsBlocking());
  activity->StopAll();
  activity->Destroy();
}

TEST_F(LocationActivitiesTest, WaitForReadyAsksTheSlotWithTheIgnoredDelay) {
  const uint32_t ignored = Text("ShipDelay");
  Activity* activity = Make(WaitForLocationReadyActivity::kFactoryKey, {1, ignored});
  activity->StartAll();
  EXPECT_TRUE(manager_.calls.empty()) << "Start does nothing";
  EXPECT_TRUE(activity->IsBlocking());
  manager_.ready = true;
  EXPECT_FALSE(activity->IsBlocking());
  EXPECT_EQ(manager_.calls.back(), "ready? 1 ShipDelay 0");
  activity->StopAll();
  activity->Destroy();
}

TEST_F(LocationActivitiesTest, WaitForStateCountsTheQueriesAtAMaskedState) {
  const GameObjectHandle holder = MakeObject("Holder", "Container");
  GameObject* object = GameObject::FromHandle(holder);
  auto* container = static_cast<Container*>(
      static_cast<ISpaceLocationAdmin*>(object->QueryInterface(InterfaceIdFor<ISpaceLocationAdmin>())));
  Owner owner;
  owner.Offer<ISpaceLocationAdmin>(container);
  const struct {
    uint32_t mask;
    int32_t state;
    int32_t afterThree;
  } cases[] = {{0, 4, 0}, {1u << 4, 4, 3}, {1u << 8, 4, 0}, {1u << 1, 33, 3}, {~0u, 9, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mask << " " << c.state);
    container->state = c.state;
    Activity* activity = Make(WaitForLocationState::kFactoryKey, {c.mask}, &owner);
    activity->StartAll();
    EXPECT_TRUE(activity->IsBlocking());
    int32_t last = 0;
    for (int i = 0; i < 3; ++i) last = activity->GetInt();
    EXPECT_EQ(last, c.afterThree);
    EXPECT_TRUE(activity->IsBlocking()) << "never stops blocking itself";
    activity->StopAll();
    activity->Destroy();
  }
}

TEST_F(LocationActivitiesTest, TheDelayLivesFromStartToStopAndKeepsOnlyTheNewest) {
  const uint32_t name = Text("Cutscene");
  Activity* activity = Make(DelayLocationStartActivity::kFactoryKey, {1, name});
  activity->StartAll();
  EXPECT_EQ(manager_.calls, std::vector<std::string>{"delay 1 Cutscene"});
  std::weak_ptr<LocationDelayToken> first = manager_.lastToken;
  manager_.lastToken.reset();
  EXPECT_FALSE(first.expired());
  EXPECT_FALSE(activity->IsBlocking());
  activity->Start();
  std::weak_ptr<LocationDelayToken> second = manager_.lastToken;
  manager_.lastToken.reset();
  EXPECT_TRUE(first.expired()) << "the older token goes";
  EXPECT_FALSE(second.expired());
  Frame();
  EXPECT_FALSE(second.expired()) << "the owner outside any object never dies";
  activity->StopAll();
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(static_cast<DelayLocationStartActivity*>(activity)->slot_.GetState(),
            static_cast<uint32_t>(SubscriberSlot::kNone));
  activity->Destroy();
}

TEST_F(LocationActivitiesTest, TheDelayGoesWhenItsOwnerStartsDying) {
  const GameObjectHandle flow = MakeObject("Flow");
  Owner owner;
  owner.Offer<ILocationManager>(&manager_);
  owner.object = GameObject::FromHandle(flow);
  auto* activity =
      static_cast<DelayLocationStartActivity*>(Make(DelayLocationStartActivity::kFactoryKey, {0, 0}, &owner));
  activity->StartAll();
  std::weak_ptr<LocationDelayToken> token = manager_.lastToken;
  manager_.lastToken.reset();
  Frame();
  EXPECT_FALSE(token.expired());
  flow.Record()->KillObject(9);
  ASSERT_EQ(flow.GetState(), NetObjectRecord::kDying);
  Frame();
  EXPECT_TRUE(token.expired());
  EXPECT_EQ(activity->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kNone));
  activity->StopAll();
  activity->Destroy();
}

TEST_F(LocationActivitiesTest, WithoutTheLocationManagerTheyAreNotReadyAndSayWhy) {
  Owner empty;
  for (const uint32_t key : {CancelTransitionActivity::kFactoryKey, PrepareLocationActivity::kFactoryKey,
                             DelayLocationStartActivity::kFactoryKey}) {
    Activity* activity = Make(key, {1, 0, 1}, &empty);
    SCOPED_TRACE(activity->TypeName());
    ReadinessReporter reporter(true);
    EXPECT_FALSE(activity->IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "ILocationManager");
    activity->StartAll();
    activity->StopAll();
    activity->Destroy();
  }
}

TEST_F(LocationActivitiesTest, BeginTransitionPreparesSlotOneGivesItsContainerTheDestinationAndStartsIt) {
  const GameObjectHandle container = MakeObject("LocationContainer", "Container");
  manager_.handOut = MakeObject("CruiseOutroLocation", nullptr, container);
  BodyReference destination(BodyAddress(0x0080000000001234ull), oMatrix44d::Identity());
  destination.frame.rows[3][0] = 12000.0;
  destination.frame.rows[3][3] = 1.0;
  BeginTransition(manager_, destination, "CruiseOutroLocation");
  EXPECT_EQ(manager_.calls, (std::vector<std::string>{"prepare 1 CruiseOutroLocation 0 0 0 0", "get 1", "start 1"}));
  auto* admin = static_cast<Container*>(static_cast<ISpaceLocationAdmin*>(
      GameObject::FromHandle(container)->QueryInterface(InterfaceIdFor<ISpaceLocationAdmin>())));
  ASSERT_EQ(admin->sets, 1);
  EXPECT_EQ(admin->place.bodyAddress, 0x0080000000001234ull);
  EXPECT_EQ(admin->place.position[0], 12000.0);

  // No location in the slot: prepared and started, nothing handed over.
  manager_.calls.clear();
  manager_.handOut.Reset();
  BeginTransition(manager_, destination, "HyperspaceLocation");
  EXPECT_EQ(manager_.calls.size(), 3u);
  EXPECT_EQ(admin->sets, 1);

  manager_.calls.clear();
  LocationDelay token = MakeStartDelayNamed(manager_, 2, "Arrival");
  EXPECT_EQ(manager_.calls, std::vector<std::string>{"delay 2 Arrival"});
  EXPECT_TRUE(token != nullptr);
}

// The location being left, with the interdiction it records.
class LeftLocation final : public ComponentBase, public ILocationInterdiction {
 public:
  LeftLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationInterdiction>(registry, this, clearing);
  }
  void SetStoryName(const oStringA& name) override { story = name; }
  oStringA GetStoryName() const override { return story; }
  bool GetMissionData(uint64_t* id, const oArray<MissionLocationEntry>** out) const override {
    *id = 991;
    *out = &entries;
    return true;
  }
  oStringA story;
  oArray<MissionLocationEntry> entries;
};

// The fragment: its story machine, place and mission as it was given them.
class Fragment final : public ComponentBase,
                       public IStateMachineHost,
                       public ILocationPlacement,
                       public IMissionLocationData {
 public:
  Fragment(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
    RegisterInterface<ILocationPlacement>(registry, this, clearing);
    RegisterInterface<IMissionLocationData>(registry, this, clearing);
  }
  bool HasEntry(const char*) const override { return false; }
  bool GetMachine(BoundInterface&, const char*) override { return false; }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char* name, const char* definition, const char* second, const char* start,
                        const char* end) override {
    machine = std::string(name) + " " + definition + " " + second + " " + start + " " + end;
    return true;
  }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  void SetPlacement(const BodyFrameLocation&) override {}
  void PlaceAt(const GameObjectHandle& location, const BodyReference& destination) override {
    placedFrom = location;
    placedAt = destination.address;
  }
  void SetEntries(const MissionLocationEntry*, uint32_t count, uint64_t missionId) override {
    entryCount = count;
    mission = missionId;
  }
  bool FindEntry(MissionLocationEntry*, const oSymbol&) const override { return false; }
  oSymbol GetSymbol() const override { return oSymbol(); }

  std::string machine;
  GameObjectHandle placedFrom;
  uint64_t placedAt = 0;
  uint32_t entryCount = 0;
  uint64_t mission = 0;
};

class DestinationPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  DestinationPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool GetJumpDestination(BodyReference* out) const override {
    *out = BodyReference(BodyAddress(0x0080000000004321ull), oMatrix44d::Identity());
    return true;
  }
};

class InterdictionFragmentTest : public LocationActivitiesTest {
 protected:
  void SetUp() override {
    LocationActivitiesTest::SetUp();
    auto prototype = std::make_unique<ObjectPrototype>("InterdictionClientFragment");
    const char byte = 0;
    EXPECT_TRUE(prototype->AddComponent("Fragment", &byte, 1));
    source_.fragment = std::move(prototype);
    factory_->SetSource(&source_);
    owner_.Offer<IPrototypeSpawner>(factory_.get());
    owner_.Offer<IPlayerService>(&players_);
    owner_.Offer<IKilnstar>(&kilnstar_);
  }
  void TearDown() override {
    players_.character.Reset();
    LocationActivitiesTest::TearDown();
  }
  struct Source final : IPrototypeSource {
    const ObjectPrototype* FindPrototype(const oStringA& name) override {
      return name == fragment->Name() ? fragment.get() : nullptr;
    }
    std::unique_ptr<ObjectPrototype> fragment;
  } source_;
  ComponentType<LeftLocation> leftType_{"LeftLocation", 2};
  ComponentType<Fragment> fragmentType_{"Fragment", 2};
  ComponentType<DestinationPilot> pilotType_{"DestinationPilot", 2};
  Players players_;
  RecordingKilnstar kilnstar_;
};

TEST_F(InterdictionFragmentTest, TheStoryFragmentIsPlayedOnlyWhereTheLeftLocationWasInterdicted) {
  const struct {
    const char* name;
    const char* story;
    bool made;
  } cases[] = {{"an interdicted location", "Pirate Ambush", true}, {"no story recorded", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    players_.character = MakeObject("Commander", "DestinationPilot");
    const GameObjectHandle left = MakeObject("Left", "LeftLocation");
    auto* leftLocation = static_cast<LeftLocation*>(static_cast<ILocationInterdiction*>(
        GameObject::FromHandle(left)->QueryInterface(InterfaceIdFor<ILocationInterdiction>())));
    leftLocation->story = oStringA(c.story);
    leftLocation->entries.Append(MissionLocationEntry());
    leftLocation->entries.Append(MissionLocationEntry());
    // The manager hands out that location for every slot.
    manager_.handOut = left;
    Activity* activity = Make(0xB053566Cu, {});
    ASSERT_NE(activity, nullptr);
    auto* spawn = static_cast<SpawnInterdictionFragmentIfInterdicted*>(activity);
    EXPECT_TRUE(spawn->HasDestination());
    ASSERT_FALSE(kilnstar_.asks.empty());
    EXPECT_EQ(kilnstar_.asks.back().address, 0x4321ull) << "the destination's system is held";
    activity->Start();
    EXPECT_EQ(spawn->Fragment().IsSet(), c.made);
    if (c.made) {
      auto* fragment = static_cast<Fragment*>(static_cast<IStateMachineHost*>(
          GameObject::FromHandle(spawn->Fragment())->QueryInterface(InterfaceIdFor<IStateMachineHost>())));
      EXPECT_EQ(fragment->machine, "StoryStateMachine Pirate Ambush Pirate Ambush Begin End");
      EXPECT_EQ(fragment->placedFrom, left);
      EXPECT_EQ(fragment->placedAt, 0x0080000000004321ull);
      EXPECT_EQ(fragment->entryCount, 2u);
      EXPECT_EQ(fragment->mission, 991u);
    }
    activity->Destroy();
  }
}

}  // namespace
}  // namespace travel_test
