/*
 * Checks how a ship's motion and the bodies around it become an avoidance vector, and how that
 * vector is mixed into the movement the pilot wants. Each test builds a ship state and a list of
 * bodies, passes them to Compute and reads the result; two of them go on to Blend. The state,
 * bodies and exclusions are passed in on each call, so no game world is needed. Expected values
 * follow from the ship's numbers, above all the avoidance radius of 40 m and the look-ahead
 * length.
 */
#include "game/ai_groups/avoidance_solver.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/objects/object_fixture.h"

namespace avoidance_solver_test {

// The values that the worked numbers below rest on: a still ship whose radius is 20 x 2 = 40 m and
// whose look-ahead is the larger of 2 x 100 and 300 x 1, so 300 m. Changing one shifts the
// expectations of several tests.
AvoidanceShipState Ship() {
  AvoidanceShipState s;
  s.boundingRadius = 20.0f;
  s.lateralAcceleration = 40.0f;
  s.forwardAcceleration = 60.0f;
  s.reverseAcceleration = 50.0f;
  s.driveValue = 100.0f;
  s.boostSpeed = 300.0f;
  s.boostDuration = 1.0f;
  s.topSpeed = 200.0f;
  return s;
}

// A rock (not a ship) whose nearest point is `distance` ahead (+z).
AvoidanceBody Rock(float distance, float extent = 50.0f) {
  // The centre lies one extent behind the near point and the normal faces the ship: Rock(60)
  // touches at z = 60 and is centred at z = 110. The remaining flags keep their defaults, with
  // which the rock counts as an obstacle.
  AvoidanceBody b;
  b.extent = extent;
  b.contactPoint = oVector4(0.0f, 0.0f, distance);
  b.centre = oVector4(0.0f, 0.0f, distance + extent);
  b.normal = oVector4(0.0f, 0.0f, -1.0f);
  return b;
}

constexpr float kLookAhead = 5.0f;
constexpr float kRadiusFactor = 2.0f;  // radius 40 m outside look-ahead mode

TEST(AvoidanceSolverTest, WithNoContactsNothingIsAvoidedAndBlendKeepsTheWantedVector) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  const AvoidanceShipState ship = Ship();
  // A null exclusion list is accepted and excludes nothing.
  const AvoidanceResult r = solver.Compute(ship, {}, nullptr, false);
  EXPECT_EQ(Length3f(r.avoidance), 0.0f);
  EXPECT_TRUE(r.pathClear);
  EXPECT_FALSE(r.nearShip);
  // Starts true, so the check below would notice if Blend cleared it without anything to avoid.
  bool flag = true;
  const oVector4 wanted(1.0f, 2.0f, 3.0f);
  const oVector4 out = AvoidanceSolver::Blend(r, ship, wanted, &flag);
  EXPECT_EQ(Length3f(out - wanted), 0.0f);
  EXPECT_TRUE(flag);
}

TEST(AvoidanceSolverTest, AStillShipHeadsAlongItsFirstRowAndLooksAheadTheLongerOfTwiceTheDriveAndTheBoost) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  struct Case {
    const char* what;
    float drive, boostSpeed, boostDuration;
    bool lookAheadMode;
    float length, radius;
  };
  // Twice the drive is 200 against 50 x 2 = 100 in the first row, and 20 against 150 x 4 = 600 in
  // the second. In look-ahead mode it is 5 s x 0 = 0, and the radius is the bare bounding radius
  // of 20 without the factor.
  const Case cases[] = {{"twice the drive", 100.0f, 50.0f, 2.0f, false, 200.0f, 40.0f},
                        {"the boost distance", 10.0f, 150.0f, 4.0f, false, 600.0f, 40.0f},
                        {"look-ahead mode: time x speed 0", 100.0f, 50.0f, 2.0f, true, 0.0f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvoidanceShipState ship = Ship();
    ship.driveValue = c.drive;
    ship.boostSpeed = c.boostSpeed;
    ship.boostDuration = c.boostDuration;
    // A still ship has no velocity to give a heading, so this row does. Its length of 3 shows that
    // the heading is normalised, since 1 is expected.
    ship.orientation.rows[0] = oVector4(0.0f, 3.0f, 0.0f);
    const AvoidanceResult r = solver.Compute(ship, {}, nullptr, c.lookAheadMode);
    EXPECT_FLOAT_EQ(r.lookAheadLength, c.length);
    EXPECT_FLOAT_EQ(r.radius, c.radius);
    EXPECT_FLOAT_EQ(r.heading.Lane(1), 1.0f);
    // The query has to reach the end of the look-ahead plus the radius around it: 240, 640 and 20
    // m for the three rows.
    EXPECT_FLOAT_EQ(solver.QueryRadius(ship, c.lookAheadMode), c.length + c.radius);
  }
  // Look-ahead mode while moving: the time times the speed.
  AvoidanceShipState moving = Ship();
  // 5 s x 30 m/s = 150 m, although twice the drive (200) and the boost distance (300) are both
  // longer: neither is used in this mode.
  moving.velocity = oVector4(0.0f, 0.0f, 30.0f);
  EXPECT_FLOAT_EQ(solver.Compute(moving, {}, nullptr, true).lookAheadLength, 150.0f);
}

TEST(AvoidanceSolverTest, OneSecondOfSpinTurnsThePredictedVelocityAndTooLittleSpinIsNone) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  AvoidanceShipState ship = Ship();
  ship.velocity = oVector4(0.0f, 0.0f, 10.0f);
  // A quarter turn per second about y, so after one second the 10 m/s along z point along x.
  ship.angularVelocity = oVector4(0.0f, 1.5707964f, 0.0f);
  AvoidanceResult r = solver.Compute(ship, {}, nullptr, false);
  EXPECT_NEAR(r.predictedVelocity.Lane(0), 10.0f, 1e-4f);
  EXPECT_NEAR(r.predictedVelocity.Lane(2), 0.0f, 1e-4f);
  ship.angularVelocity = oVector4(0.0f, 0.0009f, 0.0f);
  r = solver.Compute(ship, {}, nullptr, false);
  EXPECT_FLOAT_EQ(r.predictedVelocity.Lane(2), 10.0f);
}

TEST(AvoidanceSolverTest, OnlyCurrentCollidingBodiesOfHalfTheRadiusOrMoreThatAreNotExcludedCount) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  const AvoidanceShipState ship = Ship();  // radius 40: bodies of 20 m or more
  auto exclusions = AvoidanceExclusions::Make();
  GameObjectHandle excludedObject;  // an empty handle stands for the excluded object
  auto token = exclusions->Exclude(excludedObject);
  struct Case {
    const char* what;
    void (*edit)(AvoidanceBody&);
    bool counts;
  };
  // Each row changes one field of a rock that would otherwise count, so that field alone decides
  // the result. The limit of 20 m is itself included.
  const Case cases[] = {
      {"a rock of 20 m", [](AvoidanceBody& b) { b.extent = 20.0f; }, true},
      {"a rock of 19.9 m", [](AvoidanceBody& b) { b.extent = 19.9f; }, false},
      {"a stale result", [](AvoidanceBody& b) { b.current = false; }, false},
      {"the ignored body", [](AvoidanceBody& b) { b.ignored = true; }, false},
      {"no collisions", [](AvoidanceBody& b) { b.collides = false; }, false},
      {"no object", [](AvoidanceBody& b) { b.hasObject = false; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvoidanceBody body = Rock(30.0f);  // within 2 radii
    c.edit(body);
    const AvoidanceResult r = solver.Compute(ship, {body}, nullptr, false);
    EXPECT_EQ(!r.pathClear, c.counts);
  }
  // Excluded until the last token goes.
  auto second = exclusions->Exclude(excludedObject);
  const std::vector<AvoidanceBody> rock = {Rock(30.0f)};
  EXPECT_TRUE(solver.Compute(ship, rock, exclusions.get(), false).pathClear);
  token.reset();
  EXPECT_TRUE(solver.Compute(ship, rock, exclusions.get(), false).pathClear);
  second.reset();
  EXPECT_FALSE(exclusions->Contains(excludedObject));
  EXPECT_FALSE(solver.Compute(ship, rock, exclusions.get(), false).pathClear);
}

TEST(AvoidanceSolverTest, ANearStillBodyPushesAlongItsNormalAStationPartFourTimesHarderInTheNearZone) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  const AvoidanceShipState ship = Ship();  // radius 40, lateral 40
  // 60 m away, not closing: near zone 1 - (60 - 40)/40 = 0.5; the margin
  // (60 m) is below 3 radii: (60 - max(0, 60 - 60)) / 60 = 1.
  struct Case {
    bool stationPart;
    float push;
  };
  // The factors give 40 x (0.125 + 1) = 45 for a plain body and 40 x (0.5 + 1) = 60 for a station
  // part. Only the near-zone term differs by four; the margin term is the same for both.
  for (const Case& c : {Case{false, 40.0f * (0.5f * 0.25f + 1.0f)}, Case{true, 40.0f * (0.5f + 1.0f)}}) {
    SCOPED_TRACE(c.stationPart);
    AvoidanceBody body = Rock(60.0f);
    body.stationPart = c.stationPart;
    const AvoidanceResult r = solver.Compute(ship, {body}, nullptr, false);
    EXPECT_FALSE(r.pathClear);
    // The normal points back along -z, so the push is negative there and has no sideways part.
    EXPECT_NEAR(r.avoidance.Lane(2), -c.push, 1e-3f);
    EXPECT_NEAR(r.avoidance.Lane(0), 0.0f, 1e-6f);
  }
  // Far away and still: nothing.
  EXPECT_TRUE(solver.Compute(ship, {Rock(500.0f)}, nullptr, false).pathClear);
}

TEST(AvoidanceSolverTest, ClosingFastOnARockAheadBlocksThePathAndBlendTurnsAway) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  AvoidanceShipState ship = Ship();
  ship.velocity = oVector4(0.0f, 0.0f, 150.0f);
  // 250 m is beyond twice the drive (200) but within the boost distance (300), so the rock is seen
  // only because the longer one is used.
  const AvoidanceResult r = solver.Compute(ship, {Rock(250.0f)}, nullptr, false);
  EXPECT_FALSE(r.pathClear);  // within the boost distance, straight ahead
  EXPECT_LT(r.avoidance.Lane(2), 0.0f);
  bool flag = true;
  const oVector4 wanted(0.0f, 0.0f, 100.0f);
  const oVector4 out = AvoidanceSolver::Blend(r, ship, wanted, &flag);
  EXPECT_FALSE(flag);
  const oVector4 c = AvoidanceSolver::Scaled(r, ship);
  // The stronger the scaled avoidance, the less of the wanted vector remains: a length of 2 keeps
  // half of it, and 4 or more keeps none. The expected output is the scaled avoidance plus that
  // share of the wanted 100.
  const float keep = 1.0f - std::min(1.0f, Length3f(c) * 0.25f);
  EXPECT_NEAR(out.Lane(2), c.Lane(2) + 100.0f * keep, 1e-3f);
}

TEST(AvoidanceSolverTest, AShipStraightAheadWithinTheRadiusIsNearAndOneBesideIsDodgedAcross) {
  const AvoidanceSolver solver(kLookAhead, kRadiusFactor);
  const AvoidanceShipState ship = Ship();  // radius 40
  AvoidanceBody ahead;
  ahead.isShip = true;
  // Well under 3 radii (120 m), so this body is handled as a ship to dodge and not as an obstacle.
  ahead.shipRadius = 15.0f;
  ahead.extent = 30.0f;
  ahead.centre = oVector4(0.0f, 0.0f, 45.0f);
  ahead.contactPoint = oVector4(0.0f, 0.0f, 30.0f);
  ahead.normal = oVector4(0.0f, 0.0f, -1.0f);
  ahead.linearVelocity = oVector4(0.0f, -5.0f, 0.0f);  // sinking
  AvoidanceResult r = solver.Compute(ship, {ahead}, nullptr, false);
  EXPECT_TRUE(r.nearShip);
  EXPECT_GT(r.avoidance.Lane(1), 0.0f);  // up, against its motion

  AvoidanceBody beside = ahead;
  // The contact point is about 22 m away, closer than that of the ship ahead, yet it does not
  // count as near: the body must also lie straight ahead.
  beside.centre = oVector4(30.0f, 0.0f, 10.0f);
  beside.contactPoint = oVector4(20.0f, 0.0f, 10.0f);
  beside.normal = oVector4(-1.0f, 0.0f, 0.0f);
  // Without motion of its own, the direction of the dodge can come only from where the ship lies.
  beside.linearVelocity = oVector4::Zero();
  r = solver.Compute(ship, {beside}, nullptr, false);
  EXPECT_FALSE(r.nearShip);
  EXPECT_LT(r.avoidance.Lane(0), 0.0f);  // away from its side
  // A ship of 3 radii or more is an obstacle.
  AvoidanceBody big = beside;
  // Exactly 3 radii (3 x 40), so this checks that the limit itself already makes the ship an
  // obstacle.
  big.shipRadius = 120.0f;
  r = solver.Compute(ship, {big}, nullptr, false);
  EXPECT_FALSE(r.nearShip);
  EXPECT_LT(r.avoidance.Lane(0), 0.0f);
}

}  // namespace avoidance_solver_test
