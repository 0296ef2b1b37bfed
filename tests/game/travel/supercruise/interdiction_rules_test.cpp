// The tug of war's rules: the balance gain by angle, the shrinking margin
// and the outcome at and beyond it, the victim's submission, the effect
// intensity, the bounded watcher list and the report texts.
#include "game/travel/supercruise/interdiction_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/replication/net_object_context.h"

namespace {

using namespace supercruise;

// The balance step takes the cosine of the angle off the line but its limits A0 and A1 in degrees,
// so the cases convert here.
float Cos(float degrees) { return std::cos(degrees * 0.017453292f); }

TEST(InterdictionRulesTest, BalanceGrowsOnTheLineAndFallsFacingAway) {
  // A0 10 degrees, A1 30 degrees, gain 2, full ramp, one second.
  const struct {
    const char* name;
    float c, ramp, expected;
  } cases[] = {
      {"on the line", 1.0f, 1.0f, 2.0f},    {"inside A0", Cos(5.0f), 1.0f, 2.0f},
      {"half way", Cos(20.0f), 1.0f, 1.0f}, {"beyond A1", Cos(40.0f), 1.0f, 0.0f},
      {"half ramp", 1.0f, 0.5f, 1.0f},      {"facing away, whatever the ramp", -0.5f, 0.0f, -10.0f},
      {"not a number", NAN, 1.0f, 0.0f},
  };
  // Between the limits the gain falls linearly in degrees, not in the cosine: at 20 degrees it is
  // 2 * (30 - 20) / (30 - 10) = 1. Facing away costs 10 a second even at ramp 0, and NaN changes
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(InterdictionBalanceStep(c.c, 10.0f, 30.0f, 2.0f, c.ramp, 1.0f), c.expected, 1e-4);
  }
  // A span of zero is a step at A0.
  EXPECT_EQ(InterdictionBalanceStep(Cos(9.0f), 10.0f, 10.0f, 2.0f, 1.0f, 1.0f), 2.0f);
  // With A1 - A0 = 0 there is no slope to interpolate: 9 degrees earns the full gain and 11
  // degrees none.
  EXPECT_EQ(InterdictionBalanceStep(Cos(11.0f), 10.0f, 10.0f, 2.0f, 1.0f, 1.0f), 0.0f);
}

TEST(InterdictionRulesTest, TheMarginShrinksAndTheTugIsDecidedOnlyBeyondIt) {
  // The margin is 10 - 1 * elapsed with a floor of 2, reached at 8 s; without the floor, 20 s
  // would give -10.
  const struct { float elapsed, margin; } margins[] = {{0.0f, 10.0f}, {5.0f, 5.0f}, {8.0f, 2.0f}, {20.0f, 2.0f}};
  for (const auto& m : margins) {
    SCOPED_TRACE(m.elapsed);
    EXPECT_EQ(InterdictionMargin(10.0f, 1.0f, 2.0f, m.elapsed), m.margin);
  }
  // The bar is 0.5 + difference / (2 * margin), held to 0..1, so 2.5 against 5 gives 0.75. A
  // difference equal to the margin decides nothing; 5.5 does. A zero margin and NaN both leave the
  // bar in the middle.
  const struct {
    float diff, margin;
    TugOutcome outcome;
    float bar;
  } cases[] = {{0.0f, 5.0f, TugOutcome::kUndecided, 0.5f},          {5.0f, 5.0f, TugOutcome::kUndecided, 1.0f},
               {-5.0f, 5.0f, TugOutcome::kUndecided, 0.0f},         {5.5f, 5.0f, TugOutcome::kInterdictorWins, 1.0f},
               {-5.5f, 5.0f, TugOutcome::kInterdictorFailed, 0.0f}, {2.5f, 5.0f, TugOutcome::kUndecided, 0.75f},
               {1.0f, 0.0f, TugOutcome::kInterdictorWins, 0.5f},    {NAN, 5.0f, TugOutcome::kUndecided, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.diff << " / " << c.margin);
    const TugState s = WeighTug(c.diff, c.margin);
    EXPECT_EQ(s.outcome, c.outcome);
    EXPECT_FLOAT_EQ(s.bar, c.bar);
    EXPECT_TRUE(std::isfinite(s.normalisedDifference));
  }
}

TEST(InterdictionRulesTest, AVictimAtZeroThrottleSubmitsFourSecondsAfterTheStart) {
  SubmitState state;
  const float dt = 0.25f;
  int notices = 0;
  float submittedAt = -1.0f;
  // The frames run on to 10 s, well past the submission. A second kSubmitted would overwrite
  // submittedAt, so the 4.75 below also shows that it comes once.
  for (int frame = 1; frame <= 40; ++frame) {
    const float t = frame * dt;
    const bool started = t >= 1.0f;
    const SubmitStep step = AdvanceSubmission(&state, 0.0f, started, dt);
    if (step == SubmitStep::kNotice) ++notices;
    if (step == SubmitStep::kSubmitted) submittedAt = t;
  }
  EXPECT_EQ(notices, 1);
  EXPECT_FLOAT_EQ(submittedAt, 4.75f) << "started at 1 s, then 4 s of closed throttle";
  EXPECT_TRUE(state.resolved);

  SubmitState opened;
  AdvanceSubmission(&opened, 0.0f, true, 2.0f);
  // The timer holds a share of the four seconds and not seconds: 2 / 4 = 0.5.
  EXPECT_FLOAT_EQ(opened.timer, 0.5f);
  EXPECT_EQ(AdvanceSubmission(&opened, 0.01f, true, 1.0f), SubmitStep::kNothing);
  EXPECT_EQ(opened.timer, 0.0f) << "a throttle of 0.01 resets the timer";
  EXPECT_EQ(AdvanceSubmission(&opened, 0.0f, true, 1.0f), SubmitStep::kNothing) << "the notice was given already";
}

TEST(InterdictionRulesTest, TheEffectFollowsTheAngleAndTheOpeningCurve) {
  EXPECT_EQ(InterdictionEffectIntensity(-1.0f, 1.0f), 0.0f) << "idle";
  // At 10 s the opening curve adds nothing, which isolates the angle: it is in radians and reaches
  // full effect at a quarter of pi, so half of that gives 0.5.
  EXPECT_FLOAT_EQ(InterdictionEffectIntensity(0.7853982f, 10.0f), 1.0f);
  EXPECT_FLOAT_EQ(InterdictionEffectIntensity(0.3926991f, 10.0f), 0.5f);
  // An angle of 0 isolates the curve in turn, a short pulse around 1 s that is 0 at 0.1 s and
  // again at 3 s.
  EXPECT_NEAR(InterdictionEffectIntensity(0.0f, 1.0f), 2.0f, 1e-5) << "the curve's key at 1 s, doubled";
  EXPECT_NEAR(InterdictionEffectIntensity(0.0f, 0.85f), 0.6f, 1e-5);
  EXPECT_EQ(InterdictionEffectIntensity(0.0f, 0.1f), 0.0f);
  EXPECT_EQ(InterdictionEffectIntensity(0.0f, 3.0f), 0.0f);
}

TEST(InterdictionRulesTest, WatchersAreKeptOnceAndAtMostSixtyFour) {
  // Declared first and so destroyed last, after the list and the handles taken from it.
  oNetObjectContext context;
  InterdictionWatchers watchers;
  std::vector<GameObjectHandle> ships;
  for (uint64_t i = 0; i < 70; ++i) ships.push_back(context.FindOrCreateRecord(0x0000000200000001ull + i, false));
  EXPECT_TRUE(watchers.Add(ships[0]));
  EXPECT_FALSE(watchers.Add(ships[0])) << "once";
  EXPECT_FALSE(watchers.Add(GameObjectHandle()));
  // One place is taken already, so ships 1 to 63 fill the list and the last six are turned away.
  for (size_t i = 1; i < ships.size(); ++i) watchers.Add(ships[i]);
  EXPECT_EQ(watchers.Count(), 64u);
  EXPECT_TRUE(watchers.Remove(ships[3]));
  EXPECT_FALSE(watchers.Remove(ships[3]));
  // Each call drops a single entry: 64 less the removed ship 3 and less this one leaves 62.
  EXPECT_TRUE(watchers.RemoveFirstGone()) << "records without objects are not live";
  EXPECT_EQ(watchers.Count(), 62u);
}

TEST(InterdictionRulesTest, ReportsNameTheMachinesAndTheirRoles) {
  // The highest byte comes first in the text: 0xC0 is 192 and 0xA8 is 168.
  const oStringA victim = MachineAddressText(0xC0A80102u, 5100);
  EXPECT_STREQ(victim.Text(), "192.168.1.2:5100");
  EXPECT_STREQ(FailedReport(victim).Text(), "state=failed&victim=192.168.1.2:5100");
  EXPECT_STREQ(InterdictorReport(true, victim).Text(), "state=interdictor&isplayer=yes&victim=192.168.1.2:5100");
  EXPECT_STREQ(InterdictorReport(false, victim).Text(), "state=interdictor&isplayer=no&victim=192.168.1.2:5100");
  // The interdictee's role is passed as text, which allows a third answer besides yes and no.
  EXPECT_STREQ(InterdicteeReport(victim, "unknown").Text(),
               "state=interdictee&interdictor=192.168.1.2:5100&isplayer=unknown");
  EXPECT_EQ(kInterdictionEventKey, 2238076016u);
}

}  // namespace
