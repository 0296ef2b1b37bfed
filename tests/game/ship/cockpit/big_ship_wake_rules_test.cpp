// The wake's timeline: lead-in and transit bounds of arrivals and
// departures, progress and eased motion, the shockwave (including an
// arrival time of 0), the push direction's edge cases, the flash, and
// what machines joining late show.
#include "game/ship/cockpit/big_ship_wake_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace big_ship_wake;

// The arrival rows pin the sum (elapsed - 6) / 20, clamped: 16 s gives 10 / 20 = 0.5, and 5.5 s is
// out of the lead-in but still at 0. The departure rows fit (elapsed - 10) / 20, so 15 s gives
// 0.25. Both lead-in ends count as inside, and so does 10.0 s for a departure. An arrival's
// transit ends at 26 s, while a departure still reports it at 35 s with progress held at 1.
TEST(BigShipWakeRules, LeadInTransitAndProgressFollowTheTimeline) {
  struct Case {
    bool arriving;
    float elapsed;
    bool leadIn;
    bool transit;
    float progress;
  };
  // Arrivals with a lead-in of 5 s: emerge after 5 s, move from 6 s to
  // 26 s. Departures: lead-in to 10 s, transit told from 20 s.
  const Case cases[] = {
      {true, 0.0f, true, false, 0.0f},    {true, 5.0f, true, false, 0.0f},     {true, 5.5f, false, true, 0.0f},
      {true, 16.0f, false, true, 0.5f},   {true, 25.9f, false, true, 0.995f},  {true, 26.0f, false, false, 1.0f},
      {false, 0.0f, true, false, 0.0f},   {false, 10.0f, true, false, 0.0f},   {false, 15.0f, false, false, 0.25f},
      {false, 20.0f, false, false, 0.5f}, {false, 20.5f, false, true, 0.525f}, {false, 35.0f, false, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arriving ? "arrival " : "departure ") + std::to_string(c.elapsed));
    const Timeline t{5.0f, c.arriving, c.elapsed};
    EXPECT_EQ(IsInLeadIn(t), c.leadIn);
    EXPECT_EQ(IsInTransit(t), c.transit);
    EXPECT_NEAR(Progress(t), c.progress, 1e-5f);
  }
}

// The expected values fit a sine for arrivals, sin(p x pi / 2), and 1 - cos(p x pi / 2) for
// departures. Both run from 0 to 1, so a ship starts and ends exactly at its poses.
TEST(BigShipWakeRules, ArrivalsEaseIntoPlaceAndDeparturesSpeedAway) {
  EXPECT_FLOAT_EQ(MotionShare(true, 0.0f), 0.0f);
  EXPECT_NEAR(MotionShare(true, 1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(MotionShare(false, 0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(MotionShare(false, 1.0f), 1.0f, 1e-6f);
  // Half way an arrival has covered more than half, a departure less.
  EXPECT_NEAR(MotionShare(true, 0.5f), std::sqrt(0.5f), 1e-6f);
  // A departure has covered about 0.293 of its way at half time, an arrival about 0.707.
  EXPECT_NEAR(MotionShare(false, 0.5f), 1.0f - std::sqrt(0.5f), 1e-6f);
}

TEST(BigShipWakeRules, TheShockwaveGrowsOverTheLeadInAndAnArrivalTimeOfZeroIsFullAtOnce) {
  struct Case {
    float elapsed;
    float arrivalTime;
    float fraction;
  };
  // The fraction is elapsed over arrival time, held to 0..1: 4 / 8 = 0.5, 16 / 8 is cut to 1 and
  // -1 / 8 is raised to 0. A zero or negative arrival time must give 1 without dividing, because 0
  // / 0 would be NaN and pass through every later product.
  const Case cases[] = {
      {0.0f, 8.0f, 0.0f},  {4.0f, 8.0f, 0.5f}, {16.0f, 8.0f, 1.0f}, {-1.0f, 8.0f, 0.0f}, {0.0f, 0.0f, 1.0f},  // 0 / 0
      {3.0f, -2.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elapsed) + " of " + std::to_string(c.arrivalTime));
    EXPECT_FLOAT_EQ(ShockwaveFraction(c.elapsed, c.arrivalTime), c.fraction);
  }
  // The strength starts at a tenth of the setting, 5 of 50, and reaches all of it at fraction 1.
  EXPECT_FLOAT_EQ(ShockwaveStrength(0.0f, 50.0f), 5.0f);
  EXPECT_FLOAT_EQ(ShockwaveStrength(1.0f, 50.0f), 50.0f);
  // Pulses slow down as they grow: 0.25 s apart at first, 3 s apart at full strength.
  EXPECT_FLOAT_EQ(ShockwaveInterval(0.0f), 0.25f);
  EXPECT_FLOAT_EQ(ShockwaveInterval(1.0f), 3.0f);
}

TEST(BigShipWakeRules, AShipOnTheAxisIsPushedSidewaysAndAnUnsoundOffsetForwards) {
  struct Case {
    oVector4 offset;
    oVector4 direction;
  };
  // An ordinary offset is normalised: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). The second
  // row is about 0.00103 long, too short for a meaningful direction, so a fixed +x is expected.
  // NaN and infinity cannot be normalised and fall back to +z.
  const Case cases[] = {
      {oVector4(0.0f, 3.0f, 4.0f, 0.0f), oVector4(0.0f, 0.6f, 0.8f, 0.0f)},
      {oVector4(0.0005f, -0.0009f, 0.0f, 0.0f), oVector4(1.0f, 0.0f, 0.0f, 0.0f)},
      {oVector4(NAN, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {oVector4(INFINITY, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    const oVector4 d = PushDirection(c.offset);
    EXPECT_FLOAT_EQ(d.x(), c.direction.x());
    EXPECT_FLOAT_EQ(d.y(), c.direction.y());
    EXPECT_FLOAT_EQ(d.z(), c.direction.z());
  }
}

TEST(BigShipWakeRules, TheFlashPeaksHalfWayAndIsOverAfterItsLength) {
  EXPECT_FLOAT_EQ(FlashIntensity(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(FlashIntensity(0.1f), 1e7f);
  // Near the end only rounding may remain; the tolerance of 1 is tiny beside the peak of 1e7.
  EXPECT_NEAR(FlashIntensity(0.2f), 0.0f, 1.0f);
  EXPECT_NEAR(FlashIntensity(kNoFlash), 0.0f, 1.0f);
}

TEST(BigShipWakeRules, AMachineJoiningLateShowsWhatTheOthersSee) {
  struct Case {
    bool arriving;
    bool enabled;
    float elapsed;
    const char* state;
    bool shown, inPhysics, effectsOn, animation, settled;
  };
  // Arrival time 5: settled after 26 s.
  const Case cases[] = {
      {false, true, 3.0f, "ShipDamaged", true, false, false, false, false},
      {false, true, 25.0f, "ShipExit", true, false, true, false, false},
      {false, true, 35.0f, "ShipExit", false, false, false, false, false},
      {true, true, 2.0f, nullptr, false, false, false, false, false},
      {true, true, 10.0f, "ShipArrival", true, false, false, true, false},
      {true, true, 30.0f, "Idle", true, true, false, false, true},
      {true, false, 10.0f, nullptr, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arriving ? "arrival " : "departure ") + std::to_string(c.elapsed));
    const LateJoin join = LateJoinAt(Timeline{5.0f, c.arriving, c.elapsed}, c.enabled);
    // A null state means the machine is told nothing. It is mapped to "-" because a std::string
    // must not be built from a null pointer, and the comparison goes by text, not by address.
    EXPECT_EQ(join.state == nullptr ? std::string("-") : std::string(join.state),
              c.state == nullptr ? std::string("-") : std::string(c.state));
    EXPECT_EQ(join.shown, c.shown);
    EXPECT_EQ(join.inPhysics, c.inPhysics);
    EXPECT_EQ(join.effectsOn, c.effectsOn);
    EXPECT_EQ(join.inArrivalAnimation, c.animation);
    // Checked against the same column on purpose: a joiner that lands in the arrival animation
    // must also cue the arrival moment.
    EXPECT_EQ(join.cueArrivalMoment, c.animation);
    EXPECT_EQ(join.settled, c.settled);
  }
}

}  // namespace

namespace {

// A time as a peer's two fields give it, not normalised.
oTime Raw(int64_t seconds, int32_t nanoseconds) {
  oTime t;
  t.seconds = seconds;
  t.nanoseconds = nanoseconds;
  return t;
}

TEST(BigShipWakeRules, ALateJoinerCountsFromTheStartItReceived) {
  struct Case {
    oTime start;
    float elapsed;
  };
  // Now is 1025.5 s. A start of 1000 s plus 2000000000 ns is 1002 s, which leaves 23.5. A start
  // ten seconds ahead gives -10, so a future start is not clamped here. The INT64 extremes would
  // overflow a plain subtraction and must come out as 0.
  const oTime now(1025, 500000000);
  const Case cases[] = {
      {Raw(1000, 500000000), 25.0f},
      // Nanoseconds beyond a second carry into the seconds.
      {Raw(1000, 2000000000), 23.5f},
      {Raw(1035, 500000000), -10.0f},
      // Times no wake has: nothing has elapsed.
      {Raw(INT64_MIN, -999999999), 0.0f},
      {Raw(INT64_MAX, 2147483647), 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(JoinElapsed(now, c.start), c.elapsed) << c.start.seconds;
}

}  // namespace
