// The arithmetic of situation assessment, apart from the component that
// gathers its inputs from the ships:
//
//   SituationValueName / SituationIndexOf  the names of the 47 values, the
//       vocabulary of tactic data (index 0 "Shields" to 46
//       "IAmLargeInCharge");
//   SituationFitness  the trapezoid score of a condition list: a value
//       below lo or at or above hi gives 0 at once, the ramps scale the
//       base, [fullLo, fullHi] keeps it. A ramp whose two ends are equal is
//       a step (no division by a zero width); a value that is not a number
//       and an index outside 0-46 give 0;
//   SituationDamageHistory  the damage taken: the damage just taken, a
//       rate decaying by e^(-0.14 dt) and ten buckets of about a second;
//   ComputeSituation  the 47 values from the gathered inputs.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "game/interfaces/situation_assessment.h"

// Null outside 0-46.
const char* SituationValueName(int32_t index);
// -1 for a name that is none of them (letter case counts).
int32_t SituationIndexOf(const char* name);

float SituationFitness(float base, const SituationCondition* conditions, uint32_t count, const float* values);

struct SituationDamageHistory {
  static constexpr uint32_t kBuckets = 10;
  float baseline = 0.0f;  // shield + hull damage at the last computation
  float rate = 0.0f;
  float bucketTime = 0.0f;
  uint32_t bucket = 0;
  float buckets[kBuckets] = {};

  // A new subject: its damage now, and no rate.
  void Restart(float damage) {
    baseline = damage;
    rate = 0.0f;
  }
  // One computation dt seconds after the last with damage h (shield +
  // hull): out[0] the damage just taken, out[1] the rate, out[2] the sum
  // of the buckets. With dt <= 0 nothing changes and out[0] is 0.
  void Take(float h, float dt, float out[3]);
};

// What the component gathers for one computation. Vectors are x, y, z.
struct SituationInputs {
  // The subject.
  bool hasShields = true;
  float shieldDamage = 0.0f;
  float hullDamage = 0.0f;
  float generatorDamage = 0.0f;
  float position[3] = {};
  float forward[3] = {0.0f, 0.0f, 1.0f};
  float velocity[3] = {};
  float thrusterFactor = 1.0f;
  float nominalTopSpeed = 1.0f;    // m/s
  float availableTopSpeed = 1.0f;  // m/s
  float turnRates[3] = {};         // degrees per second
  float gunReach = 1.0f;
  float missileReach = 1.0f;
  bool hasPilot = false;
  float skill = 0.0f;
  float temperament = 0.0f;
  uint32_t guidedOrdnance = 0;
  bool mineFlag = false;
  uint32_t beamProjectileWeapons = 0;
  bool canUseLimpets = false;
  bool owned = false;
  uint32_t visibleHostiles = 0;
  uint32_t targettingMe = 0;
  uint32_t shootingTarget = 0;
  uint32_t targettingTarget = 0;
  float style[4] = {};
  // The target.
  bool targetHasDamage = false;
  bool targetHasShields = true;
  float targetShieldDamage = 0.0f;
  float targetHullDamage = 0.0f;
  float targetPosition[3] = {};
  float targetForward[3] = {0.0f, 0.0f, 1.0f};
  float targetVelocity[3] = {};
  bool targetHasDrive = false;
  float targetThrusterFactor = 1.0f;
  float targetNominalTopSpeed = 1.0f;
  float targetTurnRates[3] = {};
  float targetGunReach = 1.0f;
  float targetMissileReach = 1.0f;
  float targetStyle[4] = {};
  // The combat target, when it differs from the target and has a place.
  bool combatTargetPlaced = false;
  float combatTargetPosition[3] = {};
};

// The 47 values; damage takes the computation dt seconds after the last.
void ComputeSituation(const SituationInputs& in, float dt, SituationDamageHistory* damage, float out[47]);
