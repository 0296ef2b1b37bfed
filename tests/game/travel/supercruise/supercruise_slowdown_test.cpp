// The supercruise speed limit's terms and their winner over a small system
// (a star, two planets of one Earth mass, a cluster and a station, all at
// the system's centre), with the edge cases of the speed law and the bad
// drive records that must not reach the speed.
#include "game/travel/supercruise/supercruise_slowdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/body_snapshot.h"

namespace {

using namespace supercruise;

const double kAU = 149598000000.0;

SupercruiseSpeedLimits SpeedDrive() {
  SupercruiseSpeedLimits limits;
  limits.starLogOffset = 1.0f;
  limits.starLogScale = 1.0f;
  limits.massiveMinimum = 30000.0f;  // Vb
  limits.starMinimum = 100000.0f;    // Vs
  limits.maxSpeed = 600000000.0f;    // Vmax
  return limits;
}

class SlowdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    star_->name = "Sol";
    for (PlanetBody** planet : {&first_, &second_}) {
      *planet = body_factory::MakePlanet(nullptr, star_, system_.get());
      (*planet)->radius = 6.0e6;
      (*planet)->massComposition[2] = EarthMass;  // all rock: one Earth mass
    }
    first_->name = "First";
    second_->name = "Second";
    station_ = body_factory::MakeStation(nullptr, star_, system_.get());
    station_->name = "Piazzi Station";
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
  }
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* first_ = nullptr;
  PlanetBody* second_ = nullptr;
  StationBody* station_ = nullptr;
};

TEST_F(SlowdownTest, FalloffIsTheSquareOfWhatIsLeftAndAZeroSpanIsAStep) {
  const struct {
    float a, b, expected;
  } cases[] = {{0, 10, 1}, {-5, 10, 1}, {5, 10, 0.25f}, {10, 10, 0},           {20, 10, 0},
               {0, 0, 1},  {-1, 0, 1},  {1, 0, 0},      {std::nanf(""), 10, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_FLOAT_EQ(SlowdownFalloff(c.a, c.b), c.expected);
  }
}

TEST_F(SlowdownTest, BodyTermsFollowTheSpeedLaw) {
  const SupercruiseSpeedLimits drive = SpeedDrive();
  const double vmax = drive.maxSpeed;
  const double starFloor = 1.0 - drive.starMinimum / vmax;
  const double massiveFloor = 1.0 - drive.massiveMinimum / vmax;
  const double w = 40.0 * kAU;  // one Earth mass: (1 + 1) 20 AU
  EXPECT_NEAR(MassUnits(*first_), 1.0, 1e-6);
  EXPECT_EQ(MassUnits(*star_), 0.0);
  const struct {
    const char* name;
    const SystemBody* body;
    double d;
    double expected;
  } cases[] = {
      {"at a star's surface: the top speed is Vs", star_, 7.0e8, starFloor},
      {"inside 1.1 radii of a star", star_, 7.6e8, starFloor},
      {"a star 6 AU out: the larger of the near and far terms", star_, 1.1 * 7.0e8 + 6.0 * kAU,
       std::max(0.25, 1.0 - std::log10((1.1 * 7.0e8 + 6.0 * kAU) / kAU + 1.0) / std::log10(10001.0))},
      // far term: 1 - log10(d/AU + 1) / log10(10001)
      {"a star 100 AU out: the far term", star_, 100.0 * kAU, 1.0 - std::log10(101.0) / std::log10(10001.0)},
      {"a star beyond the scale", star_, 20000.0 * kAU, 0.0},
      {"a planet at x = w / 2", first_, 1.1 * 6.0e6 + w / 2.0, 0.25},
      {"a planet at its surface: capped", first_, 6.0e6, massiveFloor},
      {"a planet beyond w", first_, 1.1 * 6.0e6 + w, 0.0},
      {"a station does not slow", station_, 10.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(BodySlowdown(*c.body, static_cast<float>(c.d), drive), c.expected, 1e-5);
  }
}

TEST_F(SlowdownTest, TargetsSlowWithinFortyAstronomicalUnits) {
  const SupercruiseSpeedLimits drive = SpeedDrive();
  EXPECT_NEAR(TargetSlowdown(static_cast<float>(20.0 * kAU), drive), 0.25, 1e-6);
  EXPECT_EQ(TargetSlowdown(static_cast<float>(40.0 * kAU), drive), 0.0f);
  EXPECT_NEAR(TargetSlowdown(0.0f, drive), 1.0 - drive.massiveMinimum / drive.maxSpeed, 1e-6);
}

TEST_F(SlowdownTest, BadOrDegenerateDrivesNeverGiveANonFiniteFactor) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    SupercruiseSpeedLimits drive;
    double starNear;  // term at 1 AU from the star
    double planet;    // term at a planet's surface
  };
  SupercruiseSpeedLimits vbAtVmax = SpeedDrive();
  vbAtVmax.massiveMinimum = vbAtVmax.maxSpeed;
  SupercruiseSpeedLimits zeroVmax = SpeedDrive();
  zeroVmax.maxSpeed = 0.0f;
  SupercruiseSpeedLimits nanScale = SpeedDrive();
  nanScale.starLogScale = nan;
  SupercruiseSpeedLimits infVb = SpeedDrive();
  infVb.massiveMinimum = inf;
  SupercruiseSpeedLimits zeroSpan = SpeedDrive();  // log10(k0 + 10000 k1) = 0
  zeroSpan.starLogOffset = 1.0f;
  zeroSpan.starLogScale = 0.0f;
  SupercruiseSpeedLimits negativeOffset = SpeedDrive();
  negativeOffset.starLogOffset = -5.0f;
  negativeOffset.starLogScale = 0.0f;
  const double starFloor = 1.0 - 100000.0 / 600000000.0;
  const Case cases[] = {
      {"Vb at Vmax: no massive term", vbAtVmax, -1.0, 0.0},
      {"Vmax 0", zeroVmax, 0.0, 0.0},
      {"a scale that is not a number", nanScale, 0.0, 0.0},
      {"an endless Vb", infVb, 0.0, 0.0},
      {"a zero log span is a step: all the way", zeroSpan, starFloor, -1.0},
      {"a log of no number counts as nothing", negativeOffset, -1.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float star = BodySlowdown(*star_, static_cast<float>(kAU), c.drive);
    const float planet = BodySlowdown(*first_, 6.0e6f, c.drive);
    const float target = TargetSlowdown(1000.0f, c.drive);
    for (const float v : {star, planet, target}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 1.0f);
    }
    if (c.starNear >= 0.0) {
      EXPECT_NEAR(star, c.starNear, 1e-6);
    }
    if (c.planet >= 0.0) {
      EXPECT_NEAR(planet, c.planet, 1e-6);
    }
  }
}

TEST_F(SlowdownTest, TheLargestTermWinsAndTheFirstOfEqualOnesStays) {
  // A star scale whose far term is almost spent at 30 AU.
  SupercruiseSpeedLimits drive = SpeedDrive();
  drive.starLogOffset = 1.0e6f;
  SupercruiseSlowdown result;
  // 30 AU out: the star's far term is small, each planet gives the same
  // (equal bodies at the same place), and the location at 20 AU beats both.
  const double ship[3] = {30.0 * kAU, 0.0, 0.0};
  ComputeSlowdown(*system_, ship, -1.0, -1.0, drive, &result);
  ASSERT_EQ(result.body, first_) << "the first of equal terms in body-table order";
  EXPECT_STREQ(result.name.Text(), "First");
  EXPECT_NEAR(result.slowdown, BodySlowdown(*first_, static_cast<float>(30.0 * kAU), drive), 1e-9);
  EXPECT_NEAR(result.distance, 30.0 * kAU, 1e6) << "taken as f32";

  ComputeSlowdown(*system_, ship, 5.0 * kAU, -1.0, drive, &result);
  EXPECT_EQ(result.body, nullptr);
  EXPECT_STREQ(result.name.Text(), "Target - Virtual Object");
  EXPECT_NEAR(result.slowdown, TargetSlowdown(static_cast<float>(5.0 * kAU), drive), 1e-9);

  ComputeSlowdown(*system_, ship, 5.0 * kAU, 1.0 * kAU, drive, &result);
  EXPECT_STREQ(result.name.Text(), "Target - Virtual Object (FSD Cloud)");
  EXPECT_NEAR(result.distance, kAU, 1.0);

  // Far from everything: no slowdown, the last winner's name kept.
  const double far[3] = {1.0e6 * kAU, 0.0, 0.0};
  ComputeSlowdown(*system_, far, -1.0, -1.0, drive, &result);
  EXPECT_EQ(result.slowdown, 0.0);
  EXPECT_STREQ(result.name.Text(), "Target - Virtual Object (FSD Cloud)");
}

// The winner over the whole table is the largest BodySlowdown of any body
// (stations and rings give none, a mass too large for a width neither),
// wherever the ship is; with limits that cannot be used nothing slows the
// ship and the last winner stays.
TEST_F(SlowdownTest, TheWinnerIsTheLargestTermOfAnyBody) {
  StarSystem spread(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &spread);
  star->radius = 7.0e8f;
  for (int p = 0; p < 6; ++p) {
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &spread);
    planet->radius = 6.0e6 * (p + 1);
    planet->massComposition[2] = EarthMass;
    planet->massComposition[2].exponent += p;
    if (p == 5) planet->massComposition[2].exponent = 400;  // no finite width
    planet->SetOrbit(Orbit(0.9 * p, 0.1, 0.2 * p, 2.0 * kAU * (p + 1), 3.0e7, 0.0, 0, 0, 0));
    body_factory::MakeStation(nullptr, planet, &spread);
    body_factory::MakeRing(kBodyRing, nullptr, planet, &spread, 1e7, 2e7, 1e3, Orbit());
  }
  spread.Link();
  spread.Advance(0.0);
  const SupercruiseSpeedLimits drive = SpeedDrive();
  const oArray<StarSystem::TableEntry>& table = spread.BodyTable();
  const oArray<BodyFrameRecord>& frames = spread.FrameRecords();
  SupercruiseSlowdown result;
  for (int place = 0; place < 24; ++place) {
    const double ship[3] = {0.6 * kAU * place, 0.3 * kAU * (place % 5), 1.0e7 * place};
    ComputeSlowdown(spread, ship, -1.0, -1.0, drive, &result);
    float best = 0.0f;
    const SystemBody* winner = nullptr;
    for (uint32_t i = 0; i < table.Count(); ++i) {
      const double* origin = frames[i].frames[BodyFrameRecord::kComposed].rows[3];
      const double dx = ship[0] - origin[0], dy = ship[1] - origin[1], dz = ship[2] - origin[2];
      const float v = BodySlowdown(*table[i].body, static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)), drive);
      if (v > best) {
        best = v;
        winner = table[i].body;
      }
    }
    SCOPED_TRACE(place);
    EXPECT_EQ(result.slowdown, best);
    if (winner != nullptr) {
      EXPECT_EQ(result.body, winner);
    }
  }
  ASSERT_NE(result.body, nullptr);
  const SystemBody* last = result.body;
  SupercruiseSpeedLimits unusable = drive;
  unusable.maxSpeed = std::numeric_limits<float>::quiet_NaN();
  const double near[3] = {2.0 * kAU, 0.0, 0.0};
  ComputeSlowdown(spread, near, 0.5 * kAU, -1.0, unusable, &result);
  EXPECT_EQ(result.slowdown, 0.0);
  EXPECT_EQ(result.body, last);
  spread.Reset();
}

// The widths a result keeps serve only the system they were worked out
// for: a result moved on to another system (its planet 1000 Earth masses,
// so wider) gives what a fresh result gives there.
TEST_F(SlowdownTest, AResultMovedToAnotherSystemWorksItsWidthsOutAgain) {
  StarSystem other(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &other);
  star->radius = 7.0e8f;
  PlanetBody* heavy = body_factory::MakePlanet(nullptr, star, &other);
  heavy->radius = 6.0e6;
  heavy->massComposition[2] = EarthMass;
  heavy->massComposition[2].exponent += 10;  // about 1000 Earth masses
  PlanetBody* light = body_factory::MakePlanet(nullptr, star, &other);
  light->radius = 6.0e6;
  body_factory::MakeStation(nullptr, star, &other);  // as many bodies as the first system
  other.Link();
  ASSERT_EQ(other.GetState(), StarSystem::kReady);
  ASSERT_GT(MassiveBodyWidth(*heavy), MassiveBodyWidth(*first_));
  ASSERT_EQ(other.BodyTable().Count(), system_->BodyTable().Count());

  const SupercruiseSpeedLimits drive = SpeedDrive();
  const double ship[3] = {25.0 * kAU, 0.0, 0.0};
  SupercruiseSlowdown moved;
  ComputeSlowdown(*system_, ship, -1.0, -1.0, drive, &moved);
  ComputeSlowdown(other, ship, -1.0, -1.0, drive, &moved);
  SupercruiseSlowdown fresh;
  ComputeSlowdown(other, ship, -1.0, -1.0, drive, &fresh);
  EXPECT_EQ(moved.body, heavy);
  EXPECT_EQ(moved.slowdown, fresh.slowdown);
  EXPECT_EQ(moved.slowdown, BodySlowdown(*heavy, static_cast<float>(25.0 * kAU), drive));
  // And back: the first system's own widths again.
  ComputeSlowdown(*system_, ship, -1.0, -1.0, drive, &moved);
  SupercruiseSlowdown first;
  ComputeSlowdown(*system_, ship, -1.0, -1.0, drive, &first);
  EXPECT_EQ(moved.body, first.body);
  EXPECT_EQ(moved.slowdown, first.slowdown);
  other.Reset();
}

// Nor do they outlive a change of the system's bodies: a planet replaced by
// a heavier one and the table linked again, with as many bodies as before,
// gives what a fresh result gives.
TEST_F(SlowdownTest, AResultWorksItsWidthsOutAgainAfterTheBodiesChange) {
  StarSystem changing(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &changing);
  star->radius = 7.0e8f;
  PlanetBody* light = body_factory::MakePlanet(nullptr, star, &changing);
  light->radius = 6.0e6;
  light->massComposition[2] = EarthMass;
  changing.Link();
  const SupercruiseSpeedLimits drive = SpeedDrive();
  const double ship[3] = {25.0 * kAU, 0.0, 0.0};
  SupercruiseSlowdown kept;
  ComputeSlowdown(changing, ship, -1.0, -1.0, drive, &kept);
  const uint32_t count = changing.BodyTable().Count();

  delete light;
  PlanetBody* heavy = body_factory::MakePlanet(nullptr, star, &changing);
  heavy->radius = 6.0e6;
  heavy->massComposition[2] = EarthMass;
  heavy->massComposition[2].exponent += 10;  // about 1000 Earth masses
  changing.Link();
  ASSERT_EQ(changing.BodyTable().Count(), count);
  ASSERT_GT(MassiveBodyWidth(*heavy), MassiveBodyWidth(*first_));
  ComputeSlowdown(changing, ship, -1.0, -1.0, drive, &kept);
  SupercruiseSlowdown fresh;
  ComputeSlowdown(changing, ship, -1.0, -1.0, drive, &fresh);
  EXPECT_EQ(kept.body, heavy);
  EXPECT_EQ(kept.slowdown, fresh.slowdown);
  changing.Reset();
}

// The frame reads the radii from a snapshot kept between frames: a radius
// set between two frames decides the next one.
TEST_F(SlowdownTest, ARadiusSetBetweenFramesIsSeenOnTheNextFrame) {
  StarSystem changing(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &changing);
  star->radius = 7.0e8f;
  changing.Link();
  const SupercruiseSpeedLimits drive = SpeedDrive();
  const double ship[3] = {3.0e9, 0.0, 0.0};
  SupercruiseSlowdown kept;
  double last = -1.0;
  for (const float radius : {7.0e8f, 1.4e9f, 3.5e8f, 2.6e9f}) {
    SCOPED_TRACE(radius);
    star->radius = radius;
    ComputeSlowdown(changing, ship, -1.0, -1.0, drive, &kept);
    EXPECT_EQ(kept.body, star);
    EXPECT_EQ(kept.slowdown, static_cast<double>(BodySlowdown(*star, 3.0e9f, drive)));
    EXPECT_NE(kept.slowdown, last) << "each radius gives its own term";
    last = kept.slowdown;
  }
  changing.Reset();
}

// The frame works every body's term out two bodies a step: the winner and
// its term are, bit for bit, what BodySlowdown gives each body in table
// order (the first of equal terms kept), for bodies on either lane or alone
// at the end, from inside a body to beyond every width, a zero-width float
// span and a ship whose place is not a number.
TEST_F(SlowdownTest, EveryBodysTermIsBodySlowdownsOwnWhereverItsSlotLies) {
  StarSystem wide(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &wide);
  star->radius = 7.0e8f;
  std::vector<PlanetBody*> planets;
  for (int k = 0; k < 7; ++k) {
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &wide);
    planet->radius = 2.0e6 * (k + 1);
    planet->massComposition[k % 4] = EarthMass;
    planet->massComposition[k % 4].exponent += k - 3;  // 1e-3 to 1e3 Earth masses
    planet->SetOrbit(Orbit(0.4 * k, 0.1, 0.2, 0.5 * kAU * (k + 1), 3.0e7 * (k + 1), 0.02 * k, 0, 0, 0));
    planets.push_back(planet);
  }
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star, &wide);
  cluster->size = 3.0e6;
  cluster->mass[0] = EarthMass;
  body_factory::MakeStation(nullptr, planets[2], &wide);
  wide.Link();
  wide.Advance(1.0e5);
  ASSERT_EQ(wide.BodyTable().Count() % 2, 0u) << "the last planet's moon makes the count odd below";
  body_factory::MakePlanet(nullptr, planets[6], &wide)->radius = 1.0e6;
  wide.Link();
  wide.Advance(1.0e5);
  ASSERT_EQ(wide.BodyTable().Count() % 2, 1u);
  const auto centre = [&](const SystemBody* body) {
    const double* c = wide.FrameRecords()[body->TableIndex()].frames[BodyFrameRecord::kComposed].rows[3];
    return oVector3d{c[0], c[1], c[2]};
  };
  const oVector3d first = centre(planets[0]);
  const oVector3d third = centre(planets[3]);
  const oVector3d last = centre(planets[6]);
  const oVector3d moon = centre(wide.BodyTable()[wide.BodyTable().Count() - 1].body);
  const double nan = std::nan("");
  const struct {
    const char* name;
    oVector3d ship;
  } places[] = {
      {"near the first planet (the second lane)", {first.x + 2.0e7, first.y, first.z}},
      {"at the star's centre, where the cluster is (the first lane)", {0.0, 0.0, 0.0}},
      {"at the last moon (alone at the end)", {moon.x, moon.y + 1.5e6, moon.z}},
      {"at a planet's centre", third},
      {"at 1.1 radii from a planet", {third.x + 1.1 * 8.0e6, third.y, third.z}},
      {"near the last planet", {last.x + 3.0e8, last.y - 2.0e8, last.z}},
      {"between the orbits", {1.3 * kAU, -0.7 * kAU, 0.01 * kAU}},
      {"beyond every width", {900.0 * kAU, 0.0, 0.0}},
      {"at the star's surface", {7.7e8, 0.0, 0.0}},
      {"not a number", {nan, 0.0, 0.0}},
  };
  const SupercruiseSpeedLimits drive = SpeedDrive();
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    const double ship[3] = {place.ship.x, place.ship.y, place.ship.z};
    SupercruiseSlowdown result;
    ComputeSlowdown(wide, ship, -1.0, -1.0, drive, &result);
    double best = 0.0;
    const SystemBody* winner = nullptr;
    for (const StarSystem::TableEntry& entry : wide.BodyTable()) {
      const oVector3d c = centre(entry.body);
      const double dx = ship[0] - c.x, dy = ship[1] - c.y, dz = ship[2] - c.z;
      const float v = BodySlowdown(*entry.body, static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)), drive);
      if (v > best) {
        best = v;
        winner = entry.body;
      }
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(result.slowdown), std::bit_cast<uint64_t>(best));
    EXPECT_EQ(result.body, winner);
    EXPECT_GT(best, 0.0);
  }
  wide.Reset();
}

// The massive bodies' terms two lanes a step and four (on CPUs with AVX):
// the same bits and the same star slots for every kind of slot, width and
// distance the terms meet, in runs of every length so that each lane and
// each left-over slot is taken; a planet's or cluster's slot holds the
// one-body term of a planet of its radius at its distance, with its width.
TEST(SlowdownFormsTest, TheMassiveTermsAreTheSameBitsTwoAndFourLanesAStep) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double width = 20.0 * kAU;
  const uint32_t kinds[] = {kBodyStar, kBodyPlanet, kBodyCluster, kBodyRing, kBodyStation, BodySlot::kNoBody};
  const double widths[] = {width, 0.0, -width, inf, nan, 4.0e-310, 1.0e-30, 3.0e7};
  const double distances[] = {0.0, -0.0, 7.0e6,  6.6e6, width,  0.5 * width, 2.0 * width, 4.0e-310,
                              inf, nan,  -1.0e9, 3.3e7, 1.0e12, 6.600001e6,  1.0e-40,     9.0e15};
  const float radii[] = {6.0e6f, 0.0f, 1.0e-40f, 3.0e7f, std::numeric_limits<float>::infinity()};
  // Drives whose floors 1 - Vb / Vmax are near 1, 0, 1 and 0.25.
  const float massiveMinimums[] = {30000.0f, 600000000.0f, 0.0f, 450000000.0f};
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  std::vector<PlanetBody*> planets;
  for (const float radius : radii) {
    planets.push_back(body_factory::MakePlanet(nullptr, star, &system));
    planets.back()->radius = radius;
  }
  std::vector<BodySlot> slots;
  std::vector<double> w, d;
  for (size_t k = 0; k < 331; ++k) {  // 331 slots meet every pairing of the tables above
    BodySlot slot;
    slot.kind = kinds[k % std::size(kinds)];
    slot.radius = radii[(k / 3) % std::size(radii)];
    slots.push_back(slot);
    w.push_back(widths[(k / 5) % std::size(widths)]);
    d.push_back(distances[(k * 7) % std::size(distances)]);
  }
  using Form = uint32_t (*)(const BodySlot*, const double*, const double*, uint32_t, double, double*, uint32_t*);
  std::vector<std::pair<const char*, Form>> forms = {{"two lanes", &slowdown_detail::MassiveTermsTwoLanes},
                                                     {"the picked form", &MassiveTerms}};
  if (slowdown_detail::HasFourLanes()) forms.emplace_back("four lanes", &slowdown_detail::MassiveTermsFourLanes);
  for (const float massiveMinimum : massiveMinimums) {
    SupercruiseSpeedLimits drive = SpeedDrive();
    drive.massiveMinimum = massiveMinimum;
    const double floor = 1.0 - static_cast<double>(drive.massiveMinimum) / drive.maxSpeed;
    for (const uint32_t first : {0u, 1u, 2u, 3u}) {
      for (const uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 327u}) {
        SCOPED_TRACE(testing::Message() << "floor " << floor << ", slots " << first << " to " << first + count);
        std::vector<double> want(count + 1, -1.0);
        std::vector<uint32_t> wantStars(count + 1, 0);
        const uint32_t wantStarCount = slowdown_detail::MassiveTermsTwoLanes(&slots[first], &d[first], &w[first], count,
                                                                             floor, want.data(), wantStars.data());
        for (uint32_t k = 0; k < count; ++k) {
          const uint32_t at = first + k;
          const bool massive = slots[at].kind == kBodyPlanet || slots[at].kind == kBodyCluster;
          const PlanetBody& planet = *planets[(at / 3) % std::size(radii)];
          const double term = massive ? UsableBodySlowdown(planet, static_cast<float>(d[at]), drive, w[at]) : 0.0;
          EXPECT_EQ(std::bit_cast<uint64_t>(want[k]), std::bit_cast<uint64_t>(term)) << "slot " << at;
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(want[count]), std::bit_cast<uint64_t>(-1.0)) << "past the last slot";
        for (const auto& [name, form] : forms) {
          SCOPED_TRACE(name);
          std::vector<double> got(count + 1, -1.0);
          std::vector<uint32_t> gotStars(count + 1, 0);
          ASSERT_EQ(form(&slots[first], &d[first], &w[first], count, floor, got.data(), gotStars.data()),
                    wantStarCount);
          for (uint32_t k = 0; k <= count; ++k) {
            EXPECT_EQ(std::bit_cast<uint64_t>(got[k]), std::bit_cast<uint64_t>(want[k])) << "slot " << first + k;
          }
          EXPECT_EQ(gotStars, wantStars);
        }
      }
    }
  }
  system.Reset();
}

}  // namespace
