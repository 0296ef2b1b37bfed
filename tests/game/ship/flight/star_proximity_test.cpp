// Star proximity: the heat band of a star by its distance ratio from the
// ship, the nearest star by distance past its exclusion radius, stars that
// cannot be measured, bands without width; and on a ship object the heat
// and wear it hands the ship's heat model and defence system, ring wear,
// the readiness waits and a peer that does nothing.
#include "game/ship/flight/star_proximity_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/supercruise.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace star_proximity_test {

using star_proximity::StarProximityScan;
using star_proximity::StarProximitySettings;

// The band of the worked example: heat from ratio 1, full (10 a second)
// from 0.5.
constexpr StarProximitySettings kBand{0.25f, 0.5f, 10.0f, 0.5f, 1.0f, 0.5f};

// AddStar works on the ratio r = distance / exclusion radius - 1, so r is 0 on the radius itself
// and negative inside it. Between the start ratio and the full ratio the heat rises in a straight
// line: at 1750, r = 0.75 and (1 - 0.75) / (1 - 0.5) * 10 = 5.
TEST(StarProximityRules, TheHeatBandRisesFromItsStartToItsFullRatio) {
  struct Case {
    // In the same unit as the exclusion radius, since only their quotient enters the heat.
    double distance;  // from the ship, exclusion radius 1000
    float heat;
    bool inZone;
  };
  // The table takes one distance from each stretch of the curve: the start, the slope, the flat
  // part, inside the radius, where the heat stays at its maximum instead of rising on, and far
  // outside.
  const Case cases[] = {
      {2000.0, 0.0f, false},  // r = 1: the start itself heats nothing
      {1750.0, 5.0f, true},   // r = 0.75
      {1200.0, 10.0f, true},  // r = 0.2, inside the full ratio
      {500.0, 10.0f, true},   // inside the radius: r = -0.5
      {5000.0, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    StarProximityScan scan;
    // Begin opens a frame; the nearest star and the heat zone flag are then gathered over the
    // AddStar calls up to the next Begin.
    scan.Begin();
    // The star lies off the origin and the ship beside it: only their
    // difference counts.
    const oVector3d star{1.0e9, 0.0, 0.0};
    // Subtracting in double keeps the distance exact. Floats near 1e9 lie 64 apart, so 1750 could
    // not be represented between two float positions. The ship sits on the lower x side, which
    // makes the direction from ship to star +x.
    const oVector3d ship{1.0e9 - c.distance, 0.0, 0.0};
    EXPECT_FLOAT_EQ(scan.AddStar(kBand, star, ship, 1000.0, 4), c.heat);
    EXPECT_EQ(scan.InHeatZone(), c.inZone);
    // The ratio is published for a star beyond the heat band as well: 5000 gives 4 although it
    // heats nothing.
    EXPECT_FLOAT_EQ(scan.NearestRatio(), static_cast<float>(c.distance / 1000.0 - 1.0));
    EXPECT_EQ(scan.NearestStarKind(), 4);
    EXPECT_DOUBLE_EQ(scan.NearestDirection().x, 1.0);
  }
}

// Nearness is distance minus exclusion radius, not plain distance or ratio. The third star has the
// smallest plain distance, 1500, yet the second one wins with 5000 - 4000 = 1000.
TEST(StarProximityRules, TheNearestStarIsTheNearestPastItsRadiusAndTheFirstOfEqualOnes) {
  const oVector3d ship{0.0, 0.0, 0.0};
  StarProximityScan scan;
  scan.Begin();
  scan.AddStar(kBand, {0.0, 0.0, 3000.0}, ship, 1000.0, 1);  // 2000 past its radius
  scan.AddStar(kBand, {0.0, 5000.0, 0.0}, ship, 4000.0, 2);  // 1000 past
  // A tie must not replace the star already held, so the order of the AddStar calls decides
  // between equal ones.
  scan.AddStar(kBand, {1500.0, 0.0, 0.0}, ship, 500.0, 3);   // 1000 past, met later
  EXPECT_EQ(scan.NearestStarKind(), 2);
  // 5000 / 4000 - 1 = 0.25. The first and third stars would both give 2, so this value also shows
  // which star the ratio came from.
  EXPECT_FLOAT_EQ(scan.NearestRatio(), 0.25f);
  EXPECT_DOUBLE_EQ(scan.NearestDirection().y, 1.0);
  // Two ships inside radii: both are 0 past, the first stays.
  scan.Begin();
  scan.AddStar(kBand, {10.0, 0.0, 0.0}, ship, 1000.0, 5);
  // Both stars lie along +x, which is the direction the check after the next Begin expects to find
  // kept.
  scan.AddStar(kBand, {20.0, 0.0, 0.0}, ship, 1000.0, 6);
  EXPECT_EQ(scan.NearestStarKind(), 5);
  // A frame without stars: no ratio, kind 49, last frame's direction.
  scan.Begin();
  EXPECT_FALSE(scan.InHeatZone());
  // Compared exactly, because the marker is assigned and not calculated. Readers have to test for
  // it before they use the ratio as a distance.
  EXPECT_EQ(scan.NearestRatio(), IStarProximity::kNoRatio);
  EXPECT_EQ(scan.NearestStarKind(), IStarProximity::kNoStarKind);
  // Begin clears the flag, the ratio and the kind but leaves the direction alone, so a direction
  // without a star kind is an old one.
  EXPECT_DOUBLE_EQ(scan.NearestDirection().x, 1.0);
}

TEST(StarProximityRules, StarsWithoutAUsableRadiusAreSkipped) {
  // Each of these would spoil the ratio: zero divides by zero, NaN fails ordinary comparisons, and
  // a negative or infinite radius gives a ratio below 0 (100 / -5 - 1 = -21, 100 / infinity - 1 =
  // -1), which would read as deep inside the star and heat fully.
  for (const double radius : {0.0, -5.0, std::nan(""), static_cast<double>(INFINITY)}) {
    SCOPED_TRACE(radius);
    StarProximityScan scan;
    scan.Begin();
    // A skipped star returns no heat and also leaves the scan as Begin left it, so it cannot
    // become the nearest star either.
    EXPECT_EQ(scan.AddStar(kBand, {100.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, radius, 3), 0.0f);
    EXPECT_FALSE(scan.InHeatZone());
    EXPECT_EQ(scan.NearestStarKind(), IStarProximity::kNoStarKind);
    EXPECT_EQ(scan.NearestRatio(), IStarProximity::kNoRatio);
  }
}

// With start and full ratio equal, the slope's formula would divide by zero. The band then acts as
// a step: the maximum below the start, nothing from the start upwards.
TEST(StarProximityRules, ABandWithoutWidthHeatsFullyBelowItsStartOnly) {
  StarProximitySettings flat = kBand;
  flat.fullHeatRatio = flat.heatStartRatio = 0.5f;
  const struct {
    float r;
    float heat;
  } cases[] = {{0.49f, 10.0f}, {0.5f, 0.0f}, {-1.0f, 10.0f}, {2.0f, 0.0f}};
  // The row with r exactly 0.5 is the delicate one: it meets both limits at once, and the start
  // has to win, so the heat is 0 there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    const float heat = star_proximity::HeatRate(flat, c.r);
    EXPECT_TRUE(std::isfinite(heat));
    EXPECT_EQ(heat, c.heat);
  }
  // No heat at all without a positive maximum.
  StarProximitySettings cold = kBand;
  cold.maxHeat = -1.0f;
  // Ratio 0 lies well inside the full ratio, so a negative maximum passed straight through would
  // come out as -1 and draw heat from the ship.
  EXPECT_EQ(star_proximity::HeatRate(cold, 0.0f), 0.0f);
}

// The ship's place, supercruise state, heat model and defence system.
class ShipParts final : public ComponentBase,
                        public ILocation,
                        public ISupercruise,
                        public ShipHeatControl,
                        public IDefenceSystem {
 public:
  static constexpr const char* kClassName = "StarProximityTestParts";
  ShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One object answers for four interfaces, so a prototype with this single component gives the
  // ship everything the proximity component looks up on it. The clearing flag is handed on
  // unchanged to each registration.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
  }
  // Built from position at each call, so a test moves the ship by assigning to position between
  // frames.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Carries bits outside the system part, which lets a test see that the star system service is
  // asked with the masked address.
  uint64_t GetBodyAddress() const override { return 0x0080000000001234ull; }
  bool IsSupercruising() const override { return cruising; }
  // Adds up over frames and stars, so a test that wants the heat of one case has to reset it
  // first.
  void AddHeat(float amount, const char* source) override {
    heat += amount;
    sources.push_back(source);
  }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  // An entry appears with the first call for its kind, even one of amount 0. An empty map
  // therefore means that no wear was handed over at all.
  void AddWear(float amount, int32_t kind) override { wear[kind] += amount; }

  oVector4 position = oVector4::Zero();
  bool cruising = false;
  float heat = 0.0f;
  std::vector<std::string> sources;
  std::map<int32_t, float> wear;
};

// The star system service: one system of the test's bodies, the exclusion
// radius of each star as set.
class Bodies final : public KilnstarStub {
 public:
  // Gives the same system for whatever address is asked and notes the address, so tests can check
  // both what was asked and how often.
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    asked.push_back(address.Value());
    return StarSystemRef(&system);
  }
  // A body without an entry, such as a ring, gets radius 0, the same answer as a star added with
  // radius 0.
  double ApproachRadius(const SystemBody& body) override {
    auto it = radii.find(&body);
    return it != radii.end() ? it->second : 0.0;
  }
  StarSystem system{nullptr, SystemRequestRef(), 0};
  std::map<const SystemBody*, double> radii;
  std::vector<uint64_t> asked;
};

// Ships here are driven by hand: the test owns the phase hub and runs it with a time step of its
// choosing, so heat and wear per second can be worked out exactly.
class StarProximity : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    // The cast selects the IKilnstar part of the stub before the pointer goes into the registry,
    // where it is found again by interface id.
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&bodies_));
    // The flag is static and outlives a test, so a run that met a star without a radius would
    // otherwise leave it set for the next one.
    StarProximityComponent::gBadRadiusReported = false;
  }
  void TearDown() override {
    ShipWorld::TearDown();
    // bodies_ is destroyed with this fixture, before the base that provides the registry, so its
    // pointer is taken out first.
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(nullptr));
  }
  StarBody* AddStar(double radius, int32_t kind) {
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, &bodies_.system);
    star->starKind = kind;
    bodies_.radii[star] = radius;
    return star;
  }
  // Without parts the ship has no location and cannot become ready; without live the call returns
  // before the ship is ready, for tests that watch it wait. parts_ is set to the newest ship's
  // component at each call.
  GameObjectHandle MakeShip(bool parts = true, bool live = true) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    if (parts) {
      EXPECT_TRUE(prototype.AddComponent(oStringA(ShipParts::kClassName)));
    }
    EXPECT_TRUE(prototype.AddComponentByKey(StarProximityComponent::kClassKey, &kBand, sizeof kBand));
    GameObjectHandle ship = Create(prototype);
    objects_.push_back(ship);
    GameObject::FromHandle(ship)->GoLive();
    if (live) PassUntil([&] { return ship.IsLive(); });
    parts_ = ComponentOf<ShipParts>(ship);
    return ship;
  }
  // Heat and wear are rates times dt, so the default step of 0.5 makes two frames one second.
  void Frames(int n, float dt = 0.5f) {
    for (int i = 0; i < n; ++i) hubA_.Run(&dt);
  }

  SubscriberHub hubA_;
  Bodies bodies_;
  ShipParts* parts_ = nullptr;
  ComponentType<ShipParts> partsType_{ShipParts::kClassName, 4};
};

// The stars sit at the frames' origin; the ship flies away from it. A
// distance taken from the origin would put every ship inside the star.
TEST_F(StarProximity, AStarHeatsAndWearsTheShipByItsDistanceFromTheShip) {
  AddStar(1000.0, 4);
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive()) << GameObject::FromHandle(ship)->ReadinessText().Text();
  // Exactly one entry: the system was looked up once on the way to going live, not once for each
  // try or frame.
  EXPECT_EQ(bodies_.asked, std::vector<uint64_t>{0x0080000000001234ull & BodyAddress::kSystemMask});
  auto* proximity = ship.GetInterface<IStarProximity>();
  ASSERT_NE(proximity, nullptr);
  struct Case {
    float x;
    bool cruising;
    // Over one second, two frames of 0.5 s, and already reduced by the factor that applies outside
    // supercruise.
    float heatPerSecond;  // as handed to the heat model
  };
  const Case cases[] = {
      {2000.0f, false, 0.0f}, {1750.0f, false, 2.5f},  // half outside supercruise
      {1750.0f, true, 5.0f},  {1200.0f, true, 10.0f}, {-1200.0f, false, 5.0f},
  };
  // Each case puts the recorded heat and wear back to nothing before its frames, so the amounts
  // belong to that case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SCOPED_TRACE(c.cruising);
    parts_->position = oVector4(c.x, 0.0f, 0.0f);
    parts_->cruising = c.cruising;
    parts_->heat = 0.0f;
    parts_->wear.clear();
    Frames(2);
    EXPECT_FLOAT_EQ(parts_->heat, c.heatPerSecond);
    // Wear is a flat 0.25 a second inside the heat zone: 2 * 0.5 * 0.25 = 0.25 whether the heat is
    // 2.5 or 10, and supercruise does not change it. At the band's start there is no wear either.
    EXPECT_FLOAT_EQ(parts_->wear[star_proximity::kStarWearKind], c.heatPerSecond > 0.0f ? 0.25f : 0.0f);
    EXPECT_EQ(proximity->IsInHeatZone(), c.heatPerSecond > 0.0f);
    EXPECT_FLOAT_EQ(proximity->GetSurfaceDistanceRatio(), std::fabs(c.x) / 1000.0f - 1.0f);
    EXPECT_EQ(proximity->GetStarKind(), 4);
    // The direction points from the ship to the star, so a ship on the +x side of the origin sees
    // it towards -x.
    EXPECT_DOUBLE_EQ(proximity->GetStarDirection().x, c.x > 0.0f ? -1.0 : 1.0);
  }
  EXPECT_EQ(parts_->sources.back(), "Star Proximity");
}

TEST_F(StarProximity, EveryStarInItsBandHeatsTheShipAndAStarWithoutRadiusIsLeftOut) {
  AddStar(0.0, 2);     // no exclusion radius: skipped
  AddStar(1000.0, 3);  // r = 0.5 from 1500: full heat
  AddStar(1200.0, 5);  // r = 0.25: full heat, nearer past its radius
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  parts_->position = oVector4(0.0f, 0.0f, 1500.0f);
  Frames(1);
  // Two stars, 10 a second each, half of it outside supercruise, for one frame of 0.5 s: 5. Heat
  // is summed over the stars rather than taken from the nearest one.
  EXPECT_FLOAT_EQ(parts_->heat, 2.0f * 0.5f * 10.0f * 0.5f);
  EXPECT_FLOAT_EQ(parts_->wear[star_proximity::kStarWearKind], 2.0f * 0.25f * 0.5f);
  auto* proximity = ship.GetInterface<IStarProximity>();
  // 1500 - 1200 = 300 past the radius against 1500 - 1000 = 500, so the star added last is the
  // nearest. The star without a radius does not compete, although its plain distance is the same.
  EXPECT_EQ(proximity->GetStarKind(), 5);
  EXPECT_FLOAT_EQ(proximity->GetSurfaceDistanceRatio(), 0.25f);
  EXPECT_DOUBLE_EQ(proximity->GetStarDirection().z, -1.0);
}

TEST_F(StarProximity, AShipInsideARingIsWornEveryFrameAndOneBesideItIsNot) {
  body_factory::MakeRing(kBodyRing, nullptr, nullptr, &bodies_.system, 1.0e4, 2.0e4, 1000.0, Orbit());
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  parts_->position = oVector4(1.5e4f, 0.0f, 0.0f);
  Frames(3);
  // Three frames of 0.5 s at 0.5 a second make 0.75. Ring wear has its own kind and rate and needs
  // no star in the system.
  EXPECT_FLOAT_EQ(parts_->wear[star_proximity::kRingWearKind], 3.0f * 0.5f * 0.5f);
  parts_->wear.clear();
  // The distance along x stays within the ring's 1e4 to 2e4; only the 5000 out of its plane takes
  // the ship outside.
  parts_->position = oVector4(1.5e4f, 5000.0f, 0.0f);
  Frames(3);
  EXPECT_EQ(parts_->wear[star_proximity::kRingWearKind], 0.0f);
  // No star: nothing published.
  auto* proximity = ship.GetInterface<IStarProximity>();
  EXPECT_EQ(proximity->GetStarKind(), IStarProximity::kNoStarKind);
  EXPECT_EQ(proximity->GetSurfaceDistanceRatio(), IStarProximity::kNoRatio);
  EXPECT_EQ(parts_->heat, 0.0f);
}

// Each half withholds exactly one interface, so the text names the one thing that is missing.
TEST_F(StarProximity, ReadinessWaitsForTheStarSystemServiceAndTheShipsLocation) {
  // Asks the component directly with a reporter of its own, because the text tells which interface
  // is awaited while IsLive only tells that something is.
  auto waitText = [&](const GameObjectHandle& ship) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(ComponentOf<StarProximityComponent>(ship)->ReadinessPhase1(reporter));
    return std::string(reporter.Text().Text());
  };
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(nullptr));
  GameObjectHandle waiting = MakeShip(true, false);
  // The condition cannot come true, so this just lets the given number of passes go by, giving the
  // ship a chance to go live too early.
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(waiting.IsLive());
  EXPECT_EQ(waitText(waiting), "Waiting for interface IKilnstar that isn't bound");
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&bodies_));
  // The same ship goes on by itself once the service is there; the wait is retried and needs no
  // second GoLive.
  PassUntil([&] { return waiting.IsLive(); });
  EXPECT_TRUE(waiting.IsLive());

  GameObjectHandle placeless = MakeShip(false, false);
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(placeless.IsLive());
  EXPECT_EQ(waitText(placeless), "Waiting for interface ILocation that isn't bound");
}

// Built by hand instead of through MakeShip, because the authority has to move to another machine
// between creating the ship and GoLive.
TEST_F(StarProximity, APeerWithoutAuthorityKeepsTheStartingValues) {
  AddStar(1000.0, 4);
  oNet2::Transport transport{NetworkConfig{}};
  ObjectPrototype& prototype = NewPrototype("Ship");
  EXPECT_TRUE(prototype.AddComponent(oStringA(ShipParts::kClassName)));
  EXPECT_TRUE(prototype.AddComponentByKey(StarProximityComponent::kClassKey, &kBand, sizeof kBand));
  GameObjectHandle copy = factory_->CreateFromPrototype(prototype, false, GameObjectHandle());
  objects_.push_back(copy);
  copy.Record()->SetAuthorityMachine(transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40133)));
  ASSERT_FALSE(copy.HasLocalAuthority());
  GameObject::FromHandle(copy)->GoLive();
  PassUntil([&] { return copy.IsLive(); });
  ASSERT_TRUE(copy.IsLive());
  auto* parts = ComponentOf<ShipParts>(copy);
  // At this distance, r = 0.2, a ship with authority would take full heat: 10 * 0.5 over the two
  // frames, so the zeros below come from the missing authority and not from the place.
  parts->position = oVector4(1200.0f, 0.0f, 0.0f);
  Frames(2);
  EXPECT_EQ(parts->heat, 0.0f);
  EXPECT_TRUE(parts->wear.empty());
  auto* proximity = copy.GetInterface<IStarProximity>();
  EXPECT_FALSE(proximity->IsInHeatZone());
  EXPECT_EQ(proximity->GetSurfaceDistanceRatio(), IStarProximity::kNoRatio);
  EXPECT_EQ(proximity->GetStarKind(), IStarProximity::kNoStarKind);
  // The ship lives on until TearDown, but the other machine came from the transport, which ends
  // with this test. Handing the authority back keeps the record from referring to it afterwards.
  copy.Record()->SetAuthorityMachine(context_->LocalMachine());
}

}  // namespace star_proximity_test
