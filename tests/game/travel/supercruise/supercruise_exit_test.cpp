// The exit rules: the emergency punishment by speed (with spans of zero),
// the rolls and hull left, the exit point kept clear of stations and rings,
// the exit origin along the approach and the wake's role.
#include "game/travel/supercruise/supercruise_exit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/systems/system_body.h"

namespace {

using namespace supercruise;

// Each test starts from these values and gets its own copy, so a test can flatten single spans
// without touching the others.
SupercruiseData ExitData() {
  SupercruiseData d;
  d.values[2] = 3.0f;   // confirmation window
  d.values[3] = 10.0f;  // impulses
  d.values[4] = 2.0f;
  d.values[5] = 4.0f;  // full shake at 4 ls/s
  d.values[6] = 0.2f;  // smallest shake
  d.values[7] = 1.0f;  // transition intensity range
  d.values[8] = 3.0f;
  d.values[9] = 1.0f;  // damage range
  d.values[10] = 5.0f;
  d.values[11] = 0.1f;  // damage fraction at the ends
  d.values[12] = 0.5f;
  d.values[13] = 40.0f;
  return d;
}

TEST(SupercruiseExitTest, TheEmergencyPunishmentFollowsTheSpeed) {
  const SupercruiseData d = ExitData();
  const struct {
    double s;
    float shake, exitShake, fraction;
  } cases[] = {{0.0, 0.2f, 0.0f, 0.1f}, {2.0, 0.6f, 0.5f, 0.2f}, {4.0, 1.0f, 1.0f, 0.4f}, {9.0, 1.0f, 1.0f, 0.5f}};
  // At 2 ls/s the smallest shake grows by half of the rest, 0.2 + 0.8 * 2/4 = 0.6. The exit shake
  // is (2 - 1) / (3 - 1) = 0.5, and the damage fraction is 0.1 + 0.4 * (2 - 1) / (5 - 1) = 0.2.
  // The row at 9 lies past the end of each span and must stay at the upper value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_NEAR(EmergencyShake(c.s, d), c.shake, 1e-6);
    EXPECT_NEAR(ExitShake(c.s, d), c.exitShake, 1e-6);
    EXPECT_NEAR(DamageFraction(c.s, d), c.fraction, 1e-6);
  }
  // Spans of zero are steps; nothing that is not finite comes out.
  SupercruiseData flat = ExitData();
  // With a span of zero the plain ratio would divide by zero. The start of the span must still
  // give the low value, and a speed above it the high one: an exit shake of 0 at 1.0, but 1 at
  // 1.5.
  flat.values[5] = 0.0f;
  flat.values[8] = flat.values[7];
  flat.values[10] = flat.values[9];
  EXPECT_EQ(EmergencyShake(0.0, flat), 0.2f);
  EXPECT_EQ(EmergencyShake(0.5, flat), 1.0f);
  EXPECT_EQ(ExitShake(1.0, flat), 0.0f);
  EXPECT_EQ(ExitShake(1.5, flat), 1.0f);
  EXPECT_NEAR(DamageFraction(2.0, flat), 0.5f, 1e-6);
  EXPECT_EQ(ExitShake(NAN, d), 0.0f);
  EXPECT_TRUE(std::isfinite(DamageFraction(INFINITY, d)));
}

TEST(SupercruiseExitTest, RollsLieInTheirRangeAndNoDamageFractionLeavesTheHullAlone) {
  const struct {
    float f, u, roll;
  } cases[] = {{0.0f, 0.7f, 1.0f}, {0.4f, 0.0f, 0.6f}, {0.4f, 0.5f, 0.8f}, {NAN, 0.5f, 1.0f}, {2.0f, 0.0f, 0.0f}};
  // The rolls fit 1 - f * (1 - u): for 0.4 and 0.5 that is 1 - 0.4 * 0.5 = 0.8. A fraction of 2
  // counts as 1, so the roll stops at 0, and a fraction that is NaN gives 1, the same as no
  // damage.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_NEAR(DamageRoll(c.f, c.u), c.roll, 1e-6);
  }
  // The damage is 1 minus integrity times roll. The expected value is written as a subtraction
  // because this check is exact, and 1.0f - 0.8f is not the same float as 0.2f.
  EXPECT_EQ(HullDamageAfter(0.8f, 1.0f), 1.0f - 0.8f);
  EXPECT_NEAR(HullDamageAfter(0.8f, 0.5f), 0.6f, 1e-6);
  EXPECT_EQ(HullDamageAfter(2.0f, 1.0f), 0.0f) << "never below 0";
}

TEST(SupercruiseExitTest, TheExitPointIsKeptClearOfStationsRingsAndClusters) {
  const struct {
    uint32_t kind;
    bool emergency, interdicted, moved;
    double distance;
  } cases[] = {
      {kBodyStation, false, false, true, 12000.0}, {kBodyRing, false, false, true, 8000.0},
      {kBodyCluster, false, false, true, 8000.0},  {kBodyBelt, false, false, false, 0.0},
      {kBodyStar, false, false, false, 0.0},       {kBodyPlanet, false, false, false, 0.0},
      {kBodyKind5, false, false, false, 0.0},      {kBodyPairCentre, false, false, true, 0.0},
      {kBodyStation, true, false, false, 0.0},     {kBodyStation, false, true, false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << c.emergency << c.interdicted);
    // A station's frame 20 km out along the approach, facing +z.
    oMatrix44d frame = oMatrix44d::Identity();
    frame.rows[3][2] = 20000.0;
    // A distance of -1 is no valid answer, so the check for 0 below proves that the call writes
    // the output even when it leaves the frame alone.
    double d = -1.0;
    // The return value and the distance are checked apart because they can differ: a pair centre
    // reports a move with a distance of 0. An emergency or an interdiction leaves even a station's
    // frame in place.
    EXPECT_EQ(ApplyExitOffset(&frame, c.kind, c.emergency, c.interdicted, &d), c.moved);
    EXPECT_EQ(d, c.distance);
    EXPECT_EQ(frame.rows[3][2], 20000.0 - c.distance);
  }
}

TEST(SupercruiseExitTest, TheExitOriginMovesOutAlongTheApproach) {
  // The length is 5, so the unit direction is (0, 0.6, 0.8), and 1000 m along it is (0, 600, 800).
  // A result that skipped the normalising would be five times too far out.
  const oVector3d approach{0.0, 3.0, 4.0};
  const oVector3d far{0.0, 0.0, 50000.0};
  const oVector3d near{0.0, 0.0, 100.0};
  const struct {
    const char* name;
    oVector3d origin, approach;
    bool useOffset;
    oVector3d expected;
  } cases[] = {
      {"with the offset", far, approach, true, {0.0, 600.0, 50800.0}},
      {"beyond the offset: kept", far, approach, false, far},
      {"inside the offset: put out at it", near, approach, false, {0.0, 600.0, 800.0}},
      {"no approach: along +z", near, {0.0, 0.0, 0.0}, false, {0.0, 0.0, 1000.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the offset flag adds to the origin. Without it, an origin within 1000 m is replaced and
    // not added to, so the near case gives z = 800 and not 900.
    const oVector3d o = ExitOrigin(c.origin, 1000.0, c.approach, c.useOffset);
    EXPECT_NEAR(o.x, c.expected.x, 1e-9);
    EXPECT_NEAR(o.y, c.expected.y, 1e-9);
    EXPECT_NEAR(o.z, c.expected.z, 1e-9);
  }
}

TEST(SupercruiseExitTest, AWakeCarriesTheRoleOfItsShip) {
  const struct {
    const char* text;
    bool first, second;
    const char* role;
  } cases[] = {
      {"Pirate Lord", false, false, "Pirate"},
      {"pirate and bounty hunter", true, false, "Bounty Hunter Patrol"},
      {"PIRATE", true, false, ""},
      {"System Police", false, false, "Police Patrol"},
      {"Trader", false, false, ""},
      {"Pirate", false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The first flag rules out the pirate role but lets the search go on, so the second row still
    // finds the bounty hunter, while the third is left with an empty role. With the second flag
    // set, even a plain pirate gets none.
    EXPECT_STREQ(WakeRole(c.text, c.first, c.second).Text(), c.role);
  }
}

}  // namespace
