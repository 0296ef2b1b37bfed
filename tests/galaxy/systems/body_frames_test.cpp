// Body motion and frames: Kepler orbits and spins, the composition of a
// system's frames relative to its reference, rebasing, influence, ring
// geometry and apparent size.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace {

namespace fm = frame_maths;
constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const oMatrix44d& a, const oMatrix44d& b, double tolerance) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.rows[i][j], b.rows[i][j], tolerance) << "row " << i << " col " << j;
  }
}

void ExpectNear(const oVector3d& a, const oVector3d& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(OrbitTest, KeplerSolutions) {
  const struct {
    const char* what;
    double e, meanAnomaly;
  } cases[] = {{"circular", 0.0, kPi / 4},
               {"mild", 0.2, 1.0},
               {"eccentric", 0.9, 0.3},
               {"near one", 0.99, 5.5},
               {"at pi", 0.5, kPi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Orbit orbit(0, 0, 0, 1.0e9, 1000.0, c.e, 0, 0, 0);
    orbit.meanAnomaly = c.meanAnomaly;
    orbit.Solve();
    // A reference solution by bisection.
    double lo = 0.0, hi = 2.0 * kPi;
    for (int i = 0; i < 200; ++i) {
      const double mid = (lo + hi) / 2.0;
      (mid - c.e * std::sin(mid) < c.meanAnomaly ? lo : hi) = mid;
    }
    const double cosNu = (std::cos(lo) - c.e) / (1.0 - c.e * std::cos(lo));
    EXPECT_NEAR(orbit.cosTrueAnomaly, cosNu, 1e-4);
    EXPECT_NEAR(orbit.radius, 1.0e9 * (1.0 - c.e * c.e) / (1.0 + c.e * orbit.cosTrueAnomaly), 1.0);
  }
  // A circular orbit: the true anomaly is the mean one, the radius the axis.
  Orbit circle(0, 0, 0, 5.0e8, 800.0, 0.0, 0, 0, 0);
  circle.Step(100.0, nullptr);
  EXPECT_DOUBLE_EQ(circle.cosTrueAnomaly, std::cos(kPi / 4));
  EXPECT_DOUBLE_EQ(circle.radius, 5.0e8);
}

TEST(OrbitTest, StepsPlaceTheBodyOnItsSideOfPeriapsis) {
  const struct {
    double meanAnomaly;
    int zSign;  // 1: z >= 0, -1: z <= 0
  } cases[] = {{kPi, 1}, {kPi + 1e-3, -1}, {kPi - 0.5, 1}, {kPi + 0.5, -1}, {0.0, 1}};
  for (const auto& c : cases) {
    Orbit orbit(0, 0, 0, 1.0e9, 1000.0, 0.3, 0, 0, 0);
    orbit.meanAnomaly = c.meanAnomaly;
    oMatrix44d local;
    orbit.Step(0.0, &local);
    if (c.zSign > 0) {
      EXPECT_GE(local.rows[3][2], 0.0) << c.meanAnomaly;
    } else {
      EXPECT_LE(local.rows[3][2], 0.0) << c.meanAnomaly;
    }
    EXPECT_DOUBLE_EQ(local.rows[3][1], 0.0);
    EXPECT_NEAR(fm::Length(fm::Origin(local)), orbit.radius, 1e-3);
  }
  // Periapsis lies on +x.
  Orbit orbit(0, 0, 0, 1.0e9, 1000.0, 0.3, 0, 0, 0);
  oMatrix44d local;
  orbit.Step(0.0, &local);
  EXPECT_NEAR(local.rows[3][0], 0.7e9, 1.0);
}

TEST(OrbitTest, AStepLongerThanThePeriodAdvancesByTheRemainder) {
  Orbit a(0.3, 0.2, 0.1, 1.0e9, 1000.0, 0.4, 0, 0, 0), b = a;
  oMatrix44d fa, fb;
  a.Step(2500.0, &fa);
  b.Step(500.0, &fb);
  EXPECT_NEAR(a.meanAnomaly, kPi, 1e-9);
  EXPECT_NEAR(a.meanAnomaly, b.meanAnomaly, 1e-9);
  ExpectNear(fa, fb, 1e-3);
  Orbit back = b;
  back.Step(-2500.0, nullptr);  // backwards: the remainder is taken forwards
  EXPECT_NEAR(std::remainder(back.meanAnomaly, 2.0 * kPi), 0.0, 1e-9);
  EXPECT_GE(back.meanAnomaly, 0.0);
  EXPECT_LE(back.meanAnomaly, 2.0 * kPi);
  // An orbit without a period stays put instead of dividing by zero.
  Orbit still;
  still.semiMajorAxis = 1.0e6;
  oMatrix44d s;
  still.Step(10.0, &s);
  EXPECT_TRUE(fm::IsFinite(s));
  EXPECT_DOUBLE_EQ(still.meanAnomaly, 0.0);
}

TEST(OrbitTest, DistanceToThePath) {
  Orbit orbit(0.4, 1.1, -0.3, 1.0e9, 1000.0, 0.5, 0, 0, 0);
  for (double m : {0.0, 1.0, 2.5, 4.0}) {
    orbit.meanAnomaly = m;
    oMatrix44d local;
    orbit.Step(0.0, &local);
    EXPECT_NEAR(orbit.DistanceToPath(fm::Origin(local)), 0.0, 1.0) << m;  // on the ellipse
  }
  // 2000 m above periapsis, along the orbit's normal.
  const oVector3d above = fm::TransformPoint(orbit.orientation, {0.5e9, 2000.0, 0.0});
  EXPECT_NEAR(orbit.DistanceToPath(above), 2000.0, 1.0);
  // 1000 m beyond apoapsis in the plane.
  const oVector3d beyond = fm::TransformPoint(orbit.orientation, {-1.5e9 - 1000.0, 0.0, 0.0});
  EXPECT_NEAR(orbit.DistanceToPath(beyond), 1000.0, 1.0);
}

TEST(SpinTest, AnglesWrapAndTheFrameTurnsAboutTheAxis) {
  Spin none(0.2, 1.0, {0.0, 0.0, 0.0}, 0.5);
  EXPECT_EQ(none.axis[1], 1.0);
  EXPECT_EQ(none.precessionRate, 0.0);
  Spin spin(0.0, 1.0, {0.0, 2.0, 0.0}, 0.0);
  oMatrix44d frame;
  spin.Step(kPi + 0.5, &frame);  // past pi: wraps to -pi + 0.5
  EXPECT_NEAR(spin.rotationAngle, -kPi + 0.5, 1e-12);
  oMatrix44d expected = oMatrix44d::Identity();
  expected.RotateY(-spin.rotationAngle);
  ExpectNear(frame, expected, 1e-12);
  spin.Step(100.0 * kPi, nullptr);  // whole turns removed
  EXPECT_LE(std::fabs(spin.rotationAngle), kPi);
  // A tilted spin keeps its frame orthonormal with the tilted axis as Y.
  Spin tilted(0.4, 0.1, {0.0, 1.0, 0.0}, 0.0);
  tilted.Step(3.0, &frame);
  EXPECT_NEAR(frame.rows[1][1], std::cos(0.4), 1e-12);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(fm::Length({frame.rows[i][0], frame.rows[i][1], frame.rows[i][2]}), 1.0, 1e-12);
}

// A star with a planet (a ring about it) and the planet's moon; a station
// at a fixed place near the star.
class SystemFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->SetOrbit(Orbit(0.1, 0.2, 0.3, 1.5e11, 3.0e7, 0.1, 0, 0, 0));
    planet_->radius = 6.0e6;
    planet_->influenceRadius = 1.0e9;
    planet_->spin = Spin(0.4, 7e-5, {0.0, 1.0, 0.0}, 0.0);
    moon_ = body_factory::MakePlanet(nullptr, planet_, system_.get());
    moon_->SetOrbit(Orbit(0.05, 0.0, 0.0, 4.0e8, 2.4e6, 0.05, 0, 0, 0));
    moon_->radius = 1.7e6;
    moon_->influenceRadius = 6.0e7;
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1.0e7, 2.0e7, 1.0e3, Orbit());
    ring_->influenceRadius = 1.0e5;
    station_ = body_factory::MakeStation(nullptr, star_, system_.get());
    station_->fixedPosition = true;
    station_->position[0] = 1.0e9;
    station_->radius = 500.0;
    station_->influenceRadius = 1.0e4;
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
  }
  const oMatrix44d& Record(SystemBody* body, int frame) {
    return system_->FrameRecords()[static_cast<uint32_t>(body->TableIndex())].frames[frame];
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  PlanetBody* planet_;
  PlanetBody* moon_;
  RingBody* ring_;
  StationBody* station_;
};

TEST_F(SystemFramesTest, WithoutAReferenceFramesAreProductsOfLocalFrames) {
  system_->Advance(12345.0);
  EXPECT_DOUBLE_EQ(system_->LastAdvanceTime(), 12345.0);
  ExpectNear(Record(star_, BodyFrameRecord::kComposed), oMatrix44d::Identity(), 0.0);
  const oMatrix44d moonInSystem = fm::Multiply(Record(moon_, 0), Record(planet_, 0));
  ExpectNear(Record(moon_, BodyFrameRecord::kComposed), moonInSystem, 1e-3);
  ExpectNear(system_->BodyFrameInSystem(moon_), moonInSystem, 1e-3);
  EXPECT_NEAR(Record(station_, BodyFrameRecord::kComposed).rows[3][0], 1.0e9, 1e-6);
  // The planet's spin frame moved; the moon's composed frame holds no spin.
  EXPECT_GT(std::fabs(Record(planet_, BodyFrameRecord::kSpin).rows[0][2]), 0.0);
  ExpectNear(system_->ReferenceRotation(), oMatrix44d::Identity(), 1e-12);
}

TEST_F(SystemFramesTest, AReferenceOnAMoonComposesUpItsChain) {
  system_->Advance(5000.0);
  oMatrix44d f = oMatrix44d::Identity();
  f.RotateY(0.7);
  f.rows[3][0] = 3000.0;
  f.rows[3][2] = -200.0;
  const oMatrix44d x = system_->SetReference(BodyReference(moon_->Address(), f));
  ExpectNear(x, oMatrix44d::Identity(), 0.0);  // no earlier reference
  EXPECT_EQ(system_->ReferenceBody(), moon_);
  ExpectNear(Record(moon_, BodyFrameRecord::kComposed), fm::InverseRigid(f), 1e-9);
  ExpectNear(Record(planet_, BodyFrameRecord::kComposed),
             fm::Multiply(fm::InverseRigid(Record(moon_, 0)), fm::InverseRigid(f)), 1e-3);
  // Every other body still sits where its local frame puts it.
  ExpectNear(Record(ring_, BodyFrameRecord::kComposed),
             fm::Multiply(Record(ring_, 0), Record(planet_, BodyFrameRecord::kComposed)), 1e-3);
  ExpectNear(Record(station_, BodyFrameRecord::kComposed),
             fm::Multiply(Record(station_, 0), Record(star_, BodyFrameRecord::kComposed)), 1e-2);
  // Near the reference the numbers are small: the moon's centre is 3 km off.
  EXPECT_NEAR(fm::Length(fm::Origin(moon_->GetFrame())), std::hypot(3000.0, 200.0), 1e-6);

  // Moving the reference to the planet: X carries old positions into the
  // new space.
  const oVector3d starOld = fm::Origin(star_->GetFrame());
  const oVector3d stationOld = fm::Origin(station_->GetFrame());
  const oMatrix44d y = system_->SetReference(BodyReference(planet_->Address(), oMatrix44d::Identity()));
  ExpectNear(fm::TransformPoint(y, starOld), fm::Origin(star_->GetFrame()), 1e-2);
  ExpectNear(fm::TransformPoint(y, stationOld), fm::Origin(station_->GetFrame()), 1e-2);

  // A body of no system keeps the reference.
  const oMatrix44d none = system_->SetReference(BodyReference(BodyAddress(12345), f));
  ExpectNear(none, oMatrix44d::Identity(), 0.0);
  EXPECT_EQ(system_->ReferenceBody(), planet_);
  EXPECT_EQ(system_->Reference().address, planet_->Address().Value());

  system_->ResetReference();
  EXPECT_EQ(system_->ReferenceBody(), nullptr);
  EXPECT_TRUE(std::isnan(system_->Reference().frame.rows[3][0]));
}

TEST_F(SystemFramesTest, RebasingToTheBodyOfInfluence) {
  system_->Advance(0.0);
  system_->SetReference(BodyReference(star_->Address(), oMatrix44d::Identity()));
  // A place 1000 km from the moon, given relative to the star.
  oMatrix44d nearMoon = fm::Multiply(fm::Translation({1.0e6, 0.0, 0.0}), system_->BodyFrameInSystem(moon_));
  const BodyReference rebased = system_->RebaseToInfluence(BodyReference(star_->Address(), nearMoon));
  EXPECT_EQ(rebased.address, moon_->Address().Value());
  EXPECT_NEAR(fm::Length(fm::Origin(rebased.frame)), 1.0e6, 1e-3);
  // From the moon, a place far out falls back to the star.
  const BodyReference out =
      system_->RebaseToInfluence(BodyReference(moon_->Address(), fm::Translation({5.0e10, 0, 0})));
  EXPECT_EQ(out.address, star_->Address().Value());
  // Already at the right body: unchanged.
  const BodyReference same = system_->RebaseToInfluence(rebased);
  EXPECT_EQ(same.address, moon_->Address().Value());
  EXPECT_TRUE(system_->FindInfluenceBody(fm::Origin(station_->GetFrame()), star_) == station_);
}

TEST_F(SystemFramesTest, RingGeometryAndApparentSize) {
  system_->Advance(0.0);
  system_->SetReference(BodyReference(planet_->Address(), fm::Translation({0.0, 3.0e7, 0.0})));
  const oMatrix44d ring = ring_->GetFrame();
  // On the ring's axis: (inner, clamped y, 0).
  const oVector3d axisPoint = fm::TransformPoint(ring, {0.0, 4000.0, 0.0});
  ExpectNear(ring_->NearestRingPoint(axisPoint), {1.0e7, 500.0, 0.0}, 1e-6);
  const oVector3d outside = fm::TransformPoint(ring, {0.0, -10.0, 3.0e7});
  ExpectNear(ring_->NearestRingPoint(outside), {0.0, -10.0, 2.0e7}, 1e-6);
  const struct {
    oVector3d inRing;
    bool near, nearWithMargin;
  } cases[] = {{{1.5e7, 0, 0}, true, true},
               {{0.97e7, 0, 0}, false, true},
               {{2.05e7, 0, 0}, false, true},
               {{2.2e7, 0, 0}, false, false},
               {{1.5e7, 600, 0}, false, false}};
  for (const auto& c : cases) {
    const oVector3d p = fm::TransformPoint(ring, c.inRing);
    EXPECT_EQ(ring_->NearRing(p, false), c.near) << c.inRing.x;
    EXPECT_EQ(ring_->NearRing(p, true), c.nearWithMargin) << c.inRing.x;
  }
  EXPECT_TRUE(ring_->ContainsPoint(fm::TransformPoint(ring, {1.5e7, 5.0e4, 0})));
  EXPECT_FALSE(ring_->ContainsPoint(fm::TransformPoint(ring, {1.5e7, 2.0e5, 0})));

  // Close by the ring, the planet and the star are seen; from far away the
  // ring's annulus is thinner than 0.1 degree.
  EXPECT_TRUE(ring_->Flags() & SystemBody::kVisible);
  EXPECT_TRUE(planet_->Flags() & SystemBody::kVisible);
  EXPECT_TRUE(star_->Flags() & SystemBody::kVisible);
  system_->SetReference(BodyReference(planet_->Address(), fm::Translation({1.0e13, 0, 0})));
  EXPECT_FALSE(ring_->Flags() & SystemBody::kVisible);
  EXPECT_FALSE(planet_->Flags() & SystemBody::kVisible);
  EXPECT_FALSE(station_->Flags() & SystemBody::kVisible);
  EXPECT_TRUE(star_->Flags() & SystemBody::kVisible);
  EXPECT_NEAR(AngularDiameter(1.0, 1.0), kPi / 2, 1e-15);
}

}  // namespace
