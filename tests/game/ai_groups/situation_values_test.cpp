#include "game/ai_groups/situation_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace situation_values_test {

TEST(SituationValuesTest, EveryIndexHasItsNameAndBackAndNothingOutside) {
  EXPECT_STREQ(SituationValueName(0), "Shields");
  EXPECT_STREQ(SituationValueName(22), "MyImmediateDamage");
  EXPECT_STREQ(SituationValueName(46), "IAmLargeInCharge");
  EXPECT_EQ(SituationValueName(-1), nullptr);
  EXPECT_EQ(SituationValueName(47), nullptr);
  for (int32_t i = 0; i < 47; ++i) EXPECT_EQ(SituationIndexOf(SituationValueName(i)), i);
  EXPECT_EQ(SituationIndexOf("shields"), -1);
  EXPECT_EQ(SituationIndexOf(nullptr), -1);
}

TEST(SituationValuesTest, FitnessIsTheProductOfTheTrapezoidsAndZeroOutsideAnyOfThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    SituationCondition condition;
    float value;
    float fitness;  // of base 2
  };
  const Case cases[] = {
      {"below lo", {9, 10, 20, 30, 40}, 9.0f, 0.0f},
      {"exactly lo: the ramp gives 0", {9, 10, 20, 30, 40}, 10.0f, 0.0f},
      {"a quarter up the rising ramp", {9, 10, 20, 30, 40}, 12.5f, 0.5f},
      {"exactly fullLo", {9, 10, 20, 30, 40}, 20.0f, 2.0f},
      {"exactly fullHi", {9, 10, 20, 30, 40}, 30.0f, 2.0f},
      {"three quarters down the falling ramp", {9, 10, 20, 30, 40}, 37.5f, 0.5f},
      {"exactly hi", {9, 10, 20, 30, 40}, 40.0f, 0.0f},
      {"rising ramp of equal ends is a step: at it", {9, 10, 10, 30, 40}, 10.0f, 2.0f},
      {"falling ramp of equal ends is a step: at it", {9, 10, 20, 30, 30}, 30.0f, 0.0f},
      {"falling ramp of equal ends: just inside", {9, 10, 20, 30, 30}, 29.9f, 2.0f},
      {"a value that is not a number", {9, 10, 20, 30, 40}, nan, 0.0f},
      {"an index past the record", {47, 10, 20, 30, 40}, 25.0f, 0.0f},
      {"a negative index", {-1, 10, 20, 30, 40}, 25.0f, 0.0f},
      {"an open upper end does not fall", {9, 10, 20, 30, inf}, 1.0e6f, 2.0f},
      {"an open lower end does not rise", {9, -inf, 20, 30, 40}, -1.0e6f, 2.0f},
      {"a rising ramp that never ends gives 0", {9, 10, inf, inf, inf}, 1.0e6f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SituationRecord record = {};
    record.values[9] = c.value;
    EXPECT_FLOAT_EQ(SituationFitness(2.0f, &c.condition, 1, record.values), c.fitness);
  }
  // Several conditions multiply; none keeps the base.
  SituationRecord record = {};
  record.values[0] = 0.25f;  // half up [0, 0.5]
  record.values[9] = 37.5f;  // a quarter left of [30, 40]
  const SituationCondition both[] = {{0, 0.0f, 0.5f, 1.0f, 1.0f}, {9, 10, 20, 30, 40}};
  EXPECT_FLOAT_EQ(SituationFitness(2.0f, both, 2, record.values), 2.0f * 0.5f * 0.25f);
  EXPECT_FLOAT_EQ(SituationFitness(2.0f, both, 0, record.values), 2.0f);
}

TEST(SituationValuesTest, DamageTakenFillsTheRateAndTheBucketsAndAFrameOfNoTimeTakesNothing) {
  SituationDamageHistory history;
  history.Restart(0.1f);
  float out[3] = {};
  history.Take(0.1f, 0.5f, out);  // nothing new
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  history.rate = 0.2f;
  history.Take(0.4f, 1.0f, out);  // 0.3 of shield damage one second on
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  EXPECT_FLOAT_EQ(out[1], 0.2f * std::exp(-0.14f) + 0.3f);
  // 1.5 s in the first bucket: it rolled over, the new one starts empty.
  EXPECT_EQ(history.bucket, 1u);
  EXPECT_FLOAT_EQ(history.buckets[0], 0.3f);
  EXPECT_FLOAT_EQ(out[2], 0.3f);

  const float rate = out[1];
  history.Take(0.9f, 0.0f, out);  // the clock did not move
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], rate);
  EXPECT_FLOAT_EQ(out[2], 0.3f);
  EXPECT_FLOAT_EQ(history.baseline, 0.4f);

  // A fall in damage (repairs) is no damage taken.
  history.Take(0.2f, 0.1f, out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(SituationValuesTest, TheBucketsCoverTheLastTenSecondsOrSo) {
  SituationDamageHistory history;
  float out[3] = {};
  float damage = 0.0f;
  for (int second = 0; second < 15; ++second) {
    // 0.01 taken in each of two computations 0.6 s apart: a bucket rolls
    // over after every second computation (1.2 s > 1.0 s).
    for (int half = 0; half < 2; ++half) {
      damage += 0.01f;
      history.Take(damage, 0.6f, out);
    }
  }
  // Nine full buckets of 0.02 and the fresh empty one.
  EXPECT_NEAR(out[2], 9 * 0.02f, 1e-5f);
}

SituationInputs HeadOn() {
  SituationInputs in;
  in.hasPilot = true;
  in.skill = 0.7f;
  in.temperament = 0.2f;
  in.nominalTopSpeed = 200.0f;
  in.availableTopSpeed = 100.0f;
  in.thrusterFactor = 1.0f;
  in.velocity[2] = 50.0f;  // along +z, toward the target
  in.targetPosition[2] = 1000.0f;
  in.targetForward[2] = -1.0f;  // facing the subject
  in.targetVelocity[2] = -30.0f;
  in.gunReach = 500.0f;
  in.missileReach = 2000.0f;
  return in;
}

TEST(SituationValuesTest, GeometryAndSpeedsOfAHeadOnPassAndATargetWithoutDrive) {
  SituationDamageHistory history;
  float v[47] = {};
  ComputeSituation(HeadOn(), 0.1f, &history, v);
  EXPECT_FLOAT_EQ(v[9], 1000.0f);
  EXPECT_NEAR(v[7], 0.0f, 1e-6f);  // the subject lies straight ahead of the target
  EXPECT_NEAR(v[8], 0.0f, 1e-3f);  // and the target straight ahead of the subject
  EXPECT_FLOAT_EQ(v[10], 1000.0f / 100.0f);
  EXPECT_FLOAT_EQ(v[11], 1000.0f / 80.0f);
  EXPECT_FLOAT_EQ(v[12], 2.0f);
  EXPECT_FLOAT_EQ(v[13], 0.5f);
  EXPECT_FLOAT_EQ(v[14], 1000.0f);  // no target weapons: reach 1
  EXPECT_FLOAT_EQ(v[16], 0.5f);
  EXPECT_FLOAT_EQ(v[17], 0.25f);
  // Without a drive the target's speeds are divided by 1 and the ratios are 1.
  EXPECT_FLOAT_EQ(v[18], 30.0f);
  EXPECT_FLOAT_EQ(v[19], 30.0f);
  EXPECT_FLOAT_EQ(v[20], 80.0f / 200.0f);
  EXPECT_FLOAT_EQ(v[21], 80.0f);
  EXPECT_FLOAT_EQ(v[25], 1.0f);
  EXPECT_FLOAT_EQ(v[26], 1.0f);
  EXPECT_FLOAT_EQ(v[27], 0.7f);
  EXPECT_FLOAT_EQ(v[28], 0.2f);
  EXPECT_FLOAT_EQ(v[3], 0.0f);                               // the target has no damage interface
  for (int i = 39; i < 47; ++i) EXPECT_EQ(v[i], 0.0f) << i;  // capital ships on both sides

  SituationInputs in = HeadOn();
  in.targetHasDrive = true;
  in.targetNominalTopSpeed = 100.0f;
  in.targetThrusterFactor = 0.5f;
  in.turnRates[0] = 30.0f;
  in.targetTurnRates[0] = 10.0f;
  in.velocity[2] = 0.0f;  // not closing: the travel time caps at 2000 s
  in.thrusterFactor = 0.1f;
  ComputeSituation(in, 0.1f, &history, v);
  EXPECT_FLOAT_EQ(v[18], 30.0f / 50.0f);
  EXPECT_FLOAT_EQ(v[25], 20.0f / 50.0f);
  EXPECT_FLOAT_EQ(v[26], (0.1f * 30.0f) / (0.5f * 10.0f));
  EXPECT_FLOAT_EQ(v[11], 1000.0f / 30.0f);  // the target closes at 30
  EXPECT_FLOAT_EQ(v[29], 0.0f);             // thrusters below 0.11
  in.targetVelocity[2] = 0.0f;
  ComputeSituation(in, 0.1f, &history, v);
  EXPECT_FLOAT_EQ(v[11], 2000.0f);
}

TEST(SituationValuesTest, ANearerCombatTargetGivesTheDirectionAndDistanceButNotTheMotion) {
  SituationDamageHistory history;
  SituationInputs in = HeadOn();
  in.combatTargetPlaced = true;
  in.combatTargetPosition[0] = 600.0f;  // off to the side, nearer than 1000
  float v[47] = {};
  ComputeSituation(in, 0.1f, &history, v);
  EXPECT_FLOAT_EQ(v[9], 600.0f);
  EXPECT_NEAR(v[8], 1.5707964f, 1e-5f);  // a right angle off the nose
  EXPECT_FLOAT_EQ(v[12], 600.0f / 500.0f);
  EXPECT_FLOAT_EQ(v[20], 0.0f);   // no closing along +x
  EXPECT_FLOAT_EQ(v[18], 30.0f);  // still the target's own motion
  // A combat target farther than the target changes nothing.
  in.combatTargetPosition[0] = 5000.0f;
  ComputeSituation(in, 0.1f, &history, v);
  EXPECT_FLOAT_EQ(v[9], 1000.0f);
}

TEST(SituationValuesTest, WithoutAPilotThePilotValuesAreZeroAndNoShieldsReadMinusATenth) {
  SituationDamageHistory history;
  SituationInputs in = HeadOn();
  in.hasPilot = false;
  in.guidedOrdnance = 3;
  in.mineFlag = true;
  in.canUseLimpets = true;
  in.hasShields = false;
  in.targetHasDamage = true;
  in.targetHasShields = false;
  in.targetHullDamage = 0.5f;
  in.hullDamage = 0.25f;
  in.owned = true;
  float v[47] = {};
  ComputeSituation(in, 0.1f, &history, v);
  for (int i : {27, 28, 30, 31, 32, 33}) EXPECT_EQ(v[i], 0.0f) << i;
  EXPECT_FLOAT_EQ(v[0], -0.1f);
  EXPECT_FLOAT_EQ(v[3], -0.1f);
  EXPECT_FLOAT_EQ(v[5], 0.0f);
  EXPECT_FLOAT_EQ(v[6], 0.25f);
  EXPECT_FLOAT_EQ(v[38], 1.0f);
}

}  // namespace situation_values_test
