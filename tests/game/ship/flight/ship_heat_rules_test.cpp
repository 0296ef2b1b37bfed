// The heat effects' rules: the damage rate across the band and its
// hand-over once a period, the two warnings on upward crossings at most
// once in 5 s, and the records read by offset.
#include "game/ship/flight/ship_heat_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace heat;

HeatDamageBand Band(float t0, float t1, float r0, float r1, float period) {
  HeatDamageBand b;
  b.threshold = t0;
  b.fullRateHeat = t1;
  b.rateAtThreshold = r0;
  b.rateAtFull = r1;
  b.period = period;
  return b;
}

// One frame of 1.25 s against a 1 s period hands over rate x 1.25.
TEST(ShipHeatRules, DamageRateFollowsTheBand) {
  struct Case {
    const char* what;
    HeatDamageBand band;
    float h;
    float rate;
  };
  const Case cases[] = {
      {"below the threshold", Band(0.8f, 1.2f, 1.0f, 3.0f, 1.0f), 0.79f, 0.0f},
      {"exactly at the threshold", Band(0.8f, 1.2f, 1.0f, 3.0f, 1.0f), 0.8f, 1.0f},
      {"half way", Band(0.8f, 1.2f, 1.0f, 3.0f, 1.0f), 1.0f, 2.0f},
      {"at full rate", Band(0.8f, 1.2f, 1.0f, 3.0f, 1.0f), 1.2f, 3.0f},
      {"beyond full rate", Band(0.8f, 1.2f, 1.0f, 3.0f, 1.0f), 2.0f, 3.0f},
      {"a falling rate keeps the threshold's", Band(0.8f, 1.2f, 3.0f, 1.0f, 1.0f), 1.2f, 3.0f},
      {"no threshold: no heat damage", Band(0.0f, 1.2f, 1.0f, 3.0f, 1.0f), 2.0f, 0.0f},
      {"a band without width, hot", Band(0.8f, 0.8f, 1.0f, 3.0f, 1.0f), 0.9f, 1.0f},
      {"a band without width, cool", Band(0.8f, 0.8f, 1.0f, 3.0f, 1.0f), 0.5f, 0.0f},
      {"an upside-down band, cool", Band(0.8f, 0.6f, 1.0f, 3.0f, 1.0f), 0.7f, 0.0f},
  };
  for (const Case& c : cases) {
    ShipHeatRules rules(c.band);
    const HeatStep step = rules.Update(c.h, 1.25f, false);
    EXPECT_NEAR(step.damage, c.rate * 1.25f, 1e-5f) << c.what;
    EXPECT_EQ(rules.Accumulated(), 0.0f) << c.what;
  }
}

TEST(ShipHeatRules, DamageGoesOverOnlyAtTheEndOfEachPeriod) {
  ShipHeatRules rules(Band(0.8f, 1.2f, 1.0f, 3.0f, 1.0f));
  // Hot for 1 s: the timer reaches the period but does not pass it.
  EXPECT_EQ(rules.Update(0.8f, 0.5f, false).damage, 0.0f);
  EXPECT_EQ(rules.Update(0.8f, 0.5f, false).damage, 0.0f);
  EXPECT_FLOAT_EQ(rules.Accumulated(), 1.0f);
  // Cool now: what built up still goes over when the period ends, once.
  EXPECT_FLOAT_EQ(rules.Update(0.5f, 0.25f, false).damage, 1.0f);
  EXPECT_EQ(rules.Accumulated(), 0.0f);
  // The timer kept its 0.25 s remainder; a cool period hands nothing over.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rules.Update(0.5f, 0.25f, false).damage, 0.0f) << i;
}

TEST(ShipHeatRules, WarningsComeOnUpwardCrossingsAtMostOnceInFiveSeconds) {
  struct Frame {
    float dt;
    float h;
    bool full;
    bool damage;
  };
  // T0 = 0.8. The first crossing after creation warns at once.
  const Frame frames[] = {
      {0.1f, 0.5f, false, false},  //
      {0.1f, 0.9f, false, true},   // crosses T0
      {0.1f, 1.0f, true, false},   // crosses full heat
      {1.0f, 1.1f, false, false},  // staying above warns no more
      {0.1f, 0.5f, false, false},  // below both
      {0.1f, 1.0f, false, false},  // crosses both again within 5 s
      {0.1f, 0.5f, false, false},  //
      {5.0f, 0.5f, false, false},  // more than 5 s since each warning
      {0.1f, 1.0f, true, true},    // crosses both at once
  };
  ShipHeatRules rules(Band(0.8f, 1.2f, 1.0f, 3.0f, 100.0f));
  int i = 0;
  for (const Frame& f : frames) {
    const HeatStep step = rules.Update(f.h, f.dt, true);
    EXPECT_EQ(step.fullHeatWarning, f.full) << "frame " << i;
    EXPECT_EQ(step.damageWarning, f.damage) << "frame " << i;
    ++i;
  }
}

TEST(ShipHeatRules, WithoutAThresholdOnlyTheFullHeatWarningComes) {
  ShipHeatRules rules(Band(0.0f, 1.2f, 1.0f, 3.0f, 1.0f));
  const HeatStep cool = rules.Update(0.0f, 0.1f, true);
  const HeatStep hot = rules.Update(1.5f, 2.0f, true);
  EXPECT_FALSE(cool.damageWarning);
  EXPECT_FALSE(hot.damageWarning);
  EXPECT_TRUE(hot.fullHeatWarning);
  EXPECT_EQ(hot.damage, 0.0f);
}

TEST(ShipHeatRules, WithoutAMessageDisplayNoWarningIsShownOrSpent) {
  ShipHeatRules rules(Band(0.8f, 1.2f, 1.0f, 3.0f, 100.0f));
  const HeatStep unseen = rules.Update(1.0f, 0.1f, false);
  EXPECT_FALSE(unseen.fullHeatWarning);
  EXPECT_FALSE(unseen.damageWarning);
  // The previous level stood at 0, so the display's first frame still sees
  // the crossing.
  const HeatStep seen = rules.Update(1.0f, 0.1f, true);
  EXPECT_TRUE(seen.fullHeatWarning);
  EXPECT_TRUE(seen.damageWarning);
}

void PutFloat(std::vector<uint8_t>* bytes, uint32_t offset, float value) {
  std::memcpy(bytes->data() + offset, &value, sizeof value);
}

TEST(ShipHeatRules, RecordsReadByOffset) {
  std::vector<uint8_t> def(32, 0);
  PutFloat(&def, HeatDamageBand::kThreshold, 0.8f);
  PutFloat(&def, HeatDamageBand::kFullRateHeat, 1.2f);
  PutFloat(&def, HeatDamageBand::kRateAtThreshold, std::numeric_limits<float>::quiet_NaN());
  PutFloat(&def, HeatDamageBand::kRateAtFull, 3.0f);
  PutFloat(&def, HeatDamageBand::kPeriod, 2.0f);
  const HeatDamageBand full = HeatDamageBand::Read(def.data(), 32);
  EXPECT_EQ(full.threshold, 0.8f);
  EXPECT_EQ(full.fullRateHeat, 1.2f);
  EXPECT_EQ(full.rateAtThreshold, 0.0f);  // not finite
  EXPECT_EQ(full.rateAtFull, 3.0f);
  EXPECT_EQ(full.period, 2.0f);
  // A definition that ends inside the period field: the period reads 0.
  const HeatDamageBand cut = HeatDamageBand::Read(def.data(), 31);
  EXPECT_EQ(cut.rateAtFull, 3.0f);
  EXPECT_EQ(cut.period, 0.0f);
  EXPECT_EQ(HeatDamageBand::Read(nullptr, 32).threshold, 0.0f);

  std::vector<uint8_t> settings(16, 0);
  PutFloat(&settings, ShipHeatEffectSettings::kSignatureFactor, 2.5f);
  const int32_t key = -7;
  std::memcpy(settings.data() + ShipHeatEffectSettings::kOrderKey, &key, 4);
  const ShipHeatEffectSettings s = ShipHeatEffectSettings::Read(settings.data(), 16);
  EXPECT_EQ(s.signatureFactor, 2.5f);
  EXPECT_EQ(s.orderKey, -7);
  EXPECT_EQ(ShipHeatRules::Signature(0.5f, s), 1.25f);
  EXPECT_EQ(ShipHeatEffectSettings::Read(settings.data(), 15).orderKey, 0);
}

}  // namespace
