// The frame time, the frame pacer and the application clock.
#include <gtest/gtest.h>

#include "src/core/app/main_loop.h"

namespace main_loop_test {

// The rows fix the order of the rules. A zero or negative step becomes 1e-5, a step over 1 s is
// cut to 1 s, and one over 4 s counts as a stall and becomes 1/30 s. A fixed rate first replaces
// the measured time with 1/rate: 0.5 Hz gives 2 s, cut to 1 s, while 0.2 Hz gives 5 s and so 1/30
// s.
TEST(FrameTimeTest, ClampsMeasuredAndFixedSteps) {
  struct Case {
    const char* label;
    double measured;
    bool fixed;
    float rate;
    float expected;
  } cases[] = {
      {"zero", 0.0, false, 0.0f, 1e-5f},
      {"negative", -0.5, false, 0.0f, 1e-5f},
      {"normal", 0.016, false, 0.0f, 0.016f},
      {"one and a half seconds", 1.5, false, 0.0f, 1.0f},
      {"four seconds", 4.0, false, 0.0f, 1.0f},
      {"just over four seconds", 4.001, false, 0.0f, 1.0f / 30.0f},
      {"fixed 60 Hz ignores a 3 s stall", 3.0, true, 60.0f, 1.0f / 60.0f},
      {"fixed 0.5 Hz is capped", 0.01, true, 0.5f, 1.0f},
      {"fixed 0.2 Hz counts as a stall", 0.01, true, 0.2f, 1.0f / 30.0f},
      {"fixed rate 0 falls back to the measured time", 0.02, true, 0.0f, 0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FLOAT_EQ(ComputeFrameTime(c.measured, c.fixed, c.rate), c.expected);
  }
}

TEST(FramePacerTest, SleepsUntilEachDeadlineAndNeverRacesToCatchUp) {
  FramePacer pacer(50.0f);  // 20 ms
  pacer.Start(10.0);
  EXPECT_NEAR(pacer.SleepBeforeNextFrame(10.005), 0.015, 1e-9);  // deadline 10.020
  EXPECT_NEAR(pacer.SleepBeforeNextFrame(10.030), 0.010, 1e-9);  // deadline 10.040
  // The missed deadline was 10.060. The schedule still advances by whole periods, so the next call
  // at 10.070 sleeps only the 10 ms left.
  EXPECT_EQ(pacer.SleepBeforeNextFrame(10.065), 0.0);            // 5 ms late: next deadline 10.080
  EXPECT_NEAR(pacer.SleepBeforeNextFrame(10.070), 0.010, 1e-9);
  // A stall far beyond one period: start afresh from now.
  EXPECT_EQ(pacer.SleepBeforeNextFrame(12.0), 0.0);
  // The stall made 12.0 the new base, so the deadline is 12.020 and 19 ms remain.
  EXPECT_NEAR(pacer.SleepBeforeNextFrame(12.001), 0.019, 1e-9);

  FramePacer unpaced(0.0f);
  unpaced.Start(0.0);
  EXPECT_EQ(unpaced.SleepBeforeNextFrame(0.0), 0.0);
}

TEST(ApplicationClockTest, GameTimeFollowsPauseFactorAndSingleSteps) {
  ApplicationClock clock;
  clock.BeginFrame(0.02f);
  EXPECT_FLOAT_EQ(clock.GetFrameTime(), 0.02f);
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.02f);

  clock.SetTimeFactor(0.5f);
  clock.BeginFrame(0.04f);
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.02f);
  EXPECT_FLOAT_EQ(clock.GetDeltaTime(), 0.04f);

  clock.Pause();
  clock.BeginFrame(0.03f);
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.0f);
  clock.SetSingleStepTime(0.1f);
  // While paused, each BeginFrame uses up one queued step and advances game time by 0.1 s,
  // whatever the frame's own length; the third frame finds none left and gets 0.
  clock.InjectSingleStep(2);
  clock.BeginFrame(0.03f);
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.1f);
  clock.BeginFrame(0.03f);
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.1f);
  clock.BeginFrame(0.03f);
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.0f);
  EXPECT_EQ(clock.PendingSingleSteps(), 0u);
  clock.Resume();
  clock.BeginFrame(0.02f);
  // The factor of 0.5 outlasts the pause: 0.02 * 0.5 = 0.01.
  EXPECT_FLOAT_EQ(clock.GetGameDeltaTime(), 0.01f);

  EXPECT_EQ(clock.FrameCount(), 7u);
  EXPECT_NEAR(clock.GetApplicationTime(), 0.02 + 0.04 + 0.03 * 4 + 0.02, 1e-6);
  // Game time reaches 0.25 s against 0.20 s of application time, since the two single steps add
  // more than the paused frames lasted.
  EXPECT_NEAR(clock.GameNow(), 0.02 + 0.02 + 0.1 + 0.1 + 0.01, 1e-6);

  clock.SetHoldFlag(true);
  EXPECT_TRUE(clock.GetHoldFlag());
  clock.SetHoldFlag(false);
  EXPECT_FALSE(clock.GetHoldFlag());
}

}  // namespace main_loop_test
