/*
 * Tests three independent helpers: a table that maps names to numbers and back, clamping and
 * interpolation functions, and a ring of frame times that yields rates. The table and the
 * functions are checked with lists of inputs and expected results. The ring keeps state between
 * pushes, so its tests depend on the order of calls and work out their expected rates from the
 * samples pushed last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/core/containers/frame_time_history.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/containers/value_helpers.h"

namespace {

// Red and Crimson share the value 1, which lets the tests see that NameOf answers the earlier
// entry. The -7 below is the default that ValueOf gives for a name it does not find.
constexpr NamedValueTable::Entry kColourEntries[] = {{"Red", 1}, {"Green", 2}, {"Blue", 3}, {"Crimson", 1}};
constexpr NamedValueTable kColours(kColourEntries, 4, -7);

TEST(NamedValueTableTest, ValueOfIgnoresCaseAndFallsBackToTheDefault) {
  struct Case {
    const char* name;
    int32_t value;
  };
  // "Re" shows that a prefix is no match; an empty and a null name both give the default.
  const Case cases[] = {{"Red", 1}, {"GREEN", 2}, {"blue", 3}, {"Purple", -7}, {"", -7}, {nullptr, -7}, {"Re", -7}};
  for (const Case& c : cases) EXPECT_EQ(kColours.ValueOf(c.name), c.value) << (c.name ? c.name : "(null)");
}

TEST(NamedValueTableTest, NameOfGivesTheFirstEntryOrUnknownValue) {
  EXPECT_STREQ(kColours.NameOf(1), "Red");
  EXPECT_STREQ(kColours.NameOf(3), "Blue");
  EXPECT_STREQ(kColours.NameOf(4), "UNKNOWN_VALUE");
  const NamedValueTable empty(nullptr, 0, 0);
  EXPECT_STREQ(empty.NameOf(0), "UNKNOWN_VALUE");
  EXPECT_EQ(empty.ValueOf("x"), 0);
}

TEST(ValueHelpersTest, ClampsTestMinFirst) {
  struct Case {
    float value, min, max, expected;
  };
  // The fourth case has min above max: 5 is below min 10, so 10 is the answer and max 0 does not
  // count.
  const Case cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {5, 10, 0, 10}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClampFloatRef(c.value, c.min, c.max), c.expected);
    EXPECT_EQ(ClampDouble(c.value, c.min, c.max), static_cast<double>(c.expected));
  }
  // The reference form answers one of its arguments.
  const float value = 3, low = 4, high = 9;
  EXPECT_EQ(&ClampFloatRef(value, low, high), &low);
}

TEST(ValueHelpersTest, InverseLerpClamped) {
  EXPECT_FLOAT_EQ(InverseLerpClamped(5, 0, 10), 0.5f);
  EXPECT_FLOAT_EQ(InverseLerpClamped(-5, 0, 10), 0.0f);
  EXPECT_FLOAT_EQ(InverseLerpClamped(15, 0, 10), 1.0f);
  // The ends may be reversed: (7.5 - 10) / (0 - 10) = 0.25.
  EXPECT_FLOAT_EQ(InverseLerpClamped(7.5f, 10, 0), 0.25f);
  // Equal ends give a step, never a NaN.
  EXPECT_EQ(InverseLerpClamped(2, 3, 3), 0.0f);
  EXPECT_EQ(InverseLerpClamped(3, 3, 3), 1.0f);
}

TEST(FrameTimeHistoryTest, StartsFullOfOneOverRate) {
  FrameTimeHistory history(5, 59);
  const float frame = 1.0f / 59;
  EXPECT_EQ(history.SampleCountInRing(), 1000u);
  EXPECT_EQ(history.ReadIndex(), 0u);
  EXPECT_EQ(history.WriteIndex(), 0u);
  EXPECT_EQ(history.AboveThresholdCount(), 0u);
  EXPECT_EQ(history.Value(), 5.0f);
  EXPECT_EQ(history.Threshold(), frame);
  EXPECT_EQ(history.Minimum(), frame);
  EXPECT_EQ(history.Maximum(), frame);
  EXPECT_EQ(history.Sample(999), frame);
  EXPECT_NEAR(history.RateOverSamples(60), 59.0f, 1e-3);
}

TEST(FrameTimeHistoryTest, PushKeepsTheAboveThresholdCountAndExtremes) {
  FrameTimeHistory history(5, 50);  // threshold 0.02
  history.Push(0.05f);
  history.Push(0.01f);
  // Only 0.05 lies above 0.02. The initial samples equal the threshold and are not counted.
  EXPECT_EQ(history.AboveThresholdCount(), 1u);
  EXPECT_EQ(history.Maximum(), 0.05f);
  EXPECT_EQ(history.Minimum(), 0.01f);
  EXPECT_EQ(history.ReadIndex(), 2u);
  EXPECT_EQ(history.WriteIndex(), 2u);
  EXPECT_EQ(history.SampleCountInRing(), 1000u);
  // 1000 further pushes of the threshold value push both out again.
  for (int i = 0; i < 1000; ++i) history.Push(0.02f);
  EXPECT_EQ(history.AboveThresholdCount(), 0u);
  EXPECT_EQ(history.Maximum(), 0.02f);
  EXPECT_EQ(history.Minimum(), 0.02f);
  // The index wraps at 1000 samples: 2 + 1000 pushes ends at 2 again.
  EXPECT_EQ(history.WriteIndex(), 2u);
}

TEST(FrameTimeHistoryTest, RatesOverSamplesAndSeconds) {
  FrameTimeHistory history(5, 10);  // 1000 samples of 0.1
  for (int i = 0; i < 10; ++i) history.Push(0.25f);
  EXPECT_FLOAT_EQ(history.RateOverSamples(4), 4.0f);                   // 4 / 1.0
  EXPECT_FLOAT_EQ(history.RateOverSamples(12), 12.0f / 2.7f);          // 10 x 0.25 + 2 x 0.1
  // The whole ring sums to 10 x 0.25 + 990 x 0.1 = 101.5 seconds.
  EXPECT_NEAR(history.RateOverSamples(5000), 1000.0f / 101.5f, 1e-3);  // clamped to 1000
  EXPECT_EQ(history.RateOverSamples(0), 0.0f);
  // 1.0 s: samples are added until the sum exceeds it, the fifth one included.
  EXPECT_FLOAT_EQ(history.RateOverSeconds(1.0f), 5.0f);
  EXPECT_FLOAT_EQ(history.RateOverSeconds(0.1f), 10.0f);  // one sample of 0.25
  // More seconds than the ring holds: all 1000 samples.
  EXPECT_FLOAT_EQ(history.RateOverSeconds(500.0f), 2.0f);
  EXPECT_EQ(history.RateOverSeconds(0.0f), 0.0f);
}

}  // namespace
