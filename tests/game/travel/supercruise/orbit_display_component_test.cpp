// The orbit display of the local player's ship: which bodies are listed,
// the renderer's making and frames, an orbit's alpha by the speed, the
// distance and the selection's fade, the marker rings and their fade with
// the exit, the ring of the body that limits the speed, and the map that
// hides everything.
#include "game/travel/supercruise/orbit_display_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace orbit_display_test {

constexpr double kAU = supercruise::kAstronomicalUnit;
// The speed of light in metres per second; the tests give the ship's speeds as multiples of it.
constexpr float kC = 299792458.0f;

// One drawn ellipse as the tests read it: rows 0 and 1 of the matrix are the half axes, row 2 the
// normal and row 3 the centre. The colour's w is the alpha.
struct Ellipse {
  oMatrix44 matrix;
  oVector4 colour;
};

class RecordingRenderer final : public IOrbitLineRenderer {
 public:
  // Empties the list, so `ellipses` holds what was added since the last BeginFrame. If a frame
  // never calls it, the older ellipses stay and `frames` doesn't move, and the tests rely on that
  // to tell the two apart.
  void BeginFrame() override {
    ellipses.clear();
    ++frames;
  }
  void AddEllipse(const oMatrix44& matrix, const oVector4& colour) override { ellipses.push_back({matrix, colour}); }
  void Prepare() override { ++prepared; }
  void Render() override { ++renders; }
  std::vector<Ellipse> ellipses;
  int frames = 0, prepared = 0, renders = 0;
};

// The world's services: the orbit lines (a renderer the test keeps) and
// the galaxy map.
class Services final : public IOrbitLineService, public IGalaxyMapService {
 public:
  // The caller owns the renderer; the service keeps a plain pointer, good only while the display
  // that asked for it lives. Each call adds one entry to `materials`, so its size is the number of
  // renderers made.
  std::unique_ptr<IOrbitLineRenderer> CreateOrbitLineRenderer(const char* material) override {
    materials.push_back(material);
    auto made = std::make_unique<RecordingRenderer>();
    renderer = made.get();
    return made;
  }
  bool IsMapShown() const override { return mapShown; }
  void SetCurrentSystemPosition(const oVector4&, uint32_t) override {}
  bool IsReady() const override { return true; }
  std::vector<std::string> materials;
  RecordingRenderer* renderer = nullptr;
  bool mapShown = false;
};

// The ship around the display.
class OrbitShip final : public ComponentBase,
                        public ILocation,
                        public IShipControl,
                        public IShipPhysics,
                        public ISupercruise,
                        public IProximityWarnings,
                        public ISystemLocations {
 public:
  static constexpr const char* kClassName = "OrbitShip";
  // Static, so it holds for all ships at once, also for those made before it was changed. SetUp
  // puts it back to true, or one test's setting would reach the next.
  static inline bool local = true;
  OrbitShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // `clearing` is handed on unchanged, so the same list serves for entering the interfaces and for
  // taking them out.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IProximityWarnings>(registry, this, clearing);
    RegisterInterface<ISystemLocations>(registry, this, clearing);
  }
  // ILocation.
  bool IsValid() const override { return true; }
  // Stays the identity wherever the test puts the ship; its place is told by GetLocation alone.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  BodyFrameLocation GetLocation() const override { return place; }
  // IShipControl.
  bool IsFlownByLocalPlayer() const override { return local; }
  // IShipPhysics.
  float GetMass() const override { return 1.0f; }
  // The same field as ILocation's velocity, so the two interfaces can't disagree about the speed.
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // ISupercruise.
  bool IsSupercruising() const override { return true; }
  float GetTopSpeed() const override { return topSpeed; }
  bool IsExiting() const override { return exiting; }
  float GetExitProgress() const override { return exitProgress; }
  const SystemBody* GetSlowdownBody() const override { return slowdownBody; }
  // IProximityWarnings.
  oVector3d GetObstructionPoint() const override { return oVector3d{0.0, 0.0, 0.0}; }
  int32_t GetObstructionState() const override { return obstruction; }
  // ISystemLocations: one record, of the planet.
  bool IsKnownLocation(uint32_t id) const override { return id == record.id; }
  const LocationRecord* GetLocation(uint32_t id) const override { return IsKnownLocation(id) ? &record : nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  // Only the planet has a record; for the star and the station the answer is null.
  const LocationRecord* FindByBody(const SystemBody* body) const override {
    return body == record.body ? &record : nullptr;
  }
  bool IsInCurrentSystem(uint32_t) const override { return true; }
  void SelectLocation(uint32_t id) override { selectedId = static_cast<int32_t>(id); }
  void ClearSelection() override { selectedId = -1; }
  bool HasSelection() const override { return selectedId >= 0; }
  // There is a single record, so it is returned for whatever id was selected; a test should select
  // only that record's id.
  const LocationRecord* GetSelectedLocation() const override { return selectedId >= 0 ? &record : nullptr; }
  int32_t GetSelectedId() const override { return selectedId; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}

  oVector4 velocity = oVector4::Zero();
  BodyFrameLocation place;
  // Ten times the speed of light, which puts the orbits' full strength at 0.75 of it, 7.5 c.
  float topSpeed = 10.0f * kC;
  bool exiting = false;
  float exitProgress = 0.0f;
  const SystemBody* slowdownBody = nullptr;
  int32_t obstruction = 0;
  LocationRecord record;
  // -1 stands for no selection, and all the ids from 0 up count as one.
  int32_t selectedId = -1;
};

class OrbitDisplayTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    OrbitShip::local = true;
    stars_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, stars_.get());
    star_->radius = 7.0e8f;
    planet_ = body_factory::MakePlanet(nullptr, star_, stars_.get());
    planet_->radius = 6.0e6;
    // A circle of 1 AU around the star. With all the angles at 0 the planet's orbit is easy to
    // find again: its centre is the origin and both half axes are 1 AU long.
    planet_->SetOrbit(Orbit(0.0, 0.0, 0.0, kAU, 3.0e7, 0.0, 0.0, 0.0, 0.0));
    // No orbit is set, so the station shares the planet's centre and its marker rings are found at
    // the same point as the planet's.
    station_ = body_factory::MakeStation(nullptr, planet_, stars_.get());
    stars_->Link();
    ASSERT_EQ(stars_->GetState(), StarSystem::kReady);
    kilnstar_.system = stars_.get();
    global_.Register(InterfaceIdFor<IKilnstar>(), &kilnstar_);
    // Services has two interfaces as bases, which lie at different addresses, so each id must be
    // registered with the pointer cast to its own interface.
    global_.Register(InterfaceIdFor<IOrbitLineService>(), static_cast<IOrbitLineService*>(&services_));
    global_.Register(InterfaceIdFor<IGalaxyMapService>(), static_cast<IGalaxyMapService*>(&services_));
  }
  void TearDown() override {
    // The ship's handle is let go while the object world still stands.
    ship_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  // The ship at a point of the star's frame, the display on an object under
  // it.
  void MakeShip(const oVector3d& position) {
    const uint8_t data = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("OrbitShip"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(OrbitShip::kClassName, &data, 1));
    // The ship has to exist before Place can write to it, and its place and record are filled in
    // before it goes live, so the display never meets a half-made ship.
    ship_ = Create(*prototypes_.back());
    Place(position);
    ship()->record.id = 12001;
    ship()->record.body = planet_;
    ship()->record.visible = true;
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
    prototypes_.push_back(std::make_unique<ObjectPrototype>("OrbitDisplay"));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SupercruiseOrbitDisplay::kClassKey, &data, 1));
    // Created under the ship, because the display takes its pilot's data from the object above it.
    display_ = Create(*prototypes_.back(), ship_);
    GameObject::FromHandle(display_)->GoLive();
    PassUntil([&] { return display_.IsLive(); });
    // The object gives out its components as base pointers, so the display is found by its type. A
    // second call of MakeShip replaces ship_, display_ and orbits_ together.
    for (ComponentBase* component : GameObject::FromHandle(display_)->Components()) {
      if (auto* found = dynamic_cast<SupercruiseOrbitDisplay*>(component)) orbits_ = found;
    }
    ASSERT_NE(orbits_, nullptr);
  }
  // The ship at a point of the system's space, placed in the planet's frame
  // (the star's address is 0, which names no place).
  void Place(const oVector3d& position) {
    // The given point is in the system's space, and the planet's inverse frame turns it into the
    // local position that a location holds. For the planet's own centre that is 0, 0, 0.
    const oMatrix44d& planet =
        stars_->FrameRecords()[static_cast<uint32_t>(planet_->TableIndex())].frames[BodyFrameRecord::kComposed];
    const oVector3d local = frame_maths::InverseTransformPoint(planet, position);
    ship()->place.bodyAddress = planet_->Address().Value();
    ship()->place.position[0] = local.x;
    ship()->place.position[1] = local.y;
    ship()->place.position[2] = local.z;
    ship()->place.position[3] = 0.0;
  }
  // QueryInterface gives the address of the ILocation part, so the pointer must be taken as
  // ILocation first and only then cast down to the ship. A direct cast to OrbitShip could point to
  // the wrong place. The ship must be alive.
  OrbitShip* ship() const {
    return static_cast<OrbitShip*>(
        static_cast<ILocation*>(GameObject::FromHandle(ship_)->QueryInterface(InterfaceIdFor<ILocation>())));
  }
  // One frame of the game: whatever is joined to the update hub runs with this time step. The 0.1
  // s default matters to the fade test, which counts frames.
  void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }
  // The ellipses of the last frame whose centre lies at a point.
  std::vector<Ellipse> At(const oVector3d& centre, double tolerance) const {
    // Needs a renderer, so at least one Frame must have run before. The distance is the sum of the
    // three absolute differences. The centres are floats, which lie about 16 km apart near 1 AU,
    // so a search at the planet needs a tolerance far above that, such as 2e5 m.
    std::vector<Ellipse> out;
    for (const Ellipse& e : services_.renderer->ellipses) {
      const oVector4 c = e.matrix.Row(3);
      if (std::fabs(c.x() - centre.x) + std::fabs(c.y() - centre.y) + std::fabs(c.z() - centre.z) < tolerance) {
        out.push_back(e);
      }
    }
    return out;
  }
  // Row 3 of the composed frame is the body's origin. The tests here never advance the system, so
  // a centre read once holds for the whole test.
  oVector3d PlanetCentre() const {
    const double* o =
        stars_->FrameRecords()[static_cast<uint32_t>(planet_->TableIndex())].frames[BodyFrameRecord::kComposed].rows[3];
    return oVector3d{o[0], o[1], o[2]};
  }

  // Registers the display's component type for the life of the fixture. It is declared first among
  // the fixture's members and so outlives the others.
  struct Registration {
    Registration() { RegisterSupercruiseComponents(); }
    ~Registration() { UnregisterSupercruiseComponents(); }
  } registration_;
  ComponentType<OrbitShip> shipType_{OrbitShip::kClassName, 2};
  std::unique_ptr<StarSystem> stars_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  StationBody* station_ = nullptr;
  travel_test::RecordingKilnstar kilnstar_;
  Services services_;
  GameObjectHandle ship_;
  GameObjectHandle display_;
  SupercruiseOrbitDisplay* orbits_ = nullptr;
};

// The rule needs only the body and whether the pilot knows it, so the system is never linked here.
TEST(OrbitDisplayRules, BodiesAreListedByKindAndByThePilotsRecords) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  StationBody* station = body_factory::MakeStation(nullptr, planet, &system);
  StationBody* inCluster = body_factory::MakeStation(nullptr, planet, &system);
  inCluster->inCluster = 1;
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star, &system);
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, planet, &system, 1e7, 2e7, 1e3, Orbit());
  struct Case {
    const char* name;
    const SystemBody* body;
    bool known;
    OrbitBodyVisibility expected;
  };
  // The flags stand in the order listed, marker allowed, orbit allowed. The planet comes twice:
  // with the same body, an unknown record alone takes all three away.
  const Case cases[] = {
      {"a star: its marker", star, true, {true, true, false}},
      {"a planet: marker and orbit", planet, true, {true, true, true}},
      {"a station: its marker", station, true, {true, true, false}},
      {"a station in a belt cluster: left to the cluster", inCluster, true, {false, false, false}},
      {"a cluster: its orbit", cluster, true, {true, false, true}},
      {"a ring: not listed", ring, true, {false, false, false}},
      {"a planet the pilot does not know", planet, false, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrbitBodyVisibility v = supercruise::BodyVisibility(*c.body, c.known);
    EXPECT_EQ(v.listed, c.expected.listed);
    EXPECT_EQ(v.markerAllowed, c.expected.markerAllowed);
    EXPECT_EQ(v.orbitAllowed, c.expected.orbitAllowed);
  }
  system.Reset();
}

TEST_F(OrbitDisplayTest, TheRendererIsMadeOnceAndDrawsEveryFrame) {
  MakeShip({0.0, 0.0, 2.0 * kAU});
  Frame();
  ASSERT_NE(services_.renderer, nullptr);
  EXPECT_EQ(services_.materials, std::vector<std::string>{"SuperCruiseOrbitMaterial"});
  EXPECT_EQ(services_.renderer->prepared, 1);
  Frame();
  Frame();
  EXPECT_EQ(services_.materials.size(), 1u);
  // Three frames but two renders: the first frame only makes and prepares the renderer, and
  // drawing starts with the second. That is why the tests run an extra Frame before they look at
  // the ellipses.
  EXPECT_EQ(services_.renderer->renders, 2);
  EXPECT_FALSE(orbits_->RestartFlag());

  // Another pilot's ship draws nothing, yet makes its renderer.
  services_.renderer = nullptr;
  services_.materials.clear();
  OrbitShip::local = false;
  // Keeps a handle to the first ship, since MakeShip overwrites ship_.
  GameObjectHandle first = ship_;
  MakeShip({0.0, 0.0, 2.0 * kAU});
  Frame();
  ASSERT_NE(services_.renderer, nullptr);
  Frame();
  // Two frames have run, so this is not just the first frame that never draws: another pilot's
  // display doesn't even begin a frame.
  EXPECT_EQ(services_.renderer->frames, 0);
}

TEST_F(OrbitDisplayTest, AnOrbitFadesInWithTheSpeedAndOutWithTheDistance) {
  struct Case {
    const char* name;
    double fromOrbit;  // outward from the planet's orbit, in its plane
    float speed;
    // The largest alpha expected from speed alone is 0.3. At 8 c the speed's share is already
    // full, so the last two cases measure the distance only.
    float alpha;  // of the planet's orbit, 0: none drawn
  };
  // f = 1 at 7.5 c and above (0.75 x the top speed of 10 c).
  const Case cases[] = {
      {"fast, on the orbit", 0.0, 8.0f * kC, 0.3f},
      {"below 0.05 c nothing", 0.0, 0.04f * kC, 0.0f},
      {"fast, 15 AU from it", 15.0 * kAU, 8.0f * kC, 0.0f},
      {"fast, a quarter of the way out", 4.5 * kAU, 8.0f * kC, 0.15f},
  };
  MakeShip({0.0, 0.0, kAU});
  Frame();  // the renderer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The orbit is the circle of 1 AU in the star's x-z plane.
    Place({0.0, 0.0, kAU + c.fromOrbit});
    ship()->velocity = oVector4(0.0f, 0.0f, c.speed, 0.0f);
    Frame();
    // The orbit is centred on the star at the origin; the planet's marker rings lie 1 AU away and
    // are not picked up.
    const std::vector<Ellipse> orbits = At(oVector3d{0.0, 0.0, 0.0}, 1.0e3);
    // An orbit with no alpha is not drawn with alpha 0; it isn't handed to the renderer at all.
    if (c.alpha == 0.0f) {
      EXPECT_TRUE(orbits.empty());
      continue;
    }
    ASSERT_EQ(orbits.size(), 1u);
    EXPECT_NEAR(orbits[0].colour.w(), c.alpha, 2e-3f);
    EXPECT_NEAR(orbits[0].colour.x(), 0.9f, 0.01f);
    // The circle of 1 AU in the orbital plane.
    EXPECT_NEAR(Length3f(orbits[0].matrix.Row(0)), static_cast<float>(kAU), 1e5f);
    EXPECT_NEAR(Length3f(orbits[0].matrix.Row(1)), static_cast<float>(kAU), 1e5f);
  }
}

// The display keeps each orbit's ellipse between frames: an orbit set
// between two frames must be drawn as the new one on the next.
TEST_F(OrbitDisplayTest, AnOrbitSetBetweenFramesIsDrawnAsTheNewOneOnTheNextFrame) {
  MakeShip({0.0, 0.0, kAU});
  ship()->velocity = oVector4(0.0f, 0.0f, 8.0f * kC, 0.0f);
  Frame();  // the renderer
  // The second frame draws the first orbit, so the display holds an ellipse that would show up
  // below if it were not replaced.
  Frame();
  std::vector<Ellipse> orbits = At(oVector3d{0.0, 0.0, 0.0}, 1.0e3);
  ASSERT_EQ(orbits.size(), 1u);
  EXPECT_NEAR(Length3f(orbits[0].matrix.Row(0)), static_cast<float>(kAU), 1e5f);
  struct Case {
    const char* name;
    double a, e;
    // For the eccentric case this is -2 AU x 0.5 = -1 AU, as the star stays at a focus and the
    // ellipse's centre moves away from it.
    double centreX;  // of the ellipse: -a e along the major axis
  };
  const Case cases[] = {
      {"twice as wide", 2.0 * kAU, 0.0, 0.0},
      {"eccentric", 2.0 * kAU, 0.5, -kAU},
      {"back to the first", kAU, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Orbit orbit = planet_->GetOrbit();
    orbit.semiMajorAxis = c.a;
    orbit.eccentricity = c.e;
    planet_->SetOrbit(orbit);
    // A single frame only: an ellipse that lagged one frame behind would still have the old size
    // or centre and fail.
    Frame();
    orbits = At(oVector3d{c.centreX, 0.0, 0.0}, 1.0e6);
    ASSERT_EQ(orbits.size(), 1u);
    EXPECT_NEAR(Length3f(orbits[0].matrix.Row(0)), static_cast<float>(c.a), 1e5f);
    // The half minor axis is a sqrt(1 - e^2): for a = 2 AU and e = 0.5 that is about 1.73 AU, and
    // for e = 0 it equals a.
    EXPECT_NEAR(Length3f(orbits[0].matrix.Row(1)), static_cast<float>(c.a * std::sqrt(1.0 - c.e * c.e)), 1e5f);
  }
}

TEST_F(OrbitDisplayTest, ASelectedBodyFadesInAtOnceAndOutAfterItsDeselection) {
  MakeShip({0.0, 0.0, kAU});
  ship()->velocity = oVector4::Zero();  // f = 0: only the fade shows the orbit
  Frame();
  Frame();
  EXPECT_TRUE(At(oVector3d{0.0, 0.0, 0.0}, 1.0e3).empty());
  // The id of the planet's record, set in MakeShip, so this selects the planet.
  ship()->selectedId = 12001;
  Frame();
  Frame();
  // The reference is read again after many more frames, so the planet's entry has to stay in place
  // in the map, even once its state is kHidden.
  const OrbitFade& fade = orbits_->Fades().at(planet_);
  // The fade is full at once while the state is still kArriving; it takes the twelve further
  // frames, 1.2 s, before the test expects kShown.
  EXPECT_EQ(fade.state, OrbitFade::kArriving);
  EXPECT_FLOAT_EQ(fade.fade, 1.0f);
  std::vector<Ellipse> orbits = At(oVector3d{0.0, 0.0, 0.0}, 1.0e3);
  ASSERT_EQ(orbits.size(), 1u);
  EXPECT_FLOAT_EQ(orbits[0].colour.w(), 1.0f);
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_EQ(fade.state, OrbitFade::kShown);
  ship()->selectedId = -1;
  Frame();
  Frame();
  EXPECT_EQ(fade.state, OrbitFade::kFadingOut);
  // Two frames of 0.1 s after the deselection leave 0.6 of the fade, and three more hide the
  // orbit. As the ship stands still, the orbit's alpha is the fade itself.
  EXPECT_NEAR(fade.fade, 0.6f, 1e-5f);
  orbits = At(oVector3d{0.0, 0.0, 0.0}, 1.0e3);
  ASSERT_EQ(orbits.size(), 1u);
  EXPECT_NEAR(orbits[0].colour.w(), 0.6f, 1e-5f);
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(fade.state, OrbitFade::kHidden);
  EXPECT_TRUE(At(oVector3d{0.0, 0.0, 0.0}, 1.0e3).empty());
}

TEST_F(OrbitDisplayTest, MarkerRingsHalveTowardsTheBodyAndFadeWithTheExit) {
  // 100 000 km from the planet: outer 20 000 km, inner 3000 km.
  const oVector3d planet = PlanetCentre();
  MakeShip({planet.x, planet.y, planet.z + 1.0e8});
  Frame();
  Frame();
  std::vector<Ellipse> rings = At(planet, 2.0e5);
  ASSERT_FALSE(rings.empty());
  // Start size 12 000 km halves to 6000 and 3000... all below outer; each
  // ring faces the ship and carries 0.6 of the alpha times its share.
  const std::vector<MarkerRing> expected = supercruise::MarkerRings(1.2e7, 1.0e8, 0.2);
  // The expected rings start at 1.2e7 m, twice the planet's radius of 6e6, seen from 1e8 m, with
  // 0.2 of that distance as the outer limit.
  ASSERT_EQ(rings.size(), expected.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    EXPECT_NEAR(Length3f(rings[i].matrix.Row(0)), static_cast<float>(expected[i].size), 1.0f);
    // The ship stands off along +z, so a ring that faces it has its normal along z.
    EXPECT_NEAR(rings[i].matrix.Row(2).z(), 1.0f, 1e-5f) << "facing the ship";
    EXPECT_NEAR(rings[i].colour.w(), 0.6f * expected[i].alpha, 0.005f);
  }
  // Half way through the exit: half the alpha.
  ship()->exiting = true;
  ship()->exitProgress = 0.5f;
  Frame();
  rings = At(planet, 2.0e5);
  ASSERT_EQ(rings.size(), expected.size());
  // The exit takes its share of the alpha: 0.6 x (1 - 0.5) = 0.3 of the ring's own. The number of
  // rings stays the same.
  EXPECT_NEAR(rings[0].colour.w(), 0.3f * expected[0].alpha, 0.005f);
  // A record that is not visible shows no marker.
  ship()->record.visible = false;
  Frame();
  EXPECT_TRUE(At(planet, 2.0e5).empty());
}

// The radii and a station's cluster flag are read from a snapshot kept
// between frames: what is set between two frames is drawn on the next.
// The station sits at the planet's centre, 100 000 km from the ship.
TEST_F(OrbitDisplayTest, ARadiusOrClusterFlagSetBetweenFramesIsDrawnOnTheNextFrame) {
  const oVector3d planet = PlanetCentre();
  MakeShip({planet.x, planet.y, planet.z + 1.0e8});
  Frame();
  Frame();
  const auto ringsOf = [](double radius) {
    // The rings start at twice the body's radius, and only their number is compared.
    return supercruise::MarkerRings(2.0 * radius, 1.0e8, SupercruiseOrbitDisplay::kMarkerOuterShare).size();
  };
  struct Case {
    const char* name;
    double planetRadius, stationRadius;
    uint8_t inCluster;
  };
  const Case cases[] = {
      {"a larger station", 6.0e6, 2.0e6, 0}, {"the station in a belt cluster", 6.0e6, 2.0e6, 1},
      {"a smaller planet", 2.0e5, 2.0e6, 1}, {"the station out of the cluster", 2.0e5, 2.0e6, 0},
      {"a larger planet", 9.0e6, 2.0e6, 0},
  };
  size_t last = At(planet, 2.0e5).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plain writes to the fields, with no call that would tell the display, so it has to notice
    // the new values by itself on the next frame.
    planet_->radius = c.planetRadius;
    station_->radius = c.stationRadius;
    station_->inCluster = c.inCluster;
    Frame();
    // The planet and the station share a centre, so At returns the rings of both, and the expected
    // number is the sum; a station in a cluster adds none.
    const size_t expected = ringsOf(c.planetRadius) + (c.inCluster != 0 ? 0 : ringsOf(c.stationRadius));
    EXPECT_EQ(At(planet, 2.0e5).size(), expected);
    // A check of the cases themselves: if two in a row expected the same number, a stale snapshot
    // would pass unseen.
    EXPECT_NE(expected, last) << "each case draws its own rings";
    last = expected;
  }
}

TEST_F(OrbitDisplayTest, TheLimitingBodyIsRingedWhileAWarningIsUpAndAMapHidesAll) {
  const oVector3d planet = PlanetCentre();
  MakeShip({planet.x, planet.y, planet.z + 1.0e9});
  ship()->slowdownBody = planet_;
  ship()->record.visible = false;  // no marker rings of the planet
  Frame();
  Frame();
  // A body that limits the speed is not ringed for that alone; the obstruction state must be set
  // too.
  EXPECT_TRUE(At(planet, 2.0e5).empty());
  ship()->obstruction = 1;
  Frame();
  std::vector<Ellipse> rings = At(planet, 2.0e5);
  ASSERT_EQ(rings.size(), 1u);
  // The outline's radius at that distance: d tan(asin(r / d)).
  const double d = 1.0e9, r = 6.0e6;
  // With r / d = 0.006 this gives about 6 000 108 m, some 108 m more than the radius. The
  // tolerance of 10 m therefore tells the outline apart from a ring drawn at the plain radius.
  EXPECT_NEAR(Length3f(rings[0].matrix.Row(0)), static_cast<float>(d * std::tan(std::asin(r / d))), 10.0f);

  services_.mapShown = true;
  const int frames = services_.renderer->frames;
  Frame();
  // The display still begins a frame under the map, and that is what clears the ring drawn the
  // frame before. If it skipped BeginFrame, the old ellipses would remain.
  EXPECT_EQ(services_.renderer->frames, frames + 1);
  EXPECT_TRUE(services_.renderer->ellipses.empty());
}

}  // namespace orbit_display_test
