/*
 * Turns the gathered inputs of a fight into 47 floats and scores condition lists against them. The
 * position in the array is the shared key: the name table, the conditions and ComputeSituation
 * must agree on it. ComputeSituation keeps no state of its own; what lasts between computations is
 * the damage history the caller passes in.
 */
#include "game/ai_groups/situation_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Entry i names out[i] of ComputeSituation, for example 9 is "Distance" and out[9] the distance.
// Reordering one side alone makes names resolve to the wrong value.
const char* const kSituationNames[SituationRecord::kCount] = {
    "Shields",
    "WorkingShields",
    "Hull",
    "TheirShields",
    "TheirHull",
    "TheirVsMyShields",
    "TheirVsMyHull",
    "AmIInFront",
    "AreTheyInFront",
    "Distance",
    "MyTravelTimeToThem",
    "MyActualTravelTimeToThem",
    "AreTheyInFiringRange",
    "AreTheyInMissileRange",
    "AmIInFiringRange",
    "AmIInMissileRange",
    "MyForwardSpeedPIP",
    "MyForwardSpeed",
    "TheirForwardSpeed",
    "TheirSpeed",
    "TheirApproachSpeedToMe",
    "MyApproachSpeedToThem",
    "MyImmediateDamage",
    "MyDamageRate",
    "MyDamageOverPeriod",
    "MyTopSpeedVsTheirTopSpeed",
    "MyTurnRateVsTheirTurnRate",
    "MySkill",
    "MyAggression",
    "MyEngines",
    "MyGuidedOrdnanceCount",
    "MyBeamProjectileWeaponCount",
    "CanUseLimpets",
    "CanDropMines",
    "NumberOfVisibleHostiles",
    "NumberOfShipsTargettingMe",
    "NumberOfShipsShootingTarget",
    "NumberOfShipsTargettingTarget",
    "NPC",
    "TargetIsFighter",
    "TargetIsSuperManoeuvrable",
    "TargetIsBoomZoom",
    "TargetIsLargeInCharge",
    "IAmFighter",
    "IAmSuperManoeuvrable",
    "IAmBoomZoom",
    "IAmLargeInCharge",
};

struct SituationV3 {
  float x, y, z;
};

SituationV3 V(const float v[3]) { return {v[0], v[1], v[2]}; }
SituationV3 Sub(SituationV3 a, SituationV3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(SituationV3 a, SituationV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(SituationV3 a) { return std::sqrt(Dot(a, a)); }
SituationV3 Cross(SituationV3 a, SituationV3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

const char* SituationValueName(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(SituationRecord::kCount) ? kSituationNames[index] : nullptr;
}

int32_t SituationIndexOf(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < static_cast<int32_t>(SituationRecord::kCount); ++i) {
    if (std::strcmp(kSituationNames[i], name) == 0) return i;
  }
  return -1;
}

float SituationFitness(float base, const SituationCondition* conditions, uint32_t count, const float* values) {
  for (uint32_t i = 0; i < count; ++i) {
    const SituationCondition& c = conditions[i];
    if (c.index < 0 || c.index >= static_cast<int32_t>(SituationRecord::kCount)) return 0.0f;
    const float x = values[c.index];
    // At or above hi is 0 even where hi equals fullHi.
    if (x < c.lo || x >= c.hi) return 0.0f;
    if (x < c.fullLo) {
      // lo <= x < fullLo leaves a width above 0; equal ends never get here.
      // An open lower end (lo at minus infinity) is a ramp without end:
      // flat at full fitness, not infinity over infinity.
      if (std::isfinite(c.lo)) base *= (x - c.lo) / (c.fullLo - c.lo);
    } else if (x > c.fullHi && x < c.hi) {
      // Likewise an open upper end.
      if (std::isfinite(c.hi)) base *= (c.hi - x) / (c.hi - c.fullHi);
    } else if (!(x <= c.fullHi)) {
      return 0.0f;  // not a number
    }
  }
  return base;
}

void SituationDamageHistory::Take(float h, float dt, float out[3]) {
  float now = 0.0f;
  // Without elapsed time the baseline stays put, so damage seen now is counted by the next call
  // that has some; the rate and the sum are still reported.
  if (dt > 0.0f) {
    // Repair counts as no damage but still lowers the baseline: 0.5 to 0.2 gives 0, and a later
    // 0.3 gives 0.1.
    now = std::max(0.0f, h - baseline);
    baseline = h;
    // The old rate decays before the new damage joins it in full; a rate of 1 falls to about 0.87
    // after a quiet second.
    rate = rate * std::exp(-0.14f * dt) + now;
    buckets[bucket] += now;
    bucketTime += dt;
    // The buckets form a ring, so the one stepped into holds the oldest damage and must be emptied
    // before use. The overshoot is dropped: steps of 0.3 s close a bucket at 1.2 s.
    if (bucketTime > 1.0f) {
      bucket = (bucket + 1) % kBuckets;
      bucketTime = 0.0f;
      buckets[bucket] = 0.0f;
    }
  }
  float sum = 0.0f;
  for (float b : buckets) sum += b;
  out[0] = now;
  out[1] = rate;
  out[2] = sum;
}

void ComputeSituation(const SituationInputs& in, float dt, SituationDamageHistory* damage, float out[47]) {
  const SituationV3 ps = V(in.position), fs = V(in.forward), vs = V(in.velocity);
  const SituationV3 pt = V(in.targetPosition), ft = V(in.targetForward), vt = V(in.targetVelocity);
  SituationV3 d = Sub(pt, ps);
  // The nearer of the two objects sets distance and direction, while the velocity and forward axis
  // used below remain the target's.
  if (in.combatTargetPlaced) {
    const SituationV3 k = Sub(V(in.combatTargetPosition), ps);
    if (Length(k) < Length(d)) d = k;
  }
  const float distance = Length(d);
  // Two ships at one point have no direction; the zero vector avoids 0 / 0 and makes the closing
  // speed 0.
  const SituationV3 u =
      distance > 0.0f ? SituationV3{d.x / distance, d.y / distance, d.z / distance} : SituationV3{0.0f, 0.0f, 0.0f};
  const float xs = in.thrusterFactor;
  const float ms = in.nominalTopSpeed * xs;
  const float as = in.availableTopSpeed * xs;
  // A target without a drive leaves these at 1, so its speeds below come out in plain m/s and both
  // ratios are neutral.
  float mt = 1.0f;
  float speedRatio = 1.0f, turnRatio = 1.0f;
  if (in.targetHasDrive) {
    mt = in.targetNominalTopSpeed * in.targetThrusterFactor;
    const SituationV3 ws = {xs * in.turnRates[0] * kDegreesToRadians, xs * in.turnRates[1] * kDegreesToRadians,
                            xs * in.turnRates[2] * kDegreesToRadians};
    const float xt = in.targetThrusterFactor;
    const SituationV3 wt = {xt * in.targetTurnRates[0] * kDegreesToRadians,
                            xt * in.targetTurnRates[1] * kDegreesToRadians,
                            xt * in.targetTurnRates[2] * kDegreesToRadians};
    speedRatio = ms / mt;
    turnRatio = Length(ws) / Length(wt);
  }
  const SituationV3 relative = Sub(vs, vt);
  // Positive while the gap shrinks: 100 m/s towards a target that flees at 40 m/s gives 60.
  const float closing = Dot(relative, u);

  // The -0.1 tells a ship without shields from one whose shield damage is 0.
  out[0] = in.hasShields ? in.shieldDamage : -0.1f;
  out[1] = in.generatorDamage;
  out[2] = in.hullDamage;
  out[3] = in.targetHasDamage ? (in.targetHasShields ? in.targetShieldDamage : -0.1f) : 0.0f;
  out[4] = in.targetHasDamage ? in.targetHullDamage : 0.0f;
  // Above 0 when the target is worse off: 0.6 against 0.2 gives 0.4.
  out[5] = out[3] - out[0];
  out[6] = out[4] - out[2];
  // Both angles are in radians, 0 meaning the nose points straight at the other side. This one is
  // measured at the target, hence the negated direction.
  out[7] = std::atan2(Length(Cross(ft, u)), -Dot(ft, u));
  // Rounding can push the dot product just past 1, where acos would return NaN; the clamp prevents
  // that.
  out[8] = std::acos(std::clamp(Dot(fs, u), -1.0f, 1.0f));
  out[9] = distance;
  out[10] = distance / in.availableTopSpeed;
  // Uses the closing speed along the subject's nose. The tiny floor turns a standing or opening
  // gap into a huge time, which the cap brings down to 2000.
  out[11] = std::min(2000.0f, distance / std::max(1.1920929e-7f, Dot(relative, fs)));
  out[12] = distance / in.gunReach;
  // The four range values are ratios, not flags: 900 m with a reach of 600 gives 1.5, and up to 1
  // is within reach.
  out[13] = distance / in.missileReach;
  out[14] = distance / in.targetGunReach;
  out[15] = distance / in.targetMissileReach;
  out[16] = Dot(fs, vs) / as;
  out[17] = Dot(fs, vs) / ms;
  out[18] = Dot(ft, vt) / mt;
  out[19] = Length(vt) / mt;
  out[20] = closing / ms;
  out[21] = closing / mt;
  // Fills out[22] to out[24] and reads out[0] and out[2], so it has to follow them.
  damage->Take(out[0] + out[2], dt, &out[22]);
  out[25] = speedRatio;
  out[26] = turnRatio;
  out[27] = in.hasPilot ? in.skill : 0.0f;
  out[28] = in.hasPilot ? in.temperament : 0.0f;
  out[29] = xs < 0.11f ? 0.0f : xs;
  out[30] = in.hasPilot ? static_cast<float>(in.guidedOrdnance) : 0.0f;
  out[31] = in.hasPilot ? static_cast<float>(in.beamProjectileWeapons) : 0.0f;
  out[32] = in.hasPilot && in.canUseLimpets ? 1.0f : 0.0f;
  out[33] = in.hasPilot && in.mineFlag ? 1.0f : 0.0f;
  out[34] = static_cast<float>(in.visibleHostiles);
  out[35] = static_cast<float>(in.targettingMe);
  out[36] = static_cast<float>(in.shootingTarget);
  out[37] = static_cast<float>(in.targettingTarget);
  out[38] = in.owned ? 1.0f : 0.0f;
  for (int i = 0; i < 4; ++i) {
    out[39 + i] = in.targetStyle[i];
    out[43 + i] = in.style[i];
  }
}
