/*
 * Runs the ship and group injectors through a frame hub and checks what they make, when, where,
 * and what they keep hold of afterwards. The fixture writes a raw word record into an arena block
 * and, through a fake owner, offers doubles for the zone service, the host's place, the prototype
 * source and the session map. A test starts an injector, steps it with Frame, and reads the made
 * objects back through the component doubles. Each injector is stopped before its test ends, so
 * nothing is still running when the fixture takes the hub and the arena block apart.
 */
#include "game/ai_traffic/injectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/location_zones.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/support/arena_data_block.h"

namespace injectors_test {

// Copies the float's bytes into a word, since a record is an array of 32-bit words and a plain
// conversion would turn 0.5 into 0.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The zone service: the zones of each list, and the registrations.
class Zones final : public ILocationZones {
 public:
  std::shared_ptr<void> RegisterZone(float factor, float radius, double, const oVector4& position, const void*,
                                     float extra) override {
    // One text a registration, in the order factor, radius, x and extra, with the six decimals of
    // to_string: 2.0f becomes 2.000000.
    registrations.push_back(std::to_string(factor) + " " + std::to_string(radius) + " " + std::to_string(position.x()) +
                            " " + std::to_string(extra));
    // A new pointer for each registration. The copy kept here counts as one in use_count, so
    // anything above one is another holder.
    held = std::make_shared<int>(0);
    return held;
  }
  uint32_t GetZoneCount(List list) const override { return static_cast<uint32_t>(lists[list].size()); }
  bool GetZone(List list, uint32_t index, LocationZone* out) const override {
    // Past the end the answer is false and the caller's zone is left as it was.
    if (index >= lists[list].size()) return false;
    *out = lists[list][index];
    return true;
  }
  // Indexed by the List value. The ship injectors here find their zones in the second list, the
  // group injectors in the first.
  std::vector<LocationZone> lists[2];
  std::vector<std::string> registrations;
  std::shared_ptr<int> held;
};

class HostPlace final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Tests move the translation away from the origin, because there a place in the host's frame and
  // one in the scene would be the same.
  oMatrix44 transform = oMatrix44::Identity();
};

// What an injected object is: its placement.
class Injected final : public ComponentBase, public ILocationControl {
 public:
  Injected(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  // The one placement call that is recorded; the other setters do nothing. The scene object is
  // kept as well, since a group's transform can't be read without knowing whose frame it is in.
  void SetTransformInScene(const GameObjectHandle& scene, const oMatrix44& to) override {
    sceneObject = scene;
    placed = to;
  }
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
  GameObjectHandle sceneObject;
  oMatrix44 placed = oMatrix44::Identity();
};

// A pilot object that records what its injector gives it.
class InjectedPilot final : public ComponentBase {
 public:
  InjectedPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Registers the member and not the component, so what the interface leads to can be cast back
    // to AIPilot.
    RegisterInterface<IAIPilot>(registry, &pilot, clearing);
  }
  AIPilot pilot{nullptr};
};

class InjectorsTest : public object_test::ObjectWorld,
                      public IPrototypeSource,
                      public IMainGameFlow,
                      public ISessionMap {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // A fixed seed gives the same timers and places on each run.
    SeedGlobalRandom(17);
    // The factory asks this fixture for prototypes, so a name in a record must match one of those
    // made below.
    factory_->SetSource(this);
    data_ = std::make_unique<ArenaDataBlock>();
    ObjectPrototype& group = Prototype("StandInGroup", {});
    ASSERT_TRUE(group.AddComponent("Injected"));
    ObjectPrototype& ship = Prototype("StandInTrader", {});
    ASSERT_TRUE(ship.AddComponent("Injected"));
    ObjectPrototype& pilot = Prototype("AIPilot", {});
    ASSERT_TRUE(pilot.AddComponent("InjectedPilot"));
    // The host gets a parent because ships are made under the host's location and not under the
    // host itself.
    location_ = Create(Prototype("Location", {}));
    host_ = Create(Prototype("Host", {}), location_);
    for (const GameObjectHandle& h : {location_, host_}) GameObject::FromHandle(h)->GoLive();
    PassUntil([&] { return host_.IsLive(); });
    ASSERT_TRUE(host_.HasLocalAuthority());
    owner_.object = GameObject::FromHandle(host_);
    // The span must describe the block that Record writes to, as the record's text lies there.
    owner_.span = data_->Span();
    owner_.Offer<ILocationZones>(&zones_);
    owner_.Offer<ILocation>(&place_);
    owner_.Offer<IPrototypeSpawner>(static_cast<IPrototypeSpawner*>(factory_.get()));
    owner_.Offer<IMainGameFlow>(static_cast<IMainGameFlow*>(this));
    owner_.Offer<ISessionMap>(static_cast<ISessionMap*>(this));
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
  }
  void TearDown() override {
    hub_.ReleaseLists();
    ObjectWorld::TearDown();
  }
  // The block lives in the arena and has to be given back while the arena still runs.
  void BeforeArenaStops() override { data_.reset(); }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const auto& prototype : prototypes_) {
      if (name == prototype->Name()) return prototype.get();
    }
    return nullptr;
  }
  bool KeepsStartPosition() const override { return false; }
  // Keeps what is shared with the session; this is how the first test gets at the pilot object,
  // which the injector's ship list does not hold.
  void AddObjectToAll(const GameObjectHandle& object) override { shared_.push_back(object); }

  // The record: mode, the two distances, the factor, the smallest zone
  // distance, the prototype, the intervals and the greatest number.
  const uint32_t* Record(int32_t mode, float first, float second, const char* prototype, uint32_t greatest = 0) {
    // Eleven words, the count passed to each constructor. The intervals 1.0 and 0.5 make a timer
    // of 1 s plus up to 0.5 s.
    return data_->Words({0, static_cast<uint32_t>(mode), Bits(first), Bits(second), Bits(2.0f), Bits(100.0f),
                         data_->Text(prototype), Bits(1.0f), Bits(0.5f), 0, greatest});
  }
  void Frame(float dt = 0.25f) {
    // The injector advances by dt, the object system by its own 0.016 s. The pass after the hub
    // lets objects made in this frame move on in their life.
    hub_.Run(&dt);
    system_->RunPass(0.016f);
  }
  static Injected* PlaceOf(const GameObjectHandle& object) {
    // The cast holds only for objects whose prototype carries Injected, here the trader and the
    // group.
    return static_cast<Injected*>(object.GetInterfacePlain<ILocationControl>());
  }

  SubscriberHub hub_;
  ComponentType<Injected> injectedType_{"Injected", 64};
  ComponentType<InjectedPilot> pilotType_{"InjectedPilot", 64};
  std::unique_ptr<ArenaDataBlock> data_;
  ai_test::FakeOwner owner_;
  Zones zones_;
  HostPlace place_;
  std::vector<GameObjectHandle> shared_;
  GameObjectHandle location_;
  GameObjectHandle host_;
};

TEST_F(InjectorsTest, TheFirstFrameOnlyDrawsTheTimerAndAShipComesOnceItRunsOut) {
  zones_.lists[ILocationZones::kSecondList].push_back(LocationZone{{0.0, 0.0, 0.0}, 10000.0});
  ShipInjector injector(&owner_, Record(1, 5000.0f, 8000.0f, "StandInTrader", 3), 11);
  injector.Start();
  // Start registers before any frame has run: factor 2, the second distance as radius, the host's
  // x of 0 and the smallest zone distance of 100.
  EXPECT_EQ(zones_.registrations, std::vector<std::string>{"2.000000 8000.000000 0.000000 100.000000"});
  Frame();
  EXPECT_TRUE(injector.Ships().empty());
  EXPECT_GE(injector.Timer(), 1.0f);
  EXPECT_LT(injector.Timer(), 1.5f);
  int frames = 0;
  // The limit of 20 frames, 5 s, ends the loop if no ship comes; the assertion after it then
  // reports that.
  while (injector.Ships().empty() && frames < 20) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(injector.Ships().size(), 1u);
  EXPECT_GE(frames, 4);  // 1 to 1.5 s in frames of 0.25 s
  const GameObjectHandle ship = injector.Ships()[0];
  EXPECT_EQ(GameObject::ParentHandleOf(ship), location_);
  // Its pilot: bound to the host and the injector's zone, both shared.
  GameObjectHandle pilotObject;
  // With one ship made, the session was given that ship and its pilot, so the handle that isn't
  // the ship is the pilot's.
  for (const GameObjectHandle& h : shared_) {
    if (h != ship) pilotObject = h;
  }
  ASSERT_TRUE(pilotObject.IsSet());
  EXPECT_EQ(GameObject::ParentHandleOf(pilotObject), ship);
  auto* pilot = static_cast<AIPilot*>(pilotObject.GetInterfacePlain<IAIPilot>());
  EXPECT_EQ(pilot->CreatorStationRef(), host_);
  EXPECT_EQ(pilot->ShipRef(), ship);
  EXPECT_EQ(pilot->Zone(), zones_.held);
  EXPECT_TRUE(pilot->IsZoneBound());
  injector.Stop();
  EXPECT_EQ(zones_.held.use_count(), 2);  // the test's and the pilot's
}

TEST_F(InjectorsTest, AShipInjectorKeepsAtMostItsGreatestNumberAndReplacesAShipThatIsGone) {
  zones_.lists[ILocationZones::kSecondList].push_back(LocationZone{{0.0, 0.0, 0.0}, 10000.0});
  ShipInjector injector(&owner_, Record(1, 5000.0f, 8000.0f, "StandInTrader", 3), 11);
  injector.Start();
  for (int i = 0; i < 200 && injector.Ships().size() < 3; ++i) Frame();
  ASSERT_EQ(injector.Ships().size(), 3u);
  // 60 frames are 15 s, at least ten intervals of at most 1.5 s, time enough for a fourth ship to
  // show.
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(injector.Ships().size(), 3u);
  const GameObjectHandle gone = injector.Ships()[1];
  GameObject::FromHandle(gone)->Kill(0);
  PassUntil([&] { return !gone.IsGoingLiveOrLater(); });
  // Ends on the first frame that no longer lists the dead ship. The count must be 3 at that same
  // moment, so the replacement comes in the frame that drops the old one.
  for (int i = 0; i < 20 && std::find(injector.Ships().begin(), injector.Ships().end(), gone) != injector.Ships().end();
       ++i) {
    Frame();
  }
  EXPECT_EQ(injector.Ships().size(), 3u);
  EXPECT_EQ(std::find(injector.Ships().begin(), injector.Ships().end(), gone), injector.Ships().end());
  injector.Stop();
}

TEST_F(InjectorsTest, TheShellKeepsEveryShipBetweenItsRadiiAndOnlyInsideAListedZone) {
  place_.transform.translation = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
  // The zone holds only the half of the shell on the positive x side.
  zones_.lists[ILocationZones::kSecondList].push_back(LocationZone{{9000.0, 0.0, 0.0}, 4500.0});
  ShipInjector injector(&owner_, Record(1, 5000.0f, 8000.0f, "StandInTrader", 1000), 11);
  injector.Start();
  // 400 frames are 100 s. At a second or more between ships the greatest number of 1000 is out of
  // reach, so it does not limit this test.
  for (int i = 0; i < 400; ++i) Frame();
  ASSERT_GT(injector.Ships().size(), 10u);
  for (const GameObjectHandle& ship : injector.Ships()) {
    const oVector4 at = PlaceOf(ship)->placed.translation;
    const double dx = at.x() - 1000.0, dy = at.y(), dz = at.z();
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The slack of 0.1 on both radii takes up single precision rounding in the placed transform.
    EXPECT_GE(d, 4999.9);
    EXPECT_LE(d, 8000.1);
    const double zx = at.x() - 9000.0;
    EXPECT_LT(std::sqrt(zx * zx + dy * dy + dz * dz), 9000.0);  // max(2 x 4500, 100)
    // Every ship gets the same third row whatever its place: in a unit row a y of -1 leaves
    // nothing for x and z.
    EXPECT_FLOAT_EQ(PlaceOf(ship)->placed.rows[2].y(), -1.0f);
  }
  injector.Stop();
  // No zone listed, or a mode other than 0 and 1: nothing.
  zones_.lists[ILocationZones::kSecondList].clear();
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    ShipInjector idle(&owner_, Record(mode, 5000.0f, 8000.0f, "StandInTrader", 1000), 11);
    idle.Start();
    // 10 s, several intervals, so an empty list does not just mean that the timer is still
    // running.
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_TRUE(idle.Ships().empty());
    idle.Stop();
  }
}

TEST_F(InjectorsTest, AGroupInjectorMakesTheNextOnlyOnceTheLastIsGoneAndPlacesItInTheHostsFrame) {
  place_.transform.translation = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
  zones_.lists[ILocationZones::kFirstList].push_back(LocationZone{{1500.0, 0.0, 0.0}, 50.0});
  GroupInjector injector(&owner_, Record(0, 2000.0f, 0.0f, "StandInGroup"), 11);
  injector.Start();
  // The radius is the record's second distance, 0 here, and the position is the host's x of 1000.
  EXPECT_EQ(zones_.registrations, std::vector<std::string>{"2.000000 0.000000 1000.000000 0.000000"});
  for (int i = 0; i < 20 && !injector.LastMade().IsSet(); ++i) Frame();
  const GameObjectHandle first = injector.LastMade();
  ASSERT_TRUE(first.IsSet());
  Injected* place = PlaceOf(first);
  EXPECT_EQ(place->sceneObject, host_);
  // 100 m (the smallest zone distance) from the zone's centre, in the
  // host's frame.
  const oVector4 local = place->placed.translation;
  // The zone's centre at 1500 less the host's 1000 is 500 in the host's frame. Twice the zone's
  // radius of 50 is also 100, so both bounds give the same distance.
  const double dx = local.x() - 500.0;
  EXPECT_NEAR(std::sqrt(dx * dx + local.y() * local.y() + local.z() * local.z()), 100.0, 1e-2);
  // 10 s with the first group alive: the timer alone must not bring a second one.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(injector.LastMade(), first);
  GameObject::FromHandle(first)->Kill(0);
  PassUntil([&] { return !first.IsGoingLiveOrLater(); });
  // Stops as soon as the last made object changes. It must then be set, so the handle goes from
  // the old group straight to the new one.
  for (int i = 0; i < 20 && injector.LastMade() == first; ++i) Frame();
  EXPECT_TRUE(injector.LastMade().IsSet());
  EXPECT_NE(injector.LastMade(), first);
  injector.Stop();
  // The fixture's copy is the last holder: Stop gave up the injector's, and a group has no pilot
  // to keep one, unlike the ship above.
  EXPECT_EQ(zones_.held.use_count(), 1);
  // A zone farther than the greatest distance makes nothing.
  zones_.lists[ILocationZones::kFirstList][0].centre[0] = 3500.0;
  GroupInjector far(&owner_, Record(0, 2000.0f, 0.0f, "StandInGroup"), 11);
  far.Start();
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_FALSE(far.LastMade().IsSet());
  far.Stop();
}

}  // namespace injectors_test
