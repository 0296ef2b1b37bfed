/*
 * Checks the numbers behind the system map's body sizes and the orrery. Body radii are mapped onto
 * scale ranges that widen to fit the system at hand. The orrery derives a blend from the eye, and
 * that blend sets units per metre, marker sizes and orbit widths; the frame builder then combines
 * these with body positions and the motion's offset into stars, planets, highlights and orbit
 * lines. Expected values are worked out from the formulas, so changing a constant means changing
 * the cases with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "game/maps/system/body_scale_range.h"
#include "game/maps/system/orrery_geometry.h"

namespace {

TEST(BodyScaleRangeTest, RadiiMapOntoTheirKindsScales) {
  struct Case {
    system_map::BodyScaleRange range;
    float radius;
    double scale;
  };
  const auto planets = system_map::BodyScaleRange::Planets();
  const auto stars = system_map::BodyScaleRange::Stars();
  // Planets run linearly: the middle radius gives 0.05 + 0.5 x 0.4 = 0.25. Stars go by the square
  // root of their share of the span, so their middle radius gives about 0.3 + 0.707 x 1.7 = 1.50
  // rather than 1.15.
  const Case cases[] = {
      {planets, 252100.0f, 0.05},
      {planets, 71492000.0f, 0.45},
      {planets, (252100.0f + 71492000.0f) / 2.0f, 0.25},
      {stars, 5e7f, 0.3},
      {stars, 4e9f, 2.0},
      {stars, (5e7f + 4e9f) / 2.0f, 0.3 + std::sqrt(0.5) * 1.7},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.range.Scale(c.radius), c.scale, 1e-6) << c.radius;

  // An empty span gives the top of the range.
  system_map::BodyScaleRange flat = planets;
  // With no span the share would be a division by zero; the top of the range is returned instead.
  flat.radiusSpan = 0.0f;
  EXPECT_DOUBLE_EQ(flat.Scale(1.0f), 0.45);
}

TEST(BodyScaleRangeTest, TheSystemsBodiesWidenTheRanges) {
  StarBody star(nullptr, nullptr, nullptr);
  star.radius = 6.955e8f;
  PlanetBody small(nullptr, &star, nullptr);
  small.radius = 252100.0;
  PlanetBody giant(nullptr, &star, nullptr);
  // Larger than the default upper radius of 71492000, so this planet moves the upper end. The
  // small one sits exactly on the default lower end and leaves it in place.
  giant.radius = 1.5e8;
  RingBody ring(kBodyRing, nullptr, &giant, nullptr, 2e8, 3e8, 1e3);
  StationBody station(nullptr, &star, nullptr);
  const std::vector<SystemBody*> bodies = {&star, &small, &giant, &ring, &station};
  const auto scales = system_map::SystemBodyScales::For(bodies);

  EXPECT_NEAR(*scales.ScaleOf(giant), 0.45, 1e-6);  // the largest planet gets the top
  EXPECT_NEAR(*scales.ScaleOf(small), 0.05, 1e-6);
  EXPECT_NEAR(*scales.ScaleOf(ring), 0.45, 1e-6);  // a ring takes its planet's radius
  // A Jupiter-sized planet shrinks below 0.45 once the range is wider.
  PlanetBody jupiter(nullptr, nullptr, nullptr);
  jupiter.radius = 71492000.0;
  // The share is (71492000 - 252100) / (1.5e8 - 252100), about 0.476, which gives 0.05 + 0.476 x
  // 0.4 = 0.240.
  EXPECT_LT(*scales.ScaleOf(jupiter), 0.25);
  // This star lies inside the default star range, so the limits 5e7 and 4e9 stay as they are and
  // the result is about 0.987.
  EXPECT_NEAR(*scales.ScaleOf(star), 0.3 + std::sqrt((6.955e8 - 5e7) / (4e9 - 5e7)) * 1.7, 1e-5);
  // A station has no scale at all, so callers have to test the optional before they dereference
  // it.
  EXPECT_FALSE(scales.ScaleOf(station).has_value());
}

TEST(OrreryGeometryTest, TheEyeBlendsNearAndFarScales) {
  // The blend is distance / 25, held at 1 beyond that: 12.5 gives 0.5 and 400 still gives 1.
  EXPECT_FLOAT_EQ(orrery::EyeBlend(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(orrery::EyeBlend(12.5f), 0.5f);
  EXPECT_FLOAT_EQ(orrery::EyeBlend(25.0f), 1.0f);
  EXPECT_FLOAT_EQ(orrery::EyeBlend(400.0f), 1.0f);
  EXPECT_NEAR(orrery::UnitsPerMetre(0.0f), 1.15e-11, 1e-18);
  // From 25 units the system shrinks to a point: 1e-17 per metre.
  EXPECT_NEAR(orrery::UnitsPerMetre(orrery::EyeBlend(25.0f)), 1e-17, 1e-24);
  EXPECT_FLOAT_EQ(orrery::OrbitSecondWidth(1.0f), 0.035f);
  EXPECT_FLOAT_EQ(orrery::OrbitSecondWidth(0.0f), 0.0015f);
}

TEST(OrreryGeometryTest, MarkerSizesFollowTheLogarithmOfTheRadius) {
  struct Case {
    double radius;
    float distance;
    float blend;
    float factor;  // of ln(R)
  };
  // At full blend the factor falls from 0.03 at distance 5 to 0.005 at 15. Distance 10 is halfway,
  // giving 0.0175, and a blend of 0.5 mixes that with the near 0.025: 0.02125. With ln(6.371e6) of
  // about 15.667 the size is about 0.333.
  const Case cases[] = {
      {6.371e6, 0.0f, 0.0f, 0.025f},  // near: 0.025
      {6.371e6, 5.0f, 1.0f, 0.03f},   // far blend, eye close to the body
      {6.371e6, 15.0f, 1.0f, 0.005f},
      {6.371e6, 10.0f, 0.5f, 0.5f * (0.5f * 0.03f + 0.5f * 0.005f) + 0.5f * 0.025f},
  };
  for (const Case& c : cases) {
    const auto size = orrery::MarkerSize(c.radius, c.distance, c.blend);
    ASSERT_TRUE(size.has_value());
    EXPECT_NEAR(*size, std::log(c.radius) * c.factor, 1e-5) << c.distance;
  }
  // A radius of 0 (or below, or not finite) has no size rather than an
  // infinite one.
  for (double radius : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(orrery::MarkerSize(radius, 0.0f, 0.0f).has_value()) << radius;
    EXPECT_FALSE(orrery::IsDrawable(radius, 0.0));
  }
}

TEST(OrreryGeometryTest, OrbitsAre257PointsAndOpenOrbitsHaveNone) {
  std::vector<orrery::OrbitPoint> circle;
  ASSERT_TRUE(orrery::OrbitPoints(2.0, 0.0, circle));
  // 256 steps need 257 points, because the last repeats the first to close the curve. Index 128 is
  // therefore the middle, half a turn from either end.
  ASSERT_EQ(circle.size(), 257u);
  for (const auto& p : circle) EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-6);
  EXPECT_NEAR(circle.front().x, -2.0f, 1e-6);
  EXPECT_NEAR(circle[128].x, 2.0f, 1e-6);  // theta 0
  EXPECT_NEAR(circle.back().x, circle.front().x, 1e-6);

  std::vector<orrery::OrbitPoint> ellipse;
  ASSERT_TRUE(orrery::OrbitPoints(1.0, 0.5, ellipse));
  // The origin is a focus of the ellipse, not its centre, so the two ends lie at unequal
  // distances: 0.5 and 1.5 for a = 1.
  EXPECT_NEAR(ellipse[128].x, 0.5f, 1e-6);      // periapsis a(1 - e)
  EXPECT_NEAR(ellipse.front().x, -1.5f, 1e-6);  // apoapsis a(1 + e)

  for (double e : {1.0, 1.5, std::nan("")}) {
    std::vector<orrery::OrbitPoint> none;
    EXPECT_FALSE(orrery::OrbitPoints(1.0, e, none)) << e;
    // A refused orbit leaves the output untouched, with no partial points.
    EXPECT_TRUE(none.empty());
    // The radius is a valid one here, so the eccentricity alone rules the body out.
    EXPECT_FALSE(orrery::IsDrawable(6.371e6, e));
  }
  EXPECT_TRUE(orrery::IsDrawable(6.371e6, 0.99));
}

TEST(OrreryGeometryTest, TheOffsetFollowsTheReferenceAndPhasesAdvance) {
  orrery::OrreryMotion motion;
  const float reference[3] = {1.0f, -2.0f, 4.0f};
  // The offset starts at 0 and covers the share a of the remaining way: 4 x 0.35 = 1.4 on the
  // third axis.
  motion.Step(reference, 0.1f);  // a = 0.35
  EXPECT_FLOAT_EQ(motion.offset[0], 0.35f);
  EXPECT_FLOAT_EQ(motion.offset[2], 1.4f);
  EXPECT_FLOAT_EQ(motion.phase1, 0.0004f);
  EXPECT_FLOAT_EQ(motion.phase2, 0.00032f);
  // At the same rate a would be 3.5 and would carry the second axis from -0.7 past its target to
  // -5.25. The clamp makes a long frame land exactly on the reference.
  motion.Step(reference, 1.0f);  // a clamps at 1
  EXPECT_FLOAT_EQ(motion.offset[1], -2.0f);
}

TEST(OrreryGeometryTest, EarthIsFoundWithoutRegardToCase) {
  StarBody sun(nullptr, nullptr, nullptr);
  PlanetBody mars(nullptr, &sun, nullptr);
  mars.name = "Mars";
  PlanetBody earth(nullptr, &sun, nullptr);
  earth.name = "EARTH";
  PlanetBody earthlike(nullptr, &sun, nullptr);
  earthlike.name = "Earthlike";
  // The whole name has to match: "Earthlike" comes later in the list and still does not replace
  // the earlier hit.
  EXPECT_EQ(orrery::FindEarth({&sun, &mars, &earth, &earthlike}), &earth);
  EXPECT_EQ(orrery::FindEarth({&sun, &mars}), nullptr);
  PlanetBody second(nullptr, &sun, nullptr);
  second.name = "earth";
  EXPECT_EQ(orrery::FindEarth({&earth, &second}), &second);  // the last one wins
}

}  // namespace

namespace {

// Six bodies, of which the reference star and one planet are to be drawn. The others each fail one
// condition: wrong parent, open orbit, no radius, or being a belt.
TEST(OrreryFrameTest, TheReferenceAndItsOrbitingBodiesWithTheirOrbits) {
  StarBody sun(nullptr, nullptr, nullptr);
  sun.radius = 6.955e8f;
  PlanetBody earth(nullptr, &sun, nullptr);
  earth.name = "EARTH";
  earth.radius = 6.371e6;
  Orbit circle;
  circle.semiMajorAxis = 1.496e11;
  earth.SetOrbit(circle);
  PlanetBody moon(nullptr, &earth, nullptr);  // not a child of the reference
  moon.radius = 1.7e6;
  PlanetBody open(nullptr, &sun, nullptr);  // e >= 1: neither sphere nor orbit
  open.radius = 3e6;
  Orbit escape;
  escape.semiMajorAxis = 2e11;
  escape.eccentricity = 1.2;
  open.SetOrbit(escape);
  PlanetBody point(nullptr, &sun, nullptr);  // radius 0: the same
  point.SetOrbit(circle);
  RingBody belt(kBodyBelt, nullptr, &sun, nullptr, 3e11, 4e11, 1e6);  // sized, not drawn

  // Stands in for the body frames: row 3 holds the translation in metres, and bodies other than
  // the Earth sit at the origin.
  const auto frameOf = [&](const SystemBody& body) {
    oMatrix44d frame = oMatrix44d::Identity();
    if (&body == &earth) frame.rows[3][0] = 1.496e11;
    return frame;
  };
  const std::vector<SystemBody*> bodies = {&sun, &earth, &moon, &open, &point, &belt};
  struct Case {
    float eyeZ;
    float blend;
  };
  // One eye at each end of the blend. The Earth's 1.496e11 m become about 1.72 units near and
  // about 1.5e-6 far.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{25.0f, 1.0f}}) {
    SCOPED_TRACE(c.eyeZ);
    const float eye[3] = {0.0f, 0.0f, c.eyeZ};
    orrery::OrreryMotion motion;
    orrery::OrreryFrame frame;
    orrery::BuildOrreryFrame(bodies, sun, eye, motion, frameOf, frame);
    EXPECT_FLOAT_EQ(frame.blend, c.blend);
    const double units = orrery::UnitsPerMetre(c.blend);
    ASSERT_EQ(frame.stars.size(), 1u);
    ASSERT_EQ(frame.planets.size(), 1u);
    // The highlight belongs to the body found by the name "EARTH" and is 8 % larger than its
    // sphere.
    ASSERT_EQ(frame.highlights.size(), 1u);
    EXPECT_FLOAT_EQ(frame.planets[0].position[0], static_cast<float>(1.496e11 * units));
    EXPECT_FLOAT_EQ(frame.highlights[0].size, frame.planets[0].size * 1.08f);
    EXPECT_FLOAT_EQ(frame.planets[0].axes[1][1], 1.0f);
    // One orbit of 256 lines (257 points) around the sun, at radius a.
    ASSERT_EQ(frame.orbits.size(), 256u);
    // Orbits lie flat in the x-z plane, so the radius is taken from those two axes. The tolerance
    // is relative because the far radius is itself only about 1.5e-6.
    for (const auto& line : frame.orbits) {
      EXPECT_NEAR(std::hypot(line.a[0], line.a[2]), 1.496e11 * units, 1.496e11 * units * 1e-6);
      EXPECT_FLOAT_EQ(line.a[1], 0.0f);
    }
    EXPECT_FLOAT_EQ(frame.orbitSecondWidth, orrery::OrbitSecondWidth(c.blend));
  }
  // The near sizes: ln(R) x 0.025.
  orrery::OrreryFrame near;
  const float eye[3] = {0.0f, 0.0f, 0.0f};
  orrery::BuildOrreryFrame(bodies, sun, eye, orrery::OrreryMotion{}, frameOf, near);
  EXPECT_NEAR(near.planets[0].size, std::log(6.371e6) * 0.025, 1e-5);
  // The offset moves everything.
  orrery::OrreryMotion moved;
  moved.offset[0] = 1.0f;
  orrery::OrreryFrame shifted;
  orrery::BuildOrreryFrame(bodies, sun, eye, moved, frameOf, shifted);
  // The offset is subtracted: the star goes from 0 to -1 and the planet from about 1.72 to about
  // 0.72.
  EXPECT_FLOAT_EQ(shifted.stars[0].position[0], -1.0f);
  EXPECT_FLOAT_EQ(shifted.planets[0].position[0], near.planets[0].position[0] - 1.0f);
}

}  // namespace
