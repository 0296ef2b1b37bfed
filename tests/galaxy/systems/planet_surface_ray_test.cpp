// The segment against a planet's raised sphere and a ring body's raised
// slab: entries from outside, starts inside, passes through the ring's
// gap, grazing misses, the kinds it does not test and unusable input.
#include "galaxy/systems/planet_surface_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace {

class PlanetSurfaceRayTestTest : public testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 1000.0;
    // A ring from 2000 to 4000 m, 100 m thick, in the planet's x-z plane.
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 2000.0, 4000.0, 100.0, Orbit());
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    const oMatrix44d& frame =
        system_->FrameRecords()[static_cast<uint32_t>(planet_->TableIndex())].frames[BodyFrameRecord::kComposed];
    centre_ = frame_maths::Origin(frame);
  }
  void TearDown() override { system_->Reset(); }
  // A point relative to the planet's centre.
  oVector3d P(double x, double y, double z) const { return oVector3d{centre_.x + x, centre_.y + y, centre_.z + z}; }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  RingBody* ring_ = nullptr;
  oVector3d centre_{0.0, 0.0, 0.0};
};

TEST_F(PlanetSurfaceRayTestTest, HitsTheRaisedSphereAndTheRaisedSlabAtTheirFirstEntry) {
  struct Case {
    const char* name;
    bool ring;
    oVector3d start, end;  // relative to the planet
    double clearance;
    bool hits;
    double fraction;
  };
  const Case cases[] = {
      {"towards the planet", false, {0, 0, 3000}, {0, 0, -3000}, 0.0, true, 2000.0 / 6000.0},
      {"raised by the clearance", false, {0, 0, 3000}, {0, 0, -3000}, 500.0, true, 1500.0 / 6000.0},
      {"from inside the sphere", false, {0, 0, 900}, {0, 0, 3000}, 0.0, true, 0.0},
      {"past the planet", false, {1500, 0, 3000}, {1500, 0, -3000}, 0.0, false, 0.0},
      {"short of the planet", false, {0, 0, 3000}, {0, 0, 1500}, 0.0, false, 0.0},
      {"down onto the ring's face", true, {3000, 500, 0}, {3000, -500, 0}, 0.0, true, 450.0 / 1000.0},
      {"onto the face raised by 50 m", true, {3000, 500, 0}, {3000, -500, 0}, 50.0, true, 400.0 / 1000.0},
      {"in at the outer edge", true, {6000, 0, 0}, {0, 0, 0}, 0.0, true, 2000.0 / 6000.0},
      {"out of the gap to the inner edge", true, {0, 0, 0}, {6000, 0, 0}, 0.0, true, 2000.0 / 6000.0},
      {"through the gap, across the plane", true, {1000, 500, 0}, {1000, -500, 0}, 0.0, false, 0.0},
      {"above the slab", true, {0, 200, 6000}, {0, 200, -6000}, 0.0, false, 0.0},
      {"from inside the slab", true, {3000, 10, 0}, {3000, 400, 0}, 0.0, true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SystemBody& body = c.ring ? static_cast<const SystemBody&>(*ring_) : *planet_;
    oVector3d point{0, 0, 0};
    double fraction = -1.0;
    const oVector3d start = P(c.start.x, c.start.y, c.start.z);
    const oVector3d end = P(c.end.x, c.end.y, c.end.z);
    ASSERT_EQ(PlanetSurfaceRayTest(*system_, body, start, end, c.clearance, &point, &fraction), c.hits);
    if (!c.hits) continue;
    EXPECT_NEAR(fraction, c.fraction, 1e-9);
    EXPECT_NEAR(point.x, start.x + (end.x - start.x) * c.fraction, 1e-3);
    EXPECT_NEAR(point.y, start.y + (end.y - start.y) * c.fraction, 1e-3);
    EXPECT_NEAR(point.z, start.z + (end.z - start.z) * c.fraction, 1e-3);
  }
}

TEST_F(PlanetSurfaceRayTestTest, OtherKindsAndUnusableInputHitNothing) {
  const oVector3d through[2] = {P(0, 0, 3000), P(0, 0, -3000)};
  EXPECT_FALSE(PlanetSurfaceRayTest(*system_, *star_, P(0, 0, 1e10), P(0, 0, -1e10), 0.0, nullptr, nullptr))
      << "stars are not this test's";
  EXPECT_FALSE(PlanetSurfaceRayTest(*system_, *planet_, through[0], through[0], 0.0, nullptr, nullptr)) << "no length";
  EXPECT_FALSE(PlanetSurfaceRayTest(*system_, *planet_, through[0], through[1], std::nan(""), nullptr, nullptr));
  EXPECT_FALSE(
      PlanetSurfaceRayTest(*system_, *planet_, oVector3d{std::nan(""), 0, 0}, through[1], 0.0, nullptr, nullptr));
  EXPECT_FALSE(PlanetSurfaceRayTest(*system_, *planet_, through[0], through[1], -2000.0, nullptr, nullptr))
      << "a clearance that swallows the planet";
}

// The entry fraction along start + t d, against the first root of the
// quadratic worked out in full: a segment heading away from the centre
// from outside misses even where its line meets the sphere behind it; one
// heading in enters at the first root (beyond 1 when it falls short).
TEST(SphereEntryTest, EntersAtTheFirstRootAheadAndMissesBehind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const oVector3d centre{1.0e11, -2.0e10, 3.0e9};
  const auto at = [&](double x, double y, double z) { return oVector3d{centre.x + x, centre.y + y, centre.z + z}; };
  const double offAxis = (5.0e6 - std::sqrt(1.0e12 - 9.0e10)) / 8.0e6;
  const struct {
    const char* name;
    oVector3d start, d;
    double radius;
    bool hits;
    double expected;
  } cases[] = {
      {"straight in", at(-5.0e6, 0.0, 0.0), {4.0e6, 0.0, 0.0}, 1.0e6, true, 1.0},
      {"in, off the axis", at(-5.0e6, 3.0e5, 0.0), {8.0e6, 0.0, 0.0}, 1.0e6, true, offAxis},
      {"falling short", at(-5.0e6, 0.0, 0.0), {1.0e6, 0.0, 0.0}, 1.0e6, true, 4.0},
      {"inside", at(1.0e5, 0.0, 0.0), {1.0e6, 0.0, 0.0}, 1.0e6, true, 0.0},
      {"away, the sphere behind", at(5.0e6, 3.0e5, 0.0), {8.0e6, 0.0, 0.0}, 1.0e6, false, 0.0},
      {"away, from beside", at(2.0e6, 3.0e6, 0.0), {1.0e7, 1.0, 0.0}, 3.5e6, false, 0.0},
      {"passing beside", at(0.0, 4.0e6, -1.0e7), {0.0, 0.0, 2.0e7}, 3.0e6, false, 0.0},
      {"no length", at(-5.0e6, 0.0, 0.0), {0.0, 0.0, 0.0}, 1.0e6, false, 0.0},
      {"non-finite step", at(-5.0e6, 0.0, 0.0), {nan, 0.0, 0.0}, 1.0e6, false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double t = SphereEntry(c.start, c.d, centre, c.radius);
    if (!c.hits) {
      EXPECT_LT(t, 0.0);
      continue;
    }
    const double mx = c.start.x - centre.x, my = c.start.y - centre.y, mz = c.start.z - centre.z;
    const double k = (mx * mx + my * my + mz * mz) - c.radius * c.radius;
    const double a = c.d.x * c.d.x + c.d.y * c.d.y + c.d.z * c.d.z;
    const double b = mx * c.d.x + my * c.d.y + mz * c.d.z;
    EXPECT_EQ(t, k <= 0.0 ? 0.0 : (-b - std::sqrt(b * b - a * k)) / a);
    EXPECT_NEAR(t, c.expected, 1e-9);
  }
}

}  // namespace
