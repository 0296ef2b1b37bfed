/*
 * Decodes munition flight, seeker and mine settings from raw record bytes into plain structs, and
 * computes two motion values from such settings. Each decoder copies fields from fixed byte
 * offsets and checks neither pointer nor length, so the caller must supply the whole record.
 */
#include "game/interfaces/munition_records.h"

namespace {

float FloatAt(const uint8_t* bytes, uint32_t offset) {
  // Copying the bytes lets a field be read at any alignment.
  float v = 0.0f;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

int32_t IntAt(const uint8_t* bytes, uint32_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

}  // namespace

MunitionFlightData MunitionFlightData::FromBytes(const uint8_t* bytes) {
  MunitionFlightData d;
  d.armingTime = FloatAt(bytes, 0);
  d.armedLifetime = FloatAt(bytes, 4);
  d.endMode = IntAt(bytes, 8);
  d.burnLimit = FloatAt(bytes, 12);
  d.burnRate = FloatAt(bytes, 16);
  d.cruiseSpeed = FloatAt(bytes, 20);
  d.launchBlendTime = FloatAt(bytes, 24);
  d.turnRateDegrees = FloatAt(bytes, 28);
  // Bytes 32 to 35 are skipped; the last field ends at byte 48.
  d.turnFalloff = FloatAt(bytes, 36);
  d.wobbleAmplitude = FloatAt(bytes, 40);
  d.wobbleFrequencyScale = FloatAt(bytes, 44);
  return d;
}

MunitionSeekerData MunitionSeekerData::FromBytes(const uint8_t* bytes) {
  MunitionSeekerData d;
  d.retargetInterval = FloatAt(bytes, 0);
  d.range = FloatAt(bytes, 4);
  d.lockMode = IntAt(bytes, 8);
  d.currentTargetBonus = FloatAt(bytes, 12);
  // The three weights sit at bytes 16, 20 and 24.
  for (uint32_t i = 0; i < 3; ++i) d.signatureWeights[i] = FloatAt(bytes, 16 + 4 * i);
  d.driftWeight = FloatAt(bytes, 28);
  d.angleWeight = FloatAt(bytes, 32);
  d.distanceWeight = FloatAt(bytes, 36);
  d.halfAngleDegrees = FloatAt(bytes, 40);
  return d;
}

MineData MineData::FromBytes(const uint8_t* bytes) {
  MineData d;
  d.driftSpeed = FloatAt(bytes, 0);
  d.settleDelay = FloatAt(bytes, 4);
  d.settleDuration = FloatAt(bytes, 8);
  // Bytes 12 to 19 are not read.
  d.lifetime = FloatAt(bytes, 20);
  return d;
}

float MineData::Blend(float age) const {
  // A duration that is not positive would divide 0 by 0 at the delay.
  if (!(settleDuration > 0.0f)) return age < settleDelay ? 1.0f : 0.0f;
  // With delay 2 and duration 4, age 3 gives 0.75 and age 6 gives 0; ages before the delay exceed
  // 1 and are clamped.
  const float b = 1.0f - (age - settleDelay) / settleDuration;
  if (!(b > 0.0f)) return 0.0f;
  return b > 1.0f ? 1.0f : b;
}

oVector4 MunitionSteeringRecord::DesiredVelocity() const {
  oVector4 v = heading * oVector4::Splat(cruiseSpeed);
  // An amplitude of 1 or less adds no wobble; leadWeight scales the wobble only, not the cruise
  // part.
  if (wobbleAmplitude > 1.0f) v += oVector4::Splat(wobbleAmplitude) * wobble.Evaluate() * leadWeight;
  return v;
}
