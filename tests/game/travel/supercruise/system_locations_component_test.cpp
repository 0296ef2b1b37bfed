// The ship's location records on a live ship: the build from the ship's
// system (the selection made before it, the pilot's destination, no pilot,
// a system not ready yet, the stars around it in a galaxy) and the view
// selection of each frame (the 12 and 13 degree cone, the in-view list with
// the selection in it, records merged into the selected marker, the select
// request, a landed ship keeping the last results, the place pointed at)
// and the bearings of other systems' records, and the records' positions
// in the ship's frame of reference.
#include "game/travel/supercruise/system_locations_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/ship_docking.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The ship the records belong to: its place, controls, docking and say over
// the selection.
class LocationsCraft final : public ComponentBase,
                             public ILocation,
                             public IShipControl,
                             public IShipDocking,
                             public ILocationSelectionControl {
 public:
  LocationsCraft(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ILocationSelectionControl>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override { return place; }
  bool IsFlownByLocalPlayer() const override { return true; }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool AcceptsSelectRequest() const override { return accepts; }
  bool IsSelectionLocked() const override { return locked; }

  BodyFrameLocation place;
  bool landed = false, accepts = true, locked = false;
};

class LocationsPilot final : public ComponentBase, public IPlayerCharacter, public IPilotBodyRecords {
 public:
  LocationsPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    if (keepsRecords) RegisterInterface<IPilotBodyRecords>(registry, this, clearing);
  }
  bool KnowsBody(uint64_t bodyKey) const override { return bodyKey == known; }
  // Whether the pilot keeps body records (read when the object is made).
  static inline bool keepsRecords = false;
  uint64_t known = 0;
  bool GetJumpDestination(BodyReference* out) const override {
    if (!hasDestination) return false;
    *out = destination;
    return true;
  }
  bool hasDestination = false;
  BodyReference destination;
};

// The galaxy's service as the records see it: the ship's system, and the
// distance and direction to the stars of the systems in its table (any
// other it cannot measure).
class LocationsKilnstar final : public KilnstarStub {
 public:
  struct Star {
    double distance;
    oVector3d direction;
  };
  StarSystemRef FindStarSystem(SystemAddress) override { return StarSystemRef(system); }
  StarSystemRef GetStarSystem(SystemAddress, uint32_t, uint32_t, uint32_t) override { return StarSystemRef(system); }
  double DistanceToSystem(const BodyReference& from, SystemAddress to, oVector3d* direction) override {
    lastFrom = from.address;
    const auto found = stars.find(to.Value());
    if (found == stars.end()) return std::numeric_limits<double>::quiet_NaN();
    *direction = found->second.direction;
    return found->second.distance;
  }
  // As the service relates two places of a ready system.
  oMatrix44d TransformBetween(const BodyReference& from, const BodyReference& to) override {
    ++transforms;
    return system != nullptr ? system->RebaseTransform(from, to) : oMatrix44d::Identity();
  }

  StarSystem* system = nullptr;
  std::map<uint64_t, Star> stars;
  uint64_t lastFrom = 0;
  int transforms = 0;
};

class SystemLocationsComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    RegisterSupercruiseComponents();
    MakeGalaxy();
    if (HasFatalFailure()) return;
    system_ = std::make_unique<StarSystem>(nullptr, request_, 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    station_ = body_factory::MakeStation(nullptr, planet_, system_.get());
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    kilnstar_.system = system_.get();
    global_.Register(InterfaceIdFor<IKilnstar>(), &kilnstar_);
  }
  void TearDown() override {
    handles_.clear();
    ObjectWorld::TearDown();
    UnregisterSupercruiseComponents();
  }
  // The galaxy behind the ship's system, if any, and the system's request.
  virtual void MakeGalaxy() {}
  GameObjectHandle Live(const char* name, const char* component, const void* data, uint32_t bytes,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, data, bytes));
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    handles_.push_back(handle);
    return handle;
  }
  // A ship at the planet's centre facing +z, with a pilot unless told, and
  // its records (visibility range 2000 km); selectFirst is selected before
  // the build.
  void MakeShip(bool pilot = true, int32_t selectFirst = -1, const BodyReference* destination = nullptr) {
    const uint8_t none = 0;
    craftObject_ = Live("Craft", "LocationsCraft", &none, 1);
    craft()->place = On(planet_, {0.0, 0.0, 0.0});
    if (pilot) {
      pilotObject_ = Live("Pilot", "LocationsPilot", &none, 1);
      craft()->pilot = pilotObject_;
      auto* character = static_cast<LocationsPilot*>(static_cast<IPlayerCharacter*>(
          GameObject::FromHandle(pilotObject_)->QueryInterface(InterfaceIdFor<IPlayerCharacter>())));
      character->hasDestination = destination != nullptr;
      if (destination != nullptr) character->destination = *destination;
    }
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Locations"));
    const float range = 2.0e6f;
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SystemLocationsComponent::kClassKey, &range, sizeof range));
    locationsObject_ = Create(*prototypes_.back(), craftObject_);
    handles_.push_back(locationsObject_);
    component_ = static_cast<SystemLocationsComponent*>(GameObject::FromHandle(locationsObject_)->Components()[0]);
    if (selectFirst >= 0) component_->Store().SelectLocation(static_cast<uint32_t>(selectFirst));
    GameObject::FromHandle(locationsObject_)->GoLive();
    PassUntil([&] { return locationsObject_.IsLive(); });
  }
  static BodyFrameLocation On(const SystemBody* body, const oVector3d& at) {
    BodyFrameLocation location;
    location.bodyAddress = body->Address().Value();
    location.position[0] = at.x;
    location.position[1] = at.y;
    location.position[2] = at.z;
    location.position[3] = 0.0;
    return location;
  }
  // A location handed in on the planet, at the distance and the angle off
  // the ship's forward axis (in the y-z plane).
  uint32_t Add(double degrees, double distance = 1.0e6) {
    oMatrix44d frame = oMatrix44d::Identity();
    frame.rows[3][1] = distance * std::sin(degrees * kPi / 180.0);
    frame.rows[3][2] = distance * std::cos(degrees * kPi / 180.0);
    return component_->Store().AddLocation(planet_->Address().Value(), frame);
  }
  LocationsCraft* craft() const {
    return static_cast<LocationsCraft*>(
        static_cast<ILocation*>(GameObject::FromHandle(craftObject_)->QueryInterface(InterfaceIdFor<ILocation>())));
  }
  ISystemLocations& Locations() const { return component_->Store(); }
  void Frame() {
    float dt = 0.016f;
    gFrameUpdateHub.Run(&dt);
  }

  ComponentType<LocationsCraft> craftType_{"LocationsCraft", 4};
  ComponentType<LocationsPilot> pilotType_{"LocationsPilot", 4};
  SystemRequestRef request_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  StationBody* station_ = nullptr;
  LocationsKilnstar kilnstar_;
  GameObjectHandle craftObject_, pilotObject_, locationsObject_;
  SystemLocationsComponent* component_ = nullptr;
  std::vector<GameObjectHandle> handles_;
};

TEST_F(SystemLocationsComponentTest, TheBuildMakesTheSystemsRecordsAndAppliesTheEarlySelection) {
  object_test::LogLines log;
  MakeShip(true, 12002);
  EXPECT_EQ(log.CountContaining("SystemLocations: 3 records, 0 systems"), 1u);
  EXPECT_EQ(component_->GetBuildState(), SystemLocationsComponent::kBuilt);
  ASSERT_NE(Locations().FindByBody(star_), nullptr);
  EXPECT_EQ(Locations().FindByBody(star_)->id, 12000u);
  const LocationRecord* station = Locations().FindByBody(station_);
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(station->kind, 5);
  EXPECT_EQ(station->systemFlag, 1);
  EXPECT_EQ(Locations().GetSelectedId(), 12002) << "the selection made before the build";
}

TEST_F(SystemLocationsComponentTest, APilotsDestinationIsSelectedWhenNothingWasSelectedBefore) {
  oMatrix44d frame = oMatrix44d::Identity();
  frame.rows[3][2] = 5000.0;
  const BodyReference destination(planet_->Address(), frame);
  const struct {
    const char* name;
    bool pilot;
    int32_t selectFirst;
    const BodyReference* destination;
    int32_t selected;
    size_t records;
  } cases[] = {
      {"no destination", true, -1, nullptr, -1, 3},
      {"the destination, added", true, -1, &destination, 12003, 4},
      {"the early selection wins", true, 12002, &destination, 12002, 3},
      {"no pilot: nothing built", false, 12002, nullptr, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip(c.pilot, c.selectFirst, c.destination);
    EXPECT_EQ(component_->GetBuildState(),
              c.pilot ? SystemLocationsComponent::kBuilt : SystemLocationsComponent::kNotBuilt);
    EXPECT_EQ(Locations().GetSelectedId(), c.selected);
    EXPECT_EQ(component_->Store().Count(), c.records);
    if (c.selected == 12003) {
      const LocationRecord* added = Locations().GetLocation(12003);
      EXPECT_EQ(added->kind, 7);
      EXPECT_EQ(added->frame.rows[3][2], 5000.0);
    }
  }
}

TEST_F(SystemLocationsComponentTest, TheBuildWaitsForTheShipsSystem) {
  kilnstar_.system = nullptr;
  MakeShip();
  EXPECT_EQ(component_->GetBuildState(), SystemLocationsComponent::kToBuild);
  EXPECT_FALSE(locationsObject_.IsLive());
  kilnstar_.system = system_.get();
  PassUntil([&] { return locationsObject_.IsLive(); });
  EXPECT_TRUE(locationsObject_.IsLive());
  EXPECT_EQ(component_->GetBuildState(), SystemLocationsComponent::kBuilt);
}

TEST_F(SystemLocationsComponentTest, TheCurrentLocationIsTheBestAlignedWithinTheNarrowCone) {
  const struct {
    double degrees;
    bool current;
  } cases[] = {{12.0, true}, {13.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    MakeShip();
    const uint32_t id = Add(c.degrees);
    Frame();
    EXPECT_EQ(Locations().GetCurrentId(), c.current ? static_cast<int32_t>(id) : -1);
    EXPECT_TRUE(Locations().GetLocation(id)->visible) << "within the visibility range";
  }
}

// The cockpit marks places by their bearing from the ship: the unit
// direction along the scene's axes and the distance, for the records of
// the ship's system only.
TEST_F(SystemLocationsComponentTest, EachFrameGivesTheBearingsOfTheSystemsPlaces) {
  MakeShip();
  const struct {
    double degrees;
    double distance;
  } cases[] = {{0.0, 1.0e6}, {30.0, 2.5e6}, {90.0, 4.0e5}};
  std::vector<uint32_t> ids;
  for (const auto& c : cases) ids.push_back(Add(c.degrees, c.distance));
  const uint32_t elsewhere = Locations().AddLocation(0x77, oMatrix44d::Identity());
  Frame();
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].degrees);
    oVector3d direction;
    double distance = 0.0;
    ASSERT_TRUE(Locations().GetBearing(ids[i], &direction, &distance));
    EXPECT_NEAR(distance, cases[i].distance, 1e-3);
    EXPECT_NEAR(direction.x, 0.0, 1e-6);
    EXPECT_NEAR(direction.y, std::sin(cases[i].degrees * kPi / 180.0), 1e-6);
    EXPECT_NEAR(direction.z, std::cos(cases[i].degrees * kPi / 180.0), 1e-6);
  }
  oVector3d direction;
  double distance = 0.0;
  EXPECT_FALSE(Locations().GetBearing(elsewhere, &direction, &distance)) << "another system's record";
  Locations().RemoveLocation(ids[0]);
  EXPECT_FALSE(Locations().GetBearing(ids[0], &direction, &distance)) << "a removed record";
}

// The place pointed at follows the ship's nose, not the narrow cone of the
// current location, and only places handed in count.
TEST_F(SystemLocationsComponentTest, ThePlacePointedAtIsTheHandedInPlaceNearestTheShipsNose) {
  MakeShip();
  Frame();
  EXPECT_EQ(Locations().GetPointedAtId(), -1) << "the system's bodies only";
  const uint32_t wide = Add(40.0);
  const uint32_t near = Add(20.0);
  const uint32_t behind = Add(150.0);
  const struct {
    const char* name;
    double noseDegrees;  // the ship's nose turned off +z towards +y
    uint32_t pointedAt;
    int32_t current;
  } cases[] = {
      {"facing +z: 20 degrees off, outside the cone", 0.0, near, -1},
      {"turned 38 degrees", 38.0, wide, static_cast<int32_t>(wide)},
      {"turned 140 degrees", 140.0, behind, static_cast<int32_t>(behind)},
      {"turned 260 degrees: all of them behind", 260.0, behind, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = c.noseDegrees * kPi / 180.0;
    BodyFrameLocation place = On(planet_, {0.0, 0.0, 0.0});
    const double up[4] = {0.0, std::cos(r), -std::sin(r), 0.0};
    const double nose[4] = {0.0, std::sin(r), std::cos(r), 0.0};
    for (int i = 0; i < 4; ++i) {
      place.orientation[1][i] = up[i];
      place.orientation[2][i] = nose[i];
    }
    craft()->place = place;
    Frame();
    EXPECT_EQ(Locations().GetPointedAtId(), static_cast<int32_t>(c.pointedAt));
    EXPECT_EQ(Locations().GetCurrentId(), c.current);
  }
}

// Positions in the ship's frame of reference, for a ship 2000 km behind
// the planet's centre (along -z) with its nose turned to +x: the system's
// places through the galaxy's transform to the ship, another system's at
// its star turned into the ship's axes; none for a body the system lacks,
// a star the galaxy cannot measure, or a ship with no place.
TEST_F(SystemLocationsComponentTest, PositionsAreTakenInTheShipsFrameOfReference) {
  MakeShip();
  BodyFrameLocation place = On(planet_, {0.0, 0.0, -2.0e6});
  const double right[4] = {0.0, 0.0, -1.0, 0.0};
  const double nose[4] = {1.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 4; ++i) {
    place.orientation[0][i] = right[i];
    place.orientation[2][i] = nose[i];
  }
  craft()->place = place;
  const uint64_t elsewhere = 0x77;
  kilnstar_.stars[elsewhere] = LocationsKilnstar::Star{1.0e16, oVector3d{1.0, 0.0, 0.0}};
  const uint64_t planet = planet_->Address().Value();
  const uint32_t planetRecord = Locations().FindByBody(planet_)->id;
  const uint32_t ahead = Add(90.0, 1.0e6);  // 1000 km along +y of the planet's centre
  const uint32_t otherSystem = Locations().AddLocation(elsewhere, oMatrix44d::Identity());
  oMatrix44d onPlanet = oMatrix44d::Identity();
  onPlanet.rows[3][0] = 1.0e6;

  const struct {
    const char* name;
    int64_t id;  // -1: asked by key and frame
    uint64_t key;
    bool shipPlaced;
    bool placed;
    oVector3d position;
    bool transformed;  // asked the galaxy's transform
  } cases[] = {
      {"a place on the planet", -1, planet, true, true, {-2.0e6, 0.0, 1.0e6}, true},
      {"the planet's record", planetRecord, 0, true, true, {-2.0e6, 0.0, 0.0}, true},
      {"a record handed in", ahead, 0, true, true, {-2.0e6, 1.0e6, 0.0}, true},
      {"another system's record", otherSystem, 0, true, true, {0.0, 0.0, 1.0e16}, false},
      {"another system's place", -1, elsewhere | (uint64_t{2} << 55), true, true, {0.0, 0.0, 1.0e16}, false},
      {"a star not measured", -1, 0x78, true, false, {}, false},
      {"a body the system lacks",
       -1,
       BodyAddress::Make(SystemAddress(planet & BodyAddress::kSystemMask), 200).Value(),
       true,
       false,
       {},
       false},
      {"a ship with no place", planetRecord, 0, false, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    craft()->place = c.shipPlaced ? place : BodyFrameLocation();
    kilnstar_.transforms = 0;
    oVector3d position{0.0, 0.0, 0.0};
    const bool placed = c.id >= 0 ? Locations().GetLocationPosition(static_cast<uint32_t>(c.id), &position)
                                  : Locations().GetRelativePosition(c.key, onPlanet, &position);
    ASSERT_EQ(placed, c.placed);
    EXPECT_EQ(kilnstar_.transforms, c.transformed ? 1 : 0);
    if (!c.placed) continue;
    EXPECT_NEAR(position.x, c.position.x, 1e-3 + 1e-12 * std::fabs(c.position.x));
    EXPECT_NEAR(position.y, c.position.y, 1e-3 + 1e-12 * std::fabs(c.position.y));
    EXPECT_NEAR(position.z, c.position.z, 1e-3 + 1e-12 * std::fabs(c.position.z));
  }
  EXPECT_TRUE(Locations().IsInCurrentSystemRecord(Locations().GetLocation(ahead)));
  EXPECT_FALSE(Locations().IsInCurrentSystemRecord(Locations().GetLocation(otherSystem)));
}

TEST_F(SystemLocationsComponentTest, TheInViewListTakesTheFiveBestAndKeepsTheSelection) {
  MakeShip();
  std::vector<uint32_t> ids;
  for (const double degrees : {1.0, 4.0, 8.0, 15.0, 20.0, 25.0}) ids.push_back(Add(degrees));
  const uint32_t far = Add(2.0, 3.0e6);  // beyond the visibility range: current, not marked
  Frame();
  EXPECT_EQ(Locations().GetCurrentId(), static_cast<int32_t>(ids[0]));
  EXPECT_EQ(Locations().GetInView(), (std::vector<uint32_t>{ids[0], ids[1], ids[2], ids[3], ids[4]}));
  EXPECT_FALSE(Locations().GetLocation(far)->visible);

  Locations().SelectLocation(ids[5]);
  Frame();
  EXPECT_EQ(Locations().GetInView(), (std::vector<uint32_t>{ids[0], ids[1], ids[2], ids[3], ids[5]}))
      << "the selection takes the fifth place";
}

TEST_F(SystemLocationsComponentTest, ALocationNearTheSelectedOneMergesIntoItsMarker) {
  MakeShip();
  const uint32_t selected = Add(20.0);
  const uint32_t beside = Add(19.5);  // 8.7 km from it, seen from 1000 km
  const uint32_t ahead = Add(5.0);
  Locations().SelectLocation(selected);
  Frame();
  EXPECT_TRUE(Locations().GetLocation(beside)->pinned);
  EXPECT_FALSE(Locations().GetLocation(selected)->pinned);
  EXPECT_EQ(Locations().GetInView(), (std::vector<uint32_t>{ahead, selected}));
  EXPECT_EQ(Locations().GetCurrentId(), static_cast<int32_t>(ahead));
}

TEST_F(SystemLocationsComponentTest, TheSelectRequestTakesThePreviousCurrentAndALandedShipKeepsItsResults) {
  MakeShip();
  const uint32_t id = Add(3.0);
  Frame();
  ASSERT_EQ(Locations().GetCurrentId(), static_cast<int32_t>(id));
  const struct {
    bool accepts, locked;
    int32_t selected;
  } cases[] = {{false, false, -1}, {true, true, -1}, {true, false, static_cast<int32_t>(id)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.accepts << c.locked);
    Locations().ClearSelection();
    craft()->accepts = c.accepts;
    craft()->locked = c.locked;
    craft()->selectRequest = true;
    Frame();
    EXPECT_EQ(Locations().GetSelectedId(), c.selected);
  }
  // Nothing current: the request clears the selection.
  craft()->place = On(planet_, {0.0, 0.0, 2.0e6});  // the location now behind
  Frame();
  EXPECT_EQ(Locations().GetCurrentId(), -1);
  Frame();
  EXPECT_EQ(Locations().GetSelectedId(), -1);

  // Landed: the last frame's results stay.
  craft()->selectRequest = false;
  craft()->place = On(planet_, {0.0, 0.0, 0.0});
  Frame();
  ASSERT_EQ(Locations().GetCurrentId(), static_cast<int32_t>(id));
  craft()->landed = true;
  craft()->place = On(planet_, {0.0, 0.0, 2.0e6});
  Frame();
  EXPECT_EQ(Locations().GetCurrentId(), static_cast<int32_t>(id));
}

// The bodies lie about the system's centre, straight ahead of a ship 1000 km
// behind the planet: only a body the pilot may know becomes current.
TEST_F(SystemLocationsComponentTest, OnlyBodiesThePilotKnowsBecomeCurrent) {
  const struct {
    const char* name;
    bool keepsRecords;
    int knows;        // 0 none, 1 the planet
    int32_t current;  // -2: some body
  } cases[] = {
      {"no records kept: every body known", false, 0, -2},
      {"records that know nothing", true, 0, -1},
      {"records that know the planet", true, 1, 12001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocationsPilot::keepsRecords = c.keepsRecords;
    MakeShip();
    LocationsPilot::keepsRecords = false;
    static_cast<LocationsPilot*>(
        static_cast<IPlayerCharacter*>(
            GameObject::FromHandle(pilotObject_)->QueryInterface(InterfaceIdFor<IPlayerCharacter>())))
        ->known = c.knows == 1 ? planet_->Address().Value() : 0;
    craft()->place = On(planet_, {0.0, 0.0, -1.0e6});
    Frame();
    if (c.current == -2) {
      EXPECT_GE(Locations().GetCurrentId(), 12000);
    } else {
      EXPECT_EQ(Locations().GetCurrentId(), c.current);
    }
  }
}

// The same ship in Sol of the stand-in galaxy, whose system access finds
// the stars around it.
class SystemLocationsNearbyTest : public SystemLocationsComponentTest {
 protected:
  static constexpr uint64_t kSol = 10477373803ull;

  SystemLocationsNearbyTest() { arenaMegabytes_ = 256; }
  void MakeGalaxy() override {
    galaxy_ = std::make_unique<standin::StandInWorld>();
    std::string error;
    ASSERT_TRUE(galaxy_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    GalaxyCellSources sources;
    sources.density = galaxy_->density;
    sources.stars = galaxy_->stars;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    names_ = std::make_unique<SystemNames>(&galaxy_->regionIndex, galaxy_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
    sirius_ = galaxy_->stars->FindByName("Sirius", false);
    const std::vector<int32_t> locked;
    access_ = std::make_unique<SystemAccess>(*requests_, galaxy_->stars, nullptr, locked, locked);
    global_.Register(InterfaceIdFor<SystemAccess>(), access_.get());
    request_ = access_->GetSystem(SystemAddress(kSol));
    ASSERT_TRUE(request_.Resolve());
  }
  void BeforeArenaStops() override {
    system_.reset();
    request_.Release();
    access_.reset();
    requests_.reset();
    names_.reset();
    cells_.reset();
    galaxy_.reset();
  }

  std::unique_ptr<standin::StandInWorld> galaxy_;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemNames> names_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
  SystemAddress sirius_;
};

TEST_F(SystemLocationsNearbyTest, TheStarsAroundTheSystemGetRecordsOfTheirOwn) {
  object_test::LogLines log;
  MakeShip();
  ASSERT_EQ(component_->GetBuildState(), SystemLocationsComponent::kBuilt);
  const size_t systems = component_->Store().SystemCount();
  EXPECT_GT(systems, 0u);
  EXPECT_LE(systems, SystemLocations::kMaxNearbySystems);
  EXPECT_EQ(component_->Store().Count(), 3u + systems) << "the three bodies and one record per system";
  EXPECT_EQ(log.CountContaining("SystemLocations: " + std::to_string(3 + systems) + " records, " +
                                std::to_string(systems) + " systems"),
            1u);
  EXPECT_EQ(Locations().FindSystemLocation(kSol), nullptr) << "the ship's own system has none";
  const LocationRecord* sirius = Locations().FindSystemLocation(sirius_.Value());
  ASSERT_NE(sirius, nullptr);
  EXPECT_EQ(sirius->kind, 0);
  EXPECT_EQ(sirius->systemFlag, 2);
  EXPECT_STREQ(sirius->name.Text(), "Sirius") << "named after its system";
  // Its system's request is held, resolved, for measuring it each frame.
  const SystemRequestRef held = component_->Store().SystemRequestOf(sirius_.Value());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->State(), SystemRequest::kResolved);
  EXPECT_EQ(access_->GetSystem(sirius_), held) << "the galaxy finds the same request";
  EXPECT_GT(sirius->id, Locations().FindByBody(station_)->id) << "after the system's bodies";
  EXPECT_FALSE(Locations().IsInCurrentSystem(sirius->id));
}

// A jump destination beyond the systems nearby becomes its system's
// record: it holds the system's request, as the nearby records do, so the
// galaxy keeps the system for measuring it, and shows the system's name;
// the request goes with the record.
TEST_F(SystemLocationsNearbyTest, AJumpDestinationFarAwayHoldsItsSystemAndShowsItsName) {
  const SystemAddress far = galaxy_->stars->FindByName("Betelgeuse", false);
  ASSERT_NE(far.Value(), 0u);
  BodyReference destination;
  destination.address = BodyAddress::Make(far, 0).Value();
  destination.frame = oMatrix44d::Identity();
  MakeShip(true, -1, &destination);
  ASSERT_EQ(component_->GetBuildState(), SystemLocationsComponent::kBuilt);
  const LocationRecord* record = Locations().GetSelectedLocation();
  ASSERT_NE(record, nullptr) << "the destination's record is selected";
  EXPECT_EQ(record->kind, 0);
  EXPECT_EQ(record->systemFlag, 2);
  EXPECT_EQ(Locations().FindSystemLocation(far.Value()), record);
  EXPECT_STREQ(record->name.Text(), "Betelgeuse");
  const SystemRequestRef held = component_->Store().SystemRequestOf(far.Value());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->State(), SystemRequest::kResolved);
  EXPECT_EQ(access_->GetSystem(far), held) << "the galaxy finds the same request";
  const int32_t references = held->References();
  component_->Store().RemoveLocation(record->id);
  EXPECT_FALSE(component_->Store().SystemRequestOf(far.Value()));
  EXPECT_EQ(held->References(), references - 1) << "the store let its request go";
}

// Another system's record lies at its star as the galaxy's service measures
// it from the ship; one the service cannot measure has no bearing (and so
// no distance to list it by).
TEST_F(SystemLocationsNearbyTest, OtherSystemsLieWhereTheGalaxyPutsTheirStars) {
  MakeShip();
  const LocationRecord* sirius = Locations().FindSystemLocation(sirius_.Value());
  ASSERT_NE(sirius, nullptr);
  const LocationRecord* unmeasured = nullptr;
  std::vector<const LocationRecord*> records;
  Locations().GetRecords(&records);
  for (const LocationRecord* record : records) {
    if (record->kind == 0 && record != sirius) unmeasured = record;
  }
  ASSERT_NE(unmeasured, nullptr);
  const double distance = 8.6 * 9221136340147200.0;
  kilnstar_.stars[sirius_.Value()] = LocationsKilnstar::Star{distance, oVector3d{1.0, 0.0, 0.0}};
  Frame();

  oVector3d direction;
  double measured = 0.0;
  ASSERT_TRUE(Locations().GetBearing(sirius->id, &direction, &measured));
  EXPECT_EQ(measured, distance);
  EXPECT_NEAR(direction.x, 1.0, 1e-12);
  EXPECT_NEAR(direction.y, 0.0, 1e-12);
  EXPECT_NEAR(direction.z, 0.0, 1e-12);
  EXPECT_EQ(kilnstar_.lastFrom, planet_->Address().Value()) << "measured from the ship's place";
  EXPECT_FALSE(Locations().GetBearing(unmeasured->id, &direction, &measured)) << "not measured";
}

}  // namespace
