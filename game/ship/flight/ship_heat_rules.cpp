/*
 * Turns a ship's heat into damage and warning decisions, with no calls to the services that carry
 * them out. The two Read functions copy settings and band out of raw record bytes, and Update then
 * steps two timer-driven parts: damage that builds up and is handed over in lumps, and warnings
 * raised on upward crossings.
 */
#include "game/ship/flight/ship_heat_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace heat {
namespace {

template <typename T>
T ValueAt(const void* data, uint32_t bytes, uint32_t offset) {
  T value{};
  // The offset is tested first so that bytes - offset cannot wrap around; a field that does not
  // fit whole reads as zero.
  if (data == nullptr || offset > bytes || bytes - offset < sizeof(T)) return value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
  return value;
}

float FloatAt(const void* data, uint32_t bytes, uint32_t offset) {
  const float value = ValueAt<float>(data, bytes, offset);
  return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

ShipHeatEffectSettings ShipHeatEffectSettings::Read(const void* data, uint32_t bytes) {
  ShipHeatEffectSettings out;
  out.signatureFactor = FloatAt(data, bytes, kSignatureFactor);
  out.orderKey = ValueAt<int32_t>(data, bytes, kOrderKey);
  out.machineValue = ValueAt<int32_t>(data, bytes, kMachineValue);
  return out;
}

HeatDamageBand HeatDamageBand::Read(const void* data, uint32_t bytes) {
  HeatDamageBand out;
  out.threshold = FloatAt(data, bytes, kThreshold);
  out.fullRateHeat = FloatAt(data, bytes, kFullRateHeat);
  out.rateAtThreshold = FloatAt(data, bytes, kRateAtThreshold);
  out.rateAtFull = FloatAt(data, bytes, kRateAtFull);
  out.period = FloatAt(data, bytes, kPeriod);
  return out;
}

float ShipHeatRules::ParameterValue(float h) { return std::clamp(h, 0.0f, 1.0f); }

HeatStep ShipHeatRules::Update(float h, float dt, bool warnings) {
  HeatStep step;
  const HeatDamageBand& b = band_;
  if (b.threshold > 0.0f) {
    // Where the band has no width the whole rate starts at the threshold;
    // below it the ship takes no damage either way.
    float x = h >= b.threshold ? 0.0f : -1.0f;
    // With a threshold of 0.8 and full rate at 1.2, heat 1.0 gives x = 0.5, half way between the
    // two rates.
    if (b.fullRateHeat > b.threshold) x = (h - b.threshold) / (b.fullRateHeat - b.threshold);
    if (x >= 0.0f) {
      const float rate =
          b.rateAtThreshold + (std::max(b.rateAtThreshold, b.rateAtFull) - b.rateAtThreshold) * std::min(x, 1.0f);
      accumulator_ += rate * dt;
    }
    // The period runs hot or cool: what built up goes over at its end.
    damageTimer_ += dt;
    if (damageTimer_ > b.period) {
      // Subtracting the period, not zeroing the timer, carries the overrun into the next period.
      // One call hands over at most once.
      damageTimer_ -= b.period;
      if (accumulator_ > 0.0f) {
        step.damage = accumulator_;
        accumulator_ = 0.0f;
      }
    }
  }
  if (warnings) {
    fullHeatTimer_ += dt;
    damageWarningTimer_ += dt;
    // The timers start at the interval, so the first crossing can warn at once.
    if (previous_ < 1.0f && h >= 1.0f && fullHeatTimer_ > kWarningInterval) {
      fullHeatTimer_ = 0.0f;
      step.fullHeatWarning = true;
    }
    if (previous_ < b.threshold && h >= b.threshold && damageWarningTimer_ > kWarningInterval) {
      damageWarningTimer_ = 0.0f;
      step.damageWarning = true;
    }
    previous_ = h;
  }
  return step;
}

}  // namespace heat
