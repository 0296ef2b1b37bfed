#include <gtest/gtest.h>

#include <algorithm>

#include "game/interfaces/damage_region.h"

namespace {

DamageInfo EvenDose(float each, uint32_t mode = 0) {
  DamageInfo dose;
  for (float& a : dose.amounts) a = each;
  dose.mode = mode;
  return dose;
}

void Shape(DamageRegion& region, float factor, float window, float capacity) {
  for (float& f : region.factors) f = factor;
  region.window = window;
  region.capacity = capacity;
}

TEST(DamageRegion, DisabledRegionsAndPassThroughDosesLeaveTheDoseAndTheHistoryAlone) {
  const struct {
    const char* what;
    float window, capacity;
    uint32_t mode;
  } cases[] = {{"window 0", 0.0f, 10.0f, 0}, {"capacity 0", 5.0f, 0.0f, 0}, {"class word 1", 5.0f, 10.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DamageRegion region;
    Shape(region, 1.0f, c.window, c.capacity);
    DamageInfo dose = EvenDose(1.0f, c.mode);
    EXPECT_EQ(region.AbsorbDamage(dose), 6.0f);
    EXPECT_EQ(dose.amounts[0], 1.0f);
    EXPECT_EQ(region.HistoryCount(), 0u);
    EXPECT_EQ(region.Absorbed(), 0.0f);
    region.Advance(0.5f);
    EXPECT_EQ(region.Clock(), region.IsEnabled() ? 0.5f : 0.0f);
  }
}

// With full shares and no history, a first dose of total T against capacity
// C loses r = (1 + max(0, 1 - T/C)) / 2 of each amount: one of T >= C keeps
// half of itself.
TEST(DamageRegion, AFirstDoseLosesTheMeanOfTheSpareCapacityBeforeAndAfter) {
  const struct {
    float each;  // per kind; T = 6 x each
    float capacity;
  } cases[] = {{0.5f, 30.0f}, {1.0f, 12.0f}, {2.0f, 12.0f}, {5.0f, 12.0f}, {1e-6f, 1.0f}};
  for (const auto& c : cases) {
    const float total = 6.0f * c.each;
    SCOPED_TRACE(total);
    DamageRegion region;
    Shape(region, 1.0f, 10.0f, c.capacity);
    DamageInfo dose = EvenDose(c.each);
    const float r = (1.0f + std::max(0.0f, 1.0f - total / c.capacity)) / 2.0f;
    EXPECT_NEAR(region.AbsorbDamage(dose), total * (1.0f - r), total * 1e-6f);
    EXPECT_NEAR(dose.amounts[5], c.each * (1.0f - r), c.each * 1e-6f);
    // The whole incoming total is recorded, not the part taken.
    EXPECT_EQ(region.Absorbed(), EvenDose(c.each).Total());
    EXPECT_EQ(region.HistoryCount(), 1u);
  }
}

TEST(DamageRegion, SharesAreClampedAndIntakeCountsEvenWhenNothingIsTaken) {
  DamageRegion region;
  Shape(region, 0.0f, 10.0f, 12.0f);
  region.factors[0] = 2.0f;   // acts as 1
  region.factors[1] = -1.0f;  // acts as 0
  region.factors[2] = 0.5f;
  DamageInfo dose = EvenDose(1.0f);
  region.AbsorbDamage(dose);
  const float r = (1.0f + 0.5f) / 2.0f;  // fraction 0 before, 1/2 after
  EXPECT_FLOAT_EQ(dose.amounts[0], 1.0f - r);
  EXPECT_EQ(dose.amounts[1], 1.0f);
  EXPECT_FLOAT_EQ(dose.amounts[2], 1.0f - 0.5f * r);
  EXPECT_EQ(dose.amounts[3], 1.0f);

  DamageRegion idle;
  Shape(idle, 0.0f, 10.0f, 12.0f);
  for (int i = 0; i < 3; ++i) {
    DamageInfo hit = EvenDose(1.0f);
    EXPECT_EQ(idle.AbsorbDamage(hit), 6.0f);
  }
  EXPECT_EQ(idle.IntakeFraction(), 1.0f);  // 18 against 12, clamped
}

TEST(DamageRegion, EntriesLeaveOnlyWhenOlderThanTheWindowAndLeaveNoResidue) {
  DamageRegion region;
  Shape(region, 1.0f, 1.0f, 100.0f);
  region.AddIntake(0.1f);
  region.Advance(0.25f);
  region.AddIntake(0.2f);
  region.Advance(0.25f);
  region.AddIntake(0.7f);
  region.Advance(0.5f);  // clock 1.0: the first entry is exactly one window old
  EXPECT_EQ(region.HistoryCount(), 3u);
  region.Advance(0.125f);
  EXPECT_EQ(region.HistoryCount(), 2u);
  EXPECT_FLOAT_EQ(region.Absorbed(), 0.9f);
  region.Advance(1.0f);
  EXPECT_EQ(region.HistoryCount(), 0u);
  EXPECT_EQ(region.Absorbed(), 0.0f);  // exactly, whatever the rounding left
}

TEST(DamageRegion, ADryPoolAddsTheIntakeToTheNewestEntryAndRefillsAsEntriesLeave) {
  DamageRegion region;
  Shape(region, 1.0f, 1.0f, 1e6f);
  const uint32_t extra = 10;
  for (uint32_t i = 0; i < DamageRegion::kHistoryCapacity + extra; ++i) {
    region.AddIntake(1.0f);
    region.Advance(0.001f);
  }
  EXPECT_EQ(region.HistoryCount(), DamageRegion::kHistoryCapacity);
  EXPECT_EQ(region.Absorbed(), static_cast<float>(DamageRegion::kHistoryCapacity + extra));
  // Just before the newest entry leaves, it alone holds its own intake and
  // that of the doses the pool could not take.
  region.Advance(1.0f - 0.001f * (extra + 1.5f));
  EXPECT_EQ(region.HistoryCount(), 1u);
  EXPECT_EQ(region.Absorbed(), 1.0f + extra);
  region.Advance(1.0f);
  EXPECT_EQ(region.HistoryCount(), 0u);
  // Every node is back in the pool.
  for (uint32_t i = 0; i < DamageRegion::kHistoryCapacity; ++i) region.AddIntake(0.5f);
  EXPECT_EQ(region.HistoryCount(), DamageRegion::kHistoryCapacity);
}

}  // namespace
