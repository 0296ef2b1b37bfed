/*
 * Turns raw record bytes into checked settings and works out how strongly an object registers at a
 * distance. Each reader copies into a local record and assigns the output only after the last test
 * has passed. The strength functions do not test their divisors, so a radar record should pass its
 * reader before it reaches them.
 */
#include "game/radar/sensor_settings.h"

#include <cmath>
#include <cstring>

#include "game/interfaces/signature.h"

namespace {

bool Fail(const char** reason, const char* text) {
  if (reason != nullptr) *reason = text;
  return false;
}

}  // namespace

bool ReadRadarSettings(const void* data, uint32_t bytes, RadarSettings* out, const char** reason) {
  if (data == nullptr || bytes < sizeof(RadarSettings)) return Fail(reason, "the record is shorter than 40 bytes");
  RadarSettings s;
  std::memcpy(&s, data, sizeof s);
  const float fields[] = {
      s.range,           s.pingInterval,    s.referenceRange[0], s.referenceRange[1], s.referenceRange[2],
      s.falloffExponent, s.signalThreshold, s.contactHoldTime,   s.targetHoldTime};
  // Finiteness is tested first because a NaN compares false with everything and would slip through
  // the range tests below.
  for (float field : fields) {
    if (!std::isfinite(field)) return Fail(reason, "a field is not finite");
  }
  if (s.range <= 0.0f) return Fail(reason, "the range is not positive");
  if (s.pingInterval <= 0.0f) return Fail(reason, "the ping interval is not positive");
  for (float reference : s.referenceRange) {
    if (reference <= 0.0f) return Fail(reason, "a reference range is not positive");
  }
  // The threshold divides by 1 - threshold.
  if (s.signalThreshold < 0.0f || s.signalThreshold >= 1.0f) return Fail(reason, "the threshold is not in [0, 1)");
  if (s.contactHoldTime < 0.0f || s.targetHoldTime < 0.0f) return Fail(reason, "a hold time is negative");
  *out = s;
  return true;
}

bool ReadVisualSettings(const void* data, uint32_t bytes, VisualSettings* out, const char** reason) {
  if (data == nullptr || bytes < sizeof(VisualSettings)) return Fail(reason, "the record is shorter than 28 bytes");
  VisualSettings s;
  std::memcpy(&s, data, sizeof s);
  const float fields[] = {s.acquireRange, s.keepRange, s.halfAngle, s.lostSightTime, s.interval};
  for (float field : fields) {
    if (!std::isfinite(field)) return Fail(reason, "a field is not finite");
  }
  if (s.acquireRange <= 0.0f || s.keepRange <= 0.0f) return Fail(reason, "a range is not positive");
  if (s.interval <= 0.0f) return Fail(reason, "the interval is not positive");
  if (s.lostSightTime < 0.0f) return Fail(reason, "the lost-sight time is negative");
  *out = s;
  return true;
}

// At distance 2000 with a reference range of 1000 and an exponent of 2, the ratio is 2 and the
// divisor 4, so a channel of 8 gives 2.
float SignalStrength(float distance, const ISignature* signature, const float* referenceRange, float falloffExponent) {
  if (signature == nullptr || referenceRange == nullptr) return 0.0f;
  const float channels[3] = {signature->GetChannel0(), signature->GetChannel1(), signature->GetChannel2()};
  float strongest = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float ratio = distance / referenceRange[i];
    float value = channels[i] / std::exp2(std::log2(ratio) * falloffExponent);
    // At distance 0 a positive exponent makes the divisor 0: a positive channel becomes infinite,
    // while a zero channel becomes 0/0 and is caught here.
    if (std::isnan(value)) value = 0.0f;
    // The first channel seeds the maximum, so three negative channels give the largest of them and
    // not 0.
    if (i == 0 || value > strongest) strongest = value;
  }
  return strongest;
}

float SignalStrength(float distance, const ISignature* signature, const RadarSettings* settings) {
  if (settings == nullptr) return 0.0f;
  return SignalStrength(distance, signature, settings->referenceRange, settings->falloffExponent);
}

float ThresholdSignal(float raw, float signalThreshold) {
  if (raw >= 1.0f) return 1.0f;
  // Raw is below 1 here, so a threshold below raw is below 1 too and the divisor is positive. With
  // threshold 0.2, a raw of 0.6 gives 0.4 / 0.8 = 0.5. A NaN fails both tests and ends as 0.
  if (raw > signalThreshold) return (raw - signalThreshold) / (1.0f - signalThreshold);
  return 0.0f;
}
