// The body dump's orbit and rotation lines, and the test comet's
// hyperbolic solve and position.
#include "game/devtools/system_body_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "galaxy/systems/system_body.h"
#include "game/devtools/test_comet.h"

namespace {

std::vector<std::string> Lines(const DebugMenuNode& node) {
  std::vector<std::string> lines;
  for (const auto& child : node.Children()) lines.push_back(child->Line().Text());
  return lines;
}

TEST(SystemBodyDump, AnOrbitIsShownInAstronomicalUnitsDaysAndDegrees) {
  Orbit orbit;
  orbit.semiMajorAxis = 149598000000.0 * 1.5;
  orbit.eccentricity = 0.25;
  orbit.period = 86400.0 * 365.0;
  orbit.angles[0] = 0.0174532925 * 7.0;   // inclination
  orbit.angles[1] = 0.0174532925 * 90.0;  // phase: the argument of periapsis
  DebugMenuTextNode body(oStringA("Earth"));
  DebugMenuNode* node = SystemBodyDump::AddOrbitData(orbit, &body);
  EXPECT_STREQ(node->Line().Text(), "+ Orbit data");
  EXPECT_EQ(Lines(*node), (std::vector<std::string>{"0 Semimajor Axis: 1.500000 AU", "0 Orbital Eccentricity: 0.250000",
                                                    "0 Orbital Period: 365.000000 Earth Days",
                                                    "0 Orbital Inclination: 7.000000 Degrees",
                                                    "0 Argument of periapsis: 90.000000 Degrees"}));
}

TEST(SystemBodyDump, RotationShowsTheDaysTiltAndPrecessionOrNone) {
  struct Case {
    const char* name;
    double precessionRate;
    std::vector<std::string> tail;
  } cases[] = {
      {"no precession", 0.0, {"0 No precession"}},
      {"precessing once in 2 years",
       6.2831855 / (2.0 * 31536000.0),
       {"0 Precession Period: 2.000000 Earth Years", "0 Precession Axis: (0.000000, 1.000000, 0.000000)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spin spin;
    spin.rotationRate = 6.2831855 / 86400.0;  // a sidereal day of one day
    spin.tilt = 0.0174532925 * 23.5;
    spin.precessionRate = c.precessionRate;
    DebugMenuTextNode body(oStringA("Earth"));
    DebugMenuNode* node = SystemBodyDump::AddRotationData(spin, 86400.0 * 2.0, &body);
    std::vector<std::string> expected = {"0 Sidereal day Length: 1.000000 Earth Days",
                                         "0 Solar day Length: 2.000000 Earth Days",  // 1 / (1 - 1/2)
                                         "0 Axial Tilt: 23.500000 Degrees"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_STREQ(node->Line().Text(), "+ Rotation data");
    EXPECT_EQ(Lines(*node), expected);
  }
}

// Halley's method finds e sinh H - H = M from either side; a mean anomaly
// that is not finite restarts twice and gives up.
TEST(TestComet, TheHyperbolicAnomalySolvesKeplersEquationOrGivesUp) {
  struct Case {
    double e, M;
  } cases[] = {{1.5, 0.5}, {1.5, 3.0}, {3.0, 100.0}, {1.1, -2.0}, {100.0, 1e6}, {1.0000001, 1e-3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.M);
    uint32_t restarts = 9;
    const double h = TestComet::SolveHyperbolicAnomaly(c.e, c.M, &restarts);
    EXPECT_EQ(restarts, 0u);
    EXPECT_NEAR(c.e * std::sinh(h) - h, c.M, 1e-6 * std::fmax(1.0, std::fabs(c.M)));
    EXPECT_EQ(h < 0.0, c.M < 0.0);
  }
  uint32_t restarts = 0;
  const double h = TestComet::SolveHyperbolicAnomaly(1.5, std::numeric_limits<double>::infinity(), &restarts);
  EXPECT_EQ(restarts, 2u);
  EXPECT_FALSE(std::isfinite(h));
}

// Advancing moves the mean anomaly by dt 2 pi / P; the radius follows the
// conic, the position lies in the orbit's x-z plane on M's side, moved by
// the orbit frame.
TEST(TestComet, AdvancingPlacesTheCometOnItsHyperbola) {
  TestComet comet;
  comet.eccentricity = 2.0;
  comet.semiMajorAxis = -10.0;
  comet.period = 100.0;
  comet.frame.rows[3][0] = 1000.0;
  oMatrix44d at;
  comet.Advance(0.0, &at);  // M = 0: the periapsis, a (1 - e^2) / (1 + e)
  EXPECT_NEAR(comet.radius, 10.0, 1e-6);
  EXPECT_NEAR(at.rows[3][0], 1010.0, 1e-6);
  EXPECT_NEAR(at.rows[3][2], 0.0, 1e-6);
  for (double dt : {5.0, -10.0}) {
    SCOPED_TRACE(dt);
    comet.Advance(dt, &at);
    const double r = comet.semiMajorAxis * (1.0 - 4.0) / (1.0 + 2.0 * comet.cosTrueAnomaly);
    EXPECT_NEAR(comet.radius, r, 1e-9);
    const double x = at.rows[3][0] - 1000.0, z = at.rows[3][2];
    EXPECT_NEAR(std::sqrt(x * x + z * z), comet.radius, 1e-6);
    EXPECT_EQ(z < 0.0, comet.meanAnomaly < 0.0);
    EXPECT_NEAR(at.rows[3][1], 0.0, 1e-12);
  }
  EXPECT_NEAR(comet.meanAnomaly, -5.0 * 2.0 * 3.14159265358979323846 / 100.0, 1e-12);
}

}  // namespace
