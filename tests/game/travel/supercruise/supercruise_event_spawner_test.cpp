// Random events ahead of the local player's ship: who spawns them (the
// local player's kept commander only), the event placed ahead in the cone
// with the catalogue's pick and the provider's, the attempts that add
// nothing (at rest inside a body, no candidates, weights 0, a scenario
// that forbids them), the marking of a visited event, and the removal of
// events left behind unless selected.
#include "game/travel/supercruise/supercruise_event_spawner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/travel/shipcomponents/system_locations.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace {

// The player's ship: its place, speed and pilot, and its location records.
class EventShip final : public ComponentBase, public ILocation, public IShipControl {
 public:
  EventShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The ship's object answers for these three interfaces. The location records come from the store
  // member, not from the ship itself, and the same method serves to register and to clear.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISystemLocations>(registry, &store, clearing);
  }
  bool IsValid() const override { return true; }
  // An identity transform faces the ship along +z, and the velocity points the same way, so
  // "ahead" is +z throughout the tests.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, speed, 0.0f); }
  BodyFrameLocation GetLocation() const override { return place; }
  bool IsFlownByLocalPlayer() const override { return localPilot; }

  // Nothing here moves the ship: its speed is only reported, and a test flies it by writing a new
  // place.
  BodyFrameLocation place;
  float speed = 0.0f;
  bool localPilot = true;
  SystemLocations store;
};

class Commander final : public ComponentBase, public IPlayerCharacter {
 public:
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool IsServerCommander() const override { return kept; }
  bool HasCommanderId() const override { return hasId; }
  bool kept = true, hasId = true;
};

// The services around the ship: the system's description, the catalogue,
// the scenario, the location's story, the law and the traffic.
class EventWorld final : public ISystemDescription,
                         public IRandomEventCatalogue,
                         public IScenarioService,
                         public ILocationInterdiction,
                         public ICrimeAndLaw,
                         public IAITraffic {
 public:
  bool IsReady() const override { return ready; }
  double GetPopulation() const override { return 1.0; }
  float GetCoreNearness() const override { return 0.0f; }
  // The context receives these two as fractions, C before A: 30 becomes 0.3 and 10 becomes 0.1.
  float GetFigureA() const override { return 10.0f; }
  float GetFigureC() const override { return 30.0f; }
  oStringA GetTextB() const override { return oStringA("Anarchy"); }
  // Hands out the candidates unfiltered, so that weighing them is left to the spawner, and keeps
  // the last question for the test to read. The method is const, hence the mutable member.
  void FindEvents(const RandomEventContext& context, std::vector<RandomEventCandidate>* out) const override {
    asked = context;
    *out = candidates;
  }
  bool BlocksRandomEvents() const override { return blocks; }
  void SetStoryName(const oStringA& name) override { story = name.Text(); }
  bool IsWanted() const override { return wanted; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  float GetTrafficFigure() const override { return 50.0f; }

  bool ready = true, blocks = false, wanted = false;
  std::vector<RandomEventCandidate> candidates;
  mutable RandomEventContext asked;
  std::string story;
};

class Provider final : public IRandomEventProvider {
 public:
  explicit Provider(float w) : weight(w) {}
  void SetContextFlags(const std::vector<uint32_t>& value) override { flags = value; }
  // Writes its two words even at weight 0, so finding 7 and 8 in an event does not tell which
  // provider was taken; the test compares the provider pointer for that.
  float GetWeight(const oStringA&, uint32_t words[2]) override {
    words[0] = 7;
    words[1] = 8;
    return weight;
  }
  float weight;
  std::vector<uint32_t> flags;
};

class SupercruiseEventSpawnerTest : public object_test::ObjectWorld {
 protected:
  // The order matters: component types are registered before any object uses them, and the system
  // is linked once its star and planet exist, since the ship's records are built from it later.
  void SetUp() override {
    ObjectWorld::SetUp();
    RegisterSupercruiseComponents();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star, system_.get());
    // Puts the surface 6000 km from the centre: a ship at 1.0e7 is outside, one at 1.0e6 inside.
    planet_->radius = 6.0e6;
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    kilnstar_.system = system_.get();
    global_.Register(InterfaceIdFor<IKilnstar>(), &kilnstar_);
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    // EventWorld has six interface bases, each at its own address. A lookup casts the pointer it
    // gets straight to the interface asked for, so it must be converted to that base before it is
    // registered.
    global_.Register(InterfaceIdFor<ISystemDescription>(), static_cast<ISystemDescription*>(&world_));
    global_.Register(InterfaceIdFor<IRandomEventCatalogue>(), static_cast<IRandomEventCatalogue*>(&world_));
    global_.Register(InterfaceIdFor<IScenarioService>(), static_cast<IScenarioService*>(&world_));
    global_.Register(InterfaceIdFor<ILocationInterdiction>(), static_cast<ILocationInterdiction*>(&world_));
    global_.Register(InterfaceIdFor<ICrimeAndLaw>(), static_cast<ICrimeAndLaw*>(&world_));
    global_.Register(InterfaceIdFor<IAITraffic>(), static_cast<IAITraffic*>(&world_));
    world_.candidates = {{oStringA("Wreckage"), 0.0f, 1}, {oStringA("Convoy"), 2.0f, 2}};
  }
  // Runs against the order of SetUp: the handles go first, then the object world, and the
  // component types last, when no object needs them any more.
  void TearDown() override {
    handles_.clear();
    ObjectWorld::TearDown();
    UnregisterSupercruiseComponents();
  }
  // Builds a prototype with one component, creates an object from it and waits until it is live.
  // With byKey set the component is found by the spawner's class key and the name goes unused,
  // which is why MakeShip may pass null. The handle stays in handles_ until TearDown.
  GameObjectHandle Live(const char* name, const char* component, const void* data, uint32_t bytes,
                        const GameObjectHandle& parent = GameObjectHandle(), bool byKey = false) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    if (byKey) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SupercruiseEventSpawner::kClassKey, data, bytes));
    } else {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, data, bytes));
    }
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    handles_.push_back(handle);
    return handle;
  }
  // The local player's ship 10 000 km above the planet's centre facing +z
  // at 1 km/s; its records are built from the system; the spawner tries
  // first after 1 s, then every 2 s, always succeeding, looking 10..20 s
  // ahead within 5 degrees; events last 3 s behind the ship.
  void MakeShip(bool kept = true, bool hasId = true, bool localPilot = true, double z = 1.0e7, float speed = 1000.0f) {
    const uint8_t none = 0;
    const GameObjectHandle pilot = Live("Commander", "Commander", &none, 1);
    // The query returns an untyped pointer to the interface, so it goes to that interface first
    // and then down to the class; a direct cast to Commander could give a wrong address.
    auto* commander = static_cast<Commander*>(static_cast<IPlayerCharacter*>(
        GameObject::FromHandle(pilot)->QueryInterface(InterfaceIdFor<IPlayerCharacter>())));
    commander->kept = kept;
    commander->hasId = hasId;
    players_.character = pilot;
    shipObject_ = Live("Ship", "EventShip", &none, 1);
    ship()->place.bodyAddress = planet_->Address().Value();
    ship()->place.position[0] = ship()->place.position[1] = ship()->place.position[3] = 0.0;
    ship()->place.position[2] = z;
    ship()->speed = speed;
    ship()->localPilot = localPilot;
    ship()->store.BuildFromSystem(*system_);
    // A raw block of 16 floats, filled by position. The last four are the 10 to 20 s ahead, the 5
    // degrees and the 3 s behind; at 1000 m/s the event then lies 10 to 20 km ahead.
    const float data[16] = {0, 0, 1, 2, 1, 0, 0, 0, 10, 0, 0, 0, 10, 20, 5, 3};
    // The spawner is made last, as a child of the ship, when the pilot, the place and the records
    // are all set.
    spawnerObject_ = Live("Spawner", nullptr, data, sizeof data, shipObject_, true);
    spawner_ = static_cast<SupercruiseEventSpawner*>(static_cast<ISupercruiseEvents*>(
        GameObject::FromHandle(spawnerObject_)->QueryInterface(InterfaceIdFor<ISupercruiseEvents>())));
  }
  EventShip* ship() const {
    return static_cast<EventShip*>(
        static_cast<ILocation*>(GameObject::FromHandle(shipObject_)->QueryInterface(InterfaceIdFor<ILocation>())));
  }
  void Seconds(float seconds) {
    // Steps the frame hub by 0.1 s. Repeated float sums can end a hair under the goal, such as
    // 2.8999994 for 2.9, and the margin of 1e-4 keeps that from adding a step too many.
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) {
      float dt = 0.1f;
      gFrameUpdateHub.Run(&dt);
    }
  }

  ComponentType<EventShip> shipType_{"EventShip", 4};
  ComponentType<Commander> commanderType_{"Commander", 4};
  std::unique_ptr<StarSystem> system_;
  PlanetBody* planet_ = nullptr;
  travel_test::RecordingKilnstar kilnstar_;
  travel_test::Players players_;
  EventWorld world_;
  GameObjectHandle shipObject_, spawnerObject_;
  SupercruiseEventSpawner* spawner_ = nullptr;
  std::vector<GameObjectHandle> handles_;
};

TEST_F(SupercruiseEventSpawnerTest, OnlyTheLocalPlayersKeptCommanderSpawnsEvents) {
  // Each row after the first takes away one of the three conditions. One second covers just the
  // first attempt, the next being due at 3 s, so the count is 1 or 0.
  const struct {
    const char* name;
    bool kept, hasId, localPilot;
    size_t events;
  } cases[] = {
      {"the local player's kept commander", true, true, true, 1},
      {"a commander the web API does not keep", false, true, true, 0},
      {"no commander id yet", true, false, true, 0},
      {"another pilot's ship", true, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip(c.kept, c.hasId, c.localPilot);
    Seconds(1.0f);
    EXPECT_EQ(spawner_->Events().size(), c.events);
  }
}

TEST_F(SupercruiseEventSpawnerTest, AnEventIsPlacedAheadWithTheCataloguesAndTheProvidersPick) {
  Provider none(0.0f), taker(1.0f);
  world_.wanted = true;
  MakeShip();
  // The provider of weight 0 is added first, so simply taking the first in the list would fail the
  // test.
  spawner_->AddProvider(&none);
  spawner_->AddProvider(&taker);
  spawner_->SetContextFlag(42);
  Seconds(1.0f);
  ASSERT_EQ(spawner_->Events().size(), 1u);
  const SupercruiseEventSpawner::Event& event = spawner_->Events()[0];
  EXPECT_EQ(event.name, oStringA("Convoy")) << "the weightless candidate is never picked";
  EXPECT_EQ(event.provider, &taker);
  EXPECT_EQ(event.words[0], 7u);
  EXPECT_EQ(event.words[1], 8u);
  EXPECT_EQ(taker.flags, std::vector<uint32_t>{42}) << "the providers hear the changed flags";

  const LocationRecord* record = ship()->store.GetLocation(event.locationId);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, 7);
  // Row 3 of the frame is the position in the planet's frame; taking the ship's 1.0e7 off z leaves
  // the way from the ship to the event.
  const double dx = record->frame.rows[3][0], dy = record->frame.rows[3][1], dz = record->frame.rows[3][2] - 1.0e7;
  const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  EXPECT_GE(distance, 1.0e4 - 1.0);
  EXPECT_LT(distance, 2.0e4 + 1.0);
  // Five degrees off on two axes at once comes to about 7.07 degrees, which the bound of 7.1 just
  // lets in.
  EXPECT_GT(dz / distance, std::cos(7.1 * 3.14159265 / 180.0)) << "inside the cone";

  EXPECT_EQ(world_.asked.legalStatus, oStringA("wanted"));
  EXPECT_EQ(world_.asked.category, oStringA("PlayerEvent"));
  EXPECT_FLOAT_EQ(world_.asked.figures[0], 0.3f) << "figure C first";
  EXPECT_FLOAT_EQ(world_.asked.figures[1], 0.1f);
  EXPECT_FLOAT_EQ(world_.asked.traffic, 1.0f);
  EXPECT_EQ(world_.asked.texts[0], oStringA("Anarchy")) << "text B first";

  // The wrong id is tried first, since the story name stays set once a visit has written it.
  spawner_->OnDropAtLocation(event.locationId + 1);
  EXPECT_TRUE(world_.story.empty());
  spawner_->OnDropAtLocation(event.locationId);
  EXPECT_EQ(world_.story, "Convoy");
}

TEST_F(SupercruiseEventSpawnerTest, AttemptsThatAddNothing) {
  // At speed 0 the point ahead is the ship's own place, however many seconds it looks ahead: at
  // 1.0e6 that is inside the planet's radius of 6.0e6, so no event is placed. The other rows fly
  // outside the planet at 1000 m/s and take away one thing each.
  const struct {
    const char* name;
    double z;
    float speed;
    bool noCandidates, weightless, blocks;
  } cases[] = {
      {"at rest inside the planet", 1.0e6, 0.0f, false, false, false},
      {"no candidates", 1.0e7, 1000.0f, true, false, false},
      {"every weight 0", 1.0e7, 1000.0f, false, true, false},
      {"the scenario forbids them", 1.0e7, 1000.0f, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world_.candidates = {{oStringA("Convoy"), c.weightless ? 0.0f : 1.0f, 1}};
    if (c.noCandidates) world_.candidates.clear();
    world_.blocks = c.blocks;
    MakeShip(true, true, true, c.z, c.speed);
    // Counted after the records are built and before the attempt, so the comparison shows what the
    // attempt itself added.
    const size_t records = ship()->store.Count();
    Seconds(1.0f);
    EXPECT_TRUE(spawner_->Events().empty());
    EXPECT_EQ(ship()->store.Count(), records) << "no record left behind";
  }
  // At rest outside every body: the point is the ship's own place.
  world_.candidates = {{oStringA("Convoy"), 1.0f, 1}};
  world_.blocks = false;
  MakeShip(true, true, true, 1.0e7, 0.0f);
  Seconds(1.0f);
  ASSERT_EQ(spawner_->Events().size(), 1u);
  EXPECT_EQ(ship()->store.GetLocation(spawner_->Events()[0].locationId)->frame.rows[3][2], 1.0e7);
}

TEST_F(SupercruiseEventSpawnerTest, EventsLeftBehindGoUnlessSelected) {
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    MakeShip();
    Seconds(1.0f);
    ASSERT_EQ(spawner_->Events().size(), 1u);
    const uint32_t id = spawner_->Events()[0].locationId;
    if (selected) ship()->store.SelectLocation(id);
    // The ship passes it: now it lies behind.
    ship()->place.position[2] = 1.0e7 + 1.0e5;
    // The next attempt falls due 2 s after the first, within the wait below.
    world_.candidates.clear();  // no new events
    Seconds(2.9f);
    EXPECT_EQ(spawner_->Events().size(), 1u) << "not yet 3 s behind";
    // Brings the time behind to about 3.2 s, past the 3 s limit. The event and its record must go
    // or stay together.
    Seconds(0.3f);
    EXPECT_EQ(spawner_->Events().size(), selected ? 1u : 0u);
    EXPECT_EQ(ship()->store.GetLocation(id) != nullptr, selected);
    world_.candidates = {{oStringA("Wreckage"), 0.0f, 1}, {oStringA("Convoy"), 2.0f, 2}};
  }
}

}  // namespace
