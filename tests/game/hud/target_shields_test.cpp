#include "game/hud/target_shields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace target_shields_test {

std::vector<ShieldEntry> Entries(std::initializer_list<float> values) {
  std::vector<ShieldEntry> out;
  for (float v : values) out.push_back(ShieldEntry{v, 1});
  return out;
}

TEST(TargetShieldsTest, ARisingEntryMovesOnAtItsRateAndStaysWithinTheGauge) {
  TargetShields s;
  s.Extrapolate(Entries({0.2f, 0.5f}), 0.0f);
  // 0.2 -> 0.4 in 0.5 s: 0.7 x 0.4 per second. 0.5 -> 0.3 fell: stops.
  s.Extrapolate(Entries({0.4f, 0.3f}), 0.5f);
  EXPECT_FLOAT_EQ(s.rates[0], 0.7f * 0.4f);
  EXPECT_FLOAT_EQ(s.rates[1], 0.0f);
  EXPECT_FLOAT_EQ(s.timer, 0.0f);
  s.Extrapolate(Entries({0.4f, 0.3f}), 1.0f);
  EXPECT_FLOAT_EQ(s.shields[0].value, 0.4f + 0.28f);
  EXPECT_FLOAT_EQ(s.shields[1].value, 0.3f);
  EXPECT_FLOAT_EQ(s.timer, 1.0f);
  // Never past 1; the rate fades once two quiet seconds have passed.
  s.Extrapolate(Entries({0.4f, 0.3f}), 1.5f);
  EXPECT_FLOAT_EQ(s.shields[0].value, 1.0f);
  EXPECT_FLOAT_EQ(s.rates[0], 0.28f * 0.9f);
  // The collected values return as soon as they change.
  s.Extrapolate(Entries({0.35f, 0.3f}), 0.1f);
  EXPECT_FLOAT_EQ(s.shields[0].value, 0.35f);
  EXPECT_FLOAT_EQ(s.rates[0], 0.0f);
}

TEST(TargetShieldsTest, RatesStartOnlyFromARiseAboveZero) {
  struct Case {
    const char* name;
    float last, next, elapsed, oldRate, rate;
  };
  const Case cases[] = {
      {"rise", 0.5f, 0.6f, 1.0f, 0.1f, 0.7f * 0.1f + 0.3f * 0.1f},
      {"from exactly 0", 0.0f, 0.6f, 1.0f, 0.1f, 0.0f},
      {"fall", 0.5f, 0.4f, 1.0f, 0.1f, 0.0f},
      {"no time passed keeps the rate", 0.5f, 0.6f, 0.0f, 0.1f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetShields s;
    s.Extrapolate(Entries({c.last}), 0.0f);
    s.rates[0] = c.oldRate;
    s.Extrapolate(Entries({c.next}), c.elapsed);
    EXPECT_NEAR(s.rates[0], c.rate, 1e-6f);
  }
}

TEST(TargetShieldsTest, EntriesPastTheSixthAreShownAsCollected) {
  TargetShields s;
  const std::vector<ShieldEntry> first = Entries({0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
  const std::vector<ShieldEntry> second = Entries({0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f});
  s.Extrapolate(first, 0.0f);
  s.Extrapolate(second, 1.0f);
  s.Extrapolate(second, 1.0f);
  ASSERT_EQ(s.shields.size(), 9u);
  for (size_t i = 0; i < 6; ++i) EXPECT_GT(s.shields[i].value, 0.2f) << i;
  for (size_t i = 6; i < 9; ++i) EXPECT_FLOAT_EQ(s.shields[i].value, 0.2f) << i;
  // A list that grows past the last one rates its new entries from 0.
  s.Extrapolate(Entries({0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}), 1.0f);
  EXPECT_EQ(s.shields.size(), 11u);
}

TEST(TargetShieldsTest, ValuesThatAreNotFiniteAreTakenAsZero) {
  TargetShields s;
  const float inf = std::numeric_limits<float>::infinity();
  s.Extrapolate(Entries({0.5f, 0.5f}), 0.0f);
  s.Extrapolate(Entries({std::nanf(""), inf}), 1.0f);
  s.Extrapolate(Entries({std::nanf(""), inf}), 1.0f);
  for (const ShieldEntry& e : s.shields) EXPECT_EQ(e.value, 0.0f);
  for (float r : s.rates) EXPECT_FALSE(std::isnan(r));
  EXPECT_EQ(FiniteOrZero(-inf), 0.0f);
  EXPECT_EQ(FiniteOrZero(0.25f), 0.25f);
}

// A peer's huge rise in a tiny time overflowed the rate, and a frame of
// no time then made the shown value not a number.
TEST(TargetShieldsTest, AHugeRiseInATinyTimeLeavesEveryValueFinite) {
  TargetShields s;
  s.Extrapolate(Entries({0.1f}), 0.0f);
  s.Extrapolate(Entries({3.0e38f}), 1.0e-30f);
  for (float r : s.rates) EXPECT_TRUE(std::isfinite(r));
  s.Extrapolate(Entries({3.0e38f}), 0.0f);
  ASSERT_EQ(s.shields.size(), 1u);
  EXPECT_TRUE(std::isfinite(s.shields[0].value));
  EXPECT_GE(s.shields[0].value, 0.0f);
  EXPECT_LE(s.shields[0].value, 1.0f);
}

}  // namespace target_shields_test
