// The radar display's animation: the fade between the power states, the
// ramp, the sweep that finishes its turn and holds when switched off, and
// the markers' flicker (phase entries on wrapping, the colour blend, the
// jitter between targets, steps too small to count and steps too long).
#include "game/radar/radar_display_animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/core/serialisation/random.h"

namespace {

using namespace radar_animation;

// The fade moves by 0.5 a second and only in the two powering states, ending at 0.4 for off and
// 1.0 for on. Powering down from 0.5 for 0.3 s would reach 0.35, so it stops at 0.4 and the state
// becomes kOff. At rest a level of 0.7 stays put, even though it is neither end value.
TEST(RadarDisplayAnimationTest, TheFadeFollowsThePowerStateAndTheRampStaysInItsRange) {
  const struct {
    int32_t state;
    float level, dt;
    int32_t stateAfter;
    float levelAfter;
  } cases[] = {
      {RadarDisplaySource::kPoweringDown, 1.0f, 1.0f, RadarDisplaySource::kPoweringDown, 0.5f},
      {RadarDisplaySource::kPoweringDown, 0.5f, 0.3f, RadarDisplaySource::kOff, 0.4f},
      {RadarDisplaySource::kPoweringUp, 0.4f, 1.0f, RadarDisplaySource::kPoweringUp, 0.9f},
      {RadarDisplaySource::kPoweringUp, 0.9f, 0.5f, RadarDisplaySource::kOn, 1.0f},
      {RadarDisplaySource::kOff, 0.7f, 1.0f, RadarDisplaySource::kOff, 0.7f},
      {RadarDisplaySource::kOn, 0.7f, 1.0f, RadarDisplaySource::kOn, 0.7f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.level);
    RadarDisplaySource display;
    display.powerState = c.state;
    display.fadeLevel = c.level;
    AnimateRadarDisplay(display, c.dt);
    EXPECT_EQ(display.powerState, c.stateAfter);
    EXPECT_FLOAT_EQ(display.fadeLevel, c.levelAfter);
  }
  RadarDisplaySource display;
  display.rampOn = true;
  // Going up, the ramp must stop at exactly 1. Going down it loses 1.5 a second: 1.0 - 0.75 leaves
  // 0.25, and the same step again would go below zero, so it ends at 0.
  display.ramp = 0.9f;
  AnimateRadarDisplay(display, 0.1f);
  EXPECT_EQ(display.ramp, 1.0f);
  display.rampOn = false;
  AnimateRadarDisplay(display, 0.5f);
  EXPECT_FLOAT_EQ(display.ramp, 0.25f);
  AnimateRadarDisplay(display, 0.5f);
  EXPECT_EQ(display.ramp, 0.0f);
}

// The steps share one display, so each block starts from the sweep time the block before it left.
// With a period of 2, whole turns end at 2.0, 4.0 and so on.
TEST(RadarDisplayAnimationTest, OffTheSweepFinishesItsTurnThenHoldsUntilItIsOnAgain) {
  RadarDisplaySource display;
  display.sweepPeriod = 2.0f;
  display.powerState = RadarDisplaySource::kOff;
  for (int i = 0; i < 100; ++i) AdvanceRadarSweep(display, 0.1f);
  EXPECT_EQ(display.sweepTime, 0.0f) << "never turned, never moves";

  display.powerState = RadarDisplaySource::kOn;
  for (int i = 0; i < 5; ++i) AdvanceRadarSweep(display, 0.5f);
  EXPECT_FLOAT_EQ(display.sweepTime, 2.5f);
  // The phase is the part of the current turn already done: 2.5 is 0.5 into the second turn, and
  // 0.5 / 2 = 0.25.
  EXPECT_FLOAT_EQ(display.sweepPhase.x(), 0.25f);
  EXPECT_EQ(display.sweepPhase.y(), 0.0f);

  // Powering down in the second turn: it runs on to that turn's end.
  display.powerState = RadarDisplaySource::kPoweringDown;
  AdvanceRadarSweep(display, 0.5f);
  EXPECT_FLOAT_EQ(display.sweepTime, 3.0f);
  EXPECT_EQ(display.sweepPhase.x(), 0.0f) << "no phase is drawn while it winds down";
  for (int i = 0; i < 3; ++i) AdvanceRadarSweep(display, 0.3f);
  EXPECT_FLOAT_EQ(display.sweepTime, 3.9f);
  // This step would reach 4.2, past the turn's end at 4.0, so the time goes to kSweepHold before
  // the end of the first turn. That value is below one period, where a display that is off no
  // longer advances, so the fifty steps that follow leave it alone.
  AdvanceRadarSweep(display, 0.3f);
  EXPECT_FLOAT_EQ(display.sweepTime, 2.0f - kSweepHold);
  for (int i = 0; i < 50; ++i) AdvanceRadarSweep(display, 0.1f);
  EXPECT_FLOAT_EQ(display.sweepTime, 2.0f - kSweepHold);

  display.powerState = RadarDisplaySource::kPoweringUp;
  // The sweep resumes from the held time, not from zero: 1.95 + 0.25 = 2.2, which is 0.2 into a
  // turn and gives a phase of 0.1.
  AdvanceRadarSweep(display, 0.25f);
  EXPECT_FLOAT_EQ(display.sweepTime, 2.2f);
  EXPECT_FLOAT_EQ(display.sweepPhase.x(), 0.1f);

  // Switched off early in the first turn: held where it stands.
  RadarDisplaySource early;
  early.sweepPeriod = 2.0f;
  early.sweepTime = 1.0f;
  early.powerState = RadarDisplaySource::kPoweringDown;
  for (int i = 0; i < 20; ++i) AdvanceRadarSweep(early, 0.1f);
  EXPECT_EQ(early.sweepTime, 1.0f);

  RadarDisplaySource wrapping;
  // The time must not grow without end: a step from kSweepWrap leaves just the step's own 2.0.
  wrapping.sweepTime = kSweepWrap;
  AdvanceRadarSweep(wrapping, 2.0f);
  EXPECT_EQ(wrapping.sweepTime, 2.0f);
}

// Three kinds and two colours set the index limits checked below, and the size of 0.2 is the limit
// for a drawn target offset. The colour index starts at 1 so that the first expected colour
// differs from the palette's first entry.
RadarMarker FlickerMarker() {
  RadarMarker marker;
  marker.kinds = {2, 0, 1};
  marker.colours = {0xFF112233u, 0xFF445566u};
  marker.colourIndex = 1;
  marker.size = oVector4(0.2f, 0.2f, 0.2f, 0.0f);
  marker.basePosition = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  return marker;
}

TEST(RadarDisplayAnimationTest, EachPhaseEntryRunsOnceInOrderAndAWrapIntoTheSamePhaseRunsNone) {
  // Entering phases draws random numbers. The seed makes a run repeatable, while the checks test
  // limits and relations and not the drawn values.
  SeedGlobalRandom(11);
  EXPECT_EQ(RadarFlickerPhaseAt(0.0f), 0u);
  EXPECT_EQ(RadarFlickerPhaseAt(0.5f), 0u);
  EXPECT_EQ(RadarFlickerPhaseAt(0.6f), 1u);
  EXPECT_EQ(RadarFlickerPhaseAt(0.8725f), 4u);
  // Times at or past the end of the cycle still give the last phase, so the result can index the
  // phase tables.
  EXPECT_EQ(RadarFlickerPhaseAt(2.0f), 4u);

  RadarMarker marker = FlickerMarker();
  AdvanceRadarFlicker(marker, 0.55f);
  EXPECT_EQ(marker.flickerPhase, 1u);
  EXPECT_EQ(marker.previousColour, 0u);
  // Entering phase 1 moves the old target to the previous colour and takes palette entry 1 with
  // its alpha replaced by 0x19.
  EXPECT_EQ(marker.targetColour, 0x19445566u);

  // From phase 1 round to phase 0: phases 2, 3, 4 and 0 are entered.
  marker.targetOffset = oVector4(0.05f, 0.0f, 0.0f, 0.0f);
  AdvanceRadarFlicker(marker, 0.4f);
  EXPECT_EQ(marker.flickerPhase, 0u);
  // 0.55 + 0.4 = 0.95, less the cycle of 0.8725, leaves 0.0775.
  EXPECT_NEAR(marker.flickerTime, 0.0775f, 1e-5f);
  EXPECT_EQ(marker.previousJitter.x(), 0.05f) << "the old target became the previous jitter";
  EXPECT_LE(
      std::sqrt(marker.targetOffset.x() * marker.targetOffset.x() + marker.targetOffset.y() * marker.targetOffset.y() +
                marker.targetOffset.z() * marker.targetOffset.z()),
      0.2f + 1e-6f);
  EXPECT_LT(marker.kindIndex, 3u);
  // The wrap may have chosen another colour, so the expected value is built from the index the
  // marker now holds. This has to be an ASSERT because the index is used to read the palette next.
  ASSERT_LT(marker.colourIndex, 2u);
  // Phase 4 then phase 0 blend towards the same bright colour.
  const uint32_t bright = (marker.colours[marker.colourIndex] & 0xFFFFFFu) | 0x7F000000u;
  EXPECT_EQ(marker.previousColour, bright);
  EXPECT_EQ(marker.targetColour, bright);

  // A whole cycle later it is back in phase 0 without entering anything.
  marker.previousColour = 1u;
  marker.targetColour = 2u;
  marker.flickerTime = 0.1f;
  AdvanceRadarFlicker(marker, kFlickerCycle);
  EXPECT_EQ(marker.flickerPhase, 0u);
  EXPECT_EQ(marker.previousColour, 1u);
  EXPECT_EQ(marker.targetColour, 2u);
}

TEST(RadarDisplayAnimationTest, TheColourBlendsOverThePhaseAndTheMarkerJittersAboutItsPlace) {
  SeedGlobalRandom(5);
  RadarMarker marker = FlickerMarker();
  marker.offset = oVector4(0.0f, 0.5f, 0.0f, 0.0f);
  marker.targetOffset = oVector4(0.0f, 0.0f, 0.1f, 0.0f);
  marker.previousColour = 0x00000000u;
  marker.targetColour = 0xFEFF0000u;
  // Halfway through phase 0, which has no noise.
  AdvanceRadarFlicker(marker, 0.25f);
  float colour[4];
  UnpackRadarColour(marker.colour, colour);
  // Red is bits 16 to 23 and alpha the top byte, so halfway from zero 0xFF gives 0.5 and 0xFE
  // gives half of 254/255.
  EXPECT_NEAR(colour[0], 0.5f, 1.0f / 255.0f);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_NEAR(colour[3], 0.5f * 254.0f / 255.0f, 1.0f / 255.0f);
  const float j = 0.06f * 0.02f + 1e-6f;
  EXPECT_NEAR(marker.position.x(), 1.0f, j);
  EXPECT_NEAR(marker.position.y(), 2.5f, j);
  // The position is base plus offset plus jitter. In phase 0 the jitter already sits on its
  // target, hence 3.1 and not 3.05 halfway through.
  EXPECT_NEAR(marker.position.z(), 3.1f, j);

  // The jitter moves to the midpoint in phase 2 and on to the target in 3.
  const struct {
    uint16_t phase;
    // Half of phase 2 covers half the way to the midpoint, 0.25; half of phase 3 lies between 0.5
    // and 1, 0.75. The last value is the noise allowed around that path, larger in phase 3.
    float start, expected, jitter;
  } cases[] = {{2, kFlickerStart[2], 0.25f, 2.5f * 0.02f}, {3, kFlickerStart[3], 0.75f, 5.0f * 0.02f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    RadarMarker m = FlickerMarker();
    // Phase and time are set as a pair: a phase that disagreed with the time would make the step
    // run the entries in between.
    m.flickerPhase = c.phase;
    m.flickerTime = c.start;
    m.basePosition = oVector4::Zero();
    m.previousJitter = oVector4::Zero();
    m.targetOffset = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    AdvanceRadarFlicker(m, kFlicker[c.phase].duration * 0.5f);
    ASSERT_EQ(m.flickerPhase, c.phase);
    EXPECT_NEAR(m.position.x(), c.expected, c.jitter + 1e-5f);
    EXPECT_LE(std::abs(m.position.y()), c.jitter);
  }
}

TEST(RadarDisplayAnimationTest, StepsTooSmallTooLongOrWithoutAPaletteAreHandled) {
  SeedGlobalRandom(3);
  RadarMarker marker = FlickerMarker();
  marker.flickerTime = 0.3f;
  marker.colour = 0x12345678u;
  // 0.3f + 1e-7f is a different float from 0.3f, so the exact match shows that the step was
  // skipped. The position also stays zero instead of moving to the base position.
  AdvanceRadarFlicker(marker, 1.0e-7f);
  EXPECT_EQ(marker.flickerTime, 0.3f);
  EXPECT_EQ(marker.colour, 0x12345678u);
  EXPECT_EQ(marker.position.x(), 0.0f);

  for (const float dt : {1.0e6f, INFINITY, NAN}) {
    SCOPED_TRACE(dt);
    RadarMarker m = FlickerMarker();
    AdvanceRadarFlicker(m, dt);
    // A NaN time would fail both comparisons, so these lines also prove that a NaN or infinite
    // step never reaches the stored time.
    EXPECT_GE(m.flickerTime, 0.0f);
    EXPECT_LE(m.flickerTime, kFlickerCycle);
    EXPECT_LT(m.flickerPhase, kFlickerPhases);
  }

  RadarMarker bare;
  AdvanceRadarFlicker(bare, kFlickerStart[3] + 0.01f);
  EXPECT_EQ(bare.flickerPhase, 3u);
  EXPECT_EQ(bare.kindIndex, 0u);
  EXPECT_EQ(bare.colourIndex, 0u);
  // With no kinds and no colours the indices stay 0 and the colour part is zero, leaving just the
  // phase's alpha of 0x19.
  EXPECT_EQ(bare.targetColour, 0x19000000u);

  // The display step flickers every marker.
  RadarDisplaySource display;
  // The keys have gaps, so the step has to visit the markers that exist and not count up from
  // zero. 0.55 is just past the 0.5 that phase 0 lasts.
  display.Markers()[4] = FlickerMarker();
  display.Markers()[9] = FlickerMarker();
  AnimateRadarDisplay(display, 0.55f);
  for (const auto& [key, m] : display.Markers()) EXPECT_EQ(m.flickerPhase, 1u) << key;
}

}  // namespace
